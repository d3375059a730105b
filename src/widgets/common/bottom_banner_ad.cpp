#include "widgets/common/bottom_banner_ad.h"

BottomBannerAd::BottomBannerAd(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("BottomBannerAd"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(0);
}
