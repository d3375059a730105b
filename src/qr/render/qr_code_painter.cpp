/*
 * Paints a qrcodegen symbol into a square image of n + 8 modules, with a four-module quiet zone on
 * each side. The steps layer onto one painter in a fixed order: full-canvas background and
 * overlay, an optional padding transform, light fill and optional picture, data and timing
 * modules, three finder patterns, then the centre icon. The padding save/restore encloses
 * everything after it, so every later drawing is scaled into the inner square. The finder frames
 * go through a separate layer in device pixels so their holes can be cut out.
 */
#include "qr/render/qr_code_painter.h"

#include <QPainterPath>
#include <cmath>

#include "qr/render/image_codec.h"
#include "qr/render/qr_shape_paths.h"
#include "qr/render/render_util.h"

using render_util::clamp;
using render_util::color;

namespace {

// Dark data modules: the shape is built once in a box at the origin and moved per cell.
class ModulePainter {
public:
    // The fill factor is the style scale capped per shape; with m = 10 and f = 0.9 the shape is 9
    // wide and offset by 0.5 to sit centred in its cell.
    ModulePainter(QRBoxShape shape, double m, double scale, const QColor& dark)
        : m_(m)
        , dark_(dark)
        , backed_(QRShapePaths::moduleHasBackingDisc(shape))
    {
        const double f = std::min(scale, QRModuleFillCaps::capFor(shape));
        const double side = f * m;
        offset_ = (m - side) / 2;
        shape_ = QRShapePaths::bodyModule(shape, QRectF(0, 0, side, side));
        // The backing disc has radius 0.3 m at the cell centre and is drawn only for shapes that
        // report one.
        disc_ = QRShapePaths::circle(QPointF(m / 2, m / 2), 0.3 * m);
        // The cell clip only changes pixels when the shape reaches past its cell.
        const QRectF cell(0, 0, m, m);
        // Computing this once lets draw skip the save, clip and restore for every module when
        // nothing can spill into neighbouring cells.
        needsClip_ = !cell.contains(shape_.boundingRect().translated(offset_, offset_))
            || (backed_ && !cell.contains(disc_.boundingRect()));
    }

    // x and y are the cell's top-left in canvas coordinates. The disc is filled first so the shape
    // covers it, and the clip intersects any outer clip, which restore brings back.
    void draw(QPainter& p, double x, double y) const
    {
        if (needsClip_) {
            p.save();
            p.setClipRect(QRectF(x, y, m_, m_), Qt::IntersectClip);
        }
        if (backed_)
            p.fillPath(disc_.translated(x, y), dark_);
        p.fillPath(shape_.translated(x + offset_, y + offset_), dark_);
        if (needsClip_)
            p.restore();
    }

private:
    double m_;
    QColor dark_;
    bool backed_;
    double offset_ = 0;
    QPainterPath shape_;
    QPainterPath disc_;
    bool needsClip_ = true;
};

// For these three frames the hole is a plain circle of radius H - u rather than a shrunk copy of
// the outline.
bool usesHoleCircle(QREyeFrameShape shape)
{
    return shape == QREyeFrameShape::hexagon || shape == QREyeFrameShape::heart || shape == QREyeFrameShape::shield;
}

// Stroke width of the ring that closes the curved or pointed frames, in scaled modules; 0 for none.
double ringWidth(QREyeFrameShape shape)
{
    switch (shape) {
    case QREyeFrameShape::hexagon:
    case QREyeFrameShape::heart:
    case QREyeFrameShape::shield:
        // The ring is stroked on radius (S - w) / 2, so its outer edge just touches the scaled
        // pattern's square.
        return 1.06;
    case QREyeFrameShape::diamond:
        return 0.85;
    default:
        return 0;
    }
}

// Source rectangle of the background picture: the crop fractions, else the largest centred square.
QRectF pictureSource(const QImage& picture, const std::optional<QRectF>& crop)
{
    const double w = picture.width(), h = picture.height();
    // Crop values are fractions: on a 400 x 200 picture, left 0.25 and right 0.75 give columns
    // 100..300.
    if (crop)
        return QRectF(QPointF(crop->left() * w, crop->top() * h), QPointF(crop->right() * w, crop->bottom() * h));
    // A 400 x 200 picture yields (100, 0, 200, 200); a 200 x 400 one yields (0, 100, 200, 200).
    if (w / h > 1)
        return QRectF((w - h) / 2, 0, h, h);
    return QRectF(0, (h - w) / 2, w, w);
}

} // namespace

QImage QRCodePainter::paint(const qrcodegen::QrCode& symbol, const QImage* picture, const QRStyleOptions& options)
{
    const QRSize& size = options.size;
    const QRColors& colors = options.colors;
    const int n = symbol.getSize();
    // Pixels per module, limited so that the canvas stays within the renderer's
    // largest side whatever the style asks for.
    const double m =
        clamp(render_util::finiteOr(size.boxSize, 6.0), 1.0, double(render_util::kMaxCanvasSide) / (n + 8));
    const double q = 4 * m;
    // P truncates: n = 21 and m = 6.5 give 29 * 6.5 = 188.5, so P is 188.
    const int P = int((n + 8) * m);
    const double e = clamp(render_util::finiteOr(size.eyeScale, 1.0), 0.5, 1.5);
    const double pad = clamp(render_util::finiteOr(size.canvasPadding, 0.0), 0.0, 0.4);
    // Only the exact all-zero value counts as transparent; any other colour, whatever its alpha,
    // is painted normally.
    const bool lightTransparent = colors.light == 0x00000000u;
    const QColor light = color(colors.light);
    const QColor dark = color(colors.dark);
    const QRectF canvas(0, 0, P, P);

    // Background (nothing when the light colour is transparent), then the margin colour.
    QImage image = render_util::filledImage(P, P, lightTransparent ? 0u : colors.light);
    QPainter g(&image);
    g.setRenderHint(QPainter::Antialiasing, true);
    g.setPen(Qt::NoPen);

    // Drawn before the padding transform, the overlay covers the whole canvas, and the later light
    // fill covers it only inside the shrunken square.
    if (colors.overlay)
        g.fillRect(canvas, color(*colors.overlay));

    // Padding shrinks the code into the middle; the margin shows around it.
    if (pad > 0) {
        // With pad 0.1 and P 198 the code occupies 19.8..178.2 at scale 0.8.
        g.save();
        g.translate(P * pad, P * pad);
        g.scale(1 - 2 * pad, 1 - 2 * pad);
    }
    if (!lightTransparent)
        g.fillRect(canvas, light);

    // The picture is stretched over the whole canvas including the quiet zone; with a picture, no
    // light fills are drawn, so it shows through every light cell.
    if (picture)
        render_util::drawImageSmooth(g, canvas, *picture, pictureSource(*picture, options.bgCropRect));

    // Light backing of the three 8 x 8 corner blocks.
    if (!picture && !lightTransparent) {
        g.fillRect(QRectF(q, q, 8 * m, 8 * m), light);
        g.fillRect(QRectF(q + (n - 8) * m, q, 8 * m, 8 * m), light);
        g.fillRect(QRectF(q, q + (n - 8) * m, 8 * m, 8 * m), light);
    }

    const ModulePainter modules(size.effectiveBoxShape(), m, size.scale, dark);
    QPainterPath timing;
    timing.addRoundedRect(QRectF(0.04 * m, 0.04 * m, 0.92 * m, 0.92 * m), 0.18 * m, 0.18 * m);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // These 8 x 8 areas hold the finder patterns and their separators, which
            // drawFinderPatternScaled paints afterwards.
            const bool cornerBlock = (i < 8 && j < 8) || (i < 8 && j >= n - 8) || (i >= n - 8 && j < 8);
            if (cornerBlock)
                continue;
            // The 4 is the quiet zone; getModule takes column then row.
            const double x = (j + 4) * m;
            const double y = (i + 4) * m;
            if (symbol.getModule(j, i)) {
                // Outside the corner blocks, row and column 6 are the timing patterns, always
                // drawn as inset rounded squares whatever the module shape.
                if (i == 6 || j == 6)
                    g.fillPath(timing.translated(x, y), dark);
                else
                    modules.draw(g, x, y);
            } else if (!picture && !lightTransparent) {
                g.fillRect(QRectF(x, y, m, m), light);
            }
        }
    }

    const QColor frameColor = color(colors.effectiveFrameColor());
    const QColor ballColor = color(colors.effectiveBallColor());
    // Finder patterns start at modules 0 and n - 7, offset by the quiet zone.
    const QPointF eyes[3] = {{q, q}, {q + (n - 7) * m, q}, {q, q + (n - 7) * m}};
    for (const QPointF& eye : eyes)
        drawFinderPatternScaled(g, size.effectiveEyeFrameShape(), size.effectiveEyeBallShape(),
                                size.effectiveCornerShape(), frameColor, ballColor, eye.x(), eye.y(), m, e, light);

    if (options.centerIconBytes) {
        const double k = clamp(options.centerIconSize, 0.1, 0.35);
        // With a transparent light colour and no explicit background, the plate colour has alpha 0
        // and no plate is drawn.
        drawCenterIcon(g, *options.centerIconBytes, P, P, color(options.centerIconBg.value_or(colors.light)), k);
    }

    if (pad > 0)
        g.restore();
    g.end();
    return image;
}

void QRCodePainter::drawFinderPatternScaled(QPainter& painter, QREyeFrameShape frameShape, QREyeBallShape ballShape,
                                            QRCornerShape cornerShape, const QColor& frameColor,
                                            const QColor& ballColor, double x, double y, double m, double e,
                                            const QColor& light)
{
    const double A = 7 * m;
    const QRectF area(x, y, A, A);
    painter.fillRect(area, light);

    // The pattern is scaled about its centre: with m = 6 and e = 1.2, A = 42, S = 50.4, g = -4.2
    // and u = 7.2, so the frame reaches past the area and is clipped to it in the layer.
    const double S = A * e;
    const double g = (A - S) / 2;
    const double H = S / 2;
    const QPointF c(x + g + H, y + g + H);
    const double u = m * e;

    const QPainterPath outer = QRShapePaths::frameOutline(frameShape, c, cornerShape, x + g, y + g, S, H, u);
    const QPainterPath hole = usesHoleCircle(frameShape)
        ? QRShapePaths::circle(c, H - u)
        : QRShapePaths::frameOutline(frameShape, c, cornerShape, x + g + u, y + g + u, 5 * u, H - u, 5 * u / 7);

    // The frame goes through its own layer so that the hole can be erased without
    // touching what lies below (the light backing or a picture).
    const QTransform toDevice = painter.worldTransform();
    // The area is mapped through the current transform, padding included, into device pixels and
    // cut to the image; if nothing remains the frame is skipped but the ball is still drawn.
    const QRect deviceRect = toDevice.mapRect(area).toAlignedRect().intersected(
        QRect(QPoint(0, 0), painter.device() ? QSize(painter.device()->width(), painter.device()->height()) : QSize()));
    if (!deviceRect.isEmpty()) {
        QImage layer = render_util::blankImage(deviceRect.width(), deviceRect.height());
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing, true);
        // The layer repeats the world transform shifted to its own origin, so the same paths land
        // on the same pixels.
        lp.setTransform(toDevice * QTransform::fromTranslate(-deviceRect.x(), -deviceRect.y()));
        lp.setClipRect(area);
        lp.fillPath(outer, frameColor);
        // Clear erases the hole only in the layer; what lies below the layer shows through it once
        // composited.
        lp.setCompositionMode(QPainter::CompositionMode_Clear);
        lp.fillPath(hole, Qt::black);
        lp.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (const double w = ringWidth(frameShape) * u; w > 0) {
            QPen pen(frameColor, w);
            lp.setPen(pen);
            lp.setBrush(Qt::NoBrush);
            lp.drawEllipse(c, (S - w) / 2, (S - w) / 2);
        }
        lp.end();
        painter.save();
        // The layer already holds device pixels, so it is drawn untransformed at its device
        // offset.
        painter.resetTransform();
        painter.drawImage(deviceRect.topLeft(), layer);
        painter.restore();
    }

    painter.save();
    // The ball box is 3u at offset 2u, clipped to the 5u hole square so oversized ball shapes
    // cannot cover the frame.
    painter.setClipRect(QRectF(x + g + u, y + g + u, 5 * u, 5 * u), Qt::IntersectClip);
    drawBallShape(painter, ballShape, QRectF(x + g + 2 * u, y + g + 2 * u, 3 * u, 3 * u), ballColor);
    painter.restore();
}

void QRCodePainter::drawBallShape(QPainter& painter, QREyeBallShape shape, const QRectF& box, const QColor& color)
{
    if (QRShapePaths::eyeBallHasCoreDisc(shape))
        painter.fillPath(QRShapePaths::circle(box.center(), 0.88 * box.width() / 2), color);
    painter.fillPath(QRShapePaths::eyeBall(shape, box), color);
}

void QRCodePainter::drawCenterIcon(QPainter& painter, const QByteArray& bytes, double width, double height,
                                   const QColor& plate, double k)
{
    // With P = 198 and k = 0.2 the icon is 39 x 39; undecodable bytes or a size below 1 skip the
    // icon silently.
    const int iw = int(width * k);
    const int ih = int(height * k);
    const std::optional<QImage> decoded = ImageCodec::tryDecode(bytes);
    if (!decoded || iw < 1 || ih < 1)
        return;
    // The aspect ratio is ignored, so a non-square icon is stretched to fill the square.
    const QImage icon = decoded->scaled(iw, ih, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QPointF topLeft((width - iw) / 2, (height - ih) / 2);
    if (plate.alpha() != 0) {
        // The plate extends 12% of the icon width on each side: for 39 pixels that is 4.68, making
        // the plate 48.36 wide with corner radius 7.02.
        const double grow = 0.12 * iw;
        QPainterPath plateShape;
        plateShape.addRoundedRect(QRectF(topLeft.x() - grow, topLeft.y() - grow, iw + 2 * grow, ih + 2 * grow),
                                  0.18 * iw, 0.18 * iw);
        painter.fillPath(plateShape, plate);
    }
    painter.drawImage(topLeft, icon);
}
