/*
 * A zero-size placeholder that stores its placement and card flag and asks for a new layout
 * whenever the ad switches change.
 */
#include "widgets/common/ad_hint_label.h"

AdHintLabel::AdHintLabel(AdPlacement placement, bool onCard, QWidget* parent)
    : QWidget(parent)
    , m_placement(placement)
    , m_onCard(onCard)
{
    setObjectName(QStringLiteral("AdHintLabel"));
    setFixedSize(0, 0);
    connect(&AdPlacements::revision(), &ValueNotifierBase::changed, this, [this] { updateGeometry(); });
}
