#include "screens/settings/settings_screen.h"

#include "core/app_localizations.h"

SettingsScreen::SettingsScreen(std::optional<SettingsSection> initialSection, QWidget* parent)
    : PlaceholderPage(AppLocalizations::translate(QStringLiteral("settings")), parent)
    , m_initialSection(initialSection)
{
    setObjectName(QStringLiteral("SettingsScreen"));
}
