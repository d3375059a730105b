#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <algorithm>
#include <cmath>

// Contrast figures of colours as a person sees them (WCAG 2 relative luminance).
namespace ColorContrast {

// Relative luminance of an opaque colour.
inline double luminance(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// A colour with alpha laid over an opaque one.
inline QColor over(const QColor& top, const QColor& below)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)),
                            float(top.greenF() * a + below.greenF() * (1 - a)),
                            float(top.blueF() * a + below.blueF() * (1 - a)));
}

// The contrast ratio (1 to 21) of `fg` laid over `bg` (itself over white when see-through).
inline double ratio(const QColor& fg, const QColor& bg)
{
    const QColor ground = bg.alpha() == 255 ? bg : over(bg, QColor(Qt::white));
    const QColor shown = over(fg, ground);
    const double a = luminance(shown) + 0.05;
    const double b = luminance(ground) + 0.05;
    return a > b ? a / b : b / a;
}

// The contrast ratio of the lightest and the darkest pixel of `area` in an
// image as shown (a widget's grab): how well its dark and light parts tell
// apart, the modules of a code from its ground.
inline double spread(const QImage& image, const QRect& area)
{
    const QImage shown = image.convertToFormat(QImage::Format_RGB32);
    const QRect inside = area.intersected(shown.rect());
    double darkest = 1;
    double lightest = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const double l = luminance(QColor(shown.pixel(x, y)));
            darkest = std::min(darkest, l);
            lightest = std::max(lightest, l);
        }
    return inside.isEmpty() ? 1 : (lightest + 0.05) / (darkest + 0.05);
}

} // namespace ColorContrast
