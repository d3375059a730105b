#pragma once

#include <QWidget>

// The banner slot under the house-ads strip; no mobile banner exists on the
// desktop, so it takes no space.
class BottomBannerAd : public QWidget {
    Q_OBJECT
public:
    explicit BottomBannerAd(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(0, 0); }
};
