/*
 * Caches the discovery registries in function-local statics, built once on first call, and answers
 * every lookup by a linear search over them. The pointers returned by language and theme point
 * into those statics, so they stay valid for the life of the process. getThemeData starts from the
 * config's light or dark theme. When neutral surfaces are asked for, it overwrites the surface,
 * container, scaffold, canvas and card colours with fixed greys.
 */
#include "services/appearance/smart_manager.h"

#include "services/appearance/smart_discovery.h"

namespace {

// Same value as the blue theme's seed, so an unknown name falls back to the blue look.
constexpr QRgb kBlueSeed = 0xFF2196F3;

} // namespace

const QList<LanguageConfig>& SmartManager::languages()
{
    // Initialised once on the first call, which the C++ rules for local statics make safe across
    // threads; later calls reuse it.
    static const QList<LanguageConfig> registry = SmartDiscovery::discoverLanguages();
    return registry;
}

const QList<ThemeConfig>& SmartManager::themes()
{
    static const QList<ThemeConfig> registry = SmartDiscovery::discoverThemes();
    return registry;
}

const LanguageConfig* SmartManager::language(const QString& code)
{
    // Linear scan; if two entries share a code, the first one registered wins.
    for (const LanguageConfig& config : languages()) {
        if (config.code == code)
            return &config;
    }
    return nullptr;
}

const ThemeConfig* SmartManager::theme(const QString& name)
{
    for (const ThemeConfig& config : themes()) {
        if (config.name == name)
            return &config;
    }
    return nullptr;
}

QList<QLocale> SmartManager::supportedLocales()
{
    QList<QLocale> locales;
    for (const LanguageConfig& config : languages())
        locales.append(config.locale());
    return locales;
}

bool SmartManager::isRTL(const QString& code)
{
    const LanguageConfig* config = language(code);
    return config && config->isRTL;
}

bool SmartManager::isValidLanguage(const QString& code) { return language(code) != nullptr; }

bool SmartManager::isValidTheme(const QString& name) { return theme(name) != nullptr; }

ThemeData SmartManager::getThemeData(const QString& name, bool isDark, bool isColored)
{
    const ThemeConfig* config = theme(name);
    // An unknown name ignores both isDark and isColored.
    if (!config)
        return BaseTheme::defaultLight();
    ThemeData data = isDark ? config->darkTheme() : config->lightTheme();
    if (isColored)
        return data;
    // Neutral surfaces. The component colours built from the tinted scheme
    // (card theme, app bar, bottom navigation) stay as they are.
    ColorScheme& s = data.colorScheme;
    if (isDark) {
        s.surface = QColor::fromRgb(0xFF0A0A0A);
        s.surfaceContainerHighest = QColor::fromRgb(0xFF1A1A1A);
        s.surfaceContainer = QColor::fromRgb(0xFF121212);
        data.scaffoldBackground = QColor::fromRgb(0xFF000000);
        data.canvasColor = QColor::fromRgb(0xFF000000);
        data.cardColor = QColor::fromRgb(0xFF0A0A0A);
    } else {
        s.surface = QColor::fromRgb(0xFFFAFAFA);
        s.surfaceContainerHighest = QColor::fromRgb(0xFFF5F5F5);
        s.surfaceContainer = QColor::fromRgb(0xFFF8F8F8);
        data.scaffoldBackground = QColor::fromRgb(0xFFFFFFFF);
        data.canvasColor = QColor::fromRgb(0xFFFFFFFF);
        data.cardColor = QColor::fromRgb(0xFFFAFAFA);
    }
    return data;
}

QColor SmartManager::getDividerControlColor(const QString& name)
{
    const ThemeConfig* config = theme(name);
    // fromRgba also reads the alpha byte of the QRgb value, so the seed's opacity is kept.
    return QColor::fromRgba(config ? config->color : kBlueSeed);
}
