/*
 * Checks the static registries of SmartManager and the section rule of SettingsProvider. The
 * language registry must list four codes in a fixed order, with matching native names and locales,
 * and only "ar" may read right to left. The theme registry must list six names, and it gives a
 * divider seed colour and theme data even for names it does not know. SettingsProvider may have at
 * most one section open at a time, and each toggle emits changed once.
 */
#include <gtest/gtest.h>

#include "providers/settings_provider.h"
#include "services/appearance/smart_manager.h"

#include <QSignalSpy>

namespace lumora_test_unit_foundation_smart_manager_test {

namespace {

TEST(SmartManager, LanguageRegistry)
{
    QStringList codes;
    for (const LanguageConfig& l : SmartManager::languages())
        codes << l.code;
    // The order matters, because supportedLocales is checked index by index against this same
    // order below.
    EXPECT_EQ(codes,
              QStringList({QStringLiteral("ar"), QStringLiteral("en"), QStringLiteral("tr"), QStringLiteral("fr")}));
    EXPECT_EQ(SmartManager::language(QStringLiteral("ar"))->nativeName, QStringLiteral("العربية"));
    EXPECT_EQ(SmartManager::language(QStringLiteral("tr"))->nativeName, QStringLiteral("Türkçe"));
    EXPECT_EQ(SmartManager::language(QStringLiteral("fr"))->nativeName, QStringLiteral("Français"));

    const QList<QLocale> locales = SmartManager::supportedLocales();
    ASSERT_EQ(locales.size(), 4);
    EXPECT_EQ(locales[0].language(), QLocale::Arabic);
    EXPECT_EQ(locales[1].language(), QLocale::English);
    EXPECT_EQ(locales[2].language(), QLocale::Turkish);
    EXPECT_EQ(locales[3].language(), QLocale::French);

    // Only "ar" is expected to read right to left. "he" and the empty string are not registered,
    // and both are expected to give false.
    const std::pair<const char*, bool> rtl[] = {{"ar", true},  {"en", false}, {"tr", false},
                                                {"fr", false}, {"he", false}, {"", false}};
    for (const auto& [code, expected] : rtl)
        EXPECT_EQ(SmartManager::isRTL(QLatin1String(code)), expected) << code;
    EXPECT_TRUE(SmartManager::isValidLanguage(QStringLiteral("tr")));
    EXPECT_FALSE(SmartManager::isValidLanguage(QStringLiteral("de")));
}

TEST(SmartManager, ThemeRegistryAndDividerColours)
{
    QStringList names;
    for (const ThemeConfig& t : SmartManager::themes())
        names << t.name;
    EXPECT_EQ(names,
              QStringList({QStringLiteral("blue"), QStringLiteral("green"), QStringLiteral("orange"),
                           QStringLiteral("purple"), QStringLiteral("red"), QStringLiteral("custom")}));
    // Each registered name maps to its own seed. "custom" shares purple's seed, and the unknown
    // "pink" and the empty name both fall back to blue's seed.
    const std::pair<const char*, QRgb> seeds[] = {
        {"blue", 0xFF2196F3}, {"green", 0xFF4CAF50},  {"orange", 0xFFFF9800}, {"purple", 0xFF9C27B0},
        {"red", 0xFFF44336},  {"custom", 0xFF9C27B0}, {"pink", 0xFF2196F3},   {"", 0xFF2196F3},
    };
    for (const auto& [name, seed] : seeds)
        EXPECT_EQ(SmartManager::getDividerControlColor(QLatin1String(name)).rgba(), seed) << name;
    EXPECT_TRUE(SmartManager::isValidTheme(QStringLiteral("custom")));
    // Theme names match by case, so "Blue" is rejected although "blue" is registered.
    EXPECT_FALSE(SmartManager::isValidTheme(QStringLiteral("Blue")));

    // "custom" and "purple" share a seed and so look alike.
    EXPECT_EQ(SmartManager::getThemeData(QStringLiteral("custom"), true, true).colorScheme.primary,
              SmartManager::getThemeData(QStringLiteral("purple"), true, true).colorScheme.primary);
    // An unregistered name gives the default light theme, whatever the flags.
    const ThemeData fallback = SmartManager::getThemeData(QStringLiteral("pink"), true, false);
    EXPECT_FALSE(fallback.isDark());
    EXPECT_EQ(fallback.colorScheme.primary, BaseTheme::defaultLight().colorScheme.primary);
    EXPECT_EQ(fallback.scaffoldBackground, BaseTheme::defaultLight().scaffoldBackground);
}

TEST(SettingsProvider, AtMostOneSectionIsExpanded)
{
    SettingsProvider settings;
    QSignalSpy changed(&settings, &SettingsProvider::changed);
    EXPECT_FALSE(settings.expandedSection().has_value());

    // Each step pairs the section toggled with the section expected to be open afterwards.
    // Toggling the open section closes it. Toggling another section while one is open switches
    // straight to it: with language open, toggling theme leaves theme open.
    const std::pair<SettingsSection, std::optional<SettingsSection>> steps[] = {
        {SettingsSection::theme, SettingsSection::theme},           {SettingsSection::theme, std::nullopt},
        {SettingsSection::language, SettingsSection::language},     {SettingsSection::theme, SettingsSection::theme},
        {SettingsSection::qrShortcut, SettingsSection::qrShortcut}, {SettingsSection::qrShortcut, std::nullopt},
    };
    for (const auto& [toggled, expanded] : steps) {
        settings.toggleSection(toggled);
        EXPECT_EQ(settings.expandedSection(), expanded);
    }
    // Every toggle emits changed exactly once, including one that closes the open section, so six
    // steps give six signals.
    EXPECT_EQ(changed.count(), int(std::size(steps)));
}

} // namespace

} // namespace lumora_test_unit_foundation_smart_manager_test
