#pragma once

#include <QWidget>

#include "config/ad_placements.h"

// The ad hint on the cards of gated actions. It follows the ad switches; no
// rewarded ads exist on the desktop, so it takes no space.
class AdHintLabel : public QWidget {
    Q_OBJECT
public:
    explicit AdHintLabel(AdPlacement placement, bool onCard = true, QWidget* parent = nullptr);

    AdPlacement placement() const { return m_placement; }
    bool onCard() const { return m_onCard; }
    QSize sizeHint() const override { return QSize(0, 0); }

private:
    AdPlacement m_placement;
    bool m_onCard;
};
