#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

#include "core/theme/base_theme.h"

// The colour theme the user chose: a registered theme name, dark mode and
// whether surfaces are tinted by the theme colour. Persisted in the
// preferences "app_theme", "app_theme_dark" and "app_theme_colored".
//
// A new provider holds the defaults (blue, light, tinted) and reads the
// stored values once the event loop runs; it emits changed() when they are
// applied. Each setter that changes something builds the new theme, stores
// the value, emits changed() and then notifies AppStateManager.
class ThemeProvider : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kThemeKey = "app_theme";
    static constexpr const char* kDarkKey = "app_theme_dark";
    static constexpr const char* kColoredKey = "app_theme_colored";

    explicit ThemeProvider(QObject* parent = nullptr);

    QString currentTheme() const { return m_theme; }
    bool isDarkMode() const { return m_dark; }
    bool isColoredBackground() const { return m_colored; }
    // The visual theme for the three values above (built on first read).
    const ThemeData& themeData() const;
    // True once the stored values have been read.
    bool isLoaded() const { return m_loaded; }

    // Each does nothing when the value is the current one; setTheme also
    // ignores a name that is not registered.
    QCoro::Task<void> setTheme(QString name);
    QCoro::Task<void> setDarkMode(bool value);
    QCoro::Task<void> setColoredBackground(bool value);

Q_SIGNALS:
    void changed();

private:
    void loadStored();
    void rebuild();
    void changedByUser();

    QString m_theme = QStringLiteral("blue");
    bool m_dark = false;
    bool m_colored = true;
    bool m_loaded = false;
    mutable std::optional<ThemeData> m_built;
};
