#pragma once

#include <QObject>
#include <optional>

// The cards of the settings screen, in screen order.
enum class SettingsSection {
    language,
    theme,
    qrShortcut
};

// Which settings card is expanded (at most one).
class SettingsProvider : public QObject {
    Q_OBJECT
public:
    explicit SettingsProvider(QObject* parent = nullptr);

    std::optional<SettingsSection> expandedSection() const { return m_expanded; }
    // Collapses `section` when it is the expanded one, else expands it (and
    // collapses any other). Emits changed() either way.
    void toggleSection(SettingsSection section);

Q_SIGNALS:
    void changed();

private:
    std::optional<SettingsSection> m_expanded;
};
