#pragma once

#include <QColor>
#include <QList>
#include <QLocale>
#include <QString>

#include "models/language_config.h"
#include "models/theme_config.h"
#include "core/theme/base_theme.h"

// Answers questions about the language and theme registries, which are built
// on first use and kept for the life of the process.
class SmartManager {
public:
    static const QList<LanguageConfig>& languages();
    static const QList<ThemeConfig>& themes();
    // The registered language or theme; null when not registered.
    static const LanguageConfig* language(const QString& code);
    static const ThemeConfig* theme(const QString& name);

    // The locale of every registered language, in registry order.
    static QList<QLocale> supportedLocales();
    // Whether the registered language is written right to left; false when not registered.
    static bool isRTL(const QString& code);
    static bool isValidLanguage(const QString& code);
    static bool isValidTheme(const QString& name);

    // The visual theme of a registered theme in light or dark mode. With
    // isColored false the surfaces are neutral instead of tinted. A name not
    // registered gives BaseTheme::defaultLight().
    static ThemeData getThemeData(const QString& name, bool isDark, bool isColored);
    // The seed colour of a theme name; the blue seed for an unknown name.
    static QColor getDividerControlColor(const QString& name);
};
