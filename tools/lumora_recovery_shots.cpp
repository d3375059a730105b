// Renders the password recovery form in its steps that need no server ("email",
// "otp" after a reset link, "qrIdentity" with its field errors) in English and
// Arabic, light and dark, to PNG files for looking at them:
//   lumora_recovery_shots OUT_DIR
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QTemporaryDir>

#include "app/my_app.h"
#include "app/startup.h"
#include "core/app_paths.h"
#include "core/preferences.h"
#include "providers/language_provider.h"
#include "providers/theme_provider.h"
#include "screens/org/forgot_password_form.h"
#include "services/backend/pro_gate_service.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "widgets/common/smart_text_field.h"

namespace {

void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

template <typename T>
void run(QCoro::Task<T> task)
{
    QCoro::waitFor(std::move(task));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        qWarning("usage: lumora_recovery_shots OUT_DIR");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QTemporaryDir data;
    AppPaths::setRootForTesting(data.path());
    Preferences::instance().reload();
    Startup::loadFonts();
    ProGateService::setLocal(false);

    MyApp window(MyAppValues{});
    window.resize(900, 820);
    window.show();
    settle(300);
    AppContext* ctx = window.context();

    auto* page = new QWidget();
    auto* row = new QHBoxLayout(page);
    auto* form = new ForgotPasswordForm(page);
    form->setFixedWidth(440);
    row->addStretch(1);
    row->addWidget(form);
    row->addStretch(1);
    window.navigator()->pushAndForget(page);
    settle(300);

    const struct {
        const char* lang;
        bool dark;
    } looks[] = {{"en", false}, {"en", true}, {"ar", false}, {"ar", true}};
    for (const auto& look : looks) {
        run(ctx->language()->setLanguage(QString::fromLatin1(look.lang)));
        run(ctx->theme()->setDarkMode(look.dark));
        const QString suffix = QStringLiteral("%1_%2.png").arg(QLatin1String(look.lang), look.dark ? "dark" : "light");
        form->reset();
        form->findChild<SmartTextField*>(QStringLiteral("recoveryEmail"))->setText(QStringLiteral("owner@example.com"));
        settle(400);
        window.grab().save(out + QStringLiteral("/recovery_email_") + suffix);
        form->startWithResetCode(QStringLiteral("482913"));
        settle(300);
        window.grab().save(out + QStringLiteral("/recovery_otp_") + suffix);
        form->reset();
        form->_switchToQrRecovery();
        form->findChild<SmartTextField*>(QStringLiteral("recoveryEmail"))->setText(QString());
        form->_onQrIdentitySubmit();
        settle(300);
        window.grab().save(out + QStringLiteral("/recovery_identity_") + suffix);
    }
    return 0;
}
