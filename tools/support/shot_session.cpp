/*
 * Helpers for the screenshot tools. They choose the offscreen platform, point the program's files
 * at a temporary folder, set up a local backend, and wait on the Qt event loop in several ways.
 * presetLook writes the look into preferences before a window is built, while applyLook changes a
 * running window through its AppContext. forEachThemeAndLanguage visits four theme and language
 * pairs and gives each to a callback with its file-name suffix.
 */
#include "shot_session.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QPixmap>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include "app/my_app.h"
#include "app/startup.h"
#include "config/backend_config.h"
#include "core/app_localizations.h"
#include "core/app_paths.h"
#include "core/preferences.h"
#include "platform/secret_store.h"
#include "providers/language_provider.h"
#include "providers/theme_provider.h"
#include "services/backend/pro_gate_service.h"
#include "ui/app_context.h"
#include "ui/overlay_host.h"

namespace shot {

void useOffscreen(bool onlyIfUnset)
{
    // With onlyIfUnset false, an existing QT_QPA_PLATFORM is overwritten too.
    if (!onlyIfUnset || qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

QString outputFolder(const char* arg)
{
    const QString out = QString::fromLocal8Bit(arg);
    QDir().mkpath(out);
    return out;
}

DataFolder::DataFolder(bool reloadPreferences)
{
    // The root is set before the reload, so the preferences are read from the new empty folder.
    AppPaths::setRootForTesting(m_dir.path());
    if (reloadPreferences)
        Preferences::instance().reload();
    Startup::loadFonts();
}

// This body runs before m_dir is destroyed, so the root is cleared before the temporary folder is
// removed.
DataFolder::~DataFolder() { AppPaths::setRootForTesting(QString()); }

void useBackend(const char* baseUrl, const char* anonKey)
{
    SecretStore::setForTesting(std::make_shared<MemorySecretStore>());
    BackendConfig config = BackendConfig::defaults();
    config.baseUrl = QString::fromLocal8Bit(baseUrl);
    config.anonKey = QString::fromLocal8Bit(anonKey);
    BackendConfig::setCurrent(config);
    ProGateService::setLocal(true);
}

void drain(int rounds)
{
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents();
}

void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    drain(5);
}

void pump(int ms)
{
    QDeadlineTimer t(ms);
    while (!t.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The sleep keeps the loop from spinning at full speed while no events are pending.
        QThread::msleep(5);
    }
}

void settleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    drain(8);
}

bool waitUntil(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer t(ms);
    while (!done() && !t.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    // done() is checked once more, so a condition that became true just as time ran out still
    // counts.
    return done();
}

void showWindow(QWidget& window, int width, int height)
{
    window.resize(width, height);
    window.show();
    settle(300);
}

void presetLook(const Look& look)
{
    // Reloading first means the two values are written over preferences freshly read from the data
    // folder.
    Preferences::instance().reload();
    Preferences::instance().setBool(QStringLiteral("app_theme_dark"), look.dark);
    Preferences::instance().setString(QStringLiteral("app_language"), QString::fromLatin1(look.language));
    AppLocalizations::selectTable(QString::fromLatin1(look.language));
}

void applyLook(AppContext* ctx, const char* language, bool dark)
{
    // run() rethrows anything the task raised, so a failed switch stops the tool before the theme
    // is set.
    run(ctx->language()->setLanguage(QString::fromLatin1(language)));
    run(ctx->theme()->setDarkMode(dark));
}

QString themeName(bool dark) { return dark ? QStringLiteral("dark") : QStringLiteral("light"); }

void useLanguageDirection(const QString& language)
{
    // Only "ar" gives right-to-left; every other language is left-to-right.
    QApplication::setLayoutDirection(language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
}

QString pageSuffix(const QString& language, bool dark) { return language + QLatin1Char('-') + themeName(dark); }

void forEachThemeAndLanguage(const std::function<void(bool dark, const QString& language, const QString& suffix)>& body)
{
    for (const bool dark : {false, true}) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            // The strings are loaded before body runs. For example, the last pass has dark true
            // and "ar", so its suffix is "ar-dark".
            QCoro::waitFor(AppLocalizations::loadLocalizedStrings(lang));
            useLanguageDirection(lang);
            body(dark, lang, pageSuffix(lang, dark));
        }
    }
}

bool saveGrab(QWidget* widget, const QString& path) { return widget->grab().save(path); }

QWidget* overlayNamed(MyApp& window, const QString& name)
{
    // The first overlay with a matching objectName is returned.
    for (QWidget* w : window.overlays()->contents())
        if (w->objectName() == name)
            return w;
    return nullptr;
}

} // namespace shot
