/*
 * Checks how the HTTP layer classifies failures and replies. A phrase table and a set of error
 * objects pin down which failures count as no internet. Calls against a refused port and against a
 * local TestHttpServer then show three things: any status still yields its body, the time limit
 * ends only the wait, and concurrent calls keep their replies apart. HttpClientTest gets the
 * server from BackendClientTest, routes replies on it before each call and drives each coroutine
 * to its result with waitForTask. A last test talks to the test server over a raw socket to check
 * how it parses chunked and pipelined requests.
 */
#include <QCoroTask>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include "core/http_client.h"
#include "core/network_errors.h"
#include "services/backend/smart_account_service.h"
#include "support/backend_client_test.h"
#include "support/event_wait.h"
#include "support/test_http_server.h"
#include "support/wait_for_task.h"

namespace lumora_test_unit_foundation_http_client_test {

namespace {

using namespace std::chrono_literals;

// A loopback port that nothing listens on.
quint16 closedPort()
{
    // Port 0 lets the system pick a free loopback port. Closing the listener right away leaves
    // nothing accepting on it, so a connect to that port is refused instead of hanging until a
    // timeout.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

TEST(NoInternetErrorTest, PhraseTable)
{
    // The rows expect case-sensitive phrases found anywhere in the text. 'prefix Failed host
    // lookupsuffix' matches as a substring, while lower-case or upper-case copies, 'Network
    // unreachable' without 'is', and the empty string do not. Timeout and format messages never
    // count as a lost connection.
    const std::pair<const char*, bool> cases[] = {
        {"SocketException: OS Error: Connection reset", true},
        {"ClientException with SocketException: Failed host lookup: 'x.example' (OS Error: ...)", true},
        {"Failed host lookup", true},
        {"prefix Failed host lookupsuffix", true},
        {"Network is unreachable", true},
        {"No address associated with hostname", true},
        {"Connection refused", true},
        {"OS Error: Connection timed out, errno = 110", true},
        {"TypeError: Failed to fetch", true},
        {"ClientException: Failed to parse header value", true},
        {"failed host lookup", false},
        {"FAILED HOST LOOKUP", false},
        {"connection refused", false},
        {"Network unreachable", false},
        {"ClientException: failed", false},
        {"TimeoutException after 0:00:10.000000", false},
        {"FormatException: Unexpected character", false},
        {"", false},
    };
    // The row text is streamed into each failed expectation, so a mismatch names its own row.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(isNoInternetError(QString::fromUtf8(text)), expected) << text;
}

TEST(NoInternetErrorTest, ErrorObjects)
{
    using K = BackendError::Kind;
    // Qt's connection failures count by their code, whatever the text says.
    EXPECT_TRUE(
        isNoInternetError(BackendError(K::Transport, "Host x.invalid not found", QNetworkReply::HostNotFoundError)));
    EXPECT_TRUE(
        isNoInternetError(BackendError(K::Transport, "Network unreachable", QNetworkReply::UnknownNetworkError)));
    EXPECT_TRUE(isNoInternetError(BackendError(K::Transport, "x", QNetworkReply::NetworkSessionFailedError)));
    // A server that was reached is not a missing connection.
    EXPECT_FALSE(
        isNoInternetError(BackendError(K::Transport, "Connection closed", QNetworkReply::RemoteHostClosedError)));
    EXPECT_FALSE(
        isNoInternetError(BackendError(K::Transport, "SSL handshake failed", QNetworkReply::SslHandshakeFailedError)));
    // Our own time limit is a plain network error, even with a matching text.
    EXPECT_FALSE(isNoInternetError(BackendError(K::TimedOut, "Connection timed out")));
    EXPECT_FALSE(isNoInternetError(BackendError(K::BadReply, "FormatException: reply of HTTP 502 is not JSON")));
    // Any other exception is judged by its text.
    EXPECT_TRUE(isNoInternetError(std::runtime_error("SocketException: Connection reset by peer")));
    // Plain exceptions are held to the same case-sensitive phrases as the table, so a lower-case
    // spelling does not match.
    EXPECT_FALSE(isNoInternetError(std::runtime_error("socketexception")));
    // Even when the error is seen only through its std::exception base, the expected true shows
    // its QNetworkReply code still decides the result.
    const std::exception& asBase = BackendError(K::Transport, "x", QNetworkReply::ConnectionRefusedError);
    EXPECT_TRUE(isNoInternetError(asBase));
}

// The fixture adds nothing of its own; the `server` used below comes from BackendClientTest.
class HttpClientTest : public BackendClientTest { };

TEST_F(HttpClientTest, RefusedConnectionIsNoInternet)
{
    // Nothing answers on this port, so the response has no status and no timeout flag. It carries
    // only Qt's ConnectionRefusedError, which isNoInternet maps to true.
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort()));
    const HttpResponse r = waitForTask(HttpClient::get(url, {}, kEventWait));
    EXPECT_FALSE(r.hasReply());
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.networkError, QNetworkReply::ConnectionRefusedError);
    EXPECT_TRUE(r.isNoInternet());

    // The same failure through the backend call frame raises an error that
    // the clients report as "no_internet".
    BackendConfig config = BackendConfig::current();
    // Pointing the backend at a closed port makes SmartAccountService::call fail at the transport
    // level, before any reply exists to parse.
    config.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
    BackendConfig::setCurrent(config);
    // A normal return fails the test, and a BackendError of kind Transport is the only accepted
    // outcome. Any other exception type propagates out of the test body.
    try {
        waitForTask(SmartAccountService::call(QStringLiteral("members"), ordered_json::object()));
        ADD_FAILURE() << "call did not raise";
    } catch (const BackendError& e) {
        EXPECT_EQ(e.kind(), BackendError::Kind::Transport);
        EXPECT_TRUE(isNoInternetError(e));
    }
}

TEST_F(HttpClientTest, BodyIsReadWhateverTheStatus)
{
    // The four routes are a non-JSON error page, a JSON error, an empty 204 and a 401. Each status
    // must reach the caller with its body intact instead of being turned into a transport failure.
    server.route("/a", TestHttpServer::Reply::text("<html>gone</html>", "text/html", 404));
    server.route("/b", TestHttpServer::Reply::json({{"success", false}}, 500));
    server.route("/c", TestHttpServer::Reply::text("", "text/plain", 204));
    server.route("/d", TestHttpServer::Reply::json({{"message", "Invalid API key"}}, 401));

    const HttpResponse a = waitForTask(HttpClient::get(QUrl(server.baseUrl() + "/a"), {}, kEventWait));
    EXPECT_EQ(a.status, 404);
    EXPECT_EQ(a.body, "<html>gone</html>");
    EXPECT_TRUE(a.hasReply());
    EXPECT_FALSE(a.isNoInternet());

    const HttpResponse b = waitForTask(
        HttpClient::post(QUrl(server.baseUrl() + "/b"), {{"Content-Type", "application/json"}}, "{}", kEventWait));
    EXPECT_EQ(b.status, 500);
    EXPECT_EQ(b.body, R"({"success":false})");

    const HttpResponse c = waitForTask(HttpClient::send("DELETE", QUrl(server.baseUrl() + "/c"), {}, {}, kEventWait));
    EXPECT_EQ(c.status, 204);
    EXPECT_TRUE(c.body.isEmpty());
    // value(0) returns a default request when none was recorded, so a missing request fails on the
    // method compare instead of crashing.
    EXPECT_EQ(server.requestsTo("/c").value(0).method, "DELETE");

    // Qt treats 401 specially (authentication); it is still a reply with its body.
    const HttpResponse d = waitForTask(HttpClient::get(QUrl(server.baseUrl() + "/d"), {}, kEventWait));
    EXPECT_EQ(d.status, 401);
    EXPECT_EQ(d.body, R"({"message":"Invalid API key"})");
}

TEST_F(HttpClientTest, TimeLimitEndsTheCallButLeavesTheRequestRunning)
{
    // The reply comes long after the limit, however slowly the machine runs.
    server.route("/slow", TestHttpServer::Reply::json({{"late", true}}).delayed(10 * kEventWaitMs));

    // The 150 ms limit is far below the route's delay of ten event waits. The call therefore
    // resolves with timedOut set and status 0, and it is not reported as a lack of internet.
    const HttpResponse r = waitForTask(HttpClient::get(QUrl(server.baseUrl() + "/slow"), {}, 150ms));
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.hasReply());
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.isNoInternet());

    // The request was not aborted: its connection stays open until the late
    // reply goes out.
    QTest::qWait(100);
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.openConnections(), 1);
}

TEST_F(HttpClientTest, SeveralCallsInFlightEachGetTheirOwnReply)
{
    // Delays of 300, 0 and 150 ms make the replies finish in a different order from the one in
    // which they were sent. Each task must still resolve with its own route's body.
    server.route("/one", TestHttpServer::Reply::text("one").delayed(300));
    server.route("/two", TestHttpServer::Reply::text("two"));
    server.route("/three", TestHttpServer::Reply::text("three").delayed(150));

    auto t1 = HttpClient::get(QUrl(server.baseUrl() + "/one"), {}, kEventWait);
    // The 70000-byte upload checks that a large body sent while other calls are pending is
    // recorded whole by the server.
    auto t2 = HttpClient::post(QUrl(server.baseUrl() + "/two"), {{"Content-Type", "text/plain"}},
                               QByteArray(70000, 'x'), kEventWait);
    auto t3 = HttpClient::get(QUrl(server.baseUrl() + "/three"), {}, kEventWait);
    EXPECT_EQ(waitForTask(std::move(t1)).body, "one");
    EXPECT_EQ(waitForTask(std::move(t2)).body, "two");
    EXPECT_EQ(waitForTask(std::move(t3)).body, "three");
    ASSERT_EQ(server.requestsTo("/two").size(), 1);
    EXPECT_EQ(server.requestsTo("/two").first().body.size(), 70000);
}

// The test server itself, spoken to over a raw socket: a chunked body and two
// requests sent back to back on one connection, answered in order.
TEST(TestHttpServerTest, ChunkedAndPipelinedRequestsOnOneConnection)
{
    TestHttpServer server;
    // Queued replies go to requests in arrival order. Delaying the first by 200 ms means a server
    // that answered out of order would put 'second' ahead of 'first'.
    server.enqueue(TestHttpServer::Reply::text("first").delayed(200));
    server.enqueue(TestHttpServer::Reply::text("second"));

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(socket.waitForConnected(kEventWaitMs));
    // One write carries a chunked POST, with chunks of 5 and 6 bytes and then the 0 terminator,
    // followed at once by a GET. The server must find where the first body ends before it can
    // parse the second request.
    socket.write("POST /up?x=1&y=%20 HTTP/1.1\r\nHost: h\r\nX-B: 2\r\nX-A: 1\r\nTransfer-Encoding: chunked\r\n\r\n"
                 "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n"
                 "GET /next HTTP/1.1\r\nHost: h\r\n\r\n");
    ASSERT_TRUE(server.waitForRequests(2));

    QByteArray received;
    // The buffer is polled until both status lines have arrived and it ends with the last body,
    // because the replies can arrive across several reads.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            received += socket.readAll();
            return received.count("HTTP/1.1 200") == 2 && received.endsWith("second");
        },
        kEventWaitMs));
    EXPECT_LT(received.indexOf("first"), received.indexOf("second"));

    const auto reqs = server.requests();
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].path, "/up");
    EXPECT_EQ(reqs[0].query, "x=1&y=%20");
    EXPECT_EQ(reqs[0].body, "hello world");
    // Header names keep the order they were sent in, X-B before X-A, rather than being sorted.
    EXPECT_EQ(reqs[0].headerNames(), (QList<QByteArray>{"Host", "X-B", "X-A", "Transfer-Encoding"}));
    EXPECT_EQ(reqs[1].path, "/next");
    EXPECT_TRUE(reqs[1].body.isEmpty());
}

} // namespace

} // namespace lumora_test_unit_foundation_http_client_test
