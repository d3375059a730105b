// What one hostile client can do to the server and to money: numbers out of
// range, oversized and deeply nested bodies, long and NUL-holding texts,
// password guessing, sign-up, mail and scan floods, slow and idle
// connections, and forged log fields. Limits and time limits are set small
// by options so the runs stay small; attack-sized runs are in bench/.
#include "backend_log.h"
#include "front/body_cap_server.h"
#include "front/client_ledger.h"
#include "code_fixture.h"
#include "dispatcher.h"
#include "password_pool.h"
#include "raw_client.h"
#include "rate_limiter.h"
#include "request_limits.h"

#include "support/scoped_override.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSemaphore>
#include <QtEndian>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

namespace {

const Json kHostileNumbers = Json::array({0, -1, 2147483647LL, 2147483648LL, 4294967306LL, 1e300, 2.5, "5"});

} // namespace

class Hardening : public CodeTest {
protected:
    // The wallet equals the sum of its transactions (the welcome gift included).
    void expectLedgerBalanced(const OrgSession& org)
    {
        QSqlQuery& q = m_server->store().exec(
            QStringLiteral("SELECT COALESCE(SUM(qr_delta), 0), COALESCE(SUM(scan_delta), 0) FROM wallet_transactions "
                           "WHERE account_id = ?"),
            {org.id.toLongLong()});
        ASSERT_TRUE(q.next());
        const WalletFigures sum{q.value(0).toLongLong(), q.value(1).toLongLong()};
        q.finish();
        EXPECT_EQ(wallet(org), sum);
    }

    Json member(const char* action, const OrgSession& org, Json extra)
    {
        Json body{{"action", action},
                  {"org_code", utf8(org.code)},
                  {"device_code", utf8(org.device)},
                  {"session_token", utf8(org.token)}};
        for (auto& [key, value] : extra.items())
            body[key] = value;
        return call(QStringLiteral("members"), body);
    }
};

TEST_P(Hardening, EveryNumericKeyIsRangeCheckedAndNoCreditIsMinted)
{
    setGift(10, 10);
    const OrgSession org = createOrg(QStringLiteral("Numbers"), QStringLiteral("numbers-owner"));
    const QString saved = makeCode(org, Json{{"max_total_scans", 2}});
    m_server->store().exec(QStringLiteral("UPDATE contact_settings SET direct_request_enabled = 1"));
    const WalletFigures before = wallet(org);

    // Each row: one key of one action and the answer for each hostile value
    // (0, -1, 2^31-1, 2^31, 2^32+10, 1e300, 2.5, "5").
    struct Row {
        const char* what;
        std::function<Json(const Json& value)> call;
        std::vector<std::string> expected;
    };
    const std::string bad = "invalid_request";
    const std::string limit = "invalid_limit";
    const std::string amount = "invalid_amount";
    const auto save = [&](const char* key) {
        return [this, &org, key](const Json& value) {
            const QString code = issue(org);
            return codes("save", org, saveBody(code, Json{{key, value}}));
        };
    };
    const auto update = [&](const char* key) {
        return [this, &org, &saved, key](const Json& value) {
            return codes("update_code", org, Json{{"full_code", utf8(saved)}, {key, value}});
        };
    };
    const auto page = [&](const char* function, const char* action, const char* key) {
        return [this, &org, function, action, key](const Json& value) {
            return call(QString::fromLatin1(function),
                        Json{{"action", action},
                             {"org_code", utf8(org.code)},
                             {"device_code", utf8(org.device)},
                             {"session_token", utf8(org.token)},
                             {key, value}});
        };
    };
    const auto request = [&](const char* action, const char* key, const char* other) {
        return [this, &org, action, key, other](const Json& value) {
            return walletCall(action, org, Json{{"lang", "en"}, {key, value}, {other, 1}});
        };
    };
    const std::vector<Row> rows{
        {"save max_total_scans", save("max_total_scans"), {limit, limit, limit, limit, limit, bad, bad, bad}},
        {"save max_scans_per_device", save("max_scans_per_device"), {limit, limit, limit, limit, limit, bad, bad, bad}},
        {"update_code max_total_scans", update("max_total_scans"), {limit, limit, limit, limit, limit, bad, bad, bad}},
        {"update_code max_scans_per_device",
         update("max_scans_per_device"),
         {limit, limit, limit, limit, limit, bad, bad, bad}},
        {"notifications limit", page("notifications", "list", "limit"), {"success", bad, bad, bad, bad, bad, bad, bad}},
        {"notifications offset",
         page("notifications", "list", "offset"),
         {"success", bad, bad, bad, bad, bad, bad, bad}},
        {"transactions limit",
         page("wallet", "get_transactions", "limit"),
         {"success", bad, bad, bad, bad, bad, bad, bad}},
        {"transactions offset",
         page("wallet", "get_transactions", "offset"),
         {"success", bad, bad, bad, bad, bad, bad, bad}},
        {"balance request qr_amount",
         request("create_balance_request", "qr_amount", "scan_amount"),
         {"success", amount, amount, amount, amount, bad, bad, bad}},
        {"balance request scan_amount",
         request("create_balance_request", "scan_amount", "qr_amount"),
         {"success", amount, amount, amount, amount, bad, bad, bad}},
        {"purchase qr_amount",
         request("request_purchase", "qr_amount", "scan_amount"),
         {amount, amount, amount, amount, amount, bad, bad, bad}},
        {"purchase scan_amount",
         request("request_purchase", "scan_amount", "qr_amount"),
         {amount, amount, amount, amount, amount, bad, bad, bad}},
    };
    for (const Row& row : rows) {
        for (size_t i = 0; i < kHostileNumbers.size(); ++i) {
            const Json reply = row.call(kHostileNumbers[i]);
            EXPECT_EQ(verdict(reply), row.expected[i]) << row.what << " = " << kHostileNumbers[i].dump();
        }
    }
    // Nothing above changed the wallet; the saved code keeps its reservation.
    EXPECT_EQ(wallet(org), before);
    EXPECT_EQ(codeValue(saved, QStringLiteral("max_total_scans")).toLongLong(), 2);
    expectLedgerBalanced(org);

    // The largest limit the product allows is reserved and released in full.
    setGift(1, int(limits::kMaxScans));
    const OrgSession rich = createOrg(QStringLiteral("Numbers Rich"), QStringLiteral("rich-owner"));
    const QString big = makeCode(rich, Json{{"max_total_scans", limits::kMaxScans}});
    EXPECT_EQ(wallet(rich), (WalletFigures{0, 0}));
    EXPECT_EQ(verdict(codes("delete_code", rich, Json{{"full_code", utf8(big)}})), "success");
    EXPECT_EQ(wallet(rich), (WalletFigures{0, limits::kMaxScans}));
    expectLedgerBalanced(rich);
}

TEST_P(Hardening, BodiesAreParsedWithinKeyAndDepthLimitsWhileOthersAreServed)
{
    // The bounds on keys, depth and values are what this test reads, not the
    // parse-work share: its 5 MiB and 2 MiB bodies, sent by one address, can
    // fall into one second of it on a slow machine and be refused for that.
    const ScopedOverride parseShare(ClientLedger::limit(ClientLedger::Resource::ParseWork).perAddress,
                                    ClientLedger::limit(ClientLedger::Resource::ParseWork).process);
    const OrgSession org = createOrg(QStringLiteral("Parsing"), QStringLiteral("parse-owner"));
    const auto walletBody = [&](const QByteArray& extra) {
        return R"({"action":"get_balance","org_code":")" + org.code.toUtf8() + R"(","device_code":")"
            + org.device.toUtf8() + "\"" + extra + "}";
    };
    QByteArray manyKeys;
    for (int i = 0; i < 300; ++i)
        manyKeys += ",\"k" + QByteArray::number(i) + "\":0";
    QByteArray deep = "0";
    for (int i = 0; i < 40; ++i)
        deep = "[" + deep + "]";
    QByteArray longArray = "[0";
    for (int i = 0; i < 10001; ++i)
        longArray += ",0";
    longArray += "]";
    // Values in all: arrays each well within the per-array bound, together
    // past the bound of the whole body; and a body just within it.
    const auto arrays = [](int count, int length) {
        QByteArray out = "[";
        for (int a = 0; a < count; ++a) {
            out += a ? ",[0" : "[0";
            for (int i = 1; i < length; ++i)
                out += ",0";
            out += "]";
        }
        return out + "]";
    };
    const limits::ParseLimits bounds;
    struct Case {
        const char* what;
        QByteArray body;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"a plain request", walletBody({}), "success"},
        {"a few extra keys", walletBody(",\"x\":1,\"y\":{\"z\":[1,2]}"), "success"},
        {"300 keys in one object", walletBody(manyKeys), "invalid_request"},
        {"40 levels of nesting", walletBody(",\"x\":" + deep), "invalid_request"},
        {"an array of 10,002 elements", walletBody(",\"x\":" + longArray), "invalid_request"},
        {"values just within the bound", walletBody(",\"x\":" + arrays(1, bounds.maxValues - 6)), "success"},
        {"nine arrays of 500", walletBody(",\"x\":" + arrays(9, 500)), "invalid_request"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(verdict(post(QStringLiteral("/functions/v1/wallet"), c.body).json()), c.expected) << c.what;

    // 5 MiB of arrays nested 28 deep, 9 × 9,999 of them, each array within
    // the per-array and depth bounds: parsing stops at the bound on values in
    // all, long before the body's end, and the key-holder is refused.
    // An operator's call, so that its credential lets the body in.
    const OrgSession operators = createOrg(QStringLiteral("Parsing Operators"), QStringLiteral("parse-operator"));
    ASSERT_EQ(admin({QStringLiteral("--make-developer"), operators.code.toLower()}), 0);
    QByteArray nested = R"({"action":"list","org_code":")" + operators.code.toUtf8() + R"(","device_code":")"
        + operators.device.toUtf8() + R"(","session_token":")" + operators.token.toUtf8() + R"(","x":[)";
    const QByteArray leaf = QByteArray(26, '[') + QByteArray(26, ']');
    for (int a = 0; a < 9; ++a) {
        nested += a ? ",[" : "[";
        for (int i = 0; i < 9999; ++i)
            nested += i ? "," + leaf : leaf;
        nested += "]";
    }
    nested += "]}";
    ASSERT_GT(nested.size(), 4 * 1024 * 1024);
    EXPECT_TRUE(limits::parseBounded(nested).is_discarded());
    // The front reads the body itself, a bounded slice per turn of the event
    // loop, into one buffer, and hands the request over once it is whole.
    BodyCapServer* front = m_server->listener();
    const qint64 readBefore = front->requestsRead();
    EXPECT_EQ(verdict(post(QStringLiteral("/functions/v1/admin_ads"), nested).json()), "invalid_request");
    EXPECT_EQ(front->requestsRead(), readBefore + 1);
    EXPECT_GT(front->largestBodyStep(), 0);
    EXPECT_LE(front->largestBodyStep(), BodyCapServer::kBodyStep);

    // A body of 200,000 keys inside the upload cap: while it arrives, a REST
    // read on another connection is answered; the body is then refused.
    const QString hugeCode = issue(org);
    QByteArray huge = uploadStart(org.code, hugeCode, uploadToken(hugeCode)) + "\"";
    for (int i = 0; huge.size() < 2 * 1024 * 1024; ++i)
        huge += ",\"k" + QByteArray::number(i) + "\":0";
    huge += "}";
    RawClient uploader(m_server->port());
    ASSERT_TRUE(waitUntil([&] { return uploader.connected(); }));
    uploader.socket.write(postHeader("/functions/v1/image_codes", huge.size(), kAnonKey) + huge.left(huge.size() / 2));
    ASSERT_TRUE(waitUntil([&] { return uploader.socket.bytesToWrite() == 0; }));
    RawClient reader(m_server->port());
    ASSERT_TRUE(waitUntil([&] { return reader.connected(); }));
    reader.socket.write("GET /rest/v1/app_settings?key=eq.pro_section&select=value HTTP/1.1\r\nHost: x\r\napikey: "
                        + QByteArray(kAnonKey) + "\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return reader.received.contains("enabled"); }));
    EXPECT_TRUE(uploader.received.isEmpty()) << "the read waited for nothing";
    uploader.socket.write(huge.mid(huge.size() / 2));
    ASSERT_TRUE(waitUntil([&] { return uploader.received.endsWith("}"); }));
    EXPECT_EQ(parseRaw(uploader.received).json().dump(), R"({"success":false,"message":"invalid_request"})");
}

// Function calls are read by the front and the other requests by Qt's
// server; one connection carries both kinds, one after another.
TEST_P(Hardening, OneConnectionCarriesFunctionCallsAndOtherRequests)
{
    const OrgSession org = createOrg(QStringLiteral("Front"), QStringLiteral("front-owner"));
    const QByteArray balance = R"({"action":"get_balance","org_code":")" + org.code.toUtf8() + R"(","device_code":")"
        + org.device.toUtf8() + R"(","session_token":")" + org.token.toUtf8() + "\"}";
    const QByteArray read = "GET /rest/v1/app_settings?key=eq.pro_section&select=value HTTP/1.1\r\nHost: x\r\napikey: "
        + QByteArray(kAnonKey) + "\r\n\r\n";
    const auto request = [&](const QByteArray& verb, const QByteArray& key, const QByteArray& extra = {}) {
        return verb + " /functions/v1/wallet HTTP/1.1\r\nHost: x\r\napikey: " + key + "\r\n" + extra
            + "Content-Length: " + QByteArray::number(balance.size()) + "\r\n\r\n" + balance;
    };
    struct Step {
        const char* what;
        QByteArray request;
        QByteArray answer;
    };
    const std::vector<Step> steps{
        {"a function call", request("POST", kAnonKey), R"("success":true)"},
        {"a table read", read, R"({\"enabled\":true})"},
        {"a function call again", request("POST", kAnonKey), R"("success":true)"},
        {"a call that is not a POST", request("PUT", kAnonKey), R"("message":"invalid_request")"},
        {"a call without the key", request("POST", "wrong-key"), R"("message":"invalid_api_key")"},
        {"a table read again", read, R"({\"enabled\":true})"},
        // Where Qt's parser takes a request to start and end, the front does too.
        {"a function call after blank space, in bare line feeds",
         " \t\r\n" + request("POST", kAnonKey).replace("\r\n", "\n"), R"("success":true)"},
        {"a table read after blank space, in bare line feeds", " \t\r\n" + QByteArray(read).replace("\r\n", "\n"),
         R"({\"enabled\":true})"},
    };
    RawClient client(m_server->port());
    ASSERT_TRUE(waitUntil([&] { return client.connected(); }));
    for (const Step& step : steps) {
        client.received.clear();
        client.socket.write(step.request);
        ASSERT_TRUE(waitUntil([&] { return client.received.contains(step.answer) || client.closed; })) << step.what;
        EXPECT_FALSE(client.closed) << step.what;
    }

    // A client that waits for leave to send its body is told to go on.
    client.received.clear();
    const QByteArray call = request("POST", kAnonKey, "Expect: 100-continue\r\n");
    const qsizetype headerEnd = call.indexOf("\r\n\r\n") + 4;
    client.socket.write(call.left(headerEnd));
    ASSERT_TRUE(waitUntil([&] { return client.received.startsWith("HTTP/1.1 100 Continue\r\n\r\n"); }));
    client.socket.write(call.mid(headerEnd));
    ASSERT_TRUE(waitUntil([&] { return client.received.contains(R"("success":true)"); }));

    // A request that asks for the connection to close is answered, and the
    // connection then closes.
    const std::vector<Step> closing{
        {"a function call", request("POST", kAnonKey, "Connection: close\r\n"), R"("success":true)"},
        {"a table read", QByteArray(read).replace("\r\n\r\n", "\r\nConnection: close\r\n\r\n"),
         R"({\"enabled\":true})"},
    };
    for (const Step& step : closing) {
        RawClient once(m_server->port());
        ASSERT_TRUE(waitUntil([&] { return once.connected(); })) << step.what;
        once.socket.write(step.request);
        ASSERT_TRUE(waitUntil([&] { return once.closed; }, 10000)) << step.what;
        EXPECT_TRUE(once.received.contains(step.answer)) << step.what << once.received.toStdString();
    }
}

TEST_P(Hardening, TextsAreBoundedPerKeyAndNeverHoldNul)
{
    const OrgSession org = createOrg(QStringLiteral("Texts"), QStringLiteral("texts-owner"));
    addMember(org, QStringLiteral("texts-member"), QStringLiteral("read"));
    const QString code = makeCode(org);
    const std::string nul("a\0b", 3);
    struct Case {
        const char* what;
        std::function<Json()> call;
        std::string expected;
    };
    const auto rename = [&](const std::string& name) {
        return [=, this] {
            return member("rename_member", org, Json{{"target_device_code", "texts-member"}, {"name", name}});
        };
    };
    const auto label = [&](const Json& value) {
        return [=, this] { return codes("update_code", org, Json{{"full_code", utf8(code)}, {"label", value}}); };
    };
    const auto signUp = [&](const std::string& name, const std::string& device) {
        return [=, this] {
            return auth(Json{{"action", "create_org"},
                             {"identifier", name},
                             {"device_code", device},
                             {"device_name", name},
                             {"password", "pass1234"}});
        };
    };
    const std::vector<Case> cases{
        {"member name of 200", rename(std::string(200, 'n')), "success"},
        {"member name of 201", rename(std::string(201, 'n')), "invalid_request"},
        {"member name of 200 Arabic letters", rename([] {
             std::string s;
             for (int i = 0; i < 200; ++i)
                 s += "\u0639";
             return s;
         }()),
         "success"},
        {"member name with NUL", rename(nul), "invalid_request"},
        {"label of 200", label(std::string(200, 'l')), "success"},
        {"label of 201", label(std::string(201, 'l')), "invalid_request"},
        {"label with NUL", label(nul), "invalid_request"},
        {"organisation name of 201", signUp(std::string(201, 'o'), "texts-device-1"), "invalid_request"},
        {"device code of 65", signUp("Texts Two", std::string(65, 'd')), "invalid_request"},
        {"device code of 64", signUp("Texts Three", std::string(64, 'd')), "created"},
        {"organisation name with NUL", signUp("Texts" + nul, "texts-device-2"), "invalid_request"},
        {"code data of 8,001 bytes",
         [=, this] {
             return codes("update_code", org,
                          Json{{"full_code", utf8(code)}, {"data", Json{{"text", std::string(7990, 't')}}}});
         },
         "invalid_request"},
        {"NUL inside code data",
         [=, this] {
             return codes("update_code", org, Json{{"full_code", utf8(code)}, {"data", Json{{"text", nul}}}});
         },
         "invalid_request"},
        {"NUL in a key",
         [=, this] {
             return walletCall("get_balance", org, Json{{nul, 1}});
         },
         "invalid_request"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(verdict(c.call()), c.expected) << c.what;
    EXPECT_EQ(countRows(QStringLiteral("SELECT MAX(LENGTH(label)) FROM image_codes")), 200);

    // The browser resolver stores no device code it cannot hold: a NUL or an
    // overlong one counts as none (the browser's own is made instead).
    const QByteArray token = code.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    for (const QByteArray& device : {QByteArray("a%00b"), QByteArray(65, 'd')}) {
        const HttpResult page =
            parseRaw(raw("GET /q/?t=" + token + "&s=lumora&d=" + device + " HTTP/1.1\r\nHost: x\r\n\r\n"));
        EXPECT_EQ(page.status, 302) << device.constData();
    }
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM scan_logs WHERE device_code LIKE 'web_%'")), 2);
}

TEST_P(Hardening, WrongPasswordsAreLimitedPerAddressAndPerOrganisation)
{
    const OrgSession org =
        createOrg(QStringLiteral("Guessed"), QStringLiteral("guessed-owner"), QStringLiteral("right-pw"));
    serverclock::stop();
    // Per organisation (address limits off): 20 wrong passwords from fresh
    // devices, then a short delay that a right password ends.
    int device = 0;
    const auto guess = [&](const char* password) {
        return verdict(signIn(org.code, QStringLiteral("fresh-%1").arg(++device), QString::fromLatin1(password)));
    };
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(guess("wrong"), "wrong_password") << i;
    EXPECT_EQ(guess("wrong"), "rate_limited");
    EXPECT_EQ(guess("right-pw"), "rate_limited") << "the delay holds for everyone";
    serverclock::advance(2000);
    EXPECT_EQ(guess("right-pw"), "admin_login");
    EXPECT_EQ(guess("wrong"), "wrong_password") << "a success ends the delay and the count";
    EXPECT_EQ(guess("wrong"), "wrong_password");

    // One row stands for the hour's failures: the last 10 times, the count.
    QSqlQuery& q =
        m_server->store().exec(QStringLiteral("SELECT params, is_read FROM notifications WHERE type = 'login_failed'"));
    ASSERT_TRUE(q.next());
    const Json params = parseJson(q.value(0).toString().toUtf8());
    EXPECT_EQ(q.value(1).toInt(), 0);
    EXPECT_FALSE(q.next());
    q.finish();
    EXPECT_EQ(params.value("count", 0), 22);
    EXPECT_EQ(params.value("times", Json::array()).size(), 10u);

    // Per address (limits on): 100 guesses with fresh device codes against
    // two organisations stop after 20, right passwords included.
    serverclock::advance(3600 * 1000);
    restart([](ServerOptions& o) { o.rateLimits = true; });
    const OrgSession other =
        createOrg(QStringLiteral("Guessed Too"), QStringLiteral("guessed-owner-2"), QStringLiteral("right-pw"));
    int refused = 0;
    for (int i = 0; i < 100; ++i) {
        const std::string answer =
            verdict(signIn(i % 2 ? org.code : other.code, QStringLiteral("storm-%1").arg(i), QStringLiteral("bad")));
        refused += answer == "rate_limited";
        if (i < 20) {
            EXPECT_EQ(answer, "wrong_password") << i;
        }
    }
    EXPECT_EQ(refused, 80);
    EXPECT_EQ(verdict(signIn(other.code, QStringLiteral("storm-x"), QStringLiteral("right-pw"))), "rate_limited");
}

TEST_P(Hardening, ReadsAreServedDuringAGuessStorm)
{
    const OrgSession org =
        createOrg(QStringLiteral("Storm"), QStringLiteral("storm-owner"), QStringLiteral("right-pw"));
    // 16 guesses in flight (each a password hash on the pool), then a read on
    // its own connection: it is answered before the guesses are done. Fewer than
    // the organisation's 20 free wrong passwords, so however the guesses
    // interleave on a busy machine, none meets the organisation's delay.
    constexpr int kGuesses = 16;
    std::vector<QNetworkReply*> guesses;
    int guessesDone = 0;
    for (int i = 0; i < kGuesses; ++i) {
        QNetworkRequest request(QUrl(baseUrl() + QStringLiteral("/functions/v1/account_auth")));
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("apikey", kAnonKey);
        QNetworkReply* reply = m_nam.post(request,
                                          dumpJson(Json{{"identifier", utf8(org.code)},
                                                        {"device_code", "guess-" + std::to_string(i)},
                                                        {"device_name", "x"},
                                                        {"password", "wrong"},
                                                        {"admin_only", true}}));
        QObject::connect(reply, &QNetworkReply::finished, [&guessesDone] { ++guessesDone; });
        guesses.push_back(reply);
    }
    ASSERT_TRUE(waitUntil([&] { return m_server->dispatcher().passwordPool().pending() > 0; }));
    QNetworkAccessManager readerNam;
    QNetworkRequest read(QUrl(baseUrl() + QStringLiteral("/rest/v1/app_settings?key=eq.pro_section&select=value")));
    read.setRawHeader("apikey", kAnonKey);
    QNetworkReply* readReply = readerNam.get(read);
    int guessesDoneAtRead = -1;
    QObject::connect(readReply, &QNetworkReply::finished, [&] { guessesDoneAtRead = guessesDone; });
    ASSERT_TRUE(waitUntil([&] { return guessesDoneAtRead >= 0 && guessesDone == kGuesses; }, 120000));
    EXPECT_LT(guessesDoneAtRead, kGuesses);
    EXPECT_EQ(readReply->readAll(), R"([{"value":"{\"enabled\":true}"}])");
    for (QNetworkReply* reply : guesses) {
        EXPECT_EQ(verdict(parseJson(reply->readAll())), "wrong_password");
        reply->deleteLater();
    }
    readReply->deleteLater();
}

TEST_P(Hardening, SignUpsMailsAndScansAreLimitedPerAddress)
{
    restart([](ServerOptions& o) {
        o.rateLimits = true;
        o.trustedProxies = {QStringLiteral("127.0.0.1")};
    });
    serverclock::stop();
    setGift(1, 100);
    std::vector<OrgSession> orgs;
    for (int i = 0; i < 10; ++i)
        orgs.push_back(createOrg(QStringLiteral("Sign-up %1").arg(i), QStringLiteral("signup-device-%1").arg(i)));
    EXPECT_EQ(verdict(auth(Json{{"action", "create_org"},
                                {"identifier", "Sign-up 11"},
                                {"device_code", "signup-device-11"},
                                {"device_name", "Sign-up 11"},
                                {"password", "pass1234"}})),
              "rate_limited");
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM wallet_transactions WHERE type = 'bonus'")), 10);

    // The recovery e-mail code: 5 per organisation in 10 minutes.
    const OrgSession& org = orgs.front();
    const auto mailCode = [&](const OrgSession& o) {
        return verdict(call(QStringLiteral("account_auth"),
                            Json{{"action", "request_email_otp"},
                                 {"identifier", utf8(o.code)},
                                 {"device_code", utf8(o.device)},
                                 {"email", "new@example.org"},
                                 {"lang", "en"},
                                 {"session_token", utf8(o.token)}}));
    };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(mailCode(org), "success") << i;
    EXPECT_EQ(mailCode(org), "rate_limited");
    // And 10 per address in an hour, whatever the organisation.
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(mailCode(orgs[size_t(i)]), "success") << i;
    EXPECT_EQ(mailCode(orgs[5]), "rate_limited");
    EXPECT_EQ(outbox().size(), 9u);

    // Scans: 20 per second per address and code, no credit spent beyond them;
    // 5 refusals per minute and code are logged, the rest only counted.
    const QString code = makeCode(org);
    const WalletFigures before = wallet(org);
    std::map<std::string, int> answers;
    for (int i = 0; i < 30; ++i)
        ++answers[scan(code, QStringLiteral("scanner")).value("result", "")];
    EXPECT_EQ(answers["success"], 20);
    EXPECT_EQ(answers["rate_limited"], 10);
    EXPECT_EQ(wallet(org).scans, before.scans - 20);
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM scan_logs WHERE result = 'rate_limited'")), 5);
    EXPECT_EQ(countRows(QStringLiteral("SELECT SUM(hits) FROM rate_counters WHERE bucket LIKE 'scan_refused:%'")), 5);
    // The short id's other spelling is the same code.
    EXPECT_EQ(
        scan(code.section(QLatin1Char('-'), 0, 0) + QStringLiteral("-") + code.section(QLatin1Char('-'), 1).mid(1),
             QStringLiteral("scanner"))
            .value("result", ""),
        "rate_limited");
    // Another address behind the trusted proxy is a client of its own.
    const HttpResult viaProxy = sendWith(
        "POST", QStringLiteral("/functions/v1/scan_code"),
        dumpJson(Json{{"full_code", utf8(code)}, {"device_code", "scanner"}}),
        {{"Content-Type", "application/json"}, {"apikey", kAnonKey}, {"X-Forwarded-For", "203.0.113.9, 198.51.100.4"}});
    EXPECT_EQ(viaProxy.json().value("result", ""), "success");
    // The browser resolver shares the limit and answers a page.
    const QString token =
        QString::fromLatin1(code.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    const HttpResult page = get(QStringLiteral("/q/?t=") + token, false);
    EXPECT_EQ(page.status, 429);
    EXPECT_TRUE(page.body.contains("try again later")) << page.body.toStdString();
    // The next second is a new window.
    serverclock::advance(1000);
    EXPECT_EQ(scan(code, QStringLiteral("scanner")).value("result", ""), "success");
    expectLedgerBalanced(org);
}

TEST_P(Hardening, EndedRateWindowsAreDroppedAndCurrentOnesKept)
{
    restart([](ServerOptions& o) { o.rateLimits = true; });
    serverclock::stop();
    RateLimiter& limiter = m_server->limiter();
    // An hour-long window and a one-second window, both current; and windows
    // that ended: one that began just over an hour ago and an old one.
    EXPECT_TRUE(limiter.allow(QStringLiteral("create_org:192.0.2.1"), 10, 3600));
    EXPECT_TRUE(limiter.allow(QStringLiteral("scan:192.0.2.1:X"), 20, 1));
    const auto windowAgo = [](qint64 seconds) {
        const qint64 start = serverclock::now().toSecsSinceEpoch() - seconds;
        return serverclock::iso(QDateTime::fromSecsSinceEpoch(start, Qt::UTC));
    };
    for (qint64 ago : {3601LL, 7 * 24 * 3600LL})
        m_server->store().exec(
            QStringLiteral("INSERT INTO rate_counters (bucket, window_start, hits) VALUES (?, ?, 1)"),
            {QStringLiteral("addr:old:%1").arg(ago), windowAgo(ago)});
    limiter.prune();
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM rate_counters WHERE bucket LIKE 'addr:old:%'")), 0);
    EXPECT_EQ(limiter.count(QStringLiteral("create_org:192.0.2.1"), 3600), 1);
    EXPECT_EQ(limiter.count(QStringLiteral("scan:192.0.2.1:X"), 1), 1);
}

TEST_P(Hardening, SlowIdleAndHalfSentClientsAreDropped)
{
    // The organisation and its numbers are made first, under the usual
    // limits: the harness's own pooled calls are not what this test times (a
    // call on a kept connection can meet a one-second idle limit).
    const OrgSession org = createOrg(QStringLiteral("Half Sent"), QStringLiteral("half-owner"));
    const QString firstCode = issue(org);
    const QString secondCode = issue(org);
    ScopedOverride grace(BodyCapServer::bodyGraceMs, 1000);
    restart([](ServerOptions& o) {
        o.headerTimeoutMs = 1000;
        o.idleTimeoutMs = 1000;
        o.bodyBudget = 4 * 1024 * 1024;
        o.minBodyRate = 1024 * 1024;
    });
    BodyCapServer* front = m_server->listener();
    RawClient silent(m_server->port());
    RawClient halfHeader(m_server->port());
    ASSERT_TRUE(waitUntil([&] { return silent.connected() && halfHeader.connected(); }));
    halfHeader.socket.write("POST /functions/v1/wallet HTTP/1.1\r\nHost: x\r\n");

    // Two partial uploads of 3 MB: the first is let in, the second finds no
    // room in the budget, waits for the idle time and is then told so.
    const qint64 length = 3 * 1000 * 1000;
    RawClient first(m_server->port());
    RawClient second(m_server->port());
    ASSERT_TRUE(waitUntil([&] { return first.connected() && second.connected(); }));
    // Each sends the start of a real picture.
    const QByteArray picture = noisePng(200).toBase64().left(100000);
    first.socket.write(postHeader("/functions/v1/image_codes", length, kAnonKey)
                       + uploadStart(org.code, firstCode, uploadToken(firstCode)) + picture);
    ASSERT_TRUE(waitUntil([&] { return front->bodyBytesReceiving() == length; }));
    second.socket.write(postHeader("/functions/v1/image_codes", length, kAnonKey)
                        + uploadStart(org.code, secondCode, uploadToken(secondCode)) + picture);
    ASSERT_TRUE(waitUntil([&] { return second.received.contains("server_busy"); }));
    EXPECT_LE(front->bodyBytesReceiving(), 4 * 1024 * 1024);

    // A request answered leaves an idle connection behind.
    RawClient idle(m_server->port());
    ASSERT_TRUE(waitUntil([&] { return idle.connected(); }));
    idle.socket.write("GET /rest/v1/app_settings?key=eq.pro_section&select=value HTTP/1.1\r\nHost: x\r\napikey: "
                      + QByteArray(kAnonKey) + "\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return idle.received.contains("enabled"); }));

    // Each is dropped after its own limit: header, body (1 s + 100 KB at 1 MB/s), idle;
    // the body is told why first.
    ASSERT_TRUE(waitUntil([&] { return silent.closed && halfHeader.closed && idle.closed && first.closed; }));
    EXPECT_TRUE(silent.received.isEmpty());
    EXPECT_TRUE(halfHeader.received.isEmpty());
    EXPECT_EQ(verdict(parseRaw(first.received).json()), "timeout");
    EXPECT_TRUE(first.received.contains("\r\nConnection: close\r\n"));
    ASSERT_TRUE(waitUntil([&] { return front->bodyBytesReceiving() == 0; }));
    // And the server goes on serving, on a connection of its own.
    EXPECT_EQ(getUrl(baseUrl() + QStringLiteral("/rest/v1/app_settings?key=eq.pro_section&select=value"),
                     {{"apikey", kAnonKey}})
                  .status,
              200);
}

// Sockets that send a header declaring the largest body and then nothing hold
// none of the body budget: beside them a small call is served. A body that
// stops arriving is dropped once the grace is over and it falls behind the
// minimum rate, while one sent whole beside it is answered.
TEST_P(Hardening, DeclaredBodiesHoldNoBudgetAndStalledOnesAreDropped)
{
    const qint64 adCap = BackendServer::maxBodyFor("/functions/v1/admin_ads");
    // Room for two declared ad bodies under a rule that held declared lengths.
    restart([&](ServerOptions& o) { o.bodyBudget = 2 * adCap; });
    BodyCapServer* front = m_server->listener();
    const OrgSession org = createOrg(QStringLiteral("Held"), QStringLiteral("held-owner"));
    const QByteArray balance = R"({"action":"get_balance","org_code":")" + org.code.toUtf8() + R"(","device_code":")"
        + org.device.toUtf8() + R"(","session_token":")" + org.token.toUtf8() + "\"}";
    const auto connectAll = [&](std::vector<std::unique_ptr<RawClient>>& clients, int count) {
        for (int i = 0; i < count; ++i)
            clients.push_back(std::make_unique<RawClient>(m_server->port()));
        return waitUntil(
            [&] { return std::all_of(clients.begin(), clients.end(), [](const auto& c) { return c->connected(); }); });
    };
    {
        ScopedOverride longGrace(BodyCapServer::bodyGraceMs, 3600 * 1000);
        std::vector<std::unique_ptr<RawClient>> idle;
        ASSERT_TRUE(connectAll(idle, 22));
        for (const auto& client : idle)
            client->socket.write(postHeader("/functions/v1/admin_ads", adCap, kAnonKey));
        ASSERT_TRUE(waitUntil([&] { return front->bodiesReceiving() == 22; }));
        EXPECT_EQ(front->bodyBytesReceiving(), 0);
        EXPECT_EQ(verdict(post(QStringLiteral("/functions/v1/wallet"), balance).json()), "success");
        for (const auto& client : idle)
            EXPECT_FALSE(client->closed);
    }

    ScopedOverride shortGrace(BodyCapServer::bodyGraceMs, 200);
    std::vector<std::unique_ptr<RawClient>> late;
    ASSERT_TRUE(connectAll(late, 3));
    RawClient& silent = *late[0];
    RawClient& stalled = *late[1];
    RawClient& whole = *late[2];
    silent.socket.write(postHeader("/functions/v1/admin_ads", adCap, kAnonKey));
    // 8 KB: half a second at the minimum rate.
    stalled.socket.write(postHeader("/functions/v1/admin_ads", adCap, kAnonKey) + QByteArray(8000, ' '));
    whole.socket.write(postHeader("/functions/v1/wallet", balance.size(), kAnonKey) + balance);
    ASSERT_TRUE(waitUntil([&] { return silent.closed && stalled.closed && whole.received.endsWith("}"); }));
    // Both are told their body timed out, so the app can tell it from a network fault.
    for (const RawClient* ended : {&silent, &stalled}) {
        EXPECT_EQ(verdict(parseRaw(ended->received).json()), "timeout");
        EXPECT_TRUE(ended->received.contains("\r\nConnection: close\r\n"));
    }
    EXPECT_EQ(verdict(parseRaw(whole.received).json()), "success");
    EXPECT_FALSE(whole.closed);
    EXPECT_TRUE(capturedLog().contains(QStringLiteral("outcome=body_timeout")));
}

// An upload is let in once its bytes arrive and the budget has room for its
// length: uploads together hold at most three quarters of the budget, and a
// client address at most its share (or one upload). An upload without room
// waits, unread and holding nothing, and is let in when room is made; an
// address asking for its first upload makes room by ending the slowest upload
// of an address above its fair share. Small calls are served meanwhile.
TEST_P(Hardening, LargeBodiesWaitForTheBudgetWhileSmallCallsAreServed)
{
    constexpr qint64 kBudget = 8 * 1024 * 1024;
    ScopedOverride grace(BodyCapServer::bodyGraceMs, 3600 * 1000);
    restart([](ServerOptions& o) {
        o.bodyBudget = kBudget;
        o.trustedProxies = {QStringLiteral("127.0.0.1")};
        // Every body here arrives below a good rate: any may be ended.
        o.minBodyRate = qint64(1) << 30;
    });
    BodyCapServer* front = m_server->listener();
    const OrgSession org = createOrg(QStringLiteral("Waiting"), QStringLiteral("waiting-owner"));
    // What an earlier run parsed for these addresses in the current second
    // still counts, so each starts clean.
    ASSERT_TRUE(waitUntil([] {
        return ClientLedger::process().held(QStringLiteral("203.0.113.1"), ClientLedger::Resource::ParseWork) == 0;
    }));
    const auto uploadOf = [&](const QString& code) {
        // A picture's start, then base64 text past the picture bound.
        QByteArray upload = uploadStart(org.code, code, uploadToken(code)) + noisePng(64).toBase64().left(4000);
        return upload + QByteArray(2700000 - upload.size() - 2, 'A') + "\"}";
    };
    const qint64 size = uploadOf(issue(org)).size();
    const qint64 sentFirst = size - 100000;
    struct Sender {
        QByteArray address;
        qint64 sent; // what it sends first
        qint64 heldAfter; // budget held once this one has sent its first part
        int waiting; // uploads waiting by then
    };
    // One slow upload (little of it sent), two uploads from another address
    // (the second waits: the address has its share), then one from a third:
    // it finds no room in the uploads' part of the budget and ends the slow
    // upload, the one that has held longest for what it sent of those above
    // their even share.
    ASSERT_LT(2 * size, BodyCapServer::largeBodyBudget(kBudget));
    ASSERT_GT(3 * size, BodyCapServer::largeBodyBudget(kBudget));
    ASSERT_GT(size, ClientLedger::limit(ClientLedger::Resource::BodyBytes).perAddress);
    const std::vector<Sender> senders{
        {"203.0.113.2", 100000, size, 0},
        {"203.0.113.1", sentFirst, 2 * size, 0},
        {"203.0.113.1", sentFirst, 2 * size, 1},
        {"203.0.113.3", sentFirst, 2 * size, 1},
    };
    std::vector<std::unique_ptr<RawClient>> clients;
    std::vector<QByteArray> uploads;
    for (const Sender& sender : senders) {
        clients.push_back(std::make_unique<RawClient>(m_server->port()));
        uploads.push_back(uploadOf(issue(org)));
        RawClient& client = *clients.back();
        ASSERT_TRUE(waitUntil([&] { return client.connected(); }));
        client.socket.write(postHeader("/functions/v1/image_codes", size, kAnonKey, sender.address)
                            + uploads.back().left(sender.sent));
        ASSERT_TRUE(waitUntil([&] {
            return front->bodyBytesReceiving() == sender.heldAfter && front->bodiesWaiting() == sender.waiting;
        })) << sender.address.constData()
            << ": " << front->bodyBytesReceiving() << " held, " << front->bodiesWaiting() << " waiting";
    }
    ASSERT_TRUE(waitUntil([&] { return clients[0]->received.endsWith("}"); }));
    EXPECT_EQ(verdict(parseRaw(clients[0]->received).json()), "server_busy");
    EXPECT_EQ(front->bodiesPreempted(), 1);
    // A small call from another address is served from the rest.
    RawClient small(m_server->port());
    ASSERT_TRUE(waitUntil([&] { return small.connected(); }));
    const QByteArray read = R"({"action":"get_balance","org_code":"NONE","device_code":"x"})";
    small.socket.write(postHeader("/functions/v1/wallet", read.size(), kAnonKey, "203.0.113.9") + read);
    ASSERT_TRUE(waitUntil([&] { return small.received.endsWith("}"); }));
    for (size_t i : {1, 2, 3})
        EXPECT_TRUE(clients[i]->received.isEmpty()) << i;

    // Every upload let in or waiting is read to its end once its client
    // sends the rest, and answered by the handler.
    for (size_t i : {1, 2, 3})
        clients[i]->socket.write(uploads[i].mid(sentFirst));
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(clients.begin(), clients.end(), [](const auto& c) { return c->received.endsWith("}"); });
    }));
    for (size_t i : {1, 2, 3})
        EXPECT_EQ(verdict(parseRaw(clients[i]->received).json()), "invalid_image") << i;
    EXPECT_EQ(front->bodyBytesReceiving(), 0);
    EXPECT_EQ(front->bodiesWaiting(), 0);
}

// A body above the small size goes on only once the credential keys that
// lead it hold the right of its action: a stranger's (spaces, a payload
// before any credential, a credential that fails) is answered from its lead,
// while the rest is still to come, and the connection closes; it holds none
// of the budget and none of it is parsed. An operator's house ad and an
// upload of an issued code are let in with their length.
TEST_P(Hardening, ALargeBodyGoesOnOnlyOnceTheCredentialLeadingItPasses)
{
    BodyCapServer* front = m_server->listener();
    const OrgSession org = createOrg(QStringLiteral("Leads"), QStringLiteral("lead-owner"));
    const OrgSession operators = createOrg(QStringLiteral("Lead Operators"), QStringLiteral("lead-operator"));
    ASSERT_EQ(admin({QStringLiteral("--make-developer"), operators.code.toLower()}), 0);
    const QString issued = issue(org);
    const QString otherIssued = issue(org);
    const auto envelope = [](const char* action, const OrgSession& who, const QByteArray& token) {
        return R"({"action":")" + QByteArray(action) + R"(","org_code":")" + who.code.toUtf8()
            + R"(","device_code":")" + who.device.toUtf8() + "\""
            + (token.isNull() ? QByteArray() : R"(,"session_token":")" + token + "\"");
    };
    const QByteArray ads = "/functions/v1/admin_ads";
    const QByteArray images = "/functions/v1/image_codes";
    const QByteArray content = R"(,"content":")" + QByteArray(2000, 'x');
    const QByteArray icons = R"(,"icons":{"en":")" + QByteArray(2000, 'A');
    struct Case {
        const char* what;
        QByteArray path;
        QByteArray start;
        std::string answer;
    };
    const std::vector<Case> refused{
        {"spaces", ads, QByteArray(BodyCapServer::kLeadBytes + 1, ' '), "too_large"},
        {"a payload before any credential", ads, R"({"action":"save")" + icons, "too_large"},
        {"an upload's code after its image", images,
         R"({"action":"upload_image","image_base64":")" + QByteArray(2000, 'A') + R"(","org_code":")"
             + org.code.toUtf8() + R"(","code":")" + issued.toUtf8() + "\"",
         "too_large"},
        {"a session token after the payload", ads, envelope("save", operators, {}) + content, "invalid_session"},
        {"a forged session", ads, envelope("save", operators, "forged") + content, "invalid_session"},
        {"an ordinary organisation's owner", ads, envelope("save", org, org.token.toUtf8()) + icons, "forbidden"},
        {"an unknown organisation", ads, R"({"action":"save","org_code":"NOPE","device_code":"x")" + content,
         "account_not_found"},
        {"an upload to a number never issued", images,
         uploadStart(org.code, org.code + QStringLiteral("-99999")) + QByteArray(2000, 'A'), "unknown_code"},
        {"an upload to another organisation's number", images,
         uploadStart(operators.code, issued, uploadToken(issued)) + QByteArray(2000, 'A'), "unknown_code"},
        {"an upload without its number's token", images, uploadStart(org.code, issued) + QByteArray(2000, 'A'),
         "forbidden"},
        {"an upload with another number's token", images,
         uploadStart(org.code, issued, uploadToken(otherIssued)) + QByteArray(2000, 'A'), "forbidden"},
    };
    const qint64 readBefore = front->requestsRead();
    for (const Case& c : refused) {
        RawClient client(m_server->port());
        ASSERT_TRUE(waitUntil([&] { return client.connected(); })) << c.what;
        client.socket.write(postHeader(c.path, BackendServer::maxBodyFor(c.path), kAnonKey) + c.start);
        ASSERT_TRUE(waitUntil([&] { return client.received.endsWith("}") || client.closed; })) << c.what;
        EXPECT_EQ(verdict(parseRaw(client.received).json()), c.answer) << c.what << client.received.toStdString();
        EXPECT_TRUE(client.received.contains("\r\nConnection: close\r\n")) << c.what;
        EXPECT_EQ(front->largeBodyBytes(), 0) << c.what;
    }
    EXPECT_EQ(front->requestsRead(), readBefore);
    ASSERT_TRUE(waitUntil([&] { return front->bodyBytesReceiving() == 0; }));

    // An operator's house ad is let in with its length once its lead passes.
    const qint64 adCap = BackendServer::maxBodyFor(ads);
    RawClient ad(m_server->port());
    ASSERT_TRUE(waitUntil([&] { return ad.connected(); }));
    ad.socket.write(postHeader(ads, adCap, kAnonKey) + envelope("save", operators, operators.token.toUtf8()) + icons);
    ASSERT_TRUE(waitUntil([&] { return front->largeBodyBytes() == adCap; }));
    EXPECT_TRUE(ad.received.isEmpty());
    ad.socket.abort();
    ASSERT_TRUE(waitUntil([&] { return front->bodyBytesReceiving() == 0; }));

    // An upload of an issued code, above the small size, is served.
    const QByteArray upload = uploadStart(org.code, issued, uploadToken(issued)) + noisePng(200).toBase64() + "\"}";
    ASSERT_GT(upload.size(), 64 * 1024);
    RawClient uploader(m_server->port());
    ASSERT_TRUE(waitUntil([&] { return uploader.connected(); }));
    uploader.socket.write(postHeader(images, upload.size(), kAnonKey) + upload);
    ASSERT_TRUE(waitUntil([&] { return uploader.received.endsWith("}"); }));
    EXPECT_EQ(verdict(parseRaw(uploader.received).json()), "success");
}

// What follows a passing lead is the picture of an upload: bytes that cannot
// be a PNG within the picture bounds, or cannot be base64, are refused when
// they arrive, unread beyond them; the connection of a refused body (or
// lead) closes after a short drain, though the client never sends the rest.
TEST_P(Hardening, AnUploadThatCannotBeAPictureIsRefusedAsItsBytesArrive)
{
    ScopedOverride drain(BodyCapServer::drainLimitMs, 300);
    BodyCapServer* front = m_server->listener();
    const OrgSession org = createOrg(QStringLiteral("Pictures"), QStringLiteral("picture-owner"));
    const QByteArray images = "/functions/v1/image_codes";
    // A PNG head declaring a picture past the bounds, which its few bytes decode to.
    const auto bigEndian = [](quint32 v) {
        QByteArray bytes(4, '\0');
        qToBigEndian(v, bytes.data());
        return bytes;
    };
    const QByteArray huge =
        QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + bigEndian(5000) + bigEndian(5000) + QByteArray(64, '\0');
    const QByteArray picture = noisePng(200).toBase64();
    struct Case {
        const char* what;
        QByteArray payload;
        std::string answer;
        bool withToken = true;
    };
    const std::vector<Case> cases{
        {"2 MiB of A", QByteArray(4000, 'A'), "invalid_image"},
        {"a GIF", (QByteArray("GIF89a") + QByteArray(3000, '\1')).toBase64(), "invalid_image"},
        {"a PNG declaring 5000 x 5000", huge.toBase64() + QByteArray(4000, 'A'), "invalid_image"},
        {"a PNG whose text stops being base64", picture.left(3000) + "!" + picture.mid(3000, 1000), "invalid_image"},
        {"a lead without the number's token", picture.left(4000), "forbidden", false},
    };
    std::vector<QString> codes;
    for (size_t i = 0; i <= cases.size(); ++i)
        codes.push_back(issue(org));
    const qint64 readBefore = front->requestsRead();
    for (const Case& c : cases) {
        const QString code = codes[size_t(&c - cases.data())];
        RawClient client(m_server->port());
        ASSERT_TRUE(waitUntil([&] { return client.connected(); })) << c.what;
        client.socket.write(postHeader(images, 2 * 1024 * 1024, kAnonKey)
                            + uploadStart(org.code, code, c.withToken ? uploadToken(code) : QString()) + c.payload);
        ASSERT_TRUE(waitUntil([&] { return client.received.endsWith("}") || client.closed; }, 10000)) << c.what;
        EXPECT_EQ(verdict(parseRaw(client.received).json()), c.answer) << c.what;
        EXPECT_TRUE(client.received.contains("\r\nConnection: close\r\n")) << c.what;
        // The rest never comes: the connection closes all the same, soon.
        EXPECT_TRUE(waitUntil([&] { return client.closed; }, 10000)) << c.what;
    }
    EXPECT_EQ(front->requestsRead(), readBefore);
    ASSERT_TRUE(waitUntil([&] { return front->bodyBytesReceiving() == 0; }));

    // A picture sent whole is served.
    const QString& code = codes.back();
    const QByteArray upload = uploadStart(org.code, code, uploadToken(code)) + picture + "\"}";
    RawClient uploader(m_server->port());
    ASSERT_TRUE(waitUntil([&] { return uploader.connected(); }));
    uploader.socket.write(postHeader(images, upload.size(), kAnonKey) + upload);
    ASSERT_TRUE(waitUntil([&] { return uploader.received.endsWith("}"); }));
    EXPECT_EQ(verdict(parseRaw(uploader.received).json()), "success");
}

// A picture is decoded on a worker thread: while the workers are busy, an
// upload waits for its answer and another client's read is served at once.
TEST_P(Hardening, PicturesAreDecodedOffTheServingThread)
{
    const OrgSession org = createOrg(QStringLiteral("Decoding"), QStringLiteral("decoding-owner"));
    const QString code = issue(org);
    // Every worker (and more) held until released.
    QSemaphore held;
    PasswordPool& pool = m_server->dispatcher().passwordPool();
    constexpr int kBlockers = 8;
    auto releaseAll = qScopeGuard([&] { held.release(kBlockers); });
    for (int i = 0; i < kBlockers; ++i)
        ASSERT_EQ(pool.run(
                      PasswordPool::Lane::Picture, QStringLiteral("blocker-%1").arg(i), 1,
                      [&held] {
                          held.acquire();
                          return QVariant();
                      },
                      [](const QVariant&) {}),
                  PasswordPool::Admission::Queued);

    const QByteArray upload = uploadStart(org.code, code, uploadToken(code)) + png().toBase64() + "\"}";
    const qint64 readBefore = m_server->listener()->requestsRead();
    RawClient uploader(m_server->port());
    ASSERT_TRUE(waitUntil([&] { return uploader.connected(); }));
    uploader.socket.write(postHeader("/functions/v1/image_codes", upload.size(), kAnonKey) + upload);
    // The upload has been read and handled up to its picture, which waits for a worker.
    ASSERT_TRUE(waitUntil([&] { return m_server->listener()->requestsRead() == readBefore + 1; }));
    EXPECT_EQ(get(QStringLiteral("/rest/v1/app_settings?key=eq.pro_section&select=value")).status, 200);
    EXPECT_TRUE(uploader.received.isEmpty());

    releaseAll.dismiss();
    held.release(kBlockers);
    ASSERT_TRUE(waitUntil([&] { return uploader.received.endsWith("}"); }));
    EXPECT_EQ(verdict(parseRaw(uploader.received).json()), "success");
}

// Each request's time on a serving thread is booked to its client address:
// an address that has spent its share of the second waits, unread, until
// the next second, while another address is served at once.
TEST_P(Hardening, AnAddressThatSpentItsServingTimeWaitsWhileOthersAreServed)
{
    restart([](ServerOptions& o) { o.trustedProxies = {QStringLiteral("127.0.0.1")}; });
    const auto read = [](const QByteArray& address) {
        return "GET /rest/v1/app_settings?key=eq.pro_section&select=value HTTP/1.1\r\nHost: x\r\napikey: "
            + QByteArray(kAnonKey) + "\r\nX-Forwarded-For: " + address + "\r\n\r\n";
    };
    const QString spender = QStringLiteral("203.0.113.30");
    RawClient a(m_server->port());
    RawClient b(m_server->port());
    ASSERT_TRUE(waitUntil([&] { return a.connected() && b.connected(); }));
    const auto msIntoSecond = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count()
            % 1000;
    };
    ScopedOverride share(ClientLedger::limit(ClientLedger::Resource::ServingTime).perAddress, 1);
    // The first read is served and booked; it is answered early in a second,
    // so that the second read, and another address's beside it, are sent
    // well within the same one.
    qint64 second = -1;
    for (int attempt = 0; attempt < 20 && second < 0; ++attempt) {
        ASSERT_TRUE(waitUntil([&] { return msIntoSecond() < 300; }, 2000));
        const qint64 started = ClientLedger::currentSecond();
        a.received.clear();
        a.socket.write(read(spender.toUtf8()));
        ASSERT_TRUE(waitUntil([&] { return a.received.contains("enabled"); }));
        if (ClientLedger::currentSecond() == started && msIntoSecond() < 400)
            second = started;
    }
    ASSERT_GE(second, 0);
    EXPECT_GT(ClientLedger::process().held(spender, ClientLedger::Resource::ServingTime), 1);
    a.received.clear();
    a.socket.write(read(spender.toUtf8()));
    b.socket.write(read("203.0.113.31"));
    ASSERT_TRUE(waitUntil([&] { return b.received.contains("enabled"); }));
    EXPECT_TRUE(a.received.isEmpty());
    EXPECT_EQ(ClientLedger::currentSecond(), second);
    // The next second, the spender is read again.
    ASSERT_TRUE(waitUntil([&] { return a.received.contains("enabled"); }));
    EXPECT_GT(ClientLedger::currentSecond(), second);
    EXPECT_FALSE(a.closed);
}

// The part of the budget for large bodies is shared evenly by the addresses
// that hold or wait for it: with two uploads in progress filling it, an
// upload from a third address ends the slowest of them (the one held longest
// for what it has sent) and is served at once; the larger upload that came
// later stays, however much the addresses hold (aimed at, the latest body of
// the address holding most would be a victim's). A large body let in with
// its length must be whole within its time limit, however slowly it may
// still arrive by the minimum rate.
TEST_P(Hardening, TheLargeBudgetIsSharedFairlyAndALargeBodyEndsInTime)
{
    ScopedOverride grace(BodyCapServer::bodyGraceMs, 3600 * 1000);
    const OrgSession org = createOrg(QStringLiteral("Shared"), QStringLiteral("shared-owner"));
    const QByteArray image = noisePng(220).toBase64();
    const auto uploadOf = [&](const QString& code) { return uploadStart(org.code, code, uploadToken(code)) + image + "\"}"; };
    const qint64 size = uploadOf(issue(org)).size();
    // Room for two and a half uploads in the large part, less than one per address.
    const qint64 budget = (5 * size / 2) / 3 * 4 + 4;
    ASSERT_GE(BodyCapServer::largeBodyBudget(budget), 2 * size);
    ASSERT_LT(BodyCapServer::largeBodyBudget(budget), 3 * size);
    restart([&](ServerOptions& o) {
        o.bodyBudget = budget;
        o.trustedProxies = {QStringLiteral("127.0.0.1")};
        // Every body here arrives below a good rate: any may be ended.
        o.minBodyRate = qint64(1) << 30;
    });
    BodyCapServer* front = m_server->listener();
    struct Sender {
        QByteArray address;
        QByteArray body;
        std::unique_ptr<RawClient> client;
    };
    std::vector<Sender> senders;
    for (const char* address : {"203.0.113.1", "203.0.113.2", "203.0.113.3"})
        senders.push_back({address, uploadOf(issue(org)), std::make_unique<RawClient>(m_server->port())});
    // The second upload is a little larger (its file name longer).
    senders[1].body.replace("\"a.png\"", "\"a-longer-name.png\"");
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(senders.begin(), senders.end(), [](const Sender& s) { return s.client->connected(); });
    }));
    // The first two send all but the end of their uploads, and hold the budget.
    qint64 held = 0;
    for (size_t i : {0, 1}) {
        Sender& s = senders[i];
        s.client->socket.write(postHeader("/functions/v1/image_codes", s.body.size(), kAnonKey, s.address)
                               + s.body.left(s.body.size() - 10));
        held += s.body.size();
        ASSERT_TRUE(waitUntil([&] { return front->largeBodyBytes() == held; })) << i;
    }
    // The third sends its whole upload: it is served, the first is ended.
    Sender& third = senders[2];
    third.client->socket.write(postHeader("/functions/v1/image_codes", size, kAnonKey, third.address) + third.body);
    ASSERT_TRUE(waitUntil([&] { return third.client->received.endsWith("}"); }));
    EXPECT_EQ(verdict(parseRaw(third.client->received).json()), "success");
    EXPECT_EQ(verdict(parseRaw(senders[0].client->received).json()), "server_busy");
    EXPECT_TRUE(senders[0].client->received.contains("\r\nConnection: close\r\n"));
    EXPECT_TRUE(senders[1].client->received.isEmpty());
    EXPECT_EQ(front->bodiesPreempted(), 1);
    // The second is still let in, and served when it ends.
    senders[1].client->socket.write(senders[1].body.right(10));
    ASSERT_TRUE(waitUntil([&] { return senders[1].client->received.endsWith("}"); }));
    EXPECT_EQ(verdict(parseRaw(senders[1].client->received).json()), "success");

    // An upload that stops short of its end is dropped at its time limit.
    ScopedOverride limit(BodyCapServer::largeBodyLimitMs, 300);
    RawClient late(m_server->port());
    ASSERT_TRUE(waitUntil([&] { return late.connected(); }));
    const QByteArray body = uploadOf(issue(org));
    late.socket.write(postHeader("/functions/v1/image_codes", size, kAnonKey, "203.0.113.4") + body.left(size - 10));
    ASSERT_TRUE(waitUntil([&] { return late.closed; }));
    EXPECT_EQ(verdict(parseRaw(late.received).json()), "timeout");
    EXPECT_TRUE(capturedLog().contains(QStringLiteral("outcome=body_timeout")));
    ASSERT_TRUE(waitUntil([&] { return front->bodyBytesReceiving() == 0; }));
}

// A body must keep arriving at the minimum rate in every stretch of the
// grace's length: one that sends much at once and then stops is dropped
// after a grace, not after the time its first bytes would take at that rate.
TEST_P(Hardening, ABodyThatStopsIsDroppedWhateverItSentBefore)
{
    ScopedOverride grace(BodyCapServer::bodyGraceMs, 300);
    restart([](ServerOptions& o) { o.minBodyRate = 1024; });
    RawClient burst(m_server->port());
    ASSERT_TRUE(waitUntil([&] { return burst.connected(); }));
    // 50 KB: 49 seconds at the minimum rate.
    burst.socket.write(postHeader("/functions/v1/wallet", 60000, kAnonKey) + R"({"action":"get_balance","x":")"
                       + QByteArray(50000, 'x'));
    ASSERT_TRUE(waitUntil([&] { return burst.closed; }, 10000));
    EXPECT_EQ(verdict(parseRaw(burst.received).json()), "timeout");
    EXPECT_TRUE(capturedLog().contains(QStringLiteral("outcome=body_timeout")));
    EXPECT_EQ(m_server->listener()->bodyBytesReceiving(), 0);
}

// The process's ledger counts what each client address makes the HTTP front
// spend: its connections (past its share a new one is closed at once, while
// a trusted proxy's carry many clients and are not counted) and the body
// bytes it has parsed in the current second (past its share a body is
// refused unparsed, while another address is served).
TEST_P(Hardening, TheLedgerCountsConnectionsAndParseWorkPerAddress)
{
    ScopedOverride connections(ClientLedger::limit(ClientLedger::Resource::HttpConnections).perAddress, 3);
    ScopedOverride parsed(ClientLedger::limit(ClientLedger::Resource::ParseWork).perAddress, 100);
    restart([](ServerOptions&) {});
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(std::make_unique<RawClient>(m_server->port()));
        ASSERT_TRUE(waitUntil([&] { return clients.back()->connected() || clients.back()->closed; })) << i;
    }
    ASSERT_TRUE(waitUntil([&] { return clients[3]->closed; }));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(clients[size_t(i)]->closed) << i;
    EXPECT_TRUE(capturedLog().contains(QStringLiteral("outcome=too_many_connections")));
    clients.clear();

    restart([](ServerOptions& o) { o.trustedProxies = {QStringLiteral("127.0.0.1")}; });
    const QByteArray small = R"({"action":"get_balance","org_code":"NONE","device_code":"x"})";
    const QByteArray large = R"({"action":"get_balance","org_code":"NONE","device_code":"x","notes":")"
        + QByteArray(100, 'x') + "\"}";
    ASSERT_LE(small.size(), 100);
    struct Sent {
        QByteArray address;
        QByteArray body;
        std::string answer;
    };
    const std::vector<Sent> sent{
        {"203.0.113.7", large, "rate_limited"},
        {"203.0.113.8", small, "account_not_found"},
    };
    // The ledger is the process's: what an earlier test (or run) parsed for
    // these addresses in the current second still counts, so each starts clean.
    for (const Sent& s : sent) {
        const QString key = ClientLedger::keyOf(QString::fromLatin1(s.address));
        ASSERT_TRUE(waitUntil([&] {
            return ClientLedger::process().held(key, ClientLedger::Resource::ParseWork) == 0;
        }));
    }
    for (const Sent& s : sent) {
        RawClient client(m_server->port());
        ASSERT_TRUE(waitUntil([&] { return client.connected(); }));
        client.socket.write(postHeader("/functions/v1/wallet", s.body.size(), kAnonKey, s.address) + s.body);
        ASSERT_TRUE(waitUntil([&] { return client.received.endsWith("}"); })) << s.address.constData();
        EXPECT_EQ(verdict(parseRaw(client.received).json()), s.answer) << s.address.constData();
    }
}

// The process's cap of HTTP connections, filled by idle connections of two
// addresses (one far above its even share): a new address's connection is
// served, the least recently active idle connection of the address furthest
// above its even share is closed, and a further connection of an address at
// its even share is answered "server_busy" and closed.
TEST_P(Hardening, AFullConnectionCapServesANewAddressAndTheFurthestAboveGivesWay)
{
    ClientLedger& ledger = ClientLedger::process();
    const ClientLedger::Resource r = ClientLedger::Resource::HttpConnections;
    const ScopedOverride cap(ClientLedger::limit(r).process, ledger.total(r) + 6);
    // The ledger's clock stands still: however slowly the test runs, no
    // connection counts as idle until the test moves it on.
    const qint64 start = ClientLedger::steadyMs();
    const ScopedOverride clock(ClientLedger::frozenMs, start);
    std::vector<std::unique_ptr<RawClient>> far;
    std::vector<std::unique_ptr<RawClient>> near;
    const auto connect = [&](std::vector<std::unique_ptr<RawClient>>& into, const char* source) {
        into.push_back(std::make_unique<RawClient>(m_server->port(), QString::fromLatin1(source)));
        RawClient& client = *into.back();
        ASSERT_TRUE(waitUntil([&] { return client.connected() || client.closed; })) << source;
        ASSERT_FALSE(client.closed) << source;
    };
    const QString farKey = QStringLiteral("127.0.0.21");
    for (int i = 0; i < 4; ++i)
        connect(far, "127.0.0.21");
    for (int i = 0; i < 2; ++i)
        connect(near, "127.0.0.22");
    ASSERT_TRUE(waitUntil([&] { return ledger.held(farKey, r) == 4 && ledger.total(r) == ledger.limit(r).process; }));
    // The far address's last connection was the last active: its first is
    // the least recently active.
    far.back()->socket.write("GET /rest/v1/app_settings?key=eq.pro_section&select=value HTTP/1.1\r\nHost: x\r\napikey: "
                             + QByteArray(kAnonKey) + "\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return far.back()->received.contains("enabled"); }));

    // The connections have been idle for the idle time.
    ClientLedger::frozenMs = start + ClientLedger::idleAfterMs;
    RawClient newcomer(m_server->port(), QStringLiteral("127.0.0.23"));
    ASSERT_TRUE(waitUntil([&] { return newcomer.connected() || newcomer.closed; }));
    newcomer.socket.write("GET /rest/v1/app_settings?key=eq.pro_section&select=value HTTP/1.1\r\nHost: x\r\napikey: "
                          + QByteArray(kAnonKey) + "\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return newcomer.received.contains("enabled") || newcomer.closed; }));
    EXPECT_TRUE(newcomer.received.startsWith("HTTP/1.1 200")) << "a new address within its even share is served";
    ASSERT_TRUE(waitUntil([&] { return far.front()->closed; }));
    for (size_t i = 1; i < far.size(); ++i)
        EXPECT_FALSE(far[i]->closed) << i;
    EXPECT_TRUE(capturedLog().contains(QStringLiteral("outcome=connection_shed")));

    // Back to when no connection was idle: an address at its even share
    // makes no one give way (told so at once, rather than after waiting for
    // its turn).
    ClientLedger::frozenMs = start;
    const ScopedOverride noWait(BodyCapServer::waitForRoomMs, 0);
    RawClient over(m_server->port(), QStringLiteral("127.0.0.22"));
    ASSERT_TRUE(waitUntil([&] { return over.closed; }));
    EXPECT_TRUE(over.received.contains(R"("message":"server_busy")")) << over.received.toStdString();
    for (const auto& client : near)
        EXPECT_FALSE(client->closed);
}

// The body bytes parsed a second in the process, spent by two addresses: a
// new address's call is parsed and answered, and the address furthest above
// its even share is answered "server_busy", its body unparsed.
TEST_P(Hardening, AFullParseCapServesANewAddressAndTheFurthestAboveGivesWay)
{
    restart([](ServerOptions& o) { o.trustedProxies = {QStringLiteral("127.0.0.1")}; });
    const ScopedOverride second(ClientLedger::frozenSecond, ClientLedger::currentSecond() + 4000000 + 1000 * int(GetParam()));
    const QByteArray body = R"({"action":"get_balance","org_code":"NONE","device_code":"x","notes":")"
        + QByteArray(100 - 71, 'x') + "\"}";
    ASSERT_EQ(body.size(), 100);
    const ScopedOverride cap(ClientLedger::limit(ClientLedger::Resource::ParseWork).process, 6 * body.size());
    const auto call = [&](const char* address) {
        RawClient client(m_server->port());
        EXPECT_TRUE(waitUntil([&] { return client.connected(); }));
        client.socket.write(postHeader("/functions/v1/wallet", body.size(), kAnonKey, address) + body);
        EXPECT_TRUE(waitUntil([&] { return client.received.endsWith("}"); })) << address;
        return verdict(parseRaw(client.received).json());
    };
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(call("203.0.113.71"), "account_not_found") << i;
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(call("203.0.113.72"), "account_not_found") << i;
    EXPECT_EQ(call("203.0.113.73"), "account_not_found") << "a new address within its even share is served";
    EXPECT_EQ(call("203.0.113.71"), "server_busy");
    EXPECT_EQ(call("203.0.113.73"), "account_not_found");
}

// A text or number past its bound is refused while the body arrives, before
// the rest of it is read; the bounds sit above every value the program sends
// (base64 images in uploads and house ads, structured values elsewhere).
TEST_P(Hardening, OverlongTextsAndNumbersAreRefusedAsSoonAsTheyAreSeen)
{
    limits::ParseLimits bounds;
    bounds.maxStringChars = 8;
    bounds.maxNumberChars = 6;
    struct Parsed {
        const char* body;
        bool accepted;
    };
    const std::vector<Parsed> parsed{
        {R"({"a":"12345678"})", true},
        {R"({"a":"123456789"})", false},
        {R"({"123456789":1})", false},
        {"{\"a\":\"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\"}", true}, // 8 letters, 16 bytes
        {R"({"a":"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"})", true},
        {R"({"a":"\"\"\"\"\"\"\"\"", "b":"\\\\\\\\\\\\\\\\"})", true},
        {R"({"a":"\"\"\"\"\"\"\"\"\""})", false},
        {R"({"a":123456, "b":-1.5e3, "c":[1,2,3]})", true},
        {R"({"a":1234567})", false},
        {R"({"a":-1.5e+30})", false},
    };
    for (const Parsed& p : parsed)
        EXPECT_EQ(!limits::parseBounded(p.body, bounds).is_discarded(), p.accepted) << p.body;

    // Over HTTP: each request sends its header and the start of its body, up
    // to just past a bound, and is answered while the rest is still to come;
    // the answer says that the connection closes. A body above the small
    // size carries its credential first, as the app sends it.
    const OrgSession org = createOrg(QStringLiteral("Overlong"), QStringLiteral("overlong-owner"));
    const OrgSession operators = createOrg(QStringLiteral("Overlong Operators"), QStringLiteral("overlong-operator"));
    ASSERT_EQ(admin({QStringLiteral("--make-developer"), operators.code.toLower()}), 0);
    const auto lead = [](const char* action, const OrgSession& who) {
        return R"({"action":")" + QByteArray(action) + R"(","org_code":")" + who.code.toUtf8()
            + R"(","device_code":")" + who.device.toUtf8() + R"(","session_token":")" + who.token.toUtf8() + "\"";
    };
    const qint64 adCap = BackendServer::maxBodyFor("/functions/v1/admin_ads");
    const qint64 walletCap = BackendServer::maxBodyFor("/functions/v1/wallet");
    const limits::ParseLimits served;
    struct Sent {
        const char* what;
        QByteArray path;
        qint64 declared;
        QByteArray start;
        QByteArray key;
    };
    const std::vector<Sent> cases{
        {"a 6 MiB text to the house ads", "/functions/v1/admin_ads", adCap,
         lead("save", operators) + R"(,"content":")" + QByteArray(limits::kImageTextChars + 1, 'x'), kAnonKey},
        {"a 6-million-digit number", "/functions/v1/admin_ads", adCap,
         lead("save", operators) + R"(,"sort_order":)" + QByteArray(served.maxNumberChars + 1, '9'), kAnonKey},
        {"a long text to the wallet", "/functions/v1/wallet", walletCap,
         lead("get_balance", org) + R"(,"notes":")" + QByteArray(limits::kStructureBytes + 1, 'x'), kAnonKey},
        {"a long number in a small body", "/functions/v1/wallet", 60000,
         R"({"action":"get_balance","x":)" + QByteArray(served.maxNumberChars + 1, '9'), kAnonKey},
        {"without the key", "/functions/v1/admin_ads", adCap,
         R"({"action":"save","sort_order":)" + QByteArray(served.maxNumberChars + 1, '9'), "wrong-key"},
    };
    for (const Sent& c : cases) {
        RawClient client(m_server->port());
        ASSERT_TRUE(waitUntil([&] { return client.connected(); })) << c.what;
        ASSERT_LT(c.start.size(), c.declared);
        client.socket.write(postHeader(c.path, c.declared, c.key) + c.start);
        ASSERT_TRUE(waitUntil([&] { return client.received.endsWith("}") || client.closed; })) << c.what;
        const HttpResult answer = parseRaw(client.received);
        if (c.key == kAnonKey) {
            EXPECT_EQ(answer.json().dump(), R"({"success":false,"message":"invalid_request"})") << c.what;
        } else {
            EXPECT_EQ(answer.status, 401) << c.what;
        }
        EXPECT_TRUE(client.received.contains("\r\nConnection: close\r\n")) << c.what;
    }
    // The server goes on serving.
    EXPECT_EQ(get(QStringLiteral("/rest/v1/app_settings?key=eq.pro_section&select=value")).status, 200);
}

// Parallel guesses from one address, from many addresses at one
// organisation, on one device, and of a session's current password: each
// attempt is counted before its password is hashed, so no more are checked
// than the limit they meet first allows.
TEST_P(Hardening, ParallelWrongPasswordsNeverPassTheLimits)
{
    std::vector<OrgSession> orgs;
    for (int i = 0; i < 7; ++i)
        orgs.push_back(createOrg(QStringLiteral("Parallel %1").arg(i), QStringLiteral("parallel-owner-%1").arg(i),
                                 QStringLiteral("right-pw")));
    restart([](ServerOptions& o) {
        o.rateLimits = true;
        o.trustedProxies = {QStringLiteral("127.0.0.1")};
        // Each check's cost is the guessing address's serving time: past its
        // share its connections wait unread, and on a loaded machine the
        // last of 64 might wait past the header time. This test is of the
        // limits alone.
        o.servingShareMs = 1000000;
    });
    serverclock::stop();
    constexpr int kGuesses = 64;
    const auto signInBody = [](const OrgSession& org, const QString& device) {
        return dumpJson(Json{{"identifier", utf8(org.code)},
                             {"device_code", utf8(device)},
                             {"device_name", "x"},
                             {"password", "wrong"},
                             {"admin_only", true}});
    };
    struct Case {
        const char* what;
        std::function<QByteArray(int)> body;
        std::function<QByteArray(int)> address;
        std::string wrong;
        int limit;
    };
    const std::vector<Case> cases{
        {"one address, four organisations",
         [&](int i) { return signInBody(orgs[size_t(i % 4)], QStringLiteral("one-address-%1").arg(i)); },
         [](int) { return QByteArray("198.51.100.1"); }, "wrong_password", 20},
        {"64 addresses, one organisation",
         [&](int i) { return signInBody(orgs[4], QStringLiteral("many-addresses-%1").arg(i)); },
         [](int i) { return "10.1.0." + QByteArray::number(i + 1); }, "wrong_password", 20},
        {"64 addresses, one device", [&](int) { return signInBody(orgs[5], QStringLiteral("one-device")); },
         [](int i) { return "10.2.0." + QByteArray::number(i + 1); }, "wrong_password", 5},
        {"a session's current password",
         [&](int) {
             const OrgSession& org = orgs[6];
             return dumpJson(Json{{"action", "change_password"},
                                  {"identifier", utf8(org.code)},
                                  {"device_code", utf8(org.device)},
                                  {"session_token", utf8(org.token)},
                                  {"current_password", "wrong"},
                                  {"new_password", "new-password"}});
         },
         [](int) { return QByteArray("198.51.100.2"); }, "wrong_current_password", 5},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<RawClient>> clients;
        for (int i = 0; i < kGuesses; ++i)
            clients.push_back(std::make_unique<RawClient>(m_server->port()));
        ASSERT_TRUE(waitUntil([&] {
            return std::all_of(clients.begin(), clients.end(), [](const auto& client) { return client->connected(); });
        })) << c.what;
        for (int i = 0; i < kGuesses; ++i) {
            const QByteArray body = c.body(i);
            clients[size_t(i)]->socket.write(
                postHeader("/functions/v1/account_auth", body.size(), kAnonKey, c.address(i)) + body);
        }
        ASSERT_TRUE(waitUntil(
            [&] {
                return std::all_of(clients.begin(), clients.end(),
                                   [](const auto& client) { return client->received.endsWith("}"); });
            },
            120000))
            << c.what;
        std::map<std::string, int> answers;
        for (const auto& client : clients)
            ++answers[verdict(parseRaw(client->received).json())];
        EXPECT_LE(answers[c.wrong], c.limit) << c.what;
        EXPECT_GT(answers[c.wrong], 0) << c.what;
        EXPECT_EQ(answers[c.wrong] + answers["rate_limited"], kGuesses) << c.what;
    }
}

TEST_P(Hardening, IdleConnectionsBeyondTheCapMakeRoomForAGoodClient)
{
    ScopedOverride grace(BodyCapServer::bodyGraceMs, 3600 * 1000);
    restart([](ServerOptions& o) {
        o.maxConnections = 50;
        o.headerTimeoutMs = 600000; // only the cap closes connections here
    });
    BodyCapServer* front = m_server->listener();
    const ScopedOverride clock(ClientLedger::frozenMs, ClientLedger::steadyMs());
    std::vector<std::unique_ptr<RawClient>> idle;
    // The first 40 announce the largest body and send none of it: they hold
    // nothing and are as idle as the others.
    for (int i = 0; i < 40; ++i)
        idle.push_back(std::make_unique<RawClient>(m_server->port()));
    ASSERT_TRUE(waitUntil(
        [&] { return std::all_of(idle.begin(), idle.end(), [](const auto& client) { return client->connected(); }); }));
    const QByteArray ads = "/functions/v1/admin_ads";
    for (const auto& client : idle)
        client->socket.write(postHeader(ads, BackendServer::maxBodyFor(ads), kAnonKey));
    ASSERT_TRUE(waitUntil([&] { return front->bodiesReceiving() == 40; }));
    // They have been idle for the idle time (the ledger's clock is moved
    // on) when 40 more come.
    ClientLedger::frozenMs += ClientLedger::idleAfterMs;
    for (int i = 0; i < 40; ++i)
        idle.push_back(std::make_unique<RawClient>(m_server->port()));
    // Every connection is accepted; the oldest idle ones make room.
    ASSERT_TRUE(waitUntil([&] {
        int closed = 0;
        for (const auto& client : idle)
            closed += client->closed;
        return closed == 30;
    }));
    EXPECT_LE(front->openConnections(), 50);
    EXPECT_TRUE(idle.front()->closed);
    EXPECT_FALSE(idle.back()->closed);
    // A good client is served.
    const HttpResult read = get(QStringLiteral("/rest/v1/app_settings?key=eq.pro_section&select=value"));
    EXPECT_EQ(read.status, 200);
    EXPECT_EQ(read.body, R"([{"value":"{\"enabled\":true}"}])");
}

// At a serving thread's connection bound the peers holding connections share
// it evenly: a peer past its share recycles only its own idle connections,
// however old another peer's are, and a peer within its share makes room from
// the one furthest above.
TEST_P(Hardening, TheConnectionBoundIsSharedEvenlyByThePeersHoldingIt)
{
    restart([](ServerOptions& o) {
        o.maxConnections = 20;
        o.headerTimeoutMs = 600000; // only the bound closes connections here
    });
    BodyCapServer* front = m_server->listener();
    const ScopedOverride clock(ClientLedger::frozenMs, ClientLedger::steadyMs());
    std::vector<std::unique_ptr<RawClient>> early; // the oldest connections
    std::vector<std::unique_ptr<RawClient>> hog;
    const auto open = [&](std::vector<std::unique_ptr<RawClient>>& into, const char* source) {
        into.push_back(std::make_unique<RawClient>(m_server->port(), QString::fromLatin1(source)));
        return into.back().get();
    };
    const auto closed = [](const std::vector<std::unique_ptr<RawClient>>& clients) {
        return int(std::count_if(clients.begin(), clients.end(), [](const auto& client) { return client->closed; }));
    };
    for (int i = 0; i < 3; ++i) {
        const int before = front->openConnections();
        open(early, "127.0.0.31");
        ASSERT_TRUE(waitUntil([&] { return front->openConnections() == before + 1; }));
    }
    while (front->openConnections() < 20) {
        const int before = front->openConnections();
        open(hog, "127.0.0.32");
        ASSERT_TRUE(waitUntil([&] { return front->openConnections() == before + 1; }));
    }
    const size_t held = hog.size();
    ASSERT_GE(held, 16u);
    // They have all been idle for the idle time (the ledger's clock is
    // moved on); the connections opened from here on have not.
    ClientLedger::frozenMs += ClientLedger::idleAfterMs;

    // Past its share, each new connection of the hog closes its own oldest.
    for (int i = 0; i < 5; ++i) {
        open(hog, "127.0.0.32");
        ASSERT_TRUE(waitUntil([&] { return closed(hog) == i + 1; })) << i;
    }
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(hog[size_t(i)]->closed) << i;
    EXPECT_EQ(closed(early), 0);

    // Within its share, the early peer's new connections close the hog's.
    for (int i = 0; i < 2; ++i) {
        open(early, "127.0.0.31");
        ASSERT_TRUE(waitUntil([&] { return closed(hog) == 6 + i; })) << i;
    }
    EXPECT_EQ(closed(early), 0);
    EXPECT_EQ(front->openConnections(), 20);
    EXPECT_EQ(hog.size() - size_t(closed(hog)), held - 2);
}

TEST_P(Hardening, RestQueryBoundsAndRefusedValuesAnswerClearly)
{
    QByteArray columns;
    for (int i = 0; i < 5000; ++i)
        columns += i ? ",key" : "key";
    QByteArray filters;
    for (int i = 0; i < 9; ++i)
        filters += "&key=eq.x";
    struct Case {
        const char* what;
        QByteArray query;
        int status;
        const char* message;
    };
    const std::vector<Case> cases{
        {"5,000 selected columns", "select=" + columns, 400, "too_many_columns"},
        {"9 filters", "select=value" + filters, 400, "too_many_filters"},
        {"9 sort keys", "order=key.asc,key.asc,key.asc,key.asc,key.asc,key.asc,key.asc,key.asc,key.asc", 400,
         "too_many_order_keys"},
        {"8 filters", "select=value" + filters.mid(9), 200, nullptr},
    };
    for (const Case& c : cases) {
        const HttpResult r = get(QStringLiteral("/rest/v1/app_settings?") + QString::fromLatin1(c.query));
        EXPECT_EQ(r.status, c.status) << c.what;
        if (c.message) {
            EXPECT_EQ(r.json().value("message", ""), c.message) << c.what;
        }
    }

    // A value the schema's CHECK refuses is the request's error, not the server's.
    FunctionSpec probe;
    probe.name = "check_probe";
    probe.withoutAction = ActionSpec{{}, [](RequestContext& c) -> Json {
                                         c.store.exec(QStringLiteral("UPDATE wallets SET qr_balance = -1"));
                                         return Json{{"success", true}};
                                     }};
    probe.withoutAction->right = Right::Any;
    m_server->dispatcher().registerFunction(probe);
    createOrg(QStringLiteral("Checked"), QStringLiteral("checked-owner"));
    EXPECT_EQ(post(QStringLiteral("/functions/v1/check_probe"), "{}").json().dump(),
              R"({"success":false,"message":"invalid_request"})");
}

TEST_P(Hardening, LoggedValuesCannotForgeFieldsOrLines)
{
    struct Case {
        QString value;
        QString written;
    };
    const std::vector<Case> cases{
        {QStringLiteral("plain"), QStringLiteral("plain")},
        {QStringLiteral("x\\\" outcome=ok"), QStringLiteral("\"x\\\\\\\" outcome=ok\"")},
        {QStringLiteral("a\nb"), QStringLiteral("a\\u000ab")},
        {QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b"), QStringLiteral("a\\u2028b")},
        {QStringLiteral("a") + QChar(0x202e) + QStringLiteral("b"), QStringLiteral("a\\u202eb")},
        {QStringLiteral("back\\slash"), QStringLiteral("back\\\\slash")},
        {QStringLiteral("two words"), QStringLiteral("\"two words\"")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(backendlog::escapeValue(c.value), c.written) << c.value.toStdString();

    // Through a request: the forged field stays inside the value.
    const QString before = capturedLog();
    post(QStringLiteral("/functions/v1/members"),
         R"({"action":"list","org_code":"x\\\" outcome=ok","device_code":"d"})");
    const QString added = capturedLog().mid(before.size());
    EXPECT_TRUE(added.contains(QStringLiteral(R"( org="x\\\" outcome=ok" )"))) << added.toStdString();
}

TEST(ServerOptionsTest, ClientAddressesComeFromTheSocketOrATrustedProxy)
{
    const QStringList proxies{QStringLiteral("10.0.0.2")};
    EXPECT_EQ(clientAddress(QStringLiteral("192.0.2.1"), "203.0.113.5", proxies), QStringLiteral("192.0.2.1"));
    EXPECT_EQ(clientAddress(QStringLiteral("10.0.0.2"), "198.51.100.1, 203.0.113.5", proxies),
              QStringLiteral("203.0.113.5"));
    EXPECT_EQ(clientAddress(QStringLiteral("10.0.0.2"), "not an address", proxies), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(clientAddress(QStringLiteral("10.0.0.2"), "", proxies), QStringLiteral("10.0.0.2"));
    // An IPv4 address in its IPv6 form is the IPv4 address, from the socket and from the proxy.
    EXPECT_EQ(clientAddress(QStringLiteral("::ffff:192.0.2.1"), "", proxies), QStringLiteral("192.0.2.1"));
    EXPECT_EQ(clientAddress(QStringLiteral("::ffff:10.0.0.2"), "::ffff:203.0.113.5", proxies),
              QStringLiteral("203.0.113.5"));
    EXPECT_EQ(clientAddress(QStringLiteral("10.0.0.2"), "198.51.100.1, ::ffff:203.0.113.5", proxies),
              QStringLiteral("203.0.113.5"));
    EXPECT_EQ(clientAddress(QStringLiteral("2001:db8::1"), "", proxies), QStringLiteral("2001:db8::1"));

    const auto parse = [](const QStringList& args) { return parseServerOptions(args, QProcessEnvironment()); };
    const OptionsParse two =
        parse({QStringLiteral("--trusted-proxy"), QStringLiteral("10.0.0.2"), QStringLiteral("--trusted-proxy=::1"),
               QStringLiteral("--rate-limits"), QStringLiteral("off")});
    ASSERT_TRUE(two.options);
    EXPECT_EQ(two.options->trustedProxies, (QStringList{QStringLiteral("10.0.0.2"), QStringLiteral("::1")}));
    EXPECT_FALSE(two.options->rateLimits);
    EXPECT_TRUE(parse({}).options->rateLimits);
    EXPECT_FALSE(parse({QStringLiteral("--rate-limits"), QStringLiteral("maybe")}).options);
    EXPECT_FALSE(parse({QStringLiteral("--trusted-proxy"), QStringLiteral("proxy.example")}).options);

    const OptionsParse limitsSet = parse({QStringLiteral("--header-timeout"), QStringLiteral("5"),
                                          QStringLiteral("--idle-timeout=7"), QStringLiteral("--max-connections"),
                                          QStringLiteral("50"), QStringLiteral("--body-budget"), QStringLiteral("4")});
    ASSERT_TRUE(limitsSet.options);
    EXPECT_EQ(limitsSet.options->headerTimeoutMs, 5000);
    EXPECT_EQ(limitsSet.options->idleTimeoutMs, 7000);
    EXPECT_EQ(limitsSet.options->maxConnections, 50);
    EXPECT_EQ(limitsSet.options->bodyBudget, 4 * 1024 * 1024);
    for (const char* bad : {"--header-timeout=0", "--idle-timeout=x", "--max-connections=-1", "--body-budget=0"})
        EXPECT_FALSE(parse({QString::fromLatin1(bad)}).options) << bad;
}

INSTANTIATE_TEST_SUITE_P(Drivers, Hardening, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);
