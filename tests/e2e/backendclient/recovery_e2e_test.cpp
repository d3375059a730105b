// Password recovery through the program's account operations against the local
// backend server: the one-time code from the outbox, the new password, the old
// owner token revoked, and the third wrong code voiding the code.
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "e2e/program_backend_test.h"
#include "services/backend/smart_account_service.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"

namespace lumora_test_e2e_backendclient_recovery_e2e_test {

namespace {

using S = SmartAccountService;
// The device that creates the organisation and asks for the reset codes.
const QString kDevice = QStringLiteral("dev-recovery-0001");
// The recovery address set on the organisation; the reset calls must name this same address.
const QString kEmail = QStringLiteral("owner@recovery.test");

class RecoveryE2E : public ProgramBackendTest {
protected:
    // An organisation whose recovery e-mail was set by its owner; its code and the owner token.
    std::pair<QString, QString> orgWithRecoveryEmail()
    {
        // Creates the organisation with the password "old-pass"; its owner token is the one later
        // checked for revocation.
        const AuthResult created = waitForTask(S::createOrg(kDevice, QStringLiteral("Lost Keys"),
                                                            QStringLiteral("Lost Keys"), QStringLiteral("old-pass")));
        const QString org = created.orgCode.value_or(QString());
        const QString token = created.sessionToken.value_or(QString());
        // Setting the recovery e-mail needs the owner's token.
        EXPECT_TRUE(waitForTask(S::updateOrgEmail(kDevice, kEmail, org, token)));
        return {org, token};
    }
    // The six-digit code of the newest mail, as `lumora-backend --print-outbox` prints it.
    QString outboxCode()
    {
        // Runs the backend's admin command with --print-outbox and captures what it prints; a
        // non-zero exit code is recorded as a failure.
        QString printed;
        EXPECT_EQ(admin({QStringLiteral("--print-outbox")}, &printed), 0);
        QString code;
        // Built once for all calls; \b keeps a run of six digits inside a longer number from
        // matching.
        static const QRegularExpression pattern(QStringLiteral("\\b(\\d{6})\\b"));
        // Each match overwrites the last, so the final six-digit run in the printout wins, and the
        // result stays empty when nothing matches.
        for (auto it = pattern.globalMatch(printed); it.hasNext();)
            code = it.next().captured(1);
        return code;
    }
};

TEST_P(RecoveryE2E, CodeFromTheOutboxSetsANewPasswordAndRevokesTheOldToken)
{
    const auto [org, oldToken] = orgWithRecoveryEmail();
    ASSERT_TRUE(waitForTask(S::sendPasswordResetOtp(kDevice, kEmail, QStringLiteral("en"))).success);
    const QString code = outboxCode();
    // A size of six also rules out the empty string returned when no code was found.
    ASSERT_EQ(code.size(), 6);

    // Verifying does not use up the code, since the same code is verified again and then used for
    // the reset.
    EXPECT_TRUE(waitForTask(S::verifyResetOtp(kDevice, kEmail, org, code)).success);
    // The reset-link road sends no e-mail.
    EXPECT_TRUE(waitForTask(S::verifyResetOtp(std::nullopt, QString(), org, code)).success);
    // A too-short password is refused as weak, and the code stays valid for the next attempt.
    EXPECT_EQ(waitForTask(S::resetPassword(kDevice, kEmail, QStringLiteral("ab"), org, code)).message,
              QStringLiteral("weak_password"));
    EXPECT_TRUE(waitForTask(S::resetPassword(kDevice, kEmail, QStringLiteral("new-pass"), org, code)).success);

    // Signing in with the new password reaches the admin login step.
    EXPECT_EQ(waitForTask(S::auth(kDevice, org, org, QStringLiteral("new-pass"))).step, QStringLiteral("admin_login"));
    // The reset revokes the owner token issued before it.
    EXPECT_EQ(waitForTask(S::verifyAdminSession(org, oldToken)), SessionCheck::invalid);
}

TEST_P(RecoveryE2E, ThreeWrongCodesVoidTheRightOne)
{
    const auto [org, token] = orgWithRecoveryEmail();
    Q_UNUSED(token);
    ASSERT_TRUE(waitForTask(S::sendPasswordResetOtp(kDevice, kEmail, QStringLiteral("en"))).success);
    const QString code = outboxCode();
    // Picks a six-digit code that is certain to differ from the real one: 111111 if the real code
    // is 000000, otherwise 000000.
    const QString wrong = code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    // The first two wrong attempts report wrong_otp; the third is checked only for failure.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(waitForTask(S::verifyResetOtp(kDevice, kEmail, org, wrong)).message, QStringLiteral("wrong_otp"));
    EXPECT_FALSE(waitForTask(S::verifyResetOtp(kDevice, kEmail, org, wrong)).success);
    // After three wrong attempts, even the right code is refused, either as banned or as expired.
    const MessageResult right = waitForTask(S::verifyResetOtp(kDevice, kEmail, org, code));
    EXPECT_FALSE(right.success);
    EXPECT_TRUE(right.message == QStringLiteral("banned") || right.message == QStringLiteral("expired"))
        << right.message.value_or(QString()).toStdString();
}

TEST_P(RecoveryE2E, RecoveryRequestOnTheSeededContactSettingsHasNoChannel)
{
    const auto [org, token] = orgWithRecoveryEmail();
    Q_UNUSED(token);
    // An address other than the organisation's recovery e-mail is refused.
    EXPECT_FALSE(waitForTask(S::createRecoveryRequest(kDevice, QStringLiteral("x@y.test"), "en", org)).success);
    const TokenResult request = waitForTask(S::createRecoveryRequest(kDevice, kEmail, QStringLiteral("en"), org));
    ASSERT_TRUE(request.success);
    ASSERT_TRUE(request.token);
    // A recovery request token begins with "rq".
    EXPECT_TRUE(request.token->startsWith(QStringLiteral("rq")));
    // The request succeeds even though both recovery channels in the seeded contact settings are
    // off.
    const std::optional<ContactSettings> settings = waitForTask(S::getContactSettings(kDevice, org));
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->recoveryWaEnabled);
    EXPECT_FALSE(settings->recoveryEmailEnabled);
}

// Each test runs once on SQLite and once on Postgres.
INSTANTIATE_TEST_SUITE_P(Drivers, RecoveryE2E, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);

} // namespace

} // namespace lumora_test_e2e_backendclient_recovery_e2e_test
