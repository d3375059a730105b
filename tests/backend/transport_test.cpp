// The function frame: key check, dispatcher replies, rollback, body cap.
#include "backend_harness.h"
#include "front/body_cap_server.h"
#include "dispatcher.h"
#include "store.h"

#include <QFile>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QWebSocket>

namespace {

// Passes a string id through unchanged and turns any other value into its decimal text through
// `get<qint64>`. For example, 42 becomes "42", which is why the echo cases expect `"item_id":"42"`
// for both the numeric and the string form.
Json idText(const Json& value) { return value.is_string() ? value : Json(std::to_string(value.get<qint64>())); }

// Inserts the single marker row (key `probe_row`) that `probeRowExists` looks for. Every rollback
// check in this file depends on that row being absent unless a handler finished with an object
// reply.
void insertProbeRow(Store& store)
{
    store.exec(QStringLiteral("INSERT INTO app_settings (key, value, updated_at) VALUES (?, ?, ?)"),
               {QStringLiteral("probe_row"), QStringLiteral("x"), isoNow()});
}

// Functions that exist only in these tests.
void registerProbes(Dispatcher& dispatcher)
{
    // The echo action declares `org_code` and `count` as required and `flag`, `item_id` and `data`
    // as optional. The dispatcher cases show that a missing flag or `item_id` passes, that `data`
    // may be null but not an array, and that extra undeclared keys are tolerated.
    FunctionSpec probe;
    probe.name = "probe";
    probe.actions["echo"] = ActionSpec{{{"org_code", KeyType::String},
                                        {"count", KeyType::Integer},
                                        {"flag", KeyType::Boolean, false},
                                        {"item_id", KeyType::Id, false},
                                        {"data", KeyType::Object, false, true}},
                                       [](RequestContext& c) {
                                           // `count` is echoed exactly as parsed, so an Integer
                                           // key sent as 3.0 comes back as 3.0 rather than 3.
                                           Json reply{{"success", true}, {"count", c.body.at("count")}};
                                           if (c.body.contains("item_id"))
                                               reply["item_id"] = idText(c.body.at("item_id"));
                                           return reply;
                                       }};
    // A plain insert that succeeds. The rollback test calls it last as the control, and its row
    // stays committed for the rest of that test.
    probe.actions["write"] = ActionSpec{{}, [](RequestContext& c) {
                                            insertProbeRow(c.store);
                                            return Json{{"success", true}};
                                        }};
    // Inserts, then runs a statement against a table that does not exist. The test expects the
    // reply `server_error` and no marker row, so the earlier insert must not survive the failure.
    probe.actions["write_then_fail"] = ActionSpec{{}, [](RequestContext& c) -> Json {
                                                      insertProbeRow(c.store);
                                                      c.store.exec(QStringLiteral("SELECT nothing FROM no_such_table"));
                                                      return Json{{"success", true}};
                                                  }};
    // A `Refusal` carries its own reply, which reaches the client verbatim (`probe_refused`). The
    // insert made before the throw is still undone.
    probe.actions["write_then_refuse"] =
        ActionSpec{{}, [](RequestContext& c) -> Json {
                       insertProbeRow(c.store);
                       throw Refusal{Json{{"success", false}, {"message", "probe_refused"}}};
                   }};
    // Returns an array instead of an object. The dispatcher answers `server_error` and the insert
    // is discarded, the same as for a failing statement.
    probe.actions["not_an_object"] = ActionSpec{{}, [](RequestContext& c) {
                                                    insertProbeRow(c.store);
                                                    return Json::array();
                                                }};
    // The probes check what they read themselves: every action declares ANY.
    for (auto& [name, action] : probe.actions)
        action.right = Right::Any;
    // Registration comes after the rights loop, so every probe action already carries `Right::Any`
    // when the dispatcher receives it.
    dispatcher.registerFunction(probe);

    // `probe_step` handles requests that have no action key through `withoutAction`. With the
    // trailing `true`, validation and handler failures come back as
    // `{"step":"error","message":...}`, while an unknown action still comes back in the
    // `success:false` form.
    FunctionSpec stepped;
    stepped.name = "probe_step";
    stepped.withoutAction = ActionSpec{{{"identifier", KeyType::String}},
                                       [](RequestContext&) {
                                           return Json{{"step", "done"}};
                                       },
                                       true};
    stepped.actions["fail"] = ActionSpec{{},
                                         [](RequestContext& c) -> Json {
                                             insertProbeRow(c.store);
                                             c.store.exec(QStringLiteral("SELECT nothing FROM no_such_table"));
                                             return Json{{"step", "done"}};
                                         },
                                         true};
    for (auto& [name, action] : stepped.actions)
        action.right = Right::Any;
    // `withoutAction` sits outside `actions`, so the loop above does not reach it and its right
    // has to be set on its own.
    stepped.withoutAction->right = Right::Any;
    dispatcher.registerFunction(stepped);
}

// Returns the first number after `field` on the matching line of `/proc/self/status`. For example,
// "VmHWM:   123456 kB" gives 123456 (kilobytes). It returns -1 when the file cannot be opened or
// no line starts with the field.
qint64 procStatusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

class Transport : public BackendTest {
protected:
    // Probes are registered only when the harness created a server, so a skipped setup leaves
    // `m_server` null and this step is passed over.
    void SetUp() override
    {
        BackendTest::SetUp();
        if (m_server)
            registerProbes(m_server->dispatcher());
    }

    // Reads the marker row back through the REST table route a client would use. Returns true when
    // the filtered select gives a non-empty array, so both a missing row and an error reply count
    // as false.
    bool probeRowExists()
    {
        const HttpResult r = get(QStringLiteral("/rest/v1/app_settings?key=eq.probe_row&select=value"));
        return r.json().is_array() && !r.json().empty();
    }
};

TEST_P(Transport, NothingRunsWithoutADeclaredRight)
{
    // A function registered without any right, and an action of a declared
    // function that declares none, are refused before their handlers run.
    FunctionSpec undeclared;
    undeclared.name = "probe_undeclared";
    undeclared.withoutAction = ActionSpec{{}, [](RequestContext& c) {
                                              insertProbeRow(c.store);
                                              return Json{{"success", true}};
                                          }};
    undeclared.actions["write"] = ActionSpec{{}, [](RequestContext& c) {
                                                 insertProbeRow(c.store);
                                                 return Json{{"success", true}};
                                             }};
    m_server->dispatcher().registerFunction(undeclared);
    FunctionSpec mixed;
    mixed.name = "probe_mixed";
    // `declared` names `Right::Any` as its fourth argument while `write` names none. Rights are
    // therefore checked per action, not per function.
    mixed.actions["declared"] = ActionSpec{{},
                                           [](RequestContext&) {
                                               return Json{{"success", true}};
                                           },
                                           false,
                                           Right::Any};
    mixed.actions["write"] = ActionSpec{{}, [](RequestContext& c) {
                                            insertProbeRow(c.store);
                                            return Json{{"success", true}};
                                        }};
    m_server->dispatcher().registerFunction(mixed);

    // Bodies are compared as exact text, so the key order and the absence of spaces are part of
    // the expected refusal.
    const QString forbidden = QStringLiteral(R"({"success":false,"message":"forbidden"})");
    EXPECT_EQ(QString::fromUtf8(post(QStringLiteral("/functions/v1/probe_undeclared"), "{}").body), forbidden);
    EXPECT_EQ(QString::fromUtf8(post(QStringLiteral("/functions/v1/probe_undeclared"), R"({"action":"write"})").body),
              forbidden);
    EXPECT_EQ(QString::fromUtf8(post(QStringLiteral("/functions/v1/probe_mixed"), R"({"action":"write"})").body),
              forbidden);
    // Neither write handler ran, because the marker row is absent after all three refused calls.
    EXPECT_FALSE(probeRowExists());
    EXPECT_EQ(post(QStringLiteral("/functions/v1/probe_mixed"), R"({"action":"declared"})").json(),
              (Json{{"success", true}}));
}

TEST_P(Transport, KeyIsCheckedOnFunctionsAndTables)
{
    const QByteArray key = kAnonKey;
    struct Case {
        const char* name;
        QString path;
        Headers headers;
        int status;
    };
    const QString fn = QStringLiteral("/functions/v1/probe");
    const QString table = QStringLiteral("/rest/v1/app_settings?select=key");
    const QList<Case> cases{
        {"function without key", fn, {}, 401},
        {"function with wrong keys", fn, {{"apikey", "nope"}, {"Authorization", "Bearer nope"}}, 401},
        {"function with the key in a header of another name", fn, {{"x-apikey", key}}, 401},
        {"function with apikey", fn, {{"apikey", key}}, 200},
        {"function with bearer only", fn, {{"Authorization", "Bearer " + key}}, 200},
        {"table without key", table, {}, 401},
        {"table with wrong key", table, {{"apikey", key + "x"}}, 401},
        {"table with apikey", table, {{"apikey", key}}, 200},
    };
    for (const Case& c : cases) {
        // Function paths are posted and the table path is fetched. Every request carries the same
        // write body, so an accepted function call also writes the marker row, which no case here
        // checks.
        const QByteArray verb = c.path == fn ? "POST" : "GET";
        const HttpResult r = sendWith(verb, c.path, R"({"action":"write"})", c.headers);
        EXPECT_EQ(r.status, c.status) << c.name;
        // Only refusals have a fixed body. In the key check, a header named `x-apikey` does not
        // count, while a Bearer Authorization header alone is accepted on functions.
        if (c.status == 401) {
            EXPECT_EQ(r.json(), parseJson(R"({"success":false,"message":"invalid_api_key"})")) << c.name;
        }
    }
}

TEST_P(Transport, DispatcherAnswersEveryRequestWithAnObject)
{
    struct Case {
        const char* function;
        QByteArray body;
        const char* expected;
    };
    // Every failure here, including a non-JSON body, an empty body and a top-level array, is
    // answered with HTTP 200 and an object. An Integer key rejects "3" and 1.5 but accepts 3.0,
    // and the key order in the request does not matter.
    const QList<Case> cases{
        {"nothing_here", R"({"action":"echo"})", R"({"success":false,"message":"unknown_function"})"},
        {"probe", R"({"action":"dance"})", R"({"success":false,"message":"unknown_action"})"},
        {"probe", R"({"action":7,"org_code":"A","count":1})", R"({"success":false,"message":"invalid_request"})"},
        {"probe", R"({"org_code":"A","count":1})", R"({"success":false,"message":"invalid_request"})"},
        {"probe", "not json", R"({"success":false,"message":"invalid_request"})"},
        {"probe", "", R"({"success":false,"message":"invalid_request"})"},
        {"probe", R"([{"action":"echo"}])", R"({"success":false,"message":"invalid_request"})"},
        {"probe", R"({"action":"echo","org_code":"A"})", R"({"success":false,"message":"invalid_request"})"},
        {"probe", R"({"action":"echo","org_code":"A","count":"3"})",
         R"({"success":false,"message":"invalid_request"})"},
        {"probe", R"({"action":"echo","org_code":"A","count":1.5})",
         R"({"success":false,"message":"invalid_request"})"},
        {"probe", R"({"action":"echo","org_code":null,"count":1})", R"({"success":false,"message":"invalid_request"})"},
        {"probe", R"({"action":"echo","org_code":"A","count":1,"flag":"true"})",
         R"({"success":false,"message":"invalid_request"})"},
        {"probe", R"({"action":"echo","org_code":"A","count":1,"item_id":2.5})",
         R"({"success":false,"message":"invalid_request"})"},
        {"probe", R"({"action":"echo","org_code":"A","count":1,"data":[]})",
         R"({"success":false,"message":"invalid_request"})"},
        {"probe", R"({"action":"echo","org_code":"A","count":3,"data":null,"flag":false})",
         R"({"success":true,"count":3})"},
        {"probe", R"({"action":"echo","org_code":"A","count":3.0,"item_id":42})",
         R"({"success":true,"count":3.0,"item_id":"42"})"},
        {"probe", R"({"count":3,"item_id":"42","org_code":"A","action":"echo"})",
         R"({"success":true,"count":3,"item_id":"42"})"},
        {"probe_step", R"({"identifier":"A"})", R"({"step":"done"})"},
        {"probe_step", R"({"identifier":5})", R"({"step":"error","message":"invalid_request"})"},
        {"probe_step", R"({"action":"nope"})", R"({"success":false,"message":"unknown_action"})"},
    };
    for (const Case& c : cases) {
        const HttpResult r = post(QStringLiteral("/functions/v1/") + QString::fromLatin1(c.function), c.body);
        // The status and content type are the same for every case, so a client can always parse
        // the reply as JSON.
        EXPECT_EQ(r.status, 200) << c.function << " " << c.body.constData();
        EXPECT_EQ(r.contentType, "application/json");
        // Both sides are parsed and dumped before the comparison, so the expected text only has to
        // match in content.
        EXPECT_EQ(r.json().dump(), parseJson(c.expected).dump()) << c.function << " " << c.body.constData();
    }
}

TEST_P(Transport, FailedHandlerRollsBackAndAnswersServerError)
{
    struct Case {
        const char* function;
        const char* action;
        const char* expected;
    };
    const QList<Case> cases{
        {"probe", "write_then_fail", R"({"success":false,"message":"server_error"})"},
        {"probe", "not_an_object", R"({"success":false,"message":"server_error"})"},
        {"probe", "write_then_refuse", R"({"success":false,"message":"probe_refused"})"},
        {"probe_step", "fail", R"({"step":"error","message":"server_error"})"},
    };
    // The request body is built as `{"action":"<name>"}`. With no other keys it suits all of these
    // probe actions, which declare no keys.
    for (const Case& c : cases) {
        const HttpResult r = post(QStringLiteral("/functions/v1/") + QString::fromLatin1(c.function),
                                  QByteArray(R"({"action":")") + c.action + R"("})");
        EXPECT_EQ(r.status, 200) << c.action;
        EXPECT_EQ(r.json().dump(), parseJson(c.expected).dump()) << c.action;
        // The check runs after each case, so one failing case that kept its write would be pinned
        // to its own action name.
        EXPECT_FALSE(probeRowExists()) << c.action << " kept its write";
    }
    // The same write in a handler that succeeds is kept.
    EXPECT_EQ(post(QStringLiteral("/functions/v1/probe"), R"({"action":"write"})").json().dump(),
              R"({"success":true})");
    // The successful write runs last because its row persists and would make every earlier
    // rollback check fail.
    EXPECT_TRUE(probeRowExists());
}

TEST_P(Transport, RequestLogLineHoldsNoBodyAndAMaskedDevice)
{
    // The log captured before the request is set aside, so only the lines added by this test are
    // inspected.
    const QString before = capturedLog();
    // Besides the declared keys, the body carries `device_code`, `password` and `session_token`.
    // The echo still succeeds, and none of those values may reach the log except the device's
    // masked prefix.
    const HttpResult r = post(QStringLiteral("/functions/v1/probe"),
                              R"({"action":"echo","org_code":"KX7PQ2MZ","device_code":"abcdef0123456789","count":1,)"
                              R"("password":"pw-secret-77","session_token":"tok-secret-88"})");
    ASSERT_EQ(r.json().dump(), R"({"success":true,"count":1})");
    // A failing statement quoting a request value: the value stays out of the log.
    FunctionSpec quoting;
    quoting.name = "probe_quote";
    // Its statement is one the database rejects, and its bound values include the request's
    // `code`. The test checks that neither the bound id nor the code shows up in the log line for
    // the failure.
    quoting.withoutAction = ActionSpec{
        {{"code", KeyType::String}},
        [](RequestContext& c) -> Json {
            c.store.exec(QStringLiteral("INSERT INTO accounts (id, code, name, name_key, org_key, created_at) "
                                        "VALUES (?, ?, ?, ?, ?, ?)"),
                         {QStringLiteral("not-a-number"), qstr(c.body.at("code").get<std::string>()), QString(),
                          QString(), QString(), QString()});
            return Json{{"success", true}};
        },
        false,
        Right::Any};
    m_server->dispatcher().registerFunction(quoting);
    EXPECT_EQ(post(QStringLiteral("/functions/v1/probe_quote"), R"({"code":"otp-secret-99"})").json().dump(),
              R"({"success":false,"message":"server_error"})");

    // A function name from the path cannot forge a log line.
    EXPECT_EQ(post(QStringLiteral("/functions/v1/x%0Aevent=start"), "{}").json().dump(),
              R"({"success":false,"message":"unknown_function"})");

    // Only the text appended since `before` is searched, so log lines from earlier tests cannot
    // satisfy or break the checks.
    const QString added = capturedLog().mid(before.size());
    EXPECT_FALSE(added.contains(QStringLiteral("\nevent=start"))) << added.toStdString();
    // The device code is masked to its first eight characters plus an ellipsis: "abcdef0123456789"
    // is logged as "abcdef01…".
    EXPECT_TRUE(added.contains(
        QStringLiteral("route=function fn=probe action=echo org=KX7PQ2MZ device=abcdef01… outcome=success status=200")))
        << added.toStdString();
    for (const char* secret : {"abcdef0123456789", "pw-secret-77", "tok-secret-88", "otp-secret-99", "not-a-number"})
        EXPECT_FALSE(added.contains(QString::fromLatin1(secret))) << secret << " in\n" << added.toStdString();
}

TEST_P(Transport, OversizedBodyIsRefusedWithoutGrowingMemory)
{
    // 17 MiB is 17,825,792 bytes, which is above the 16,777,216-byte cap that the next test probes
    // with 16777217.
    constexpr qint64 total = 17LL * 1024 * 1024;
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    ASSERT_TRUE(clearRefs.open(QIODevice::WriteOnly));
    clearRefs.write("5"); // resets the peak resident size to the current one
    clearRefs.close();
    // The server runs inside this test process (the test reaches its dispatcher and store
    // directly), so its buffering shows up in this process's peak resident size.
    const qint64 peakBefore = procStatusKb("VmHWM:");
    ASSERT_GT(peakBefore, 0);

    QTcpSocket socket;
    QByteArray response;
    qint64 sent = 0;
    // Writing stops while 256 KiB or more is still queued, so the client never holds more than a
    // few chunks. The 272 chunks of 64 KiB add up exactly to `total`.
    const QByteArray chunk(64 * 1024, '0');
    const auto pump = [&] {
        while (sent < total && socket.state() == QAbstractSocket::ConnectedState
               && socket.bytesToWrite() < 256 * 1024) {
            socket.write(chunk);
            sent += chunk.size();
        }
    };
    // The headers announce the full `Content-Length` before any body byte is sent, so the server
    // can refuse from the header alone.
    QObject::connect(&socket, &QTcpSocket::connected, [&] {
        socket.write("POST /functions/v1/probe HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                     "apikey: "
                     + QByteArray(kAnonKey) + "\r\nContent-Length: " + QByteArray::number(total) + "\r\n\r\n");
        pump();
    });
    // Each `bytesWritten` signal tops the queue up again, which keeps data flowing until `sent`
    // reaches `total` or the socket leaves the connected state.
    QObject::connect(&socket, &QTcpSocket::bytesWritten, pump);
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { response += socket.readAll(); });
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_server->port());
    // The refusal closes the connection once the body has been discarded.
    ASSERT_TRUE(waitUntil(
        [&] {
            return socket.state() == QAbstractSocket::UnconnectedState
                || (sent == total && socket.bytesToWrite() == 0 && response.contains("\r\n\r\n")
                    && response.endsWith("}"));
        },
        120000));
    // Any bytes still unread when the wait ended are collected before parsing.
    response += socket.readAll();

    const HttpResult r = parseRaw(response);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.json().dump(), R"({"success":false,"message":"too_large"})");
    // If the server had closed before reading the whole body, `pump` would have stopped early and
    // `sent` would fall short of `total`.
    EXPECT_EQ(sent, total) << "the server stopped reading before the client had sent its body";
    const qint64 growthKb = procStatusKb("VmHWM:") - peakBefore;
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's shadow memory and quarantine grow the peak on their
    // own; the bound is held by the optimised build.
    (void)growthKb;
#else
    // The limit is 8 MiB of peak growth against a 17 MiB body, so the body cannot have been held
    // in memory whole.
    EXPECT_LT(growthKb, 8 * 1024) << "the peak resident size grew by " << growthKb << " KB for a 17 MB body";
#endif

    // The server goes on serving.
    EXPECT_EQ(post(QStringLiteral("/functions/v1/probe"), R"({"action":"write"})").json().dump(),
              R"({"success":true})");
}

TEST_P(Transport, BodyLimitsAreCheckedFromTheHeader)
{
    const QByteArray key = kAnonKey;
    // Builds the request line and headers, then the blank line, with no body. `extra` must end in
    // CRLF for the headers to stay well formed.
    const auto header = [&](const QByteArray& path, const QByteArray& extra) {
        return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + extra + "\r\n";
    };
    struct Case {
        const char* name;
        QByteArray request;
        int status;
        const char* body;
    };
    // The key is checked before the size (401 without the key). Function routes answer an
    // oversized body with 200, table routes with 413, and a chunked body with 411 and a body that
    // has no `success` key.
    const QList<Case> cases{
        {"one byte above the cap", header("/functions/v1/probe", "apikey: " + key + "\r\nContent-Length: 16777217\r\n"),
         200, R"({"success":false,"message":"too_large"})"},
        {"above the cap without key", header("/functions/v1/probe", "Content-Length: 16777217\r\n"), 401,
         R"({"success":false,"message":"invalid_api_key"})"},
        {"above the cap elsewhere",
         header("/rest/v1/app_settings", "apikey: " + key + "\r\nContent-Length: 99999999\r\n"), 413,
         R"({"success":false,"message":"too_large"})"},
        {"length unknown", header("/functions/v1/probe", "apikey: " + key + "\r\nTransfer-Encoding: chunked\r\n"), 411,
         R"({"message":"length_required"})"},
    };
    for (const Case& c : cases) {
        const HttpResult r = parseRaw(raw(c.request));
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.json().dump(), parseJson(c.body).dump()) << c.name;
    }
    // Pipelined requests ahead of an oversized one are all answered first.
    const QByteArray small = R"({"action":"write"})";
    // These are three pipelined requests. The first writes the marker row, the second reads it,
    // and the third announces 99999999 bytes but sends only 1000.
    const QByteArray ahead =
        header("/functions/v1/probe",
               "apikey: " + key + "\r\nContent-Length: " + QByteArray::number(small.size()) + "\r\n")
        + small;
    const QByteArray read =
        "GET /rest/v1/app_settings?key=eq.probe_row&select=value HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + key
        + "\r\n\r\n";
    QTcpSocket socket;
    QByteArray answers;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answers += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::connected, [&] {
        socket.write(ahead + read + header("/functions/v1/probe", "apikey: " + key + "\r\nContent-Length: 99999999\r\n")
                     + QByteArray(1000, ' '));
    });
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_server->port());
    ASSERT_TRUE(waitUntil([&] { return answers.contains("too_large"); }));
    // There are three 200 answers: the write, the read and the function-route refusal. The read's
    // row comes before `too_large`, so the earlier requests were answered in order.
    EXPECT_EQ(answers.count("HTTP/1.1 200"), 3) << answers.constData();
    EXPECT_TRUE(answers.contains(R"({"success":true})")) << answers.constData();
    EXPECT_TRUE(answers.contains(R"([{"value":"x"}])")) << answers.constData();
    EXPECT_LT(answers.indexOf(R"([{"value":"x"}])"), answers.indexOf("too_large"));

    // The real client sees the refusal as a reply like any other.
    const HttpResult big = post(QStringLiteral("/functions/v1/probe"), QByteArray(17 * 1024 * 1024, ' '));
    EXPECT_EQ(big.status, 200);
    EXPECT_EQ(big.json().dump(), R"({"success":false,"message":"too_large"})");
}

TEST_P(Transport, RealtimeUpgradeChecksPathAndKey)
{
    struct Case {
        const char* name;
        QString path;
        bool connects;
    };
    const QString key = QString::fromLatin1(kAnonKey);
    const QList<Case> cases{
        {"right key", QStringLiteral("/realtime/v1/websocket?apikey=%1&vsn=1.0.0").arg(key), true},
        {"wrong key", QStringLiteral("/realtime/v1/websocket?apikey=wrong&vsn=1.0.0"), false},
        {"no key", QStringLiteral("/realtime/v1/websocket?vsn=1.0.0"), false},
        {"other path", QStringLiteral("/realtime/v1/other?apikey=%1").arg(key), false},
    };
    // Each case opens its own socket. A refused upgrade shows up as either a disconnect or an
    // error, and both end the wait.
    for (const Case& c : cases) {
        QWebSocket socket;
        bool connected = false;
        bool ended = false;
        QObject::connect(&socket, &QWebSocket::connected, [&] { connected = true; });
        QObject::connect(&socket, &QWebSocket::disconnected, [&] { ended = true; });
        QObject::connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), [&] { ended = true; });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(m_server->port()).arg(c.path)));
        ASSERT_TRUE(waitUntil([&] { return connected || ended; })) << c.name;
        EXPECT_EQ(connected, c.connects) << c.name;
        if (c.connects) {
            // `webSocketCount` rises to 1 after the accepted upgrade and falls back to 0 once the
            // client closes, so the server drops closed sockets.
            EXPECT_TRUE(waitUntil([&] { return m_server->webSocketCount() == 1; })) << c.name;
            socket.close();
            EXPECT_TRUE(waitUntil([&] { return m_server->webSocketCount() == 0; })) << c.name;
        }
    }
}

// Every Transport test runs once against SQLite and once against Postgres.
INSTANTIATE_TEST_SUITE_P(Drivers, Transport, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);
