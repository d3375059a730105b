// A second installation of the program for the end-to-end tests: a data
// folder and device code of its own, one session object that signs in by
// device code, and one line on standard output for every change of the
// session, every callback and every log line of the session's area.
//
//   lumora_org_peer <data folder> <device code> <backend URL> <anon key> <poll ms>
//
// With --window it is the program itself, started offscreen over its own data
// folder: once its start-up has read the house ads and the organisation
// switch, it prints the ads of the strip ("ad <id> <icon> <text>", the icon
// "loaded", "failed" or "none", the text in English), "ads end" and the
// organisation card's state ("orgcard open" or "orgcard soon"), then exits.
//
//   lumora_org_peer --window <data folder> <backend URL> <anon key>
//
// Ready mode: a fresh installation reads the published ready-made templates
// once and makes a usable design of each, one line per row in list order:
// "ready <row id> <template id> <centre-icon file name or -> locked=<0|1>", then "done".
//
//   lumora_org_peer ready <data folder> <backend URL> <anon key>
#include <QApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTimer>
#include <cstdio>

#include "app/my_app.h"
#include "app/startup.h"
#include "config/backend_config.h"
#include "core/app_paths.h"
#include "core/preferences.h"
#include "platform/secret_store.h"
#include "providers/smart_account_provider.h"
#include "screens/main_menu/main_menu_card.h"
#include "screens/main_menu/main_menu_screen.h"
#include "services/backend/admin_ads_service.h"
#include "services/backend/pro_gate_service.h"
#include "services/files/network_image_loader.h"
#include "services/templates/ready_templates_service.h"

namespace {

void say(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void forwardLog(QtMsgType, const QMessageLogContext&, const QString& text) { say(QStringLiteral("log ") + text); }

const char* stepName(AccountAuthStep step)
{
    switch (step) {
    case AccountAuthStep::idle:
        return "idle";
    case AccountAuthStep::loading:
        return "loading";
    case AccountAuthStep::loggedIn:
        return "loggedIn";
    case AccountAuthStep::multiAccount:
        return "multiAccount";
    case AccountAuthStep::needPassword:
        return "needPassword";
    case AccountAuthStep::error:
        return "error";
    }
    return "?";
}

void install(SmartAccountProvider& session)
{
    session.onRoleChanged = [&session] {
        say(QStringLiteral("callback onRoleChanged ") + session.role().value_or(QString()));
    };
    session.onKickedOut = [] { say(QStringLiteral("callback onKickedOut")); };
    session.onSessionInvalidated = [] { say(QStringLiteral("callback onSessionInvalidated")); };
    session.onSlotBusy = [&session] { say(QStringLiteral("callback onSlotBusy ") + session.slotHolderName()); };
    session.onMembersChanged = [] { say(QStringLiteral("callback onMembersChanged")); };
    session.onBalanceAdded = [] { say(QStringLiteral("callback onBalanceAdded")); };
    session.onNewNotification = [](const QString& type) { say(QStringLiteral("callback onNewNotification ") + type); };
}

// Waits until the picture of the address is fetched or has failed.
bool loadIcon(const QString& url)
{
    NetworkImageLoader& loader = NetworkImageLoader::instance();
    if (!loader.cached(url).isNull())
        return true;
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&loader, &NetworkImageLoader::imageReady, &loop, [&](const QString& done, bool loaded) {
        if (done != url)
            return;
        ok = loaded;
        loop.quit();
    });
    loader.request(url);
    if (!loader.hasFailed(url))
        loop.exec();
    return ok && !loader.cached(url).isNull();
}

QCoro::Task<int> showWindow()
{
    MyApp* window = co_await Startup::launch();
    // The start-up reads both in the background; reading them again here
    // tells when they have arrived.
    co_await AdminAdsService::instance().refresh();
    co_await ProGateService::refresh();
    for (const AdminAd& ad : AdminAdsService::instance().ads().value()) {
        const QString icon = ad.iconFor(QStringLiteral("en"));
        const char* state = icon.isEmpty() ? "none" : (loadIcon(icon) ? "loaded" : "failed");
        say(QStringLiteral("ad %1 %2 %3").arg(ad.id, QLatin1String(state), ad.textFor(QStringLiteral("en"))));
    }
    say(QStringLiteral("ads end"));
    auto* menu = window ? window->findChild<MainMenuScreen*>() : nullptr;
    MainMenuCard* card = menu && menu->cards().size() > 2 ? menu->cards().at(2) : nullptr;
    say(QStringLiteral("orgcard ")
        + (card ? (card->comingSoon() ? QStringLiteral("soon") : QStringLiteral("open")) : QStringLiteral("missing")));
    co_return card ? 0 : 1;
}

int runWindow(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fputs("usage: lumora_org_peer --window <data folder> <backend URL> <anon key>\n", stderr);
        return 2;
    }
    AppPaths::setRootForTesting(args[2]);
    Preferences::instance().reload();
    SecretStore::setForTesting(std::make_shared<MemorySecretStore>());
    BackendConfig config = BackendConfig::defaults();
    config.baseUrl = args[3];
    config.anonKey = args[4];
    BackendConfig::setCurrent(config);
    int status = 1;
    QTimer::singleShot(0, &app, [&] {
        [](int& out) -> QCoro::Task<> {
            out = co_await showWindow();
            QCoreApplication::exit(0);
        }(status);
    });
    app.exec();
    return status;
}

QCoro::Task<int> readyPeer()
{
    QList<ReadyTemplate> rows;
    try {
        QCoro::Task<QList<ReadyTemplate>> fetching = ReadyTemplatesService::fetchPublished();
        rows = co_await std::move(fetching);
    } catch (const std::exception& e) {
        say(QStringLiteral("error ") + QString::fromUtf8(e.what()));
        co_return 1;
    }
    for (const ReadyTemplate& row : rows) {
        QCoro::Task<QRTemplate> making = ReadyTemplatesService::materialize(row, false);
        const QRTemplate t = co_await std::move(making);
        const QString icon = t.centerIconPath ? QFileInfo(*t.centerIconPath).fileName() : QStringLiteral("-");
        say(QStringLiteral("ready %1 %2 %3 locked=%4").arg(row.id, t.id, icon, t.lockedCenterIcon ? "1" : "0"));
    }
    say(QStringLiteral("done"));
    co_return 0;
}

int runReadyMode(QGuiApplication& app, const QStringList& args)
{
    if (args.size() != 5) {
        std::fputs("usage: lumora_org_peer ready <data folder> <backend URL> <anon key>\n", stderr);
        return 2;
    }
    AppPaths::setRootForTesting(args[2]);
    Preferences::instance().reload();
    BackendConfig config = BackendConfig::defaults();
    config.baseUrl = args[3];
    config.anonKey = args[4];
    BackendConfig::setCurrent(config);
    int status = 1;
    // The coroutine takes what it writes as parameters: a coroutine lambda's
    // captures live in the closure, which the timer destroys at the first
    // suspension, long before the answer arrives.
    QTimer::singleShot(0, &app, [&status, &app] {
        [](int& out, QGuiApplication& application) -> QCoro::Task<> {
            QCoro::Task<int> running = readyPeer();
            out = co_await std::move(running);
            application.quit();
        }(status, app);
    });
    app.exec();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--window") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return runWindow(argc, argv);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 1 && args[1] == QStringLiteral("ready"))
        return runReadyMode(app, args);
    if (args.size() != 6) {
        std::fputs("usage: lumora_org_peer <data folder> <device code> <backend URL> <anon key> <poll ms>\n", stderr);
        return 2;
    }
    AppPaths::setRootForTesting(args[1]);
    Preferences::instance().reload();
    SecretStore::setForTesting(std::make_shared<MemorySecretStore>());
    BackendConfig config = BackendConfig::defaults();
    config.baseUrl = args[3];
    config.anonKey = args[4];
    BackendConfig::setCurrent(config);
    SmartAccountProvider::pollInterval = std::chrono::milliseconds(args[5].toLongLong());
    QLoggingCategory::setFilterRules(QStringLiteral("lumora.backend.client.debug=true"));
    qInstallMessageHandler(forwardLog);

    SmartAccountProvider session;
    session.useDeviceCode(args[2]);
    install(session);
    QObject::connect(&session, &SmartAccountProvider::changed,
                     [&session] { say(QStringLiteral("step ") + QString::fromLatin1(stepName(session.step()))); });
    QTimer::singleShot(0, &session, [&session] { session.checkDeviceAccounts(); });
    const int status = app.exec();
    session.dispose();
    return status;
}
