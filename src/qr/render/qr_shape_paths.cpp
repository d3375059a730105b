/*
 * Builds the vector outlines used by the renderer: body modules, eye frames and balls, halo dots
 * and halo outlines, each fitted to a box or to a centre and radius. Small local builders make
 * polygons, ellipses and rounded rectangles with the winding fill rule. Shapes made of several
 * overlapping parts go through unite, which reverses any part whose winding direction disagrees
 * with the first, so overlaps stay filled instead of cancelling out. The selectors switch on a
 * shape enum; for values they do not list they fall back to the plain square of the box, or an
 * empty path for halo outlines.
 */
#include "qr/render/qr_shape_paths.h"

#include <QTransform>
#include <cmath>

namespace {

constexpr double kPi = std::numbers::pi;

// The points are joined in the given order and the path is closed back to the first point.
QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    bool first = true;
    for (const QPointF& pt : points) {
        if (first)
            p.moveTo(pt);
        else
            p.lineTo(pt);
        first = false;
    }
    p.closeSubpath();
    return p;
}

// Point i is placed at angle angleOf(i) in radians and distance radiusOf(i) from c. Because y
// points down on screen, growing angles turn clockwise. A corner count of zero or less adds no
// points.
QPainterPath radialPolygon(QPointF c, int corners, auto radiusOf, auto angleOf)
{
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    for (int i = 0; i < corners; ++i) {
        const double a = angleOf(i);
        const double r = radiusOf(i);
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0)
            p.moveTo(pt);
        else
            p.lineTo(pt);
    }
    p.closeSubpath();
    return p;
}

// Twice the signed area of a path's flattened outline; its sign is the winding direction.
double signedArea(const QPainterPath& path)
{
    // This is the shoelace sum over consecutive points, wrapping from the last point to the first.
    // Curves are flattened first, and all subpaths add into one total, so a path of several loops
    // gives their combined sign.
    double area = 0;
    for (const QPolygonF& poly : path.toSubpathPolygons()) {
        for (qsizetype i = 0; i < poly.size(); ++i) {
            const QPointF a = poly[i];
            const QPointF b = poly[(i + 1) % poly.size()];
            area += a.x() * b.y() - b.x() * a.y();
        }
    }
    return area;
}

QPainterPath rect(const QRectF& r)
{
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    p.addRect(r);
    return p;
}

QPainterPath ellipse(QPointF c, double rx, double ry)
{
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    p.addEllipse(c, rx, ry);
    return p;
}

QPainterPath roundedRect(const QRectF& r, double radius)
{
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    // A radius of zero or less gives a sharp rectangle; otherwise the radii are absolute lengths,
    // not percentages.
    if (radius <= 0)
        p.addRect(r);
    else
        p.addRoundedRect(r, radius, radius);
    return p;
}

// s scales both bars. With s 10, longSide 0.95 and shortSide 0.4, the bars are 9.5 x 4 and 4 x
// 9.5, crossing at c.
QPainterPath plusShape(QPointF c, double s, double longSide, double shortSide)
{
    return QRShapePaths::unite({
        QRShapePaths::centredRoundedRect(c, longSide * s, shortSide * s, 0),
        QRShapePaths::centredRoundedRect(c, shortSide * s, longSide * s, 0),
    });
}

// Square with radius `big` at the top-left and bottom-right corners and `small` at the others.
QPainterPath alternatingCornersRect(const QRectF& r, double big, double small)
{
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    const double l = r.left(), t = r.top(), rr = r.right(), b = r.bottom();
    // The outline runs clockwise on screen from the top edge. Each arcTo takes a square twice the
    // corner's radius and sweeps -90 degrees, so each arc ends where the next straight edge
    // begins.
    p.moveTo(l + big, t);
    p.lineTo(rr - small, t);
    p.arcTo(QRectF(rr - 2 * small, t, 2 * small, 2 * small), 90, -90);
    p.lineTo(rr, b - big);
    p.arcTo(QRectF(rr - 2 * big, b - 2 * big, 2 * big, 2 * big), 0, -90);
    p.lineTo(l + small, b);
    p.arcTo(QRectF(l, b - 2 * small, 2 * small, 2 * small), 270, -90);
    p.lineTo(l, t + big);
    p.arcTo(QRectF(l, t, 2 * big, 2 * big), 180, -90);
    p.closeSubpath();
    return p;
}

} // namespace

QPainterPath QRShapePaths::unite(std::initializer_list<QPainterPath> parts)
{
    QPainterPath out;
    out.setFillRule(Qt::WindingFill);
    bool haveSign = false;
    bool positive = true;
    // The first part fixes the reference direction. A part whose area is exactly zero counts as
    // positive.
    for (const QPainterPath& part : parts) {
        const double a = signedArea(part);
        if (!haveSign) {
            positive = a >= 0;
            haveSign = true;
            out.addPath(part);
        } else {
            out.addPath((a >= 0) == positive ? part : part.toReversed());
        }
    }
    out.setFillRule(Qt::WindingFill);
    return out;
}

QPainterPath QRShapePaths::circle(QPointF c, double r) { return ellipse(c, r, r); }

QPainterPath QRShapePaths::centredRoundedRect(QPointF c, double w, double h, double radius)
{
    return roundedRect(QRectF(c.x() - w / 2, c.y() - h / 2, w, h), radius);
}

QPainterPath QRShapePaths::diamond(QPointF c, double r)
{
    const double x = c.x(), y = c.y();
    return polygon({{x, y - r}, {x + r, y}, {x, y + r}, {x - r, y}});
}

QPainterPath QRShapePaths::hexagon(QPointF c, double r)
{
    // The first vertex is at -30 degrees, so the angles -30, 30, 90, 150, 210 and 270 put vertices
    // straight above and below c, with vertical sides 0.866 r to the left and right.
    return radialPolygon(
        c, 6, [r](int) { return r; }, [](int i) { return (60.0 * i - 30.0) * kPi / 180.0; });
}

QPainterPath QRShapePaths::triangle(QPointF c, double r)
{
    const double x = c.x(), y = c.y();
    // Each corner lies at distance r from c, since 0.866² + 0.5² is about 1, with one corner
    // straight up.
    return polygon({{x, y - r}, {x + 0.866 * r, y + 0.5 * r}, {x - 0.866 * r, y + 0.5 * r}});
}

QPainterPath QRShapePaths::leaf(QPointF c, double r)
{
    const double x = c.x(), y = c.y();
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    p.moveTo(x, y - r);
    p.quadTo(x + r, y - 0.2 * r, x + 0.25 * r, y);
    p.quadTo(x + r, y + 0.2 * r, x, y + r);
    p.quadTo(x - r, y + 0.2 * r, x - 0.25 * r, y);
    p.quadTo(x - r, y - 0.2 * r, x, y - r);
    p.closeSubpath();
    return p;
}

QPainterPath QRShapePaths::star(QPointF c, double r, double innerRatio)
{
    // Ten points, 36 degrees apart from straight up, alternate between the outer radius r and the
    // inner radius innerRatio * r, giving five tips.
    return radialPolygon(
        c, 10, [=](int i) { return i % 2 == 0 ? r : innerRatio * r; }, [](int i) { return i * kPi / 5 - kPi / 2; });
}

QPainterPath QRShapePaths::heart(QPointF c, double r)
{
    const double x = c.x(), y = c.y();
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    // Two mirrored cubics run from the bottom tip at y + 0.78 r to the notch at y - 0.32 r. At t =
    // 0.5 a lobe reaches 3 · 0.25 · 1.75 = 1.31 r sideways, so the heart is wider than 2r; even
    // the 0.88 r callers pass reach about 1.16 of the half-box.
    p.moveTo(x, y + 0.78 * r);
    p.cubicTo(x - 1.75 * r, y + 0.1 * r, x - 1.75 * r, y - 1.15 * r, x, y - 0.32 * r);
    p.cubicTo(x + 1.75 * r, y - 1.15 * r, x + 1.75 * r, y + 0.1 * r, x, y + 0.78 * r);
    p.closeSubpath();
    return p;
}

QPainterPath QRShapePaths::clover(QPointF c, double r)
{
    // Each of the four circles of radius q passes through c, and together they reach 2q = 1.24 r
    // from the centre, past the half-side r of the box they are fitted to.
    const double q = 0.62 * r;
    const double x = c.x(), y = c.y();
    return unite({circle({x, y - q}, q), circle({x + q, y}, q), circle({x, y + q}, q), circle({x - q, y}, q),
                  circle(c, 0.45 * q)});
}

QPainterPath QRShapePaths::wave(const QRectF& box)
{
    const double l = box.left(), t = box.top(), rr = box.right(), b = box.bottom();
    const double w = box.width(), h = box.height();
    // The corners at t + a and b - a leave straight sides 0.3 h tall. Each edge passes its middle
    // at d from its side of the box; one control point pulls toward the box edge and the other
    // pulls away, which makes the wave.
    const double a = 0.35 * h, d = 0.18 * h;
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    p.moveTo(l, t + a);
    p.quadTo(l + 0.25 * w, t, l + 0.5 * w, t + d);
    p.quadTo(l + 0.75 * w, t + 2 * d, rr, t + a);
    p.lineTo(rr, b - a);
    p.quadTo(l + 0.75 * w, b, l + 0.5 * w, b - d);
    p.quadTo(l + 0.25 * w, b - 2 * d, l, b - a);
    p.closeSubpath();
    return p;
}

QPainterPath QRShapePaths::teardrop(QPointF c, double r)
{
    const double x = c.x(), y = c.y();
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    p.moveTo(x, y - r);
    p.cubicTo(x + 0.9 * r, y - 0.2 * r, x + 0.7 * r, y + r, x, y + r);
    p.cubicTo(x - 0.7 * r, y + r, x - 0.9 * r, y - 0.2 * r, x, y - r);
    p.closeSubpath();
    return p;
}

QPainterPath QRShapePaths::shield(QPointF c, double r)
{
    const double x = c.x(), y = c.y();
    QPainterPath p;
    // Flat shoulders fall from the top point to y - 0.5 r, straight sides run down to y + 0.1 r,
    // and two quadratic curves meet at the bottom point y + r.
    p.setFillRule(Qt::WindingFill);
    p.moveTo(x, y - r);
    p.lineTo(x + r, y - 0.5 * r);
    p.lineTo(x + r, y + 0.1 * r);
    p.quadTo(x + r, y + 0.85 * r, x, y + r);
    p.quadTo(x - r, y + 0.85 * r, x - r, y + 0.1 * r);
    p.lineTo(x - r, y - 0.5 * r);
    p.closeSubpath();
    return p;
}

QPainterPath QRShapePaths::regularPolygon(QPointF c, int corners, double r, double rotation)
{
    // The first vertex sits at `rotation` radians; rotation 0 points it straight right. The
    // pentagon body module passes -π/2 to put a vertex on top.
    return radialPolygon(
        c, corners, [r](int) { return r; }, [=](int i) { return 2 * kPi * i / corners + rotation; });
}

QPainterPath QRShapePaths::pointedStar(QPointF c, int points, double r, double innerRatio)
{
    // There are 2 * points vertices, alternating outer and inner, π / points apart from straight
    // up. For points 4, the tips are 90 degrees apart with an inner corner between each pair.
    return radialPolygon(
        c, 2 * points, [=](int i) { return i % 2 == 0 ? r : innerRatio * r; },
        [=](int i) { return kPi * i / points - kPi / 2; });
}

QPainterPath QRShapePaths::octagon(QPointF c, double r)
{
    // Vertices come every 45 degrees starting straight up, so one sits on each axis.
    return radialPolygon(
        c, 8, [r](int) { return r; }, [](int i) { return i * kPi / 4 - kPi / 2; });
}

QPainterPath QRShapePaths::cloud(QPointF c, double r)
{
    const double x = c.x(), y = c.y();
    // Five discs form the puffs. The rectangle's flat base at y + 0.8 r lies below the lowest
    // point of the side discs (y + 0.68 r), so the bottom of the cloud is straight with square
    // corners.
    return unite({
        circle({x - 0.38 * r, y + 0.05 * r}, 0.5 * r),
        circle({x + 0.38 * r, y + 0.05 * r}, 0.5 * r),
        circle({x - 0.68 * r, y + 0.3 * r}, 0.38 * r),
        circle({x + 0.68 * r, y + 0.3 * r}, 0.38 * r),
        circle({x, y - 0.05 * r}, 0.42 * r),
        rect(QRectF(QPointF(x - 0.68 * r, y + 0.3 * r), QPointF(x + 0.68 * r, y + 0.8 * r))),
    });
}

QPainterPath QRShapePaths::flower(QPointF c, double r)
{
    // Six ellipses 0.9 r wide and 0.6 r tall are centred 0.45 r out at 60-degree steps. None is
    // rotated, so every petal keeps its long axis horizontal whatever its direction.
    QPainterPath petals[6];
    for (int i = 0; i < 6; ++i)
        petals[i] = ellipse({c.x() + 0.45 * r * std::cos(i * kPi / 3), c.y() + 0.45 * r * std::sin(i * kPi / 3)},
                            0.45 * r, 0.3 * r);
    return unite({petals[0], petals[1], petals[2], petals[3], petals[4], petals[5], circle(c, 0.3 * r)});
}

bool QRShapePaths::moduleHasBackingDisc(QRBoxShape shape)
{
    switch (shape) {
    case QRBoxShape::diamond:
    case QRBoxShape::triangle:
    case QRBoxShape::leaf:
    case QRBoxShape::star:
    case QRBoxShape::heart:
    case QRBoxShape::clover:
    case QRBoxShape::plus:
    case QRBoxShape::wave:
    case QRBoxShape::teardrop:
    case QRBoxShape::vertical:
    case QRBoxShape::horizontal:
        return true;
    default:
        return false;
    }
}

QPainterPath QRShapePaths::bodyModule(QRBoxShape shape, const QRectF& box)
{
    const double s = box.width();
    const double r = s / 2;
    const QPointF c = box.center();
    switch (shape) {
    case QRBoxShape::square:
        return rect(box);
    case QRBoxShape::circle:
        return circle(c, r);
    case QRBoxShape::roundedSquare:
        return roundedRect(box, 0.25 * s);
    case QRBoxShape::diamond:
        return diamond(c, r);
    case QRBoxShape::hexagon:
        return hexagon(c, r);
    case QRBoxShape::triangle:
        return triangle(c, r);
    case QRBoxShape::dots:
        return circle(c, 0.85 * r);
    case QRBoxShape::rounded2:
        // A radius of 0.45 s against a half-side of 0.5 s leaves only a short straight stretch on
        // each edge, close to a circle.
        return roundedRect(box, 0.45 * s);
    case QRBoxShape::leaf:
        return leaf(c, r);
    case QRBoxShape::star:
        return star(c, r, 0.55);
    case QRBoxShape::heart:
        return heart(c, 0.88 * r);
    case QRBoxShape::clover:
        return clover(c, r);
    case QRBoxShape::plus:
        return plusShape(c, s, 0.95, 0.4);
    case QRBoxShape::wave:
        return wave(box);
    case QRBoxShape::teardrop:
        return teardrop(c, r);
    case QRBoxShape::vertical:
        return centredRoundedRect(c, 0.52 * s, 0.95 * s, 0.18 * s);
    case QRBoxShape::horizontal:
        return centredRoundedRect(c, 0.95 * s, 0.52 * s, 0.18 * s);
    case QRBoxShape::octagon:
        return regularPolygon(c, 8, r);
    case QRBoxShape::pentagon:
        // Rotating by -π/2 moves the first vertex from straight right to the top.
        return regularPolygon(c, 5, r, -kPi / 2);
    case QRBoxShape::roundedDiamond: {
        // The path is rotated 45 degrees about c. The 0.72 s square has a half-diagonal of about
        // 0.51 s, but the 0.2 s corner rounding pulls the tips in to about 0.43 s, inside the
        // cell.
        QTransform turn;
        turn.translate(c.x(), c.y()).rotate(45).translate(-c.x(), -c.y());
        QPainterPath p = turn.map(centredRoundedRect(c, 0.72 * s, 0.72 * s, 0.2 * s));
        p.setFillRule(Qt::WindingFill);
        return p;
    }
    case QRBoxShape::smallSquare:
        return centredRoundedRect(c, 0.92 * s, 0.92 * s, 0.12 * s);
    }
    return rect(box);
}

QPainterPath QRShapePaths::frameOutline(QREyeFrameShape shape, QPointF c, QRCornerShape corner, double left, double top,
                                        double side, double half, double unit)
{
    const QRectF box(left, top, side, side);
    switch (shape) {
    case QREyeFrameShape::square: {
        // The corner radius comes from the corner style: circle uses 0.45 of the side, nearly a
        // disc; rounded uses 1.6 units; any other style keeps sharp corners.
        double f = 0;
        if (corner == QRCornerShape::circle)
            f = 0.45 * side;
        else if (corner == QRCornerShape::rounded)
            f = 1.6 * unit;
        return roundedRect(box, f);
    }
    case QREyeFrameShape::circle:
        return ellipse(box.center(), side / 2, side / 2);
    case QREyeFrameShape::roundedSquare:
        return roundedRect(box, 1.2 * unit);
    case QREyeFrameShape::rounded2:
        return roundedRect(box, 2.0 * unit);
    case QREyeFrameShape::rounded3:
        return roundedRect(box, 2.8 * unit);
    case QREyeFrameShape::rounded4:
        return alternatingCornersRect(box, 2.5 * unit, 0.5 * unit);
    case QREyeFrameShape::diamond:
        return diamond(c, 0.95 * half);
    case QREyeFrameShape::hexagon:
        // The flat sides of this hexagon sit at 0.866 of its radius, so 1.15 * half puts them at
        // about 0.996 half, level with the sides of the box.
        return hexagon(c, 1.15 * half);
    case QREyeFrameShape::heart:
        return heart(c, 0.88 * half);
    case QREyeFrameShape::shield:
        return shield(c, 0.95 * half);
    }
    return rect(box);
}

bool QRShapePaths::eyeBallHasCoreDisc(QREyeBallShape shape)
{
    switch (shape) {
    case QREyeBallShape::diamond:
    case QREyeBallShape::leaf:
    case QREyeBallShape::star:
    case QREyeBallShape::heart:
    case QREyeBallShape::teardrop:
    case QREyeBallShape::plus:
    case QREyeBallShape::dots:
    case QREyeBallShape::vertical:
    case QREyeBallShape::horizontal:
        return true;
    default:
        return false;
    }
}

QPainterPath QRShapePaths::eyeBall(QREyeBallShape shape, const QRectF& box)
{
    const double s = box.width();
    const double r = s / 2;
    const QPointF c = box.center();
    switch (shape) {
    case QREyeBallShape::square:
        return rect(box);
    case QREyeBallShape::circle:
        return circle(c, r);
    case QREyeBallShape::roundedSquare:
        // The radii grow from 0.4 r to 0.85 r across the three rounded styles; at 0.85 r only a
        // short straight stretch of each edge remains.
        return roundedRect(box, 0.4 * r);
    case QREyeBallShape::rounded2:
        return roundedRect(box, 0.65 * r);
    case QREyeBallShape::rounded3:
        return roundedRect(box, 0.85 * r);
    case QREyeBallShape::diamond:
        return diamond(c, r);
    case QREyeBallShape::leaf:
        return leaf(c, r);
    case QREyeBallShape::star:
        return star(c, r, 0.5);
    case QREyeBallShape::heart:
        return heart(c, 0.88 * r);
    case QREyeBallShape::teardrop:
        return teardrop(c, r);
    case QREyeBallShape::plus:
        return plusShape(c, s, 0.92, 0.38);
    case QREyeBallShape::dots: {
        // The result is five separate discs. Adjacent corner discs are 0.96 r apart against 0.7 r
        // of combined radii, and the centre disc stays about 0.12 r clear of them.
        const double o = 0.48 * r, d = 0.35 * r;
        const double x = c.x(), y = c.y();
        return unite({circle({x - o, y - o}, d), circle({x + o, y - o}, d), circle({x - o, y + o}, d),
                      circle({x + o, y + o}, d), circle(c, 0.21 * r)});
    }
    case QREyeBallShape::vertical:
        return centredRoundedRect(c, 0.48 * s, 0.92 * s, 0.15 * s);
    case QREyeBallShape::horizontal:
        return centredRoundedRect(c, 0.92 * s, 0.48 * s, 0.15 * s);
    }
    return rect(box);
}

QPainterPath QRShapePaths::haloDot(QREyeBallShape shape, const QRectF& box)
{
    const double r = box.width() / 2;
    const QPointF c = box.center();
    switch (shape) {
    // A dots halo uses one disc of 0.55 r instead of the five-disc ball; most other shapes reuse
    // eyeBall in the same box.
    case QREyeBallShape::dots:
        return circle(c, 0.55 * r);
    case QREyeBallShape::star:
        return pointedStar(c, 5, r, 0.5);
    default:
        return eyeBall(shape, box);
    }
}

QPainterPath QRShapePaths::haloOutline(QROverlayShape shape, QPointF c, double r)
{
    switch (shape) {
    case QROverlayShape::none:
        return {};
    case QROverlayShape::circle:
        return circle(c, r);
    case QROverlayShape::diamond:
        return diamond(c, r);
    case QROverlayShape::hexagon:
        return hexagon(c, r);
    case QROverlayShape::star:
        return pointedStar(c, 5, r, 0.68);
    case QROverlayShape::rounded:
        // A 1.94 r square with a 0.18 r corner radius puts its edges 0.97 r from c.
        return centredRoundedRect(c, 1.94 * r, 1.94 * r, 0.18 * r);
    case QROverlayShape::heart:
        return heart(c, 0.88 * r);
    case QROverlayShape::shield:
        return shield(c, r);
    case QROverlayShape::octagon:
        return octagon(c, r);
    case QROverlayShape::star4:
        return pointedStar(c, 4, r, 0.5);
    case QROverlayShape::cloud:
        return cloud(c, r);
    case QROverlayShape::flower:
        return flower(c, r);
    }
    return {};
}
