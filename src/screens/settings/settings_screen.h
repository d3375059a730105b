#pragma once

#include <optional>

#include "providers/settings_provider.h"
#include "widgets/common/placeholder_page.h"

// The settings: language, theme and the screen-capture shortcut.
class SettingsScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit SettingsScreen(std::optional<SettingsSection> initialSection = std::nullopt, QWidget* parent = nullptr);
    std::optional<SettingsSection> initialSection() const { return m_initialSection; }

private:
    std::optional<SettingsSection> m_initialSection;
};
