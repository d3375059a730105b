// The program's operators' console client (DeveloperService) against the
// local backend server over real HTTP: every operation as the owner of a
// developer organisation, and the same calls refused to an ordinary owner.
#include <gtest/gtest.h>

#include "console_fixture.h"
#include "identity.h"
#include "e2e/program_backend_test.h"
#include "services/backend/developer_service.h"
#include "services/backend/smart_account_service.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"

namespace lumora_test_e2e_backendclient_developer_e2e_test {

namespace {

using D = DeveloperService;

// Reads the reply's "message" field as a QString, giving an empty string when the field is absent,
// so a refusal reason can be compared directly.
QString message(const ordered_json& reply) { return QString::fromStdString(reply.value("message", std::string())); }
// Only a "success" field holding true counts; a missing field falls back to false, so a reply
// without it reads as a failure.
bool ok(const ordered_json& reply) { return reply.value("success", false) == true; }

// Runs every test against a running backend as the developer organisation's owner, with a
// ProgramBackendSettings created per test in SetUp and released in TearDown.
class DeveloperE2E : public ConsoleTest {
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        // A skipped or fatally failed base SetUp leaves no server to point at, so the settings
        // object is not created and the test body is not reached.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Points the program's backend client at this test's server through its public URL and
        // anonymous key, for as long as the test runs.
        m_program = std::make_unique<ProgramBackendSettings>(m_server->publicUrl(), kAnonKey);
    }
    void TearDown() override
    {
        // Released before the base TearDown runs, the reverse of the order in SetUp.
        m_program.reset();
        ConsoleTest::TearDown();
    }

    // The operator: the developer organisation's owner on its creator device.
    QString org() const { return devOrg.code; }
    QString device() const { return devOrg.device; }
    std::optional<QString> token() const { return devOrg.token; }

    // Uses the checked listing so a refusal is recorded with the server's own message as a
    // non-fatal failure; the codes are still returned, empty in that case, in the order the server
    // lists them.
    QStringList accountCodes(const QString& search)
    {
        // The search text goes to the server unchanged; an empty QString asks for every account.
        const D::AccountsResult r = waitForTask(D::listAccountsChecked(org(), device(), token(), search));
        EXPECT_TRUE(r.ok) << r.message.toStdString();
        QStringList codes;
        for (const DevAccountModel& a : r.rows)
            codes << a.code;
        return codes;
    }

    std::unique_ptr<ProgramBackendSettings> m_program;
};

TEST_P(DeveloperE2E, TheOperatorsAccountsBalancesAndRequests)
{
    // Asks the server for the caller's own rights; the operator must come back as an
    // administrator.
    const ordered_json rights = waitForTask(D::getMyPermissions(org(), device(), token()));
    ASSERT_TRUE(ok(rights)) << rights.dump();
    EXPECT_EQ(rights.value("is_admin", false), true);

    // Developer accounts first; the search matches names and codes, case-insensitively.
    EXPECT_EQ(accountCodes(QString()), (QStringList{devOrg.code, shop.code}));
    // "cORNER" matches no code, only the name "Corner Shop" in another case, which shows the name
    // search ignores case.
    EXPECT_EQ(accountCodes(QStringLiteral("cORNER")), QStringList{shop.code});
    // The unchecked listing returns only the rows, so its size is asserted before any row is
    // indexed.
    const QList<DevAccountModel> all = waitForTask(D::listAccounts(org(), device(), token(), QString()));
    ASSERT_EQ(all.size(), 2);
    EXPECT_TRUE(all[0].isDeveloper);
    EXPECT_EQ(all[1].name, QStringLiteral("Corner Shop"));
    // The shop's starting balances, 10 codes and 100 scans, are the base for the arithmetic
    // checked after the debits below.
    EXPECT_EQ(std::pair(all[1].qrBalance, all[1].scanBalance), std::pair(qint64(10), qint64(100)));
    EXPECT_EQ(all[1].memberCount, 1);

    const std::optional<DevAccountDetails> details =
        waitForTask(D::getAccountDetails(org(), device(), token(), shop.code));
    ASSERT_TRUE(details);
    ASSERT_EQ(details->members.size(), 1);
    // The member's device comes back masked, so it is compared with identity::maskDevice of the
    // raw device code.
    EXPECT_EQ(details->members[0].deviceCode, identity::maskDevice(shop.device));
    EXPECT_EQ(details->members[0].role, QStringLiteral("admin"));
    EXPECT_FALSE(details->members[0].addedAt.isEmpty());
    EXPECT_TRUE(details->hasPassword);
    EXPECT_EQ(details->qrCount, 0);
    // An unknown account code yields an empty optional rather than a failed reply.
    EXPECT_FALSE(waitForTask(D::getAccountDetails(org(), device(), token(), QStringLiteral("NOSUCH"))));

    // Add and deduct; a debit below zero changes nothing.
    EXPECT_TRUE(ok(waitForTask(D::addBalance(org(), device(), token(), shop.code, 5, std::nullopt,
                                             QStringLiteral("welcome"), D::BalanceKind::gift))));
    // Takes 2 codes and 30 scans from the shop.
    EXPECT_TRUE(ok(waitForTask(D::deductBalance(org(), device(), token(), shop.code, 2, 30, std::nullopt))));
    // The 1000-code debit exceeds the shop's code balance, so it is refused with this reason and
    // neither balance moves.
    EXPECT_EQ(
        message(waitForTask(D::deductBalance(org(), device(), token(), shop.code, 1000, std::nullopt, std::nullopt))),
        QStringLiteral("insufficient_balance"));
    // Searching by the shop's own code narrows the list to that single row.
    const QList<DevAccountModel> after = waitForTask(D::listAccounts(org(), device(), token(), shop.code));
    ASSERT_EQ(after.size(), 1);
    // 10 + 5 gift − 2 = 13 codes and 100 − 30 = 70 scans; the refused debit added nothing to
    // either figure.
    EXPECT_EQ(std::pair(after[0].qrBalance, after[0].scanBalance), std::pair(qint64(13), qint64(70)));

    // A direct request, fulfilled once; another rejected with its reason.
    fileDirectRequest(shop, 3, 0);
    // Only pending requests are listed, so exactly the one just filed appears.
    D::RequestsResult pending = waitForTask(D::listRequestsChecked(org(), device(), token(), "pending"));
    ASSERT_TRUE(pending.ok);
    ASSERT_EQ(pending.rows.size(), 1);
    EXPECT_EQ(pending.rows[0].accountCode, shop.code);
    EXPECT_EQ(pending.rows[0].qrAmount, 3);
    // The request id is kept to fulfil it and later to find it in the fulfilled list.
    const QString first = pending.rows[0].id;
    EXPECT_TRUE(ok(waitForTask(D::fulfillRequest(org(), device(), token(), first))));
    // Fulfilling the same id a second time is refused because the request has already left the
    // pending state.
    EXPECT_EQ(message(waitForTask(D::fulfillRequest(org(), device(), token(), first))),
              QStringLiteral("request_not_pending"));
    // A second request, this time for scans only, to be rejected.
    fileDirectRequest(shop, 0, 40);
    pending = waitForTask(D::listRequestsChecked(org(), device(), token(), "pending"));
    ASSERT_EQ(pending.rows.size(), 1);
    // A rejection carries a free-text reason alongside the id.
    EXPECT_TRUE(
        ok(waitForTask(D::rejectRequest(org(), device(), token(), pending.rows[0].id, QStringLiteral("not paid")))));
    // Each request lands in exactly one status list: the first in fulfilled, the second in
    // rejected, and none is left pending.
    const QList<PurchaseRequestModel> fulfilled = waitForTask(D::listRequests(org(), device(), token(), "fulfilled"));
    ASSERT_EQ(fulfilled.size(), 1);
    EXPECT_EQ(fulfilled[0].id, first);
    EXPECT_EQ(waitForTask(D::listRequests(org(), device(), token(), "rejected")).size(), 1);
    EXPECT_TRUE(waitForTask(D::listRequests(org(), device(), token(), "pending")).isEmpty());

    // The shop's owner sees its own requests only and no account list.
    const D::RequestsResult own = waitForTask(D::listRequestsChecked(shop.code, shop.device, shop.token, "fulfilled"));
    ASSERT_TRUE(own.ok) << own.message.toStdString();
    ASSERT_EQ(own.rows.size(), 1);
    EXPECT_EQ(own.rows[0].accountCode, shop.code);
    // An owner outside the developer organisation gets a refusal with a non-empty message rather
    // than an empty list.
    const D::AccountsResult refused = waitForTask(D::listAccountsChecked(shop.code, shop.device, shop.token, ""));
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.message.isEmpty());
    // Adding balance is refused even to the caller's own account.
    EXPECT_FALSE(ok(waitForTask(D::addBalance(shop.code, shop.device, shop.token, shop.code, 100, std::nullopt,
                                              std::nullopt, D::BalanceKind::gift))));
}

TEST_P(DeveloperE2E, ContactSettingsPermissionsRedeemResetAndDeletion)
{
    // Only the fields set here are sent in the update.
    D::ContactSettingsUpdate update;
    update.whatsappNumber = QStringLiteral("+1 555 0100");
    update.emailEnabled = true;
    // The contact message is itself JSON text carrying an escaped newline; it must come back byte
    // for byte.
    update.contactMessage = QStringLiteral(R"({"en":"Hi *NAME*\n"})");
    EXPECT_TRUE(ok(waitForTask(D::updateContactSettings(org(), device(), token(), update))));
    const ordered_json settings = waitForTask(D::getContactSettings(org(), device(), token()));
    ASSERT_TRUE(ok(settings)) << settings.dump();
    // The settings sit under the reply's "settings" key and are parsed with
    // ContactSettings::fromJson.
    const ContactSettings read = ContactSettings::fromJson(settings["settings"]);
    EXPECT_EQ(read.whatsappNumber, QStringLiteral("+1 555 0100"));
    EXPECT_TRUE(read.emailEnabled);
    EXPECT_EQ(read.contactMessage, QStringLiteral(R"({"en":"Hi *NAME*\n"})"));

    // Permissions: unknown names are dropped; the member's session ends and,
    // signed in again, it holds what was kept.
    const ConsoleCaller before = op("none");
    // "bogus" is not a known permission name, and the call still succeeds with it dropped.
    EXPECT_TRUE(ok(waitForTask(D::setMemberPermissions(org(), device(), token(), before.device,
                                                       {QStringLiteral("delete"), QStringLiteral("bogus")}))));
    // Changing a member's permissions ends that member's session, so its old token is refused.
    EXPECT_EQ(message(waitForTask(D::getMyPermissions(before.org, before.device, before.token))),
              QStringLiteral("invalid_session"));
    // A fresh session comes from signing in again with the organisation's password; an empty
    // string is used if the reply carries no token.
    const ConsoleCaller none{
        before.org, before.device,
        QString::fromStdString(
            signIn(before.org, before.device, QStringLiteral("pw-dev")).value("session_token", std::string()))};
    // Fetched with the new token; it is asserted only after the check that the same device without
    // a token is refused.
    const ordered_json memberRights = waitForTask(D::getMyPermissions(none.org, none.device, none.token));
    // The same device without its owner session is no operator.
    EXPECT_EQ(message(waitForTask(D::getMyPermissions(none.org, none.device, std::nullopt))),
              QStringLiteral("invalid_session"));
    ASSERT_TRUE(ok(memberRights)) << memberRights.dump();
    // Only "delete" survives from the list that was sent.
    EXPECT_EQ(memberRights["permissions"], ordered_json::array({"delete"}));
    // Setting permissions on the shop's device is refused.
    EXPECT_FALSE(
        ok(waitForTask(D::setMemberPermissions(org(), device(), token(), shop.device, {QStringLiteral("balance")}))));

    // A request code, redeemed once.
    const TokenResult code = waitForTask(SmartAccountService::createBalanceRequest(shop.device, "en", shop.code, 4, 0));
    ASSERT_TRUE(code.success && code.token) << code.message.value_or(QString()).toStdString();
    // The operator redeems the token and gets back the request's type, account and payload.
    const QrRequestResult redeemed = waitForTask(D::redeemQrRequest(org(), device(), token(), *code.token));
    ASSERT_TRUE(redeemed.success) << redeemed.message.value_or(QString()).toStdString();
    EXPECT_EQ(redeemed.type, QStringLiteral("balance_request"));
    EXPECT_EQ(redeemed.accountCode, shop.code);
    EXPECT_EQ(redeemed.accountName, QStringLiteral("Corner Shop"));
    // The default of −1 makes a missing "qr_amount" field fail the check instead of matching.
    EXPECT_EQ(redeemed.payload.value("qr_amount", -1), 4);
    // A token is redeemed only once; the second attempt is refused as already redeemed.
    const QrRequestResult again = waitForTask(D::redeemQrRequest(org(), device(), token(), *code.token));
    EXPECT_TRUE(again.isRefused());
    EXPECT_EQ(again.message, QStringLiteral("already_redeemed"));
    const QrRequestResult unknown = waitForTask(D::redeemQrRequest(org(), device(), token(), "no-such-token"));
    EXPECT_TRUE(unknown.isRefused());
    EXPECT_EQ(unknown.message, QStringLiteral("not_found"));

    // A sent password is stored as sent; without one the server makes one.
    const ordered_json sent =
        waitForTask(D::resetAccountPassword(org(), device(), token(), shop.code, QStringLiteral("n3w pass")));
    ASSERT_TRUE(ok(sent)) << sent.dump();
    EXPECT_EQ(sent.value("new_password", std::string()), "n3w pass");
    // The shop can now sign in with the new password and reaches the admin login step.
    EXPECT_EQ(signIn(shop.code, shop.device, QStringLiteral("n3w pass")).value("step", ""), "admin_login");
    const ordered_json generated =
        waitForTask(D::resetAccountPassword(org(), device(), token(), shop.code, std::nullopt));
    ASSERT_TRUE(ok(generated));
    EXPECT_EQ(generated.value("new_password", std::string()).size(), 12u);

    // Deletion: the typed code decides; a developer account is never deleted.
    EXPECT_EQ(message(waitForTask(D::deleteAccount(org(), device(), token(), shop.code, QStringLiteral("WRONG")))),
              QStringLiteral("code_mismatch"));
    // Even with a matching code, the developer organisation's own account is refused.
    EXPECT_EQ(message(waitForTask(D::deleteAccount(org(), device(), token(), devOrg.code, devOrg.code))),
              QStringLiteral("cannot_delete_developer"));
    // The lower-cased code is accepted, so the typed code is compared without regard to case.
    EXPECT_TRUE(ok(waitForTask(D::deleteAccount(org(), device(), token(), shop.code, shop.code.toLower()))));
    EXPECT_EQ(accountCodes(QString()), QStringList{devOrg.code});
}

} // namespace

// Each test runs once on SQLite and once on Postgres, with dbKindName naming the instance.
INSTANTIATE_TEST_SUITE_P(Drivers, DeveloperE2E, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);

} // namespace lumora_test_e2e_backendclient_developer_e2e_test
