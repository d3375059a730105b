/*
 * Painting helpers for images. drawImageSmooth and drawThumbnail save and restore the painter
 * around their render-hint changes, so the caller's hints come back unchanged. thumbnailScaled
 * produces the exact pixels drawThumbnail puts on screen. onLightPlate composites a partly
 * transparent image over white and returns anything else as given. A null image draws nothing and
 * is returned unchanged.
 */
#include "qr/render/render_util.h"

namespace render_util {

void drawImageSmooth(QPainter& painter, const QRectF& target, const QImage& image, const QRectF& source)
{
    if (image.isNull() || source.width() <= 0 || source.height() <= 0)
        return;
    // Size of the target in device pixels after the world transform; fx and fy are device pixels
    // per source pixel.
    const QRectF device = painter.worldTransform().mapRect(target);
    const double fx = device.width() / source.width();
    const double fy = device.height() / source.height();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Pre-reduction happens only when both axes shrink below half. A 4000-pixel-wide image drawn
    // whole into 400 device pixels gives fx 0.1, so it is first averaged down to ceil(4000 × 0.1)
    // = 400 pixels wide.
    if (fx < 0.5 && fy < 0.5) {
        const int w = std::max(1, int(std::ceil(image.width() * fx)));
        const int h = std::max(1, int(std::ceil(image.height() * fy)));
        const QImage reduced = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The source rectangle is rescaled by the reduced-to-original ratio, so it selects the
        // same region of the smaller image.
        const double sx = double(reduced.width()) / image.width();
        const double sy = double(reduced.height()) / image.height();
        const QRectF reducedSource(source.x() * sx, source.y() * sy, source.width() * sx, source.height() * sy);
        painter.drawImage(target, reduced, reducedSource);
    } else {
        painter.drawImage(target, image, source);
    }
    painter.restore();
}

QImage thumbnailScaled(const QImage& image, const QSize& size)
{
    if (image.isNull() || size.isEmpty() || image.size() == size)
        return image;
    QImage source = image;
    // An enlargement first repeats pixels by the whole factor that covers both axes. For 40×40 to
    // 100×100, times is ceil(2.5) = 3, giving a 120×120 nearest-neighbour copy that is then
    // averaged down to 100×100.
    if (size.width() > image.width() || size.height() > image.height()) {
        const int times = int(std::ceil(std::max(double(size.width()) / image.width(),
                                                 double(size.height()) / image.height())));
        source = image.scaled(image.width() * times, image.height() * times, Qt::IgnoreAspectRatio,
                              Qt::FastTransformation);
        // When the whole factor lands exactly on the size (50 to 100, for example), the repeated
        // copy is returned without a smoothing pass.
        if (source.size() == size)
            return source;
    }
    return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void drawThumbnail(QPainter& painter, const QRectF& target, const QImage& image)
{
    if (image.isNull() || target.isEmpty())
        return;
    // The device transform holds the world transform and the device's pixel ratio.
    const QTransform toDevice = painter.deviceTransform();
    const QRectF device = toDevice.mapRect(target);
    painter.save();
    // Only translation and scaling keep the target an axis-aligned block of whole device pixels;
    // rotation or shear takes the other branch.
    if (toDevice.type() <= QTransform::TxScale) {
        // The picture lands on whole device pixels, one image pixel on each: nothing
        // is resampled while drawing, so the scaled image shows exactly as made.
        const QRect pixels(QPoint(int(std::lround(device.left())), int(std::lround(device.top()))),
                           QPoint(int(std::lround(device.right())) - 1, int(std::lround(device.bottom())) - 1));
        // QRect's right and bottom are inclusive, hence the -1 on the rounded far edges. A target
        // that rounds to no pixels is not drawn.
        if (!pixels.isEmpty()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            // The whole-pixel rectangle is mapped back to logical coordinates, so the painter
            // lands it on exactly those pixels. Smoothing is off so no second filter runs.
            painter.drawImage(toDevice.inverted().mapRect(QRectF(pixels)), thumbnailScaled(image, pixels.size()));
        }
    } else {
        // Under rotation or shear the image is pre-scaled to the rounded device size (at least
        // 1×1), and the painter's smooth filtering handles the rest.
        const QSize pixels(std::max(1, int(std::lround(device.width()))), std::max(1, int(std::lround(device.height()))));
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(target, thumbnailScaled(image, pixels));
    }
    painter.restore();
}

QImage onLightPlate(const QImage& image)
{
    if (image.isNull() || !image.hasAlphaChannel())
        return image;
    // Converting to premultiplied ARGB gives one known layout to scan. The scan stops at the first
    // pixel whose alpha is below 255.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    bool opaque = true;
    for (int y = 0; y < argb.height() && opaque; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(row[x]) != 255) {
                opaque = false;
                break;
            }
        }
    }
    // A format with an alpha channel whose pixels are all opaque is returned as given, not
    // converted.
    if (opaque)
        return image;
    // The device pixel ratio is copied so the plated image shows at the same logical size as the
    // original.
    QImage plated(argb.size(), QImage::Format_ARGB32_Premultiplied);
    plated.setDevicePixelRatio(image.devicePixelRatio());
    plated.fill(Qt::white);
    QPainter painter(&plated);
    painter.drawImage(0, 0, argb);
    painter.end();
    return plated;
}

} // namespace render_util
