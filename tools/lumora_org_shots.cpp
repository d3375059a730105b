// Renders the organisation sign-in screens to PNG files for looking at them:
//   lumora_org_shots OUT_DIR BACKEND_URL ANON_KEY
// against a running lumora-backend on a fresh database. It registers two
// organisations that both count this device as a member, then shows, in
// English light and dark and in Arabic: the sign-in form, the owner's dialog
// with its errors, the registration form, the account choice and the dashboard.
#include <QApplication>
#include <QPushButton>

#include "app/my_app.h"
#include "providers/smart_account_provider.h"
#include "screens/org/smart_account_screen.h"
#include "services/backend/smart_account_service.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/page_routes.h"

#include "support/server_shots.h"
#include "support/shot_session.h"

namespace lumora_tool_org_shots {

namespace {

using shot::run;
using shot::settle;

// Looks the button up by object name among all of the parent's descendants and clicks it; a null
// parent or a missing button only logs a warning, so the run goes on and the next grab shows
// whatever the screen holds at that point.
void click(QWidget* parent, const char* name)
{
    if (auto* button = parent ? parent->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr)
        button->click();
    else
        qWarning("no button %s", name);
}

} // namespace

int run(int argc, char** argv)
{
    QApplication app(argc, argv);
    const shot::ServerShots start(argc, argv, "usage: lumora_org_shots OUT_DIR BACKEND_URL ANON_KEY", false);
    // Returns 2 when the arguments are unusable, before any organisation is registered.
    if (!start.ready())
        return 2;
    const QString out = start.out();

    // Both organisations add this same device as a member, so signing in with the device finds two
    // accounts and has to offer a choice between them.
    const QString device = QStringLiteral("shot-device-0001");
    const struct {
        const char* owner;
        const char* name;
    } orgs[] = {{"shot-owner-a", "Acme Studio"}, {"shot-owner-b", "Blue Harbor Logistics"}};
    for (const auto& org : orgs) {
        // The organisation's name is passed both as the owner's name and as the organisation's
        // name, each with the same password.
        const AuthResult created =
            run(SmartAccountService::createOrg(QString::fromLatin1(org.owner), QString::fromUtf8(org.name),
                                               QString::fromUtf8(org.name), QStringLiteral("pass-1234")));
        const AddMemberResult added =
            run(SmartAccountService::addMember(QString::fromLatin1(org.owner), QStringLiteral("Front desk"),
                                               created.orgCode.value_or(QString()), QStringLiteral("create"),
                                               created.sessionToken, device));
        // A failed registration leaves the org code empty, so adding the member fails too and only
        // this warning marks it.
        if (!added.success)
            qWarning("could not add the member to %s", org.name);
    }

    MyAppValues values;
    values.deviceCode = device;
    MyApp window(values);
    shot::showWindow(window, 1100, 800);
    AppContext* ctx = window.context();
    Navigator* nav = window.navigator();

    // Each look starts from the root with a freshly pushed organisation screen, so no form or
    // dialog from the previous look carries over.
    for (const shot::AppLook& look : shot::kAppLooks) {
        shot::applyLook(ctx, look.lang, look.dark);
        const QString suffix = QStringLiteral("_%1_%2.png").arg(QLatin1String(look.lang), shot::themeName(look.dark));
        nav->popToRoot();
        nav->pushRoute(PageRoutes::organisation);
        settle(600);
        auto* screen = qobject_cast<SmartAccountScreen*>(nav->top());
        // Without the sign-in screen on top, the remaining looks are skipped and the tool exits
        // with 1.
        if (!screen)
            return 1;
        shot::saveGrab(&window, out + QStringLiteral("/signin") + suffix);

        click(screen->currentForm(), "adminLoginButton");
        settle(200);
        // The owner's dialog is submitted as it opened, with no field filled in, so the grab shows
        // what it reports for that.
        click(screen->adminDialog(), "submitButton");
        settle(300);
        shot::saveGrab(&window, out + QStringLiteral("/owner_dialog") + suffix);
        // The dialog is closed so that it does not cover the registration form grabbed next.
        window.overlays()->closeAll();
        settle(200);

        click(screen->currentForm(), "createAccountButton");
        settle(600);
        shot::saveGrab(&window, out + QStringLiteral("/register") + suffix);
        click(screen->currentForm(), "backToLoginButton");
        settle(600);

        // The longer wait gives the device sign-in time to fetch the accounts before the choice is
        // grabbed.
        click(screen->currentForm(), "deviceLoginButton");
        settle(1500);
        shot::saveGrab(&window, out + QStringLiteral("/account_choice") + suffix);
        // Only the first account row is clicked; with no dialog or no rows nothing is chosen and
        // the dashboard grab shows the screen as it stands.
        if (QWidget* choice = screen->accountDialog()) {
            const QList<QPushButton*> rows = choice->findChildren<QPushButton*>(QStringLiteral("accountRow"));
            if (!rows.isEmpty())
                rows.first()->click();
        }
        settle(1200);
        shot::saveGrab(&window, out + QStringLiteral("/dashboard") + suffix);
        // Signing out leaves the next look at the signed-out forms.
        window.session()->logout();
        settle(300);
    }
    nav->popToRoot();
    return 0;
}

} // namespace lumora_tool_org_shots
