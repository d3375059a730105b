#pragma once

#include <QObject>

class AppStateManager;
class LanguageProvider;
class Navigator;
class OverlayHost;
class QWidget;
class SettingsProvider;
class SmartAccountProvider;
class ThemeProvider;

// The shared state objects the root creates and every screen looks up: the
// theme, language and settings providers, the organisation session, the
// rebuild signal, the root navigator and the overlay host.
class AppContext : public QObject {
    Q_OBJECT
public:
    AppContext(QWidget* root, ThemeProvider* theme, LanguageProvider* language, SettingsProvider* settings,
               SmartAccountProvider* session, Navigator* navigator, OverlayHost* overlays);

    ThemeProvider* theme() const { return m_theme; }
    LanguageProvider* language() const { return m_language; }
    SettingsProvider* settings() const { return m_settings; }
    SmartAccountProvider* session() const { return m_session; }
    AppStateManager* appState() const;
    Navigator* navigator() const { return m_navigator; }
    OverlayHost* overlays() const { return m_overlays; }

    // The context of the root window a widget belongs to; null outside one
    // (screens built alone in tests then fall back to their own defaults).
    static AppContext* of(const QWidget* widget);

private:
    ThemeProvider* m_theme;
    LanguageProvider* m_language;
    SettingsProvider* m_settings;
    SmartAccountProvider* m_session;
    Navigator* m_navigator;
    OverlayHost* m_overlays;
};
