#pragma once

#include <QList>
#include <QScrollArea>

#include "config/ad_placements.h"

class AdCard;
class AdGroup;

// The console panel that switches this installation's ad placements: a note,
// then one switch card per placement in two groups (regular and organisation).
// A switch goes to AdPlacements::setEnabled, which keeps it in this
// installation's preferences; nothing is sent to the backend.
class PhoneAdsPanel : public QScrollArea {
    Q_OBJECT
public:
    explicit PhoneAdsPanel(QWidget* parent = nullptr);

    // The placements of each group, in the order of AdPlacement.
    static QList<AdPlacement> normalPlacements();
    static QList<AdPlacement> proPlacements();

    // The card of a placement (null when it is in no group).
    AdCard* cardFor(AdPlacement placement) const;
    int columns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    AdGroup* buildGroup(const QString& titleKey, char32_t icon, const QList<AdPlacement>& placements);
    void change(AdPlacement placement, bool enabled);
    void syncCards();
    void applyColumns();

    QList<std::pair<AdPlacement, AdCard*>> m_cards;
    QList<AdGroup*> m_groups;
    int m_columns = 0;
};
