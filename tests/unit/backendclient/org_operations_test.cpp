// The organisation code, member and notification operations against the test
// server: exact request bodies, and how their replies are read.
#include <QCoroTask>
#include <QTimeZone>
#include <functional>
#include <gtest/gtest.h>
#include <time.h>

#include "core/network_errors.h"
#include "models/record_fields.h"
#include "services/backend/smart_account_service.h"
#include "support/backend_client_test.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"

namespace lumora_test_unit_backendclient_org_operations_test {

namespace {

using S = SmartAccountService;
using Reply = TestHttpServer::Reply;
// Passing this empty optional leaves session_token out of the body, as listCodeScansAll and
// addMemberWithoutName expect.
const std::optional<QString> kNoToken;
// Sent as "session_token":"tok-1"; its position differs by operation, last in getNotifications but
// before label in updateCodeClears.
const std::optional<QString> kToken = QStringLiteral("tok-1");

// A member as the list answers it to another device: its id and a masked code.
MemberTarget listedAnn()
{
    // Builds a target the way the member list returns one: the expected bodies show such a target
    // is sent as "target_member_id":"51" with no target_device_code, while a plain string like
    // "dev-ann" goes out as target_device_code.
    MemberModel ann;
    ann.id = QStringLiteral("51");
    // The ellipsis sits in the middle of the code as a masked listing shows it; none of the
    // expected bodies carry this code.
    ann.deviceCode = QStringLiteral("dev-ann\u2026c0de");
    return MemberTarget::of(ann);
}

// Same shape as the key-order table: a unique test name, one call, the function name after
// "/functions/v1/" and the exact compact body.
struct OrgRow {
    const char* name;
    std::function<void()> run;
    const char* path;
    const char* body;
};

// Holds only the three identity fields, so updateCodeNothing expects a body of action, org_code,
// device_code and full_code with no optional keys.
CodeUpdate baseUpdate()
{
    CodeUpdate u;
    u.deviceCode = QStringLiteral("dev");
    u.fullCode = QStringLiteral("ORG1-00042");
    u.orgCode = QStringLiteral("ORG1");
    return u;
}

// Each row's call is run with settleTask; only the single request it sends is checked, not how the
// reply is read.
const OrgRow kOrgRows[] = {
    {"listOrgCodes", [] { settleTask(S::listOrgCodes("dev", "ORG1", kToken)); }, "image_codes",
     R"({"action":"list_org_codes","org_code":"ORG1","device_code":"dev","session_token":"tok-1"})"},
    {"listCodeScansFiltered",
     [] { settleTask(S::listCodeScans("dev", "ORG1-00042", "ORG1", kToken, QStringLiteral("members"))); },
     "image_codes",
     R"({"action":"list_scans","org_code":"ORG1","device_code":"dev","full_code":"ORG1-00042","filter":"members","session_token":"tok-1"})"},
    {"listCodeScansAll",
     [] { settleTask(S::listCodeScans("dev", "ORG1-00042", "ORG1", kNoToken, QStringLiteral("all"))); }, "image_codes",
     R"({"action":"list_scans","org_code":"ORG1","device_code":"dev","full_code":"ORG1-00042"})"},
    {"listCodeScansNone", [] { settleTask(S::listCodeScans("dev", "ORG1-00042", "ORG1")); }, "image_codes",
     R"({"action":"list_scans","org_code":"ORG1","device_code":"dev","full_code":"ORG1-00042"})"},
    {"expireCode", [] { settleTask(S::expireCode("dev", "ORG1-00042", "ORG1", kToken)); }, "image_codes",
     R"({"action":"expire_code","org_code":"ORG1","device_code":"dev","full_code":"ORG1-00042","session_token":"tok-1"})"},
    {"toggleCodeStatus", [] { settleTask(S::toggleCodeStatus("dev", "ORG1-00042", "ORG1", kToken)); }, "image_codes",
     R"({"action":"toggle_status","org_code":"ORG1","device_code":"dev","full_code":"ORG1-00042","session_token":"tok-1"})"},
    {"deleteCode", [] { settleTask(S::deleteCode("dev", "ORG1-00042", "ORG1")); }, "image_codes",
     R"({"action":"delete_code","org_code":"ORG1","device_code":"dev","full_code":"ORG1-00042"})"},
    {"updateCodeClears",
     [] {
         CodeUpdate u = baseUpdate();
         u.sessionToken = kToken;
         // clearLabel wins over the label set below: the body carries "label":null and "ignored"
         // never appears.
         u.clearLabel = true;
         u.label = QStringLiteral("ignored");
         // The two zeros are treated differently: max_total_scans goes out as 0, while a
         // per-device limit of 0 leaves max_scans_per_device out of the body.
         u.maxTotalScans = 0;
         u.maxScansPerDevice = 0;
         // As with the label, clearExpiry wins over the current time set below and sends
         // "expires_at":null.
         u.clearExpiry = true;
         u.expiry = QDateTime::currentDateTimeUtc();
         settleTask(S::updateCode(u));
     },
     "image_codes",
     R"({"action":"update_code","org_code":"ORG1","device_code":"dev","full_code":"ORG1-00042","session_token":"tok-1","label":null,"max_total_scans":0,"expires_at":null})"},
    {"updateCodeValues",
     [] {
         CodeUpdate u = baseUpdate();
         u.label = QStringLiteral("Door");
         u.maxTotalScans = 50;
         u.maxScansPerDevice = 2;
         // 18:00 at UTC+03:00 is 15:00 UTC, so the body carries "2026-07-01T15:00:00.000Z", in UTC
         // with milliseconds.
         u.expiry = QDateTime(QDate(2026, 7, 1), QTime(18, 0), Qt::OffsetFromUTC, 3 * 3600);
         // data_type and data are appended after expires_at; no session token is set here, so that
         // key is absent.
         u.dataType = QStringLiteral("url");
         u.data = ordered_json{{"url", "https://x.test"}};
         settleTask(S::updateCode(u));
     },
     "image_codes",
     R"({"action":"update_code","org_code":"ORG1","device_code":"dev","full_code":"ORG1-00042","label":"Door","max_total_scans":50,"max_scans_per_device":2,"expires_at":"2026-07-01T15:00:00.000Z","data_type":"url","data":{"url":"https://x.test"}})"},
    {"updateCodeNothing", [] { settleTask(S::updateCode(baseUpdate())); }, "image_codes",
     R"({"action":"update_code","org_code":"ORG1","device_code":"dev","full_code":"ORG1-00042"})"},
    {"saveImageCodeBare",
     [] {
         // Unlike updateCode, a save leaves both max keys out when they are 0, still sends an
         // unset label as null and sends notify_on_scan even when it is false.
         CodeSave s;
         s.code = QStringLiteral("ORG1-00042");
         s.data = ordered_json{{"text", "hi"}};
         s.dataType = QStringLiteral("text");
         s.deviceCode = QStringLiteral("dev");
         s.imageUrl = QStringLiteral("http://img/1.png");
         s.maxTotalScans = 0;
         s.maxScansPerDevice = 0;
         s.orgCode = QStringLiteral("ORG1");
         s.visibility = QStringLiteral("private_org");
         settleTask(S::saveImageCode(s));
     },
     "image_codes",
     R"({"action":"save","org_code":"ORG1","device_code":"dev","code":"ORG1-00042","data_type":"text","data":{"text":"hi"},"image_url":"http://img/1.png","label":null,"visibility":"private_org","notify_on_scan":false})"},
    {"generateNextCode", [] { settleTask(S::generateNextCode("dev", "ORG1", kToken)); }, "image_codes",
     R"({"action":"next_code","org_code":"ORG1","device_code":"dev","session_token":"tok-1"})"},
    // The credential keys (organisation, code, its upload token) come before the image.
    {"uploadImage",
     [] {
         // No device is passed: the body expects the fixed device_code "upload", and the bytes
         // "ab" arrive Base64-encoded as "YWI=".
         settleTask(S::uploadImage(IssuedCode{"ORG1-00042", "up-tok"}, "00042_smart.png", QByteArray("ab"), "ORG1"));
     },
     "image_codes",
     R"({"action":"upload_image","org_code":"ORG1","device_code":"upload","code":"ORG1-00042","upload_token":"up-tok","filename":"00042_smart.png","image_base64":"YWI="})"},
    // Members
    {"listMembers", [] { settleTask(S::listMembers("dev", "ORG1", kToken)); }, "members",
     R"({"action":"list","org_code":"ORG1","device_code":"dev","session_token":"tok-1"})"},
    {"addMember", [] { settleTask(S::addMember("dev", QStringLiteral("Ann"), "ORG1", "both", kToken, "dev-ann")); },
     "members",
     R"({"action":"add","org_code":"ORG1","device_code":"dev","target_device_code":"dev-ann","role":"both","name":"Ann","session_token":"tok-1"})"},
    {"addMemberWithoutName", [] { settleTask(S::addMember("dev", std::nullopt, "ORG1", "read", kNoToken, "dev-ann")); },
     "members",
     R"({"action":"add","org_code":"ORG1","device_code":"dev","target_device_code":"dev-ann","role":"read"})"},
    // A listed member is named by its id; a device code still goes whole.
    {"updateMemberRoleView",
     [] { settleTask(S::updateMemberRole("dev", "ORG1", "create", kToken, listedAnn(), false)); }, "members",
     R"({"action":"update","org_code":"ORG1","device_code":"dev","target_member_id":"51","role":"create","can_view_account":false,"session_token":"tok-1"})"},
    {"updateMemberRole", [] { settleTask(S::updateMemberRole("dev", "ORG1", "admin", kNoToken, "dev-ann")); },
     "members",
     R"({"action":"update","org_code":"ORG1","device_code":"dev","target_device_code":"dev-ann","role":"admin"})"},
    {"removeMember", [] { settleTask(S::removeMember("dev", "ORG1", kToken, listedAnn())); }, "members",
     R"({"action":"remove","org_code":"ORG1","device_code":"dev","target_member_id":"51","session_token":"tok-1"})"},
    {"renameMember", [] { settleTask(S::renameMember("dev", "Anna", "ORG1", kNoToken, listedAnn())); }, "members",
     R"({"action":"rename_member","org_code":"ORG1","device_code":"dev","target_member_id":"51","name":"Anna"})"},
    {"renameMemberByCode", [] { settleTask(S::renameMember("dev", "Anna", "ORG1", kNoToken, "dev-ann")); }, "members",
     R"({"action":"rename_member","org_code":"ORG1","device_code":"dev","target_device_code":"dev-ann","name":"Anna"})"},
    {"renameOrg", [] { settleTask(S::renameOrg("dev", "New Name", "ORG1", kToken)); }, "members",
     R"({"action":"rename_org","org_code":"ORG1","device_code":"dev","name":"New Name","session_token":"tok-1"})"},
    // Notifications
    {"getNotifications", [] { settleTask(S::getNotifications("dev", "ORG1", kToken, true)); }, "notifications",
     R"({"action":"list","org_code":"ORG1","device_code":"dev","unread_only":true,"limit":100,"offset":0,"session_token":"tok-1"})"},
    {"getNotificationsAll", [] { settleTask(S::getNotifications("dev", "ORG1")); }, "notifications",
     R"({"action":"list","org_code":"ORG1","device_code":"dev","unread_only":false,"limit":100,"offset":0})"},
    {"getUnreadNotificationsCount", [] { settleTask(S::getUnreadNotificationsCount("dev", "ORG1", kToken)); },
     "notifications", R"({"action":"unread_count","org_code":"ORG1","device_code":"dev","session_token":"tok-1"})"},
    {"markNotificationRead", [] { settleTask(S::markNotificationRead("dev", "17", "ORG1")); }, "notifications",
     R"({"action":"mark_read","org_code":"ORG1","device_code":"dev","notification_id":"17"})"},
    {"markAllNotificationsRead", [] { settleTask(S::markAllNotificationsRead("dev", "ORG1", kToken)); },
     "notifications", R"({"action":"mark_all","org_code":"ORG1","device_code":"dev","session_token":"tok-1"})"},
    {"deleteNotification", [] { settleTask(S::deleteNotification("dev", "17", "ORG1", kToken)); }, "notifications",
     R"({"action":"delete","org_code":"ORG1","device_code":"dev","notification_id":"17","session_token":"tok-1"})"},
};

// Adds nothing to BackendClientTest; the parameter carries all that varies between cases.
class OrgKeyOrder : public BackendClientTest, public ::testing::WithParamInterface<OrgRow> { };

// Lighter than the key-order test: it checks path, body and apikey, not the method or the header
// order.
TEST_P(OrgKeyOrder, SendsTheExactBody)
{
    GetParam().run();
    ASSERT_EQ(server.requestCount(), 1);
    const TestHttpServer::Request request = server.lastRequest();
    EXPECT_EQ(request.path, QStringLiteral("/functions/v1/") + QLatin1String(GetParam().path));
    EXPECT_EQ(QString::fromUtf8(request.body), QString::fromUtf8(GetParam().body));
    EXPECT_EQ(request.header("apikey"), "test-anon-key");
}

INSTANTIATE_TEST_SUITE_P(Operations, OrgKeyOrder, ::testing::ValuesIn(kOrgRows),
                         [](const ::testing::TestParamInfo<OrgRow>& info) { return std::string(info.param.name); });

// Runs the test body with the local zone at UTC+03:00 (no daylight saving).
class AtUtcPlusThree : public BackendClientTest {
protected:
    // Keeps the previous TZ value and whether it was set at all, since qgetenv returns an empty
    // array both for an unset and for an empty variable.
    AtUtcPlusThree()
        : m_saved(qgetenv("TZ"))
        , m_had(qEnvironmentVariableIsSet("TZ"))
    {
        // In the tz database the Etc/GMT signs are inverted, so Etc/GMT-3 is UTC+03:00; tzset
        // makes the C library reread TZ at once rather than keep the old zone.
        qputenv("TZ", "Etc/GMT-3");
        tzset();
    }
    ~AtUtcPlusThree() override
    {
        // Restores TZ exactly, unsetting it again when it was unset before, then calls tzset so
        // later tests see the original zone.
        if (m_had)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_saved;
    bool m_had;
};

// The same local wall time must come out as one UTC instant from both save and update.
TEST_F(AtUtcPlusThree, ALocalExpiryIsSentInUtcBySaveAndUpdate)
{
    // 18:00 local at +03:00 is 15:00 UTC, the instant both requests must carry.
    const QDateTime local(QDate(2026, 7, 1), QTime(18, 0), Qt::LocalTime);
    // Guards the setup: if the environment change did not reach local time, the body comparisons
    // below would fail for the wrong reason.
    ASSERT_EQ(local.offsetFromUtc(), 3 * 3600);
    // Fields not set here still appear in the body, as empty strings or an empty data object, as
    // the expected save body shows.
    CodeSave s;
    s.code = QStringLiteral("ORG1-00042");
    s.expiry = local;
    s.label = QStringLiteral("Gate");
    s.maxTotalScans = 5;
    s.maxScansPerDevice = 1;
    s.notifyOnScan = true;
    s.sessionToken = kToken;
    // A success reply lets the save finish; a refused save raises instead, as the creation-step
    // test shows.
    server.enqueue(Reply::json({{"success", true}}));
    waitForTask(S::saveImageCode(s));
    // session_token sits after visibility here and is followed by the two limits, the UTC expiry
    // and notify_on_scan.
    EXPECT_EQ(
        server.lastRequest().body,
        R"({"action":"save","org_code":"","device_code":"","code":"ORG1-00042","data_type":"","data":{},"image_url":"","label":"Gate","visibility":"","session_token":"tok-1","max_total_scans":5,"max_scans_per_device":1,"expires_at":"2026-07-01T15:00:00.000Z","notify_on_scan":true})");

    CodeUpdate u = baseUpdate();
    u.expiry = local;
    waitForTask(S::updateCode(u));
    // Only expires_at is read from the parsed update body; the rest of its shape is pinned by the
    // table above.
    EXPECT_EQ(server.lastRequest().json()["expires_at"], "2026-07-01T15:00:00.000Z");
}

// Fixture for reading replies: each answer queues one reply, consumed by the next call.
class OrgReplies : public BackendClientTest {
protected:
    // Parsing into ordered_json keeps the reply's keys in their written order; the text must be
    // valid JSON or the parse throws.
    void answer(const char* body) { server.enqueue(Reply::json(ordered_json::parse(body))); }
};

TEST_F(OrgReplies, CodeListsAndScans)
{
    // Numbers are read loosely: seq_number 12.9 becomes 12 and scan_count 3.0 becomes 3, and an
    // entry without full_code is still accepted.
    answer(R"({"success":true,"codes":[{"full_code":"ORG1-00042"},{"seq_number":12.9,"scan_count":3.0}]})");
    const std::optional<QList<OrgCodeModel>> codes = waitForTask(S::listOrgCodes("dev", "ORG1"));
    ASSERT_TRUE(codes);
    ASSERT_EQ(codes->size(), 2);
    EXPECT_EQ(codes->at(1).seqNumber, 12);
    EXPECT_EQ(codes->at(1).scanCount, 3);
    // One entry with an unreadable created_at fails the whole list, giving no value rather than a
    // shorter list.
    answer(R"({"success":true,"codes":[{"full_code":"A"},{"created_at":"not a date"}]})");
    EXPECT_FALSE(waitForTask(S::listOrgCodes("dev", "ORG1")));
    // A success with no codes key is an empty list, not a failure.
    answer(R"({"success":true})");
    const std::optional<QList<OrgCodeModel>> empty = waitForTask(S::listOrgCodes("dev", "ORG1"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
    // success false yields no value even when a codes array is present.
    answer(R"({"success":false,"codes":[]})");
    EXPECT_FALSE(waitForTask(S::listOrgCodes("dev", "ORG1")));

    // An empty country is left out of locationDisplay, and the empty entry takes the defaults
    // result "success" and method "app".
    answer(R"({"success":true,"scans":[{"device_code":"d1","city":"Izmir","country":""},{}]})");
    const ListCodeScansResult scans = waitForTask(S::listCodeScans("dev", "ORG1-00042", "ORG1"));
    EXPECT_TRUE(scans.success);
    ASSERT_EQ(scans.scans.size(), 2);
    EXPECT_EQ(scans.scans[0].locationDisplay(), QStringLiteral("Izmir"));
    EXPECT_EQ(scans.scans[1].result, QStringLiteral("success"));
    EXPECT_EQ(scans.scans[1].method, QStringLiteral("app"));
    // A failed load differs from an empty log.
    answer(R"({"success":true,"scans":[]})");
    const ListCodeScansResult none = waitForTask(S::listCodeScans("dev", "ORG1-00042", "ORG1"));
    EXPECT_TRUE(none.success);
    EXPECT_TRUE(none.scans.isEmpty());
    // A single unreadable scanned_at, or success false, marks the load failed and drops every
    // scan, even readable ones.
    for (const char* failed : {R"({"success":true,"scans":[{"scanned_at":"later"}]})",
                               R"({"success":false,"scans":[{"device_code":"d1"}]})"}) {
        answer(failed);
        const ListCodeScansResult result = waitForTask(S::listCodeScans("dev", "ORG1-00042", "ORG1"));
        EXPECT_FALSE(result.success) << failed;
        EXPECT_TRUE(result.scans.isEmpty()) << failed;
    }
    // A non-JSON error page is reported as a failed load rather than raised.
    server.enqueue(Reply::text("<html/>", "text/html", 502));
    EXPECT_FALSE(waitForTask(S::listCodeScans("dev", "ORG1-00042", "ORG1")).success);
}

TEST_F(OrgReplies, ExpireToggleDeleteAndUpdate)
{
    // Each case pairs a reply with the success flag and refund it must give: 2.0 reads as 2, a
    // failure reports 0 even with scans_refunded 5, and the string "true" is not taken as success.
    const struct {
        const char* reply;
        bool success;
        qint64 refunded;
    } expiries[] = {
        {R"({"success":true,"scans_refunded":2.0})", true, 2},
        {R"({"success":true})", true, 0},
        {R"({"success":false,"scans_refunded":5})", false, 0},
        {R"({"success":false,"message":"not_expired"})", false, 0},
        {R"({"success":"true","scans_refunded":3})", false, 0},
    };
    for (const auto& c : expiries) {
        answer(c.reply);
        const ExpireCodeResult r = waitForTask(S::expireCode("dev", "F", "O"));
        EXPECT_EQ(r.success, c.success) << c.reply;
        EXPECT_EQ(r.refunded, c.refunded) << c.reply;
    }
    // The error page also gives a failed result without raising.
    server.enqueue(Reply::text("<html/>", "text/html", 502));
    EXPECT_FALSE(waitForTask(S::expireCode("dev", "F", "O")).success);

    // A success without new_status gives no status; only a reply that names one yields it, here
    // "paused".
    answer(R"({"success":true})");
    EXPECT_EQ(waitForTask(S::toggleCodeStatus("dev", "F", "O")), std::nullopt);
    answer(R"({"success":true,"new_status":"paused"})");
    EXPECT_EQ(waitForTask(S::toggleCodeStatus("dev", "F", "O")), QStringLiteral("paused"));
    // The error page also gives no status, so an empty result alone does not tell a failure from a
    // reply without new_status.
    server.enqueue(Reply::text("<html/>", "text/html", 502));
    EXPECT_EQ(waitForTask(S::toggleCodeStatus("dev", "F", "O")), std::nullopt);

    answer(R"({"success":true})");
    EXPECT_TRUE(waitForTask(S::deleteCode("dev", "F", "O")).success);
    // Only the boolean true counts; "yes" is a failure.
    answer(R"({"success":"yes"})");
    EXPECT_FALSE(waitForTask(S::deleteCode("dev", "F", "O")).success);

    // qr_balance 4.0 is read as 4; the scan balance stays empty when the reply has none, and a
    // success carries no error text.
    answer(R"({"success":true,"qr_balance":4.0})");
    const UpdateCodeResult ok = waitForTask(S::updateCode(baseUpdate()));
    EXPECT_FALSE(ok.error);
    EXPECT_EQ(ok.qrBalance, 4);
    EXPECT_FALSE(ok.scanBalance);
    // A refusal without message reports "unknown_error"; with one, the message itself becomes the
    // error.
    answer(R"({"success":false})");
    EXPECT_EQ(waitForTask(S::updateCode(baseUpdate())).error, QStringLiteral("unknown_error"));
    answer(R"({"success":false,"message":"insufficient_qr_balance"})");
    EXPECT_EQ(waitForTask(S::updateCode(baseUpdate())).error, QStringLiteral("insufficient_qr_balance"));
    // A JSON array instead of an object is reported as "network_error", not as a refusal.
    server.enqueue(Reply::text("[]", "application/json"));
    EXPECT_EQ(waitForTask(S::updateCode(baseUpdate())).error, QStringLiteral("network_error"));
}

TEST_F(OrgReplies, CreationStepsRaiseWithTheTextTheCreatorReads)
{
    // Returns the what() text of a CodeCreationError, or "(no error)" when the call succeeds so a
    // missing raise shows as a mismatch; other exceptions are not caught and fail the test.
    auto raisedText = [](auto task) -> std::string {
        try {
            waitForTask(std::move(task));
        } catch (const CodeCreationError& e) {
            return e.what();
        }
        return "(no error)";
    };
    answer(R"({"success":true,"code":"ORG1-00007","upload_token":"tok-7"})");
    const IssuedCode issued = waitForTask(S::generateNextCode("dev", "ORG1"));
    EXPECT_EQ(issued.fullCode, QStringLiteral("ORG1-00007"));
    EXPECT_EQ(issued.uploadToken, QStringLiteral("tok-7"));
    // message is preferred over error when both are present.
    answer(R"({"success":false,"message":"insufficient_qr_balance","error":"e"})");
    EXPECT_EQ(raisedText(S::generateNextCode("dev", "ORG1")), "insufficient_qr_balance");
    // error is used when there is no message, and "next_code_failed" when there is neither.
    answer(R"({"success":false,"error":"x"})");
    EXPECT_EQ(raisedText(S::generateNextCode("dev", "ORG1")), "x");
    answer(R"({"success":false})");
    EXPECT_EQ(raisedText(S::generateNextCode("dev", "ORG1")), "next_code_failed");

    answer(R"({"success":true,"url":"http://img/x.png"})");
    EXPECT_EQ(waitForTask(S::uploadImage(IssuedCode{"C", "t"}, "f.png", "png", "ORG1")),
              QStringLiteral("http://img/x.png"));
    // Upload refusals put the prefix "Upload failed: " before the server's message.
    answer(R"({"success":false,"message":"too_large"})");
    EXPECT_EQ(raisedText(S::uploadImage(IssuedCode{"C", "t"}, "f.png", "png", "ORG1")), "Upload failed: too_large");
    // A body the server timed out is a time-out of the call, not a refusal of the upload.
    answer(R"({"success":false,"message":"timeout"})");
    // The catch accepts a BackendError only, and its kind must then be TimedOut.
    try {
        waitForTask(S::uploadImage(IssuedCode{"C", "t"}, "f.png", "png", "ORG1"));
        ADD_FAILURE() << "a timed-out upload answered";
    } catch (const BackendError& e) {
        EXPECT_EQ(e.kind(), BackendError::Kind::TimedOut);
    }

    // Save refusals use the message as is, with "save_failed" when none is given; an empty
    // CodeSave is enough since only the reply matters here.
    answer(R"({"success":false})");
    EXPECT_EQ(raisedText(S::saveImageCode(CodeSave{})), "save_failed");
    answer(R"({"success":false,"message":"code_taken"})");
    EXPECT_EQ(raisedText(S::saveImageCode(CodeSave{})), "code_taken");
    // Transport failures reach the caller as they were raised.
    server.enqueue(Reply::text("<html/>", "text/html", 502));
    // The 502 page is raised as some std::exception; the check does not require it to be a
    // CodeCreationError.
    EXPECT_THROW(waitForTask(S::saveImageCode(CodeSave{})), std::exception);
}

TEST_F(OrgReplies, MembersAndNotifications)
{
    // Unlike code and notification lists, a member list reply without a members key gives no
    // value.
    answer(R"({"success":true})");
    EXPECT_FALSE(waitForTask(S::listMembers("dev", "O")));
    // The member with no role defaults to "read".
    answer(R"({"success":true,"members":[{"id":"1","role":"admin"},{"name":"B"}]})");
    const std::optional<QList<MemberModel>> members = waitForTask(S::listMembers("dev", "O"));
    ASSERT_TRUE(members);
    ASSERT_EQ(members->size(), 2);
    EXPECT_EQ(members->at(1).role, QStringLiteral("read"));
    // A role that is not a string fails the whole list.
    answer(R"({"success":true,"members":[{"role":5}]})");
    EXPECT_FALSE(waitForTask(S::listMembers("dev", "O")));

    // A refusal keeps the server's message and has no member.
    answer(R"({"success":false,"message":"member_exists"})");
    const AddMemberResult refused = waitForTask(S::addMember("dev", std::nullopt, "O", "read", kNoToken, "t"));
    EXPECT_FALSE(refused.success);
    EXPECT_FALSE(refused.member);
    EXPECT_EQ(refused.message, QStringLiteral("member_exists"));
    answer(R"({"success":true,"member":{"device_code":"t","role":"both"}})");
    const AddMemberResult added = waitForTask(S::addMember("dev", std::nullopt, "O", "both", kNoToken, "t"));
    EXPECT_TRUE(added.success);
    ASSERT_TRUE(added.member);
    EXPECT_EQ(added.member->role, QStringLiteral("both"));
    // A member that is not an object turns an otherwise successful reply into a failure with
    // message "error".
    answer(R"({"success":true,"member":"t"})");
    const AddMemberResult broken = waitForTask(S::addMember("dev", std::nullopt, "O", "both", kNoToken, "t"));
    EXPECT_EQ(broken.message, QStringLiteral("error"));
    EXPECT_FALSE(broken.success);

    // Without new_name the rename gives no value; with it, the server's name "N2" is returned, not
    // the "N" that was sent.
    answer(R"({"success":true})");
    EXPECT_EQ(waitForTask(S::renameOrg("dev", "N", "O")), std::nullopt);
    answer(R"({"success":true,"new_name":"N2"})");
    EXPECT_EQ(waitForTask(S::renameOrg("dev", "N", "O")), QStringLiteral("N2"));

    // A missing notifications key is an empty list, while one unreadable created_at fails the
    // whole list.
    answer(R"({"success":true})");
    const std::optional<QList<OrgNotificationModel>> none = waitForTask(S::getNotifications("dev", "O"));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());
    answer(R"({"success":true,"notifications":[{"id":"1"},{"created_at":"never"}]})");
    EXPECT_FALSE(waitForTask(S::getNotifications("dev", "O")));

    // The count is read whatever success says, 4.0 reads as 4, and a missing count gives 0.
    answer(R"({"count":4.0})");
    EXPECT_EQ(waitForTask(S::getUnreadNotificationsCount("dev", "O")), 4);
    answer(R"({"success":false,"count":2})");
    EXPECT_EQ(waitForTask(S::getUnreadNotificationsCount("dev", "O")), 2);
    answer(R"({"success":true})");
    EXPECT_EQ(waitForTask(S::getUnreadNotificationsCount("dev", "O")), 0);

    // These give only whether the reply's success is the boolean true; "success":1 is refused too.
    answer(R"({"success":true})");
    EXPECT_TRUE(waitForTask(S::markNotificationRead("dev", "1", "O")));
    answer(R"({"success":false})");
    EXPECT_FALSE(waitForTask(S::deleteNotification("dev", "1", "O")));
    answer(R"({"success":1})");
    EXPECT_FALSE(waitForTask(S::removeMember("dev", "O", kNoToken, "t")));
}

TEST(OrgCodeRecord, DefaultsShortIdsAndItsMap)
{
    // Taken before parsing so a missing created_at can be checked to default to a time no earlier
    // than this.
    const QDateTime before = QDateTime::currentDateTime();
    // A record holding only full_code: active, private_org, no scans, first edit.
    const OrgCodeModel bare = OrgCodeModel::fromJson(ordered_json::parse(R"({"full_code":"KX7PQ2MZ-00042"})"));
    EXPECT_TRUE(bare.isActive());
    EXPECT_EQ(bare.visibility, QStringLiteral("private_org"));
    EXPECT_EQ(bare.scanCount, 0);
    EXPECT_TRUE(bare.isFirstEdit);
    EXPECT_GE(bare.createdAt, before);
    // The sequence part is the text after the dash, "00042", and with no label it also serves as
    // the display name.
    EXPECT_EQ(bare.seqPart(), QStringLiteral("00042"));
    EXPECT_EQ(bare.displayName(), QStringLiteral("00042"));

    OrgCodeModel c;
    c.createdAt = before;
    // With neither full code nor label, the display name is empty.
    EXPECT_EQ(c.displayName(), QString());
    // Without a full code, seqNumber is zero-padded to four digits, 7 giving "0007", while 12345
    // keeps all five.
    c.seqNumber = 7;
    EXPECT_EQ(c.seqPart(), QStringLiteral("0007"));
    c.seqNumber = 12345;
    EXPECT_EQ(c.seqPart(), QStringLiteral("12345"));
    // A non-empty full code takes precedence over seqNumber; with no dash the whole code is the
    // part.
    c.fullCode = QStringLiteral("NODASH");
    EXPECT_EQ(c.seqPart(), QStringLiteral("NODASH"));
    // A label made of a space is used as is, not trimmed away.
    c.label = QStringLiteral(" ");
    EXPECT_EQ(c.displayName(), QStringLiteral(" "));

    // An unreadable expires_at is dropped without error, so isExpired is false though the status
    // says expired; an unreadable created_at or a label of the wrong type raises RecordError.
    const OrgCodeModel lenient = OrgCodeModel::fromJson(
        ordered_json::parse(R"({"expires_at":"soon","created_at":"2026-01-02T03:04:05.678Z","status":"expired"})"));
    EXPECT_FALSE(lenient.expiresAt);
    EXPECT_TRUE(lenient.isExpiredStatus());
    EXPECT_FALSE(lenient.isExpired());
    EXPECT_THROW(OrgCodeModel::fromJson(ordered_json::parse(R"({"created_at":"soon"})")), RecordError);
    EXPECT_THROW(OrgCodeModel::fromJson(ordered_json::parse(R"({"label":5})")), RecordError);

    // The round trip writes the full set of keys in a fixed order, nulls and defaults included,
    // and moves the +03:00 expiry to UTC: midnight on 1 February at +03:00 is 21:00 on 31 January.
    const OrgCodeModel row = OrgCodeModel::fromJson(ordered_json::parse(
        R"({"id":"9","full_code":"KX7PQ2MZ-00042","org_code":"KX7PQ2MZ","seq_number":42,"data_type":"url",)"
        R"("data":{"url":"https://x.test"},"created_at":"2026-01-02T03:04:05.678Z",)"
        R"("expires_at":"2026-02-01T00:00:00+03:00","max_total_scans":5})"));
    EXPECT_EQ(row.toJson().dump(),
              R"({"id":"9","full_code":"KX7PQ2MZ-00042","org_code":"KX7PQ2MZ","seq_number":42,"label":null,)"
              R"("data_type":"url","data":{"url":"https://x.test"},"image_url":null,"scan_count":0,"status":"active",)"
              R"("visibility":"private_org","creator_device_code":null,"creator_name":null,)"
              R"("created_at":"2026-01-02T03:04:05.678Z","max_total_scans":5,"max_scans_per_device":null,)"
              R"("scans_remaining":null,"scan_balance_used":0,"is_first_edit":true,)"
              R"("expires_at":"2026-01-31T21:00:00.000Z","last_scanned_at":null,"deletion_scheduled_at":null})");
    EXPECT_TRUE(row.isExpired());
}

TEST(ScanLogRecord, DefaultsAndLocation)
{
    // Missing result and method take "success" and "app"; with neither city nor country the
    // location is empty.
    const ScanLogModel s = ScanLogModel::fromJson(ordered_json::parse(R"({"same_device_codes":["a","b"]})"));
    EXPECT_EQ(s.result, QStringLiteral("success"));
    EXPECT_EQ(s.method, QStringLiteral("app"));
    EXPECT_EQ(s.sameDeviceCodes, (QStringList{"a", "b"}));
    EXPECT_EQ(s.locationDisplay(), QString());
    ScanLogModel both = s;
    both.city = QStringLiteral("Izmir");
    both.country = QStringLiteral("TR");
    // Both parts join with ", "; an empty city leaves the country alone.
    EXPECT_EQ(both.locationDisplay(), QStringLiteral("Izmir, TR"));
    both.city = QString();
    EXPECT_EQ(both.locationDisplay(), QStringLiteral("TR"));
    // same_device_codes must be an array; a string raises RecordError.
    EXPECT_THROW(ScanLogModel::fromJson(ordered_json::parse(R"({"same_device_codes":"a"})")), RecordError);
    const ScanLogModel dated = ScanLogModel::fromJson(ordered_json::parse(R"({"scanned_at":"2026-01-02T03:04:05Z"})"));
    // A timestamp sent with a Z suffix is held with a local-time spec.
    EXPECT_EQ(dated.scannedAt.timeSpec(), Qt::LocalTime);
}

} // namespace

} // namespace lumora_test_unit_backendclient_org_operations_test
