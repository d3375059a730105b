#pragma once

#include <QWidget>

// The banner slot under the house-ads strip. It follows the ad switches
// (AdPlacements::revision) so a banner would be dropped and reloaded when
// they change; no banner ad exists on the desktop, so the slot takes no space.
class BottomBannerAd : public QWidget {
    Q_OBJECT
public:
    explicit BottomBannerAd(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(0, 0); }
    bool isLoaded() const { return m_loaded; }

private:
    void onSwitchesChanged();

    bool m_loaded = false;
};
