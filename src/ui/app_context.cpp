/*
 * Holds pointers to a window's shared providers and attaches itself to the root widget as a
 * dynamic property, so any widget can find it through of() by walking up its parents. The context
 * is a child of the root and is destroyed with it. A language change is forwarded to the root
 * window as a LanguageChange event.
 */
#include "ui/app_context.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include "core/app_state_manager.h"
#include "providers/language_provider.h"

namespace {
const char* kContextProperty = "_lumora_app_context";
}

AppContext::AppContext(QWidget* root, ThemeProvider* theme, LanguageProvider* language, SettingsProvider* settings,
                       SmartAccountProvider* session, Navigator* navigator, OverlayHost* overlays)
    : QObject(root)
    , m_theme(theme)
    , m_language(language)
    , m_settings(settings)
    , m_session(session)
    , m_navigator(navigator)
    , m_overlays(overlays)
{
    root->setProperty(kContextProperty, QVariant::fromValue(this));
    // A new language reaches every widget of the window, pages below the top
    // and overlays included: each one that shows text re-reads it on the
    // language-change event.
    if (language) {
        QPointer<QWidget> window(root);
        connect(language, &LanguageProvider::changed, this, [window] {
            // The QPointer drops the event when the root is already gone but the provider still
            // emits.
            if (!window)
                return;
            QEvent changed(QEvent::LanguageChange);
            QCoreApplication::sendEvent(window, &changed);
        });
    }
}

// Not stored: it returns the process-wide instance.
AppStateManager* AppContext::appState() const { return &AppStateManager::instance(); }

AppContext* AppContext::of(const QWidget* widget)
{
    // The nearest ancestor carrying the property wins, so an inner root with its own context takes
    // precedence over an outer one.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kContextProperty);
        if (v.isValid())
            return v.value<AppContext*>();
    }
    return nullptr;
}
