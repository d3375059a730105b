// Renders the console's account details page and request-code scanner to PNG
// files for looking at them:
//   lumora_console_pages_shots OUT_DIR BACKEND_URL ANON_KEY BACKEND_BINARY DB_PATH [WIDTH]
// against a running lumora-backend on a fresh database (BACKEND_BINARY and
// DB_PATH make the operators' organisation a developer account). Acme has a
// recovery e-mail, two members and a credit; it hands the operators a
// balance-request code and a password-recovery code (drawn with the program's
// encoder) for each look. In English light and dark and in Arabic:
//   console_details_<look>.png           Acme's details with every action and whom to call back
//   console_reveal_<look>.png            the new password after a reset (masked)
//   console_scanner_<look>.png           the empty scanner
//   console_scanner_balance_<look>.png   a redeemed balance request
//   console_scanner_notice_<look>.png    the same with a new notification's notice
//   console_scanner_recovery_<look>.png  a redeemed recovery request
//   console_scanner_unspent_<look>.png   a balance request read by an operator without the balance right
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>

#include "app/my_app.h"
#include "core/app_localizations.h"
#include "screens/console/dev_account_details_screen.h"
#include "screens/console/qr_request_scanner_screen.h"
#include "services/backend/developer_service.h"
#include "services/backend/smart_account_service.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/qr_request_share_service.h"
#include "widgets/common/unified_qr_text_field.h"
#include "widgets/reader/desktop_image_drop_zone.h"

#include "support/server_shots.h"
#include "support/shot_session.h"

namespace lumora_tool_console_pages_shots {

namespace {

using shot::overlayNamed;
using shot::run;
using shot::settle;

// Writes the token's code as a PNG in the data folder; empty when it failed.
QString tokenPicture(const shot::DataFolder& data, const std::optional<QString>& token, const QString& name)
{
    if (!token)
        return {};
    const QString path = QDir(data.path()).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(run(QrRequestShareService::_buildQr(*token)));
    return path;
}

} // namespace

int run(int argc, char** argv)
{
    QApplication app(argc, argv);
    const shot::ServerShots start(
        argc, argv, "usage: lumora_console_pages_shots OUT_DIR BACKEND_URL ANON_KEY BACKEND_BINARY DB_PATH [WIDTH]",
        true, 900);
    if (!start.ready())
        return 2;
    const QString out = start.out();
    const int width = start.width();
    const shot::DataFolder& data = start.data();

    const QString password = QStringLiteral("pass-1234");
    const QString acmeDevice = QStringLiteral("shot-acme-device-0001");
    const QString opsDevice = QStringLiteral("shot-ops-0001");
    const QString email = QStringLiteral("owner@acme.example");
    const shot::ShotOrg acme =
        shot::registerOrg(acmeDevice, QStringLiteral("Owner"), QStringLiteral("Acme Studio"), password);
    const std::optional<shot::ShotOrg> ops = start.registerOperators(opsDevice, password);
    const QString code = acme.code;
    if (code.isEmpty() || !ops) {
        qWarning("could not register the organisations");
        return 1;
    }
    const QString opsCode = ops->code;
    run(SmartAccountService::updateOrgEmail(acmeDevice, email, code, acme.token.value_or(QString())));
    run(SmartAccountService::addMember(acmeDevice, QStringLiteral("Mia Front Desk"), code, QStringLiteral("create"),
                                       acme.token, QStringLiteral("front-desk-device-42")));
    run(DeveloperService::addBalance(opsCode, opsDevice, ops->token, code, 40, 500, QStringLiteral("Welcome pack"),
                                     DeveloperService::BalanceKind::gift));
    // A direct request leaves the phone and e-mail to call Acme back on.
    DeveloperService::ContactSettingsUpdate contact;
    contact.directRequestEnabled = true;
    run(DeveloperService::updateContactSettings(opsCode, opsDevice, ops->token, contact));
    run(SmartAccountService::requestPurchase(QStringLiteral("orders@acme.example"), QStringLiteral("+90 555 123 45 67"),
                                             acmeDevice, code, 20, 300));

    DevAccountModel account;
    for (const DevAccountModel& a : run(DeveloperService::listAccounts(opsCode, opsDevice, ops->token, code)))
        if (a.code == code)
            account = a;
    if (account.code.isEmpty()) {
        qWarning("the account is not listed");
        return 1;
    }

    MyAppValues values;
    values.deviceCode = opsDevice;
    MyApp window(values);
    shot::showWindow(window, width, 760);
    AppContext* ctx = window.context();
    Navigator* nav = window.navigator();
    const QString token = ops->token.value_or(QString());

    // Drops a request code's picture on a scanner and grabs its card, whose actions sit at its bottom.
    const auto scanAndGrab = [&](QrRequestScannerScreen* scanner, const QString& picture, const QString& file) {
        scanner->dropZone()->handleDrop({QUrl::fromLocalFile(picture)});
        shot::waitUntil([&] { return scanner->isBusy(); }, 3000);
        shot::waitUntil([&] { return !scanner->isBusy(); });
        settle(300);
        if (auto* scroll = scanner->findChild<QScrollArea*>(QStringLiteral("scannerScroll")))
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        settle(300);
        shot::saveGrab(&window, out + file);
    };

    for (const shot::AppLook& look : shot::kAppLooks) {
        shot::applyLook(ctx, look.lang, look.dark);
        const QString suffix = QStringLiteral("_%1_%2.png").arg(QLatin1String(look.lang), shot::themeName(look.dark));
        nav->popToRoot();

        auto* details = new DevAccountDetailsScreen(
            account, opsCode, opsDevice, token, true, [](const DevAccountModel&) {}, [](const DevAccountModel&) {},
            [](DevAccountModel) -> QCoro::Task<> { co_return; }, [] {});
        nav->pushAndForget(details);
        shot::waitUntil([&] { return !details->isLoading(); });
        settle(400);
        shot::saveGrab(&window, out + QStringLiteral("/console_details") + suffix);
        if (auto* reset = details->findChild<QPushButton*>(QStringLiteral("resetPasswordLink")))
            reset->click();
        shot::waitUntil([&] { return overlayNamed(window, QStringLiteral("resetPasswordDialog")) != nullptr; }, 5000);
        if (QWidget* dialog = overlayNamed(window, QStringLiteral("resetPasswordDialog"))) {
            if (auto* field = dialog->findChild<UnifiedQRTextField*>(QStringLiteral("customPasswordField")))
                field->setText(QStringLiteral("Shot-Pass-2026"));
            if (auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("confirmButton")))
                confirm->click();
        }
        shot::waitUntil([&] { return overlayNamed(window, QStringLiteral("newPasswordRevealDialog")) != nullptr; },
                        8000);
        settle(400);
        shot::saveGrab(&window, out + QStringLiteral("/console_reveal") + suffix);
        window.overlays()->closeAll();
        nav->popToRoot();
        settle(200);

        auto* scanner = new QrRequestScannerScreen(opsCode, opsDevice, token);
        nav->pushAndForget(scanner);
        settle(400);
        shot::saveGrab(&window, out + QStringLiteral("/console_scanner") + suffix);

        const struct {
            const char* name;
            std::optional<QString> token;
        } requests[] = {
            {"balance",
             run(SmartAccountService::createBalanceRequest(acmeDevice, QString::fromLatin1(look.lang), code, 25, 400))
                 .token},
            {"recovery",
             run(SmartAccountService::createRecoveryRequest(acmeDevice, email, QString::fromLatin1(look.lang), code))
                 .token},
        };
        for (const auto& request : requests) {
            const QString picture =
                tokenPicture(data, request.token, QStringLiteral("%1-%2.png").arg(QLatin1String(request.name), suffix));
            if (picture.isEmpty()) {
                qWarning("no %s request code", request.name);
                continue;
            }
            scanAndGrab(scanner, picture, QStringLiteral("/console_scanner_") + QLatin1String(request.name) + suffix);
            if (QLatin1String(request.name) == QLatin1String("balance")) {
                // The notice a new notification brings stands clear of the card's actions.
                CustomSnackBar::showNotice(scanner, loc("newNotificationReceived"), loc("view"), [] {});
                settle(400);
                shot::saveGrab(&window, out + QStringLiteral("/console_scanner_notice") + suffix);
                window.overlays()->closeAll();
            }
        }
        nav->popToRoot();
        settle(200);

        // Without the balance right a balance request is read, not spent.
        auto* reader = new QrRequestScannerScreen(opsCode, opsDevice, token, false);
        nav->pushAndForget(reader);
        const QString unspent = tokenPicture(
            data, run(SmartAccountService::createBalanceRequest(acmeDevice, QString::fromLatin1(look.lang), code, 25, 400))
                      .token,
            QStringLiteral("unspent-%1.png").arg(suffix));
        if (!unspent.isEmpty())
            scanAndGrab(reader, unspent, QStringLiteral("/console_scanner_unspent") + suffix);
        nav->popToRoot();
        settle(200);
    }
    return 0;
}

} // namespace lumora_tool_console_pages_shots
