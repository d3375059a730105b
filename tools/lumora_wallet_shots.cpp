// Renders the organisation wallet to PNG files for looking at it:
//   lumora_wallet_shots OUT_DIR BACKEND_URL ANON_KEY BACKEND_BINARY DB_PATH [WIDTH]
// against a running lumora-backend on a fresh database (BACKEND_BINARY and
// DB_PATH make the operators' organisation a developer account). The operators
// publish their contact channels and credit the owner's wallet; the owner
// creates a code and sends three direct requests, of which the operators fulfil
// one and reject one. In English light and dark and in Arabic:
//   wallet_balance_<look>.png       balances, special requests and the pending banner
//   wallet_transactions_<look>.png  the transaction history
//   wallet_requests_<look>.png      the "Requests" chip with the request tiles
//   wallet_stats_<look>.png         the statistics
//   wallet_dialog_<look>.png        the request dialog after a send without amounts
//   wallet_missing_<look>.png       the missing-contact dialog of a member
//   wallet_ops_notifications_<look>.png  the operators' notifications of the balance added and the
//                                   requests (bodies of three lines and more held to two)
#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "app/my_app.h"
#include "providers/smart_account_provider.h"
#include "screens/org/wallet_screen.h"
#include "services/backend/developer_service.h"
#include "services/backend/smart_account_service.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/page_routes.h"
#include "widgets/common/unified_qr_text_field.h"

#include "support/server_shots.h"
#include "support/shot_session.h"

namespace lumora_tool_wallet_shots {

namespace {

using shot::overlayNamed;
using shot::run;
using shot::settle;

WalletScreen* openWallet(Navigator* nav)
{
    return shot::openRoute<WalletScreen>(nav, PageRoutes::wallet,
                                         [](WalletScreen* s) { return !s->isLoading() && !s->isStatsLoading(); });
}

} // namespace

int run(int argc, char** argv)
{
    QApplication app(argc, argv);
    const shot::ServerShots start(
        argc, argv, "usage: lumora_wallet_shots OUT_DIR BACKEND_URL ANON_KEY BACKEND_BINARY DB_PATH [WIDTH]", true,
        900);
    if (!start.ready())
        return 2;
    const QString out = start.out();
    const int width = start.width();

    const QString password = QStringLiteral("pass-1234");
    const QString ownerDevice = QStringLiteral("shot-owner-a");
    const QString opsDevice = QStringLiteral("shot-ops-0001");
    const shot::ShotOrg owned =
        shot::registerOrg(ownerDevice, QStringLiteral("Owner"), QStringLiteral("Acme Studio"), password);
    const std::optional<shot::ShotOrg> ops = start.registerOperators(opsDevice, password);
    const QString code = owned.code;
    if (code.isEmpty() || !ops) {
        qWarning("could not register the organisations");
        return 1;
    }
    const QString opsCode = ops->code;

    DeveloperService::ContactSettingsUpdate contact;
    contact.whatsappNumber = QStringLiteral("+90 555 000 11 22");
    contact.whatsappEnabled = true;
    contact.emailAddress = QStringLiteral("support@lumora.example");
    contact.emailEnabled = true;
    contact.emailSubject = QStringLiteral("Balance request *CODE*");
    contact.contactMessage = QStringLiteral("Hello, *NAME* (*CODE*) asks for *QR* QR and *SCAN* scans.");
    contact.directRequestEnabled = true;
    run(DeveloperService::updateContactSettings(opsCode, opsDevice, ops->token, contact));
    run(DeveloperService::addBalance(opsCode, opsDevice, ops->token, code, 40, 500, QStringLiteral("Welcome pack"),
                                     DeveloperService::BalanceKind::gift));

    // A code of the owner's consumes a QR credit.
    try {
        const QString full = run(SmartAccountService::generateNextCode(ownerDevice, code, owned.token)).fullCode;
        CodeSave save;
        save.code = full;
        save.data = {{"url", "https://acme.example"}};
        save.dataType = QStringLiteral("url");
        save.deviceCode = ownerDevice;
        save.imageUrl = QStringLiteral("https://acme.example/code.png");
        save.label = QStringLiteral("Menu");
        save.orgCode = code;
        save.sessionToken = owned.token;
        save.visibility = QStringLiteral("public_tracked");
        run(SmartAccountService::saveImageCode(save));
    } catch (const std::exception& e) {
        qWarning("could not create a code: %s", e.what());
    }

    // Three direct requests: one fulfilled, one rejected, one still pending.
    // An amount is sent only when it is at least 1, as the balance dialog sends it.
    const auto positiveOrNone = [](qint64 n) { return n > 0 ? std::optional<qint64>(n) : std::nullopt; };
    const auto request = [&](qint64 qr, qint64 scans) {
        run(SmartAccountService::requestPurchase(QStringLiteral("owner@acme.example"),
                                                 QStringLiteral("+90 555 123 45 67"), ownerDevice, code,
                                                 positiveOrNone(qr), positiveOrNone(scans)));
        const QList<PurchaseRequestModel> pending =
            run(DeveloperService::listRequests(opsCode, opsDevice, ops->token, QStringLiteral("pending")));
        for (const PurchaseRequestModel& r : pending)
            if (r.accountCode == code)
                return r.id;
        return QString();
    };
    const QString first = request(20, 0);
    run(DeveloperService::fulfillRequest(opsCode, opsDevice, ops->token, first));
    const QString second = request(0, 300);
    run(DeveloperService::rejectRequest(opsCode, opsDevice, ops->token, second, QStringLiteral("duplicate")));
    request(10, 200);

    // This device is also a member of the operators' organisation, which has no contacts on file.
    run(SmartAccountService::addMember(opsDevice, QStringLiteral("Front desk"), opsCode, QStringLiteral("create"),
                                       ops->token, ownerDevice));

    MyAppValues values;
    values.deviceCode = ownerDevice;
    MyApp window(values);
    shot::showWindow(window, width, 760);
    AppContext* ctx = window.context();
    Navigator* nav = window.navigator();
    SmartAccountProvider* session = window.session();

    for (const shot::AppLook& look : shot::kAppLooks) {
        shot::applyLook(ctx, look.lang, look.dark);
        const QString suffix = QStringLiteral("_%1_%2.png").arg(QLatin1String(look.lang), shot::themeName(look.dark));
        run(session->loginAsAdmin(code, password));
        WalletScreen* screen = openWallet(nav);
        if (!screen) {
            qWarning("the wallet did not open");
            return 1;
        }
        shot::saveGrab(&window, out + QStringLiteral("/wallet_balance") + suffix);
        screen->setCurrentTab(WalletScreen::transactionsTab);
        settle(300);
        shot::saveGrab(&window, out + QStringLiteral("/wallet_transactions") + suffix);
        if (auto* chip = screen->findChild<QPushButton*>(QStringLiteral("chip_request")))
            chip->click();
        settle(300);
        shot::saveGrab(&window, out + QStringLiteral("/wallet_requests") + suffix);
        screen->setCurrentTab(WalletScreen::statsTab);
        settle(300);
        shot::saveGrab(&window, out + QStringLiteral("/wallet_stats") + suffix);

        screen->setCurrentTab(WalletScreen::balanceTab);
        settle(200);
        if (auto* open = screen->findChild<QPushButton*>(QStringLiteral("openRequestDialog")))
            open->click();
        settle(400);
        if (QWidget* dialog = overlayNamed(window, QStringLiteral("requestDialog"))) {
            if (auto* send = dialog->findChild<QPushButton*>(QStringLiteral("viaWhatsappButton")))
                send->click();
        }
        settle(300);
        shot::saveGrab(&window, out + QStringLiteral("/wallet_dialog") + suffix);
        window.overlays()->closeAll();
        session->logout();
        nav->popToRoot();
        settle(300);

        // A member whose account has no contacts on file, while the session
        // believes it has: the backend answers "missing_contact".
        ordered_json entry{{"code", json::toStd(opsCode)},
                           {"name", "Ops Desk"},
                           {"role", "create"},
                           {"phone", "+90 555 765 43 21"},
                           {"recovery_email", "member@ops.example"}};
        session->loginWithChosenAccount(entry);
        WalletScreen* member = openWallet(nav);
        if (member) {
            if (auto* open = member->findChild<QPushButton*>(QStringLiteral("openRequestDialog")))
                open->click();
            settle(400);
            if (QWidget* dialog = overlayNamed(window, QStringLiteral("requestDialog"))) {
                if (auto* qr = dialog->findChild<UnifiedQRTextField*>(QStringLiteral("qrAmountField")))
                    qr->setText(QStringLiteral("5"));
                if (auto* direct = dialog->findChild<QPushButton*>(QStringLiteral("directRequestButton")))
                    direct->click();
            }
            shot::waitUntil([&] { return overlayNamed(window, QStringLiteral("missingContactDialog")) != nullptr; },
                            8000);
            settle(400);
            shot::saveGrab(&window, out + QStringLiteral("/wallet_missing") + suffix);
        }
        window.overlays()->closeAll();
        session->logout();
        nav->popToRoot();
        settle(300);

        // The operators' notifications: what their balance and the requests told them.
        run(session->loginAsAdmin(opsCode, password));
        nav->pushRoute(PageRoutes::notifications);
        settle(1200);
        window.overlays()->closeAll();
        // The oldest, the balance added, at the end of the list.
        if (auto* list = nav->top()->findChild<QScrollArea*>())
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        settle(200);
        shot::saveGrab(&window, out + QStringLiteral("/wallet_ops_notifications") + suffix);
        session->logout();
        nav->popToRoot();
        settle(300);
    }
    return 0;
}

} // namespace lumora_tool_wallet_shots
