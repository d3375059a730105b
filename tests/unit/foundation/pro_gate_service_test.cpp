/*
 * Checks how ProGateService turns the backend's "pro_section" setting into an open or closed state
 * and keeps that state in preferences under "pro_section_open_v1". Each test resets the service,
 * seeds it from preferences through loadLocal or setLocal, fetches the setting with refresh over
 * the fake HTTP server, and reads the outcome with isOpen. stateFromSetting is the parser on its
 * own: it yields nothing for text it cannot use, and the tests show that such values leave the
 * state as it was. A separate test covers AdminAdsService::getSetting, which returns the raw value
 * from the first returned row.
 */
#include <QCoroTask>
#include <gtest/gtest.h>

#include "core/preferences.h"
#include "services/backend/admin_ads_service.h"
#include "services/backend/pro_gate_service.h"
#include "support/backend_client_test.h"
#include "support/wait_for_task.h"

namespace lumora_test_unit_foundation_pro_gate_service_test {

namespace {

using Reply = TestHttpServer::Reply;

class ProGateServiceTest : public BackendClientTest {
protected:
    // Resetting in both constructor and destructor keeps the service's static state from leaking
    // in from an earlier test or out to a later one.
    ProGateServiceTest() { ProGateService::resetForTesting(); }
    ~ProGateServiceTest() override { ProGateService::resetForTesting(); }

    // The backend answers "pro_section" with `value` in its "value" column.
    void setting(const ordered_json& value)
    {
        // The test decides whether the value column holds a JSON string or a raw JSON value, so
        // both shapes of backend answer can be exercised.
        server.route("/rest/v1/app_settings", Reply::json(ordered_json::array({{{"value", value}}})));
    }
    // waitForTask blocks until the coroutine finishes, so the assertions that follow see the final
    // state.
    static void refresh() { waitForTask(ProGateService::refresh()); }
    // An empty optional means nothing was ever stored, as on a fresh install.
    static std::optional<bool> stored() { return Preferences::instance().getBool("pro_section_open_v1"); }
    static QString getSetting(const QString& key) { return waitForTask(AdminAdsService::getSetting(key)); }
};

TEST_F(ProGateServiceTest, SettingParsingTable)
{
    // Only an object whose "enabled" is the JSON boolean false closes the section. Any other
    // object reads as open, including a string "false", 0 or null. Anything that is not a
    // parseable object gives nullopt. For example, {"enabled":"false"} holds a string, so it
    // yields true.
    const std::pair<const char*, std::optional<bool>> cases[] = {
        {R"({"enabled":false})", false},
        {R"({"enabled":false,"note":"maintenance"})", false},
        {R"({"enabled":true})", true},
        {R"({})", true},
        {R"({"enabled":"false"})", true},
        {R"({"enabled":0})", true},
        {R"({"enabled":null})", true},
        {R"([false])", std::nullopt},
        {R"(5)", std::nullopt},
        {R"(false)", std::nullopt},
        {R"("x")", std::nullopt},
        {R"({"enabled":)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(ProGateService::stateFromSetting(QString::fromUtf8(value)), expected) << value;
}

TEST_F(ProGateServiceTest, ClosedByTheBackendStaysClosedAcrossARestart)
{
    // With nothing stored, loadLocal leaves the section open.
    ProGateService::loadLocal();
    EXPECT_TRUE(ProGateService::isOpen());

    setting(R"({"enabled":false})");
    refresh();
    EXPECT_FALSE(ProGateService::isOpen());
    EXPECT_EQ(stored(), false);
    // The refresh asks for the single row keyed pro_section, and only its value column.
    EXPECT_EQ(server.lastRequest().query, "key=eq.pro_section&select=value");

    // Next start without network: closed before any refresh.
    data.simulateRestart();
    // Dropping the in-memory state means the closed reading below can only come from the stored
    // preference.
    ProGateService::resetForTesting();
    ProGateService::loadLocal();
    EXPECT_FALSE(ProGateService::isOpen());
    BackendConfig config = BackendConfig::current();
    // The connection to loopback port 1 fails, and that failed refresh must keep the stored closed
    // state instead of falling back to open.
    config.baseUrl = QStringLiteral("http://127.0.0.1:1");
    BackendConfig::setCurrent(config);
    refresh();
    EXPECT_FALSE(ProGateService::isOpen());

    // A later refresh that reads an open state opens it again.
    config.baseUrl = server.baseUrl();
    BackendConfig::setCurrent(config);
    setting(R"({"enabled":true})");
    refresh();
    EXPECT_TRUE(ProGateService::isOpen());
    EXPECT_EQ(stored(), true);
}

TEST_F(ProGateServiceTest, UnusableSettingsChangeNothing)
{
    // setLocal(false) closes the section and stores false. That is the baseline every unusable
    // value below must leave untouched.
    ProGateService::setLocal(false);
    // Each value is sent raw: the strings are unparseable or not objects, and nullptr puts JSON
    // null in the value column.
    const ordered_json values[] = {"[1,2]", "7", "not json", "", nullptr};
    for (const ordered_json& v : values) {
        setting(v);
        refresh();
        EXPECT_FALSE(ProGateService::isOpen()) << v.dump();
        EXPECT_EQ(stored(), false) << v.dump();
    }
    // A usable open value behind status 500 is still rejected; the status alone decides.
    server.route("/rest/v1/app_settings", Reply::json(ordered_json::array({{{"value", R"({"enabled":true})"}}}), 500));
    refresh();
    EXPECT_FALSE(ProGateService::isOpen());
}

TEST_F(ProGateServiceTest, FreshInstallWithUnreachableBackendIsOpen)
{
    // On a fresh install with an unreachable backend, the section stays open and no choice is
    // written to preferences.
    BackendConfig config = BackendConfig::current();
    config.baseUrl = QStringLiteral("http://127.0.0.1:1");
    BackendConfig::setCurrent(config);
    ProGateService::loadLocal();
    refresh();
    EXPECT_TRUE(ProGateService::isOpen());
    EXPECT_FALSE(stored().has_value());
}

TEST_F(ProGateServiceTest, GetSettingReadsTheFirstRowsValue)
{
    // Non-string values come back as their compact JSON text (12, true, an object), and only the
    // first row counts. A null, a missing key, an empty array, an object in place of the array, a
    // non-2xx status or a non-JSON body all give an empty string.
    const std::pair<Reply, const char*> cases[] = {
        {Reply::json(ordered_json::array({{{"value", R"({"enabled":false})"}}})), R"({"enabled":false})"},
        {Reply::json(ordered_json::array({{{"value", " spaced "}}, {{"value", "second"}}})), " spaced "},
        {Reply::json(ordered_json::array({{{"value", {{"enabled", false}}}}})), R"({"enabled":false})"},
        {Reply::json(ordered_json::array({{{"value", 12}}})), "12"},
        {Reply::json(ordered_json::array({{{"value", true}}})), "true"},
        {Reply::json(ordered_json::array({{{"value", nullptr}}})), ""},
        {Reply::json(ordered_json::array({ordered_json::object()})), ""},
        {Reply::json(ordered_json::array()), ""},
        {Reply::json(ordered_json::object({{"value", "x"}})), ""},
        {Reply::json(ordered_json::array({{{"value", "x"}}}), 404), ""},
        {Reply::text("<html>oops</html>", "text/html"), ""},
    };
    for (const auto& [reply, expected] : cases) {
        server.enqueue(reply);
        EXPECT_EQ(getSetting("pro_section"), QString::fromUtf8(expected)) << reply.body.toStdString();
    }

    // The key names one row, whatever characters it holds.
    server.clearRequests();
    // The key is percent-encoded in the query, so &, space and # stay part of the filter value
    // instead of splitting or ending the query.
    EXPECT_EQ(getSetting("a&b c#d"), QString());
    ASSERT_EQ(server.requestCount(), 1);
    const auto request = server.lastRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.query, "key=eq.a%26b%20c%23d&select=value");
    EXPECT_EQ(request.header("apikey"), "test-anon-key");
}

} // namespace

} // namespace lumora_test_unit_foundation_pro_gate_service_test
