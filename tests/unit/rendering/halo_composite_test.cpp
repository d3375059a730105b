/*
 * Tests the halo overlay, which widens a finished code image and scatters faded dots around it,
 * and the compositing that places a code on a background picture. Each test renders through
 * QRGeneratorService with default options or a style from haloStyle. It decodes the PNG bytes with
 * the shared helpers and checks sizes, pixel alphas and colours, and whether ZXing reads the text
 * back. Expected failures go through run(...).failedWith, which catches the task's exception so
 * that it does not escape the test. buildFinalDesignImage is compared byte for byte with the two
 * paths it chooses between.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "qr/render/image_codec.h"
#include "qr/render/qr_generator_service.h"
#include "qr/render/qr_shape_overlay.h"
#include "qr/render/qr_shape_paths.h"
#include "rendering_support.h"

namespace lumora_test_unit_rendering_halo_composite_test {

namespace {

using namespace rendering_test;

const QString kText = QStringLiteral("https://example.com/halo");

QByteArray render(const QRStyleOptions& options)
{
    return get(QRGeneratorService::generateQRWithBackground(std::nullopt, kText, options));
}

// Only the halo shape and the dot shape differ from the defaults; copyWith leaves every other
// colour and size field as it was.
QRStyleOptions haloStyle(QROverlayShape shape, QREyeBallShape dot = QREyeBallShape::square)
{
    QRStyleOptions o;
    o.colors = o.colors.copyWith({.overlayShape = shape});
    o.size = o.size.copyWith({.eyeBallShape = dot});
    return o;
}

TEST(Halo, NoneReturnsTheSameBytesAndEveryShapeWidensTheImage)
{
    // Empty braces give the default options. The 294 checked below fits the widening rule used for
    // the larger case with a 246-pixel code: 246 + 8 × 246/41 = 294.
    const QByteArray code = render({});
    EXPECT_EQ(get(QRGeneratorService::applyShapeFromOptions(code, haloStyle(QROverlayShape::none))), code);
    // `none` answers before decoding anything.
    EXPECT_EQ(get(QRShapeOverlay::apply(QREyeBallShape::square, 0xFFFFFFFF, 0xFF000000, QByteArray("x"),
                                        QROverlayShape::none, 0, 1.2)),
              QByteArray("x"));

    // Every real shape must widen the image by the same amount, so the output size depends only on
    // the code image and never on the outline.
    for (QROverlayShape shape : allShapes<QROverlayShape>()) {
        if (shape == QROverlayShape::none)
            continue;
        const QImage out = decodePng(get(QRGeneratorService::applyShapeFromOptions(code, haloStyle(shape))));
        EXPECT_EQ(out.size(), QSize(294, 294)) << shapeName(shape).toStdString();
    }

    // Another size: 1000 + 8 x 1000/41 = 1195.1, truncated.
    QRStyleOptions big = haloStyle(QROverlayShape::circle);
    // A box size of 1000/41 makes the code image exactly 1000 px wide, as the assert below checks,
    // so the truncation of 1195.1 to 1195 becomes visible.
    big.size.boxSize = 1000.0 / 41;
    const QByteArray bigCode = render(big);
    ASSERT_EQ(decodePng(bigCode).width(), 1000);
    EXPECT_EQ(decodePng(get(QRGeneratorService::applyShapeFromOptions(bigCode, big))).width(), 1195);

    // Unlike none, a real shape must decode its input, so bytes that are not an image end in
    // ImageCodecException.
    const auto bad = run(QRShapeOverlay::apply(QREyeBallShape::square, 0xFFFFFFFF, 0xFF000000, QByteArray("x"),
                                               QROverlayShape::circle, 0, 1.2));
    EXPECT_TRUE(bad.failedWith<ImageCodecException>());
}

// With a transparent light colour every halo dot's pixel alpha is its own alpha.
TEST(Halo, DotsKeepClearOfTheCodeAndFadeOutwards)
{
    const double padding = 0.2;
    QRStyleOptions o = haloStyle(QROverlayShape::rounded);
    // A fully transparent light colour leaves every pixel outside the code's own paint to the halo
    // dots alone.
    o.colors.light = 0x00000000;
    o.size.canvasPadding = padding;
    o.size.overlayScale = 1.3;
    const QByteArray code = render(o);
    const QImage in = decodePng(code);
    const QImage out = decodePng(get(QRGeneratorService::applyShapeFromOptions(code, o)));
    // f is the pitch of one module (code width / 41), and S is the width of the widened output.
    const double W0 = in.width(), f = W0 / 41, S = out.width();
    // D is the margin added on each side, with the code centred. R is the halo radius: half the
    // code width times overlayScale, 1.3.
    const double D = (S - W0) / 2, R = W0 / 2 * 1.3;
    // area is the drawn code inside its canvas padding, moved into output coordinates by D.
    const QRectF area(QPointF(D + padding * W0, D + padding * W0),
                      QPointF(D + (1 - padding) * W0, D + (1 - padding) * W0));
    // The moat, one module wide around the code, must stay free of dots.
    const QRectF moat = area.adjusted(-f, -f, f, f);
    // Within four modules of the code, dots are capped at a lower alpha so that they do not
    // compete with the modules.
    const QRectF nearZone = area.adjusted(-4 * f, -4 * f, 4 * f, 4 * f);
    const QPainterPath outline = QRShapePaths::haloOutline(QROverlayShape::rounded, QPointF(S / 2, S / 2), R);

    int checked = 0, nearChecked = 0;
    // One sample sits at the centre of each pitch-sized cell of the output; cells past the edge
    // are skipped below.
    const int cells = int(std::ceil(S / f));
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            const QPointF M((i + 0.5) * f, (j + 0.5) * f);
            if (M.x() >= S || M.y() >= S)
                continue;
            // Where the code image has paint of its own, the dot below cannot be read directly.
            const QPoint inCode(int(M.x() - D), int(M.y() - D));
            if (in.rect().contains(inCode) && qAlpha(in.pixel(inCode)) != 0)
                continue;
            const int alpha = qAlpha(out.pixel(int(M.x()), int(M.y())));
            // Inside the moat or outside the halo outline, the output must be fully transparent.
            if (moat.contains(M) || !outline.contains(M)) {
                EXPECT_EQ(alpha, 0) << i << "," << j;
                continue;
            }
            // d is the distance from the centre as a fraction of R, capped at 1. At the rim, d = 1
            // gives 0.8 − 0.45 = 0.35, about 89 of 255; at d = 0.5 it gives 0.575, about 147.
            const double d = std::min(1.0, std::hypot(M.x() - S / 2, M.y() - S / 2) / R);
            double expected = std::clamp(0.8 - 0.45 * d, 0.15, 0.85);
            // Near the code the cap of 0.3 (76.5 of 255) wins over the radial fade.
            if (nearZone.contains(M)) {
                expected = std::min(expected, 0.3);
                ++nearChecked;
            }
            // A tolerance of 2 covers rounding of the alpha to 8 bits.
            EXPECT_NEAR(alpha, expected * 255, 2) << i << "," << j;
            ++checked;
        }
    }
    // These minimum counts stop the test from passing because every sample was skipped.
    EXPECT_GT(checked, 100);
    EXPECT_GT(nearChecked, 20);

    // The code image sits in the middle at its own size, over the dots.
    ASSERT_EQ(D, 24.0);
    int opaque = 0;
    for (int y = 0; y < in.height(); ++y)
        for (int x = 0; x < in.width(); ++x)
            if (qAlpha(in.pixel(x, y)) == 255) {
                ++opaque;
                // Every opaque code pixel reappears unchanged, shifted by the margin, so the code
                // is drawn over the dots and never blended with them.
                ASSERT_EQ(out.pixel(x + 24, y + 24), in.pixel(x, y)) << x << "," << y;
            }
    EXPECT_GT(opaque, 1000);
}

TEST(Halo, DotShapeDotsIsOneSmallCircle)
{
    QRStyleOptions o = haloStyle(QROverlayShape::circle, QREyeBallShape::dots);
    o.size.boxSize = 41; // pitch 41 px, dot box 29.52 px, circle radius 0.55 x 14.76
    o.colors.light = 0x00000000;
    const QByteArray code = render(o);
    const QImage out = decodePng(get(QRGeneratorService::applyShapeFromOptions(code, o)));
    const double f = 41;
    // The cell to the left of the code's middle row, outside the moat.
    const int i = 0;
    // Row j is the code's middle row, and column 0 lies at the far left of the halo, outside the
    // moat.
    const int j = int(out.height() / f / 2);
    const QPointF c((i + 0.5) * f, (j + 0.5) * f);
    ASSERT_GT(qAlpha(out.pixel(c.toPoint())), 0);
    // r = 0.55 × 0.72 × 41 / 2 ≈ 8.12 px. The probes 2 px inside and 2 px outside that radius pin
    // the size of the single circle.
    const double r = 0.55 * 0.72 * f / 2;
    EXPECT_GT(qAlpha(out.pixel(int(c.x() + r - 2), int(c.y()))), 0);
    EXPECT_EQ(qAlpha(out.pixel(int(c.x() + r + 2), int(c.y()))), 0);
    // No satellite circles in the corners of the dot box, as the eye-ball `dots` would have.
    EXPECT_EQ(qAlpha(out.pixel(int(c.x() + 0.48 * 0.36 * f), int(c.y() + 0.48 * 0.36 * f))), 0);
}

TEST(Composite, CanvasSizeAndPlacement)
{
    QRStyleOptions o;
    const QImage white =
        decodePng(get(QRGeneratorService::compositeQROnBackground(std::nullopt, kText, o, 0.5, 0.5, 0.5)));
    // With no picture the canvas is a 1024 px white square, and the corner at (5, 5) shows the
    // white background.
    EXPECT_EQ(white.size(), QSize(1024, 1024));
    EXPECT_EQ(white.pixel(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(readWithZXing(white), kText.toStdString());

    // A 2:1 picture gives a 1024 × 512 canvas: the long side becomes 1024 and the aspect ratio is
    // kept.
    const QByteArray wide = makePicture(2000, 1000);
    // A scale of 0.75 is limited to the canvas height and the code stays inside.
    const QImage out = decodePng(get(QRGeneratorService::compositeQROnBackground(wide, kText, o, 0.75, 0.9, 0.9)));
    EXPECT_EQ(out.size(), QSize(1024, 512));
    // The code is at most 512 px, the canvas height. Pushed right by x = 0.9, it ends at the right
    // edge, so x = 509 lies just left of it.
    EXPECT_TRUE(out.pixel(1023 - 512 - 2, 256) != 0xFFFFFFFFu); // picture left of the code
    EXPECT_EQ(out.pixel(1023 - 256, 2), 0xFFFFFFFFu); // code quiet zone at the top edge
    EXPECT_EQ(readWithZXing(out), kText.toStdString());

    const QImage tall =
        decodePng(get(QRGeneratorService::compositeQROnBackground(makePicture(300, 900), kText, o, 0.3, 0.5, 0.5)));
    // 300 × 900 scaled to a height of 1024 gives a width of 300 × 1024 / 900 = 341.3, truncated to
    // 341.
    EXPECT_EQ(tall.size(), QSize(341, 1024));

    const auto bad = run(QRGeneratorService::compositeQROnBackground(QByteArray("nope"), kText, o, 0.5, 0.5, 0.5));
    EXPECT_TRUE(bad.failedWith<ImageCodecException>());
    // 3000 characters exceed what a code can hold, so generation fails with QRDataTooLongException
    // before any drawing.
    const auto tooLong = run(
        QRGeneratorService::compositeQROnBackground(std::nullopt, QString(3000, QLatin1Char('x')), o, 0.5, 0.5, 0.5));
    EXPECT_TRUE(tooLong.failedWith<QRDataTooLongException>());
}

TEST(Composite, FinalDesignImageChoosesMergedOrComposited)
{
    const QRStyleOptions o = haloStyle(QROverlayShape::heart);
    const QByteArray picture = makePicture(400, 300, true);
    const QByteArray plainHalo = get(QRGeneratorService::applyShapeFromOptions(render(o), o));

    // Without a picture the merge flag makes no difference: both calls give the plain halo image.
    EXPECT_EQ(get(QRGeneratorService::buildFinalDesignImage(std::nullopt, kText, true, o, 0.4, 0.5, 0.5)), plainHalo);
    EXPECT_EQ(get(QRGeneratorService::buildFinalDesignImage(std::nullopt, kText, false, o, 0.4, 0.5, 0.5)), plainHalo);

    // With a picture and merge set, the result equals the code rendered over the picture and then
    // given its halo.
    const QByteArray merged = get(QRGeneratorService::buildFinalDesignImage(picture, kText, true, o, 0.4, 0.5, 0.5));
    const QByteArray mergedExpected = get(QRGeneratorService::applyShapeFromOptions(
        get(QRGeneratorService::generateQRWithBackground(picture, kText, o)), o));
    EXPECT_EQ(merged, mergedExpected);
    EXPECT_EQ(readPngWithZXing(merged), kText.toStdString());

    // With merge off, the result is exactly the composite, with the same scale and position passed
    // through.
    const QByteArray composited =
        get(QRGeneratorService::buildFinalDesignImage(picture, kText, false, o, 0.4, 0.3, 0.6));
    EXPECT_EQ(composited, get(QRGeneratorService::compositeQROnBackground(picture, kText, o, 0.4, 0.3, 0.6)));
    // 400 × 300 keeps its 4:3 ratio at 1024 × 768.
    EXPECT_EQ(decodePng(composited).size(), QSize(1024, 768));
}

} // namespace

} // namespace lumora_test_unit_rendering_halo_composite_test
