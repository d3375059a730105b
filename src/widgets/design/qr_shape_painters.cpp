/*
 * Paints the small shape previews. Each painter class keeps a colour, plus a name, path, stroke
 * width or side where it needs one. It draws one filled or stroked shape on a canvas of the given
 * size, with the origin at the top-left, mostly by getting a path from QRShapePaths and filling
 * it. The clipper structs only return a plain outline path for a box. Every painter antialiases
 * inside a save/restore pair, so the caller's painter state is unchanged afterwards.
 */
#include "widgets/design/qr_shape_painters.h"

#include <cmath>
#include <numbers>

#include "qr/render/qr_shape_paths.h"

namespace {

// save/restore limits the antialiasing hint to this one fill.
void fill(QPainter& painter, const QPainterPath& path, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(path, color);
    painter.restore();
}

QPointF centreOf(QSizeF size) { return QPointF(size.width() / 2, size.height() / 2); }

} // namespace

void ShapeFillPainter::paint(QPainter& painter, QSizeF size) const
{
    const QPointF c = centreOf(size);
    // The radius comes from the width alone, 0.92 of half of it: a width of 18 gives 8.28.
    const double r = 0.92 * size.width() / 2;
    QPainterPath path;
    // Any name other than the four listed returns before drawing anything.
    if (shape_ == QLatin1String("diamond"))
        path = QRShapePaths::diamond(c, r);
    else if (shape_ == QLatin1String("teardrop"))
        path = QRShapePaths::teardrop(c, r);
    else if (shape_ == QLatin1String("octagon"))
        path = QRShapePaths::regularPolygon(c, 8, r);
    else if (shape_ == QLatin1String("pentagon"))
        path = QRShapePaths::regularPolygon(c, 5, r);
    else
        return;
    fill(painter, path, color_);
}

// The canvas size is ignored because the path is already laid out in drawing coordinates by its
// maker.
void OutlinePathPainter::paint(QPainter& painter, QSizeF) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Round caps and joins soften the corners of the stroked outline; NoBrush below leaves the
    // inside empty.
    painter.setPen(QPen(color_, strokeWidth_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path_);
    painter.restore();
}

void HeartPainter::paint(QPainter& painter, QSizeF size) const
{
    // The heart's radius is 0.42 of the width, centred on the canvas.
    fill(painter, QRShapePaths::heart(centreOf(size), 0.42 * size.width()), color_);
}

void CloverPainter::paint(QPainter& painter, QSizeF size) const
{
    const QPointF c = centreOf(size);
    // Four circles of radius q sit q from the centre, so each one passes through it. Their outer
    // edges lie 2q = 0.56 w from the centre, 0.06 w past each side of the canvas. A smaller circle
    // of radius q/2 at the centre is united in.
    const double q = 0.28 * size.width();
    const double x = c.x(), y = c.y();
    fill(painter,
         QRShapePaths::unite({QRShapePaths::circle({x, y - q}, q), QRShapePaths::circle({x + q, y}, q),
                              QRShapePaths::circle({x, y + q}, q), QRShapePaths::circle({x - q, y}, q),
                              QRShapePaths::circle(c, q / 2)}),
         color_);
}

void PlusPainter::paint(QPainter& painter, QSizeF size) const
{
    const QPointF c = centreOf(size);
    const double w = size.width(), h = size.height();
    fill(painter,
         QRShapePaths::unite({QRShapePaths::centredRoundedRect(c, 0.92 * w, 0.38 * w, 0),
                              QRShapePaths::centredRoundedRect(c, 0.38 * w, 0.92 * h, 0)}),
         color_);
}

void WavePainter::paint(QPainter& painter, QSizeF size) const
{
    // The wave outline spans the whole canvas rectangle.
    fill(painter, QRShapePaths::wave(QRectF(QPointF(0, 0), size)), color_);
}

void DotClusterPainter::paint(QPainter& painter, QSizeF size) const
{
    const QPointF c = centreOf(size);
    // The sizes come from side_; the canvas only gives the centre. A side of 12.24 gives an offset
    // of 3.30 and a dot radius of 1.71, so the outer dots reach 0.41 × side from the centre.
    const double d = side_;
    const double o = 0.27 * d, r = 0.14 * d;
    const double x = c.x(), y = c.y();
    fill(painter,
         QRShapePaths::unite({QRShapePaths::circle({x - o, y - o}, r), QRShapePaths::circle({x + o, y - o}, r),
                              QRShapePaths::circle({x - o, y + o}, r), QRShapePaths::circle({x + o, y + o}, r),
                              QRShapePaths::circle(c, 0.55 * r)}),
         color_);
}

QPainterPath QRHexagonClipper::getClip(QSizeF size)
{
    const double w = size.width(), h = size.height();
    QPainterPath p;
    // Pointed at the top and bottom, with flat vertical sides at 0.067 w and 0.933 w.
    p.moveTo(0.5 * w, 0);
    p.lineTo(0.933 * w, 0.25 * h);
    p.lineTo(0.933 * w, 0.75 * h);
    p.lineTo(0.5 * w, h);
    p.lineTo(0.067 * w, 0.75 * h);
    p.lineTo(0.067 * w, 0.25 * h);
    p.closeSubpath();
    return p;
}

QPainterPath QRTriangleClipper::getClip(QSizeF size)
{
    const double w = size.width(), h = size.height();
    QPainterPath p;
    // Apex at the top centre, base along the bottom edge.
    p.moveTo(0.5 * w, 0);
    p.lineTo(w, h);
    p.lineTo(0, h);
    p.closeSubpath();
    return p;
}

QPainterPath QRLeafClipper::getClip(QSizeF size)
{
    const double w = size.width(), h = size.height();
    QPainterPath p;
    // Four quadratic curves through the top, the right point at 0.9 w, the bottom and the left
    // point at 0.1 w. Each curve bows outward toward its control point.
    p.moveTo(0.5 * w, 0);
    p.quadTo(0.8 * w, 0.2 * h, 0.9 * w, 0.5 * h);
    p.quadTo(0.8 * w, 0.8 * h, 0.5 * w, h);
    p.quadTo(0.2 * w, 0.8 * h, 0.1 * w, 0.5 * h);
    p.quadTo(0.2 * w, 0.2 * h, 0.5 * w, 0);
    p.closeSubpath();
    return p;
}

QPainterPath QRStarClipper::getClip(QSizeF size)
{
    const double w = size.width(), h = size.height();
    QPainterPath p;
    // Ten vertices 36° apart, starting straight up at -90°, alternating between an outer radius of
    // 0.4 w and an inner radius of 0.2 w. Both radii use the width; the height only places the
    // centre.
    for (int k = 0; k < 10; ++k) {
        const double radius = (k % 2 == 0) ? 0.4 * w : 0.2 * w;
        // The preview star takes pi as 3.14159.
        const double angle = (36.0 * k - 90.0) * 3.14159 / 180.0;
        const QPointF pt(w / 2 + radius * std::cos(angle), h / 2 + radius * std::sin(angle));
        if (k == 0)
            p.moveTo(pt);
        else
            p.lineTo(pt);
    }
    p.closeSubpath();
    return p;
}
