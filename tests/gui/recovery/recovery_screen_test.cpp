// The recovery form inside the sign-in screen offscreen, against a scripted
// backend: the way in from "Forgot password", the ways out, a reset link, a
// finished reset back at the sign-in form, and a theme change mid-recovery.
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "gui/orgsession/org_screen_test.h"
#include "screens/org/forgot_password_form.h"
#include "screens/org/smart_account_screen.h"
#include "support/event_wait.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"
#include "ui/page_routes.h"
#include "widgets/common/smart_text_field.h"

namespace lumora_test_gui_recovery_recovery_screen {

namespace {

using Reply = TestHttpServer::Reply;
// Path of the account_auth function. The handler below only records requests sent to it.
const QString kAuthPath = QStringLiteral("/functions/v1/account_auth");

class RecoveryScreenTest : public OrgSignInTest {
protected:
    void SetUp() override
    {
        OrgSignInTest::SetUp();
        AppLocalizations::selectTable(QStringLiteral("en"));
        // The handler records each account_auth JSON body whose action starts with forgot_ or
        // reset_ in sent, and answers it with success. Any other request gets no reply from this
        // handler.
        server.setHandler([this](const TestHttpServer::Request& r) -> std::optional<Reply> {
            const ordered_json body = r.json();
            if (r.path != kAuthPath || !body.is_object())
                return std::nullopt;
            const std::string action = body.value("action", "");
            // rfind(prefix, 0) == 0 can only match at position 0, so it tests for the prefix.
            if (action.rfind("forgot_", 0) == 0 || action.rfind("reset_", 0) == 0) {
                sent << body;
                return Reply::json({{"success", true}});
            }
            return std::nullopt;
        });
    }

    // Looks fields up inside the recovery form only, not the whole screen.
    static SmartTextField* field(SmartAccountScreen* screen, const char* name)
    {
        return child<SmartTextField>(screen->recoveryForm(), name);
    }
    // Clicks a button of the recovery form and waits until its request was answered.
    void clickAndSettle(SmartAccountScreen* screen, const char* name)
    {
        // Counts the recorded bodies before the click. The wait ends once a new body is recorded
        // and the form is idle, or fails after kEventWaitMs.
        const qsizetype before = sent.size();
        QTest::mouseClick(child(screen->recoveryForm(), name), Qt::LeftButton);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return sent.size() > before && !screen->recoveryForm()->isBusy(); }, kEventWaitMs))
            << name;
    }

    // Bodies of recovery requests in arrival order, so sent.last() is the newest.
    QList<ordered_json> sent;
};

TEST_F(RecoveryScreenTest, ForgotPasswordOpensTheFormAndItsButtonsLeadBack)
{
    SmartAccountScreen* screen = open();
    ASSERT_TRUE(screen);
    // forgotPasswordButton puts the screen in forgotPassword mode with the recovery form current
    // at its e-mail step.
    QTest::mouseClick(child(screen->currentForm(), "forgotPasswordButton"), Qt::LeftButton);
    ASSERT_EQ(screen->mode(), AuthMode::forgotPassword);
    EXPECT_EQ(screen->currentForm(), screen->recoveryForm());
    EXPECT_EQ(screen->recoveryStep(), ForgotPasswordForm::kStepEmail);
    // The device code sent is the session's.
    field(screen, "recoveryEmail")->setText(QStringLiteral("owner@example.com"));
    clickAndSettle(screen, "sendButton");
    // The device code comes from the sign-in fixture's session, since it is never set on the form
    // here.
    EXPECT_EQ(sent.last().value("device_code", ""), "dev-gui-000111");
    EXPECT_EQ(screen->recoveryStep(), ForgotPasswordForm::kStepOtp);

    // The create button leaves for registration. Going back to login and into recovery again
    // restarts at the e-mail step with the e-mail kept.
    QTest::mouseClick(child(screen->recoveryForm(), "recoveryCreateButton"), Qt::LeftButton);
    EXPECT_EQ(screen->mode(), AuthMode::registerAccount);
    QTest::mouseClick(child(screen->currentForm(), "backToLoginButton"), Qt::LeftButton);
    QTest::mouseClick(child(screen->currentForm(), "forgotPasswordButton"), Qt::LeftButton);
    // Entering again starts at the e-mail step with the e-mail kept.
    EXPECT_EQ(screen->recoveryStep(), ForgotPasswordForm::kStepEmail);
    EXPECT_EQ(field(screen, "recoveryEmail")->text(), QStringLiteral("owner@example.com"));
    QTest::mouseClick(child(screen->recoveryForm(), "recoveryLoginButton"), Qt::LeftButton);
    EXPECT_EQ(screen->mode(), AuthMode::login);
    EXPECT_EQ(screen->currentForm()->objectName(), QStringLiteral("login"));
}

TEST_F(RecoveryScreenTest, AResetLinkRunsToANewPasswordAndBackToSignIn)
{
    SmartAccountScreen* screen = open();
    ASSERT_TRUE(screen);
    // Publishing a reset code on its own switches the screen into recovery at the code step.
    DeepLinkService::publishResetCode(QStringLiteral("482913"));
    ASSERT_EQ(screen->mode(), AuthMode::forgotPassword);
    ASSERT_EQ(screen->recoveryStep(), ForgotPasswordForm::kStepOtp);
    EXPECT_TRUE(field(screen, "verificationCode")->isVisible());

    field(screen, "recoveryAccountCode")->setText(QStringLiteral("ACME0001"));
    clickAndSettle(screen, "verifyButton");
    EXPECT_EQ(sent.last(), ordered_json::parse(R"({"action":"reset_password_verify","email":"","org_code":"ACME0001",
                                                 "otp":"482913","device_code":"dev-gui-000111"})"));
    ASSERT_EQ(screen->recoveryStep(), ForgotPasswordForm::kStepPassword);
    field(screen, "newPassword")->setText(QStringLiteral("new-pass"));
    // The trailing space still counts as a match for the new password.
    field(screen, "confirmPassword")->setText(QStringLiteral("new-pass "));
    clickAndSettle(screen, "resetButton");

    EXPECT_EQ(sent.last().value("action", ""), "reset_password");
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), loc("resetPasswordSuccess"));
    // After success the screen returns to login, with the form back at the e-mail step and the
    // code, account code and password fields cleared.
    EXPECT_EQ(screen->mode(), AuthMode::login);
    EXPECT_EQ(screen->currentForm()->objectName(), QStringLiteral("login"));
    EXPECT_EQ(screen->recoveryStep(), ForgotPasswordForm::kStepEmail);
    for (const char* name : {"verificationCode", "recoveryAccountCode", "newPassword", "confirmPassword"})
        EXPECT_TRUE(field(screen, name)->text().isEmpty()) << name;
    // The session was never touched by the recovery.
    EXPECT_EQ(session->step(), AccountAuthStep::idle);
}

TEST_F(RecoveryScreenTest, ThemeAndLanguageChangesKeepTheStepAndTheFields)
{
    SmartAccountScreen* screen = open();
    ASSERT_TRUE(screen);
    QTest::mouseClick(child(screen->currentForm(), "forgotPasswordButton"), Qt::LeftButton);
    field(screen, "recoveryEmail")->setText(QStringLiteral("owner@example.com"));
    clickAndSettle(screen, "sendButton");
    field(screen, "recoveryAccountCode")->setText(QStringLiteral("ACME0001"));
    ForgotPasswordForm* form = screen->recoveryForm();

    // Switches to dark mode and sends a LanguageChange with the Arabic table selected. English is
    // selected again afterwards so later lookups read English.
    waitForTask(theme->setDarkMode(true));
    AppLocalizations::selectTable(QStringLiteral("ar"));
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(screen, &change);
    AppLocalizations::selectTable(QStringLiteral("en"));

    // The same form object stays current, so neither change rebuilt it or lost its step and text.
    EXPECT_EQ(screen->recoveryForm(), form);
    EXPECT_EQ(screen->currentForm(), form);
    EXPECT_EQ(screen->recoveryStep(), ForgotPasswordForm::kStepOtp);
    EXPECT_EQ(field(screen, "recoveryAccountCode")->text(), QStringLiteral("ACME0001"));
    EXPECT_EQ(field(screen, "recoveryEmail")->text(), QStringLiteral("owner@example.com"));
}

} // namespace

} // namespace lumora_test_gui_recovery_recovery_screen
