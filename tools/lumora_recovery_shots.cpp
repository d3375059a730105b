// Renders the password recovery steps inside the organisation sign-in screen to
// PNG files for looking at them, in English light and dark and in Arabic light
// and dark:
//   lumora_recovery_shots OUT_DIR BACKEND_URL ANON_KEY BACKEND_BINARY DB_FILE
// against a running lumora-backend on a fresh database DB_FILE. It registers an
// organisation with a recovery e-mail, mails a reset code and reads it from the
// outbox (BACKEND_BINARY --db DB_FILE --print-outbox), then shows the steps:
// "email", "otp" (as after the reset link), "password", "qrIdentity" with its
// field errors and "qrContact" with the database's contact settings.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>

#include "app/my_app.h"
#include "providers/smart_account_provider.h"
#include "screens/org/forgot_password_form.h"
#include "screens/org/smart_account_screen.h"
#include "services/backend/smart_account_service.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "ui/page_routes.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/smart_text_field.h"

#include "support/server_shots.h"
#include "support/shot_session.h"

namespace lumora_tool_recovery_shots {

namespace {

using shot::run;
using shot::settle;

// Waits until the form's request has been answered.
void settleRequest(ForgotPasswordForm* form)
{
    QElapsedTimer clock;
    clock.start();
    while (form->isBusy() && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    settle(400);
}

void setField(ForgotPasswordForm* form, const char* name, const QString& text)
{
    if (auto* field = form->findChild<SmartTextField*>(QString::fromLatin1(name)))
        field->setText(text);
    else
        qWarning("no field %s", name);
}

// The code of the newest reset link in the server's outbox.
QString codeFromOutbox(const QString& binary, const QString& db)
{
    QProcess outbox;
    outbox.start(binary, {QStringLiteral("--db"), db, QStringLiteral("--print-outbox")});
    if (!outbox.waitForFinished(30000) || outbox.exitCode() != 0) {
        qWarning("could not read the outbox");
        return {};
    }
    static const QRegularExpression link(QStringLiteral("reset:(\\d{6})"));
    QString code;
    QRegularExpressionMatchIterator it = link.globalMatch(QString::fromUtf8(outbox.readAllStandardOutput()));
    while (it.hasNext())
        code = it.next().captured(1);
    return code;
}

} // namespace

int run(int argc, char** argv)
{
    QApplication app(argc, argv);
    const shot::ServerShots start(
        argc, argv, "usage: lumora_recovery_shots OUT_DIR BACKEND_URL ANON_KEY BACKEND_BINARY DB_FILE", true);
    if (!start.ready())
        return 2;
    const QString out = start.out();
    CustomSnackBar::successDurationMs = 60000;
    CustomSnackBar::errorDurationMs = 60000;

    const QString owner = QStringLiteral("shot-owner-r");
    const QString email = QStringLiteral("owner@example.org");
    const AuthResult created = run(SmartAccountService::createOrg(
        owner, QStringLiteral("Acme Studio"), QStringLiteral("Acme Studio"), QStringLiteral("pass-1234")));
    const QString orgCode = created.orgCode.value_or(QString());
    if (orgCode.isEmpty() || !run(SmartAccountService::updateOrgEmail(owner, email, orgCode, created.sessionToken))) {
        qWarning("could not register the organisation");
        return 1;
    }
    if (!run(SmartAccountService::sendPasswordResetOtp(owner, email, QStringLiteral("en"))).success) {
        qWarning("could not send the reset code");
        return 1;
    }
    const QString code = codeFromOutbox(start.backendBinary(), start.dbPath());

    MyApp window(MyAppValues{});
    shot::showWindow(window, 1000, 860);
    AppContext* ctx = window.context();
    Navigator* nav = window.navigator();

    const shot::AppLook looks[] = {{"en", false}, {"en", true}, {"ar", false}, {"ar", true}};
    for (const shot::AppLook& look : looks) {
        shot::applyLook(ctx, look.lang, look.dark);
        const QString suffix = QStringLiteral("_%1_%2.png").arg(QLatin1String(look.lang), shot::themeName(look.dark));
        const auto grab = [&](const char* name) {
            shot::saveGrab(&window, out + QLatin1Char('/') + QLatin1String(name) + suffix);
        };
        CustomSnackBar::dismissCurrent();
        nav->popToRoot();
        nav->pushRoute(PageRoutes::organisation);
        settle(600);
        auto* screen = qobject_cast<SmartAccountScreen*>(nav->top());
        if (!screen)
            return 1;
        if (auto* forgot = screen->currentForm()->findChild<QPushButton*>(QStringLiteral("forgotPasswordButton")))
            forgot->click();
        ForgotPasswordForm* form = screen->recoveryForm();
        setField(form, "recoveryEmail", email);
        settle(600);
        grab("recovery_1_email");

        form->startWithResetCode(code);
        setField(form, "recoveryAccountCode", orgCode);
        settle(300);
        grab("recovery_2_otp");

        form->_onForgotVerify();
        settleRequest(form);
        setField(form, "newPassword", QStringLiteral("new-pass"));
        setField(form, "confirmPassword", QStringLiteral("new-pass"));
        settle(300);
        grab("recovery_3_password");

        CustomSnackBar::dismissCurrent();
        form->reset();
        form->_switchToQrRecovery();
        setField(form, "recoveryEmail", QString());
        form->_onQrIdentitySubmit();
        settle(300);
        grab("recovery_4_identity");

        setField(form, "identityAccountCode", orgCode);
        setField(form, "recoveryEmail", email);
        form->_onQrIdentitySubmit();
        settleRequest(form);
        grab("recovery_5_contact");
    }
    nav->popToRoot();
    return 0;
}

} // namespace lumora_tool_recovery_shots
