#pragma once

#include <QWidget>
#include <optional>

#include "providers/settings_provider.h"

class AnimatedSettingsCard;
class LanguageSelector;
class ProviderWatcher;
class ScreenTitleBar;
class QLabel;
class QScrollArea;
class QToolButton;
class SettingsCardsArea;
class ShortcutNote;
class SunMoonSwitch;
class ThemeSelector;

// The settings: the interface language, the colour theme, dark mode and
// tinted surfaces, in two expandable cards (side by side on a wide window
// while both are collapsed, else stacked with the expanded one last). Every
// choice takes effect at once through the root window's providers. The
// screen keeps its own record of the expanded card, starting from
// `initialSection`.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    // Cards sit side by side from this content width on.
    static constexpr int kSideBySideWidth = 500;
    static constexpr int kCardGap = 12;
    static constexpr int kPageMargin = 16;

    explicit SettingsScreen(std::optional<SettingsSection> initialSection = std::nullopt, QWidget* parent = nullptr);
    std::optional<SettingsSection> initialSection() const { return m_initialSection; }

    SettingsProvider* settingsProvider() const { return m_settings; }
    AnimatedSettingsCard* languageCard() const { return m_languageCard; }
    AnimatedSettingsCard* themeCard() const { return m_themeCard; }
    LanguageSelector* languageSelector() const { return m_languageSelector; }
    ThemeSelector* themeSelector() const { return m_themeSelector; }
    SunMoonSwitch* darkModeSwitch() const { return m_darkSwitch; }
    QString titleText() const;
    // Whether the two cards share one row now.
    bool cardsSideBySide() const;
    // The shortcut section's note, shown once the desktop's answer to the global
    // shortcut is known: it names Ctrl+Shift+Q and what it does here, or who
    // holds it, and the command to bind in the system's keyboard settings.
    QWidget* shortcutNote() const;
    QString shortcutNoteText() const;

private:
    void rebuild();

    std::optional<SettingsSection> m_initialSection;
    SettingsProvider* m_settings;
    ScreenTitleBar* m_bar;
    QToolButton* m_back;
    QLabel* m_title;
    QScrollArea* m_scroll;
    SettingsCardsArea* m_cards;
    ShortcutNote* m_shortcutNote;
    AnimatedSettingsCard* m_languageCard;
    AnimatedSettingsCard* m_themeCard;
    LanguageSelector* m_languageSelector;
    ThemeSelector* m_themeSelector;
    SunMoonSwitch* m_darkSwitch;
    ProviderWatcher* m_watcher;
};
