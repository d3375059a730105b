#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "qr/render/qr_shape_paths.h"

namespace lumora_test_unit_rendering_shape_geometry_test {

namespace {

// Fills the path in black on a transparent image and answers the alpha at a point.
class Raster {
public:
    explicit Raster(const QPainterPath& path, int side = 200)
        : image_(side, side, QImage::Format_ARGB32_Premultiplied)
    {
        image_.fill(Qt::transparent);
        QPainter p(&image_);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(path, Qt::black);
    }
    bool filled(QPointF pt) const { return qAlpha(image_.pixel(pt.toPoint())) == 255; }
    bool empty(QPointF pt) const { return qAlpha(image_.pixel(pt.toPoint())) == 0; }

private:
    QImage image_;
};

const QPointF kC(100, 100);

TEST(ShapeGeometry, OrientationOfPolygons)
{
    // Hexagon: corners straight up and down, flat sides left and right.
    const QRectF hex = QRShapePaths::hexagon(kC, 50).boundingRect();
    EXPECT_NEAR(hex.top(), 50, 1e-9);
    EXPECT_NEAR(hex.bottom(), 150, 1e-9);
    EXPECT_NEAR(hex.width(), 100 * std::cos(M_PI / 6), 1e-9);

    // Octagons of both builders and the default polygon rotation put a corner straight up.
    for (const QPainterPath& p : {QRShapePaths::octagon(kC, 50), QRShapePaths::regularPolygon(kC, 8, 50),
                                  QRShapePaths::regularPolygon(kC, 5, 50)}) {
        const QPointF first = p.elementAt(0);
        EXPECT_NEAR(first.x(), 100, 1e-9);
        EXPECT_NEAR(first.y(), 50, 1e-9);
    }

    // Stars: first point up; the overlay star with five points equals the module star.
    const QPainterPath a = QRShapePaths::star(kC, 50, 0.5);
    const QPainterPath b = QRShapePaths::pointedStar(kC, 5, 50, 0.5);
    ASSERT_EQ(a.elementCount(), b.elementCount());
    for (int i = 0; i < a.elementCount(); ++i) {
        EXPECT_NEAR(a.elementAt(i).x, b.elementAt(i).x, 1e-9);
        EXPECT_NEAR(a.elementAt(i).y, b.elementAt(i).y, 1e-9);
    }
    EXPECT_NEAR(QPointF(a.elementAt(1)).y(), 100 - 25 * std::cos(M_PI / 5), 1e-9); // inner corner at 0.5 R
}

TEST(ShapeGeometry, VerticalIsTallerThanWideInEveryTable)
{
    const QRectF box(50, 50, 100, 100);
    const QRectF module = QRShapePaths::bodyModule(QRBoxShape::vertical, box).boundingRect();
    EXPECT_NEAR(module.width(), 52, 1e-6);
    EXPECT_NEAR(module.height(), 95, 1e-6);
    const QRectF moduleH = QRShapePaths::bodyModule(QRBoxShape::horizontal, box).boundingRect();
    EXPECT_NEAR(moduleH.width(), 95, 1e-6);
    EXPECT_NEAR(moduleH.height(), 52, 1e-6);
    for (const QPainterPath& p :
         {QRShapePaths::eyeBall(QREyeBallShape::vertical, box), QRShapePaths::haloDot(QREyeBallShape::vertical, box)}) {
        EXPECT_NEAR(p.boundingRect().width(), 48, 1e-6);
        EXPECT_NEAR(p.boundingRect().height(), 92, 1e-6);
    }
    EXPECT_NEAR(QRShapePaths::haloDot(QREyeBallShape::horizontal, box).boundingRect().width(), 92, 1e-6);
}

TEST(ShapeGeometry, UnionsStayFilledUnderTheNonZeroRule)
{
    // Every overlap of a multi-part shape is filled, never a hole.
    const struct {
        const char* name;
        QPainterPath path;
        QPointF overlap;
    } cases[] = {
        {"clover centre", QRShapePaths::clover(kC, 80), kC},
        {"clover lobe overlap", QRShapePaths::clover(kC, 80), kC + QPointF(25, -25)},
        {"plus centre", QRShapePaths::bodyModule(QRBoxShape::plus, QRectF(20, 20, 160, 160)), kC},
        {"ball plus centre", QRShapePaths::eyeBall(QREyeBallShape::plus, QRectF(20, 20, 160, 160)), kC},
        {"cloud circle over rectangle", QRShapePaths::cloud(kC, 90), kC + QPointF(-60, 40)},
        {"cloud overlapping circles", QRShapePaths::cloud(kC, 90), kC + QPointF(0, 5)},
        {"flower petal over centre", QRShapePaths::flower(kC, 90), kC + QPointF(20, 0)},
        {"flower petals", QRShapePaths::flower(kC, 90), kC + QPointF(45, 30)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.path.fillRule(), Qt::WindingFill) << c.name;
        EXPECT_TRUE(Raster(c.path).filled(c.overlap)) << c.name;
        EXPECT_TRUE(c.path.contains(c.overlap)) << c.name;
    }
    // Four separate dots of the eye ball leave the gaps between them open.
    const Raster dots(QRShapePaths::eyeBall(QREyeBallShape::dots, QRectF(20, 20, 160, 160)));
    EXPECT_TRUE(dots.filled(kC + QPointF(38.4, 38.4)));
    EXPECT_TRUE(dots.empty(kC + QPointF(38.4, 0)));
    EXPECT_TRUE(dots.filled(kC)); // the small centre circle
}

TEST(ShapeGeometry, FrameCornerShapeOnlyRoundsTheSquareFrame)
{
    const double S = 140, u = 20;
    auto frame = [&](QREyeFrameShape shape, QRCornerShape corner) {
        return QRShapePaths::frameOutline(shape, kC, corner, 30, 30, S, S / 2, u);
    };
    // The very corner of the bounding square is inside only for a sharp square frame.
    const QPointF nearCorner(31, 31);
    EXPECT_TRUE(Raster(frame(QREyeFrameShape::square, QRCornerShape::square)).filled(nearCorner));
    EXPECT_FALSE(Raster(frame(QREyeFrameShape::square, QRCornerShape::rounded)).filled(nearCorner));
    // Radius 0.45 S: a point 0.12 S in from the corner along the diagonal is outside.
    const QPointF inward(30 + 0.12 * S, 30 + 0.12 * S);
    EXPECT_TRUE(Raster(frame(QREyeFrameShape::square, QRCornerShape::circle)).empty(inward));
    EXPECT_TRUE(Raster(frame(QREyeFrameShape::square, QRCornerShape::rounded)).filled(inward)); // radius 1.6 u
    // Other frames ignore the corner shape.
    for (QREyeFrameShape shape : allShapes<QREyeFrameShape>()) {
        if (shape == QREyeFrameShape::square)
            continue;
        EXPECT_EQ(frame(shape, QRCornerShape::circle), frame(shape, QRCornerShape::square))
            << shapeName(shape).toStdString();
    }
    // rounded4 rounds the top-left and bottom-right corners more than the other two.
    const Raster r4(frame(QREyeFrameShape::rounded4, QRCornerShape::square));
    EXPECT_TRUE(r4.empty({35, 35}));
    EXPECT_TRUE(r4.filled({165, 35}));
    EXPECT_TRUE(r4.filled({35, 165}));
    EXPECT_TRUE(r4.empty({165, 165}));
}

TEST(ShapeGeometry, CoreDiscsAndHaloDots)
{
    EXPECT_TRUE(QRShapePaths::eyeBallHasCoreDisc(QREyeBallShape::dots));
    EXPECT_TRUE(QRShapePaths::eyeBallHasCoreDisc(QREyeBallShape::star));
    EXPECT_FALSE(QRShapePaths::eyeBallHasCoreDisc(QREyeBallShape::rounded3));
    EXPECT_TRUE(QRShapePaths::moduleHasBackingDisc(QRBoxShape::wave));
    EXPECT_FALSE(QRShapePaths::moduleHasBackingDisc(QRBoxShape::hexagon));

    // The halo dot `dots` is one circle of radius 0.55 r.
    const QRectF box(0, 0, 100, 100);
    const QRectF dot = QRShapePaths::haloDot(QREyeBallShape::dots, box).boundingRect();
    EXPECT_NEAR(dot.width(), 55, 1e-6);
    EXPECT_NEAR(dot.center().x(), 50, 1e-6);

    EXPECT_TRUE(QRShapePaths::haloOutline(QROverlayShape::none, kC, 50).isEmpty());
    EXPECT_NEAR(QRShapePaths::haloOutline(QROverlayShape::rounded, kC, 50).boundingRect().width(), 97, 1e-6);
}

} // namespace

} // namespace lumora_test_unit_rendering_shape_geometry_test
