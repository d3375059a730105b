/*
 * Builds and runs the program's root window: a column holding the navigator above two ad bars, an
 * overlay host, and the shared providers bundled into one context for the screens. After the home
 * page is chosen, start() restores the session, installs the launch-channel handler and asks for
 * the initial route, registers a global hotkey and, on a first launch, shows the help guide.
 * Routes and later launch calls become page pushes, deferred by afterFrame and placed above open
 * overlays. Theme and language changes restyle the window. An application-wide filter drops focus
 * on presses outside the focused control.
 */
#include "app/my_app.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

#include "app/app_routes.h"
#include "core/app_state_manager.h"
#include "core/log.h"
#include "core/theme/base_theme.h"
#include "platform/global_hotkey.h"
#include "platform/launch_channel.h"
#include "providers/language_provider.h"
#include "providers/settings_provider.h"
#include "providers/smart_account_provider.h"
#include "providers/theme_provider.h"
#include "screens/console/dev_entry_dialog.h"
#include "screens/help/help_guide_screen.h"
#include "screens/main_menu/main_menu_screen.h"
#include "screens/reader/qr_reader_screen.h"
#include "screens/settings/settings_screen.h"
#include "services/app/deep_link_service.h"
#include "services/backend/pro_gate_service.h"
#include "services/stores/local_qr_service.h"
#include "services/stores/qr_history_service.h"
#include "ui/app_context.h"
#include "ui/app_style.h"
#include "ui/navigator.h"
#include "ui/org_section.h"
#include "ui/overlay_host.h"
#include "ui/theme_transition.h"
#include "widgets/common/admin_ads_bar.h"
#include "widgets/common/bottom_banner_ad.h"
#include "widgets/reader/screen_scan_launcher.h"

namespace {
// Missing, null or non-string values give nullopt rather than an empty string; for example, a map
// with no "target" makes openScreenScanResult get no target.
std::optional<QString> optText(const QVariantMap& map, const char* key)
{
    const QVariant v = map.value(QLatin1String(key));
    if (!v.isValid() || v.isNull() || !v.canConvert<QString>())
        return std::nullopt;
    return v.toString();
}

// Accepts a string list as is, or a variant list whose items are each converted with toString; for
// example, [1, "a"] gives ["1", "a"]. Any other type gives nullopt.
std::optional<QStringList> optList(const QVariantMap& map, const char* key)
{
    const QVariant v = map.value(QLatin1String(key));
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() == QMetaType::QVariantList) {
        QStringList out;
        for (const QVariant& item : v.toList())
            out << item.toString();
        return out;
    }
    return std::nullopt;
}
} // namespace

MyApp::MyApp(MyAppValues values, QWidget* parent)
    : QMainWindow(parent)
    , m_values(std::move(values))
{
    setObjectName(QStringLiteral("MyApp"));
    // Runs before the home page is set, so named routes resolve from the first page on.
    registerAppRoutes();
    setWindowTitle(QStringLiteral("Lumora"));
    resize(1100, 760);
    setMinimumSize(360, 480);

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_navigator = new Navigator(central);
    m_navigator->setObjectName(QStringLiteral("rootNavigator"));
    column->addWidget(m_navigator, 1);
    column->addWidget(new AdminAdsBar(central));
    column->addWidget(new BottomBannerAd(central));
    setCentralWidget(central);
    m_overlays = new OverlayHost(this);
    // The house-ads strip hides while a bottom sheet covers the window's bottom.
    auto* sheets = new BottomSheetAdBarObserver(this);
    sheets->observe(m_navigator->observer());
    sheets->observe(m_overlays);

    // Shared state for every screen; the session object lives as long as the root.
    m_session = new SmartAccountProvider(this);
    m_theme = new ThemeProvider(this);
    m_language = new LanguageProvider(this);
    m_settings = new SettingsProvider(this);
    // The providers must exist before the context and before applyThemeAndLanguage, which reads
    // m_theme and m_language.
    m_context = new AppContext(this, m_theme, m_language, m_settings, m_session, m_navigator, m_overlays);
    connect(m_theme, &ThemeProvider::changed, this, &MyApp::applyThemeAndLanguage);
    connect(m_language, &LanguageProvider::changed, this, &MyApp::applyThemeAndLanguage);
    connect(&AppStateManager::instance(), &AppStateManager::changed, this, &MyApp::applyThemeAndLanguage);
    // The first call runs with an empty m_appliedThemeKey, so the initial theme is applied without
    // a fade.
    applyThemeAndLanguage();

    // With pinReader the reader itself is the home page, so routes and calls push their pages
    // above it.
    if (m_values.pinReader)
        m_navigator->setHome(new QRReaderScreen());
    else
        m_navigator->setHome(new MainMenuScreen());

    // A press outside the focused control takes the keyboard focus away from it.
    qApp->installEventFilter(this);

    // Runs last, once the navigator has its home page, so pages deferred by start() land above
    // that home page.
    start();
}

MyApp::~MyApp()
{
    qApp->removeEventFilter(this);
    if (m_session)
        m_session->dispose();
    // Later launch calls stop reaching this window.
    LaunchChannel::instance().setMethodCallHandler(nullptr);
    // The result of unregistering is deliberately discarded; nothing waits for it.
    [[maybe_unused]] auto unregister = GlobalHotkey::instance().unregisterAll();
    if (m_overlays)
        m_overlays->closeAll();
    // Changes still queued for the stores reach their files before the program ends.
    LocalQRService::instance().flushPendingWrites();
    QRHistoryService::instance().flushPendingWrites();
}

void MyApp::start()
{
    // An empty device code counts as none; the session restore runs either way.
    if (m_values.deviceCode && !m_values.deviceCode->isEmpty())
        m_session->useDeviceCode(*m_values.deviceCode);
    m_session->tryRestoreSession();
    // The returned task is not awaited; its handler is set before the initial route is requested.
    setUpLaunchChannel();
    registerHotkey();
    if (m_values.isFirstLaunch)
        afterFrame([](Navigator* nav) { nav->pushAndForget(new HelpGuideScreen()); });
}

QCoro::Task<> MyApp::setUpLaunchChannel()
{
    QPointer<MyApp> self(this);
    LaunchChannel& channel = LaunchChannel::instance();
    // The handler holds only a weak pointer, so a call that arrives after the window is gone is
    // ignored.
    channel.setMethodCallHandler([self](const QString& method, const QVariant& argument) {
        if (self)
            self->handleLaunchCall(method, argument);
    });
    QCoro::Task<LaunchChannel::Reply> asking = channel.invokeMethod(QStringLiteral("getInitialRoute"));
    const LaunchChannel::Reply reply = co_await std::move(asking);
    // A failed reply, or a window destroyed while waiting, opens nothing.
    if (!self || reply.failed)
        co_return;
    handleInitialRoute(reply.value);
}

void MyApp::handleInitialRoute(const QVariant& routeValue)
{
    // Only a real string counts; a null answer (no route given) leaves the home page as it is.
    if (!routeValue.isValid() || routeValue.isNull() || routeValue.typeId() != QMetaType::QString)
        return;
    const QString route = routeValue.toString();
    // Each route maps to openReader(gallery, camera, quick) or another opener; for example,
    // "qr_camera_quick" gives openReader(false, true, true).
    if (route == QLatin1String("qr_reader"))
        openReader();
    else if (route == QLatin1String("qr_gallery"))
        openReader(true);
    else if (route == QLatin1String("qr_camera"))
        openReader(false, true);
    else if (route == QLatin1String("qr_gallery_quick"))
        openReader(true, false, true);
    else if (route == QLatin1String("qr_camera_quick"))
        openReader(false, true, true);
    else if (route == QLatin1String("shortcut_settings"))
        openShortcutSettings();
    else if (route.startsWith(QLatin1String("reset:")))
        openPasswordReset(route.mid(6));
    else if (route == QLatin1String("dev_entry"))
        openDevEntry();
    else if (route == QLatin1String("screen_scan")) {
        QPointer<MyApp> self(this);
        // self is passed as a parameter, not captured, so it is copied into the coroutine frame
        // and outlives the temporary lambda once this function returns.
        [](QPointer<MyApp> self) -> QCoro::Task<> {
            QCoro::Task<LaunchChannel::Reply> asking =
                LaunchChannel::instance().invokeMethod(QStringLiteral("getScreenScanResult"));
            const LaunchChannel::Reply reply = co_await std::move(asking);
            if (!self || reply.failed)
                co_return;
            const QVariantMap map = reply.value.toMap();
            self->openScreenScanResult(optText(map, "raw"), optText(map, "imagePath"), optList(map, "raws"),
                                       optText(map, "target"));
        }(self);
    }
}

void MyApp::handleLaunchCall(const QString& method, const QVariant& argument)
{
    // Only an actual bool true sets quick mode; for example, "openGallery" with true gives
    // openReader(true, false, true), and any other argument opens the normal gallery.
    const bool flag = argument.typeId() == QMetaType::Bool && argument.toBool();
    if (method == QLatin1String("openReader"))
        openReader();
    else if (method == QLatin1String("openGallery"))
        openReader(true, false, flag);
    else if (method == QLatin1String("openCamera"))
        openReader(false, true, flag);
    else if (method == QLatin1String("openShortcutSettings"))
        openShortcutSettings();
    else if (method == QLatin1String("screenScanResult")) {
        const QVariantMap map = argument.toMap();
        openScreenScanResult(optText(map, "raw"), optText(map, "imagePath"), optList(map, "raws"),
                             optText(map, "target"));
    } else if (method == QLatin1String("openPasswordReset")) {
        // A non-string argument is passed on as no code at all.
        openPasswordReset(argument.typeId() == QMetaType::QString ? std::optional<QString>(argument.toString())
                                                                  : std::nullopt);
    } else if (method == QLatin1String("openDevEntry"))
        openDevEntry();
}

// A zero-delay single shot runs the action on a later turn of the event loop, after the current
// event has been handled. It is skipped if the window or its navigator is gone by then.
void MyApp::afterFrame(std::function<void(Navigator*)> action)
{
    QPointer<MyApp> self(this);
    QTimer::singleShot(0, this, [self, action = std::move(action)] {
        if (self && self->m_navigator)
            action(self->m_navigator);
    });
}

// Covers the open overlays, pushes the page, and after the push task finishes uncovers exactly the
// widgets it covered. Without a host the page is simply pushed.
QCoro::Task<> MyApp::pushAboveOverlays(Navigator* nav, QWidget* page)
{
    QPointer<OverlayHost> host = OverlayHost::of(nav);
    const QList<QWidget*> covered = host ? host->cover() : QList<QWidget*>();
    QCoro::Task<QVariant> pushed = nav->push(page);
    co_await std::move(pushed);
    if (host)
        host->uncover(covered);
}

void MyApp::openReader(bool gallery, bool camera, bool quick)
{
    afterFrame([gallery, camera, quick](Navigator* nav) {
        QRReaderScreenOptions options;
        options.gallery = gallery;
        options.camera = camera;
        options.quick = quick;
        // The task is left to run on its own; nothing waits for the push.
        pushAboveOverlays(nav, new QRReaderScreen(options));
    });
}

void MyApp::openShortcutSettings()
{
    afterFrame([](Navigator* nav) { pushAboveOverlays(nav, new SettingsScreen(SettingsSection::qrShortcut)); });
}

void MyApp::openPasswordReset(const std::optional<QString>& code)
{
    // An organisation entry already open takes the code at once; it comes back
    // to the top (the pages above it close) instead of a second one opening
    // over it without the code. While a session is signed in the recovery step
    // comes on top of the open page.
    DeepLinkService::publishResetCode(code);
    // How the reset is shown (reusing an open entry or stacking a recovery step) is left to
    // OrgSection, which reads the code published above.
    afterFrame([](Navigator* nav) { OrgSection::openPasswordReset(nav); });
}

void MyApp::openDevEntry()
{
    afterFrame([](Navigator* nav) {
        // With the section open the entry is its sign-in, or the open section brought forward.
        if (ProGateService::isOpen())
            OrgSection::open(nav);
        else
            showDevEntryDialog(nav);
    });
}

void MyApp::openScreenScanResult(const std::optional<QString>& raw, const std::optional<QString>& imagePath,
                                 const std::optional<QStringList>& raws, const std::optional<QString>& target)
{
    // A result without a decoded text (such as the empty map of a scan that found nothing) opens
    // nothing.
    if (!raw || raw->isEmpty())
        return;
    // A true return means the launcher handed the result to a waiting target; otherwise a reader
    // opens with it.
    if (ScreenScanLauncher::deliver(target, *raw, raws, imagePath))
        return;
    // The optionals are captured by value because the push runs after this call has returned.
    afterFrame([raw, imagePath, raws](Navigator* nav) {
        QRReaderScreenOptions options;
        options.raw = raw;
        options.raws = raws;
        options.imagePath = imagePath;
        pushAboveOverlays(nav, new QRReaderScreen(options));
    });
}

QCoro::Task<> MyApp::registerHotkey()
{
    QPointer<MyApp> self(this);
    // A fresh id is made for each window, and that same id is used to register the hotkey below.
    m_hotkeyId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The action is built before the co_await: GCC 12 destroys the captures of
    // a lambda written inside a co_await expression twice.
    std::function<void()> onKeyDown = [self] {
        // A key press after the window is gone does nothing.
        if (!self)
            return;
        self->showNormal();
        self->raise();
        self->activateWindow();
        if (self->m_navigator) {
            QRReaderScreenOptions options;
            // Ctrl+Shift+Q restores and raises the window, then opens a reader in screen-scan mode
            // above any overlays.
            options.screenScan = true;
            pushAboveOverlays(self->m_navigator, new QRReaderScreen(options));
        }
    };
    QCoro::Task<bool> registering = GlobalHotkey::instance().registerHotKey(
        m_hotkeyId, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier, std::move(onKeyDown));
    const bool ok = co_await std::move(registering);
    // A failed registration is only logged; the program runs without the hotkey.
    if (!ok)
        qCInfo(lcApp) << "Global hotkey" << kHotkeyKey << "is not available here";
}

void MyApp::applyThemeAndLanguage()
{
    // A change of theme (not a rebuild for the language) fades in.
    const QString themeKey = QStringLiteral("%1|%2|%3")
                                 .arg(m_theme->currentTheme())
                                 .arg(int(m_theme->isDarkMode()))
                                 .arg(int(m_theme->isColoredBackground()));
    if (!m_appliedThemeKey.isEmpty() && themeKey != m_appliedThemeKey)
        ThemeTransition::start(this);
    m_appliedThemeKey = themeKey;
    AppStyle::applyTheme(m_theme->themeData());
    // Right to left only once the language is known to be written that way.
    const Qt::LayoutDirection direction = m_language->isRTL() ? Qt::RightToLeft : Qt::LeftToRight;
    // Set application-wide as well as on the window, so windows made later take the same
    // direction.
    QGuiApplication::setLayoutDirection(direction);
    // Compared before setting, so the log line appears only when the direction actually flips.
    const bool changed = layoutDirection() != direction;
    setLayoutDirection(direction);
    if (changed)
        qCInfo(lcApp).noquote() << "Window layout:" << (isRightToLeft() ? "right-to-left" : "left-to-right") << "for"
                                << m_language->currentLanguage();
}

bool MyApp::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        QWidget* focused = QApplication::focusWidget();
        auto* me = static_cast<QMouseEvent*>(event);
        // Only for a focused widget in this window and a press on a widget. For example, a field
        // at global (100,200) sized 200×30 covers x 100–299, y 200–229, so a press at (350,210)
        // clears its focus.
        if (focused && focused->window() == this && watched->isWidgetType()) {
            const QRect area(focused->mapToGlobal(QPoint(0, 0)), focused->size());
            if (!area.contains(me->globalPosition().toPoint()))
                focused->clearFocus();
        }
    }
    // The press is never consumed; it still reaches its target.
    return QMainWindow::eventFilter(watched, event);
}
