/*
 * Exercises LanguageProvider against small translation tables for en, ar, fr and tr, each holding
 * only the settings string. A new provider reports en at once, but it selects a table only after
 * one pass of the event loop, when it emits changed. setLanguage stores the code in Preferences,
 * selects the AppLocalizations table and sets the application layout direction. It then emits
 * changed before AppStateManager signals a rebuild. Restarts reset the data folder and reinstall
 * the tables, so persistence is checked through the stored app_language value.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSignalSpy>
#include <memory>

#include "core/app_localizations.h"
#include "core/app_state_manager.h"
#include "core/preferences.h"
#include "providers/language_provider.h"
#include "support/temp_data_folder.h"

namespace lumora_test_unit_foundation_language_provider_test {

namespace {

// This is the preference key that holds the chosen language code. It stays absent until a
// registered language is picked.
const QString kLanguage = QStringLiteral("app_language");

class LanguageProviderTest : public DataFolderTest {
protected:
    // Every test starts from freshly installed tables, so a table selected by an earlier test
    // cannot leak into the next one.
    void SetUp() override { installTables(); }
    void TearDown() override
    {
        // Layout direction is application-wide state. Without this reset, an Arabic test would
        // leave every later test laid out right-to-left.
        AppLocalizations::resetForTesting();
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // A new process: no table selected yet.
    static void installTables()
    {
        // Resetting clears the selected table, which is why a new provider sees an empty
        // currentTableCode until it has loaded.
        AppLocalizations::resetForTesting();
        AppLocalizations::setTableForTesting(QStringLiteral("en"),
                                             {{QStringLiteral("settings"), QStringLiteral("Settings")}});
        AppLocalizations::setTableForTesting(QStringLiteral("ar"),
                                             {{QStringLiteral("settings"), QStringLiteral("الإعدادات")}});
        AppLocalizations::setTableForTesting(QStringLiteral("fr"),
                                             {{QStringLiteral("settings"), QStringLiteral("Paramètres")}});
        AppLocalizations::setTableForTesting(QStringLiteral("tr"),
                                             {{QStringLiteral("settings"), QStringLiteral("Ayarlar")}});
    }

    void restart()
    {
        // The tables and layout direction are process-wide, so they are reset together with the
        // data to match what a real restart would lose.
        data.simulateRestart();
        installTables();
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    std::unique_ptr<LanguageProvider> started()
    {
        // The spy is attached before the event loop runs, so it catches the single changed that
        // marks the end of loading.
        auto provider = std::make_unique<LanguageProvider>();
        QSignalSpy changed(provider.get(), &LanguageProvider::changed);
        QCoreApplication::processEvents();
        EXPECT_TRUE(provider->isLoaded());
        EXPECT_EQ(changed.count(), 1);
        return provider;
    }

    // Checks every place a language shows: the provider's code, the selected table, a translated
    // string, the provider's RTL flag and the application layout direction.
    static void expectApplied(const LanguageProvider& p, const QString& code, const QString& settingsText, bool rtl)
    {
        EXPECT_EQ(p.currentLanguage(), code);
        EXPECT_EQ(AppLocalizations::currentTableCode(), code);
        EXPECT_EQ(AppLocalizations::settings(), settingsText);
        EXPECT_EQ(p.isRTL(), rtl);
        EXPECT_EQ(QGuiApplication::layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
    }
};

TEST_F(LanguageProviderTest, FreshStartSelectsEnglishAndStoresNothing)
{
    LanguageProvider provider;
    EXPECT_EQ(provider.currentLanguage(), QStringLiteral("en"));
    // Right after construction the provider reports en, but no table has been selected yet. The
    // table is chosen only by the load that processEvents lets run.
    EXPECT_EQ(AppLocalizations::currentTableCode(), QString()); // selected only once loaded
    QCoreApplication::processEvents();
    expectApplied(provider, QStringLiteral("en"), QStringLiteral("Settings"), false);
    EXPECT_EQ(provider.locale().language(), QLocale::English);
    // Falling back to English writes nothing, so a missing key can still be told apart from an
    // explicit choice.
    EXPECT_FALSE(Preferences::instance().contains(kLanguage));
}

TEST_F(LanguageProviderTest, ArabicSurvivesARestartAndIsLaidOutRightToLeft)
{
    {
        auto provider = started();
        QCoro::waitFor(provider->setLanguage(QStringLiteral("ar")));
        expectApplied(*provider, QStringLiteral("ar"), QStringLiteral("الإعدادات"), true);
        EXPECT_EQ(Preferences::instance().getString(kLanguage), QStringLiteral("ar"));
    }
    restart();
    auto provider = started();
    expectApplied(*provider, QStringLiteral("ar"), QStringLiteral("الإعدادات"), true);
    EXPECT_EQ(provider->locale().language(), QLocale::Arabic);

    QCoro::waitFor(provider->setLanguage(QStringLiteral("tr")));
    expectApplied(*provider, QStringLiteral("tr"), QStringLiteral("Ayarlar"), false);
}

TEST_F(LanguageProviderTest, UnregisteredLanguageStartsInEnglishAndCannotBeSet)
{
    // No table is installed for de, so the stored value is ignored at start and the provider falls
    // back to English.
    Preferences::instance().setString(kLanguage, QStringLiteral("de"));
    restart();
    auto provider = started();
    expectApplied(*provider, QStringLiteral("en"), QStringLiteral("Settings"), false);

    QSignalSpy changed(provider.get(), &LanguageProvider::changed);
    QSignalSpy rebuilt(&AppStateManager::instance(), &AppStateManager::changed);
    // Three requests that change nothing: an unregistered code, the current language, and AR,
    // which shows codes are matched case-sensitively. None of them emits either signal.
    QCoro::waitFor(provider->setLanguage(QStringLiteral("de")));
    QCoro::waitFor(provider->setLanguage(QStringLiteral("en")));
    QCoro::waitFor(provider->setLanguage(QStringLiteral("AR")));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(rebuilt.count(), 0);
    EXPECT_EQ(provider->currentLanguage(), QStringLiteral("en"));
    // The stored value stays until the user picks a registered language.
    EXPECT_EQ(Preferences::instance().getString(kLanguage), QStringLiteral("de"));
}

TEST_F(LanguageProviderTest, ListenersSeeTheNewTableBeforeTheApplicationRebuilds)
{
    auto provider = started();
    QCoro::waitFor(provider->setLanguage(QStringLiteral("ar")));
    QStringList events;
    const auto c1 = QObject::connect(provider.get(), &LanguageProvider::changed, [&] {
        events << QStringLiteral("provider");
        EXPECT_EQ(AppLocalizations::settings(), QStringLiteral("Paramètres"));
        EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        EXPECT_EQ(Preferences::instance().getString(kLanguage), QStringLiteral("fr"));
    });
    const auto c2 = QObject::connect(&AppStateManager::instance(), &AppStateManager::changed,
                                     [&] { events << QStringLiteral("application"); });
    // The handler on changed checks that the table, direction and stored preference are already in
    // place when listeners run. The recorded order shows AppStateManager fires only after the
    // provider.
    QCoro::waitFor(provider->setLanguage(QStringLiteral("fr")));
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    EXPECT_EQ(events, QStringList({QStringLiteral("provider"), QStringLiteral("application")}));
}

} // namespace

} // namespace lumora_test_unit_foundation_language_provider_test
