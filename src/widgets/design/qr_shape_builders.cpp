/*
 * Turns a module, eye-frame or eye-ball shape choice, a colour and a size into a QRShapeDrawing,
 * and wraps drawings in QRShapePreview widgets. A drawing's paint function draws in a box at the
 * origin. Local helpers make each drawing in one of three ways: by filling an outline path
 * (rounded boxes, clip outlines, the turned diamond), by filling an odd-even ring (frame borders),
 * or by handing off to a painter object from qr_shape_painters. Each paint function holds what it
 * needs in its own captures, so a drawing can be painted later. paintAt and paintCentred move the
 * painter around that function, and QRShapePreview uses the drawing's size and centred flag to
 * pick a fixed or an expanding size.
 */
#include "widgets/design/qr_shape_builders.h"

#include <QPaintEvent>
#include <QTransform>
#include <cmath>

#include "qr/render/qr_shape_paths.h"
#include "widgets/design/qr_shape_painters.h"

namespace {

// Wraps an outline maker into a drawing that is not centred. The outline is built from `size` only
// at paint time. save/restore keeps the antialiasing hint from leaking into the caller's painter.
QRShapeDrawing fillDrawing(QSizeF size, const QColor& color, std::function<QPainterPath(QSizeF)> outline)
{
    return {size, false, [size, color, outline](QPainter& p) {
                p.save();
                p.setRenderHint(QPainter::Antialiasing, true);
                p.fillPath(outline(size), color);
                p.restore();
            }};
}

// Outline of a box at the origin. A radius of zero or less gives sharp corners, and a radius of
// half the side of a square gives a circle: side 18 with radius 9 is a full circle.
QPainterPath roundedBox(QSizeF size, double radius)
{
    QPainterPath p;
    const QRectF r(QPointF(0, 0), size);
    if (radius <= 0)
        p.addRect(r);
    else
        p.addRoundedRect(r, radius, radius);
    return p;
}

// A filled box of the given size and corner radius.
QRShapeDrawing box(QSizeF size, const QColor& color, double radius)
{
    return fillDrawing(size, color, [radius](QSizeF s) { return roundedBox(s, radius); });
}

// A square box of side `side` clipped by one of the preview clippers.
template <typename Clipper>
QRShapeDrawing clipped(double side, const QColor& color)
{
    // The Clipper type needs a static getClip(QSizeF). The clip outline itself is filled; nothing
    // is clipped against it.
    return fillDrawing(QSizeF(side, side), color, [](QSizeF s) { return Clipper::getClip(s); });
}

// Adapts any object with a const paint(QPainter&, QSizeF) into a drawing. The painter object is
// held by value in the paint function and painted at `size`.
template <typename Painter>
QRShapeDrawing painted(QSizeF size, Painter painter)
{
    return {size, false, [size, painter](QPainter& p) { painter.paint(p, size); }};
}

// A rounded rectangle with radius `big` at the top-left and bottom-right corners and `small` at the others.
QPainterPath alternatingCorners(const QRectF& r, double big, double small)
{
    QPainterPath p;
    const double l = r.left(), t = r.top(), rr = r.right(), b = r.bottom();
    // Traced clockwise from just right of the top-left corner, and each arc is skipped when its
    // radius is 0 so the lines meet at a sharp corner. For r = 0,0,10,10 with big 4 and small 0,
    // the path runs (4,0), (10,0), (10,6), an arc to (6,10), then (0,10), (0,4), and an arc back
    // to (4,0).
    p.moveTo(l + big, t);
    p.lineTo(rr - small, t);
    if (small > 0)
        p.arcTo(QRectF(rr - 2 * small, t, 2 * small, 2 * small), 90, -90);
    p.lineTo(rr, b - big);
    if (big > 0)
        p.arcTo(QRectF(rr - 2 * big, b - 2 * big, 2 * big, 2 * big), 0, -90);
    p.lineTo(l + small, b);
    if (small > 0)
        p.arcTo(QRectF(l, b - 2 * small, 2 * small, 2 * small), 270, -90);
    p.lineTo(l, t + big);
    if (big > 0)
        p.arcTo(QRectF(l, t, 2 * big, 2 * big), 180, -90);
    p.closeSubpath();
    return p;
}

// A border of width t drawn inside the s x s box: the outer outline minus the outline inset
// by t, whose corner radii shrink by t.
QRShapeDrawing border(double s, const QColor& color, double t, double bigRadius, double smallRadius)
{
    const QRectF outer(0, 0, s, s);
    const QRectF inner = outer.adjusted(t, t, -t, -t);
    QPainterPath ring;
    // Odd-even filling turns the inner outline into a hole, leaving only the band between the two
    // outlines.
    ring.setFillRule(Qt::OddEvenFill);
    ring.addPath(alternatingCorners(outer, bigRadius, smallRadius));
    // Shrinking the radii by t keeps the band t wide along the curves too. With s = 100, t = 13
    // and radius 50, the inner box is 74 wide with radius 37, so it is still a circle. Clamping at
    // 0 gives sharp inner corners when a radius is below t.
    ring.addPath(alternatingCorners(inner, std::max(0.0, bigRadius - t), std::max(0.0, smallRadius - t)));
    // The ring is built once, before painting, and only filled at paint time.
    return {QSizeF(s, s), false, [ring, color](QPainter& p) {
                p.save();
                p.setRenderHint(QPainter::Antialiasing, true);
                p.fillPath(ring, color);
                p.restore();
            }};
}

// Strokes `path` with width t centred on the path, so half of the stroke lies outside the path.
QRShapeDrawing outline(double s, const QColor& color, double t, const QPainterPath& path)
{
    return painted(QSizeF(s, s), OutlinePathPainter(path, color, t));
}

} // namespace

void QRShapeDrawing::paintAt(QPainter& painter, QPointF topLeft) const
{
    // A default-constructed drawing has no paint function, and painting it does nothing.
    if (!paint)
        return;
    // save/restore undoes the translation, so the caller's painter keeps its transform afterwards.
    painter.save();
    painter.translate(topLeft);
    paint(painter);
    painter.restore();
}

void QRShapeDrawing::paintCentred(QPainter& painter, const QRectF& space) const
{
    // Puts the drawing's centre on the space's centre. A 40 x 30 space and an 18 x 18 size give a
    // top-left of (11, 6); fractional offsets are kept.
    paintAt(painter, QPointF(space.center().x() - size.width() / 2, space.center().y() - size.height() / 2));
}

QRShapePreview::QRShapePreview(QRShapeDrawing drawing, QWidget* parent)
    : QWidget(parent)
    , drawing_(std::move(drawing))
{
    // Only the shape is painted; whatever lies below shows around it, also when grabbed.
    setAttribute(Qt::WA_TranslucentBackground);
    // A centred drawing may grow with the layout. Any other drawing keeps exactly its rounded-up
    // size, so the layout cannot stretch it.
    if (drawing_.centred) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    } else {
        setFixedSize(sizeHint());
    }
}

QSize QRShapePreview::sizeHint() const
{
    // Rounds each side up so the widget covers the whole box: 0.68 × 27 = 18.36 gives 19.
    return QSize(int(std::ceil(drawing_.size.width())), int(std::ceil(drawing_.size.height())));
}

// The minimum is the same size, so an expanding preview is never squeezed below its drawing.
QSize QRShapePreview::minimumSizeHint() const { return sizeHint(); }

void QRShapePreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A fixed-size preview's rect is its rounded-up size, so centring shifts the drawing by under
    // half a pixel on each side.
    drawing_.paintCentred(painter, QRectF(rect()));
}

QRShapeDrawing QRShapeBuilders::boxShapeDrawing(QRBoxShape shape, const QColor& color, double s)
{
    const QSizeF square(s, s);
    // Cases that share the box builder differ only in box size and corner radius. For example,
    // circle and dots both use radius s/2 on the square, which gives a full circle.
    switch (shape) {
    case QRBoxShape::square:
        return box(square, color, 0);
    case QRBoxShape::circle:
    case QRBoxShape::dots:
        return box(square, color, s / 2);
    case QRBoxShape::roundedSquare:
        return box(square, color, 0.22 * s);
    case QRBoxShape::diamond:
        return painted(square, ShapeFillPainter(color, QStringLiteral("diamond")));
    case QRBoxShape::hexagon:
        return clipped<QRHexagonClipper>(s, color);
    case QRBoxShape::triangle:
        return clipped<QRTriangleClipper>(s, color);
    case QRBoxShape::rounded2:
        return box(square, color, 0.45 * s);
    case QRBoxShape::leaf:
        return clipped<QRLeafClipper>(s, color);
    case QRBoxShape::star:
        return clipped<QRStarClipper>(s, color);
    case QRBoxShape::heart:
        return painted(square, HeartPainter(color));
    case QRBoxShape::clover:
        return painted(square, CloverPainter(color));
    case QRBoxShape::plus:
        return painted(square, PlusPainter(color));
    case QRBoxShape::wave:
        return painted(square, WavePainter(color));
    case QRBoxShape::teardrop:
        return painted(square, ShapeFillPainter(color, QStringLiteral("teardrop")));
    case QRBoxShape::vertical:
        // Half-width and half-height bars, so these previews are not square.
        return box(QSizeF(0.5 * s, s), color, 0.18 * s);
    case QRBoxShape::horizontal:
        return box(QSizeF(s, 0.5 * s), color, 0.18 * s);
    case QRBoxShape::octagon:
        return painted(square, ShapeFillPainter(color, QStringLiteral("octagon")));
    case QRBoxShape::pentagon:
        return painted(square, ShapeFillPainter(color, QStringLiteral("pentagon")));
    case QRBoxShape::roundedDiamond: {
        // A 0.72 s rounded square turned 45° about its centre. Its diagonal, about 1.02 s, reaches
        // past its own 0.72 s box on every side. The corner radius is 0.2 of the outer s, not of
        // the turned square.
        const double side = 0.72 * s;
        return fillDrawing(QSizeF(side, side), color, [s](QSizeF sz) {
            QTransform turn;
            turn.translate(sz.width() / 2, sz.height() / 2).rotate(45).translate(-sz.width() / 2, -sz.height() / 2);
            return turn.map(roundedBox(sz, 0.2 * s));
        });
    }
    case QRBoxShape::smallSquare:
        return box(QSizeF(0.92 * s, 0.92 * s), color, 0.12 * s);
    }
    // Reached only for a value outside the listed cases, and falls back to a sharp square.
    return box(square, color, 0);
}

QRShapeDrawing QRShapeBuilders::eyeFrameShapeDrawing(QREyeFrameShape shape, const QColor& color, double s)
{
    // Border and stroke width are 0.13 of the side.
    const double t = 0.13 * s;
    const QPointF c(s / 2, s / 2);
    // A stroke of width t centred on radius r reaches r + t/2 = s/2, the edge of the box. With s =
    // 18 this gives t = 2.34, r = 7.83 and an outer reach of 9.
    const double r = (s - t) / 2;
    switch (shape) {
    case QREyeFrameShape::square:
        return border(s, color, t, 0, 0);
    case QREyeFrameShape::circle:
        return border(s, color, t, s / 2, s / 2);
    case QREyeFrameShape::roundedSquare:
        return border(s, color, t, 0.18 * s, 0.18 * s);
    case QREyeFrameShape::rounded2:
        return border(s, color, t, 0.28 * s, 0.28 * s);
    case QREyeFrameShape::rounded3:
        return border(s, color, t, 0.42 * s, 0.42 * s);
    case QREyeFrameShape::rounded4:
        // Radius 0.4 s at the top-left and bottom-right corners, and sharp corners at the other
        // two.
        return border(s, color, t, 0.4 * s, 0);
    case QREyeFrameShape::diamond:
        return outline(s, color, t, QRShapePaths::diamond(c, r));
    case QREyeFrameShape::hexagon:
        return outline(s, color, t, QRShapePaths::hexagon(c, r));
    case QREyeFrameShape::heart:
        return outline(s, color, t, QRShapePaths::heart(c, 0.88 * r));
    case QREyeFrameShape::shield:
        return outline(s, color, t, QRShapePaths::shield(c, r));
    }
    // Fallback for a value outside the listed cases: a square border.
    return border(s, color, t, 0, 0);
}

QRShapeDrawing QRShapeBuilders::eyeBallShapeDrawing(QREyeBallShape shape, const QColor& color, double size)
{
    // The ball takes 0.68 of `size`, and every case below is sized from b.
    const double b = 0.68 * size;
    const QSizeF square(b, b);
    // The switch runs in a lambda that is called at once. That way every case, the fallback
    // included, passes through the single line that marks the drawing centred.
    QRShapeDrawing d = [&]() -> QRShapeDrawing {
        switch (shape) {
        case QREyeBallShape::square:
            return box(square, color, 0);
        case QREyeBallShape::circle:
            return box(square, color, b / 2);
        case QREyeBallShape::roundedSquare:
            return box(square, color, 0.22 * b);
        case QREyeBallShape::rounded2:
            return box(square, color, 0.38 * b);
        case QREyeBallShape::rounded3:
            return box(square, color, 0.5 * b);
        case QREyeBallShape::diamond:
            return painted(square, ShapeFillPainter(color, QStringLiteral("diamond")));
        case QREyeBallShape::leaf:
            return clipped<QRLeafClipper>(b, color);
        case QREyeBallShape::star:
            return clipped<QRStarClipper>(b, color);
        case QREyeBallShape::heart:
            return painted(square, HeartPainter(color));
        case QREyeBallShape::teardrop:
            return painted(square, ShapeFillPainter(color, QStringLiteral("teardrop")));
        case QREyeBallShape::plus:
            return painted(square, PlusPainter(color));
        case QREyeBallShape::dots:
            return painted(square, DotClusterPainter(color, b));
        case QREyeBallShape::vertical:
            return box(QSizeF(0.48 * b, b), color, 0.18 * b);
        case QREyeBallShape::horizontal:
            return box(QSizeF(b, 0.48 * b), color, 0.18 * b);
        }
        return box(square, color, 0);
    }();
    // A centred drawing makes its preview expand and sit in the middle of the space it is given.
    d.centred = true;
    return d;
}

QRShapePreview* QRShapeBuilders::buildBoxShape(QRBoxShape shape, const QColor& color, double size, QWidget* parent)
{
    // The preview becomes a child of `parent` when one is given; with no parent the caller must
    // delete it.
    return new QRShapePreview(boxShapeDrawing(shape, color, size), parent);
}

QRShapePreview* QRShapeBuilders::buildEyeFrameShape(QREyeFrameShape shape, const QColor& color, double size,
                                                    QWidget* parent)
{
    return new QRShapePreview(eyeFrameShapeDrawing(shape, color, size), parent);
}

QRShapePreview* QRShapeBuilders::buildEyeBallShape(QREyeBallShape shape, const QColor& color, double size,
                                                   QWidget* parent)
{
    return new QRShapePreview(eyeBallShapeDrawing(shape, color, size), parent);
}
