// The operators' console client against the test server: the exact body of
// each of its operations, and how it reads replies and failures.
#include <QCoroTask>
#include <QTcpServer>
#include <functional>
#include <gtest/gtest.h>

#include "services/backend/console_call.h"
#include "services/backend/developer_service.h"
#include "support/backend_client_test.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"

namespace lumora_test_unit_backendclient_developer_service_test {

namespace {

using D = DeveloperService;
using Reply = TestHttpServer::Reply;
using Run = std::function<void()>;
// Rows that pass this expect no session_token key in the body at all.
const std::optional<QString> kNoToken;
// This token appears in the expected bodies as "session_token":"tok-1".
const std::optional<QString> kTok = QStringLiteral("tok-1");
// Every operation posts to this one path; the reply tests queue their answers on it.
const QString kPath = QStringLiteral("/functions/v1/developer_wallet");

// Waits for the call and drops its result; an exception from the task propagates and fails the
// row.
template <typename T>
void drive(QCoro::Task<T> task)
{
    waitForTask(std::move(task));
}

// The expected body is compared as exact text, so key order and spacing are part of what a row
// checks.
struct BodyRow {
    const char* name;
    Run run;
    const char* body;
};

// No row passes a limit or an offset, so limit 50 for accounts, limit 100 for requests and offset
// 0 come from the client; an empty search is left out of the body, and "ac me" is sent as given.
const BodyRow kBodies[] = {
    {"listAccountsNoTokenNoSearch", [] { drive(D::listAccounts("ORG1", "dev", kNoToken, "")); },
     R"({"action":"list_accounts","org_code":"ORG1","device_code":"dev","limit":50,"offset":0})"},
    {"listAccountsSearch", [] { drive(D::listAccountsChecked("ORG1", "dev", kTok, "ac me")); },
     R"({"action":"list_accounts","org_code":"ORG1","device_code":"dev","session_token":"tok-1","search":"ac me","limit":50,"offset":0})"},
    {"getAccountDetails", [] { drive(D::getAccountDetails("ORG1", "dev", kTok, "ACME1")); },
     R"({"action":"get_account_details","org_code":"ORG1","device_code":"dev","session_token":"tok-1","target_account_code":"ACME1"})"},
    {"getMyPermissions", [] { drive(D::getMyPermissions("ORG1", "dev", kTok)); },
     R"({"action":"get_my_permissions","org_code":"ORG1","device_code":"dev","session_token":"tok-1"})"},
    {"listRequests", [] { drive(D::listRequests("ORG1", "dev", kNoToken, "fulfilled")); },
     R"({"action":"list_requests","org_code":"ORG1","device_code":"dev","status_filter":"fulfilled","limit":100,"offset":0})"},
    {"addBalanceFull",
     [] { drive(D::addBalance("ORG1", "dev", kTok, "ACME1", 5, 100, QStringLiteral("n"), D::BalanceKind::gift)); },
     R"({"action":"add_balance","org_code":"ORG1","device_code":"dev","session_token":"tok-1","target_account_code":"ACME1","qr_amount":5,"scan_amount":100,"notes":"n","balance_kind":"gift"})"},
    {"addBalanceScanOnly",
     [] { drive(D::addBalance("ORG1", "dev", kTok, "ACME1", std::nullopt, 7, std::nullopt, D::BalanceKind::request)); },
     R"({"action":"add_balance","org_code":"ORG1","device_code":"dev","session_token":"tok-1","target_account_code":"ACME1","scan_amount":7,"balance_kind":"request"})"},
    {"deductBalance", [] { drive(D::deductBalance("ORG1", "dev", kTok, "ACME1", 3, std::nullopt, std::nullopt)); },
     R"({"action":"deduct_balance","org_code":"ORG1","device_code":"dev","session_token":"tok-1","target_account_code":"ACME1","qr_amount":3})"},
    {"fulfillRequest", [] { drive(D::fulfillRequest("ORG1", "dev", kTok, "42")); },
     R"({"action":"fulfill_request","org_code":"ORG1","device_code":"dev","session_token":"tok-1","request_id":"42"})"},
    {"rejectRequestWithReason", [] { drive(D::rejectRequest("ORG1", "dev", kTok, "42", QStringLiteral("late"))); },
     R"({"action":"reject_request","org_code":"ORG1","device_code":"dev","session_token":"tok-1","request_id":"42","rejection_reason":"late"})"},
    {"rejectRequestBare", [] { drive(D::rejectRequest("ORG1", "dev", kTok, "42", std::nullopt)); },
     R"({"action":"reject_request","org_code":"ORG1","device_code":"dev","session_token":"tok-1","request_id":"42"})"},
    {"deleteAccount", [] { drive(D::deleteAccount("ORG1", "dev", kTok, "ACME1", "acme1")); },
     R"({"action":"delete_account","org_code":"ORG1","device_code":"dev","session_token":"tok-1","target_account_code":"ACME1","confirm_code":"acme1"})"},
    {"resetAccountPasswordGenerated",
     [] { drive(D::resetAccountPassword("ORG1", "dev", kTok, "ACME1", std::nullopt)); },
     R"({"action":"reset_account_password","org_code":"ORG1","device_code":"dev","session_token":"tok-1","target_account_code":"ACME1"})"},
    {"resetAccountPasswordSent",
     [] { drive(D::resetAccountPassword("ORG1", "dev", kTok, "ACME1", QStringLiteral(" pass "))); },
     R"({"action":"reset_account_password","org_code":"ORG1","device_code":"dev","session_token":"tok-1","target_account_code":"ACME1","new_password":" pass "})"},
    {"getContactSettings", [] { drive(D::getContactSettings("ORG1", "dev", kTok)); },
     R"({"action":"get_contact_settings","org_code":"ORG1","device_code":"dev","session_token":"tok-1"})"},
    {"updateContactSettingsAll",
     [] {
         // Filled in reverse order of the wire keys: the body keeps the wire order.
         D::ContactSettingsUpdate u;
         // The expected body below lists these keys from whatsapp_number to
         // direct_request_enabled, the reverse of the order in which they are set here.
         u.directRequestEnabled = true;
         u.recoveryEmailEnabled = false;
         u.recoveryEmailBody = QStringLiteral("rb");
         u.recoveryEmailSubject = QStringLiteral("rs");
         u.recoveryEmailAddress = QStringLiteral("r@x.y");
         u.recoveryWaEnabled = true;
         u.recoveryWaMessage = QStringLiteral("rm");
         u.recoveryWaNumbers = QStringLiteral("+1 2");
         // The raw string holds a backslash followed by n, so the expected body escapes it as \\n.
         u.emailBody = QStringLiteral(R"(Hi *NAME*\n)");
         u.emailSubject = QStringLiteral("s");
         // The message is JSON text, and it is sent as an escaped string, not as a nested object.
         u.contactMessage = QStringLiteral(R"({"en":"m"})");
         u.emailEnabled = true;
         u.emailAddress = QStringLiteral("e@x.y");
         u.whatsappEnabled = false;
         u.whatsappNumbers = QStringLiteral("+3 4");
         u.whatsappNumber = QStringLiteral("+5");
         drive(D::updateContactSettings("ORG1", "dev", kTok, u));
     },
     R"({"action":"update_contact_settings","org_code":"ORG1","device_code":"dev","session_token":"tok-1",)"
     R"("whatsapp_number":"+5","whatsapp_numbers":"+3 4","whatsapp_enabled":false,"email_address":"e@x.y",)"
     R"("email_enabled":true,"contact_message":"{\"en\":\"m\"}","email_subject":"s","email_body":"Hi *NAME*\\n",)"
     R"("recovery_wa_numbers":"+1 2","recovery_wa_message":"rm","recovery_wa_enabled":true,)"
     R"("recovery_email_address":"r@x.y","recovery_email_subject":"rs","recovery_email_body":"rb",)"
     R"("recovery_email_enabled":false,"direct_request_enabled":true})"},
    {"updateContactSettingsPartial",
     [] {
         // Only emailEnabled is set, so the body carries that one field; with kNoToken it also has
         // no session_token.
         D::ContactSettingsUpdate u;
         u.emailEnabled = false;
         drive(D::updateContactSettings("ORG1", "dev", kNoToken, u));
     },
     R"({"action":"update_contact_settings","org_code":"ORG1","device_code":"dev","email_enabled":false})"},
    {"setMemberPermissions",
     [] {
         // The permissions array keeps the order in which the names are given.
         drive(D::setMemberPermissions("ORG1", "dev", kTok, "MEMBER9", {"delete", "balance"}));
     },
     R"({"action":"set_member_permissions","org_code":"ORG1","device_code":"dev","session_token":"tok-1","target_device_code":"MEMBER9","permissions":["delete","balance"]})"},
    {"setMemberPermissionsNone", [] { drive(D::setMemberPermissions("ORG1", "dev", kTok, "MEMBER9", {})); },
     R"({"action":"set_member_permissions","org_code":"ORG1","device_code":"dev","session_token":"tok-1","target_device_code":"MEMBER9","permissions":[]})"},
    // A listed member goes by its id.
    {"setMemberPermissionsById",
     [] {
         // A member taken from a list is sent by its id alone: the expected body has
         // target_member_id "77", and the device code appears nowhere.
         MemberModel listed;
         listed.id = QStringLiteral("77");
         listed.deviceCode = QStringLiteral("MEMB\u2026a1b2");
         drive(D::setMemberPermissions("ORG1", "dev", kTok, MemberTarget::of(listed), {"contact"}));
     },
     R"({"action":"set_member_permissions","org_code":"ORG1","device_code":"dev","session_token":"tok-1","target_member_id":"77","permissions":["contact"]})"},
    {"redeemQrRequest", [] { drive(D::redeemQrRequest("ORG1", "dev", kTok, "tkn")); },
     R"({"action":"redeem_qr_request","org_code":"ORG1","device_code":"dev","session_token":"tok-1","token":"tkn"})"},
};

// Each row makes one request and checks it; the reply it gets does not matter here.
class DeveloperBodies : public BackendClientTest, public ::testing::WithParamInterface<BodyRow> { };

TEST_P(DeveloperBodies, SendsTheExactBodyToTheConsoleFunction)
{
    GetParam().run();
    // Exactly one request: a retry or a second call would fail here.
    ASSERT_EQ(server.requestCount(), 1);
    const TestHttpServer::Request request = server.lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, kPath);
    // Compared as QString so that a failure prints both bodies in full.
    EXPECT_EQ(QString::fromUtf8(request.body), QString::fromUtf8(GetParam().body));
    // Every console call carries the apikey header with the test configuration's key.
    EXPECT_EQ(request.header("apikey"), "test-anon-key");
}

INSTANTIATE_TEST_SUITE_P(Operations, DeveloperBodies, ::testing::ValuesIn(kBodies),
                         [](const ::testing::TestParamInfo<BodyRow>& info) { return std::string(info.param.name); });

class DeveloperReplies : public BackendClientTest {
protected:
    // Queues a JSON reply for kPath with the given status; answers are used up in the order they
    // are queued.
    void answer(const char* body, int status = 200)
    {
        server.enqueue(kPath, Reply::json(ordered_json::parse(body), status));
    }
    // The body is sent under a JSON content type whether or not it parses, which lets a test feed
    // HTML or broken text.
    void answerRaw(const QByteArray& body, int status = 200)
    {
        server.enqueue(kPath, Reply::text(body, "application/json", status));
    }
    void goOffline()
    {
        // Binds a local port, notes its number and closes it, then points the client there, so
        // that requests find nothing listening at that address.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        BackendConfig config = BackendConfig::current();
        config.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
        BackendConfig::setCurrent(config);
    }
    // The checked account listing with fixed arguments; its ok and message fields tell a refusal
    // apart from an empty list.
    static D::AccountsResult accounts() { return waitForTask(D::listAccountsChecked("O", "d", kTok, "")); }
    // Codes in the order of the rows, so a comparison checks both which rows survived and their
    // order.
    static QStringList codes(const QList<DevAccountModel>& list)
    {
        QStringList out;
        for (const DevAccountModel& a : list)
            out << a.code;
        return out;
    }
};

TEST_F(DeveloperReplies, ReplyObjectsPassUnchangedWhateverTheStatusAndOtherShapesBecomeFailures)
{
    // An error status with an object body is read like any other reply.
    answer(R"({"success":false,"message":"forbidden","extra":1})", 500);
    // A 500 status with an object body comes back as the object itself, extra key included and key
    // order kept.
    EXPECT_EQ(json::dump(waitForTask(D::getMyPermissions("O", "d", kTok))),
              R"({"success":false,"message":"forbidden","extra":1})");

    // A top-level array is not an answer, so the client gives its own unexpected_response failure.
    answer(R"([{"success":true}])");
    EXPECT_EQ(json::dump(waitForTask(D::fulfillRequest("O", "d", kTok, "1"))),
              R"({"success":false,"message":"unexpected_response"})");

    answerRaw("<html>gateway</html>", 502);
    // An HTML 502 fails with some message; it must not be no_internet, because the server was
    // reached.
    const ordered_json notJson = waitForTask(D::rejectRequest("O", "d", kTok, "1", std::nullopt));
    EXPECT_FALSE(ConsoleCall::succeeded(notJson));
    EXPECT_NE(notJson.value("message", std::string()), "");
    EXPECT_NE(notJson.value("message", std::string()), "no_internet");

    // Only a boolean true is success.
    answer(R"({"success":"true","accounts":[{"id":"1","code":"A","name":"a","created_at":"x"}]})");
    // The string "true" is not success, so the rows are dropped even though the reply carries an
    // accounts list.
    const D::AccountsResult textTrue = accounts();
    EXPECT_FALSE(textTrue.ok);
    EXPECT_TRUE(textTrue.rows.isEmpty());
}

TEST_F(DeveloperReplies, NoNetworkIsToldApartAndListsComeBackEmpty)
{
    goOffline();
    // A change made while offline gives a failure object whose message is no_internet.
    EXPECT_EQ(json::dump(
                  waitForTask(D::addBalance("O", "d", kTok, "A", 1, std::nullopt, std::nullopt, D::BalanceKind::gift))),
              R"({"success":false,"message":"no_internet"})");
    // The unchecked lists come back empty, just as an empty listing would; only the checked form
    // below reports no_internet.
    EXPECT_TRUE(waitForTask(D::listAccounts("O", "d", kTok, "")).isEmpty());
    EXPECT_TRUE(waitForTask(D::listRequests("O", "d", kTok, "pending")).isEmpty());
    const D::RequestsResult checked = waitForTask(D::listRequestsChecked("O", "d", kTok, "pending"));
    EXPECT_FALSE(checked.ok);
    EXPECT_EQ(checked.message, QStringLiteral("no_internet"));
    // Account details give no value when offline.
    EXPECT_FALSE(waitForTask(D::getAccountDetails("O", "d", kTok, "A")));

    // Offline, the redeem result is a local failure, not a refusal, and its payload is an empty
    // object.
    const QrRequestResult redeem = waitForTask(D::redeemQrRequest("O", "d", kTok, "t"));
    EXPECT_FALSE(redeem.success);
    EXPECT_TRUE(redeem.isLocalFailure());
    EXPECT_FALSE(redeem.isRefused());
    EXPECT_EQ(redeem.message, QStringLiteral("no_internet"));
    EXPECT_TRUE(redeem.payload.is_object() && redeem.payload.empty());
}

TEST_F(DeveloperReplies, AccountRowsReadTheirWalletsInEveryShapeAndSkipUnreadableRows)
{
    // Rows 4 (no code), 5 (numeric name), 7 (no created_at) and the last (no id) are unreadable;
    // the wallets appear as a list with one entry, an empty list, an object, or not at all.
    answer(R"({"success":true,"accounts":[
        {"id":"1","code":"DEV","name":"Ops","created_at":"2024-01-02T00:00:00.000Z","is_developer":true,
         "wallets":[{"qr_balance":7,"scan_balance":9.8}],"member_count":3,"last_activity":"2024-05-01T10:00:00.000Z"},
        {"id":"2","code":"EMPTYLIST","name":"E","created_at":"c","wallets":[]},
        {"id":"3","code":"OBJ","name":"O","created_at":"c","wallets":{"qr_balance":4,"scan_balance":5}},
        {"id":"4","name":"No code","created_at":"c"},
        {"id":"5","code":"NUMNAME","name":12,"created_at":"c"},
        {"id":"6","code":"NOWALLET","name":"N","created_at":"c","is_developer":"true"},
        {"id":"7","code":"NODATE","name":"D"},
        {"code":"NOID","name":"I","created_at":"c"}
    ]})");
    const D::AccountsResult r = accounts();
    ASSERT_TRUE(r.ok);
    // The readable rows survive in reply order, and the unreadable ones are skipped without
    // failing the list.
    EXPECT_EQ(codes(r.rows), (QStringList{"DEV", "EMPTYLIST", "OBJ", "NOWALLET"}));

    const DevAccountModel& dev = r.rows[0];
    EXPECT_EQ(dev.name, QStringLiteral("Ops"));
    EXPECT_EQ(dev.createdAt, QStringLiteral("2024-01-02T00:00:00.000Z"));
    EXPECT_TRUE(dev.isDeveloper);
    EXPECT_EQ(dev.qrBalance, 7);
    // A scan_balance of 9.8 reads as 9: the fraction is cut off, not rounded.
    EXPECT_EQ(dev.scanBalance, 9);
    EXPECT_EQ(dev.memberCount, 3);
    EXPECT_EQ(dev.lastActivity, QStringLiteral("2024-05-01T10:00:00.000Z"));

    // An empty wallets list reads as zero for both balances.
    EXPECT_EQ(std::pair(r.rows[1].qrBalance, r.rows[1].scanBalance), std::pair(qint64(0), qint64(0)));
    // A wallets object is read directly, giving balances of 4 and 5.
    EXPECT_EQ(std::pair(r.rows[2].qrBalance, r.rows[2].scanBalance), std::pair(qint64(4), qint64(5)));
    // Row 3 is NOWALLET: is_developer given as the string "true" reads as false, a missing
    // member_count as 0, and a missing last_activity as no value.
    EXPECT_FALSE(r.rows[3].isDeveloper);
    EXPECT_EQ(r.rows[3].memberCount, 0);
    EXPECT_FALSE(r.rows[3].lastActivity);

    // A success without "accounts" is an empty list, and an ok one.
    answer(R"({"success":true})");
    const D::AccountsResult none = accounts();
    EXPECT_TRUE(none.ok);
    EXPECT_TRUE(none.rows.isEmpty());

    // A refusal is told apart from an empty list by the checked form only.
    answer(R"({"success":false,"message":"not_developer"})");
    // The same refusal through the checked form keeps the backend's message.
    const D::AccountsResult refused = accounts();
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, QStringLiteral("not_developer"));
}

TEST_F(DeveloperReplies, RequestRowsAreReadInOrderAndABadOneIsSkipped)
{
    // The request with an unreadable date is skipped, and the rest keep reply order even though id
    // 2 is dated later than id 1.
    answer(R"({"success":true,"requests":[
        {"id":"2","account_code":"B","qr_amount":1,"scan_amount":0,"status":"pending","requested_at":"2024-03-01T09:00:00.000Z"},
        {"id":"9","account_code":"C","requested_at":"not a date"},
        {"id":"1","account_code":"A","qr_amount":5,"scan_amount":50,"status":"fulfilled","requested_at":"2024-02-01T09:00:00.000Z"}
    ]})");
    const D::RequestsResult r = waitForTask(D::listRequestsChecked("O", "d", kTok, "pending"));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.rows.size(), 2);
    EXPECT_EQ(r.rows[0].id, QStringLiteral("2"));
    EXPECT_EQ(r.rows[1].id, QStringLiteral("1"));
    EXPECT_EQ(r.rows[1].scanAmount, 50);
    // A status of "fulfilled" makes isFulfilled() true.
    EXPECT_TRUE(r.rows[1].isFulfilled());
}

TEST_F(DeveloperReplies, AccountDetailsTakeTheMemberDateFallbackAndNeedAnAccount)
{
    // added_at wins over created_at, created_at is the fallback, a member with neither gets an
    // empty date, and the member without a device_code is skipped.
    answer(R"({"success":true,"account":{"members":[
        {"id":"1","device_code":"D1","name":"A","role":"admin","added_at":"2024-01-01","created_at":"ignored"},
        {"id":"2","device_code":"D2","name":"B","created_at":"2024-02-02"},
        {"id":"3","device_code":"D3","name":"C"},
        {"id":"4","name":"No device"}
    ],"qr_count":12,"last_activity":null,"recovery_email":"r@x.y","has_password":true}})");
    const std::optional<DevAccountDetails> d = waitForTask(D::getAccountDetails("O", "d", kTok, "A"));
    ASSERT_TRUE(d);
    ASSERT_EQ(d->members.size(), 3);
    EXPECT_EQ(d->members[0].addedAt, QStringLiteral("2024-01-01"));
    EXPECT_EQ(d->members[0].role, QStringLiteral("admin"));
    EXPECT_EQ(d->members[1].addedAt, QStringLiteral("2024-02-02"));
    // A member with no role reads as "read".
    EXPECT_EQ(d->members[1].role, QStringLiteral("read"));
    EXPECT_EQ(d->members[2].addedAt, QString());
    EXPECT_EQ(d->qrCount, 12);
    // A null last_activity gives no value.
    EXPECT_FALSE(d->lastActivity);
    EXPECT_EQ(d->recoveryEmail, QStringLiteral("r@x.y"));
    EXPECT_TRUE(d->hasPassword);

    answer(R"({"success":true})");
    // A success with no account object gives no details.
    EXPECT_FALSE(waitForTask(D::getAccountDetails("O", "d", kTok, "A")));
    answer(R"({"success":true,"account":{}})");
    // An empty account object gives details with empty members, a qrCount of 0 and hasPassword
    // false.
    const std::optional<DevAccountDetails> bare = waitForTask(D::getAccountDetails("O", "d", kTok, "A"));
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->members.isEmpty());
    EXPECT_EQ(bare->qrCount, 0);
    EXPECT_FALSE(bare->hasPassword);
    answer(R"({"success":false,"message":"account_not_found","account":{}})");
    // A refusal gives no details even when it carries an account object.
    EXPECT_FALSE(waitForTask(D::getAccountDetails("O", "d", kTok, "A")));
}

TEST_F(DeveloperReplies, RedeemTellsARefusalFromASuccess)
{
    answer(R"({"success":true,"type":"balance_request","account_code":"ACME1","account_name":"Acme",
               "device_code":"DEV7","payload":{"qr_amount":5,"note":"hi"},"lang":"en","created_at":"x"})");
    const QrRequestResult ok = waitForTask(D::redeemQrRequest("O", "d", kTok, "t"));
    EXPECT_TRUE(ok.success);
    EXPECT_FALSE(ok.isLocalFailure() || ok.isRefused());
    EXPECT_EQ(ok.type, QStringLiteral("balance_request"));
    EXPECT_EQ(ok.accountCode, QStringLiteral("ACME1"));
    EXPECT_EQ(ok.accountName, QStringLiteral("Acme"));
    EXPECT_EQ(ok.deviceCode, QStringLiteral("DEV7"));
    EXPECT_EQ(json::dump(ok.payload), R"({"qr_amount":5,"note":"hi"})");

    // A payload that is no object becomes an empty object, and a missing account_code gives no
    // value; the call still succeeds.
    answer(R"({"success":true,"type":"password_recovery","payload":"not an object"})");
    const QrRequestResult oddPayload = waitForTask(D::redeemQrRequest("O", "d", kTok, "t"));
    EXPECT_TRUE(oddPayload.success);
    EXPECT_TRUE(oddPayload.payload.is_object() && oddPayload.payload.empty());
    EXPECT_FALSE(oddPayload.accountCode);

    answer(R"({"success":false,"message":"already_redeemed","payload":{"x":1}})");
    // A refusal keeps only its message: the payload it carried is dropped and the type is left
    // unset.
    const QrRequestResult used = waitForTask(D::redeemQrRequest("O", "d", kTok, "t"));
    EXPECT_FALSE(used.success);
    EXPECT_TRUE(used.isRefused());
    EXPECT_EQ(used.message, QStringLiteral("already_redeemed"));
    EXPECT_TRUE(used.payload.empty());
    EXPECT_FALSE(used.type);

    // A reply that is no object never reached a verdict of the backend's.
    answer(R"(["already_redeemed"])");
    // An array reply, even one naming a backend message, is a local failure with
    // unexpected_response.
    const QrRequestResult odd = waitForTask(D::redeemQrRequest("O", "d", kTok, "t"));
    EXPECT_TRUE(odd.isLocalFailure());
    EXPECT_EQ(odd.message, QStringLiteral("unexpected_response"));
}

} // namespace

} // namespace lumora_test_unit_backendclient_developer_service_test
