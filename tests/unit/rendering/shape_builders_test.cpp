/*
 * Tests the shape previews from QRShapeBuilders: their sizes, pixel-identical pairs, paint that
 * reaches past the box, the clip paths, eye frames drawn as outlines, and centred eye balls. Most
 * checks go through paint, which draws a QRShapeDrawing at a 50 px offset on a transparent 200 px
 * canvas, so that both the box and any overflow beyond it can be probed by alpha. One test also
 * lays out a real preview widget and renders it to check centring.
 */
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>

#include "widgets/design/qr_shape_builders.h"
#include "widgets/design/qr_shape_painters.h"

namespace lumora_test_unit_rendering_shape_builders_test {

namespace {

// Paints a drawing at (pad, pad) of a transparent canvas large enough to show any overflow.
QImage paint(const QRShapeDrawing& d, int canvas = 200, double pad = 50)
{
    // The premultiplied ARGB canvas starts fully transparent, so any nonzero alpha is paint from
    // the drawing.
    QImage image(canvas, canvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // The drawing's box spans pad to pad + size, so with a 100 px shape the box is 50..150.
    d.paintAt(p, QPointF(pad, pad));
    return image;
}

// The coordinates are truncated to whole pixels, so 50.5 reads pixel 50.
int alphaAt(const QImage& image, double x, double y) { return qAlpha(image.pixel(int(x), int(y))); }

TEST(ShapeBuilders, ModulePreviewSizes)
{
    const double s = 40;
    // Sizes for s = 40: vertical and horizontal halve one side, smallSquare is 0.92 s (36.8) and
    // roundedDiamond is 0.72 s (28.8).
    const struct {
        QRBoxShape shape;
        QSizeF size;
    } cases[] = {
        {QRBoxShape::square, {40, 40}},
        {QRBoxShape::vertical, {20, 40}},
        {QRBoxShape::horizontal, {40, 20}},
        {QRBoxShape::smallSquare, {36.8, 36.8}},
        {QRBoxShape::roundedDiamond, {28.8, 28.8}},
        {QRBoxShape::clover, {40, 40}},
    };
    for (const auto& c : cases) {
        const QRShapeDrawing d = QRShapeBuilders::boxShapeDrawing(c.shape, Qt::black, s);
        EXPECT_NEAR(d.size.width(), c.size.width(), 1e-9) << shapeName(c.shape).toStdString();
        EXPECT_NEAR(d.size.height(), c.size.height(), 1e-9) << shapeName(c.shape).toStdString();
        // Module drawings fill their box from its corner and are not centred.
        EXPECT_FALSE(d.centred);
    }
    // The preview widget takes the drawing's size. It has no parent here, so the test must delete
    // it.
    QRShapePreview* preview = QRShapeBuilders::buildBoxShape(QRBoxShape::vertical, Qt::black, s);
    EXPECT_EQ(preview->size(), QSize(20, 40));
    delete preview;
}

TEST(ShapeBuilders, DotsLooksExactlyLikeCircle)
{
    // QImage equality compares every pixel, so dots and circle must paint exactly alike.
    EXPECT_EQ(paint(QRShapeBuilders::boxShapeDrawing(QRBoxShape::dots, Qt::red, 40)),
              paint(QRShapeBuilders::boxShapeDrawing(QRBoxShape::circle, Qt::red, 40)));
}

TEST(ShapeBuilders, PainterOverflowIsNotClipped)
{
    // Clover lobes reach 0.06 w past each edge; the heart 0.051 w past left and right.
    const QImage clover = paint(QRShapeBuilders::boxShapeDrawing(QRBoxShape::clover, Qt::black, 100), 200, 50);
    // The right edge is at 150 and the lobe reaches 0.06 × 100 = 6 px past it to 156, so 154 is
    // painted and 158 is not.
    EXPECT_GT(alphaAt(clover, 150 + 4, 100), 0);
    EXPECT_EQ(alphaAt(clover, 150 + 8, 100), 0);
    EXPECT_GT(alphaAt(clover, 100, 50 - 4), 0);
    const QImage heart = paint(QRShapeBuilders::boxShapeDrawing(QRBoxShape::heart, Qt::black, 100), 200, 50);
    // The widest point of a lobe lies 0.336 r above the centre.
    EXPECT_GT(alphaAt(heart, 50 - 3, 100 - 14), 0);
    EXPECT_EQ(alphaAt(heart, 50 - 7, 100 - 14), 0);
    // It spans from 0.25 w above to 0.33 w below the centre.
    EXPECT_GT(alphaAt(heart, 100, 100 + 31), 0);
    EXPECT_EQ(alphaAt(heart, 100, 100 + 36), 0);
}

TEST(ShapeBuilders, StarClipperVertices)
{
    // On a 100 px box, the star's first vertex is at (50, 10), 40 px above the centre, and the
    // next, inner vertex is 20 px from the centre.
    const QPainterPath star = QRStarClipper::getClip(QSizeF(100, 100));
    EXPECT_NEAR(star.elementAt(0).x, 50, 1e-3);
    EXPECT_NEAR(star.elementAt(0).y, 10, 1e-3);
    const QPointF inner = star.elementAt(1);
    EXPECT_NEAR(std::hypot(inner.x() - 50, inner.y() - 50), 20, 1e-6);
    // The hexagon touches the top but starts 6.7 px in from the left.
    const QPainterPath hex = QRHexagonClipper::getClip(QSizeF(100, 100));
    EXPECT_NEAR(hex.boundingRect().left(), 6.7, 1e-9);
    EXPECT_NEAR(hex.boundingRect().top(), 0, 1e-9);
}

TEST(ShapeBuilders, EyeFramesAreOutlinesOnTheBoxEdge)
{
    // t is the frame line thickness for s = 100. The box runs from 50 to 150, so 62 lies in the
    // line and 64 in the hole.
    const double s = 100, t = 13;
    const QImage square = paint(QRShapeBuilders::eyeFrameShapeDrawing(QREyeFrameShape::square, Qt::black, s));
    EXPECT_EQ(alphaAt(square, 50.5, 50.5), 255); // sharp corner
    EXPECT_EQ(alphaAt(square, 50 + t - 1, 100), 255); // inside the line
    EXPECT_EQ(alphaAt(square, 50 + t + 1, 100), 0); // the hole
    EXPECT_EQ(alphaAt(square, 49, 100), 0); // nothing outside the box

    const QImage circle = paint(QRShapeBuilders::eyeFrameShapeDrawing(QREyeFrameShape::circle, Qt::black, s));
    // The circle frame leaves its box corner empty but covers the middle of the left side.
    EXPECT_EQ(alphaAt(circle, 51, 51), 0);
    EXPECT_EQ(alphaAt(circle, 51, 100), 255);
    EXPECT_EQ(alphaAt(circle, 100, 100), 0);

    const QImage r4 = paint(QRShapeBuilders::eyeFrameShapeDrawing(QREyeFrameShape::rounded4, Qt::black, s));
    EXPECT_EQ(alphaAt(r4, 51, 51), 0); // rounded top-left
    // rounded4 keeps the top-right and bottom-left corners sharp; the other two are empty.
    EXPECT_EQ(alphaAt(r4, 148.5, 51), 255); // sharp top-right
    EXPECT_EQ(alphaAt(r4, 51, 148.5), 255); // sharp bottom-left
    EXPECT_EQ(alphaAt(r4, 148.5, 148.5), 0);

    // The stroked diamond's outer edge reaches the box edge and stays hollow.
    const QImage diamond = paint(QRShapeBuilders::eyeFrameShapeDrawing(QREyeFrameShape::diamond, Qt::black, s));
    // The diagonal stroke is anti-aliased, so only more than half coverage is required at the left
    // point.
    EXPECT_GT(alphaAt(diamond, 51, 100), 128);
    EXPECT_EQ(alphaAt(diamond, 100, 100), 0);
}

TEST(ShapeBuilders, EyeBallsAreSmallerAndCentred)
{
    // An eye ball's box is 0.68 s, so b = 68 for s = 100.
    const double s = 100; // b = 68
    const QRShapeDrawing disc = QRShapeBuilders::eyeBallShapeDrawing(QREyeBallShape::rounded3, Qt::black, s);
    EXPECT_TRUE(disc.centred);
    EXPECT_NEAR(disc.size.width(), 68, 1e-9);
    // rounded3 paints exactly like circle.
    EXPECT_EQ(paint(disc), paint(QRShapeBuilders::eyeBallShapeDrawing(QREyeBallShape::circle, Qt::black, s)));

    // A centred preview in a wide widget stays in the middle of it.
    QWidget host;
    // The host is wider than tall, so a preview pinned to the left would fail the checks below.
    host.resize(300, 120);
    auto* layout = new QHBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    QRShapePreview* preview = QRShapeBuilders::buildEyeBallShape(QREyeBallShape::square, Qt::black, s, &host);
    layout->addWidget(preview);
    host.show();
    QImage shot(host.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    preview->render(&shot);
    const QSize area = preview->size();
    // The square eye ball is 68 px, half of it 34 px, so 32 px left of the centre is painted and
    // 36 px left of it is empty; the left edge stays clear.
    EXPECT_EQ(qAlpha(shot.pixel(area.width() / 2, area.height() / 2)), 255);
    EXPECT_EQ(qAlpha(shot.pixel(area.width() / 2 - 36, area.height() / 2)), 0);
    EXPECT_EQ(qAlpha(shot.pixel(area.width() / 2 - 32, area.height() / 2)), 255);
    EXPECT_EQ(qAlpha(shot.pixel(2, area.height() / 2)), 0);

    const QRShapeDrawing vertical = QRShapeBuilders::eyeBallShapeDrawing(QREyeBallShape::vertical, Qt::black, s);
    // The vertical eye ball keeps the full 68 px height and is 0.48 of it wide.
    EXPECT_NEAR(vertical.size.width(), 0.48 * 68, 1e-9);
    EXPECT_NEAR(vertical.size.height(), 68, 1e-9);
}

} // namespace

} // namespace lumora_test_unit_rendering_shape_builders_test
