/*
 * Returns fixed registries built from literals on every call, with no I/O: four languages, each
 * with a code, a native name and a flag, and six themes, each with a name and an ARGB value.
 */
#include "services/appearance/smart_discovery.h"

QList<LanguageConfig> SmartDiscovery::discoverLanguages()
{
    // This order is the order SmartManager keeps and supportedLocales returns.
    return {
        {QStringLiteral("ar"), QStringLiteral("العربية"), true},
        {QStringLiteral("en"), QStringLiteral("English"), false},
        {QStringLiteral("tr"), QStringLiteral("Türkçe"), false},
        {QStringLiteral("fr"), QStringLiteral("Français"), false},
    };
}

QList<ThemeConfig> SmartDiscovery::discoverThemes()
{
    // "custom" shares the purple seed, so the two look alike.
    return {
        {QStringLiteral("blue"), 0xFF2196F3},   {QStringLiteral("green"), 0xFF4CAF50},
        {QStringLiteral("orange"), 0xFFFF9800}, {QStringLiteral("purple"), 0xFF9C27B0},
        {QStringLiteral("red"), 0xFFF44336},    {QStringLiteral("custom"), 0xFF9C27B0},
    };
}
