// The program's account and slot operations against the local backend server
// on a fresh database, over real HTTP: registration, owner sign-in, the
// session and member checks, slots with takeover, and account changes.
#include <gtest/gtest.h>

#include "core/preferences.h"
#include "e2e/program_backend_test.h"
#include "services/backend/account_slot_service.h"
#include "services/backend/pro_gate_service.h"
#include "services/backend/smart_account_service.h"
#include "support/qt_printers.h"
#include "support/temp_data_folder.h"
#include "support/wait_for_task.h"

namespace lumora_test_e2e_backendclient_accounts_e2e_test {

namespace {

using S = SmartAccountService;
// Runs the program's account and slot calls of SmartAccountService and AccountSlotService against
// the local backend on a fresh database, once per driver. Each test first registers an
// organisation from kCreator's device with kPassword through registerOrg, then signs in as its
// owner and passes that session token to the calls that follow. The slot test writes a different
// slot id into Preferences before each installation's claim. Results are checked through the steps
// and messages the calls return and through verifyAdminSession and checkMemberStatus afterwards.
const QString kCreator = QStringLiteral("dev-creator-0001");
// Every organisation is created with this password; the account-change test replaces it with
// second-pass.
const QString kPassword = QStringLiteral("first-pass");

class AccountsE2E : public ProgramBackendTest {
protected:
    // Registers an organisation from the creator's device; its code.
    QString registerOrg(const QString& name)
    {
        // name is passed twice, and the creator's device gets the admin role with a session token.
        const AuthResult created = waitForTask(S::createOrg(kCreator, name, name, kPassword));
        EXPECT_EQ(created.step, QStringLiteral("created")) << created.message.value_or(QString()).toStdString();
        EXPECT_EQ(created.role, QStringLiteral("admin"));
        EXPECT_TRUE(created.sessionToken && !created.sessionToken->isEmpty());
        EXPECT_EQ(created.orgName, name);
        // Gives an empty string when no code came back, so a failed registration also fails the
        // caller's later checks.
        return created.orgCode.value_or(QString());
    }

    // The claim sends the slot id held in Preferences, so changing it between claims makes them
    // look like two installations.
    static void useSlotId(const QString& id) { Preferences::instance().setString(AccountSlotService::kSlotIdKey, id); }
};

TEST_P(AccountsE2E, RegistrationSignInAndTheChecksOfAnOpenSession)
{
    const QString org = registerOrg(QStringLiteral("Acme Labs"));
    // A fresh organisation's code has eight characters.
    ASSERT_EQ(org.size(), 8);

    // Another device signing in with the code and password gets admin_login, and its token checks
    // as valid while a made-up token does not.
    const AuthResult owner = waitForTask(S::auth(QStringLiteral("dev-owner-0002"), org, org, kPassword));
    EXPECT_EQ(owner.step, QStringLiteral("admin_login"));
    EXPECT_EQ(owner.orgCode, org);
    EXPECT_EQ(owner.role, QStringLiteral("admin"));
    EXPECT_TRUE(owner.canViewAccount);
    EXPECT_FALSE(owner.isDeveloper);
    ASSERT_TRUE(owner.sessionToken);
    EXPECT_EQ(waitForTask(S::verifyAdminSession(org, *owner.sessionToken)), SessionCheck::valid);
    EXPECT_EQ(waitForTask(S::verifyAdminSession(org, QStringLiteral("not-a-token"))), SessionCheck::invalid);

    const AuthResult wrong = waitForTask(S::auth(QStringLiteral("dev-owner-0002"), org, org, QStringLiteral("nope")));
    EXPECT_EQ(wrong.step, QStringLiteral("wrong_password"));
    // An unknown code gives step error with account_not_found, which is told apart from
    // wrong_password.
    const AuthResult unknown = waitForTask(S::auth(kCreator, QStringLiteral("ZZZZZZZZ"), "ZZZZZZZZ", kPassword));
    EXPECT_EQ(unknown.step, QStringLiteral("error"));
    EXPECT_EQ(unknown.message, QStringLiteral("account_not_found"));

    // The creator's device is found linked to the organisation and offered direct_login; a device
    // with no membership gets no_accounts.
    const AuthResult device = waitForTask(S::checkDeviceAccounts(kCreator));
    EXPECT_EQ(device.step, QStringLiteral("direct_login"));
    EXPECT_EQ(device.orgCode, org);
    EXPECT_EQ(device.role, QStringLiteral("admin"));
    EXPECT_EQ(waitForTask(S::checkDeviceAccounts(QStringLiteral("dev-stranger"))).step, QStringLiteral("no_accounts"));

    const std::optional<ordered_json> status = waitForTask(S::checkMemberStatus(kCreator, org));
    ASSERT_TRUE(status);
    EXPECT_EQ((*status)["role"], "admin");
    EXPECT_EQ((*status)["device_code"], json::toStd(kCreator));
    EXPECT_EQ((*status)["slot_kicked"], false);
    // A device that is not a member gets only deleted true, compared as exact JSON text.
    const std::optional<ordered_json> stranger = waitForTask(S::checkMemberStatus(QStringLiteral("dev-stranger"), org));
    ASSERT_TRUE(stranger);
    EXPECT_EQ(stranger->dump(), R"({"deleted":true})");
}

TEST_P(AccountsE2E, ASecondSlotIsBusyAndItsTakeoverEndsTheFirst)
{
    const QString org = registerOrg(QStringLiteral("Slot Shop"));
    const AuthResult owner = waitForTask(S::auth(kCreator, org, org, kPassword));
    ASSERT_TRUE(owner.sessionToken);

    useSlotId(QStringLiteral("slot-first-install"));
    // The first installation claims the free slot with the owner's session.
    EXPECT_EQ(waitForTask(AccountSlotService::claim(org, SlotCredential{kCreator, owner.sessionToken})),
              AccountSlotResult::ok);

    // The second installation signs in as the owner too; its requests carry its own session.
    const QString secondDevice = QStringLiteral("dev-second-install");
    const AuthResult second = waitForTask(S::auth(secondDevice, org, org, kPassword));
    ASSERT_TRUE(second.sessionToken);
    const SlotCredential secondSession{secondDevice, second.sessionToken};
    useSlotId(QStringLiteral("slot-second-install"));
    // The slot is held, so the second claim is busy and lastHolderName reports the holder. Passing
    // true on the third claim takes the slot over.
    EXPECT_EQ(waitForTask(AccountSlotService::claim(org, secondSession)), AccountSlotResult::busy);
    EXPECT_EQ(AccountSlotService::lastHolderName(), QStringLiteral("Windows"));
    EXPECT_EQ(waitForTask(AccountSlotService::claim(org, secondSession, true)), AccountSlotResult::ok);

    // After the takeover the first slot reads as kicked, and the second installation's slot does
    // not.
    const std::optional<ordered_json> first =
        waitForTask(S::checkMemberStatus(kCreator, org, QStringLiteral("slot-first-install")));
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["slot_kicked"], true);
    // The owner token bound to the first slot was revoked with it.
    EXPECT_EQ(waitForTask(S::verifyAdminSession(org, *owner.sessionToken)), SessionCheck::invalid);
    const std::optional<ordered_json> holder =
        waitForTask(S::checkMemberStatus(kCreator, org, QStringLiteral("slot-second-install")));
    ASSERT_TRUE(holder);
    EXPECT_EQ((*holder)["slot_kicked"], false);
    // The second installation releases the slot at the end.
    waitForTask(AccountSlotService::release(org, secondSession));
}

TEST_P(AccountsE2E, AccountChangesOfTheOwner)
{
    const QString org = registerOrg(QStringLiteral("Change Co"));
    const AuthResult owner = waitForTask(S::auth(kCreator, org, org, kPassword));
    ASSERT_TRUE(owner.sessionToken);
    const std::optional<QString> token = owner.sessionToken;

    // A number in digits and spaces is accepted, and free text is refused.
    EXPECT_TRUE(waitForTask(S::updateOrgPhone(kCreator, org, QStringLiteral("+90 555 111 22 33"), token)));
    EXPECT_FALSE(waitForTask(S::updateOrgPhone(kCreator, org, QStringLiteral("call me"), token)));
    // The first e-mail is set directly; the next direct change is refused because one is now on
    // record.
    EXPECT_TRUE(waitForTask(S::updateOrgEmail(kCreator, QStringLiteral("ops@change.test"), org, token)));
    // A recovery e-mail on record changes only through the one-time codes; the
    // refusal tells the address on record, and an address the server does not
    // take is told apart from it.
    EXPECT_FALSE(waitForTask(S::updateOrgEmail(kCreator, QStringLiteral("new@change.test"), org, token)));
    const EmailSaveResult taken =
        waitForTask(S::saveOrgEmail(kCreator, QStringLiteral("new@change.test"), org, token));
    EXPECT_FALSE(taken.success);
    EXPECT_EQ(taken.message, QStringLiteral("email_already_set"));
    EXPECT_EQ(taken.recoveryEmail, QStringLiteral("ops@change.test"));
    const EmailSaveResult invalid = waitForTask(S::saveOrgEmail(kCreator, QStringLiteral("not an address"), org, token));
    EXPECT_EQ(invalid.message, QStringLiteral("invalid_email"));
    EXPECT_EQ(invalid.recoveryEmail, std::nullopt);

    // changePassword gives an error key on failure and nullopt on success.
    EXPECT_EQ(
        waitForTask(S::changePassword(QStringLiteral("not-it"), kCreator, QStringLiteral("second-pass"), org, token)),
        QStringLiteral("wrong_current_password"));
    EXPECT_EQ(waitForTask(S::changePassword(kPassword, kCreator, QStringLiteral("second-pass"), org, token)),
              std::nullopt);
    // Signing in with the new password returns the e-mail and phone saved above.
    const AuthResult again = waitForTask(S::auth(kCreator, org, org, QStringLiteral("second-pass")));
    EXPECT_EQ(again.step, QStringLiteral("admin_login"));
    EXPECT_EQ(again.recoveryEmail, QStringLiteral("ops@change.test"));
    EXPECT_EQ(again.phone, QStringLiteral("+90 555 111 22 33"));
}

INSTANTIATE_TEST_SUITE_P(Drivers, AccountsE2E, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);

} // namespace

} // namespace lumora_test_e2e_backendclient_accounts_e2e_test
