/*
 * Tests the plain code images made for the history list and the icon badges drawn from a font
 * glyph. generateQRImage is checked for level H, crisp black-and-white modules, readability and an
 * empty result with one debug message when the text is too long. Messages are captured by
 * temporarily installing collect as the Qt message handler. The badge tests render a glyph, alone
 * or with a logo on a disc, and inspect pixels of the 256 px result.
 */
#include <gtest/gtest.h>

#include <QFontDatabase>

#include "qr/render/icon_badge_renderer.h"
#include "qr/render/image_codec.h"
#include "qr/render/qr_image_service.h"
#include "rendering_support.h"

namespace lumora_test_unit_rendering_history_badge_test {

namespace {

using namespace rendering_test;

// Filled by collect only while it is installed; each test that reads it clears it first.
QStringList g_messages;
void collect(QtMsgType, const QMessageLogContext&, const QString& message) { g_messages << message; }

TEST(HistoryImage, PlainCodeAtLevelHSmallestVersion)
{
    const std::optional<QByteArray> png = get(QRImageService::generateQRImage(QStringLiteral("A")));
    ASSERT_TRUE(png);
    const QImage image = decodePng(*png);
    ASSERT_EQ(image.size(), QSize(1024, 1024));
    EXPECT_EQ(readWithZXing(image), "A");
    EXPECT_EQ(zxingLevel(image), "H");

    // Version 1: 21 modules, pitch 1024 / 29, drawn without anti-aliasing: only pure black and white.
    const double c = 1024.0 / 29;
    // 4 × 1024/29 ≈ 141.2, so pixel 142 lies just inside the first module of the top-left finder,
    // and 139 lies in the quiet zone just left of it.
    EXPECT_EQ(image.pixel(int(4 * c) + 1, int(4 * c) + 1), 0xFF000000u); // finder corner module
    EXPECT_EQ(image.pixel(int(4 * c) - 2, int(4 * c) + 1), 0xFFFFFFFFu); // quiet zone
    EXPECT_EQ(image.pixel(int(25 * c) - 2, int(4 * c) + 1), 0xFF000000u); // last column of the top-right finder
    EXPECT_EQ(image.pixel(int(25 * c) + 2, int(4 * c) + 1), 0xFFFFFFFFu);
    // A sample on every 7th pixel must be pure black or white; any anti-aliased grey edge would
    // fail.
    for (int y = 0; y < 1024; y += 7)
        for (int x = 0; x < 1024; x += 7) {
            const QRgb px = image.pixel(x, y);
            ASSERT_TRUE(px == 0xFF000000u || px == 0xFFFFFFFFu) << x << "," << y;
        }

    const QString longer = QStringLiteral("https://example.com/some/longer/path?with=query&and=more");
    const std::optional<QByteArray> second = get(QRImageService::generateQRImage(longer));
    ASSERT_TRUE(second);
    EXPECT_EQ(readPngWithZXing(*second), longer.toStdString());
}

TEST(HistoryImage, TooLongGivesNothingAndOneDebugLine)
{
    g_messages.clear();
    // The previous handler is restored right after the call, so only this generation's messages
    // are collected.
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    // 1274 is one character past the largest text that fits.
    const std::optional<QByteArray> png = get(QRImageService::generateQRImage(QString(1274, QLatin1Char('x'))));
    qInstallMessageHandler(previous);
    EXPECT_FALSE(png);
    ASSERT_EQ(g_messages.size(), 1);
    EXPECT_TRUE(g_messages.first().startsWith(QStringLiteral("QRImageService error: ")));

    // 1,273 bytes is the largest that fits.
    EXPECT_TRUE(get(QRImageService::generateQRImage(QString(1273, QLatin1Char('x')))));
}

// The glyph is a letter in the system's general font, so the badge renders even where the icon
// font is missing.
IconGlyph anyGlyph()
{
    // A plain letter in the default family renders anywhere the icon font is missing.
    return IconGlyph{U'M', QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()};
}

TEST(IconBadge, GlyphOnTransparentSquare)
{
    const QImage badge = decodePng(get(IconBadgeRenderer::renderGlyph(anyGlyph(), 0xFF1877F2)));
    ASSERT_EQ(badge.size(), QSize(256, 256));
    for (QPoint corner : {QPoint(0, 0), QPoint(255, 0), QPoint(0, 255), QPoint(255, 255)})
        EXPECT_EQ(qAlpha(badge.pixel(corner)), 0);
    // The glyph is centred and painted in the colour.
    int painted = 0;
    double sumX = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            if (qAlpha(badge.pixel(x, y)) == 255) {
                ++painted;
                sumX += x;
                EXPECT_EQ(badge.pixel(x, y), 0xFF1877F2u);
            }
    ASSERT_GT(painted, 2000);
    // The mean x of the painted pixels must lie within 12 px of 128, the horizontal centre.
    EXPECT_NEAR(sumX / painted, 128, 12);
}

TEST(IconBadge, LogoOnWhiteDiscInTheLowerRight)
{
    QImage logo(64, 64, QImage::Format_RGB32);
    // A solid opaque green logo makes any logo pixel easy to tell from the white disc and the
    // black glyph.
    logo.fill(QColor(0, 160, 0));
    const QByteArray logoPng = ImageCodec::encodePng(logo);
    const QImage badge = decodePng(get(IconBadgeRenderer::renderGlyphWithLogo(anyGlyph(), 0xFF000000, logoPng)));
    ASSERT_EQ(badge.size(), QSize(256, 256));
    // (189, 189) lies inside the logo square in the lower right, and 60 px above it lies the white
    // disc rim.
    EXPECT_EQ(badge.pixel(189, 189), qRgb(0, 160, 0)); // the logo
    EXPECT_EQ(badge.pixel(189, 189 - 60), 0xFFFFFFFFu); // the disc rim above the logo square
    EXPECT_EQ(qAlpha(badge.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(badge.pixel(255, 255)), 0); // outside the disc

    // Bytes that are not an image make the logo decoding fail with ImageCodecException.
    const auto bad = run(IconBadgeRenderer::renderGlyphWithLogo(anyGlyph(), 0xFF000000, QByteArray("??")));
    EXPECT_TRUE(bad.failedWith<ImageCodecException>());
}

} // namespace

} // namespace lumora_test_unit_rendering_history_badge_test
