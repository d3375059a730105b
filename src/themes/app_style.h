#pragma once

#include <QProxyStyle>

// The program's widget style: Fusion, with flat tool buttons that show a soft
// rounded tint on hover and press instead of Fusion's raised bevel.
class AppStyle : public QProxyStyle {
    Q_OBJECT
public:
    AppStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};
