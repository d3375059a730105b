#include "ui/app_context.h"

#include <QVariant>
#include <QWidget>

#include "core/app_state_manager.h"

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
}

AppStateManager* AppContext::appState() const { return &AppStateManager::instance(); }

AppContext* AppContext::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kContextProperty);
        if (v.isValid())
            return v.value<AppContext*>();
    }
    return nullptr;
}
