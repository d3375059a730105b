#include "qr/render/qr_shape_overlay.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "qr/render/image_codec.h"
#include "qr/render/qr_shape_paths.h"
#include "qr/render/render_util.h"

using render_util::clamp;

namespace {

// Inclusive containment, so points on the border count as inside.
bool within(const QRectF& r, QPointF p)
{
    return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
}

} // namespace

QImage QRShapeOverlay::applyToImage(QREyeBallShape dotShape, QRgb light, QRgb dark, const QImage& code,
                                    QROverlayShape overlayShape, double padding, double overlayScale)
{
    if (overlayShape == QROverlayShape::none)
        return code;

    const double W0 = code.width();
    const double H0 = code.height();
    // Module pitch of a version-4 symbol with its quiet zone, whatever the real version.
    const double f = W0 / 41.0;
    const double margin = 4 * f;
    const int S = int(W0 + 8 * f);
    const QPointF C(S / 2.0, S / 2.0);
    const double D = (S - W0) / 2;
    const double E = (S - H0) / 2;
    // The halo's radius is bounded, and so is the padding it keeps clear.
    const double R =
        (W0 / 2) * render_util::clamp(render_util::finiteOr(overlayScale, 1.2), 0.0, render_util::kMaxOverlayScale);
    padding = render_util::clamp(render_util::finiteOr(padding, 0.0), 0.0, 0.4);
    const QPainterPath outline = QRShapePaths::haloOutline(overlayShape, C, R);
    const QRectF outlineBounds = outline.boundingRect();

    QImage out = render_util::filledImage(S, S, light);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);

    const QRectF codeArea(QPointF(D + padding * W0, E + padding * H0),
                          QPointF(D + (1 - padding) * W0, E + (1 - padding) * H0));
    const QRectF moat = codeArea.adjusted(-f, -f, f, f);
    const QRectF nearZone = codeArea.adjusted(-margin, -margin, margin, margin);

    // One dot shape, built in a box at the origin and moved into each cell.
    const double dotSide = 0.72 * f;
    const double dotOffset = (f - dotSide) / 2;
    const QPainterPath dot = QRShapePaths::haloDot(dotShape, QRectF(0, 0, dotSide, dotSide));
    const bool dotNeedsClip = !QRectF(0, 0, f, f).contains(dot.boundingRect().translated(dotOffset, dotOffset));
    const QRectF visible(0, 0, S, S);

    QColor dotColor = render_util::color(dark);
    // Only the cells on the canvas can show a dot, whatever the halo's size.
    const int last = int(std::ceil(S / f)) + 1;
    for (int j = -1; j <= last; ++j) {
        for (int i = -1; i <= last; ++i) {
            const QRectF cell(i * f, j * f, f, f);
            const QPointF M = cell.center();
            // Cheap tests first; a cell entirely off the canvas would show nothing.
            if (!cell.intersects(visible) || within(moat, M) || !within(outlineBounds, M) || !outline.contains(M))
                continue;
            const double d = clamp(std::hypot(M.x() - C.x(), M.y() - C.y()) / R, 0.0, 1.0);
            double alpha = clamp(0.8 - 0.45 * d, 0.15, 0.85);
            if (within(nearZone, M))
                alpha = std::min(alpha, 0.3);
            dotColor.setAlpha(int(std::lround(alpha * 255)));
            if (dotNeedsClip) {
                p.save();
                p.setClipRect(cell, Qt::IntersectClip);
            }
            p.fillPath(dot.translated(cell.x() + dotOffset, cell.y() + dotOffset), dotColor);
            if (dotNeedsClip)
                p.restore();
        }
    }

    p.drawImage(QPointF(D, E), code);
    p.end();
    return out;
}

QCoro::Task<QByteArray> QRShapeOverlay::apply(QREyeBallShape dotShape, QRgb light, QRgb dark, QByteArray codeImage,
                                              QROverlayShape overlayShape, double padding, double overlayScale)
{
    if (overlayShape == QROverlayShape::none)
        co_return codeImage;
    co_return ImageCodec::encodePng(
        applyToImage(dotShape, light, dark, ImageCodec::decode(codeImage), overlayShape, padding, overlayScale));
}
