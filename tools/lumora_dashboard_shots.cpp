// Renders the organisation dashboard to PNG files for looking at it:
//   lumora_dashboard_shots OUT_DIR BACKEND_URL ANON_KEY [WIDTH]
// against a running lumora-backend on a fresh database. Pages of the
// organisation that have no screen yet get a plain stand-in page, so every
// card their session allows is shown. In English light and dark and in Arabic:
//   dashboard_reminder_<look>.png  an owner's first visit, with the code reminder
//   dashboard_admin_<look>.png     the owner's dashboard
//   dashboard_notified_<look>.png  after twelve notifications arrived (the "9+" badge and the bar)
//   dashboard_member_<look>.png    a member with role "both" and the account view
#include <QApplication>
#include <QLabel>

#include "app/my_app.h"
#include "core/preferences.h"
#include "providers/smart_account_provider.h"
#include "screens/org/smart_account_dashboard_screen.h"
#include "services/backend/smart_account_service.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/page_routes.h"

#include "support/server_shots.h"
#include "support/shot_session.h"

namespace lumora_tool_dashboard_shots {

namespace {

using shot::run;
using shot::settle;

void standInPages()
{
    for (const QString& route : {PageRoutes::orgScan, PageRoutes::orgCodes, PageRoutes::wallet, PageRoutes::orgMembers,
                                 PageRoutes::orgSettings, PageRoutes::developer, PageRoutes::notifications}) {
        if (!PageRoutes::has(route))
            PageRoutes::add(route, [route](const QVariant&) -> QWidget* { return new QLabel(route); });
    }
}

} // namespace

int run(int argc, char** argv)
{
    QApplication app(argc, argv);
    const shot::ServerShots start(argc, argv, "usage: lumora_dashboard_shots OUT_DIR BACKEND_URL ANON_KEY [WIDTH]",
                                  false, 900);
    if (!start.ready())
        return 2;
    const QString out = start.out();
    const int width = start.width();

    const QString device = QStringLiteral("shot-device-0001");
    const QString password = QStringLiteral("pass-1234");
    // One organisation this device signs in to as the owner, one it belongs to as a member.
    const AuthResult owned = run(SmartAccountService::createOrg(QStringLiteral("shot-owner-a"), QStringLiteral("Owner"),
                                                                QStringLiteral("Acme Studio"), password));
    const AuthResult joined =
        run(SmartAccountService::createOrg(QStringLiteral("shot-owner-b"), QStringLiteral("Owner"),
                                           QStringLiteral("Blue Harbor Logistics"), password));
    const QString ownedCode = owned.orgCode.value_or(QString());
    const QString joinedCode = joined.orgCode.value_or(QString());
    if (ownedCode.isEmpty() || joinedCode.isEmpty()) {
        qWarning("could not register the organisations");
        return 1;
    }
    const AddMemberResult added = run(SmartAccountService::addMember(
        QStringLiteral("shot-owner-b"), QStringLiteral("Front desk"), joinedCode, QStringLiteral("both"),
        joined.sessionToken, device));
    run(SmartAccountService::updateMemberRole(QStringLiteral("shot-owner-b"), joinedCode, QStringLiteral("both"),
                                              joined.sessionToken, device, true));
    if (!added.success)
        qWarning("could not add the member");

    MyAppValues values;
    values.deviceCode = device;
    MyApp window(values);
    standInPages();
    shot::showWindow(window, width, 760);
    AppContext* ctx = window.context();
    Navigator* nav = window.navigator();
    SmartAccountProvider* session = window.session();
    const QString reminderKey = SmartAccountDashboardScreen::codeReminderDonePreference(ownedCode);

    for (const shot::AppLook& look : shot::kAppLooks) {
        shot::applyLook(ctx, look.lang, look.dark);
        const QString suffix = QStringLiteral("_%1_%2.png").arg(QLatin1String(look.lang), shot::themeName(look.dark));

        // The owner, first without and then with the reminder confirmed.
        Preferences::instance().remove(reminderKey);
        run(session->loginAsAdmin(ownedCode, password));
        nav->popToRoot();
        nav->pushRoute(PageRoutes::dashboard);
        settle(1200);
        shot::saveGrab(&window, out + QStringLiteral("/dashboard_reminder") + suffix);
        window.overlays()->closeAll();
        Preferences::instance().setBool(reminderKey, true);
        settle(300);
        shot::saveGrab(&window, out + QStringLiteral("/dashboard_admin") + suffix);
        for (int i = 0; i < 12; ++i) {
            if (session->onNewNotification)
                session->onNewNotification(QStringLiteral("info"));
        }
        settle(400);
        shot::saveGrab(&window, out + QStringLiteral("/dashboard_notified") + suffix);
        window.overlays()->closeAll();
        session->logout();
        nav->popToRoot();
        settle(300);

        // The member of the other organisation.
        run(session->checkDeviceAccounts());
        const auto& accounts = session->accounts();
        // A single account signs in at once; several are offered to choose from.
        if (session->step() != AccountAuthStep::loggedIn) {
            if (accounts && !accounts->isEmpty())
                session->loginWithChosenAccount(accounts->first());
            else
                qWarning("no account to sign in to as a member");
        }
        nav->pushRoute(PageRoutes::dashboard);
        settle(1200);
        shot::saveGrab(&window, out + QStringLiteral("/dashboard_member") + suffix);
        session->logout();
        nav->popToRoot();
        settle(300);
    }
    return 0;
}

} // namespace lumora_tool_dashboard_shots
