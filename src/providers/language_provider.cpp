/*
 * Keeps the interface language and applies it to the whole application. The constructor queues a
 * one-time read of the stored preference, so the read runs once the event loop does. Each apply
 * sets, in order, the text table, the default QLocale, Qt's own translator and the layout
 * direction. setLanguage first forces that read, then accepts only a registered, different code,
 * applies it, stores it, emits changed() and notifies AppStateManager.
 */
#include "providers/language_provider.h"

#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "core/app_localizations.h"
#include "core/app_state_manager.h"
#include "core/log.h"
#include "core/preferences.h"
#include "services/appearance/smart_manager.h"

LanguageProvider::LanguageProvider(QObject* parent)
    : QObject(parent)
{
    // Queued rather than called here, so changed() from the first load reaches connections made
    // after the constructor returns.
    QMetaObject::invokeMethod(
        this, [this] { loadStored(); }, Qt::QueuedConnection);
}

QLocale LanguageProvider::locale() const
{
    const LanguageConfig* config = SmartManager::language(m_language);
    // A code with no registered config gives English number and date formats.
    return config ? config->locale() : QLocale(QLocale::English);
}

bool LanguageProvider::isRTL() const { return SmartManager::isRTL(m_language); }

namespace {

// Qt's own texts (standard buttons, file dialogs, context menus) in the
// language, from Qt's translations; English needs none.
void selectQtTranslation(const QString& language)
{
    // Function statics: one Qt translator is shared by every provider and replaced on each
    // language change.
    static QTranslator* installed = nullptr;
    static QString installedLanguage;
    if (!qApp || language == installedLanguage)
        return;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    // The language is recorded before loading, so a language whose Qt translation failed to load
    // is not tried again on the next apply.
    installedLanguage = language;
    if (language == QLatin1String("en"))
        return;
    auto* translator = new QTranslator();
    // For "de" this loads "qtbase_de" from Qt's translations folder.
    if (!translator->load(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        qCWarning(lcI18n) << "Qt's own texts have no translation for" << language;
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
}

} // namespace

void LanguageProvider::apply()
{
    AppLocalizations::selectTable(m_language);
    // Numbers and dates the program writes through QLocale follow the language.
    QLocale::setDefault(locale());
    selectQtTranslation(m_language);
    if (qGuiApp)
        QGuiApplication::setLayoutDirection(isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
}

void LanguageProvider::loadStored()
{
    // Runs once, whether reached through the queued call or through setLanguage.
    if (m_loaded)
        return;
    m_loaded = true;
    const QString stored =
        Preferences::instance().getString(QLatin1String(kLanguageKey)).value_or(QStringLiteral("en"));
    // A stored code that is no longer registered falls back to "en".
    m_language = SmartManager::isValidLanguage(stored) ? stored : QStringLiteral("en");
    apply();
    Q_EMIT changed();
}

QCoro::Task<void> LanguageProvider::setLanguage(QString code)
{
    // Without this, the queued load would run later and overwrite the user's choice with the
    // stored value.
    loadStored(); // a change made before the stored value arrived applies on top of it
    if (code == m_language || !SmartManager::isValidLanguage(code))
        co_return;
    m_language = code;
    apply();
    // Stored only after apply, so a code is saved only once it has passed validation and been
    // applied.
    Preferences::instance().setString(QLatin1String(kLanguageKey), code);
    Q_EMIT changed();
    AppStateManager::instance().notifyListeners();
}
