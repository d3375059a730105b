#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <initializer_list>
#include <numbers>

#include "models/qr_shapes.h"

// Outlines of every shape the code renderer and the halo step paint. Canvas
// pixels, y grows downwards, angles run from +x towards +y (so -pi/2 is up).
// Every path uses the non-zero fill rule; a path made of several parts is
// their union (all parts are wound the same way).
class QRShapePaths {
public:
    // Builders shared by modules, eye frames, eye balls and halo outlines.
    static QPainterPath diamond(QPointF c, double r);
    static QPainterPath hexagon(QPointF c, double r); // corners straight up and down
    static QPainterPath triangle(QPointF c, double r);
    static QPainterPath leaf(QPointF c, double r);
    static QPainterPath star(QPointF c, double r, double innerRatio); // five points, one up
    static QPainterPath heart(QPointF c, double r);
    static QPainterPath clover(QPointF c, double r);
    static QPainterPath wave(const QRectF& box);
    static QPainterPath teardrop(QPointF c, double r);
    static QPainterPath shield(QPointF c, double r);
    static QPainterPath regularPolygon(QPointF c, int corners, double r, double rotation = -std::numbers::pi / 2);

    // Builders of the halo outlines.
    static QPainterPath pointedStar(QPointF c, int points, double r, double innerRatio);
    static QPainterPath octagon(QPointF c, double r); // a corner straight up
    static QPainterPath cloud(QPointF c, double r);
    static QPainterPath flower(QPointF c, double r);

    // Data module of `shape` filling the square `box` (already scaled to the fill fraction).
    static QPainterPath bodyModule(QRBoxShape shape, const QRectF& box);
    // Whether the renderer backs a module of this shape with a small disc at the cell centre.
    static bool moduleHasBackingDisc(QRBoxShape shape);

    // Outline of an eye frame whose bounding square has top-left (left, top) and side `side`,
    // half-size `half` and unit `unit`; `corner` only affects the square frame.
    static QPainterPath frameOutline(QREyeFrameShape shape, QPointF c, QRCornerShape corner, double left, double top,
                                     double side, double half, double unit);

    // Eye ball of the renderer inside the square `box`, without its core disc.
    static QPainterPath eyeBall(QREyeBallShape shape, const QRectF& box);
    // Whether the renderer draws a solid core disc (radius 0.88 of half the side) first.
    static bool eyeBallHasCoreDisc(QREyeBallShape shape);

    // Halo dot inside the square `box`: the eye-ball table without core discs, `dots` being one circle.
    static QPainterPath haloDot(QREyeBallShape shape, const QRectF& box);

    // Halo outline about `c` with radius `r`; empty for `none`.
    static QPainterPath haloOutline(QROverlayShape shape, QPointF c, double r);

    // Union of several closed paths under the non-zero rule: every part is wound the same way.
    static QPainterPath unite(std::initializer_list<QPainterPath> parts);
    static QPainterPath circle(QPointF c, double r);
    static QPainterPath centredRoundedRect(QPointF c, double w, double h, double radius);
};
