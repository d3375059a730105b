#pragma once

#include <QList>

#include "models/language_config.h"
#include "models/theme_config.h"

// Builds the registries of the languages and colour themes on offer, in
// the order the settings list them.
class SmartDiscovery {
public:
    static QList<LanguageConfig> discoverLanguages();
    static QList<ThemeConfig> discoverThemes();
};
