/*
 * Tests the app root by standing in for the native runner through LaunchChannel. A runner lambda
 * answers "getInitialRoute" and other queries, and callFromRunner plays calls arriving from the
 * runner. Each test then checks the navigator stack, the reader options, the overlays and the
 * pending reset code. SetUp and TearDown reset the shared singletons so no test sees another's
 * runner, scan targets, reset code or step observer. The start-up tests go through Startup::launch
 * instead of the fixture's start() and delete the root they get back themselves.
 */
#include <QCoreApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/my_app.h"
#include "app/startup.h"
#include "core/preferences.h"
#include "platform/launch_channel.h"
#include "providers/language_provider.h"
#include "providers/theme_provider.h"
#include "screens/help/help_guide_screen.h"
#include "screens/org/forgot_password_form.h"
#include "screens/main_menu/main_menu_screen.h"
#include "screens/org/smart_account_screen.h"
#include "screens/reader/qr_reader_screen.h"
#include "screens/settings/settings_screen.h"
#include "services/app/deep_link_service.h"
#include "services/backend/pro_gate_service.h"
#include "support/event_wait.h"
#include "support/wait_until.h"
#include "support/wait_for_task.h"
#include "support/scoped_override.h"
#include "support/temp_data_folder.h"
#include "support/test_gate.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/page_routes.h"
#include "ui/theme_transition.h"
#include "widgets/reader/screen_scan_launcher.h"

namespace lumora_test_gui_foundation_my_app_test {

namespace {

class MyAppTest : public DataFolderTest {
protected:
    // The channel, the screen-scan targets and the reset code are process-wide, so each is cleared
    // before a test; the organisation switch starts on, which the dev-entry test's first half
    // relies on.
    void SetUp() override
    {
        LaunchChannel::instance().resetForTesting();
        ScreenScanLauncher::resetForTesting();
        DeepLinkService::consume();
        ProGateService::setLocal(true);
    }
    // The root is destroyed before the channel is reset, and the step observer is cleared because
    // the start-up test's observer holds a reference to one of that test's locals.
    void TearDown() override
    {
        app.reset();
        LaunchChannel::instance().resetForTesting();
        Startup::setStepObserver(nullptr);
    }

    // Builds the root with the runner answering "getInitialRoute" with `route`.
    MyApp* start(const QVariant& route = QVariant(), MyAppValues values = {})
    {
        // The route is captured by value, so the runner still answers after start() returns, and
        // each later start() replaces the runner with its own.
        LaunchChannel::instance().setRunner([route](const QString& method, const QVariant&) -> QVariant {
            if (method == QLatin1String("getInitialRoute"))
                return route;
            return QVariant();
        });
        // The new root is built before the previous one is released by the assignment, so a table
        // test that calls start() in a loop gets a fresh stack each time.
        app = std::make_unique<MyApp>(values);
        settle();
        return app.get();
    }
    // Five fixed rounds of event processing; work that needs timers or more rounds is waited for
    // with the LUMORA_WAIT macros instead.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    QWidget* top() const { return app->navigator()->top(); }
    // EXPECT_NE records a failure without stopping, and default options are returned so the
    // caller's field checks still run and fail visibly.
    QRReaderScreenOptions readerOptions() const
    {
        auto* reader = qobject_cast<QRReaderScreen*>(top());
        EXPECT_NE(reader, nullptr);
        return reader ? reader->options() : QRReaderScreenOptions();
    }

    std::unique_ptr<MyApp> app;
};

TEST_F(MyAppTest, InitialRoutesTable)
{
    struct Case {
        const char* route;
        bool gallery, camera, quick;
    };
    // Each row names a route and the gallery, camera and quick flags the reader must get; only the
    // route decides them.
    const Case readerRoutes[] = {
        {"qr_reader", false, false, false},     {"qr_gallery", true, false, false},
        {"qr_camera", false, true, false},      {"qr_gallery_quick", true, false, true},
        {"qr_camera_quick", false, true, true},
    };
    for (const Case& c : readerRoutes) {
        start(QString::fromLatin1(c.route));
        const QRReaderScreenOptions o = readerOptions();
        EXPECT_EQ(o.gallery, c.gallery) << c.route;
        EXPECT_EQ(o.camera, c.camera) << c.route;
        EXPECT_EQ(o.quick, c.quick) << c.route;
        EXPECT_FALSE(o.screenScan);
        // Depth 2 is the root with the reader pushed over it.
        EXPECT_EQ(app->navigator()->depth(), 2);
    }

    start(QStringLiteral("shortcut_settings"));
    auto* settings = qobject_cast<SettingsScreen*>(top());
    ASSERT_NE(settings, nullptr);
    // The shortcut route opens settings already at the QR shortcut section.
    EXPECT_EQ(settings->initialSection(), SettingsSection::qrShortcut);

    // Unknown routes, other types and null do nothing.
    for (const QVariant& v : {QVariant(QStringLiteral("QR_READER")), QVariant(), QVariant(7)}) {
        // "QR_READER" shows matching is case-sensitive; a null or an int route leaves only the
        // main menu.
        start(v);
        EXPECT_EQ(app->navigator()->depth(), 1);
        EXPECT_NE(qobject_cast<MainMenuScreen*>(top()), nullptr);
    }
}

TEST_F(MyAppTest, ResetRoutePublishesTheTrimmedCodeOnlyWhenNotEmpty)
{
    // An empty code still opens the organisation entry, but no code is published.
    start(QStringLiteral("reset:"));
    EXPECT_NE(qobject_cast<SmartAccountScreen*>(top()), nullptr);
    EXPECT_FALSE(DeepLinkService::resetCode().value());

    // The spaces around the code are trimmed before it is published, so "  AB12  " becomes "AB12".
    start(QStringLiteral("reset:  AB12  "));
    EXPECT_NE(qobject_cast<SmartAccountScreen*>(top()), nullptr);
    EXPECT_EQ(DeepLinkService::resetCode().value(), QStringLiteral("AB12"));
}

TEST_F(MyAppTest, AResetLinkShowsTheRecoveryStepOnTopOnceWhateverPageIsOpen)
{
    // Counts organisation entries anywhere in the stack, to catch a second entry pushed over the
    // first.
    const auto entries = [this] {
        int count = 0;
        for (int i = 0; i < app->navigator()->depth(); ++i)
            count += qobject_cast<SmartAccountScreen*>(app->navigator()->widget(i)) != nullptr;
        return count;
    };
    // Waits for visibility as well, since later steps click on the entry's form.
    const auto openEntry = [this] {
        app->navigator()->pushRoute(PageRoutes::organisation);
        LUMORA_WAIT_UNTIL(qobject_cast<SmartAccountScreen*>(top()) && top()->isVisible());
    };
    // Each case brings the app into one state before the link arrives; the link must give the same
    // result from all of them.
    const struct {
        const char* open; // what is open when the link arrives
        std::function<void()> prepare;
    } cases[] = {
        {"the main menu", [] {}},
        {"the sign-in", openEntry},
        {"the recovery page",
         [&] {
             openEntry();
             auto* entry = qobject_cast<SmartAccountScreen*>(top());
             QTest::mouseClick(entry->currentForm()->findChild<QPushButton*>(QStringLiteral("forgotPasswordButton")),
                               Qt::LeftButton);
             LUMORA_WAIT_EQ(entry->mode(), AuthMode::forgotPassword);
         }},
        {"the owner's sign-in dialog",
         [&] {
             openEntry();
             auto* entry = qobject_cast<SmartAccountScreen*>(top());
             QTest::mouseClick(entry->currentForm()->findChild<QPushButton*>(QStringLiteral("adminLoginButton")),
                               Qt::LeftButton);
             LUMORA_WAIT_UNTIL(entry->adminDialog() != nullptr && entry->adminDialog()->isVisible());
         }},
        {"the settings over the sign-in",
         [&] {
             openEntry();
             app->navigator()->pushRoute(PageRoutes::settings);
             LUMORA_WAIT_UNTIL(qobject_cast<SettingsScreen*>(top()) != nullptr);
         }},
    };
    // The window is shown once so visibility waits can succeed, and every case starts from the
    // root.
    start();
    app->show();
    for (const auto& c : cases) {
        app->navigator()->popToRoot();
        c.prepare();
        // Plays the runner delivering a reset link carrying the code "482913".
        LaunchChannel::instance().callFromRunner(QStringLiteral("openPasswordReset"), QStringLiteral("482913"));
        // The recovery page may be open before the link: the wait is for the
        // link's own code in it.
        LUMORA_WAIT_UNTIL(qobject_cast<SmartAccountScreen*>(top()) != nullptr
                          && qobject_cast<SmartAccountScreen*>(top())->mode() == AuthMode::forgotPassword
                          && qobject_cast<SmartAccountScreen*>(top())->verificationCode() == QLatin1String("482913"));
        // Lets any work still queued after the wait run before the stack is counted.
        settle();
        auto* entry = qobject_cast<SmartAccountScreen*>(top());
        ASSERT_NE(entry, nullptr) << c.open;
        EXPECT_EQ(entry->currentForm(), entry->recoveryForm()) << c.open;
        EXPECT_EQ(entry->recoveryStep(), ForgotPasswordForm::kStepOtp) << c.open;
        EXPECT_EQ(entry->verificationCode(), QStringLiteral("482913")) << c.open;
        EXPECT_EQ(entries(), 1) << c.open << ": one organisation entry, not a second over the first";
        // In the last case settings lay over the entry at depth 3; after the link only the root
        // and one entry remain.
        EXPECT_EQ(app->navigator()->depth(), 2) << c.open;
        // Covers the owner's sign-in case: the dialog it opened must be gone.
        EXPECT_TRUE(app->overlays()->contents().isEmpty()) << c.open << ": nothing covers the recovery step";
        // Once the code reaches the recovery step it is no longer pending.
        EXPECT_FALSE(DeepLinkService::resetCode().value().has_value()) << c.open;
    }
}

TEST_F(MyAppTest, ServedCallsTable)
{
    start();
    LaunchChannel& ch = LaunchChannel::instance();
    struct Case {
        const char* method;
        QVariant arg;
        bool gallery, camera, quick;
    };
    // Only a bool true makes a reader call quick: false, null and the string "true" all leave
    // quick off.
    const Case cases[] = {
        {"openReader", QVariant(), false, false, false},
        {"openGallery", QVariant(false), true, false, false},
        {"openGallery", QVariant(), true, false, false},
        {"openGallery", QVariant(true), true, false, true},
        {"openCamera", QVariant(true), false, true, true},
        {"openCamera", QVariant(QStringLiteral("true")), false, true, false},
    };
    for (const Case& c : cases) {
        // Each served call answers the runner with a null value.
        EXPECT_TRUE(ch.callFromRunner(QString::fromLatin1(c.method), c.arg).isNull());
        settle();
        const QRReaderScreenOptions o = readerOptions();
        EXPECT_EQ(o.gallery, c.gallery) << c.method;
        EXPECT_EQ(o.camera, c.camera) << c.method;
        EXPECT_EQ(o.quick, c.quick) << c.method;
        // Pops the reader so the next case's readerOptions reads a newly pushed one.
        app->navigator()->pop();
    }
    ch.callFromRunner(QStringLiteral("openShortcutSettings"));
    settle();
    EXPECT_NE(qobject_cast<SettingsScreen*>(top()), nullptr);
    app->navigator()->popToRoot();

    ch.callFromRunner(QStringLiteral("openPasswordReset"), QStringLiteral(" X9 "));
    settle();
    EXPECT_NE(qobject_cast<SmartAccountScreen*>(top()), nullptr);
    // The code " X9 " is published trimmed, as with the reset route.
    EXPECT_EQ(DeepLinkService::resetCode().value(), QStringLiteral("X9"));
    app->navigator()->popToRoot();

    // A name not in the table is answered null and does nothing.
    EXPECT_TRUE(ch.callFromRunner(QStringLiteral("format"), 1).isNull());
    settle();
    // The unknown name pushed nothing.
    EXPECT_EQ(app->navigator()->depth(), 1);
}

TEST_F(MyAppTest, ScreenScanResultsGoToTheirTargetOrTheReader)
{
    start();
    LaunchChannel& ch = LaunchChannel::instance();
    QString received;
    // The handler only records the raw text; it is registered under "pro_scan" so a result naming
    // that target goes to it.
    auto handler = std::make_shared<ScreenScanLauncher::Handler>(
        [&](const QString& raw, const std::optional<QStringList>&, const std::optional<QString>&) { received = raw; });
    ScreenScanLauncher::registerTarget(QStringLiteral("pro_scan"), handler);

    ch.callFromRunner(QStringLiteral("screenScanResult"), QVariantMap{{QStringLiteral("raw"), QString()}});
    ch.callFromRunner(QStringLiteral("screenScanResult"), QVariant());
    settle();
    // A result with an empty raw and a null result are both ignored: nothing is pushed.
    EXPECT_EQ(app->navigator()->depth(), 1);

    ch.callFromRunner(QStringLiteral("screenScanResult"),
                      QVariantMap{{QStringLiteral("raw"), QStringLiteral("hello")},
                                  {QStringLiteral("target"), QStringLiteral("pro_scan")}});
    settle();
    EXPECT_EQ(received, QStringLiteral("hello"));
    // A result for a registered target reaches its handler and does not open the reader.
    EXPECT_EQ(app->navigator()->depth(), 1);

    // The target "reader" opens the reader with the raw text, the list of raws and the image path
    // carried over.
    const QVariantMap toReader{{QStringLiteral("raw"), QStringLiteral("text")},
                               {QStringLiteral("raws"), QStringList{QStringLiteral("text"), QStringLiteral("b")}},
                               {QStringLiteral("imagePath"), QStringLiteral("/tmp/x.png")},
                               {QStringLiteral("target"), QStringLiteral("reader")}};
    ch.callFromRunner(QStringLiteral("screenScanResult"), toReader);
    settle();
    const QRReaderScreenOptions o = readerOptions();
    EXPECT_EQ(o.raw, QStringLiteral("text"));
    EXPECT_EQ(o.raws, (QStringList{QStringLiteral("text"), QStringLiteral("b")}));
    EXPECT_EQ(o.imagePath, QStringLiteral("/tmp/x.png"));
    EXPECT_FALSE(o.gallery || o.camera || o.quick || o.screenScan);
}

TEST_F(MyAppTest, InitialScreenScanRouteAsksTheRunnerForTheResult)
{
    // A runner of its own is set, because the "screen_scan" route makes the app ask for
    // "getScreenScanResult" as well.
    LaunchChannel::instance().setRunner([](const QString& method, const QVariant&) -> QVariant {
        if (method == QLatin1String("getInitialRoute"))
            return QStringLiteral("screen_scan");
        if (method == QLatin1String("getScreenScanResult"))
            return QVariantMap{{QStringLiteral("raw"), QStringLiteral("from-runner")}};
        return QVariant();
    });
    app = std::make_unique<MyApp>(MyAppValues{});
    settle();
    EXPECT_EQ(readerOptions().raw, QStringLiteral("from-runner"));
}

TEST_F(MyAppTest, RunnerErrorsAreSwallowed)
{
    // Every runner call throws; building the root must not let it escape, and only the root page
    // remains.
    LaunchChannel::instance().setRunner(
        [](const QString&, const QVariant&) -> QVariant { throw std::runtime_error("no runner"); });
    app = std::make_unique<MyApp>(MyAppValues{});
    settle();
    EXPECT_EQ(app->navigator()->depth(), 1);
}

TEST_F(MyAppTest, DevEntryFollowsTheOrganisationSwitch)
{
    start(QStringLiteral("dev_entry"));
    EXPECT_NE(qobject_cast<SmartAccountScreen*>(top()), nullptr);

    // With the organisation switch off, "dev_entry" shows a dialog over the main menu instead of
    // pushing the entry.
    ProGateService::setLocal(false);
    start(QStringLiteral("dev_entry"));
    EXPECT_EQ(app->navigator()->depth(), 1);
    const QList<QWidget*> overlays = app->overlays()->contents();
    ASSERT_EQ(overlays.size(), 1);
    EXPECT_EQ(overlays.first()->objectName(), QStringLiteral("devEntryDialog"));
    // A tap outside does not close it.
    QTest::mouseClick(overlays.first()->parentWidget(), Qt::LeftButton, {}, QPoint(1, 1));
    // Still one overlay after the tap, so the dialog was not dismissed.
    EXPECT_EQ(app->overlays()->contents().size(), 1);
}

TEST_F(MyAppTest, PinnedReaderIsTheOnlyPage)
{
    MyAppValues values;
    // A pinned reader is the root itself, so depth stays 1 and its options are all defaults.
    values.pinReader = true;
    start(QVariant(), values);
    EXPECT_EQ(app->navigator()->depth(), 1);
    const QRReaderScreenOptions o = readerOptions();
    EXPECT_FALSE(o.gallery || o.camera || o.quick || o.screenScan || o.raw);
}

TEST_F(MyAppTest, AThemeChangeFadesInOverTwoHundredMilliseconds)
{
    start();
    app->show();
    // The window must be exposed and the theme loaded before a change, so the cover can hold a
    // picture of the window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get(), kEventWaitMs));
    auto* theme = app->findChild<ThemeProvider*>();
    ASSERT_NE(theme, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return theme->isLoaded(); }, kEventWaitMs));
    const auto cover = [this] { return app->findChild<QLabel*>(QStringLiteral("themeTransition")); };
    EXPECT_EQ(cover(), nullptr);

    // The cover must exist as soon as the change completes, with its fade running.
    waitForTask(theme->setDarkMode(true));
    QLabel* picture = cover();
    ASSERT_NE(picture, nullptr) << "the window before the change lies over it";
    auto* fade = picture->findChild<QPropertyAnimation*>();
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->duration(), ThemeTransition::kDurationMs);
    EXPECT_EQ(ThemeTransition::kDurationMs, 200);
    EXPECT_EQ(fade->state(), QAbstractAnimation::Running);
    // The cover lets mouse events pass through, so the window under it stays usable during the
    // fade, and it spans the whole window.
    EXPECT_TRUE(picture->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(picture->geometry(), app->rect());
    // Once faded out, the picture is gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return cover() == nullptr; }, kEventWaitMs));

    // A change of language alone does not fade.
    auto* language = app->findChild<LanguageProvider*>();
    ASSERT_NE(language, nullptr);
    // Setting the language back to "en" afterwards leaves it as the later tests expect.
    waitForTask(language->setLanguage(QStringLiteral("fr")));
    EXPECT_EQ(cover(), nullptr);
    waitForTask(language->setLanguage(QStringLiteral("en")));
}

TEST_F(MyAppTest, StartUpRunsItsStepsInOrderAndOpensHelpOnFirstStartOnly)
{
    QStringList steps;
    // The observer collects step names by reference; TearDown clears it before `steps` goes out of
    // scope.
    Startup::setStepObserver([&](const QString& s) { steps << s; });
    // Launch hands back the root, which the test owns and deletes itself.
    MyApp* first = QCoro::waitFor(Startup::launch());
    settle();
    EXPECT_EQ(
        steps,
        (QStringList{QStringLiteral("window_manager"), QStringLiteral("unregister_hotkeys"),
                     QStringLiteral("backend_client"), QStringLiteral("desktop_gate"), QStringLiteral("local_scope"),
                     QStringLiteral("ad_placements"), QStringLiteral("pro_gate"), QStringLiteral("preferences"),
                     QStringLiteral("root_view"), QStringLiteral("bootstrap"), QStringLiteral("admin_ads_init"),
                     QStringLiteral("pro_gate_refresh"), QStringLiteral("resolver_url_init")}));
    EXPECT_TRUE(first->values().isFirstLaunch);
    // The first start stores "has_opened_before", which the second launch reads.
    EXPECT_EQ(Preferences::instance().getBool(QStringLiteral("has_opened_before")), true);
    EXPECT_NE(qobject_cast<HelpGuideScreen*>(first->navigator()->top()), nullptr);
    delete first;

    // The data folder is kept across the restart, so the second launch sees the flag, is not a
    // first launch and opens on the main menu rather than help.
    data.simulateRestart();
    MyApp* second = QCoro::waitFor(Startup::launch());
    settle();
    EXPECT_FALSE(second->values().isFirstLaunch);
    EXPECT_NE(qobject_cast<MainMenuScreen*>(second->navigator()->top()), nullptr);
    delete second;
}

TEST_F(MyAppTest, ABackendThatNeverAnswersDoesNotHoldStartUp)
{
    // Both overrides restore their previous values when the test ends.
    const ScopedOverride limit(Startup::backendInitTimeoutMs, 100);
    // The backend step waits on a gate that is never opened, so launch can only finish through the
    // 100 ms limit.
    const ScopedOverride neverAnswers(Startup::backendClientInit, []() -> QCoro::Task<> {
        TestGate never; // never opened
        co_await never.wait();
    });
    MyApp* root = QCoro::waitFor(Startup::launch());
    // Launch still returns a root even though the backend step never finished.
    EXPECT_NE(root, nullptr);
    delete root;
}

} // namespace

} // namespace lumora_test_gui_foundation_my_app_test
