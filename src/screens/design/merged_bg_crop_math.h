#pragma once

#include <QRectF>
#include <QSizeF>
#include <optional>

// The geometry of the background crop screen: where the picture lies under the fixed frame,
// which part of it a drag takes, how a drag moves it, and the crop rectangle it gives.
// Rectangles are in logical pixels of the editing area; a crop is left, top, right, bottom
// in fractions of the picture (a QRectF from its top-left to its bottom-right corner).
namespace MergedBgCropMath {

enum class DragMode {
    none,
    move,
    left,
    right,
    top,
    bottom,
    topLeft,
    topRight,
    bottomLeft,
    bottomRight
};

inline constexpr double kHitTolerance = 26.0;
inline constexpr double kMinSide = 40.0;
inline constexpr double kFrameFraction = 0.6;

// The square frame: 0.6 of the shorter side, centred in the area.
QRectF frameFor(QSizeF area);
// A crop with a positive width and height; others are none.
std::optional<QRectF> usableCrop(const std::optional<QRectF>& crop);
// The picture rectangle that shows `crop` inside `frame`.
QRectF rectForCrop(const QRectF& frame, const QRectF& crop);
// The picture (of `pictureSize` pixels) covering the frame with its proportions kept, centred on it.
QRectF coverRect(const QRectF& frame, QSizeF pictureSize);
// The crop that `picture` shows inside `frame`; none when the picture has no area.
std::optional<QRectF> cropFor(const QRectF& frame, const QRectF& picture);
// What a drag starting at `at` takes of `picture`.
DragMode hitTest(const QRectF& picture, QPointF at);
// The picture after a drag step of (dx, dy) in `mode`.
QRectF applyDrag(const QRectF& picture, DragMode mode, double dx, double dy);

} // namespace MergedBgCropMath
