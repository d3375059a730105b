// The password recovery form offscreen against a scripted backend.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/code_text.h"
#include "config/backend_config.h"
#include "core/app_localizations.h"
#include "screens/org/forgot_password_form.h"
#include "services/files/file_service.h"
#include "support/qt_printers.h"
#include "support/test_http_server.h"
#include "support/toast_watch.h"
#include "support/ui_window.h"
#include "support/wait_until.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/smart_text_field.h"

namespace lumora_test_gui_recovery_forgot_password_form {

// Path of the account_auth function on the scripted server. The send, verify, reset and
// recovery-request calls in these tests all go here, and routes and queued replies are keyed by
// it.
const QString kAuth = QStringLiteral("/functions/v1/account_auth");
// Path that the contact step's settings fetch goes to. Its request body carries the account code
// typed at the identity step.
const QString kWallet = QStringLiteral("/functions/v1/wallet");

// Looks a key up in the table selected in SetUp ("en"), so expected toasts and field errors match
// the text the form shows.
QString tr(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }

class RecoveryFormTest : public UiWindowTest {
protected:
    // Order matters here. The base fixture runs first. Then the English table and a backend config
    // pointing at this test's server are set. Only then is the form built and made the home page,
    // so its requests reach the scripted server.
    void SetUp() override
    {
        UiWindowTest::SetUp();
        AppLocalizations::selectTable(QStringLiteral("en"));
        BackendConfig config = BackendConfig::defaults();
        config.baseUrl = server.baseUrl();
        config.anonKey = QStringLiteral("test-anon-key");
        BackendConfig::setCurrent(config);
        form = new ForgotPasswordForm();
        // This device code is the one expected as device_code in the request bodies below.
        form->setDeviceCode(QStringLiteral("dev-1"));
        nav->setHome(form);
        // Lets queued events run so the home page is shown before the tests check visibility.
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // Dismisses any toast left by the test so the next one starts with an empty toast message.
        // It then restores the default backend config before the base fixture tears down.
        CustomSnackBar::dismissCurrent();
        BackendConfig::reset();
        UiWindowTest::TearDown();
    }

    SmartTextField* field(const char* name) const { return form->findChild<SmartTextField*>(QLatin1String(name)); }
    QPushButton* button(const char* name) const { return form->findChild<QPushButton*>(QLatin1String(name)); }
    // Sets the text directly instead of typing keys, so no key or focus events happen.
    void type(const char* name, const QString& text) { field(name)->setText(text); }
    // Clicks and waits until the request it started has been answered.
    void clickAndSettle(const char* name, int requestsBefore)
    {
        // requestsBefore is how many requests the server had already seen. For example, with 1 the
        // call waits for the second request, then until the form leaves its busy state, so the
        // reply has been handled before any check.
        QTest::mouseClick(button(name), Qt::LeftButton);
        ASSERT_TRUE(server.waitForRequests(requestsBefore + 1));
        LUMORA_WAIT_UNTIL(!form->isBusy());
    }
    // Empty when no toast is shown, which is why tests compare it with an empty QString when none
    // is expected.
    QString toast() const { return CustomSnackBar::currentToastMessage(); }
    // The action of the last request sent to account_auth.
    ordered_json lastBody() const { return server.requestsTo(kAuth).last().json(); }

    // One server per fixture instance, so routes, queues and request counts never carry over
    // between tests.
    TestHttpServer server;
    ForgotPasswordForm* form = nullptr;
};

// Walks all three steps on success replies. The count passed to clickAndSettle goes 0, 1, 2
// because each click adds one request.
TEST_F(RecoveryFormTest, EmailRoadRunsToANewPasswordAndBackToSignIn)
{
    QSignalSpy done(form, &ForgotPasswordForm::resetDone);
    // This one route answers all three requests of the walk with the same success reply.
    server.route(kAuth, TestHttpServer::Reply::json({{"success", true}}));
    // The spaces around the typed e-mail are dropped in the request body, but the field keeps
    // them, as the last check shows.
    type("recoveryEmail", QStringLiteral("  owner@example.com "));
    clickAndSettle("sendButton", 0);
    EXPECT_EQ(lastBody(), ordered_json::parse(R"({"action":"forgot_password_send_otp","email":"owner@example.com",
                                                "lang":"en","device_code":"dev-1"})"));
    EXPECT_EQ(form->step(), ForgotPasswordForm::kStepOtp);
    EXPECT_EQ(toast(), tr("resetPasswordSentDesc"));

    // The padded account code comes back trimmed as org_code in the final reset body.
    type("recoveryAccountCode", QStringLiteral(" ORG1 "));
    type("verificationCode", QStringLiteral("123456"));
    clickAndSettle("verifyButton", 1);
    EXPECT_EQ(lastBody()["action"], "reset_password_verify");
    EXPECT_EQ(form->step(), ForgotPasswordForm::kStepPassword);

    // Passwords equal apart from surrounding spaces count as equal and go trimmed.
    type("newPassword", QStringLiteral("  s3cret "));
    type("confirmPassword", QStringLiteral("s3cret"));
    clickAndSettle("resetButton", 2);
    // The reset body gathers values from every step: the trimmed e-mail, the code, the trimmed
    // account code and the trimmed password.
    EXPECT_EQ(lastBody(), ordered_json::parse(R"({"action":"reset_password","email":"owner@example.com",
        "device_code":"dev-1","otp":"123456","org_code":"ORG1","new_password":"s3cret"})"));
    EXPECT_EQ(toast(), tr("resetPasswordSuccess"));
    // On success, resetDone fires once, the form returns to the e-mail step and clears every field
    // except the e-mail.
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(form->step(), ForgotPasswordForm::kStepEmail);
    for (const char* f : {"recoveryAccountCode", "verificationCode", "newPassword", "confirmPassword"})
        EXPECT_TRUE(field(f)->text().isEmpty()) << f;
    EXPECT_EQ(field("recoveryEmail")->text(), QStringLiteral("  owner@example.com "));
}

// The account codes a person types are shown in the code face, so O and 0
// read apart; the other fields keep the text face.
TEST_F(RecoveryFormTest, TypedAccountCodesAreInTheCodeFace)
{
    // Both account code fields must have the code face applied to their inner line edit. The
    // e-mail and password fields must not.
    for (const auto& [name, codeFace] : {std::pair{"recoveryAccountCode", true}, std::pair{"identityAccountCode", true},
                                         std::pair{"recoveryEmail", false}, std::pair{"newPassword", false}})
        EXPECT_EQ(CodeText::isApplied(field(name)->lineEdit()), codeFace) << name;
}

TEST_F(RecoveryFormTest, ResetLinkLandsOnTheCodeStepAndSendsAnEmptyEmail)
{
    // startWithResetCode fills the verification field and jumps straight to the code step, with no
    // request sent and no e-mail known.
    form->startWithResetCode(QStringLiteral("654321"));
    EXPECT_EQ(form->step(), ForgotPasswordForm::kStepOtp);
    EXPECT_EQ(field("verificationCode")->text(), QStringLiteral("654321"));
    EXPECT_TRUE(field("verificationCode")->isVisible());

    // Sending again from here with no e-mail does nothing.
    QTest::mouseClick(button("resendButton"), Qt::LeftButton);
    // A missing account code does nothing either.
    QTest::mouseClick(button("verifyButton"), Qt::LeftButton);
    // Gives any request the two clicks might have started a chance to go out before the count is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requestCount(), 0);

    // Once an account code is filled in, verify goes out even without an e-mail. Its body carries
    // an empty email string next to the code from the link.
    server.route(kAuth, TestHttpServer::Reply::json({{"success", true}}));
    type("recoveryAccountCode", QStringLiteral("ORG1"));
    clickAndSettle("verifyButton", 0);
    EXPECT_EQ(lastBody(), ordered_json::parse(R"({"action":"reset_password_verify","email":"","org_code":"ORG1",
                                                "otp":"654321","device_code":"dev-1"})"));
}

TEST_F(RecoveryFormTest, MismatchedPasswordsSendNothing)
{
    form->startWithResetCode(QStringLiteral("111111"));
    server.route(kAuth, TestHttpServer::Reply::json({{"success", true}}));
    type("recoveryAccountCode", QStringLiteral("ORG1"));
    clickAndSettle("verifyButton", 0);
    type("newPassword", QStringLiteral("one"));
    type("confirmPassword", QStringLiteral("two"));
    // A plain click rather than clickAndSettle, because no request is expected to wait for.
    QTest::mouseClick(button("resetButton"), Qt::LeftButton);
    EXPECT_EQ(toast(), tr("resetPasswordMismatch"));
    // Only the earlier verify request reached the server, and the form stays on the password step.
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(form->step(), ForgotPasswordForm::kStepPassword);
}

// Failures of the one-time-code road: the toast of each answer; the step and fields stay.
TEST_F(RecoveryFormTest, CodeRoadFailuresShowTheirToast)
{
    struct Case {
        TestHttpServer::Reply reply;
        const char* key;
    };
    // "banned" and "expired" share one toast. An unknown message, or a reply with no message at
    // all, falls back to the not-found toast.
    const Case cases[] = {
        {TestHttpServer::Reply::json({{"success", false}, {"message", "not_found"}}), "forgotPasswordNotFound"},
        {TestHttpServer::Reply::json({{"success", false}, {"message", "rate_limited"}}), "tooManyAttempts"},
        {TestHttpServer::Reply::json({{"success", false}, {"message", "banned"}}), "resetPasswordExpired"},
        {TestHttpServer::Reply::json({{"success", false}, {"message", "expired"}}), "resetPasswordExpired"},
        {TestHttpServer::Reply::json({{"success", false}, {"message", "email_send_failed"}}),
         "resetPasswordEmailFailed"},
        {TestHttpServer::Reply::json({{"success", false}, {"message", "something_new"}}), "forgotPasswordNotFound"},
        {TestHttpServer::Reply::json({{"success", false}}), "forgotPasswordNotFound"},
        // A reply that is no JSON object is a network error, not a wrong account.
        {TestHttpServer::Reply::text("<html>gateway</html>", "text/html", 502), "networkError"},
    };
    type("recoveryEmail", QStringLiteral("owner@example.com"));
    // sent++ passes the count before this click, so the n-th case waits for request n+1. One reply
    // is queued per click.
    int sent = 0;
    for (const Case& c : cases) {
        server.enqueue(kAuth, c.reply);
        clickAndSettle("sendButton", sent++);
        EXPECT_EQ(toast(), tr(c.key)) << c.key;
        // A failed send leaves the form on the e-mail step with the typed e-mail intact.
        EXPECT_EQ(form->step(), ForgotPasswordForm::kStepEmail);
        EXPECT_EQ(field("recoveryEmail")->text(), QStringLiteral("owner@example.com"));
    }
    // The verify and reset failure codes are checked directly on the static resetErrKey mapping
    // instead of through a click. Each code has its own key.
    for (const auto& [code, key] :
         std::initializer_list<std::pair<const char*, const char*>>{{"wrong_otp", "resetPasswordWrongOtp"},
                                                                    {"wrong_code", "resetPasswordWrongCode"},
                                                                    {"weak_password", "resetPasswordWeak"},
                                                                    {"no_internet", "noInternetConnection"},
                                                                    {"network_error", "networkError"}})
        EXPECT_EQ(ForgotPasswordForm::resetErrKey(QLatin1String(code)), QLatin1String(key)) << code;
}

TEST_F(RecoveryFormTest, ConnectionRefusedIsNoInternet)
{
    // Points the base URL at a local port nothing listens on, so the send fails at connection time
    // rather than with an HTTP reply.
    BackendConfig config = BackendConfig::current();
    config.baseUrl = QStringLiteral("http://127.0.0.1:1");
    BackendConfig::setCurrent(config);
    type("recoveryEmail", QStringLiteral("owner@example.com"));
    // Created before the click so it records the toast the failure raises.
    const ToastWatch toasts;
    QTest::mouseClick(button("sendButton"), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(!form->isBusy() && toasts.raised());
    EXPECT_EQ(toasts.message(), tr("noInternetConnection"));
}

TEST_F(RecoveryFormTest, BusyDisablesFieldsAndStepButtonButNotTheBottomRow)
{
    // The reply is held back, so the form is still busy when the checks below run.
    server.route(kAuth, TestHttpServer::Reply::json({{"success", true}}).delayed(-1));
    type("recoveryEmail", QStringLiteral("owner@example.com"));
    QTest::mouseClick(button("sendButton"), Qt::LeftButton);
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_TRUE(form->isBusy());
    EXPECT_FALSE(field("recoveryEmail")->lineEdit()->isEnabled());
    EXPECT_FALSE(button("qrRecoveryLink")->isEnabled());
    EXPECT_FALSE(button("sendButton")->isEnabled());
    // The bottom row stays usable while busy. The create button still emits createAccountRequested
    // mid-request.
    EXPECT_TRUE(button("recoveryLoginButton")->isEnabled());
    EXPECT_TRUE(button("recoveryCreateButton")->isEnabled());
    QSignalSpy leave(form, &ForgotPasswordForm::createAccountRequested);
    QTest::mouseClick(button("recoveryCreateButton"), Qt::LeftButton);
    EXPECT_EQ(leave.count(), 1);
}

TEST_F(RecoveryFormTest, IdentityStepKeepsTheEmailAndAsksForBothFields)
{
    type("recoveryEmail", QStringLiteral("owner@example.com"));
    // The QR link switches to the identity step without clearing the typed e-mail. The bottom
    // row's sign-in button is hidden there.
    QTest::mouseClick(button("qrRecoveryLink"), Qt::LeftButton);
    EXPECT_EQ(form->step(), ForgotPasswordForm::kStepQrIdentity);
    EXPECT_EQ(field("recoveryEmail")->text(), QStringLiteral("owner@example.com"));
    EXPECT_FALSE(button("recoveryLoginButton")->isVisible());

    // With both the e-mail and the identity account code empty, the submit marks both fields with
    // fieldRequired and sends nothing.
    type("recoveryEmail", QString());
    QTest::mouseClick(button("identityButton"), Qt::LeftButton);
    EXPECT_EQ(field("identityAccountCode")->errorText(), tr("fieldRequired"));
    EXPECT_EQ(field("recoveryEmail")->errorText(), tr("fieldRequired"));
    EXPECT_EQ(server.requestCount(), 0);

    type("recoveryEmail", QStringLiteral("other@example.com"));
    // Going back returns to the e-mail step with the e-mail as edited on the identity step. The
    // field's error is cleared and the sign-in button shows again.
    QTest::mouseClick(button("backButton"), Qt::LeftButton);
    EXPECT_EQ(form->step(), ForgotPasswordForm::kStepEmail);
    EXPECT_EQ(field("recoveryEmail")->text(), QStringLiteral("other@example.com"));
    EXPECT_FALSE(field("recoveryEmail")->errorText().has_value());
    EXPECT_TRUE(button("recoveryLoginButton")->isVisible());
}

// A refused request is a wrong account under the code; a lost one a toast only.
TEST_F(RecoveryFormTest, RefusedAndLostRecoveryRequests)
{
    // fieldKey is the error expected under identityAccountCode, and toastKey is the expected
    // toast. An empty optional means none.
    struct Case {
        TestHttpServer::Reply reply;
        std::optional<const char*> fieldKey;
        std::optional<const char*> toastKey;
    };
    // A rate_limited refusal and a success reply carrying no token both count as a wrong account.
    // A 500 plain-text reply is treated as lost.
    const Case cases[] = {
        {TestHttpServer::Reply::json({{"success", false}, {"message", "rate_limited"}}), "forgotPasswordNotFound", {}},
        {TestHttpServer::Reply::json({{"success", true}}), "forgotPasswordNotFound", {}},
        {TestHttpServer::Reply::text("oops", "text/plain", 500), {}, "networkError"},
    };
    QTest::mouseClick(button("qrRecoveryLink"), Qt::LeftButton);
    type("identityAccountCode", QStringLiteral("ORG1"));
    type("recoveryEmail", QStringLiteral("owner@example.com"));
    int sent = 0;
    for (const Case& c : cases) {
        // Dismissing first makes toast() reflect only this round's reply.
        CustomSnackBar::dismissCurrent();
        server.enqueue(kAuth, c.reply);
        clickAndSettle("identityButton", sent++);
        EXPECT_EQ(form->step(), ForgotPasswordForm::kStepQrIdentity);
        EXPECT_EQ(field("identityAccountCode")->errorText(),
                  c.fieldKey ? std::optional<QString>(tr(*c.fieldKey)) : std::nullopt);
        EXPECT_EQ(toast(), c.toastKey ? tr(*c.toastKey) : QString());
    }
    // The last body carries the create_recovery_request action with the account code as
    // identifier, plus the e-mail, device code and language.
    EXPECT_EQ(lastBody(), ordered_json::parse(R"({"action":"create_recovery_request","identifier":"ORG1",
                                                "email":"owner@example.com","device_code":"dev-1","lang":"en"})"));

    // No connection at all: the offline toast, still no field error.
    CustomSnackBar::dismissCurrent();
    // An unreachable port again, so no reply is queued; no request reaches the server.
    BackendConfig config = BackendConfig::current();
    config.baseUrl = QStringLiteral("http://127.0.0.1:1");
    BackendConfig::setCurrent(config);
    QTest::mouseClick(button("identityButton"), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(!form->isBusy() && !toast().isEmpty());
    EXPECT_EQ(toast(), tr("noInternetConnection"));
    EXPECT_FALSE(field("identityAccountCode")->errorText().has_value());
    EXPECT_EQ(form->step(), ForgotPasswordForm::kStepQrIdentity);
}

// The contact step: one button per recovery channel the operators switched on.
TEST_F(RecoveryFormTest, ContactStepShowsTheEnabledChannels)
{
    struct Case {
        const char* name;
        std::optional<TestHttpServer::Reply> settings; // none: the fetch fails
        bool whatsapp;
        bool email;
    };
    // Builds a settings reply with the given switches. The number and address entries are the same
    // in every case.
    auto row = [](bool wa, bool mail) {
        return TestHttpServer::Reply::json({{"success", true},
                                            {"settings",
                                             {{"recovery_wa_enabled", wa},
                                              {"recovery_wa_numbers", "+201000000000"},
                                              {"recovery_email_enabled", mail},
                                              {"recovery_email_address", "ops@example.com"}}}});
    };
    const Case cases[] = {
        {"both", row(true, true), true, true},
        {"whatsapp only", row(true, false), true, false},
        {"both off", row(false, false), false, false},
        {"no settings", TestHttpServer::Reply::json({{"success", false}}), false, false},
    };
    for (const Case& c : cases) {
        // reset and clearRequests start each round at the e-mail step with an empty request log,
        // so last() of the wallet requests belongs to this round.
        form->reset();
        server.clearRequests();
        QTest::mouseClick(button("qrRecoveryLink"), Qt::LeftButton);
        type("identityAccountCode", QStringLiteral("ORG1"));
        type("recoveryEmail", QStringLiteral("owner@example.com"));
        // Two replies are queued per round. The token answers the recovery request to kAuth, and
        // the settings answer the kWallet fetch that follows it.
        server.enqueue(kAuth, TestHttpServer::Reply::json({{"success", true}, {"token", "rqTOKEN"}}));
        server.enqueue(kWallet, *c.settings);
        QTest::mouseClick(button("identityButton"), Qt::LeftButton);
        // The contact step is reached in every case, even when the settings fetch fails.
        LUMORA_WAIT_UNTIL(form->step() == ForgotPasswordForm::kStepQrContact) << c.name;
        EXPECT_EQ(server.requestsTo(kWallet).last().json()["org_code"], "ORG1") << c.name;
        EXPECT_EQ(form->requestCode(), QStringLiteral("rqTOKEN"));
        EXPECT_EQ(button("whatsappButton")->isVisible(), c.whatsapp) << c.name;
        EXPECT_EQ(button("emailButton")->isVisible(), c.email) << c.name;
        const bool none = !c.whatsapp && !c.email;
        // contactNone shows only when neither channel is on. The contact step's sign-in button
        // shows in every case.
        EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("contactNone"))->isVisible(), none) << c.name;
        EXPECT_TRUE(button("contactLoginButton")->isVisible());
        if (c.whatsapp) {
            EXPECT_TRUE(button("whatsappButton")->isEnabled());
        }
    }
    // Leaving from the contact step emits backToSignInRequested, returns to the e-mail step and
    // drops the request code.
    QSignalSpy back(form, &ForgotPasswordForm::backToSignInRequested);
    QTest::mouseClick(button("contactLoginButton"), Qt::LeftButton);
    EXPECT_EQ(back.count(), 1);
    EXPECT_EQ(form->step(), ForgotPasswordForm::kStepEmail);
    EXPECT_FALSE(form->requestCode().has_value());
}

} // namespace lumora_test_gui_recovery_forgot_password_form
