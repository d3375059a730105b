// Renders the operators' console to PNG files for looking at it:
//   lumora_console_shots OUT_DIR BACKEND_URL ANON_KEY BACKEND_BINARY DB_PATH [WIDTH]
// against a running lumora-backend on a fresh database (BACKEND_BINARY and
// DB_PATH make the operators' organisation a developer account). Two
// organisations send direct balance requests; the operators sign in. In
// English light and dark and in Arabic:
//   console_entry_<look>.png          the entry dialog as it opens (empty fields, their labels resting)
//   console_entry_error_<look>.png    the entry dialog after a refused sign-in
//   console_entry_confirm_<look>.png  the question before another organisation is signed out
//   console_hub_<look>.png            the hub
//   console_accounts_grid_<look>.png  the accounts section, wide
//   console_accounts_list_<look>.png  the accounts section, narrow
//   console_sort_<look>.png           the sort sheet
//   console_balance_<look>.png        the balance sheet with the account picker open
//   console_delete1_<look>.png        the first delete question
//   console_delete2_<look>.png        the code entry of the delete flow
//   console_requests_<look>.png       the pending requests, with the requesters' phone and e-mail
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include "app/my_app.h"
#include "providers/smart_account_provider.h"
#include "screens/console/dev_account_dropdown.h"
#include "screens/console/dev_entry_dialog.h"
#include "screens/console/developer_screen.h"
#include "services/backend/developer_service.h"
#include "services/backend/pro_gate_service.h"
#include "services/backend/smart_account_service.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/page_routes.h"
#include "widgets/common/unified_qr_text_field.h"

#include "support/server_shots.h"
#include "support/shot_session.h"

namespace lumora_tool_console_shots {

namespace {

using shot::overlayNamed;
using shot::run;
using shot::settle;

// Renders the operators' console to PNG files, once per look, by driving the main window against a
// running backend. `run` registers the operators with direct requests switched on and creates
// three organisations that each send a purchase request. For every look it then walks the entry
// dialog, the hub, the accounts section wide and narrow, the sort and balance sheets, the delete
// flow and the requests section, with a settle before each grab. Each look begins and ends logged
// out at the root, so one look leaves nothing open for the next. `openConsole` pushes the
// developer route on tab 0 and waits until the rights are known and both the accounts and the
// requests have finished loading.
DeveloperScreen* openConsole(Navigator* nav)
{
    return shot::openRoute<DeveloperScreen>(
        nav, PageRoutes::developer,
        [](DeveloperScreen* s) { return s->rightsKnown() && !s->accountsLoading() && !s->requestsLoading(); },
        QVariantMap{{QStringLiteral("tab"), 0}});
}

} // namespace

// Returns 2 when the arguments are not usable, 1 when the operators cannot be registered or the
// console does not open, and 0 after every look is grabbed.
int run(int argc, char** argv)
{
    QApplication app(argc, argv);
    const shot::ServerShots start(
        argc, argv, "usage: lumora_console_shots OUT_DIR BACKEND_URL ANON_KEY BACKEND_BINARY DB_PATH [WIDTH]", true,
        1100);
    if (!start.ready())
        return 2;
    const QString out = start.out();
    const int width = start.width();

    const QString password = QStringLiteral("pass-1234");
    const QString opsDevice = QStringLiteral("shot-ops-0001");
    const std::optional<shot::ShotOrg> ops = start.registerOperators(opsDevice, password);
    if (!ops)
        return 1;
    const QString opsCode = ops->code;
    // Switches direct requests on before the organisations below send their purchase requests,
    // which the requests section shows later.
    DeveloperService::ContactSettingsUpdate contact;
    contact.directRequestEnabled = true;
    run(DeveloperService::updateContactSettings(opsCode, opsDevice, ops->token, contact));

    // Takes the first organisation created with a non-empty code (Acme when all succeed). It is an
    // ordinary, non-developer account, used for the refused sign-in and for the session that the
    // confirm question would sign out.
    QString ordinaryCode;
    const struct {
        const char* device;
        const char* name;
        qint64 qr, scans;
    } orgs[] = {{"shot-acme-0001", "Acme Studio", 40, 500},
                {"shot-beta-0002", "Beta Bakery", 5, 120},
                {"shot-gamma-003", "Gamma Gallery", 0, 0}};
    for (const auto& o : orgs) {
        const QString device = QString::fromLatin1(o.device);
        const AuthResult made =
            run(SmartAccountService::createOrg(device, QStringLiteral("Owner"), QString::fromLatin1(o.name), password));
        const QString code = made.orgCode.value_or(QString());
        // Only the first non-empty code is kept; if Acme's creation fails, Beta's code is used
        // instead.
        if (ordinaryCode.isEmpty())
            ordinaryCode = code;
        // Gamma's 0 QR and 0 scans skip the gift, so one account has no balance; Acme gets 40 QR
        // and 500 scans, Beta 5 and 120.
        if (o.qr || o.scans)
            run(DeveloperService::addBalance(opsCode, opsDevice, ops->token, code, o.qr, o.scans,
                                             QStringLiteral("Welcome pack"), DeveloperService::BalanceKind::gift));
        // Every organisation asks for the same 20 QR and 300 scans, with the phone and e-mail the
        // requests grab shows.
        run(SmartAccountService::requestPurchase(QStringLiteral("owner@example.com"),
                                                 QStringLiteral("+90 555 123 45 67"), device, code, 20, 300));
    }

    MyAppValues values;
    values.deviceCode = opsDevice;
    MyApp window(values);
    shot::showWindow(window, width, 780);
    AppContext* ctx = window.context();
    Navigator* nav = window.navigator();
    SmartAccountProvider* session = window.session();

    for (const shot::AppLook& look : shot::kAppLooks) {
        shot::applyLook(ctx, look.lang, look.dark);
        const QString suffix = QStringLiteral("_%1_%2.png").arg(QLatin1String(look.lang), shot::themeName(look.dark));
        // Restores the full size at the start of each look, because the grabs below resize the
        // window to narrower and shorter sizes.
        window.resize(width, 780);

        // The entry dialog: a refused sign-in, then the question over an open session.
        session->logout();
        // Logged out and at the root, the entry dialog opens with empty fields, as `console_entry`
        // shows it.
        nav->popToRoot();
        showDevEntryDialog(nav);
        settle(400);
        if (QWidget* dialog = overlayNamed(window, QStringLiteral("devEntryDialog"))) {
            shot::saveGrab(&window, out + QStringLiteral("/console_entry") + suffix);
            // A valid organisation code with the wrong password "nope" makes the backend refuse
            // the sign-in.
            dialog->findChild<UnifiedQRTextField*>(QStringLiteral("devEntryCode"))->setText(ordinaryCode);
            dialog->findChild<UnifiedQRTextField*>(QStringLiteral("devEntryPassword"))->setText(QStringLiteral("nope"));
            dialog->findChild<QPushButton*>(QStringLiteral("devEntryEnter"))->click();
            // The enter button is disabled while the sign-in runs; once it is enabled again, the
            // refusal has come back. The wait gives up after 8000 ms.
            shot::waitUntil(
                [&] { return dialog->findChild<QPushButton*>(QStringLiteral("devEntryEnter"))->isEnabled(); }, 8000);
            settle(300);
            shot::saveGrab(&window, out + QStringLiteral("/console_entry_error") + suffix);
        }
        window.overlays()->closeAll();
        settle(200);
        // With Acme signed in as admin, entering the operators' code brings up a `confirmDialog`
        // before Acme would be signed out.
        run(session->loginAsAdmin(ordinaryCode, password));
        showDevEntryDialog(nav);
        settle(400);
        if (QWidget* dialog = overlayNamed(window, QStringLiteral("devEntryDialog"))) {
            dialog->findChild<UnifiedQRTextField*>(QStringLiteral("devEntryCode"))->setText(opsCode);
            dialog->findChild<UnifiedQRTextField*>(QStringLiteral("devEntryPassword"))->setText(password);
            dialog->findChild<QPushButton*>(QStringLiteral("devEntryEnter"))->click();
            shot::waitUntil([&] { return overlayNamed(window, QStringLiteral("confirmDialog")) != nullptr; }, 8000);
            settle(400);
            shot::saveGrab(&window, out + QStringLiteral("/console_entry_confirm") + suffix);
        }
        // Closes the question without answering it, then logs Acme out so the operators sign in on
        // a clear session.
        window.overlays()->closeAll();
        session->logout();
        nav->popToRoot();
        settle(200);

        run(session->loginAsAdmin(opsCode, password));
        DeveloperScreen* screen = openConsole(nav);
        if (!screen) {
            qWarning("the console did not open");
            return 1;
        }
        shot::saveGrab(&window, out + QStringLiteral("/console_hub") + suffix);
        // Switching to the accounts section keeps the same `DeveloperScreen`; only the window
        // width decides between the grid and the list.
        screen->showSection(DeveloperScreen::DevSection::accounts);
        screen->searchField()->setFocus(); // its cursor at the start side
        settle(400);
        shot::saveGrab(&window, out + QStringLiteral("/console_accounts_grid") + suffix);
        // A width of 540 gives the narrow list layout of the accounts section.
        window.resize(540, 780);
        settle(500);
        shot::saveGrab(&window, out + QStringLiteral("/console_accounts_list") + suffix);
        window.resize(width, 780);
        settle(400);

        screen->showSortSheet();
        settle(400);
        shot::saveGrab(&window, out + QStringLiteral("/console_sort") + suffix);
        window.overlays()->closeAll();
        settle(200);

        // No preset account is given, so the sheet opens with the picker empty. The picker is then
        // expanded and the last listed account selected, so the grab shows both the open list and
        // a choice.
        screen->showAddBalanceSheet(std::nullopt);
        settle(300);
        if (QWidget* sheet = overlayNamed(window, QStringLiteral("devBalanceSheet"))) {
            if (auto* picker = sheet->findChild<DevAccountDropdown*>()) {
                picker->setExpanded(true);
                if (!screen->accounts().isEmpty())
                    picker->toggle(screen->accounts().last().code);
            }
        }
        settle(500);
        shot::saveGrab(&window, out + QStringLiteral("/console_balance") + suffix);
        // At the window's least height the fields scroll between head and button.
        window.resize(width, 480);
        settle(400);
        shot::saveGrab(&window, out + QStringLiteral("/console_balance_short") + suffix);
        window.resize(width, 780);
        settle(200);
        window.overlays()->closeAll();
        settle(200);

        // Picks the last account in the list that is not a developer, so the operators' own
        // account is never the one offered for deletion; if every account is a developer, the
        // model stays default-constructed.
        DevAccountModel victim;
        for (const DevAccountModel& a : screen->accounts())
            if (!a.isDeveloper)
                victim = a;
        screen->deleteAccount(victim);
        settle(400);
        shot::saveGrab(&window, out + QStringLiteral("/console_delete1") + suffix);
        // Confirming the first question moves the flow on to its code entry. `closeAll` then
        // dismisses that step without a code ever being entered.
        if (QWidget* ask = overlayNamed(window, QStringLiteral("confirmDialog")))
            if (auto* yes = ask->findChild<QPushButton*>(QStringLiteral("confirmButton")))
                yes->click();
        settle(400);
        shot::saveGrab(&window, out + QStringLiteral("/console_delete2") + suffix);
        window.overlays()->closeAll();
        settle(200);

        screen->showSection(DeveloperScreen::DevSection::requests);
        settle(400);
        shot::saveGrab(&window, out + QStringLiteral("/console_requests") + suffix);
        // Ends the look at the root and logged out, the state the next look's entry dialog
        // expects.
        nav->popToRoot();
        session->logout();
        settle(300);
    }
    return 0;
}

} // namespace lumora_tool_console_shots
