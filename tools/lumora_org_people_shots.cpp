// Renders the organisation's members, notifications and settings pages to PNG
// files for looking at them:
//   lumora_org_people_shots OUT_DIR BACKEND_URL ANON_KEY [WIDTH]
// against a running lumora-backend on a fresh database. In English light and
// dark and in Arabic:
//   members_<look>.png        the owner's member list
//   members_add_<look>.png    the add-member sheet
//   members_admin_<look>.png  the member list seen by a member of role "admin"
//   notifications_<look>.png  the notifications (one of them a long body held to two lines),
//                             and notification_sheet_<look>.png one opened
//   settings_<look>.png       the four cards open
//   settings_code_<look>.png  the one-time code entry of a new recovery e-mail
//   settings_banned_<look>.png after three wrong codes
#include <QApplication>
#include <QPushButton>

#include "app/my_app.h"
#include "core/preferences.h"
#include "providers/smart_account_provider.h"
#include "screens/org/notifications_screen.h"
#include "screens/org/smart_account_dashboard_screen.h"
#include "screens/org/smart_account_members_screen.h"
#include "screens/org/smart_account_settings_screen.h"
#include "services/backend/pro_cache.h"
#include "services/backend/smart_account_service.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/page_routes.h"
#include "widgets/common/smart_text_field.h"

#include "support/server_shots.h"
#include "support/shot_session.h"

namespace lumora_tool_org_people_shots {

namespace {

using shot::run;
using shot::settle;

void openEveryCard(QWidget* page)
{
    // Each click rebuilds the page: look the headers up again every time.
    for (int i = 0; i < 4; ++i) {
        const QList<QPushButton*> headers = page->findChildren<QPushButton*>(QStringLiteral("cardHeader"));
        if (i >= headers.size())
            break;
        QWidget* card = headers[i]->parentWidget();
        const QList<QWidget*> parts = card->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        if (parts.size() > 1 && parts.last()->isHidden())
            headers[i]->click();
        settle(50);
    }
}

// The members page over the dashboard, as the dashboard's card opens it.
void openMembers(MyApp& window, SmartAccountProvider* session)
{
    Navigator* nav = window.navigator();
    nav->popToRoot();
    nav->pushRoute(PageRoutes::dashboard);
    settle(600);
    window.overlays()->closeAll();
    nav->pushRoute(PageRoutes::orgMembers,
                   QVariantMap{{QStringLiteral("session"), QVariant::fromValue<QObject*>(session)}});
    settle(1200);
}

} // namespace

int run(int argc, char** argv)
{
    QApplication app(argc, argv);
    const shot::ServerShots start(argc, argv, "usage: lumora_org_people_shots OUT_DIR BACKEND_URL ANON_KEY [WIDTH]",
                                  false, 900);
    if (!start.ready())
        return 2;
    const QString out = start.out();
    const int width = start.width();

    const QString device = QStringLiteral("shot-owner-people");
    const QString password = QStringLiteral("pass-1234");
    const AuthResult owned =
        run(SmartAccountService::createOrg(device, QStringLiteral("Owner"), QStringLiteral("Acme Studio"), password));
    const QString code = owned.orgCode.value_or(QString());
    if (code.isEmpty()) {
        qWarning("could not register the organisation");
        return 1;
    }
    const std::pair<const char*, const char*> members[] = {
        {"Front desk", "read"}, {"Warehouse tablet", "both"}, {"Design laptop", "create"}};
    int n = 0;
    for (const auto& [name, role] : members)
        run(SmartAccountService::addMember(device, QString::fromUtf8(name), code, QString::fromLatin1(role),
                                           owned.sessionToken, QStringLiteral("shot-member-device-%1").arg(++n)));
    run(SmartAccountService::updateOrgEmail(device, QStringLiteral("owner@acme.example"), code, owned.sessionToken));
    // Wrong passwords from another device: a notification whose body lists the
    // times, long enough to take more than the two lines of its tile in a
    // narrow window.
    for (int i = 0; i < 10; ++i)
        run(SmartAccountService::auth(QStringLiteral("shot-stranger-device"), QStringLiteral("Stranger"), code,
                                      QStringLiteral("not-the-password")));

    MyAppValues values;
    values.deviceCode = device;
    MyApp window(values);
    shot::showWindow(window, width, 760);
    AppContext* ctx = window.context();
    Navigator* nav = window.navigator();
    SmartAccountProvider* session = window.session();
    run(session->loginAsAdmin(code, password));
    // The dashboard's code reminder is another tool's picture.
    Preferences::instance().setBool(SmartAccountDashboardScreen::codeReminderDonePreference(code), true);

    for (const shot::AppLook& look : shot::kAppLooks) {
        shot::applyLook(ctx, look.lang, look.dark);
        const QString suffix = QStringLiteral("_%1_%2.png").arg(QLatin1String(look.lang), shot::themeName(look.dark));
        ProCache::clear();

        openMembers(window, session);
        shot::saveGrab(&window, out + QStringLiteral("/members") + suffix);
        if (auto* add = nav->top()->findChild<QWidget*>(QStringLiteral("addMemberButton")))
            QMetaObject::invokeMethod(add, "click");
        settle(600);
        shot::saveGrab(&window, out + QStringLiteral("/members_add") + suffix);
        window.overlays()->closeAll();
        nav->pop();
        settle(300);

        nav->pushRoute(PageRoutes::notifications,
                       QVariantMap{{QStringLiteral("session"), QVariant::fromValue<QObject*>(session)}});
        settle(1200);
        shot::saveGrab(&window, out + QStringLiteral("/notifications") + suffix);
        if (auto* page = qobject_cast<NotificationsScreen*>(nav->top()); page && !page->notifications().isEmpty()) {
            page->open(page->notifications().first().id);
            settle(800);
            shot::saveGrab(&window, out + QStringLiteral("/notification_sheet") + suffix);
            window.overlays()->closeAll();
        }
        nav->pop();
        settle(300);

        nav->pushRoute(PageRoutes::orgSettings);
        settle(800);
        auto* settings = qobject_cast<SmartAccountSettingsScreen*>(nav->top());
        if (!settings)
            continue;
        openEveryCard(settings);
        settle(400);
        shot::saveGrab(&window, out + QStringLiteral("/settings") + suffix);
        if (auto* row = settings->findChild<QPushButton*>(QStringLiteral("emailRow")))
            row->click();
        settle(200);
        if (auto* field = settings->findChild<SmartTextField*>(QStringLiteral("emailField")))
            field->setText(QStringLiteral("new@acme.example"));
        run(settings->saveEmail());
        settle(500);
        shot::saveGrab(&window, out + QStringLiteral("/settings_code") + suffix);
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (auto* field = settings->findChild<SmartTextField*>(QStringLiteral("otpField")))
                field->setText(QStringLiteral("000000"));
            run(settings->verifyOtp());
            settle(200);
        }
        settle(400);
        shot::saveGrab(&window, out + QStringLiteral("/settings_banned") + suffix);
        nav->pop();
        settle(300);
    }

    // The same list seen by a member of role "admin": the device that
    // registered the organisation is its "admin" member, and signs in as that
    // member by its device code.
    nav->popToRoot();
    settle(300);
    session->logout();
    run(session->checkDeviceAccounts());
    if (session->step() != AccountAuthStep::loggedIn) {
        qWarning("the admin member could not sign in");
        return 1;
    }
    for (const shot::AppLook& look : shot::kAppLooks) {
        shot::applyLook(ctx, look.lang, look.dark);
        const QString suffix = QStringLiteral("_%1_%2.png").arg(QLatin1String(look.lang), shot::themeName(look.dark));
        ProCache::clear();
        openMembers(window, session);
        shot::saveGrab(&window, out + QStringLiteral("/members_admin") + suffix);
        nav->pop();
        settle(300);
    }
    return 0;
}

} // namespace lumora_tool_org_people_shots
