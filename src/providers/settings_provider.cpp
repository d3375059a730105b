/*
 * Tracks which settings card is open. Toggling the open card closes it; toggling any other card
 * makes that one the only open card.
 */
#include "providers/settings_provider.h"

SettingsProvider::SettingsProvider(QObject* parent)
    : QObject(parent)
{
}

void SettingsProvider::toggleSection(SettingsSection section)
{
    if (m_expanded == section)
        m_expanded.reset();
    else
        m_expanded = section;
    Q_EMIT changed();
}
