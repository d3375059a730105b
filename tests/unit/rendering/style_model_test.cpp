/*
 * Checks the style model's defaults, the stored names and integer order of its shape enumerations,
 * the per-shape module fill caps, the copyWith rules of the style, colour and size records, and
 * the text of the too-long exception. The copyWith tests pass designated-initialiser structs: a
 * field left unset keeps the source value, a value given replaces it, and a clear flag empties an
 * optional field even when a value is given for it too. Some fields, such as qrOptions and
 * boxSize, are never replaced by copyWith, and the source record is left unchanged. Optional
 * fields are checked through their bool conversion, so an empty optional is what EXPECT_FALSE
 * looks for.
 */
#include <gtest/gtest.h>

#include "models/qr_style_options.h"

namespace lumora_test_unit_rendering_style_model_test {

namespace {

// Shape optionals are empty on a default-constructed style; only copyWith on QRSize resolves them
// to square.
TEST(StyleModel, DefaultStyle)
{
    const QRStyleOptions o;
    EXPECT_EQ(o.qrOptions.version, 4);
    EXPECT_EQ(o.qrOptions.errorCorrectionLevel, 1);
    EXPECT_EQ(o.colors.dark, 0xFF000000u);
    EXPECT_EQ(o.colors.light, 0xFFFFFFFFu);
    EXPECT_FALSE(o.colors.overlay || o.colors.frameColor || o.colors.ballColor);
    EXPECT_EQ(o.colors.overlayShape, QROverlayShape::none);
    EXPECT_EQ(o.size.boxSize, 6.0);
    EXPECT_EQ(o.size.scale, 0.8);
    EXPECT_EQ(o.size.eyeScale, 1.0);
    EXPECT_EQ(o.size.canvasPadding, 0.0);
    EXPECT_EQ(o.size.overlayScale, 1.2);
    EXPECT_FALSE(o.size.boxShape || o.size.cornerShape || o.size.eyeFrameShape || o.size.eyeBallShape);
    EXPECT_FALSE(o.centerIconBytes || o.centerIconBg || o.bgCropRect);
    EXPECT_EQ(o.centerIconSize, 0.2);
}

// Integer values and names are the stored form, so inserting or reordering an enumerator changes
// these counts and positions and fails this test.
TEST(StyleModel, EnumerationNamesAndOrderAreTheStoredForm)
{
    // allShapes lists the enumerators in declaration order, so index 2 of the box shapes is
    // expected to be roundedSquare.
    const auto box = allShapes<QRBoxShape>();
    ASSERT_EQ(box.size(), 21u);
    EXPECT_EQ(shapeName(box[2]), QStringLiteral("roundedSquare"));
    EXPECT_EQ(shapeName(QRBoxShape::smallSquare), QStringLiteral("smallSquare"));
    EXPECT_EQ(static_cast<int>(QRBoxShape::wave), 13);
    EXPECT_EQ(allShapes<QREyeFrameShape>().size(), 10u);
    EXPECT_EQ(static_cast<int>(QREyeFrameShape::shield), 9);
    EXPECT_EQ(allShapes<QREyeBallShape>().size(), 14u);
    EXPECT_EQ(static_cast<int>(QREyeBallShape::dots), 11);
    EXPECT_EQ(allShapes<QROverlayShape>().size(), 12u);
    EXPECT_EQ(static_cast<int>(QROverlayShape::star4), 9);
    EXPECT_EQ(allShapes<QRCornerShape>().size(), 3u);

    // shapeToString prefixes the enumeration's type name and a dot, while shapeName gives the bare
    // enumerator name.
    EXPECT_EQ(shapeToString(QRBoxShape::square), QStringLiteral("QRBoxShape.square"));
    EXPECT_EQ(shapeToString(QROverlayShape::cloud), QStringLiteral("QROverlayShape.cloud"));
    EXPECT_EQ(shapeToString(QRCornerShape::rounded), QStringLiteral("QRCornerShape.rounded"));

    // Every name reads back to its own value; matching is exact.
    for (QREyeBallShape s : allShapes<QREyeBallShape>())
        EXPECT_EQ(shapeFromName<QREyeBallShape>(shapeName(s)), s);
    for (QROverlayShape s : allShapes<QROverlayShape>())
        EXPECT_EQ(shapeFromName<QROverlayShape>(shapeName(s)), s);
    // Matching is case-sensitive and takes only the bare form: a capitalised name and the prefixed
    // shapeToString form both give nullopt.
    EXPECT_EQ(shapeFromName<QRBoxShape>(QStringLiteral("RoundedSquare")), std::nullopt);
    EXPECT_EQ(shapeFromName<QRBoxShape>(QStringLiteral("QRBoxShape.square")), std::nullopt);
    // An empty string matches no frame shape and gives nullopt rather than a default.
    EXPECT_EQ(shapeFromName<QREyeFrameShape>(QString()), std::nullopt);
}

// Each row pairs a cap with the box shapes expected to get it; capFor is compared exactly with
// EXPECT_DOUBLE_EQ.
TEST(StyleModel, ModuleFillCaps)
{
    const std::pair<double, std::vector<QRBoxShape>> table[] = {
        {0.88, {QRBoxShape::octagon}},
        {0.85,
         {QRBoxShape::square, QRBoxShape::circle, QRBoxShape::roundedSquare, QRBoxShape::hexagon, QRBoxShape::triangle,
          QRBoxShape::dots, QRBoxShape::rounded2, QRBoxShape::star, QRBoxShape::clover, QRBoxShape::wave,
          QRBoxShape::pentagon}},
        {0.82,
         {QRBoxShape::diamond, QRBoxShape::leaf, QRBoxShape::heart, QRBoxShape::teardrop, QRBoxShape::roundedDiamond}},
        {0.80, {QRBoxShape::plus, QRBoxShape::vertical, QRBoxShape::horizontal}},
        {0.78, {QRBoxShape::smallSquare}},
    };
    // Counts the shapes named in the table, so a shape added to the enumeration without a row here
    // makes the final check fail.
    size_t covered = 0;
    for (const auto& [cap, shapes] : table) {
        for (QRBoxShape s : shapes)
            EXPECT_DOUBLE_EQ(QRModuleFillCaps::capFor(s), cap) << shapeName(s).toStdString();
        covered += shapes.size();
    }
    // 1 + 11 + 5 + 3 + 1 = 21, the number of box shapes asserted in the enumeration test.
    EXPECT_EQ(covered, allShapes<QRBoxShape>().size());
}

TEST(StyleModel, StyleCopyWithReplacesKeepsAndClears)
{
    // The base fills every optional icon and crop field so that the clear flags below have
    // something to empty.
    QRStyleOptions base;
    base.qrOptions = {7, 2};
    base.centerIconBytes = QByteArray("icon");
    base.centerIconBg = 0xFF112233;
    base.bgCropRect = QRectF(QPointF(0.1, 0.2), QPointF(0.9, 0.8));

    // Nothing given: an equal copy.
    EXPECT_EQ(base.copyWith({}), base);

    // A clear flag wins over a value given for the same field.
    const QRStyleOptions cleared = base.copyWith({.centerIconBytes = QByteArray("new"), .clearCenterIcon = true});
    // clearCenterIcon empties only the icon bytes; the icon background and size of the base
    // survive.
    EXPECT_FALSE(cleared.centerIconBytes);
    EXPECT_EQ(cleared.centerIconBg, base.centerIconBg);
    EXPECT_EQ(cleared.centerIconSize, base.centerIconSize);

    // Unset fields keep the base values, so the icon bytes and qrOptions pass through while the
    // crop rectangle is cleared.
    const QRStyleOptions c =
        base.copyWith({.centerIconSize = 0.3, .centerIconBg = 0xFF445566, .clearBgCropRect = true});
    EXPECT_EQ(c.centerIconSize, 0.3);
    EXPECT_EQ(c.centerIconBg, 0xFF445566u);
    EXPECT_FALSE(c.bgCropRect);
    EXPECT_EQ(c.centerIconBytes, base.centerIconBytes);
    EXPECT_EQ(c.qrOptions, base.qrOptions); // always kept

    // As with the icon, clearCenterIconBg wins over the colour given in the same call.
    const QRStyleOptions d = base.copyWith({.centerIconBg = 0xFF000000, .clearCenterIconBg = true});
    EXPECT_FALSE(d.centerIconBg);

    // The source is untouched.
    EXPECT_EQ(base.centerIconBytes, QByteArray("icon"));
}

// For the colour record, a field set to std::nullopt counts as not given; only the clear flags
// empty the frame or ball colour.
TEST(StyleModel, ColorsCopyWith)
{
    QRColors base;
    base.overlay = 0xFF0000FF;
    base.frameColor = 0xFF00FF00;
    base.ballColor = 0xFFFF0000;

    const QRColors kept = base.copyWith({.overlay = std::nullopt});
    EXPECT_EQ(kept.overlay, 0xFF0000FFu); // a margin colour cannot be emptied through a copy

    const QRColors c = base.copyWith(
        {.dark = 0xFF222222, .overlay = 0xFF333333, .overlayShape = QROverlayShape::heart, .clearFrameColor = true});
    EXPECT_EQ(c.dark, 0xFF222222u);
    EXPECT_EQ(c.light, base.light);
    EXPECT_EQ(c.overlay, 0xFF333333u);
    EXPECT_FALSE(c.frameColor);
    EXPECT_EQ(c.ballColor, base.ballColor);
    EXPECT_EQ(c.overlayShape, QROverlayShape::heart);

    // Clearing the ball colour makes effectiveBallColor fall back to the dark colour.
    const QRColors b = base.copyWith({.ballColor = 0xFF999999, .clearBallColor = true});
    EXPECT_FALSE(b.ballColor);
    EXPECT_EQ(b.effectiveBallColor(), b.dark);
}

TEST(StyleModel, SizeCopyWithSetsEveryShape)
{
    // copyWith with no arguments resolves each empty shape optional to its square value and keeps
    // the default sizes.
    const QRSize plain = QRSize().copyWith();
    EXPECT_EQ(plain.boxShape, QRBoxShape::square);
    EXPECT_EQ(plain.cornerShape, QRCornerShape::square);
    EXPECT_EQ(plain.eyeFrameShape, QREyeFrameShape::square);
    EXPECT_EQ(plain.eyeBallShape, QREyeBallShape::square);
    EXPECT_EQ(plain.boxSize, 6.0);
    EXPECT_EQ(plain.scale, 0.8);
    EXPECT_EQ(plain.overlayScale, 1.2);

    // A non-default box size and frame shape on the base show that both survive a copy that sets
    // other fields.
    QRSize base;
    base.boxSize = 9.0;
    base.eyeFrameShape = QREyeFrameShape::heart;
    const QRSize c = base.copyWith({.scale = 0.5, .canvasPadding = 0.1, .boxShape = QRBoxShape::star});
    EXPECT_EQ(c.boxSize, 9.0); // always kept
    EXPECT_EQ(c.scale, 0.5);
    EXPECT_EQ(c.canvasPadding, 0.1);
    EXPECT_EQ(c.eyeScale, 1.0);
    EXPECT_EQ(c.boxShape, QRBoxShape::star);
    EXPECT_EQ(c.eyeFrameShape, QREyeFrameShape::heart);
    EXPECT_EQ(c.eyeBallShape, QREyeBallShape::square);
}

TEST(StyleModel, TooLongExceptionText)
{
    // The exact what() text is compared, so any change to the message wording fails here.
    const QRDataTooLongException e;
    EXPECT_STREQ(e.what(), "QRDataTooLongException: data exceeds QR capacity");
}

} // namespace

} // namespace lumora_test_unit_rendering_style_model_test
