#include "widgets/common/bottom_banner_ad.h"

#include "config/ad_placements.h"

BottomBannerAd::BottomBannerAd(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("BottomBannerAd"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(0);
    connect(&AdPlacements::revision(), &ValueNotifierBase::changed, this, &BottomBannerAd::onSwitchesChanged);
}

void BottomBannerAd::onSwitchesChanged()
{
    // Any banner would be released here; none is ever loaded on this platform.
    m_loaded = false;
    updateGeometry();
}
