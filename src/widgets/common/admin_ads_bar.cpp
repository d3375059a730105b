#include "widgets/common/admin_ads_bar.h"

AdminAdsBar::AdminAdsBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("AdminAdsBar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}
