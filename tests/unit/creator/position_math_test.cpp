// The arithmetic of the code position screen.
#include <gtest/gtest.h>
#include <cmath>

#include "screens/create/smart_qr_position_math.h"

namespace lumora_test_unit_creator_position_math {

using namespace SmartQRPositionMath;

// The expected largest and smallest code scale for a picture size, where no size means unknown.
struct ScaleCase {
    const char* name;
    std::optional<QSize> size;
    double max;
    double min;
};

// A wider-than-tall picture gets height/width as its maximum: 2000x1000 gives 0.5 and 5000x100
// gives 0.02. Portrait, square, unknown and zero sizes allow 1.0. The minimum is 0.05 but never
// above the maximum, so the strip gets 0.02 for both.
TEST(PositionMath, ScaleRangeIsNeverInverted)
{
    const ScaleCase cases[] = {
        {"landscape 2:1", QSize(2000, 1000), 0.5, 0.05},
        {"portrait", QSize(1000, 2000), 1.0, 0.05},
        {"square", QSize(800, 800), 1.0, 0.05},
        {"unknown", std::nullopt, 1.0, 0.05},
        {"zero height", QSize(2000, 0), 1.0, 0.05},
        {"zero width", QSize(0, 100), 1.0, 0.05},
        {"50:1 strip", QSize(5000, 100), 0.02, 0.02},
    };
    for (const ScaleCase& c : cases) {
        EXPECT_DOUBLE_EQ(maxScale(c.size), c.max) << c.name;
        EXPECT_DOUBLE_EQ(minScale(maxScale(c.size)), c.min) << c.name;
        EXPECT_LE(minScale(maxScale(c.size)), maxScale(c.size)) << c.name;
    }
    EXPECT_DOUBLE_EQ(clampScale(0.8, maxScale(QSize(2000, 1000))), 0.5) << "a start of 0.8 opens as 0.5";
    EXPECT_DOUBLE_EQ(clampScale(0.01, 1.0), 0.05);
    EXPECT_DOUBLE_EQ(clampScale(0.3, maxScale(QSize(5000, 100))), 0.02);
}

// The picture is fitted and centred: 2000x1000 in 400x400 becomes 400x200 at y=100. A zero-sized
// area must give an empty rectangle with finite coordinates, never NaN.
TEST(PositionMath, ImageRectFitsAndCentres)
{
    EXPECT_EQ(imageRect(QSizeF(400, 400), QSize(2000, 1000)), QRectF(0, 100, 400, 200));
    EXPECT_EQ(imageRect(QSizeF(400, 400), QSize(1000, 2000)), QRectF(100, 0, 200, 400));
    EXPECT_EQ(imageRect(QSizeF(600, 300), std::nullopt), QRectF(150, 0, 300, 300)) << "unknown size is square";
    for (const QSizeF area : {QSizeF(0, 300), QSizeF(300, 0), QSizeF(0, 0)}) {
        const QRectF r = imageRect(area, QSize(10, 10));
        EXPECT_TRUE(std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()))
            << area.width() << "x" << area.height();
        EXPECT_TRUE(r.isEmpty());
    }
}

TEST(PositionMath, DragStopsFlushWithTheEdges)
{
    const QRectF rect(0, 100, 200, 100);
    const QSizeF area(200, 300);
    // Side 50 px: the centre stays 25 px inside on each axis.
    const QPointF right = drag(QPointF(0.5, 0.5), QPointF(1000, 0), 0.25, rect, area);
    EXPECT_DOUBLE_EQ(right.x(), 0.875);
    EXPECT_DOUBLE_EQ(right.y(), 0.5);
    const QPointF up = drag(QPointF(0.5, 0.5), QPointF(-1000, -1000), 0.25, rect, area);
    EXPECT_DOUBLE_EQ(up.x(), 0.125);
    EXPECT_DOUBLE_EQ(up.y(), 0.25);
    const QPointF small = drag(QPointF(0.5, 0.5), QPointF(20, 10), 0.25, rect, area);
    EXPECT_DOUBLE_EQ(small.x(), 0.6);
    EXPECT_DOUBLE_EQ(small.y(), 0.6);
    // A centre x of 0.875 on 200 px is 175, minus half of 50 gives 150. A centre y of 100 + 50
    // gives 150, minus 25 gives 125.
    EXPECT_EQ(codeRect(rect, right, 0.25), QRectF(150, 125, 50, 50)) << "flush with the right edge";
    // An empty picture rectangle uses the area; an empty area leaves the position alone.
    EXPECT_DOUBLE_EQ(drag(QPointF(0.5, 0.5), QPointF(20, 0), 0.1, QRectF(), QSizeF(200, 200)).x(), 0.6);
    EXPECT_EQ(drag(QPointF(0.3, 0.4), QPointF(20, 0), 0.1, QRectF(), QSizeF(0, 0)), QPointF(0.3, 0.4));
}

TEST(PositionMath, DrawingClampsAStoredPositionAfterAResize)
{
    // The centre stays where it was stored; only the drawing moves the code inwards.
    const QRectF rect(0, 0, 400, 400);
    // With scale 0.5 the side is 200 and the centre at 360 would overflow, so the left edge is
    // pulled in to 200. With scale 0.1 the 40 px side fits with its centre at 360, giving a left
    // edge of 340.
    EXPECT_EQ(codeRect(rect, QPointF(0.9, 0.5), 0.5), QRectF(200, 100, 200, 200));
    EXPECT_EQ(codeRect(rect, QPointF(0.9, 0.5), 0.1), QRectF(340, 180, 40, 40));
}

} // namespace lumora_test_unit_creator_position_math
