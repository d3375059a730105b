/*
 * Pure geometry for the background crop page, with no widget state of its own. The page keeps a
 * picture rectangle in editing-area coordinates and converts it to and from a fractional crop
 * measured against a square frame. frameFor places the frame, and coverRect or rectForCrop place
 * the picture under it. hitTest picks what a press grabs, applyDrag moves or resizes the picture
 * one step at a time, and cropFor reads the crop back. For a frame and a crop with positive sides,
 * rectForCrop and cropFor are exact inverses of each other.
 */
#include "screens/design/merged_bg_crop_math.h"

#include <algorithm>
#include <cmath>

namespace MergedBgCropMath {

QRectF frameFor(QSizeF area)
{
    // Example: an area of 1000x600 gives side 360 and the frame (320, 120, 360, 360).
    const double side = kFrameFraction * std::min(area.width(), area.height());
    return QRectF((area.width() - side) / 2, (area.height() - side) / 2, side, side);
}

std::optional<QRectF> usableCrop(const std::optional<QRectF>& crop)
{
    // Zero-width, zero-height and inverted crops are rejected here, so rectForCrop never divides
    // by zero.
    if (crop && crop->right() > crop->left() && crop->bottom() > crop->top())
        return crop;
    return std::nullopt;
}

QRectF rectForCrop(const QRectF& frame, const QRectF& crop)
{
    // The picture is scaled so that the crop's span fills the frame. Example: a 360-wide frame and
    // a crop from 0.25 to 0.75 give width 720, and the left edge is frame.left - 180, so the
    // crop's left lands on the frame's left.
    const double width = frame.width() / (crop.right() - crop.left());
    const double height = frame.height() / (crop.bottom() - crop.top());
    return QRectF(frame.left() - crop.left() * width, frame.top() - crop.top() * height, width, height);
}

QRectF coverRect(const QRectF& frame, QSizeF pictureSize)
{
    // A picture with no pixels falls back to the frame itself rather than dividing by zero.
    if (pictureSize.width() <= 0 || pictureSize.height() <= 0)
        return frame;
    // The larger ratio makes both sides reach the frame, and the other side overflows. Example: a
    // 360x360 frame and an 800x400 picture give scale 0.9 and 720x360, which sticks out 180 on
    // each side.
    const double scale = std::max(frame.width() / pictureSize.width(), frame.height() / pictureSize.height());
    const QSizeF size = pictureSize * scale;
    return QRectF(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2, size.width(),
                  size.height());
}

std::optional<QRectF> cropFor(const QRectF& frame, const QRectF& picture)
{
    const double w = picture.width();
    const double h = picture.height();
    // The negated tests also reject NaN sizes.
    if (!(w > 0) || !(h > 0))
        return std::nullopt;
    // Fractions fall outside 0..1 wherever the frame reaches past the picture.
    return QRectF(QPointF((frame.left() - picture.left()) / w, (frame.top() - picture.top()) / h),
                  QPointF((frame.right() - picture.left()) / w, (frame.bottom() - picture.top()) / h));
}

DragMode hitTest(const QRectF& r, QPointF at)
{
    const double x = at.x();
    const double y = at.y();
    const double t = kHitTolerance;
    // An edge is "near" within 26 px on either side, so presses just outside the picture still
    // grab it.
    const bool nearLeft = std::abs(x - r.left()) <= t;
    const bool nearRight = std::abs(x - r.right()) <= t;
    const bool nearTop = std::abs(y - r.top()) <= t;
    const bool nearBottom = std::abs(y - r.bottom()) <= t;
    const bool withinX = r.left() - t <= x && x <= r.right() + t;
    const bool withinY = r.top() - t <= y && y <= r.bottom() + t;
    // Corners are tested before edges, so a press near a corner takes both sides. Edges also need
    // the point inside the tolerance-widened span of the other axis.
    if (nearLeft && nearTop)
        return DragMode::topLeft;
    if (nearRight && nearTop)
        return DragMode::topRight;
    if (nearLeft && nearBottom)
        return DragMode::bottomLeft;
    if (nearRight && nearBottom)
        return DragMode::bottomRight;
    if (nearLeft && withinY)
        return DragMode::left;
    if (nearRight && withinY)
        return DragMode::right;
    if (nearTop && withinX)
        return DragMode::top;
    if (nearBottom && withinX)
        return DragMode::bottom;
    // The interior test is half-open on the exact rectangle. Points within the tolerance were
    // already taken by the edge tests above.
    if (x >= r.left() && x < r.right() && y >= r.top() && y < r.bottom())
        return DragMode::move;
    return DragMode::none;
}

QRectF applyDrag(const QRectF& picture, DragMode mode, double dx, double dy)
{
    double l = picture.left();
    double t = picture.top();
    double r = picture.right();
    double b = picture.bottom();
    // Each step clamps its side so the picture keeps at least kMinSide (40) px. Example: l=100,
    // r=150, dx=+30 gives min(130, 110) = 110.
    const auto left = [&] { l = std::min(l + dx, r - kMinSide); };
    const auto right = [&] { r = std::max(r + dx, l + kMinSide); };
    const auto top = [&] { t = std::min(t + dy, b - kMinSide); };
    const auto bottom = [&] { b = std::max(b + dy, t + kMinSide); };
    switch (mode) {
    case DragMode::none: return picture;
    // Moving is not clamped, so the picture may leave the frame entirely.
    case DragMode::move: return picture.translated(dx, dy);
    case DragMode::left: left(); break;
    case DragMode::right: right(); break;
    case DragMode::top: top(); break;
    case DragMode::bottom: bottom(); break;
    // A corner applies its two edge steps, each clamped only against the opposite side on its own
    // axis.
    case DragMode::topLeft: left(); top(); break;
    case DragMode::topRight: right(); top(); break;
    case DragMode::bottomLeft: left(); bottom(); break;
    case DragMode::bottomRight: right(); bottom(); break;
    }
    return QRectF(QPointF(l, t), QPointF(r, b));
}

} // namespace MergedBgCropMath
