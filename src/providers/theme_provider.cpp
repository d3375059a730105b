#include "providers/theme_provider.h"

#include "core/app_state_manager.h"
#include "core/preferences.h"
#include "services/appearance/smart_manager.h"

ThemeProvider::ThemeProvider(QObject* parent)
    : QObject(parent)
{
    QMetaObject::invokeMethod(
        this, [this] { loadStored(); }, Qt::QueuedConnection);
}

const ThemeData& ThemeProvider::themeData() const
{
    if (!m_built)
        m_built = SmartManager::getThemeData(m_theme, m_dark, m_colored);
    return *m_built;
}

void ThemeProvider::rebuild() { m_built = SmartManager::getThemeData(m_theme, m_dark, m_colored); }

void ThemeProvider::loadStored()
{
    if (m_loaded)
        return;
    m_loaded = true;
    Preferences& prefs = Preferences::instance();
    const QString name = prefs.getString(QLatin1String(kThemeKey)).value_or(QStringLiteral("blue"));
    if (SmartManager::isValidTheme(name)) {
        m_theme = name;
        m_dark = prefs.getBool(QLatin1String(kDarkKey)).value_or(false);
        m_colored = prefs.getBool(QLatin1String(kColoredKey)).value_or(true);
    } else {
        // An unknown stored theme discards the stored flags with it.
        m_theme = QStringLiteral("blue");
        m_dark = false;
        m_colored = true;
    }
    rebuild();
    Q_EMIT changed();
}

void ThemeProvider::changedByUser()
{
    Q_EMIT changed();
    AppStateManager::instance().notifyListeners();
}

QCoro::Task<void> ThemeProvider::setTheme(QString name)
{
    loadStored(); // a change made before the stored values arrived applies on top of them
    if (name == m_theme || !SmartManager::isValidTheme(name))
        co_return;
    m_theme = name;
    rebuild();
    Preferences::instance().setString(QLatin1String(kThemeKey), name);
    changedByUser();
}

QCoro::Task<void> ThemeProvider::setDarkMode(bool value)
{
    loadStored(); // a change made before the stored values arrived applies on top of them
    if (value == m_dark)
        co_return;
    m_dark = value;
    rebuild();
    Preferences::instance().setBool(QLatin1String(kDarkKey), value);
    changedByUser();
}

QCoro::Task<void> ThemeProvider::setColoredBackground(bool value)
{
    loadStored(); // a change made before the stored values arrived applies on top of them
    if (value == m_colored)
        co_return;
    m_colored = value;
    rebuild();
    Preferences::instance().setBool(QLatin1String(kColoredKey), value);
    changedByUser();
}
