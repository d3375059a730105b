/*
 * Tests the template randomizer: that a seed makes both candidate and verified designs repeat
 * exactly, that each candidate keeps fixed QR settings and stays inside the ranges checked here,
 * that a design for a kind carries that kind's badge and accent colour and still scans, and that
 * transparent designs keep a clear corner yet scan once put on white. The randomizer's state is
 * global, so each test seeds it first and the draws that follow depend only on that seed. A helper
 * reduces a style to a string of just its drawn parts, so whole runs compare as text lists.
 */
#include <QImage>
#include <gtest/gtest.h>

#include "core/brand_icons.h"
#include "core/material_icon.h"
#include "qr/read/qr_decoder_platform.h"
#include "qr/render/image_codec.h"
#include "qr/render/qr_generator_service.h"
#include "services/templates/template_randomizer.h"
#include "support/wait_for_task.h"

namespace lumora_test_unit_sync_template_randomizer_test {

namespace {

// The parts of a style that the random draws decide.
QString drawn(const QRStyleOptions& s)
{
    // Eleven drawn fields go into one space-separated string, with colours in hex and an absent
    // accent colour written as "-". Two styles give the same string only when every drawn part
    // matches. An unset eye shape prints the same as square.
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11")
        .arg(s.colors.dark, 0, 16)
        .arg(int(s.size.effectiveBoxShape()))
        .arg(int(s.size.effectiveCornerShape()))
        .arg(int(s.size.eyeFrameShape.value_or(QREyeFrameShape::square)))
        .arg(int(s.size.eyeBallShape.value_or(QREyeBallShape::square)))
        .arg(int(s.colors.overlayShape))
        .arg(s.size.canvasPadding)
        .arg(s.size.overlayScale)
        .arg(s.colors.frameColor ? QString::number(*s.colors.frameColor, 16) : QStringLiteral("-"))
        .arg(s.colors.ballColor ? QString::number(*s.colors.ballColor, 16) : QStringLiteral("-"))
        .arg(s.colors.light, 0, 16);
}

QStringList candidates(quint32 seed, int count)
{
    // Seeding before the loop makes the list of count candidates depend only on seed, which the
    // same-seed comparison below relies on.
    TemplateRandomizer::seed(seed);
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << drawn(waitForTask(TemplateRandomizer::buildCandidate(std::nullopt, false)));
    return out;
}

TEST(TemplateRandomizerTest, SameSeedGivesTheSameDesigns)
{
    const QStringList first = candidates(42, 8);
    EXPECT_EQ(candidates(42, 8), first);
    // A different seed must change the list, and at least two of the eight designs must differ, so
    // a constant draw cannot pass.
    EXPECT_NE(candidates(43, 8), first);
    EXPECT_GT(QSet<QString>(first.begin(), first.end()).size(), 1);

    // generateVerified draws from the same seeded state, so reseeding before each call must repeat
    // both the chosen kind and the style.
    TemplateRandomizer::seed(5);
    const auto a = waitForTask(TemplateRandomizer::generateVerified(std::nullopt, false));
    TemplateRandomizer::seed(5);
    const auto b = waitForTask(TemplateRandomizer::generateVerified(std::nullopt, false));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->kind, b->kind);
    EXPECT_EQ(drawn(a->style), drawn(b->style));
}

TEST(TemplateRandomizerTest, CandidatesFollowTheirRules)
{
    TemplateRandomizer::seed(11);
    for (int i = 0; i < 30; ++i) {
        // Odd rounds ask for a transparent background and even rounds for an opaque one, so both
        // paths share one seeded run.
        const QRStyleOptions s = waitForTask(TemplateRandomizer::buildCandidate(std::nullopt, i % 2 == 1));
        EXPECT_EQ(s.qrOptions.version, 4);
        EXPECT_EQ(s.qrOptions.errorCorrectionLevel, 2);
        // The module fill is not drawn: it is the fixed value for the drawn box shape, pinned in
        // the table at the end of this test.
        EXPECT_DOUBLE_EQ(s.size.scale, TemplateRandomizer::moduleFillFor(s.size.effectiveBoxShape()));
        EXPECT_GE(s.size.canvasPadding, 0.05);
        EXPECT_LT(s.size.canvasPadding, 0.14);
        EXPECT_GE(s.size.overlayScale, 1.05);
        EXPECT_LT(s.size.overlayScale, 1.30);
        // No kind is passed, so there is no centre badge and no overlay.
        EXPECT_FALSE(s.centerIconBytes) << "no kind, no badge";
        EXPECT_FALSE(s.colors.overlay);
        // Transparent means the light colour is zero in every channel; opaque only requires full
        // alpha.
        if (i % 2 == 1)
            EXPECT_EQ(s.colors.light, 0x00000000u);
        else
            EXPECT_EQ(qAlpha(s.colors.light), 255);
    }
    EXPECT_DOUBLE_EQ(TemplateRandomizer::moduleFillFor(QRBoxShape::octagon), 0.88);
    EXPECT_DOUBLE_EQ(TemplateRandomizer::moduleFillFor(QRBoxShape::heart), 0.82);
    EXPECT_DOUBLE_EQ(TemplateRandomizer::moduleFillFor(QRBoxShape::plus), 0.8);
    EXPECT_DOUBLE_EQ(TemplateRandomizer::moduleFillFor(QRBoxShape::smallSquare), 0.78);
    EXPECT_DOUBLE_EQ(TemplateRandomizer::moduleFillFor(QRBoxShape::clover), 0.85);
}

TEST(TemplateRandomizerTest, VerifiedDesignForAKindCarriesItsBadgeAndScans)
{
    TemplateRandomizer::seed(3);
    // With a kind given, the result keeps that kind and must report that it used an icon.
    const auto result = waitForTask(TemplateRandomizer::generateVerified(QStringLiteral("wifi"), false));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, QStringLiteral("wifi"));
    EXPECT_TRUE(result->usedIcon);
    ASSERT_TRUE(result->style.centerIconBytes);
    // The badge bytes must match a fresh render of the kind's glyph in the kind's colour (the same
    // colour colorFor returns for wifi below), so badge rendering must give identical bytes for
    // identical input.
    EXPECT_EQ(
        *result->style.centerIconBytes,
        waitForTask(IconBadgeRenderer::renderGlyph(TemplateRandomizer::iconFor(QStringLiteral("wifi")), 0xFF00838F)));
    // Accent colours are optional; each one present must be the kind's colour.
    for (const std::optional<QRgb>& accent : {result->style.colors.frameColor, result->style.colors.ballColor})
        if (accent) {
            EXPECT_EQ(*accent, 0xFF00838Fu);
        }
    // Both the generator's own readability check and a decode of the final PNG must succeed; the
    // decoded text is compared without surrounding whitespace.
    EXPECT_TRUE(waitForTask(QRGeneratorService::testQRReadability(result->style)));
    EXPECT_EQ(waitForTask(decodeFromBytes(result->png)).value_or(QString()).trimmed(),
              TemplateRandomizer::sampleText());
}

TEST(TemplateRandomizerTest, TransparentDesignsKeepTheirTransparency)
{
    TemplateRandomizer::seed(8);
    // Without a kind, a kind from kinds() is still chosen, but no icon is used.
    const auto result = waitForTask(TemplateRandomizer::generateVerified(std::nullopt, true));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->usedIcon);
    EXPECT_TRUE(TemplateRandomizer::kinds().contains(result->kind));
    EXPECT_EQ(result->style.colors.light, 0x00000000u);
    const QImage image = ImageCodec::decode(result->png);
    ASSERT_TRUE(image.hasAlphaChannel());
    // Pixel (0, 0) lies in the padding, so it must stay fully transparent.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the corner shows through";
    // On white it scans.
    EXPECT_EQ(waitForTask(decodeFromBytes(TemplateRandomizer::onWhite(result->png))).value_or(QString()),
              TemplateRandomizer::sampleText());
}

TEST(TemplateRandomizerTest, WhiteMarginScalesWithTheImage)
{
    struct Case {
        int side;
        int margin;
    };
    // Expected margins per side: 600 gives 20, 100 gives 5, 40 gives 4, 1000 gives 20; these are
    // consistent with 5% of the side held between 4 and 20.
    for (const Case c : {Case{600, 20}, Case{100, 5}, Case{40, 4}, Case{1000, 20}}) {
        QImage clear(c.side, c.side, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        const QImage out = ImageCodec::decode(TemplateRandomizer::onWhite(ImageCodec::encodePng(clear)));
        // The output grows by one margin on each side; the transparent centre becomes white and
        // the corner is opaque.
        EXPECT_EQ(out.width(), c.side + 2 * c.margin) << c.side;
        EXPECT_EQ(QColor(out.pixel(out.width() / 2, out.height() / 2)), QColor(Qt::white));
        EXPECT_EQ(qAlpha(out.pixel(0, 0)), 255);
    }
    // Bytes that do not decode as an image come back unchanged instead of failing.
    EXPECT_EQ(TemplateRandomizer::onWhite("not a picture"), QByteArray("not a picture"));
}

TEST(TemplateRandomizerTest, AccentColoursAndGlyphsByKind)
{
    // The kind count is pinned, and a kind with its own entry gets its own colour and brand glyph;
    // telegram takes its colour from BrandIcons, and an unknown kind falls back to a fixed
    // Material glyph and BrandIcons::kFallbackColor.
    EXPECT_EQ(TemplateRandomizer::kinds().size(), 39);
    EXPECT_EQ(TemplateRandomizer::colorFor(QStringLiteral("whatsappShop")), 0xFF25D366u);
    EXPECT_EQ(TemplateRandomizer::iconFor(QStringLiteral("whatsappShop")),
              BrandIcons::byKind(QStringLiteral("whatsappShop")));
    EXPECT_EQ(TemplateRandomizer::colorFor(QStringLiteral("telegram")),
              BrandIcons::colorOf(QStringLiteral("telegram")));
    EXPECT_EQ(TemplateRandomizer::colorFor(QStringLiteral("wifi")), 0xFF00838Fu);
    EXPECT_EQ(TemplateRandomizer::iconFor(QStringLiteral("wifi")), (IconGlyph{0xe63e, MaterialIcon::family()}));
    EXPECT_EQ(TemplateRandomizer::iconFor(QStringLiteral("nothing-known")),
              (IconGlyph{0xe00a, MaterialIcon::family()}));
    EXPECT_EQ(TemplateRandomizer::colorFor(QStringLiteral("nothing-known")), BrandIcons::kFallbackColor);
}

} // namespace

} // namespace lumora_test_unit_sync_template_randomizer_test
