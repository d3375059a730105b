#pragma once

#include <QWidget>

// The house-ads strip below every page; empty while there is nothing to show.
class AdminAdsBar : public QWidget {
    Q_OBJECT
public:
    explicit AdminAdsBar(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(0, 0); }
};
