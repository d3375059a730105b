// Password recovery end to end: the program's main window on a real X server
// and the backend server in-process on a free port with a database file. The
// one-time code is read from the server's mail outbox, as a developer does with
// "lumora-backend --print-outbox".
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include "app/my_app.h"
#include "core/app_localizations.h"
#include "platform/launch_channel.h"
#include "platform/secret_store.h"
#include "providers/smart_account_provider.h"
#include "screens/main_menu/main_menu_card.h"
#include "screens/main_menu/main_menu_screen.h"
#include "screens/org/forgot_password_form.h"
#include "screens/org/smart_account_dashboard_screen.h"
#include "screens/org/smart_account_screen.h"
#include "services/app/deep_link_service.h"
#include "services/backend/smart_account_service.h"
#include "support/org_window_fixture.h"
#include "support/qt_printers.h"
#include "support/scoped_override.h"
#include "support/toast_watch.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/smart_text_field.h"

namespace lumora_test_x11_recovery_recovery_x11_test {

namespace {

using S = SmartAccountService;

const QString kEmail = QStringLiteral("owner@example.org");
const QString kOldPassword = QStringLiteral("old-pass-1");
const QString kNewPassword = QStringLiteral("new-pass-2");

class RecoveryX11 : public OrgWindowTest {
protected:
    void SetUp() override
    {
        OrgWindowTest::SetUp();
        if (IsSkipped())
            return;

        // An organisation made on another device, whose owner set the recovery
        // e-mail with the owner token (what the account settings page does).
        const AuthResult created = waitForTask(S::createOrg(QStringLiteral("founder-device-01"), QStringLiteral("Acme"),
                                                            QStringLiteral("Acme"), kOldPassword));
        ASSERT_EQ(created.step, QStringLiteral("created"));
        orgCode = created.orgCode.value_or(QString());
        ownerToken = created.sessionToken.value_or(QString());
        ASSERT_FALSE(orgCode.isEmpty());
        ASSERT_TRUE(waitForTask(S::updateOrgEmail(QStringLiteral("founder-device-01"), kEmail, orgCode, ownerToken)));

        showApp();
    }

    // Main menu → organisation card → sign-in → "Forgot password".
    void openRecovery()
    {
        screen = openSignInScreen();
        ASSERT_TRUE(screen);
        QTest::mouseClick(child(screen->currentForm(), "forgotPasswordButton"), Qt::LeftButton);
        ASSERT_EQ(screen->mode(), AuthMode::forgotPassword);
        form = screen->recoveryForm();
        LUMORA_WAIT_UNTIL(form->isVisible());
    }
    void typeInto(const char* field, const QString& text)
    {
        QLineEdit* edit = child<SmartTextField>(form, field)->lineEdit();
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // Clicks a button of the form and waits for the answer to the request it sent.
    // The answer may close the page (a recovery over an open session goes back to
    // the page below), which deletes the form: the wait ends then too.
    // Only a toast raised after the press counts as its answer (toast()).
    void press(const char* button)
    {
        m_toasts.restart();
        ASSERT_TRUE(form) << button;
        QPushButton* b = child(form, button);
        ASSERT_TRUE(b && b->isVisible()) << button;
        QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_TRUE(form->isBusy()) << button << " sent nothing";
        LUMORA_WAIT_UNTIL(!form || !form->isBusy());
    }
    QString toast() const { return m_toasts.message(); }

    // The code of the newest reset link mailed to the recovery address, as the
    // outbox command prints it.
    QString codeFromOutbox()
    {
        QString printed;
        EXPECT_EQ(admin({QStringLiteral("--print-outbox")}, &printed), 0);
        QString code;
        for (const QString& mail : printed.split(QStringLiteral("--- "), Qt::SkipEmptyParts)) {
            if (!mail.contains(QStringLiteral(" to ") + kEmail))
                continue;
            static const QRegularExpression link(QStringLiteral("lumora://reset/(\\d{6})"));
            code = link.match(mail).captured(1);
        }
        return code;
    }

    // From step "email" to step "otp": the code is sent to the recovery e-mail.
    void sendCode()
    {
        typeInto("recoveryEmail", kEmail);
        press("sendButton");
        LUMORA_WAIT_EQ(toast(), loc("resetPasswordSentDesc"));
        ASSERT_EQ(form->step(), ForgotPasswordForm::kStepOtp);
    }

    // The page and its form go when the page closes: held so that a closed page reads as null.
    QPointer<SmartAccountScreen> screen;
    QPointer<ForgotPasswordForm> form;
    QString orgCode;
    QString ownerToken;
    ToastWatch m_toasts;
    ScopedOverride<int> successToast{CustomSnackBar::successDurationMs, kEventWaitMs};
    ScopedOverride<int> errorToast{CustomSnackBar::errorDurationMs, kEventWaitMs};
};

TEST_P(RecoveryX11, TheOwnerSetsANewPasswordWithTheMailedCodeAndSignsInWithIt)
{
    openRecovery();
    sendCode();
    const QString code = codeFromOutbox();
    ASSERT_EQ(code.size(), 6);

    typeInto("recoveryAccountCode", orgCode);
    typeInto("verificationCode", code);
    press("verifyButton");
    ASSERT_EQ(form->step(), ForgotPasswordForm::kStepPassword) << toast().toStdString();

    typeInto("newPassword", kNewPassword);
    typeInto("confirmPassword", kNewPassword);
    press("resetButton");
    LUMORA_WAIT_EQ(toast(), loc("resetPasswordSuccess"));
    ASSERT_EQ(screen->mode(), AuthMode::login);

    // The owner's sign-in from the sign-in form, with the new password.
    QTest::mouseClick(child(screen->currentForm(), "adminLoginButton"), Qt::LeftButton);
    QWidget* dialog = screen->adminDialog();
    ASSERT_TRUE(dialog);
    QTest::keyClicks(child<SmartTextField>(dialog, "signInCodeField")->lineEdit(), orgCode);
    QTest::keyClicks(child<SmartTextField>(dialog, "signInPasswordField")->lineEdit(), kNewPassword);
    QTest::keyClick(child<SmartTextField>(dialog, "signInPasswordField")->lineEdit(), Qt::Key_Return);
    LUMORA_WAIT_UNTIL(qobject_cast<SmartAccountDashboardScreen*>(top()) != nullptr);
    EXPECT_TRUE(app->session()->isAdminSession());
    EXPECT_EQ(app->session()->orgCode(), orgCode);

    // The reset revoked the token the owner held before.
    EXPECT_EQ(waitForTask(S::verifyAdminSession(orgCode, ownerToken)), SessionCheck::invalid);
    EXPECT_EQ(waitForTask(S::auth(QStringLiteral("other-device-02"), orgCode, orgCode, kOldPassword)).step,
              QStringLiteral("wrong_password"));
}

TEST_P(RecoveryX11, ThreeWrongCodesVoidTheRightOneAndTheRequestRoadFindsNoChannel)
{
    openRecovery();
    sendCode();
    const QString code = codeFromOutbox();
    ASSERT_EQ(code.size(), 6);
    const QString wrong = code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");

    typeInto("recoveryAccountCode", orgCode);
    for (int attempt = 0; attempt < 3; ++attempt) {
        typeInto("verificationCode", wrong);
        press("verifyButton");
        LUMORA_WAIT_EQ(toast(), loc("resetPasswordWrongOtp"));
        EXPECT_EQ(form->step(), ForgotPasswordForm::kStepOtp);
    }
    typeInto("verificationCode", code);
    press("verifyButton");
    LUMORA_WAIT_EQ(toast(), loc("resetPasswordExpired"));
    EXPECT_EQ(form->step(), ForgotPasswordForm::kStepOtp);

    // The recovery request: the seeded contact settings switch no recovery channel on.
    QTest::mouseClick(child(form, "recoveryLoginButton"), Qt::LeftButton);
    QTest::mouseClick(child(screen->currentForm(), "forgotPasswordButton"), Qt::LeftButton);
    ASSERT_EQ(form->step(), ForgotPasswordForm::kStepEmail);
    QTest::mouseClick(child(form, "qrRecoveryLink"), Qt::LeftButton);
    ASSERT_EQ(form->step(), ForgotPasswordForm::kStepQrIdentity);
    EXPECT_EQ(child<SmartTextField>(form, "recoveryEmail")->text(), kEmail);
    typeInto("identityAccountCode", orgCode);
    press("identityButton");
    ASSERT_EQ(form->step(), ForgotPasswordForm::kStepQrContact)
        << child<SmartTextField>(form, "identityAccountCode")->errorText().value_or(QString()).toStdString();
    ASSERT_TRUE(form->requestCode().has_value());
    EXPECT_TRUE(form->requestCode()->startsWith(QStringLiteral("rq")));
    auto* none = child<QLabel>(form, "contactNone");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isVisible());
    EXPECT_EQ(none->text(), loc("contactNoneAvailable"));
    EXPECT_FALSE(child(form, "whatsappButton")->isVisible());
    EXPECT_FALSE(child(form, "emailButton")->isVisible());
}

// A reset link that comes while another organisation's owner is signed in:
// the recovery step with the link's code stands above the open page; the new
// password is set there, and the page goes back to the open session, which
// stays as it was.
TEST_P(RecoveryX11, AResetLinkWhileSignedInShowsTheRecoveryAboveTheOpenSession)
{
    const QString betaPassword = QStringLiteral("beta-pass-1");
    const RegisteredOrg beta =
        registerOrg(QStringLiteral("beta-device-03"), QStringLiteral("Beta"), QStringLiteral("Beta"), betaPassword);
    ASSERT_FALSE(beta.code.isEmpty());
    SmartAccountDashboardScreen* dashboard = signInOwner(beta.code, betaPassword);
    ASSERT_TRUE(dashboard);
    ASSERT_TRUE(waitForTask(S::sendPasswordResetOtp(std::nullopt, kEmail, QStringLiteral("en"))).success);
    const QString code = codeFromOutbox();
    ASSERT_EQ(code.size(), 6);

    LaunchChannel::instance().callFromRunner(QStringLiteral("openPasswordReset"), code);
    LUMORA_WAIT_UNTIL(qobject_cast<SmartAccountScreen*>(top()) != nullptr);
    screen = qobject_cast<SmartAccountScreen*>(top());
    EXPECT_EQ(screen->entry(), SmartAccountEntry::recoveryOverSession);
    form = screen->recoveryForm();
    LUMORA_WAIT_UNTIL(form->isVisible());
    EXPECT_EQ(screen->currentForm(), form.data());
    EXPECT_EQ(form->step(), ForgotPasswordForm::kStepOtp);
    EXPECT_EQ(form->verificationCode(), code);
    EXPECT_FALSE(DeepLinkService::resetCode().value().has_value()) << "the code was taken";
    EXPECT_EQ(app->navigator()->indexOf(dashboard), app->navigator()->indexOf(screen) - 1) << "above the dashboard";
    EXPECT_EQ(app->session()->orgCode(), beta.code);
    if (const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR"); !dir.isEmpty())
        app->grab().save(dir + QStringLiteral("/recovery_over_session.png"));

    typeInto("recoveryAccountCode", orgCode);
    press("verifyButton");
    ASSERT_EQ(form->step(), ForgotPasswordForm::kStepPassword) << toast().toStdString();
    typeInto("newPassword", kNewPassword);
    typeInto("confirmPassword", kNewPassword);
    press("resetButton");
    LUMORA_WAIT_EQ(toast(), loc("resetPasswordSuccess"));
    LUMORA_WAIT_EQ(top(), static_cast<QWidget*>(dashboard));
    EXPECT_EQ(toast(), loc("resetPasswordSuccess")) << "the message stays over the page below";
    EXPECT_TRUE(app->session()->isAdminSession());
    EXPECT_EQ(app->session()->orgCode(), beta.code);
    EXPECT_TRUE(waitForTask(S::auth(QStringLiteral("other-device-02"), orgCode, orgCode, kNewPassword))
                    .sessionToken.has_value());
}

INSTANTIATE_TEST_SUITE_P(Drivers, RecoveryX11, ::testing::Values(DbKind::Sqlite), dbKindName);

} // namespace

} // namespace lumora_test_x11_recovery_recovery_x11_test
