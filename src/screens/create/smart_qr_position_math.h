#pragma once

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <optional>

// The arithmetic of the code position screen, in the units the creator keeps: the code's
// centre as fractions of the picture's width and height, its side as a fraction of the
// picture's width.
namespace SmartQRPositionMath {

inline constexpr double kMinScale = 0.05;

// The largest side that keeps a square code inside the picture: 1, or height / width for a
// landscape picture. 1 when the size is unknown or not positive.
double maxScale(std::optional<QSize> imageSize);
// The slider's lower end: 0.05, or the maximum when that is smaller (a picture more than
// twenty times as wide as high), so the range is never inverted.
double minScale(double maxScale);
double clampScale(double scale, double maxScale);
// The picture fitted into the area, proportions kept, centred. An unknown size counts as
// square; an empty area gives an empty rectangle at its centre.
QRectF imageRect(QSizeF area, std::optional<QSize> imageSize);
// Where the code is drawn: its side is scale x the rectangle's width, its centre at the
// position, moved inwards so it stays inside the rectangle.
QRectF codeRect(const QRectF& imageRect, QPointF position, double scale);
// The position after a one-finger drag by `delta` pixels: the centre moves by the drag and
// stops where the code's edge meets the picture's edge. A rectangle side that is not
// positive is replaced by the area's.
QPointF drag(QPointF position, QPointF delta, double scale, const QRectF& imageRect, QSizeF area);

} // namespace SmartQRPositionMath
