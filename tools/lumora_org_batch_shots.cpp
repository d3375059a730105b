// Renders the organisation batch's screens to PNG files, for looking at them:
//   lumora_org_batch_shots OUTPUT_DIR [WIDTH]
//
// Writes, for English and Arabic in the light and the dark theme:
//   dashboard-<lang>-<theme>.png  the dashboard of a member who may create codes
//   running-<lang>-<theme>.png    the settings step while a batch of three codes runs
//   notice-<lang>-<theme>.png     the settings step with a new notification's notice
//   done-<lang>-<theme>.png       the creator's done step after a batch of three codes
// Runs offscreen unless a display platform is chosen; program files go to a
// temporary folder.
#include <QApplication>
#include <QCoroTask>
#include <QTextStream>
#include <QVBoxLayout>

#include "app/app_routes.h"
#include "core/preferences.h"
#include "providers/smart_account_provider.h"
#include "providers/theme_provider.h"
#include "screens/create/qr_creator_screen.h"
#include "services/create/org_batch_creation.h"
#include "ui/app_context.h"
#include "ui/app_style.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/page_routes.h"

#include "support/shot_session.h"

namespace lumora_tool_org_batch_shots {

using shot::settleFor;

int run(int argc, char** argv)
{
    shot::useOffscreen();
    QApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc < 2) {
        err << "usage: lumora_org_batch_shots OUTPUT_DIR [WIDTH]\n";
        return 2;
    }
    const QString out = shot::outputFolder(argv[1]);
    const int width = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 480;
    const shot::DataFolder data;
    registerAppRoutes();
    Preferences::instance().setString(
        SmartAccountProvider::kSessionKey,
        QStringLiteral(R"({"orgCode":"KX7PQ2MZ","orgName":"Acme","role":"create","memberId":"5","memberName":"Sam",)"
                       R"("orgId":"9","orgKey":"k","sessionToken":null,"recoveryEmail":null,"phone":null})"));

    // Three tracked codes of a batch, drawn as the batch draws them.
    QStringList codes;
    QList<QByteArray> images;
    for (int i = 1; i <= 3; ++i) {
        const QString full = QStringLiteral("KX7PQ2MZ-%1").arg(40 + i, 5, 10, QLatin1Char('0'));
        OrgBatchRequest request;
        codes << OrgBatchCreation::shortId(full);
        images << QCoro::waitFor(OrgBatchCreation::renderCode(
            request, OrgBatchCreation::trackedLink(QStringLiteral("https://lumora.example/q/"), full)));
    }

    shot::forEachThemeAndLanguage([&](bool dark, const QString&, const QString& suffix) {
        QWidget root;
        auto* rootLayout = new QVBoxLayout(&root);
        rootLayout->setContentsMargins(0, 0, 0, 0);
        auto* theme = new ThemeProvider(&root);
        QCoro::waitFor(theme->setDarkMode(dark));
        AppStyle::applyTheme(theme->themeData()); // as the program's window does: the message band too
        auto* nav = new Navigator(&root);
        rootLayout->addWidget(nav, 1);
        auto* host = new OverlayHost(&root);
        auto* session = new SmartAccountProvider(&root);
        session->useDeviceCode(QStringLiteral("dev-1"));
        QCoro::waitFor(session->tryRestoreSession());
        new AppContext(&root, theme, nullptr, nullptr, session, nav, host);
        nav->setHome(new QWidget());
        root.resize(width, 860);
        root.show();

        nav->pushRoute(PageRoutes::dashboard);
        settleFor(900);
        shot::saveGrab(&root, out + QStringLiteral("/dashboard-") + suffix + QStringLiteral(".png"));

        QVariantMap arguments;
        arguments.insert(QStringLiteral("mode"), QStringLiteral("smart"));
        arguments.insert(QStringLiteral("session"), QVariant::fromValue<QObject*>(session));
        nav->pushRoute(PageRoutes::creator, arguments);
        if (auto* creator = qobject_cast<QRCreatorScreen*>(nav->top())) {
            creator->setState([](QRCreatorState& s) {
                s.dataType = QStringLiteral("text");
                s.qrData = QStringLiteral("hello");
                s.settings.visibility = CreatorSettingsValues::kPrivateOrg;
                s.settings.batchText = QStringLiteral("3");
                s.settings.maxTotalScansText = QStringLiteral("100");
                s.settings.qrBalance = 40;
                s.settings.scanBalance = 1000;
                s.settings.isCreating = true;
                s.settings.isBatchRunning = true;
                s.settings.batchDone = 1;
                s.settings.batchTotal = 3;
                s.step = 3;
            });
            settleFor(900);
            shot::saveGrab(&root, out + QStringLiteral("/running-") + suffix + QStringLiteral(".png"));
            // A new notification while the creator is open: its notice keeps
            // clear of the step's buttons.
            creator->setState([](QRCreatorState& s) {
                s.settings.isCreating = false;
                s.settings.isBatchRunning = false;
            });
            if (session->onNewNotification)
                session->onNewNotification(QStringLiteral("qr_scanned"));
            settleFor(900);
            shot::saveGrab(&root, out + QStringLiteral("/notice-") + suffix + QStringLiteral(".png"));
            host->closeAll();
            creator->setState([&](QRCreatorState& s) {
                s.settings.isCreating = false;
                s.settings.isBatchRunning = false;
                s.batchCodes = codes;
                s.batchImages = images;
                s.step = 4;
            });
        }
        settleFor(900);
        shot::saveGrab(&root, out + QStringLiteral("/done-") + suffix + QStringLiteral(".png"));
        nav->popToRoot();
        shot::drain(8);
    });
    err << "written to " << out << "\n";
    return 0;
}

} // namespace lumora_tool_org_batch_shots
