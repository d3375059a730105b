#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QRgb>
#include <algorithm>
#include <cmath>

// Small helpers shared by the code renderer, the halo step and the compositor.
namespace render_util {

inline QColor color(QRgb argb) { return QColor::fromRgba(argb); }

// std::clamp that also tolerates a reversed range (the upper bound wins).
inline double clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }
// The value when it is a finite number, otherwise the fallback.
inline double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }
// Longest side of any canvas the renderer draws, in pixels.
inline constexpr int kMaxCanvasSide = 8192;
// Largest halo radius, as a multiple of half the code's width.
inline constexpr double kMaxOverlayScale = 4.0;

// A fresh transparent ARGB32 premultiplied image (at least 1 x 1).
inline QImage blankImage(int width, int height)
{
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// An image (at least 1 x 1) filled with `argb`, as if that colour were painted over a
// transparent canvas. One pass: the first touch of a large buffer is its main cost.
inline QImage filledImage(int width, int height, QRgb argb)
{
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(qPremultiply(argb));
    return image;
}

// Draws `source` of `image` into `target` with smooth filtering. A large downscale is
// first averaged down to about the target's device size, so big photos do not alias.
void drawImageSmooth(QPainter& painter, const QRectF& target, const QImage& image, const QRectF& source);

// `image` scaled to exactly `size` pixels for a small picture of it (a list's
// thumbnail). A reduction averages every source pixel into its target pixel, so a
// code's fine modules never alias into a mosaic; an enlargement first repeats each
// pixel a whole number of times (the modules stay sharp squares) and only then
// averages down to the size. The same image when it already has that size.
QImage thumbnailScaled(const QImage& image, const QSize& size);

// Draws `image` into `target` through thumbnailScaled at the painter's device pixels.
void drawThumbnail(QPainter& painter, const QRectF& target, const QImage& image);

// `image` on a white plate when any of its pixels is not fully opaque, else `image` as it
// is. A code saved without a background keeps its transparency in its file; shown on a dark
// sheet as it is, its dark modules would vanish into the sheet.
QImage onLightPlate(const QImage& image);

} // namespace render_util
