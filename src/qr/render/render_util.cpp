#include "qr/render/render_util.h"

namespace render_util {

void drawImageSmooth(QPainter& painter, const QRectF& target, const QImage& image, const QRectF& source)
{
    if (image.isNull() || source.width() <= 0 || source.height() <= 0)
        return;
    const QRectF device = painter.worldTransform().mapRect(target);
    const double fx = device.width() / source.width();
    const double fy = device.height() / source.height();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (fx < 0.5 && fy < 0.5) {
        const int w = std::max(1, int(std::ceil(image.width() * fx)));
        const int h = std::max(1, int(std::ceil(image.height() * fy)));
        const QImage reduced = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const double sx = double(reduced.width()) / image.width();
        const double sy = double(reduced.height()) / image.height();
        const QRectF reducedSource(source.x() * sx, source.y() * sy, source.width() * sx, source.height() * sy);
        painter.drawImage(target, reduced, reducedSource);
    } else {
        painter.drawImage(target, image, source);
    }
    painter.restore();
}

QImage onLightPlate(const QImage& image)
{
    if (image.isNull() || !image.hasAlphaChannel())
        return image;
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
    if (opaque)
        return image;
    QImage plated(argb.size(), QImage::Format_ARGB32_Premultiplied);
    plated.setDevicePixelRatio(image.devicePixelRatio());
    plated.fill(Qt::white);
    QPainter painter(&plated);
    painter.drawImage(0, 0, argb);
    painter.end();
    return plated;
}

} // namespace render_util
