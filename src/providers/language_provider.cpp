#include "providers/language_provider.h"

#include <QGuiApplication>

#include "core/app_localizations.h"
#include "core/app_state_manager.h"
#include "core/preferences.h"
#include "services/appearance/smart_manager.h"

LanguageProvider::LanguageProvider(QObject* parent)
    : QObject(parent)
{
    QMetaObject::invokeMethod(
        this, [this] { loadStored(); }, Qt::QueuedConnection);
}

QLocale LanguageProvider::locale() const
{
    const LanguageConfig* config = SmartManager::language(m_language);
    return config ? config->locale() : QLocale(QLocale::English);
}

bool LanguageProvider::isRTL() const { return SmartManager::isRTL(m_language); }

void LanguageProvider::apply()
{
    AppLocalizations::selectTable(m_language);
    if (qGuiApp)
        QGuiApplication::setLayoutDirection(isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
}

void LanguageProvider::loadStored()
{
    if (m_loaded)
        return;
    m_loaded = true;
    const QString stored =
        Preferences::instance().getString(QLatin1String(kLanguageKey)).value_or(QStringLiteral("en"));
    m_language = SmartManager::isValidLanguage(stored) ? stored : QStringLiteral("en");
    apply();
    Q_EMIT changed();
}

QCoro::Task<void> LanguageProvider::setLanguage(QString code)
{
    loadStored(); // a change made before the stored value arrived applies on top of it
    if (code == m_language || !SmartManager::isValidLanguage(code))
        co_return;
    m_language = code;
    apply();
    Preferences::instance().setString(QLatin1String(kLanguageKey), code);
    Q_EMIT changed();
    AppStateManager::instance().notifyListeners();
}
