/*
 * Tests how ThemeProvider starts, loads, stores and announces its three values over a temporary
 * data folder. A new provider first shows the defaults: blue, light and coloured background. Once
 * the event loop runs, it takes the values stored in Preferences and emits changed once. Each
 * setter is awaited with QCoro::waitFor, and a real change is stored under its key before the
 * provider's changed fires, followed by AppStateManager's changed. Repeated or unknown choices
 * store and emit nothing, and invalid stored values fall back without being written back.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <memory>

#include "core/app_state_manager.h"
#include "core/preferences.h"
#include "providers/theme_provider.h"
#include "services/appearance/smart_manager.h"
#include "support/temp_data_folder.h"

namespace lumora_test_unit_foundation_theme_provider_test {

namespace {

// These are the preference keys the provider is expected to read and write. The tests inspect them
// directly to see what was stored.
const QString kTheme = QStringLiteral("app_theme");
const QString kDark = QStringLiteral("app_theme_dark");
const QString kColored = QStringLiteral("app_theme_colored");

// The `data` member comes from DataFolderTest. Its simulateRestart is called before a new provider
// is made, so that the provider starts as it would after a relaunch.
class ThemeProviderTest : public DataFolderTest {
protected:
    // A provider as the root creates it, after the stored values have arrived.
    std::unique_ptr<ThemeProvider> started()
    {
        // The spy is attached before processEvents so that it counts the single changed emitted
        // when the stored values arrive. Loading waits for the event loop: the restart test still
        // sees the defaults before processEvents runs.
        auto provider = std::make_unique<ThemeProvider>();
        QSignalSpy changed(provider.get(), &ThemeProvider::changed);
        QCoreApplication::processEvents();
        EXPECT_TRUE(provider->isLoaded());
        EXPECT_EQ(changed.count(), 1);
        return provider;
    }

    // Compares the three getters, and the parts of themeData that differ between themes, against
    // SmartManager::getThemeData for the same values. A provider that kept stale ThemeData after a
    // change would fail here.
    static void expectValues(const ThemeProvider& p, const QString& theme, bool dark, bool colored)
    {
        EXPECT_EQ(p.currentTheme(), theme);
        EXPECT_EQ(p.isDarkMode(), dark);
        EXPECT_EQ(p.isColoredBackground(), colored);
        const ThemeData expected = SmartManager::getThemeData(theme, dark, colored);
        EXPECT_EQ(p.themeData().isDark(), dark);
        EXPECT_EQ(p.themeData().colorScheme.primary, expected.colorScheme.primary);
        EXPECT_EQ(p.themeData().colorScheme.surface, expected.colorScheme.surface);
        EXPECT_EQ(p.themeData().scaffoldBackground, expected.scaffoldBackground);
    }

    // Preferences is a single shared instance, so the tests seed and inspect the same values that
    // the provider reads.
    Preferences& prefs() { return Preferences::instance(); }
};

TEST_F(ThemeProviderTest, FreshStartShowsTheDefaultsAndStoresNothing)
{
    auto provider = started();
    expectValues(*provider, QStringLiteral("blue"), false, true);
    // The defaults are only shown, never written. The keys stay absent until a setter changes a
    // value.
    EXPECT_FALSE(prefs().contains(kTheme));
    EXPECT_FALSE(prefs().contains(kDark));
    EXPECT_FALSE(prefs().contains(kColored));
}

TEST_F(ThemeProviderTest, ChoicesSurviveARestart)
{
    {
        auto provider = started();
        // Each setter returns an awaitable, and waitFor runs it to completion so that the stored
        // values can be checked right after.
        QCoro::waitFor(provider->setTheme(QStringLiteral("green")));
        QCoro::waitFor(provider->setDarkMode(true));
        QCoro::waitFor(provider->setColoredBackground(false));
        expectValues(*provider, QStringLiteral("green"), true, false);
    }
    EXPECT_EQ(prefs().getString(kTheme), QStringLiteral("green"));
    EXPECT_EQ(prefs().getBool(kDark), true);
    EXPECT_EQ(prefs().getBool(kColored), false);

    data.simulateRestart();
    ThemeProvider provider;
    // The first frame is drawn with the defaults.
    expectValues(provider, QStringLiteral("blue"), false, true);
    QSignalSpy changed(&provider, &ThemeProvider::changed);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);
    expectValues(provider, QStringLiteral("green"), true, false);
    // Dark mode without a coloured background is expected to give a pure black scaffold and the
    // neutral 0xFF0A0A0A surface.
    EXPECT_EQ(provider.themeData().scaffoldBackground, QColor(0xFF000000u));
    EXPECT_EQ(provider.themeData().colorScheme.surface, QColor(0xFF0A0A0Au));
}

TEST_F(ThemeProviderTest, StoredValuesAndTheirFallbacks)
{
    struct Case {
        const char* name;
        std::function<void(Preferences&)> store;
        QString theme;
        bool dark;
        bool colored;
    };
    // Only a registered theme name lets the stored flags count. The unknown "pink" also discards
    // its stored flags. A missing theme gives blue but still honours a stored dark flag. Values
    // stored with the wrong type, such as the string "true" or the int 0, read as absent and give
    // the defaults.
    const Case cases[] = {
        {"registered theme with flags",
         [](Preferences& p) {
             p.setString(kTheme, QStringLiteral("red"));
             p.setBool(kDark, true);
             p.setBool(kColored, false);
         },
         QStringLiteral("red"), true, false},
        {"flags without a theme", [](Preferences& p) { p.setBool(kDark, true); }, QStringLiteral("blue"), true, true},
        {"unknown theme discards the stored flags",
         [](Preferences& p) {
             p.setString(kTheme, QStringLiteral("pink"));
             p.setBool(kDark, true);
             p.setBool(kColored, false);
         },
         QStringLiteral("blue"), false, true},
        {"theme name with other case", [](Preferences& p) { p.setString(kTheme, QStringLiteral("Green")); },
         QStringLiteral("blue"), false, true},
        {"values of the wrong type read as absent",
         [](Preferences& p) {
             p.setString(kTheme, QStringLiteral("orange"));
             p.setString(kDark, QStringLiteral("true"));
             p.setInt(kColored, 0);
         },
         QStringLiteral("orange"), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share the same Preferences, so the three keys are cleared first to keep one
        // case's values from leaking into the next.
        for (const QString& key : {kTheme, kDark, kColored})
            prefs().remove(key);
        c.store(prefs());
        // Snapshot of the stored keys. It is compared after a second restart to show that loading
        // wrote nothing back, not even for values it replaced.
        const QStringList storedBefore = prefs().keys();
        data.simulateRestart();
        auto provider = started();
        expectValues(*provider, c.theme, c.dark, c.colored);
        // Nothing is written back: a replaced value stays stored until the user changes it.
        data.simulateRestart();
        EXPECT_EQ(prefs().keys(), storedBefore);
    }
    // The last case's "orange" is still stored after its provider is gone.
    EXPECT_EQ(prefs().getString(kTheme), QStringLiteral("orange"));
}

TEST_F(ThemeProviderTest, RepeatedOrUnknownChoicesChangeNothing)
{
    auto provider = started();
    // Counts AppStateManager::changed, which follows each real change of the provider.
    QSignalSpy changed(provider.get(), &ThemeProvider::changed);
    QSignalSpy rebuilt(&AppStateManager::instance(), &AppStateManager::changed);

    QCoro::waitFor(provider->setDarkMode(true));
    EXPECT_EQ(prefs().getBool(kDark), true);
    // Removing the key and then setting the same value again shows that an unchanged value is
    // neither stored nor announced a second time.
    prefs().remove(kDark);
    QCoro::waitFor(provider->setDarkMode(true));
    EXPECT_FALSE(prefs().contains(kDark)); // stored once only
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(rebuilt.count(), 1);

    // Each of these four calls must store and emit nothing: "blue" is already current, "pink" and
    // the empty name are not registered, and true is already the coloured flag.
    QCoro::waitFor(provider->setTheme(QStringLiteral("blue")));
    QCoro::waitFor(provider->setTheme(QStringLiteral("pink")));
    QCoro::waitFor(provider->setTheme(QString()));
    QCoro::waitFor(provider->setColoredBackground(true));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_FALSE(prefs().contains(kTheme));
    EXPECT_FALSE(prefs().contains(kColored));
    EXPECT_EQ(provider->currentTheme(), QStringLiteral("blue"));
}

TEST_F(ThemeProviderTest, ListenersSeeTheNewThemeStoredBeforeTheApplicationRebuilds)
{
    auto provider = started();
    QStringList events;
    // Computed with dark false and coloured true, the provider's current flags, so it is the
    // primary colour that purple should give here.
    const QColor purplePrimary = SmartManager::getThemeData(QStringLiteral("purple"), false, true).colorScheme.primary;
    // By the time the provider's changed fires, its theme, its themeData and the stored key must
    // already hold purple.
    const auto c1 = QObject::connect(provider.get(), &ThemeProvider::changed, [&] {
        events << QStringLiteral("provider");
        EXPECT_EQ(provider->currentTheme(), QStringLiteral("purple"));
        EXPECT_EQ(provider->themeData().colorScheme.primary, purplePrimary);
        EXPECT_EQ(prefs().getString(kTheme), QStringLiteral("purple"));
    });
    const auto c2 = QObject::connect(&AppStateManager::instance(), &AppStateManager::changed,
                                     [&] { events << QStringLiteral("application"); });
    QCoro::waitFor(provider->setTheme(QStringLiteral("purple")));
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    // The provider's listeners must run before the application-wide changed.
    EXPECT_EQ(events, QStringList({QStringLiteral("provider"), QStringLiteral("application")}));
}

TEST_F(ThemeProviderTest, SurfaceOptionSwitchesBetweenNeutralAndSeededSurfaces)
{
    auto provider = started();
    QCoro::waitFor(provider->setDarkMode(true));
    // first() is blue, the current theme. With the coloured background on, both the dark scaffold
    // and the dark surface take its seeded dark surface.
    const ThemeData seeded = SmartManager::themes().first().darkTheme();
    EXPECT_EQ(provider->themeData().scaffoldBackground, seeded.colorScheme.surface);
    EXPECT_EQ(provider->themeData().colorScheme.surface, seeded.colorScheme.surface);
    // The seeded and neutral surfaces must differ, or the switch below could pass unnoticed.
    EXPECT_NE(seeded.colorScheme.surface, QColor(0xFF0A0A0Au));

    QCoro::waitFor(provider->setColoredBackground(false));
    EXPECT_EQ(provider->themeData().scaffoldBackground, QColor(0xFF000000u));
    EXPECT_EQ(provider->themeData().colorScheme.surface, QColor(0xFF0A0A0Au));
    // The window colour of the Qt palette follows scaffoldBackground.
    EXPECT_EQ(provider->themeData().palette().color(QPalette::Window), QColor(0xFF000000u));

    QCoro::waitFor(provider->setDarkMode(false));
    // Light mode without a coloured background gives a white scaffold and the 0xFFFAFAFA surface.
    EXPECT_EQ(provider->themeData().scaffoldBackground, QColor(0xFFFFFFFFu));
    EXPECT_EQ(provider->themeData().colorScheme.surface, QColor(0xFFFAFAFAu));
}

TEST_F(ThemeProviderTest, AChoiceMadeBeforeTheStoredValuesArriveAppliesOnTopOfThem)
{
    prefs().setString(kTheme, QStringLiteral("red"));
    prefs().setBool(kColored, false);
    data.simulateRestart();
    ThemeProvider provider;
    // setDarkMode runs before processEvents, so before the stored values load. The stored red and
    // the false coloured flag still load, and the dark mode chosen earlier stays on.
    QCoro::waitFor(provider.setDarkMode(true));
    QCoreApplication::processEvents();
    expectValues(provider, QStringLiteral("red"), true, false);
}

} // namespace

} // namespace lumora_test_unit_foundation_theme_provider_test
