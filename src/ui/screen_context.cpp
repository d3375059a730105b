/*
 * Resolves a widget's theme and language through the AppContext found for it, falling back to the
 * default light theme and the localization table's code when there is none. ProviderWatcher, a
 * child of its owner, forwards state, theme and language change signals to one callback. It
 * retries the provider lookup on Show and ParentChange, so a widget built before joining a root
 * window still gets connected.
 */
#include "ui/screen_context.h"

#include <QEvent>
#include <QWidget>

#include "core/app_localizations.h"
#include "core/app_state_manager.h"
#include "providers/language_provider.h"
#include "providers/theme_provider.h"
#include "ui/app_context.h"

const ThemeData& ScreenContext::theme(const QWidget* widget)
{
    if (ThemeProvider* provider = themeProvider(widget))
        return provider->themeData();
    // Built once and returned by reference, so the reference stays valid for every caller.
    static const ThemeData fallback = BaseTheme::defaultLight();
    return fallback;
}

QString ScreenContext::language(const QWidget* widget)
{
    if (LanguageProvider* provider = languageProvider(widget))
        return provider->currentLanguage();
    const QString table = AppLocalizations::currentTableCode();
    return table.isEmpty() ? QStringLiteral("en") : table;
}

ThemeProvider* ScreenContext::themeProvider(const QWidget* widget)
{
    AppContext* context = AppContext::of(widget);
    return context ? context->theme() : nullptr;
}

LanguageProvider* ScreenContext::languageProvider(const QWidget* widget)
{
    AppContext* context = AppContext::of(widget);
    return context ? context->language() : nullptr;
}

QFont ScreenContext::font(const QFont& base, double pixelSize, int weight)
{
    QFont f = base;
    // Point sizes keep fractional pixel sizes; 72 points are 96 logical pixels.
    f.setPointSizeF(pixelSize * 72.0 / 96.0);
    f.setWeight(QFont::Weight(weight));
    return f;
}

ProviderWatcher::ProviderWatcher(QWidget* owner, std::function<void()> onChange)
    : QObject(owner)
    , m_owner(owner)
    , m_onChange(std::move(onChange))
{
    connect(&AppStateManager::instance(), &AppStateManager::changed, this, [this] { m_onChange(); });
    owner->installEventFilter(this);
    attach();
}

void ProviderWatcher::attach()
{
    // Each provider is connected at most once: the QPointer stays set after the first success, so
    // repeated Show events add no duplicate connections. If the provider is destroyed, the pointer
    // clears and the next attach looks it up again.
    if (!m_theme) {
        if (ThemeProvider* theme = ScreenContext::themeProvider(m_owner)) {
            m_theme = theme;
            connect(theme, &ThemeProvider::changed, this, [this] { m_onChange(); });
        }
    }
    if (!m_language) {
        if (LanguageProvider* language = ScreenContext::languageProvider(m_owner)) {
            m_language = language;
            connect(language, &LanguageProvider::changed, this, [this] { m_onChange(); });
        }
    }
}

bool ProviderWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_owner && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)) {
        const bool had = m_theme || m_language;
        attach();
        // Joining a root window for the first time brings its theme and language.
        if (!had && (m_theme || m_language))
            m_onChange();
    }
    return QObject::eventFilter(watched, event);
}
