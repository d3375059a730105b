/*
 * Checks the readability rules of QRGeneratorService. These are the style check for colours,
 * scale, padding, margin colour and centre icon; the capacity limit of canEncode; the self-scan,
 * which decodes a rendered PNG and compares it with the payload; and the template design test,
 * which renders and decodes in one call. Each asynchronous service call is run to its result
 * through waitForTask. Style cases start from default QRStyleOptions, with changes applied through
 * copyWith.
 */
#include <QImage>
#include <gtest/gtest.h>

#include "qr/render/qr_generator_service.h"
#include "support/png_bytes.h"
#include "support/wait_for_task.h"

namespace lumora_test_unit_reader_readability_test {

namespace {

bool readable(const QRStyleOptions& options) { return waitForTask(QRGeneratorService::testQRReadability(options)); }

QRStyleOptions withColors(const QRColors::Changes& changes)
{
    QRStyleOptions o;
    o.colors = o.colors.copyWith(changes);
    return o;
}

QRStyleOptions withSize(const QRSize::Changes& changes)
{
    QRStyleOptions o;
    o.size = o.size.copyWith(changes);
    return o;
}

QByteArray somePng()
{
    // A small valid PNG for the centre icon; only the presence of bytes matters, not the picture.
    return solidPng(QSize(16, 16), Qt::red);
}

QByteArray render(const QString& data, const QRStyleOptions& options = {})
{
    // No background picture, so the code is rendered on its own. The returned PNG bytes are what
    // the self-scan tests decode.
    return waitForTask(QRGeneratorService::generateQRWithBackground(std::nullopt, data, options));
}

} // namespace

TEST(ReadabilityRules, ColoursAndSizesOfTheStyle)
{
    QRStyleOptions icon;
    icon.centerIconBytes = somePng();
    icon.centerIconSize = 0.3;
    // The same size as the icon case but without bytes, to show that the size alone does not fail
    // the check.
    QRStyleOptions iconSize = icon;
    iconSize.centerIconBytes.reset();
    QRStyleOptions iconAtLimit = icon;
    iconAtLimit.centerIconSize = 0.25;

    const struct {
        const char* name;
        QRStyleOptions options;
        bool passes;
    } cases[] = {
        {"black on white", QRStyleOptions{}, true},
        {"light grey on white", withColors({.dark = 0xFFAAAAAA}), false},
        {"mid grey on white", withColors({.dark = 0xFF999999}), true},
        {"white on black", withColors({.dark = 0xFFFFFFFF, .light = 0xFF000000}), false},
        {"dark blue on pale yellow", withColors({.dark = 0xFF1A237E, .light = 0xFFFFF9C4}), true},
        // A transparent light colour is measured as white, whatever its colour values.
        {"black on transparent black values", withColors({.light = 0x00000000}), true},
        {"grey on transparent", withColors({.dark = 0xFF555555, .light = 0x00FFFFFF}), true},
        {"light grey on transparent", withColors({.dark = 0xFFAAAAAA, .light = 0x00000000}), false},
        // A half-transparent light colour is still the background as it is.
        {"white on half-transparent black", withColors({.dark = 0xFFFFFFFF, .light = 0x80000000}), false},
        {"scale 0.39", withSize({.scale = 0.39}), false},
        {"scale 0.4", withSize({.scale = 0.4}), true},
        {"eye frame mid grey", withColors({.frameColor = 0xFF999999}), true},
        {"eye frame pale grey", withColors({.frameColor = 0xFFBBBBBB}), false},
        {"eye ball is not checked", withColors({.ballColor = 0xFFFFFFFF}), true},
        {"centre icon 0.3", icon, false},
        {"centre icon 0.25", iconAtLimit, true},
        {"icon size 0.3 without an icon", iconSize, true},
        {"padding 0.38", withSize({.canvasPadding = 0.38}), true},
        {"padding 0.39", withSize({.canvasPadding = 0.39}), false},
        {"dark margin colour", withColors({.overlay = 0xFF222222}), false},
        {"white margin colour", withColors({.overlay = 0xFFFFFFFF}), true},
        {"shapes and halo are not checked",
         [] {
             QRStyleOptions o = withSize({.boxShape = QRBoxShape::star, .eyeFrameShape = QREyeFrameShape::heart});
             o.colors = o.colors.copyWith({.overlayShape = QROverlayShape::cloud});
             return o;
         }(),
         true},
    };
    // The case name is streamed into the failure message, so a failing row can be identified.
    // Neighbouring rows bracket each limit: grey AAAAAA fails and 999999 passes, scale 0.39 fails
    // and 0.4 passes, padding 0.38 passes and 0.39 fails, and icon 0.3 fails while 0.25 passes.
    for (const auto& c : cases)
        EXPECT_EQ(readable(c.options), c.passes) << c.name;
}

TEST(ReadabilityEncoding, WhatFitsIntoTheLargestSymbol)
{
    // An empty string is encodable. 2953 bytes is the byte-mode capacity of the largest QR version
    // at the lowest correction level, so one more letter fails.
    EXPECT_TRUE(QRGeneratorService::canEncode(QString()));
    EXPECT_TRUE(QRGeneratorService::canEncode(QString(2953, u'a')));
    EXPECT_FALSE(QRGeneratorService::canEncode(QString(2954, u'a')));
    // Digits are stored as bytes too: no denser numeric mode.
    EXPECT_FALSE(QRGeneratorService::canEncode(QString(2954, u'7')));
    // The UTF-8 bytes count: two per letter here.
    EXPECT_TRUE(QRGeneratorService::canEncode(QString(1476, QChar(0xE9))));
    // U+00E9 takes two bytes in UTF-8. 1476 letters are 2952 bytes and fit; 1477 letters are 2954
    // bytes and do not.
    EXPECT_FALSE(QRGeneratorService::canEncode(QString(1477, QChar(0xE9))));
}

TEST(ReadabilitySelfScan, TheImageMustReadBackExactly)
{
    const QString payload = QStringLiteral("https://example.org/self check");
    const QByteArray png = render(payload);
    // The comparison is exact: a change of case or one added space fails. Bytes that are not an
    // image give false rather than an error.
    EXPECT_TRUE(waitForTask(QRGeneratorService::selfScanCheck(png, payload)));
    EXPECT_FALSE(waitForTask(QRGeneratorService::selfScanCheck(png, payload.toUpper())));
    EXPECT_FALSE(waitForTask(QRGeneratorService::selfScanCheck(png, payload + QLatin1Char(' '))));
    EXPECT_FALSE(waitForTask(QRGeneratorService::selfScanCheck(QByteArray("not a picture"), payload)));

    // A payload with a trailing space: exact for the self-check, trimmed for the template test.
    const QString spaced = QStringLiteral("trailing ");
    const QByteArray spacedPng = render(spaced);
    // The decoded text keeps its trailing space, so the trimmed text no longer matches.
    EXPECT_TRUE(waitForTask(QRGeneratorService::selfScanCheck(spacedPng, spaced)));
    EXPECT_FALSE(waitForTask(QRGeneratorService::selfScanCheck(spacedPng, QStringLiteral("trailing"))));
}

TEST(ReadabilitySelfScan, RoundEyedDesignsReadBack)
{
    const QString payload = QStringLiteral("round eyes");
    // Round eye frames around square balls: a finder profile only the second reader locates.
    QRStyleOptions o = withSize({.boxShape = QRBoxShape::circle,
                                 .eyeFrameShape = QREyeFrameShape::circle,
                                 .eyeBallShape = QREyeBallShape::square});
    // Circle modules with circle eye frames and square balls; the check must still read the
    // rendered code back.
    EXPECT_TRUE(waitForTask(QRGeneratorService::selfScanCheck(render(payload, o), payload)));
}

TEST(ReadabilityTemplate, ReadableAndUnreadableDesigns)
{
    QRStyleOptions round = withSize({.eyeFrameShape = QREyeFrameShape::heart, .eyeBallShape = QREyeBallShape::square});
    round.colors = round.colors.copyWith({.overlayShape = QROverlayShape::circle});
    const QString data = QStringLiteral("  padded template text ");
    // The data has leading and trailing spaces, and the decoded text is compared with it
    // unchanged.
    const TemplateDesignTestResult ok =
        waitForTask(QRGeneratorService::testTemplateDesign(std::nullopt, data, false, round));
    EXPECT_TRUE(ok.isReadable);
    EXPECT_EQ(ok.decoded, data);
    // The rendered image comes back as encoded bytes that QImage can load.
    EXPECT_FALSE(QImage::fromData(ok.image).isNull());

    // The code placed at a tiny scale on a picture cannot be read: the image is still given.
    const QByteArray picturePng = solidPng(QSize(800, 600), QColor(230, 200, 150), QImage::Format_RGB32);
    // At scale 0.02 on an 800 × 600 picture the code is too small to decode. The result still
    // carries the composed image, expected at 1024 × 768.
    const TemplateDesignTestResult tiny = waitForTask(
        QRGeneratorService::testTemplateDesign(picturePng, QStringLiteral("too small to read"), false, {}, 0.02));
    EXPECT_FALSE(tiny.isReadable);
    EXPECT_EQ(tiny.decoded, std::nullopt);
    EXPECT_EQ(QImage::fromData(tiny.image).size(), QSize(1024, 768));

    // A failure to build the image reaches the caller.
    EXPECT_THROW(waitForTask(QRGeneratorService::testTemplateDesign(std::nullopt, QString(3000, u'x'), false, {})),
                 QRDataTooLongException);
}

} // namespace lumora_test_unit_reader_readability_test
