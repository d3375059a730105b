// Codes whose finder patterns are not square (round, pointed, heart-shaped eyes)
// must read back through the program's own pipeline, as the renderer draws them.
#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include "models/qr_shapes.h"
#include "qr/read/qr_decoder_core_internal.h"
#include "qr/read/qr_decoder_platform.h"
#include "qr/read/qr_decoder_zbar.h"
#include "qr/render/qr_generator_service.h"
#include "support/wait_for_task.h"

namespace lumora_test_unit_reader_eye_shapes_decode_test {

using namespace QRDecoderCore::detail;

namespace {

const QString kPayload = QStringLiteral("https://example.com/lumora?id=42");

QByteArray render(const QString& payload, const QRStyleOptions& options)
{
    return waitForTask(QRGeneratorService::generateQRWithBackground(std::nullopt, payload, options));
}

QRStyleOptions eyes(QREyeFrameShape frame, QREyeBallShape ball)
{
    QRStyleOptions o;
    o.size = o.size.copyWith({.eyeFrameShape = frame, .eyeBallShape = ball});
    return o;
}

std::optional<QString> decode(const QByteArray& png) { return waitForTask(decodeFromBytes(png)); }

} // namespace

TEST(EyeShapesDecode, EveryEyeFrameShapeReadsBack)
{
    for (QREyeFrameShape frame : allShapes<QREyeFrameShape>()) {
        const QByteArray png = render(kPayload, eyes(frame, QREyeBallShape::square));
        EXPECT_EQ(decode(png), kPayload) << shapeName(frame).toStdString();
        EXPECT_EQ(waitForTask(decodeAllFromBytes(png)), QStringList{kPayload}) << shapeName(frame).toStdString();
    }
}

TEST(EyeShapesDecode, EveryEyeBallShapeReadsBack)
{
    for (QREyeBallShape ball : allShapes<QREyeBallShape>()) {
        const QByteArray png = render(kPayload, eyes(QREyeFrameShape::square, ball));
        EXPECT_EQ(decode(png), kPayload) << shapeName(ball).toStdString();
    }
}

// The second reader gets the same care as the first: the UTF-8 bytes of the code,
// never its own guess of the character set (which turns the bytes of "é" into
// half-width katakana), and the transparent and inverted variants of the ladder.
TEST(EyeShapesDecode, TextAndBackgroundsThroughTheSecondReader)
{
    const QRStyleOptions round = eyes(QREyeFrameShape::square, QREyeBallShape::circle);
    const QString e = QString(QChar(0xE9));
    const QString accented = QStringLiteral("Cr") + QChar(0xE8) + QStringLiteral("me br") + QChar(0xFB)
        + QStringLiteral("l") + e + QStringLiteral("e, caf") + e;
    for (const QString& payload : {accented, QStringLiteral("日本語のテキスト ✓"), QStringLiteral("caf") + e}) {
        const QByteArray png = render(payload, round);
        // The first reader cannot find these eyes: this is the second reader's work.
        const std::optional<QImage> image = readImage(png);
        ASSERT_TRUE(image);
        EXPECT_EQ(tryDecodeWithSmartBackground(*image), std::nullopt);
        EXPECT_EQ(decode(png), payload);
        EXPECT_EQ(waitForTask(decodeAllFromBytes(png)), QStringList{payload});
    }

    QRStyleOptions clear = round;
    clear.colors = clear.colors.copyWith({.light = 0x00000000});
    EXPECT_EQ(decode(render(kPayload, clear)), kPayload) << "transparent background";

    QRStyleOptions inverted = round;
    inverted.colors = inverted.colors.copyWith({.dark = 0xFFF0F0F0, .light = 0xFF101828});
    EXPECT_EQ(decode(render(kPayload, inverted)), kPayload) << "light code on dark";

    // A small thumbnail of a round-eyed code.
    const QImage big = QImage::fromData(render(kPayload, round));
    const QImage small = scaleAverage(big, QSize(180, 180));
    EXPECT_EQ(decode([&] {
                  QByteArray out;
                  QBuffer b(&out);
                  b.open(QIODevice::WriteOnly);
                  small.save(&b, "PNG");
                  return out;
              }()),
              kPayload)
        << "thumbnail";

    // Nothing to find gives nothing.
    QImage blank(300, 300, QImage::Format_ARGB32);
    blank.fill(Qt::white);
    EXPECT_TRUE(zbarReadAll(blank).isEmpty());
    EXPECT_EQ(tryDecodeWithZbar(blank), std::nullopt);
}

} // namespace lumora_test_unit_reader_eye_shapes_decode_test
