/*
 * Pure geometry behind the code position screen: scale limits from the picture's proportions,
 * fitting the picture into the area, the square the code is drawn in, and clamping of drags.
 * Nothing keeps state; the screen passes its position, scale and rectangles in on each call.
 */
#include "screens/create/smart_qr_position_math.h"

#include <algorithm>

namespace SmartQRPositionMath {

namespace {

// std::clamp with bounds that may meet the wrong way round: then the middle of them.
double safeClamp(double value, double lo, double hi)
{
    if (lo > hi)
        return (lo + hi) / 2;
    return std::clamp(value, lo, hi);
}

} // namespace

double maxScale(std::optional<QSize> imageSize)
{
    if (!imageSize || imageSize->width() <= 0 || imageSize->height() <= 0)
        return 1.0;
    // A 1600x900 picture gives 900 / 1600 = 0.5625; a portrait picture gives more than 1, capped
    // at 1.
    return std::min(1.0, double(imageSize->height()) / double(imageSize->width()));
}

double minScale(double maxScale) { return std::min(kMinScale, maxScale); }

double clampScale(double scale, double maxScale) { return std::clamp(scale, minScale(maxScale), maxScale); }

QRectF imageRect(QSizeF area, std::optional<QSize> imageSize)
{
    if (area.width() <= 0 || area.height() <= 0)
        return QRectF(QPointF(std::max(0.0, area.width()) / 2, std::max(0.0, area.height()) / 2), QSizeF(0, 0));
    double w = 1;
    double h = 1;
    if (imageSize && imageSize->width() > 0 && imageSize->height() > 0) {
        w = imageSize->width();
        h = imageSize->height();
    }
    const double r = w / h;
    QSizeF fitted;
    // A picture wider in proportion than the area fills its width: area 400x300 and picture
    // 1600x900 (ratio 1.78 > 1.33) give 400x225, placed 37.5 pixels down.
    if (r > area.width() / area.height())
        fitted = QSizeF(area.width(), area.width() / r);
    else
        fitted = QSizeF(r * area.height(), area.height());
    return QRectF(QPointF((area.width() - fitted.width()) / 2, (area.height() - fitted.height()) / 2), fitted);
}

QRectF codeRect(const QRectF& rect, QPointF position, double scale)
{
    const double side = scale * rect.width();
    // Width 400, scale 0.25 gives a 100-pixel side; position x 0.1 gives 40 - 50 = -10, clamped to
    // 0 so the square starts at the left edge.
    const double left = std::clamp(position.x() * rect.width() - side / 2, 0.0, std::max(0.0, rect.width() - side));
    const double top = std::clamp(position.y() * rect.height() - side / 2, 0.0, std::max(0.0, rect.height() - side));
    return QRectF(rect.left() + left, rect.top() + top, side, side);
}

QPointF drag(QPointF position, QPointF delta, double scale, const QRectF& rect, QSizeF area)
{
    const double w = rect.width() > 0 ? rect.width() : area.width();
    const double h = rect.height() > 0 ? rect.height() : area.height();
    if (w <= 0 || h <= 0)
        return position;
    // Half the code's side in pixels, from the width alone because the side is a fraction of the
    // width; the bounds keep the centre at least that far from every edge.
    const double half = scale * w / 2;
    return QPointF(safeClamp(position.x() + delta.x() / w, half / w, 1 - half / w),
                   safeClamp(position.y() + delta.y() / h, half / h, 1 - half / h));
}

} // namespace SmartQRPositionMath
