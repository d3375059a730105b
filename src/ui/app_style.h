#pragma once

#include "core/theme/base_theme.h"

#include <QProxyStyle>

// The program's widget style: Fusion, with flat tool buttons that show a soft
// rounded tint on hover and press instead of Fusion's raised bevel, and slim
// scroll bars without arrow buttons: a rounded thumb on a clear track.
class AppStyle : public QProxyStyle {
    Q_OBJECT
public:
    AppStyle();

    // Installs this style on the application, once: a style of this kind
    // already installed stays. Does nothing without a QApplication.
    static void install();

    // Installs this style (see install()) and the theme's palette on the
    // application; does nothing without a QApplication.
    static void applyTheme(const ThemeData& theme);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option, const QPoint& pos,
                                     const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;
};
