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

} // namespace render_util
