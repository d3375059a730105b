/*
 * Brings the program up in a fixed order. prepare() awaits each service's set-up in turn and
 * gathers the values the root view needs. launch() builds and shows the root view from those
 * values, and bootstrapAfterFirstFrame() then starts the remaining service work behind it. Each
 * step first reports its name to the optional observer, so the observed order is the order of the
 * calls. Only the backend client's initialisation is bounded in time, through awaitWithin().
 */
#include "app/startup.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QDirIterator>
#include <QFileInfo>
#include <QFontDatabase>
#include <QTimer>
#include <memory>

#include "app/service_wiring.h"
#include "config/ad_placements.h"
#include "core/desktop_gate_service.h"
#include "core/file_storage.h"
#include "core/local_scope.h"
#include "core/preferences.h"
#include "platform/global_hotkey.h"
#include "services/ads/consent_service.h"
#include "services/backend/admin_ads_service.h"
#include "services/backend/pro_gate_service.h"
#include "services/backend/resolver_url_service.h"
#include "ui/code_text.h"
#include "ui/navigator.h"

namespace {
// Empty until setStepObserver() is called; step() reports nothing until then.
Startup::StepObserver g_observer;

// Awaits the task for at most `ms`; true when it finished in time. The task
// keeps running afterwards, and its outcome is ignored.
QCoro::Task<bool> awaitWithin(QCoro::Task<> task, int ms)
{
    // Shared with the inner coroutine, which may outlive this one, so the flag stays valid either
    // way.
    auto finished = std::make_shared<bool>(false);
    auto* signal = new PageCompleter();
    QPointer<PageCompleter> guard(signal);
    // QCoro tasks start at once, so a task that completes without suspending sets the flag before
    // the check below and no wait happens. Any exception is swallowed, so the flag is set on
    // failure too.
    [](QCoro::Task<> t, std::shared_ptr<bool> f, QPointer<PageCompleter> g) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
        }
        *f = true;
        if (g)
            Q_EMIT g->done(QVariant());
    }(std::move(task), finished, guard);
    if (!*finished) {
        QCoro::Task<std::optional<QVariant>> waiting =
            qCoro(signal, &PageCompleter::done, std::chrono::milliseconds(ms));
        // Ends at the done signal or after `ms` milliseconds, whichever comes first. Its result is
        // not looked at; the flag alone decides.
        co_await std::move(waiting);
    }
    // Once the object is deleted the guard turns null, so a task that finishes after the limit
    // emits into nothing.
    signal->deleteLater();
    co_return *finished;
}
} // namespace

void Startup::setStepObserver(StepObserver observer) { g_observer = std::move(observer); }

void Startup::step(const QString& name)
{
    if (g_observer)
        g_observer(name);
}

void Startup::loadFonts()
{
    // Lists the files directly in the :/fonts resource folder, not in its subfolders.
    QDirIterator it(QStringLiteral(":/fonts"), QDir::Files);
    while (it.hasNext()) {
        const QString file = it.next();
        // The code face is loaded once, by its own helper.
        if (!QFileInfo(file).fileName().startsWith(QLatin1String("DejaVuSansMono")))
            QFontDatabase::addApplicationFont(file);
    }
    CodeText::family();
}

QCoro::Task<MyAppValues> Startup::prepare()
{
    step(QStringLiteral("window_manager"));
    loadFonts();

    step(QStringLiteral("unregister_hotkeys"));
    QCoro::Task<> unregistering = GlobalHotkey::instance().unregisterAll();
    co_await std::move(unregistering);

    step(QStringLiteral("backend_client"));
    // There is no client object to set up: the backend clients read the base
    // URL and key from the program settings on each call.
    if (backendClientInit) {
        QCoro::Task<> init = backendClientInit();
        // With the default limit of 5000 ms, a hook that hangs delays start-up by five seconds at
        // most.
        QCoro::Task<bool> initialising = awaitWithin(std::move(init), backendInitTimeoutMs);
        co_await std::move(initialising);
    }

    step(QStringLiteral("desktop_gate"));
    DesktopGateService::init();

    step(QStringLiteral("local_scope"));
    // The data folder exists before any store writes into it.
    FileStorage::ensureDocumentsDir();
    LocalScope::init();
    installDefaultServices();

    step(QStringLiteral("ad_placements"));
    QCoro::Task<> placing = AdPlacements::init();
    co_await std::move(placing);

    step(QStringLiteral("pro_gate"));
    ProGateService::loadLocal();

    step(QStringLiteral("preferences"));
    Preferences& prefs = Preferences::instance();
    MyAppValues values;
    // A missing key counts as never opened. The flag is written at once, so only the first run
    // that reaches this step sees true.
    values.isFirstLaunch = !prefs.getBool(QStringLiteral("has_opened_before")).value_or(false);
    if (values.isFirstLaunch)
        prefs.setBool(QStringLiteral("has_opened_before"), true);
    values.pinReader = prefs.getBool(QStringLiteral("pin_reader")).value_or(false);
    values.deviceCode = DesktopGateService::cachedLinkedCode();
    co_return values;
}

QCoro::Task<MyApp*> Startup::launch()
{
    QCoro::Task<MyAppValues> preparing = prepare();
    const MyAppValues values = co_await std::move(preparing);
    step(QStringLiteral("root_view"));
    auto* app = new MyApp(values);
    app->setAttribute(Qt::WA_DeleteOnClose);
    app->show();
    step(QStringLiteral("bootstrap"));
    // Started but not awaited, so launch() returns the window while consent and the services below
    // may still be running.
    bootstrapAfterFirstFrame();
    co_return app;
}

QCoro::Task<> Startup::bootstrapAfterFirstFrame()
{
    // Consent is awaited first; the three services that follow start only after it completes, in
    // the order their steps are reported.
    QCoro::Task<> consenting = ConsentService::ensure();
    co_await std::move(consenting);
    step(QStringLiteral("admin_ads_init"));
    AdminAdsService::instance().init();
    step(QStringLiteral("pro_gate_refresh"));
    ProGateService::refresh();
    step(QStringLiteral("resolver_url_init"));
    ResolverUrlService::init();
}
