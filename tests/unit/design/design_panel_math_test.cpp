// Arithmetic of the design panel, its comparison view, the placed-code preview and the
// background crop screen, in tables.
#include <gtest/gtest.h>

#include <cmath>

#include "screens/design/merged_bg_crop_math.h"
#include "support/qt_printers.h"
#include "widgets/design/design_panel_math.h"

namespace lumora_test_unit_design_panel_math {

using namespace DesignPanelMath;
using MergedBgCropMath::DragMode;

void expectRect(const QRectF& got, double l, double t, double r, double b, const std::string& what)
{
    EXPECT_NEAR(got.left(), l, 1e-9) << what;
    EXPECT_NEAR(got.top(), t, 1e-9) << what;
    EXPECT_NEAR(got.right(), r, 1e-9) << what;
    EXPECT_NEAR(got.bottom(), b, 1e-9) << what;
}

TEST(ComparisonClipTest, ImagesAtSplitsZeroHalfOne)
{
    // Area 400 x 300; the images fill it.
    const QSizeF box(400, 300);
    const struct {
        double split;
        double leftRight; // the before picture's right edge
        double rightLeft; // the after picture's left edge
    } cases[] = {{0.0, 0, 0}, {0.5, 200, 200}, {1.0, 400, 400}, {0.25, 100, 100}};
    for (const auto& c : cases) {
        const std::string what = "split " + std::to_string(c.split);
        expectRect(leftImageClip(c.split, 400, box), 0, 0, c.leftRight, 300, what);
        expectRect(rightImageClip(c.split, box), c.rightLeft, 0, 400, 300, what);
    }
}

TEST(ComparisonClipTest, LabelsCutAtTheLine)
{
    // Area W = 400; labels 60 x 24. "Before" spans 10..70, "After" spans 330..390.
    const QSizeF label(60, 24);
    const struct {
        double split;
        double beforeRight; // width kept of "Before" (0: hidden)
        double afterLeft; // left edge kept of "After" (60: hidden)
    } cases[] = {
        {0.0, 0, 0}, // split 0: "Before" hidden, "After" whole
        {0.02, 0, 0}, // line at 8, left of "Before": hidden
        {0.025, 0, 0}, // line at 10, on its left edge: hidden
        {0.1, 30, 0}, // line at 40, across "Before": its left 30 px
        {0.175, 60, 0}, // line at 70 = w + 10: whole
        {0.5, 60, 0}, // both whole
        {0.9, 60, 30}, // line at 360, across "After" (L = 330): from 30
        {0.975, 60, 60}, // line at 390 = W - 10: "After" hidden
        {1.0, 60, 60}, // split 1: "After" hidden, "Before" whole
    };
    for (const auto& c : cases) {
        const std::string what = "split " + std::to_string(c.split);
        expectRect(leftLabelClip(c.split, 400, label), 0, 0, c.beforeRight, 24, what);
        const QRectF after = rightLabelClip(c.split, 400, label);
        if (c.afterLeft >= 60)
            EXPECT_EQ(after.width(), 0) << what;
        else
            expectRect(after, c.afterLeft, 0, 60, 24, what);
    }
}

TEST(ComparisonClipTest, PressPositionGivesSplitWithinZeroToOne)
{
    EXPECT_DOUBLE_EQ(splitAt(400, 400), 1.0);
    EXPECT_DOUBLE_EQ(splitAt(0, 400), 0.0);
    EXPECT_DOUBLE_EQ(splitAt(100, 400), 0.25);
    EXPECT_DOUBLE_EQ(splitAt(-50, 400), 0.0);
    EXPECT_DOUBLE_EQ(splitAt(900, 400), 1.0);
}

TEST(PlacedCodeTest, FittedPictureAndCodeKeptInside)
{
    const struct {
        const char* name;
        QSizeF area;
        std::optional<QSizeF> image;
        QPointF offset;
        double scale;
        QRectF picture;
        QRectF code;
    } cases[] = {
        // No picture size: square. 400 x 300 area: 300 x 300 picture centred at x 50.
        {"square", {400, 300}, std::nullopt, {0.5, 0.5}, 0.25, {50, 0, 300, 300}, {50 + 112.5, 112.5, 75, 75}},
        // A wide picture 2:1 in 400 x 300: 400 x 200 at y 50.
        {"wide", {400, 300}, QSizeF(800, 400), {0.5, 0.5}, 0.25, {0, 50, 400, 200}, {150, 50 + 50, 100, 100}},
        // A centre at the right and top edges is pushed inside.
        {"edge", {400, 300}, std::nullopt, {1.0, 0.0}, 0.25, {50, 0, 300, 300}, {50 + 225, 0, 75, 75}},
        {"corner", {400, 300}, QSizeF(800, 400), {0.0, 1.0}, 0.3, {0, 50, 400, 200}, {0, 50 + 80, 120, 120}},
    };
    for (const auto& c : cases) {
        const PlacedCode placed = placeCode(c.area, c.image, c.offset, c.scale);
        EXPECT_EQ(placed.picture, c.picture) << c.name;
        EXPECT_EQ(placed.code, c.code) << c.name;
        EXPECT_TRUE(placed.picture.contains(placed.code)) << c.name;
    }
}

TEST(SmartPreviewTest, CodeSquareOnTheCanvas)
{
    const struct {
        QPointF offset;
        double scale;
        QRectF square;
    } cases[] = {
        {{0.9, 0.1}, 0.3, {358.4, 0, 153.6, 153.6}}, // clamped to the right and top
        {{0.5, 0.5}, 0.25, {192, 192, 128, 128}},
        {{0.0, 1.0}, 0.5, {0, 256, 256, 256}},
    };
    for (const auto& c : cases) {
        const QRectF r = smartPreviewCodeRect(c.offset, c.scale);
        EXPECT_NEAR(r.left(), c.square.left(), 1e-9);
        EXPECT_NEAR(r.top(), c.square.top(), 1e-9);
        EXPECT_NEAR(r.width(), c.square.width(), 1e-9);
    }
}

TEST(PlateTest, BaseColourSwatchesAndSelection)
{
    QRStyleOptions style; // black on white, plate unset
    EXPECT_EQ(plateBase(style), 0xFFFFFFFFu);
    EXPECT_TRUE(plateOn(style));
    EXPECT_EQ(plateColor(style), 0xFFFFFFFFu);
    const QList<QRgb> nine{0xFFFFFFFF, 0xFF000000, 0xFFF44336, 0xFF2196F3, 0xFF4CAF50,
                           0xFFFFC107, 0xFF9C27B0, 0xFF009688, 0xFFE91E63};
    EXPECT_EQ(plateSwatches(style), nine);

    // A transparent light colour: white is the base; a navy dark colour adds a swatch.
    QRStyleOptions clear = style.copyWith({.colors = style.colors.copyWith({.dark = 0xFF1A237E, .light = 0})});
    EXPECT_EQ(plateBase(clear), 0xFFFFFFFFu);
    EXPECT_EQ(plateSwatches(clear).size(), 10);
    EXPECT_EQ(plateSwatches(clear).at(2), 0xFF1A237Eu);

    // A cream light colour comes first, before white.
    QRStyleOptions cream = style.copyWith({.colors = style.colors.copyWith({.light = 0xFFFFF8E1})});
    EXPECT_EQ(plateSwatches(cream).first(), 0xFFFFF8E1u);
    EXPECT_EQ(plateSwatches(cream).size(), 10);

    // Off: transparent; a set colour is the plate colour.
    EXPECT_FALSE(plateOn(style.copyWith({.centerIconBg = 0x00000000})));
    EXPECT_EQ(plateColor(style.copyWith({.centerIconBg = 0x00000000})), 0xFFFFFFFFu);
    EXPECT_EQ(plateColor(style.copyWith({.centerIconBg = 0xFF123456})), 0xFF123456u);
}

TEST(PlateTest, CheckMarkAndSizeBadge)
{
    EXPECT_EQ(checkMarkColor(0xFFFFFFFF), 0xFF000000u);
    EXPECT_EQ(checkMarkColor(0xFFFFC107), 0xFF000000u); // amber
    EXPECT_EQ(checkMarkColor(0xFF000000), 0xFFFFFFFFu);
    EXPECT_EQ(checkMarkColor(0xFF2196F3), 0xFFFFFFFFu); // blue
    EXPECT_EQ(iconSizeText(0.2), QStringLiteral("20%"));
    EXPECT_EQ(iconSizeText(0.35), QStringLiteral("35%"));
}

TEST(ReportTextTest, DecodedDataCutAfterSixtyUnits)
{
    const QString sixty(60, QLatin1Char('a'));
    EXPECT_EQ(decodedDataText(sixty), sixty);
    EXPECT_EQ(decodedDataText(sixty + QLatin1Char('b')), sixty + QStringLiteral("..."));
    EXPECT_EQ(typeName(QRResultType::text).text, QStringLiteral("qrReaderTypeText"));
    EXPECT_TRUE(typeName(QRResultType::url).isKey);
    EXPECT_EQ(typeName(QRResultType::line).text, QStringLiteral("LINE"));
    EXPECT_FALSE(typeName(QRResultType::github).isKey);
}

// ---- Crop screen ---------------------------------------------------------------

TEST(CropMathTest, FrameAndCoverFit)
{
    const QRectF frame = MergedBgCropMath::frameFor(QSizeF(500, 400)); // side 240, centred
    EXPECT_EQ(frame, QRectF(130, 80, 240, 240));
    // A 2:1 picture covers the frame at 480 x 240 and crops to a centred band.
    const QRectF cover = MergedBgCropMath::coverRect(frame, QSizeF(800, 400));
    EXPECT_EQ(cover, QRectF(10, 80, 480, 240));
    const std::optional<QRectF> crop = MergedBgCropMath::cropFor(frame, cover);
    ASSERT_TRUE(crop);
    expectRect(*crop, 0.25, 0, 0.75, 1, "cover of 2:1");
}

TEST(CropMathTest, InitialCropRoundTripAndUnusableCrops)
{
    const QRectF frame = MergedBgCropMath::frameFor(QSizeF(600, 500));
    const QRectF crops[] = {QRectF(QPointF(0.1, 0.2), QPointF(0.6, 0.9)), QRectF(QPointF(-0.2, -0.1), QPointF(1.3, 0.7))};
    for (const QRectF& crop : crops) {
        const QRectF picture = MergedBgCropMath::rectForCrop(frame, crop);
        const std::optional<QRectF> back = MergedBgCropMath::cropFor(frame, picture);
        ASSERT_TRUE(back);
        expectRect(*back, crop.left(), crop.top(), crop.right(), crop.bottom(), "round trip");
    }
    EXPECT_FALSE(MergedBgCropMath::usableCrop(QRectF(QPointF(0.3, 0.1), QPointF(0.3, 0.9)))); // zero width
    EXPECT_FALSE(MergedBgCropMath::usableCrop(QRectF(QPointF(0.1, 0.5), QPointF(0.9, 0.4)))); // negative height
    EXPECT_FALSE(MergedBgCropMath::usableCrop(std::nullopt));
    EXPECT_TRUE(MergedBgCropMath::usableCrop(crops[0]));
}

TEST(CropMathTest, HitTestOrder)
{
    const QRectF r(100, 100, 200, 100); // 100..300 x 100..200
    const QRectF narrow(100, 100, 40, 100); // 100..140: both side bands overlap
    const struct {
        QRectF rect;
        QPointF at;
        DragMode mode;
    } cases[] = {
        {r, {110, 110}, DragMode::topLeft},    {r, {290, 90}, DragMode::topRight},
        {r, {80, 210}, DragMode::bottomLeft},  {r, {320, 220}, DragMode::bottomRight},
        {r, {95, 150}, DragMode::left},        {r, {310, 150}, DragMode::right},
        {r, {200, 80}, DragMode::top},         {r, {200, 215}, DragMode::bottom},
        {r, {200, 150}, DragMode::move},       {r, {400, 150}, DragMode::none},
        // Near the left edge but beyond the top and bottom tolerance bands: nothing.
        {r, {100, 20}, DragMode::none},
        // A picture under 52 px wide: near both sides, the left edge wins.
        {narrow, {120, 150}, DragMode::left},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MergedBgCropMath::hitTest(c.rect, c.at), c.mode) << c.at.x() << "," << c.at.y();
}

TEST(CropMathTest, DragStepsAndTheFortyPixelMinimum)
{
    const QRectF r(100, 100, 200, 100);
    const struct {
        DragMode mode;
        double dx, dy;
        QRectF result;
    } cases[] = {
        {DragMode::none, 50, 50, r},
        {DragMode::move, -500, 30, QRectF(-400, 130, 200, 100)},
        {DragMode::left, 30, 0, QRectF(130, 100, 170, 100)},
        {DragMode::left, 500, 0, QRectF(260, 100, 40, 100)}, // stops at 40 px; the right edge stays
        {DragMode::right, -500, 0, QRectF(100, 100, 40, 100)},
        {DragMode::top, 0, 100, QRectF(100, 160, 200, 40)},
        {DragMode::bottom, 0, 20, QRectF(100, 100, 200, 120)},
        {DragMode::topLeft, -10, -20, QRectF(90, 80, 210, 120)},
        {DragMode::bottomRight, 500, -500, QRectF(100, 100, 700, 40)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MergedBgCropMath::applyDrag(r, c.mode, c.dx, c.dy), c.result) << int(c.mode);
}

TEST(CropMathTest, PictureMovedOffTheFrameGivesValuesPastTheEdges)
{
    const QRectF frame(100, 100, 200, 200);
    const std::optional<QRectF> crop = MergedBgCropMath::cropFor(frame, QRectF(400, 100, 200, 200));
    ASSERT_TRUE(crop);
    expectRect(*crop, -1.5, 0, -0.5, 1, "off the frame");
    EXPECT_FALSE(MergedBgCropMath::cropFor(frame, QRectF(0, 0, 0, 10)));
}

} // namespace lumora_test_unit_design_panel_math
