// Every account, wallet and slot operation against the test server: the exact
// body text it sends, the path and the shared headers in order.
#include <QCoroTask>
#include <functional>
#include <gtest/gtest.h>

#include "core/preferences.h"
#include "services/backend/account_slot_service.h"
#include "services/backend/pro_gate_service.h"
#include "services/backend/smart_account_service.h"
#include "support/backend_client_test.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"

namespace lumora_test_unit_backendclient_key_order_test {

namespace {

using S = SmartAccountService;
using Run = std::function<void()>;
// An empty optional; rows that pass it expect the matching key to be left out of the body
// entirely, as sendPasswordResetOtpWithoutDevice has no device_code, whereas an empty string such
// as the email in verifyResetOtpWithoutDevice is still sent as "".
const std::optional<QString> kNone;
// Each row that passes this token expects it in the body as "session_token":"tok-1"; the
// WithoutToken rows pin the same body with that key gone.
const QString kTok = QStringLiteral("tok-1");

// One table entry per operation; the suite names each instance after name, so each name must be
// unique and use only letters, digits and underscores as GoogleTest requires.
struct Row {
    const char* name;
    // Performs one backend call; the test then asserts that exactly one request reached the
    // server.
    Run run;
    // Function name only: the test prefixes "/functions/v1/", so "wallet" must arrive as
    // "/functions/v1/wallet".
    const char* path;
    // Compact JSON text compared as a whole string, so key order, the absence of spaces, null
    // versus missing keys and number forms such as 100 versus 100.0 all have to match.
    const char* body;
};

// Runs a task to completion; its result is not looked at here.
template <typename T>
void drive(QCoro::Task<T> task)
{
    // Lets each row's lambda run a call of any result type through the same helper; only the
    // request the call puts on the wire is checked afterwards.
    waitForTask(std::move(task));
}

// Key order in the expected bodies follows the service, not the argument order:
// createRecoveryRequest gets "ORG1" last yet sends identifier first, and device_code, passed
// first, comes after email.
const Row kRows[] = {
    // Accounts
    {"auth", [] { drive(S::auth("dev", "ORG1", "ORG1", "pw")); }, "account_auth",
     R"({"identifier":"ORG1","device_code":"dev","device_name":"ORG1","password":"pw","admin_only":true})"},
    {"verifyAdminSession", [] { drive(S::verifyAdminSession("ORG1", kTok)); }, "account_auth",
     R"({"action":"verify_session","identifier":"ORG1","device_code":"session_check","session_token":"tok-1"})"},
    {"checkMemberStatusWithSlot", [] { drive(S::checkMemberStatus("dev", "ORG1", QStringLiteral("slot-9"))); },
     "members", R"({"action":"check_status","org_code":"ORG1","device_code":"dev","slot_id":"slot-9"})"},
    {"checkMemberStatusWithoutSlot", [] { drive(S::checkMemberStatus("dev", "ORG1")); }, "members",
     R"({"action":"check_status","org_code":"ORG1","device_code":"dev"})"},
    {"createOrg", [] { drive(S::createOrg("dev", "Acme", "Acme", "pw")); }, "account_auth",
     R"({"action":"create_org","identifier":"Acme","device_code":"dev","device_name":"Acme","password":"pw"})"},
    {"checkDeviceAccounts", [] { drive(S::checkDeviceAccounts("dev")); }, "account_auth",
     R"({"action":"check_device_accounts","device_code":"dev"})"},
    {"createRecoveryRequest", [] { drive(S::createRecoveryRequest("dev", "a@b.c", "fr", "ORG1")); }, "account_auth",
     R"({"action":"create_recovery_request","identifier":"ORG1","email":"a@b.c","device_code":"dev","lang":"fr"})"},
    {"sendPasswordResetOtpWithDevice", [] { drive(S::sendPasswordResetOtp(QStringLiteral("dev"), "a@b.c", "ar")); },
     "account_auth", R"({"action":"forgot_password_send_otp","email":"a@b.c","lang":"ar","device_code":"dev"})"},
    {"sendPasswordResetOtpWithoutDevice", [] { drive(S::sendPasswordResetOtp(kNone, "a@b.c", "ar")); }, "account_auth",
     R"({"action":"forgot_password_send_otp","email":"a@b.c","lang":"ar"})"},
    {"verifyResetOtp", [] { drive(S::verifyResetOtp(QStringLiteral("dev"), "a@b.c", "ORG1", "123456")); },
     "account_auth",
     R"({"action":"reset_password_verify","email":"a@b.c","org_code":"ORG1","otp":"123456","device_code":"dev"})"},
    {"verifyResetOtpWithoutDevice", [] { drive(S::verifyResetOtp(kNone, "", "ORG1", "123456")); }, "account_auth",
     R"({"action":"reset_password_verify","email":"","org_code":"ORG1","otp":"123456"})"},
    {"resetPassword", [] { drive(S::resetPassword(QStringLiteral("dev"), "a@b.c", "new", "ORG1", "123456")); },
     "account_auth",
     R"({"action":"reset_password","email":"a@b.c","device_code":"dev","otp":"123456","org_code":"ORG1","new_password":"new"})"},
    {"resetPasswordWithoutDevice", [] { drive(S::resetPassword(kNone, "a@b.c", "new", "ORG1", "123456")); },
     "account_auth",
     R"({"action":"reset_password","email":"a@b.c","otp":"123456","org_code":"ORG1","new_password":"new"})"},
    {"requestEmailOtpWithToken", [] { drive(S::requestEmailOtp("dev", "a@b.c", "tr", "ORG1", kTok)); }, "account_auth",
     R"({"action":"request_email_otp","identifier":"ORG1","device_code":"dev","email":"a@b.c","lang":"tr","session_token":"tok-1"})"},
    {"requestEmailOtpWithoutToken", [] { drive(S::requestEmailOtp("dev", "a@b.c", "tr", "ORG1")); }, "account_auth",
     R"({"action":"request_email_otp","identifier":"ORG1","device_code":"dev","email":"a@b.c","lang":"tr"})"},
    {"verifyEmailOtp", [] { drive(S::verifyEmailOtp("dev", "a@b.c", "ORG1", "654321", kTok)); }, "account_auth",
     R"({"action":"verify_email_otp","identifier":"ORG1","device_code":"dev","email":"a@b.c","otp":"654321","session_token":"tok-1"})"},
    {"verifyEmailOtpWithoutToken", [] { drive(S::verifyEmailOtp("dev", "a@b.c", "ORG1", "654321")); }, "account_auth",
     R"({"action":"verify_email_otp","identifier":"ORG1","device_code":"dev","email":"a@b.c","otp":"654321"})"},
    {"changePassword", [] { drive(S::changePassword("old", "dev", "new", "ORG1", kTok)); }, "account_auth",
     R"({"action":"change_password","identifier":"ORG1","device_code":"dev","current_password":"old","new_password":"new","session_token":"tok-1"})"},
    {"changePasswordWithoutToken", [] { drive(S::changePassword("old", "dev", "new", "ORG1")); }, "account_auth",
     R"({"action":"change_password","identifier":"ORG1","device_code":"dev","current_password":"old","new_password":"new"})"},
    {"updateOrgPhone", [] { drive(S::updateOrgPhone("dev", "ORG1", "+90 555", kTok)); }, "account_auth",
     R"({"action":"update_phone","identifier":"ORG1","device_code":"dev","phone":"+90 555","session_token":"tok-1"})"},
    {"updateOrgPhoneWithoutToken", [] { drive(S::updateOrgPhone("dev", "ORG1", "")); }, "account_auth",
     R"({"action":"update_phone","identifier":"ORG1","device_code":"dev","phone":""})"},
    {"updateOrgEmail", [] { drive(S::updateOrgEmail("dev", "a@b.c", "ORG1", kTok)); }, "account_auth",
     R"({"action":"update_email","identifier":"ORG1","device_code":"dev","email":"a@b.c","session_token":"tok-1"})"},
    {"updateOrgEmailWithoutToken", [] { drive(S::updateOrgEmail("dev", "a@b.c", "ORG1")); }, "account_auth",
     R"({"action":"update_email","identifier":"ORG1","device_code":"dev","email":"a@b.c"})"},
    // Wallet
    {"getWalletBalance", [] { drive(S::getWalletBalance("dev", "ORG1", kTok)); }, "wallet",
     R"({"action":"get_balance","org_code":"ORG1","device_code":"dev","session_token":"tok-1"})"},
    {"getWalletBalanceWithoutToken", [] { drive(S::getWalletBalance("dev", "ORG1")); }, "wallet",
     R"({"action":"get_balance","org_code":"ORG1","device_code":"dev"})"},
    {"getWalletTransactions", [] { drive(S::getWalletTransactions("dev", "ORG1", kTok, QStringLiteral("purchase"))); },
     "wallet",
     R"({"action":"get_transactions","org_code":"ORG1","device_code":"dev","type_filter":"purchase","session_token":"tok-1","limit":100,"offset":0})"},
    {"getWalletTransactionsBare", [] { drive(S::getWalletTransactions("dev", "ORG1")); }, "wallet",
     R"({"action":"get_transactions","org_code":"ORG1","device_code":"dev","limit":100,"offset":0})"},
    {"getWalletStats", [] { drive(S::getWalletStats("dev", "ORG1", kTok)); }, "wallet",
     R"({"action":"get_stats","org_code":"ORG1","device_code":"dev","session_token":"tok-1"})"},
    {"getWalletStatsWithoutToken", [] { drive(S::getWalletStats("dev", "ORG1")); }, "wallet",
     R"({"action":"get_stats","org_code":"ORG1","device_code":"dev"})"},
    {"getPendingRequest", [] { drive(S::getPendingRequest("dev", "ORG1")); }, "wallet",
     R"({"action":"get_pending_request","org_code":"ORG1","device_code":"dev"})"},
    {"getContactSettings", [] { drive(S::getContactSettings("", "TYPED")); }, "wallet",
     R"({"action":"get_contact_settings","org_code":"TYPED","device_code":""})"},
    {"createBalanceRequest", [] { drive(S::createBalanceRequest("dev", "en", "ORG1", 50, -2)); }, "wallet",
     R"({"action":"create_balance_request","org_code":"ORG1","device_code":"dev","lang":"en","qr_amount":50,"scan_amount":-2})"},
    {"requestPurchaseFull",
     [] {
         // The email is the first argument but contact_email is the last key, after contact_phone
         // and both amounts; in requestPurchaseBare the two empty optionals and the absent amounts
         // leave all four keys out.
         drive(S::requestPurchase(QStringLiteral("m@x.y"), QStringLiteral("+1 555"), "dev", "ORG1", qint64(5),
                                  qint64(100)));
     },
     "wallet",
     R"({"action":"request_purchase","org_code":"ORG1","device_code":"dev","qr_amount":5,"scan_amount":100,"contact_phone":"+1 555","contact_email":"m@x.y"})"},
    {"requestPurchaseBare", [] { drive(S::requestPurchase(kNone, kNone, "dev", "ORG1")); }, "wallet",
     R"({"action":"request_purchase","org_code":"ORG1","device_code":"dev"})"},
    // Slots
    {"claimSlotMember", [] { drive(AccountSlotService::claim("ORG1", SlotCredential{"dev", kNone})); },
     "account_auth",
     R"({"action":"claim_slot","identifier":"ORG1","device_code":"dev","slot_id":"slot-fixed","slot_name":"Windows","takeover":false})"},
    {"claimSlotTakeover", [] { drive(AccountSlotService::claim("ORG1", SlotCredential{"dev", kTok}, true)); },
     "account_auth",
     R"({"action":"claim_slot","identifier":"ORG1","device_code":"dev","session_token":"tok-1","slot_id":"slot-fixed","slot_name":"Windows","takeover":true})"},
    {"releaseSlot", [] { drive(AccountSlotService::release("ORG1", SlotCredential{"dev", kTok})); }, "account_auth",
     R"({"action":"release_slot","identifier":"ORG1","device_code":"dev","session_token":"tok-1","slot_id":"slot-fixed","slot_name":"Windows","takeover":false})"},
};

// Each row gets a fresh fixture; server is inherited from BackendClientTest and is what
// requestCount and lastRequest read.
class KeyOrder : public BackendClientTest, public ::testing::WithParamInterface<Row> {
protected:
    KeyOrder()
    {
        // Reset here and again in the destructor so no row starts from, or leaves behind,
        // ProGateService state from another test.
        ProGateService::resetForTesting();
        // The slot rows expect "slot_id":"slot-fixed", the value stored here, although no slot id
        // is passed to claim or release; slot_name "Windows" is not set by this test.
        Preferences::instance().setString(AccountSlotService::kSlotIdKey, QStringLiteral("slot-fixed"));
    }
    ~KeyOrder() override { ProGateService::resetForTesting(); }
};

// One parameterised test checks method, path, body and shared headers for every row of kRows.
TEST_P(KeyOrder, SendsTheExactBodyToItsFunctionWithTheSharedHeaders)
{
    const Row& row = GetParam();
    row.run();
    // ASSERT rather than EXPECT stops the test before lastRequest is read when the call sent
    // nothing, and the count of one also fails a call that sends a second request.
    ASSERT_EQ(server.requestCount(), 1);
    const TestHttpServer::Request request = server.lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, QStringLiteral("/functions/v1/") + QLatin1String(row.path));
    // Both sides are decoded from UTF-8 so a mismatch is compared and reported as text.
    EXPECT_EQ(QString::fromUtf8(request.body), QString::fromUtf8(row.body));

    // Only the three headers set for each call are kept, in the order they were received; any
    // other header, such as those the HTTP stack adds, is skipped so it cannot shift the
    // comparison.
    QList<QByteArray> ours;
    for (const QByteArray& name : request.headerNames())
        if (name == "Content-Type" || name == "apikey" || name == "Authorization")
            ours.append(name);
    // Order is part of the contract: Content-Type, then apikey, then Authorization; a header sent
    // twice would appear twice here and fail.
    EXPECT_EQ(ours, (QList<QByteArray>{"Content-Type", "apikey", "Authorization"}));
    // apikey and Authorization carry the same key, the latter with a "Bearer " prefix.
    EXPECT_EQ(request.header("apikey"), "test-anon-key");
    EXPECT_EQ(request.header("Authorization"), "Bearer test-anon-key");
}

// The last argument turns each Row's name into the instance suffix, so a failing operation is
// reported as, for example,
// Operations/KeyOrder.SendsTheExactBodyToItsFunctionWithTheSharedHeaders/auth.
INSTANTIATE_TEST_SUITE_P(Operations, KeyOrder, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace

} // namespace lumora_test_unit_backendclient_key_order_test
