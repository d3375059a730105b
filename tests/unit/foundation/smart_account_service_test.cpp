/*
 * Tests SmartAccountService, which posts JSON to backend functions under /functions/v1/ and
 * identifies the device. call sends its body with three headers in a set order and returns any
 * object reply whatever the status; other replies and timeouts raise BackendError. getDeviceCode
 * derives a code once, from the device id source or as a version 4 UUID. getDeviceFingerprint
 * derives a hwfp_ value from a text built from display size, pixel ratio and UTC offset. Both
 * values are stored in preferences and reused afterwards. scanCode sends the stored fingerprint
 * along with the codes, and the tests show each reply they try becoming a SmartScanResult, with
 * result "error" on failure.
 */
#include <QCoroTask>
#include <QDateTime>
#include <QRegularExpression>
#include <QTcpServer>
#include <gtest/gtest.h>

#include "core/network_errors.h"
#include "core/preferences.h"
#include "platform/device_id.h"
#include "platform/display_info.h"
#include "services/backend/smart_account_service.h"
#include "support/backend_client_test.h"
#include "support/wait_for_task.h"

namespace lumora_test_unit_foundation_smart_account_service_test {

namespace {

using namespace std::chrono_literals;
using Reply = TestHttpServer::Reply;

class SmartAccountServiceTest : public BackendClientTest {
protected:
    SmartAccountServiceTest()
    {
        // A fixed 2560×1440 display at ratio 2.0 makes fingerprints reproducible; the destructor
        // restores both replaced sources.
        DisplayInfo::setSourceForTesting([] { return DisplayInfo{QSize(2560, 1440), 2.0}; });
    }
    ~SmartAccountServiceTest() override
    {
        DeviceId::resetSource();
        DisplayInfo::resetSource();
    }

    static QString deviceCode() { return waitForTask(SmartAccountService::getDeviceCode()); }
    static QString fingerprint() { return waitForTask(SmartAccountService::getDeviceFingerprint()); }
    static SmartScanResult scan()
    {
        // Every scan uses the same device, full and org codes, so only the server reply and the
        // stored fingerprint vary between cases.
        return waitForTask(SmartAccountService::scanCode("dev-1", "KX7PQ2MZ-00042", "KX7PQ2MZ"));
    }
};

// Matches a lowercase version 4 UUID: the third group starts with 4 and the fourth with 8, 9, a or
// b.
const QRegularExpression
    kUuidV4(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

TEST_F(SmartAccountServiceTest, EveryCallCarriesTheThreeHeadersInOrder)
{
    waitForTask(SmartAccountService::call("members", {{"action", "status"}}));
    ASSERT_EQ(server.requestCount(), 1);
    const auto request = server.lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/functions/v1/members");

    // Qt adds headers of its own (Host, Content-Length, ...); ours keep their order among them.
    QList<std::pair<QByteArray, QByteArray>> ours;
    // Keeping only these three headers in arrival order lets the comparison check their order
    // while ignoring what Qt adds.
    for (const auto& [name, value] : request.headers) {
        if (name == "Content-Type" || name == "apikey" || name == "Authorization")
            ours.append({name, value});
    }
    const QList<std::pair<QByteArray, QByteArray>> expected = {
        {"Content-Type", "application/json"},
        {"apikey", "test-anon-key"},
        {"Authorization", "Bearer test-anon-key"},
    };
    EXPECT_EQ(ours, expected);
    // headers() returns the same three pairs in the same order.
    EXPECT_EQ(SmartAccountService::headers(), HttpHeaders(expected));
}

TEST_F(SmartAccountServiceTest, CallSendsTheBodyInItsOwnOrder)
{
    // ordered_json keeps insertion order, so the sent text follows the order the keys were set.
    // 6.0 stays a float and is written as 6.0, while 6 stays an integer.
    ordered_json body = ordered_json::object();
    body["action"] = "list";
    body["org_code"] = "ORG";
    body["device_code"] = "dev";
    body["count"] = 6;
    body["ratio"] = 6.0;
    waitForTask(SmartAccountService::call("image_codes", body));
    EXPECT_EQ(server.lastRequest().body,
              R"({"action":"list","org_code":"ORG","device_code":"dev","count":6,"ratio":6.0})");
}

TEST_F(SmartAccountServiceTest, CallReadsAnObjectWhateverTheStatus)
{
    // A 500 whose body is an object is returned rather than raised, so the backend's own message
    // reaches the caller.
    server.enqueue(Reply::json({{"success", false}, {"message", "insufficient_qr_balance"}}, 500));
    const ordered_json reply = waitForTask(SmartAccountService::call("wallet", ordered_json::object()));
    EXPECT_EQ(reply.value("success", true), false);
    EXPECT_EQ(reply.value("message", ""), "insufficient_qr_balance");
}

TEST_F(SmartAccountServiceTest, CallRaisesOnRepliesThatAreNotObjects)
{
    // Anything that is not a JSON object raises BadReply, including an empty body, a bare string
    // and cut-off JSON.
    const std::pair<const char*, Reply> cases[] = {
        {"array", Reply::json(ordered_json::array({1, 2}))},
        {"html page", Reply::text("<!DOCTYPE html><html><body>Failed to fetch</body></html>", "text/html", 502)},
        {"empty body", Reply::text("", "application/json")},
        {"json string", Reply::json("ok")},
        {"truncated json", Reply::text(R"({"success":tr)", "application/json")},
    };
    for (const auto& [label, reply] : cases) {
        server.enqueue(reply);
        try {
            waitForTask(SmartAccountService::call("members", ordered_json::object()));
            ADD_FAILURE() << label << ": no error raised";
        } catch (const BackendError& e) {
            EXPECT_EQ(e.kind(), BackendError::Kind::BadReply) << label;
            // The body's text never leaks into the error.
            EXPECT_FALSE(isNoInternetError(e)) << label;
        }
    }
}

TEST_F(SmartAccountServiceTest, CallRaisesATimeOutThatIsNotNoInternet)
{
    // Reply::never() holds the request open, so only the 200 ms limit ends the call. The error
    // must be TimedOut and must not read as a lost connection.
    server.enqueue(Reply::never());
    try {
        waitForTask(SmartAccountService::call("members", ordered_json::object(), 200ms));
        ADD_FAILURE() << "no error raised";
    } catch (const BackendError& e) {
        EXPECT_EQ(e.kind(), BackendError::Kind::TimedOut);
        EXPECT_FALSE(isNoInternetError(e));
    }
}

TEST_F(SmartAccountServiceTest, DeviceCodeSources)
{
    struct Case {
        const char* label;
        DeviceId::Source source;
        bool expectWin;
    };
    // Only a non-empty id from the source gives a win_ code. An empty id, no id, or a throwing
    // source all fall back to a version 4 UUID.
    const Case cases[] = {
        {"device id ABC", [] { return std::optional<QString>(QStringLiteral("ABC")); }, true},
        {"empty device id", [] { return std::optional<QString>(QString()); }, false},
        {"no facility", [] { return std::optional<QString>(); }, false},
        {"failing facility", []() -> std::optional<QString> { throw std::runtime_error("no WMI"); }, false},
    };
    for (const Case& c : cases) {
        // Removing the stored code forces each case to derive it anew.
        Preferences::instance().remove("smart_qr_device_code");
        DeviceId::setSourceForTesting(c.source);
        const QString code = deviceCode();
        if (c.expectWin)
            EXPECT_EQ(code, "win_ABC") << c.label;
        else
            EXPECT_TRUE(kUuidV4.match(code).hasMatch()) << c.label << ": " << code.toStdString();
        EXPECT_EQ(Preferences::instance().getString("smart_qr_device_code"), code) << c.label;

        // Fixed afterwards, even when the device id changes.
        DeviceId::setSourceForTesting([] { return std::optional<QString>(QStringLiteral("OTHER")); });
        EXPECT_EQ(deviceCode(), code) << c.label;
    }
}

TEST_F(SmartAccountServiceTest, StoredEmptyDeviceCodeIsKept)
{
    // An empty string that is stored still counts as a stored code, so no id is derived and the
    // empty value is kept.
    Preferences::instance().setString("smart_qr_device_code", QString());
    DeviceId::setSourceForTesting([] { return std::optional<QString>(QStringLiteral("ABC")); });
    EXPECT_EQ(deviceCode(), QString());
    EXPECT_EQ(Preferences::instance().getString("smart_qr_device_code"), QString());
}

TEST_F(SmartAccountServiceTest, DefaultDeviceIdSourceHasNoIdOnThisDesktop)
{
    DeviceId::resetSource();
#ifndef Q_OS_WIN
    // Off Windows the default source has no id, so the code falls back to a UUID.
    EXPECT_FALSE(DeviceId::windowsDeviceId().has_value());
    EXPECT_TRUE(kUuidV4.match(deviceCode()).hasMatch());
#endif
}

TEST_F(SmartAccountServiceTest, FingerprintTextTable)
{
    struct Case {
        QSize physical;
        double ratio;
        int offset;
        const char* text;
    };
    // Each size is divided by the ratio, rounded, and put short side first, then joined with the
    // UTC offset in minutes. For example, 1366×768 at 1.25 gives 1092.8 and 614.4, which round to
    // 1093 and 614 and are written 614x1093.
    const Case cases[] = {
        {{2560, 1440}, 2.0, -300, "720x1280|-300"},
        {{1440, 2560}, 2.0, -300, "720x1280|-300"}, // portrait gives the same text
        {{1366, 768}, 1.25, 0, "614x1093|0"}, // 1092.8 and 614.4 rounded
        {{1920, 1080}, 1.5, 180, "720x1280|180"},
        {{1366, 768}, 1.0, 330, "768x1366|330"},
        {{1000, 1001}, 2.0, 0, "500x501|0"}, // 500.5 rounds away from zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(SmartAccountService::fingerprintText(c.physical, c.ratio, c.offset), c.text);

    // Equal texts always give the same hwfp_ value, so two devices with the same display and
    // offset share a fingerprint.
    EXPECT_EQ(SmartAccountService::fingerprintFromText("720x1280|-300"), "hwfp_dc7c0980bcd98159ca96f1b01f999835");
    EXPECT_EQ(SmartAccountService::fingerprintFromText("720x1280|180"), "hwfp_f96e9680e2872e9942e4b9386934cead");
}

TEST_F(SmartAccountServiceTest, FingerprintIsDerivedOnceThenKept)
{
    // offsetFromUtc is in seconds, and dividing by 60 gives the minutes used in the text; 3600
    // gives 60.
    const int offset = QDateTime::currentDateTime().offsetFromUtc() / 60;
    const QString expected = SmartAccountService::fingerprintFromText(QStringLiteral("720x1280|%1").arg(offset));
    EXPECT_EQ(fingerprint(), expected);
    EXPECT_EQ(Preferences::instance().getString("smart_qr_device_fingerprint_v3"), expected);

    // Once stored, the fingerprint is returned unchanged even when the display changes or
    // disappears.
    DisplayInfo::setSourceForTesting([] { return DisplayInfo{QSize(800, 600), 1.0}; });
    EXPECT_EQ(fingerprint(), expected);
    DisplayInfo::setSourceForTesting([] { return std::optional<DisplayInfo>(); });
    EXPECT_EQ(fingerprint(), expected);
}

TEST_F(SmartAccountServiceTest, FingerprintWithoutDisplayRaises)
{
    DisplayInfo::setSourceForTesting([] { return std::optional<DisplayInfo>(); });
    // With nothing stored and no display, the fingerprint cannot be derived; the call raises and
    // writes nothing.
    EXPECT_THROW(fingerprint(), std::runtime_error);
    EXPECT_FALSE(Preferences::instance().contains("smart_qr_device_fingerprint_v3"));
}

TEST_F(SmartAccountServiceTest, ScanSendsItsBodyInOrder)
{
    // A fingerprint already in preferences is sent as is, so the display is not consulted.
    Preferences::instance().setString("smart_qr_device_fingerprint_v3", "hwfp_0123");
    server.route("/functions/v1/scan_code", Reply::json({{"result", "success"}}));
    scan();
    ASSERT_EQ(server.requestsTo("/functions/v1/scan_code").size(), 1);
    const auto request = server.lastRequest();
    // The keys come in a fixed order; method, platform and source are filled in by the service,
    // not by the caller.
    EXPECT_EQ(request.body,
              R"({"full_code":"KX7PQ2MZ-00042","device_code":"dev-1","org_code":"KX7PQ2MZ","method":"camera",)"
              R"("fingerprint":"hwfp_0123","platform":"windows","source":"lumora"})");
    EXPECT_EQ(request.header("apikey"), "test-anon-key");
}

TEST_F(SmartAccountServiceTest, ScanReadsTheReply)
{
    server.enqueue(Reply::json(ordered_json::parse(R"({"result":"success","data_type":"url",
        "data":{"url":"https://x.example","n":1},"label":"Door","scan_count":7,"visibility":"private_org"})")));
    // Every optional field is copied from the reply, and data keeps its key order, as its dump
    // shows.
    const SmartScanResult ok = scan();
    EXPECT_TRUE(ok.isSuccess());
    EXPECT_EQ(ok.dataType, "url");
    ASSERT_TRUE(ok.data.has_value());
    EXPECT_EQ(json::dump(*ok.data), R"({"url":"https://x.example","n":1})");
    EXPECT_EQ(ok.label, "Door");
    EXPECT_EQ(ok.scanCount, 7);
    EXPECT_EQ(ok.visibility, "private_org");
    EXPECT_EQ(ok.message, std::nullopt);

    // An error status with an object is the backend's verdict, not a failure.
    server.enqueue(Reply::json({{"result", "expired"}, {"message", "code expired"}}, 410));
    const SmartScanResult expired = scan();
    EXPECT_EQ(expired.result, "expired");
    EXPECT_FALSE(expired.isSuccess());
    EXPECT_EQ(expired.message, "code expired");
    EXPECT_EQ(expired.data, std::nullopt);
    EXPECT_EQ(expired.scanCount, std::nullopt);
}

TEST_F(SmartAccountServiceTest, ScanFailuresGiveError)
{
    auto expectError = [](const SmartScanResult& r, const char* label) {
        EXPECT_EQ(r.result, "error") << label;
        // A failed scan has result error and every other field empty.
        EXPECT_FALSE(r.dataType || r.data || r.label || r.scanCount || r.visibility || r.message) << label;
    };
    // A float scan_count is rejected even when its value is whole, as with 3.0.
    const std::pair<const char*, Reply> replies[] = {
        {"no result key", Reply::json({{"scan_count", 3}, {"label", "x"}})},
        {"scan_count as 3.0", Reply::json({{"result", "success"}, {"scan_count", 3.0}})},
        {"result not text", Reply::json({{"result", 1}})},
        {"data not an object", Reply::json({{"result", "success"}, {"data", "x"}})},
        {"html page", Reply::text("<html></html>", "text/html", 500)},
        {"array", Reply::json(ordered_json::array())},
    };
    for (const auto& [label, reply] : replies) {
        server.enqueue(reply);
        const SmartScanResult r = scan();
        // An object that lacks result still gives error but keeps the fields it could read. In the
        // other cases, a wrong type anywhere empties the whole result.
        if (std::string(label) == "no result key") {
            EXPECT_EQ(r.result, "error");
            EXPECT_EQ(r.scanCount, 3); // a readable reply keeps its other fields
        } else {
            expectError(r, label);
        }
    }

    // Without a display there is no fingerprint and no request at all.
    Preferences::instance().remove("smart_qr_device_fingerprint_v3");
    // The fingerprint is needed before any request is made, so with no display and nothing stored,
    // the request count must not change.
    const int before = server.requestCount();
    DisplayInfo::setSourceForTesting([] { return std::optional<DisplayInfo>(); });
    expectError(scan(), "no display");
    EXPECT_EQ(server.requestCount(), before);

    // No connection.
    DisplayInfo::setSourceForTesting([] { return DisplayInfo{QSize(1920, 1080), 1.0}; });
    // Listening on port 0 takes a free port from the system, and closing it at once leaves a port
    // that refuses connections.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    BackendConfig config = BackendConfig::current();
    config.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    BackendConfig::setCurrent(config);
    expectError(scan(), "refused connection");
}

} // namespace

} // namespace lumora_test_unit_foundation_smart_account_service_test
