// What the server's front does when attackers try to keep a new client out
// by the work of refusing them, or by being more addresses than a cap has
// units: each case is "attackers do X; a new client within its share is
// served". Caps are lowered through the ledger's knobs to keep the runs
// small; attack-sized runs are in bench/.
#include "front/client_ledger.h"
#include "front/realtime_hub.h"
#include "front/serving_time.h"
#include "raw_client.h"
#include "realtime_fixture.h"

#include "support/scoped_override.h"


#include <QScopeGuard>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Resource = ClientLedger::Resource;

const QString kProxy = QStringLiteral("127.0.0.1");

QByteArray restGet(const QByteArray& key, const QByteArray& forwardedFor = {})
{
    return "GET /rest/v1/app_settings?key=eq.pro_section&select=value HTTP/1.1\r\nHost: x\r\napikey: " + key
        + (forwardedFor.isEmpty() ? QByteArray() : "\r\nX-Forwarded-For: " + forwardedFor) + "\r\n\r\n";
}

QByteArray functionCall(const QByteArray& body, const QByteArray& key, const QByteArray& forwardedFor = {})
{
    return "POST /functions/v1/wallet HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\napikey: " + key
        + (forwardedFor.isEmpty() ? QByteArray() : "\r\nX-Forwarded-For: " + forwardedFor)
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// An upload as the app sends it, its credential leading and its picture (a
// PNG of noise, above the small body size: its lead is checked) following.
QByteArray uploadBody(const QString& orgCode, const QString& code, const QString& token)
{
    return uploadStart(orgCode, code, token) + noisePng(160).toBase64() + "\"}";
}

QByteArray postAs(const QByteArray& function, const QByteArray& body, const QByteArray& key,
                const QByteArray& forwardedFor)
{
    return "POST /functions/v1/" + function + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\napikey: " + key
        + "\r\nX-Forwarded-For: " + forwardedFor + "\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\n\r\n" + body;
}

// A join with a credential that holds nothing.
Json wrongCredential() { return joinCredential(QStringLiteral("NOPE"), QStringLiteral("nobody")); }

std::string joinReason(const Json& reply)
{
    const Json& payload = reply.value("payload", Json::object());
    if (payload.value("status", "") == "ok")
        return "ok";
    return payload.value("response", Json::object()).value("reason", "");
}

} // namespace

class FairFront : public RealtimeOrgTest {
protected:
    void behindProxy(const std::function<void(ServerOptions&)>& more = {})
    {
        restart([&](ServerOptions& o) {
            o.trustedProxies = {kProxy};
            if (more)
                more(o);
        });
    }
    // A front whose cap of two connections is full: `first` served at
    // `start` on the stepped clock, `second` five seconds later; both stay
    // open, neither idle for `ClientLedger::idleAfterMs` (10 s) yet.
    std::pair<std::unique_ptr<RawClient>, std::unique_ptr<RawClient>> fullCapOfTwo(const QString& first,
                                                                                   const QString& second, qint64 start)
    {
        auto a = std::make_unique<RawClient>(m_server->port(), first);
        EXPECT_TRUE(a->ask(restGet(kAnonKey)).startsWith("HTTP/1.1 200"));
        ClientLedger::frozenMs = start + 5000;
        auto b = std::make_unique<RawClient>(m_server->port(), second);
        EXPECT_TRUE(b->ask(restGet(kAnonKey)).startsWith("HTTP/1.1 200"));
        EXPECT_TRUE(waitUntil([&] { return m_server->listener()->openConnections() == 2; }));
        return {std::move(a), std::move(b)};
    }
    // A second of the rate windows no other test of this process uses.
    qint64 ownSecond(int test) const
    {
        return ClientLedger::currentSecond() + 5000000 + 10000 * test + 1000 * int(GetParam());
    }
};

// Sockets of four addresses send wrong-credential joins without pause: the
// time spent reading and refusing them is booked to those addresses (which
// are then read no more until their window turns), and a new client's join
// and calls are served meanwhile.
TEST_P(FairFront, AWrongJoinFloodIsBookedToTheFloodersAndANewClientIsServed)
{
    const OrgSession org = createOrg(QStringLiteral("Flooded"), QStringLiteral("flooded-owner"));
    behindProxy([](ServerOptions& o) { o.servingShareMs = 2; });
    std::vector<std::unique_ptr<Channel>> flood;
    std::vector<QString> flooders;
    for (int a = 0; a < 4; ++a) {
        flooders.push_back(QStringLiteral("203.0.113.%1").arg(10 + a));
        for (int s = 0; s < 2; ++s) {
            flood.push_back(std::make_unique<Channel>(socketUrl(), flooders.back().toLatin1()));
            ASSERT_TRUE(flood.back()->waitOpen());
        }
    }
    // Sent in one go: the client library writes them as fast as the server
    // takes them.
    for (auto& channel : flood) {
        for (int i = 0; i < 60; ++i)
            channel->sendJoin(QStringLiteral("flood%1").arg(i), "members", "*", filterOf(org), wrongCredential());
    }
    // Each flooder's handling is its serving time.
    for (const QString& key : flooders) {
        EXPECT_TRUE(waitUntil([&] { return ClientLedger::process().held(key, Resource::ServingTime) > 0; }))
            << key.toStdString();
    }
    // A new client: its join and its calls are answered.
    Channel newcomer(socketUrl(), "203.0.113.50");
    ASSERT_TRUE(newcomer.waitOpen());
    EXPECT_EQ(joinReason(newcomer.join(QStringLiteral("mine"), "members", "*", filterOf(org), ownerOf(org))), "ok");
    RawClient call(m_server->port());
    ASSERT_TRUE(call.waitConnected());
    EXPECT_TRUE(call.ask(restGet(kAnonKey, "203.0.113.50")).startsWith("HTTP/1.1 200"));
    const QByteArray balance = call.ask(functionCall(
        dumpJson(Json{{"action", "get_balance"}, {"org_code", utf8(org.code)}, {"device_code", utf8(org.device)}}),
        kAnonKey, "203.0.113.50"));
    EXPECT_TRUE(balance.contains(R"("success":true)")) << balance.toStdString();
    // The flooders' joins are answered too, as they are read.
    for (auto& channel : flood)
        EXPECT_TRUE(waitUntil([&] { return !channel->frames.empty(); }));
}

// More addresses than the cap of credential checks and of parse work has
// units, each using its share, at the start of the second: a new address's
// join and call are still served; those served this second get no more.
TEST_P(FairFront, MoreAddressesThanACapsUnitsLeaveANewClientItsFirstUnit)
{
    const OrgSession org = createOrg(QStringLiteral("Outnumbered"), QStringLiteral("outnumbered-owner"));
    behindProxy();
    const ScopedOverride second(ClientLedger::frozenSecond, ownSecond(1));
    const ScopedOverride checks(ClientLedger::limit(Resource::CredentialChecks).process, 2);
    std::vector<std::unique_ptr<Channel>> attackers;
    for (int a = 0; a < 4; ++a) {
        attackers.push_back(std::make_unique<Channel>(socketUrl(), QStringLiteral("203.0.113.%1").arg(60 + a).toLatin1()));
        ASSERT_TRUE(attackers.back()->waitOpen());
        EXPECT_EQ(joinReason(attackers.back()->join(QStringLiteral("a"), "members", "*", filterOf(org),
                                                    wrongCredential())),
                  "unauthorized")
            << a;
    }
    // Each has had its unit this second: another is the server's to refuse
    // (told at once, rather than after waiting for the next seconds).
    {
        const ScopedOverride noWait(ClientLedger::busyWaitSeconds, 0);
        EXPECT_EQ(joinReason(attackers[0]->join(QStringLiteral("b"), "members", "*", filterOf(org), wrongCredential())),
                  "server_busy");
    }
    Channel newcomer(socketUrl(), "203.0.113.70");
    ASSERT_TRUE(newcomer.waitOpen());
    EXPECT_EQ(joinReason(newcomer.join(QStringLiteral("mine"), "members", "*", filterOf(org), ownerOf(org))), "ok");
    // A new address's upload: its lead is a credential check as well.
    const Json issued = call(QStringLiteral("image_codes"), Json{{"action", "next_code"},
                                                                 {"org_code", utf8(org.code)},
                                                                 {"device_code", utf8(org.device)},
                                                                 {"session_token", utf8(org.token)}});
    ASSERT_EQ(issued.value("success", false), true) << issued.dump();
    const QByteArray picture =
        uploadBody(org.code, qstr(issued.value("code", "")), qstr(issued.value("upload_token", "")));
    ASSERT_GT(picture.size(), 64 * 1024);
    RawClient uploader(m_server->port());
    ASSERT_TRUE(uploader.waitConnected());
    const QByteArray uploaded = uploader.ask(postAs("image_codes", picture, kAnonKey, "203.0.113.71"));
    EXPECT_TRUE(uploaded.contains(R"("success":true)")) << uploaded.toStdString();

    // The newcomer's own second join and upload in this second, its checks
    // past its even share of the full cap: they wait, unread, for the next
    // second rather than being refused, and are served then.
    {
        const ScopedOverride wait(ClientLedger::busyWaitSeconds, 1000);
        const Json again = call(QStringLiteral("image_codes"), Json{{"action", "next_code"},
                                                                    {"org_code", utf8(org.code)},
                                                                    {"device_code", utf8(org.device)},
                                                                    {"session_token", utf8(org.token)}});
        ASSERT_EQ(again.value("success", false), true) << again.dump();
        const std::string joinRef = newcomer.sendJoin(QStringLiteral("again"), "members", "*", filterOf(org), ownerOf(org));
        RawClient own(m_server->port());
        ASSERT_TRUE(own.waitConnected());
        own.socket.write(postAs("image_codes",
                                uploadBody(org.code, qstr(again.value("code", "")), qstr(again.value("upload_token", ""))),
                                kAnonKey, "203.0.113.70"));
        ASSERT_TRUE(waitUntil([&] { return m_server->listener()->leadsWaiting() == 1; }));
        EXPECT_TRUE(own.received.isEmpty()) << own.received.toStdString();
        ClientLedger::frozenSecond += 1;
        EXPECT_EQ(joinReason(newcomer.waitReply(joinRef)), "ok");
        ASSERT_TRUE(waitUntil([&] { return own.answered() || own.closed; }));
        EXPECT_TRUE(own.received.contains(R"("success":true)")) << own.received.toStdString();
    }

    // Parse work: four addresses' calls fill three calls' worth of the cap.
    const QByteArray body =
        dumpJson(Json{{"action", "get_balance"}, {"org_code", utf8(org.code)}, {"device_code", utf8(org.device)}});
    const ScopedOverride parse(ClientLedger::limit(Resource::ParseWork).process, 3 * body.size());
    for (int a = 0; a < 4; ++a) {
        RawClient attacker(m_server->port());
        ASSERT_TRUE(attacker.waitConnected());
        EXPECT_TRUE(attacker.ask(functionCall(body, kAnonKey, QStringLiteral("203.0.113.%1").arg(80 + a).toLatin1()))
                        .contains(R"("success":true)"))
            << a;
    }
    RawClient call(m_server->port());
    ASSERT_TRUE(call.waitConnected());
    EXPECT_TRUE(call.ask(functionCall(body, kAnonKey, "203.0.113.90")).contains(R"("success":true)"))
        << "a new address's call";
    EXPECT_TRUE(call.ask(functionCall(body, kAnonKey, "203.0.113.80")).contains(R"("server_busy")"))
        << "an address served this second waits its turn";
}

// The process's connections held by more addresses than the cap has units,
// one idle connection each (every address within its even share): a new
// address's connection is served, and the least recently active of those
// idle connections closes to make room.
TEST_P(FairFront, AFullConnectionCapOfEvenSharesGivesANewClientAnIdleOnesRoom)
{
    // A server of its own: no connection of the harness's holds a unit.
    restart([](ServerOptions&) {});
    ClientLedger& ledger = ClientLedger::process();
    const ScopedOverride cap(ClientLedger::limit(Resource::HttpConnections).process,
                             ledger.total(Resource::HttpConnections) + 4);
    // The ledger's clock stands still until the test moves it on.
    const qint64 start = ClientLedger::steadyMs();
    const ScopedOverride clock(ClientLedger::frozenMs, start);
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int a = 0; a < 4; ++a) {
        idle.push_back(std::make_unique<RawClient>(m_server->port(), QStringLiteral("127.0.0.%1").arg(41 + a)));
        ASSERT_TRUE(idle.back()->waitConnected()) << a;
        ASSERT_TRUE(waitUntil([&] {
            return ledger.held(QStringLiteral("127.0.0.%1").arg(41 + a), Resource::HttpConnections) == 1;
        }));
    }
    // The idle time on, all but the second have been active again: it is the
    // only one idle.
    ClientLedger::frozenMs = start + ClientLedger::idleAfterMs;
    for (int a : {0, 2, 3})
        ASSERT_TRUE(idle[size_t(a)]->ask(restGet(kAnonKey)).startsWith("HTTP/1.1 200")) << a;

    RawClient newcomer(m_server->port(), QStringLiteral("127.0.0.49"));
    ASSERT_TRUE(newcomer.waitConnected()) << newcomer.received.toStdString();
    const QByteArray answer = newcomer.ask(restGet(kAnonKey));
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.toStdString();
    ASSERT_TRUE(waitUntil([&] { return idle[1]->closed; }));
    for (int a : {0, 2, 3})
        EXPECT_FALSE(idle[size_t(a)]->closed) << a;
}

// More addresses than the process's connection cap has units, each holding
// one idle kept-alive connection and opening another at once whenever the
// server closes or refuses it: a new client (its reads on a kept-alive
// connection, its calls each on a new one) has every request answered,
// served or told the server is busy, never closed without an answer, and is
// served as idle units give way (an address made to give way does not take
// a unit straight back).
TEST_P(FairFront, AttackersOutnumberingTheConnectionCapLeaveANewClientServed)
{
    const OrgSession org = createOrg(QStringLiteral("Crowded"), QStringLiteral("crowded-owner"));
    restart([](ServerOptions&) {});
    ClientLedger& ledger = ClientLedger::process();
    const ScopedOverride cap(ClientLedger::limit(Resource::HttpConnections).process,
                             ledger.total(Resource::HttpConnections) + 6);
    const ScopedOverride idleAfter(ClientLedger::idleAfterMs, 100);
    // Twelve addresses, twice the cap's units, reconnecting at once.
    std::vector<std::unique_ptr<RawClient>> attackers(12);
    int reconnects = 0;
    const auto attack = [&] {
        for (size_t a = 0; a < attackers.size(); ++a) {
            if (attackers[a] && !attackers[a]->closed)
                continue;
            reconnects += attackers[a] ? 1 : 0;
            attackers[a] = std::make_unique<RawClient>(m_server->port(), QStringLiteral("127.0.0.%1").arg(101 + a));
            attackers[a]->socket.write(restGet(kAnonKey));
        }
    };
    // Until each has been refused or made to give way a few times, and idle
    // units have given way to the attackers' first ones.
    const qint64 asked = ledger.evictionsAsked();
    ASSERT_TRUE(waitUntil([&] {
        attack();
        return reconnects >= 48 && ledger.evictionsAsked() >= asked + 12;
    }));
    // Its reads on a kept-alive connection of its own (opened again when
    // closed), and calls, each on a new connection: a small call, and one
    // whose body is still arriving when it may be answered.
    const QString me = QStringLiteral("127.0.0.200");
    const QByteArray balance =
        dumpJson(Json{{"action", "get_balance"}, {"org_code", utf8(org.code)}, {"device_code", utf8(org.device)}});
    const QByteArray requests[] = {restGet(kAnonKey), functionCall(balance, kAnonKey),
                                   functionCall(balance + QByteArray(256 * 1024, ' '), kAnonKey)};
    std::unique_ptr<RawClient> reads;
    for (int i = 0; i < 9; ++i) {
        // Each asked again until served: every answer is the call's own or
        // "server_busy", never a close without an answer (a reset loses it).
        int refused = 0;
        bool served = false;
        EXPECT_TRUE(waitUntil([&] {
            std::unique_ptr<RawClient> call;
            RawClient* on = nullptr;
            if (i % 3 == 0) {
                if (!reads || reads->closed)
                    reads = std::make_unique<RawClient>(m_server->port(), me);
                on = reads.get();
            } else {
                call = std::make_unique<RawClient>(m_server->port(), me);
                on = call.get();
            }
            on->received.clear();
            on->socket.write(requests[i % 3]);
            if (!waitUntil([&] {
                    attack();
                    return on->whole() || on->closed;
                })
                || !on->whole()) {
                ADD_FAILURE() << i << ": closed without an answer";
                return true;
            }
            served = on->received.startsWith("HTTP/1.1 200");
            if (!served && !on->received.contains(R"("server_busy")")) {
                ADD_FAILURE() << i << ": " << on->received.toStdString();
                return true;
            }
            refused += served ? 0 : 1;
            return served;
        })) << i << ": refused " << refused << " times";
        EXPECT_TRUE(served) << i;
    }
}

// A serving thread full of connections none of which may give way (realtime
// sockets): a further connection is told the server is busy (503) and
// closed, not reset without an answer.
TEST_P(FairFront, AFullServerAnswersServerBusyRatherThanReset)
{
    restart([](ServerOptions& o) { o.maxConnections = 2; });
    std::vector<std::unique_ptr<Channel>> sockets;
    for (int i = 0; i < 2; ++i) {
        sockets.push_back(std::make_unique<Channel>(socketUrl()));
        ASSERT_TRUE(sockets.back()->waitOpen()) << i;
    }
    ASSERT_EQ(m_server->listener()->openConnections(), 2);
    RawClient refused(m_server->port(), QStringLiteral("127.0.0.51"));
    refused.socket.write(restGet(kAnonKey));
    ASSERT_TRUE(waitUntil([&] { return refused.closed; }));
    EXPECT_TRUE(refused.received.startsWith("HTTP/1.1 503")) << refused.received.toStdString();
    EXPECT_TRUE(refused.received.contains(R"("message":"server_busy")"));
    for (const auto& socket : sockets)
        EXPECT_FALSE(socket->closed);
}

// A refused client that is still sending its request (an upload's body)
// when the "server_busy" answer comes: the server reads what it sends to
// its end, so none of it meets a closed socket (which would reset the
// connection: a client that sends its whole request before reading would
// lose the answer), and closes when the client does. Only one refused
// connection of an address is read on so; its others close at once.
TEST_P(FairFront, ARefusedClientStillSendingItsBodyIsNotReset)
{
    restart([](ServerOptions& o) { o.maxConnections = 2; });
    const ScopedOverride drain(BodyCapServer::drainLimitMs, 120000);
    // Refused at once, not after waiting for room.
    const ScopedOverride noWait(BodyCapServer::waitForRoomMs, 0);
    std::vector<std::unique_ptr<Channel>> sockets;
    for (int i = 0; i < 2; ++i) {
        sockets.push_back(std::make_unique<Channel>(socketUrl()));
        ASSERT_TRUE(sockets.back()->waitOpen()) << i;
    }
    // A socket of the system's, not blocking (the server runs on this
    // thread's event loop; Qt's socket hides a reset as a close).
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7F000034); // 127.0.0.52
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_server->port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    QByteArray answer;
    char buffer[4096];
    ASSERT_TRUE(waitUntil([&] {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0)
            answer.append(buffer, n);
        return answer.contains("server_busy") || n == 0 || (n < 0 && errno != EAGAIN && errno != ENOTCONN);
    })) << answer.toStdString();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 503")) << answer.toStdString();

    // Two more of the same address are answered and closed at once.
    for (int i = 0; i < 2; ++i) {
        RawClient more(m_server->port(), QStringLiteral("127.0.0.52"));
        more.socket.write(restGet(kAnonKey));
        ASSERT_TRUE(waitUntil([&] { return more.closed; })) << i;
        EXPECT_TRUE(more.received.contains(R"("server_busy")")) << i;
    }
    EXPECT_EQ(m_server->listener()->lingeringRefusals(), 1);

    // The first sends its request whole, body and all, and only then reads.
    const QByteArray upload = functionCall(QByteArray(512 * 1024, ' '), kAnonKey);
    qsizetype at = 0;
    int error = 0;
    EXPECT_TRUE(waitUntil([&] {
        const ssize_t n = ::send(fd, upload.constData() + at, size_t(std::min<qsizetype>(upload.size() - at, 16384)),
                                 MSG_NOSIGNAL);
        if (n > 0)
            at += n;
        else if (errno != EAGAIN)
            error = errno;
        return at == upload.size() || error != 0;
    }));
    EXPECT_EQ(error, 0) << std::strerror(error);
    EXPECT_EQ(at, upload.size());
    ::shutdown(fd, SHUT_WR);
    ssize_t last = -1;
    EXPECT_TRUE(waitUntil([&] {
        last = ::recv(fd, buffer, sizeof buffer, 0);
        return last >= 0 || errno != EAGAIN;
    }));
    EXPECT_EQ(last, 0) << "closed cleanly once the client had sent all: " << std::strerror(errno);
    EXPECT_TRUE(waitUntil([&] { return m_server->listener()->lingeringRefusals() == 0; }));
    for (const auto& socket : sockets)
        EXPECT_FALSE(socket->closed);
}

// At a full connection cap, a connection that has just been accepted and
// waits for its first request, or has just carried one, is about to carry a
// request: it is not closed to make room (its request would be cut off
// without an answer). The newcomer is told the server is busy instead.
TEST_P(FairFront, AConnectionAboutToCarryARequestDoesNotGiveWay)
{
    restart([](ServerOptions& o) { o.maxConnections = 2; });
    const ScopedOverride idleAfter(ClientLedger::idleAfterMs, 600000);
    RawClient accepted(m_server->port(), QStringLiteral("127.0.0.61"));
    ASSERT_TRUE(accepted.waitConnected());
    RawClient served(m_server->port(), QStringLiteral("127.0.0.62"));
    ASSERT_TRUE(served.ask(restGet(kAnonKey)).startsWith("HTTP/1.1 200"));
    ASSERT_TRUE(waitUntil([&] { return m_server->listener()->openConnections() == 2; }));
    RawClient newcomer(m_server->port(), QStringLiteral("127.0.0.63"));
    newcomer.socket.write(restGet(kAnonKey));
    ASSERT_TRUE(waitUntil([&] { return newcomer.whole() || newcomer.closed; }));
    EXPECT_TRUE(newcomer.received.contains(R"("server_busy")")) << newcomer.received.toStdString();
    EXPECT_FALSE(accepted.closed);
    EXPECT_FALSE(served.closed);
    EXPECT_TRUE(accepted.ask(restGet(kAnonKey)).startsWith("HTTP/1.1 200")) << accepted.received.toStdString();
    EXPECT_TRUE(served.ask(restGet(kAnonKey)).startsWith("HTTP/1.1 200")) << served.received.toStdString();
}

// A connection the server is too full for is not refused at the moment it
// comes because no connection happens to have been idle long enough to give
// way: it waits, unread, for its turn and is served as soon as one has. One
// connection of an address waits (its others are told the server is busy at
// once), and one that finds no room within the wait is told so.
TEST_P(FairFront, AConnectionTheServerIsFullForWaitsItsTurnForRoom)
{
    restart([](ServerOptions& o) { o.maxConnections = 2; });
    // A wait shorter than half the idle time: no connection becomes idle
    // within the last one's wait below.
    const ScopedOverride idleAfter(ClientLedger::idleAfterMs, 10000);
    const ScopedOverride waitForRoom(BodyCapServer::waitForRoomMs, 2000);
    const qint64 start = ClientLedger::steadyMs();
    const ScopedOverride clock(ClientLedger::frozenMs, start);
    BodyCapServer* front = m_server->listener();
    const auto held = fullCapOfTwo(QStringLiteral("127.0.0.71"), QStringLiteral("127.0.0.72"), start);
    ASSERT_FALSE(HasFailure());
    RawClient& first = *held.first;
    RawClient& second = *held.second;

    // Neither has been idle for the idle time: the newcomer waits.
    RawClient newcomer(m_server->port(), QStringLiteral("127.0.0.73"));
    newcomer.socket.write(restGet(kAnonKey));
    ASSERT_TRUE(waitUntil([&] { return front->connectionsWaiting() == 1; }));
    RawClient again(m_server->port(), QStringLiteral("127.0.0.73"));
    again.socket.write(restGet(kAnonKey));
    ASSERT_TRUE(waitUntil([&] { return again.closed; }));
    EXPECT_TRUE(again.received.contains(R"("server_busy")")) << again.received.toStdString();
    EXPECT_TRUE(newcomer.received.isEmpty()) << newcomer.received.toStdString();

    // The first has now been idle for the idle time: it gives way, and the
    // newcomer is served.
    ClientLedger::frozenMs = start + 10000;
    ASSERT_TRUE(waitUntil([&] { return newcomer.whole() || newcomer.closed; }));
    EXPECT_TRUE(newcomer.received.startsWith("HTTP/1.1 200")) << newcomer.received.toStdString();
    EXPECT_TRUE(waitUntil([&] { return first.closed; }));
    EXPECT_FALSE(second.closed);

    // No connection becomes idle within a later one's wait: it is told the
    // server is busy when its wait ends, and the others stay.
    RawClient late(m_server->port(), QStringLiteral("127.0.0.74"));
    late.socket.write(restGet(kAnonKey));
    ASSERT_TRUE(waitUntil([&] { return front->connectionsWaiting() == 1; }));
    ClientLedger::frozenMs = start + 10000 + BodyCapServer::waitForRoomMs;
    ASSERT_TRUE(waitUntil([&] { return late.closed; }));
    EXPECT_TRUE(late.received.contains(R"("server_busy")")) << late.received.toStdString();
    EXPECT_EQ(front->connectionsWaiting(), 0);
    EXPECT_FALSE(second.closed);
    EXPECT_TRUE(newcomer.ask(restGet(kAnonKey)).startsWith("HTTP/1.1 200"));
}

// Room goes to a connection carrying a request before one that has sent
// nothing, even when the empty one's address holds fewer: a crowd opening
// empty connections cannot keep a client's requests out.
TEST_P(FairFront, AConnectionCarryingARequestGetsRoomBeforeAnEmptyOne)
{
    restart([](ServerOptions& o) { o.maxConnections = 2; });
    const ScopedOverride idleAfter(ClientLedger::idleAfterMs, 10000);
    // Longer than the steps of the clock below: neither wait ends.
    const ScopedOverride waitForRoom(BodyCapServer::waitForRoomMs, 20000);
    const qint64 start = ClientLedger::steadyMs();
    const ScopedOverride clock(ClientLedger::frozenMs, start);
    BodyCapServer* front = m_server->listener();
    const auto held = fullCapOfTwo(QStringLiteral("127.0.0.81"), QStringLiteral("127.0.0.82"), start);
    ASSERT_FALSE(HasFailure());
    RawClient& other = *held.first;

    // An address holding none opens a connection and sends nothing; then
    // the client, holding one, sends a request on a second one.
    RawClient empty(m_server->port(), QStringLiteral("127.0.0.83"));
    ASSERT_TRUE(waitUntil([&] { return front->connectionsWaiting() == 1; }));
    RawClient request(m_server->port(), QStringLiteral("127.0.0.82"));
    request.socket.write(restGet(kAnonKey));
    ASSERT_TRUE(waitUntil([&] { return front->connectionsWaiting() == 2; }));

    // The first connection has been idle for the idle time and gives way:
    // the request gets the room, and the empty connection waits on.
    ClientLedger::frozenMs = start + 10000;
    ASSERT_TRUE(waitUntil([&] { return request.whole() || request.closed; }));
    EXPECT_TRUE(request.received.startsWith("HTTP/1.1 200")) << request.received.toStdString();
    EXPECT_TRUE(waitUntil([&] { return other.closed; }));
    EXPECT_EQ(front->connectionsWaiting(), 1);
    EXPECT_FALSE(empty.closed);
    EXPECT_TRUE(empty.received.isEmpty()) << empty.received.toStdString();
}

// Behind a trusted proxy one pooled connection carries many clients: a
// client that has spent its serving time does not hold up the next request
// on the connection, which is another client's.
TEST_P(FairFront, APooledProxyConnectionIsPausedForEachRequestsOwnClient)
{
    const OrgSession org = createOrg(QStringLiteral("Pooled"), QStringLiteral("pooled-owner"));
    behindProxy();
    const ScopedOverride second(ClientLedger::frozenSecond, ownSecond(2));
    const QString spent = QStringLiteral("203.0.113.100");
    RawClient pooled(m_server->port());
    ASSERT_TRUE(pooled.waitConnected());
    EXPECT_TRUE(pooled.ask(restGet(kAnonKey, spent.toLatin1())).startsWith("HTTP/1.1 200"));
    // That client has now spent its serving time.
    servingtime::charge(spent, 10LL * 1000 * 1000);
    ASSERT_TRUE(servingtime::mustWait(spent));
    const QByteArray other = pooled.ask(functionCall(
        dumpJson(Json{{"action", "get_balance"}, {"org_code", utf8(org.code)}, {"device_code", utf8(org.device)}}),
        kAnonKey, "203.0.113.101"));
    EXPECT_TRUE(other.contains(R"("success":true)")) << "another client's call on the same connection";
}

INSTANTIATE_TEST_SUITE_P(Drivers, FairFront, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);
