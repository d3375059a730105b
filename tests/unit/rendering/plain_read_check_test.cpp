// The save check and the design test judge a finished image as common readers do: one
// plain pass, never the recoveries the reader tries on photos. A design that only those
// recoveries read is not called readable; designs that common readers read still are.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "qr/read/qr_decoder_core.h"
#include "qr/render/qr_generator_service.h"
#include "rendering_support.h"

namespace lumora_test_unit_rendering_plain_read_check_test {

namespace {

using namespace rendering_test;

const QString kWifi = QStringLiteral("WIFI:T:WPA;S:Home Network;P:secret-pass-123;;");

// Hexagon modules, diamond eye frames and round eye balls in a round halo on a white margin.
QRStyleOptions haloStyle()
{
    QRStyleOptions o;
    o.size = o.size.copyWith({.boxShape = QRBoxShape::hexagon,
                              .eyeFrameShape = QREyeFrameShape::diamond,
                              .eyeBallShape = QREyeBallShape::circle});
    o.colors = o.colors.copyWith({.overlay = 0xFFFFFFFF, .overlayShape = QROverlayShape::circle});
    return o;
}

struct Design {
    const char* name;
    std::optional<QByteArray> picture;
    QRStyleOptions style;
    double qrScale;
};

QByteArray build(const Design& d)
{
    return get(QRGeneratorService::buildFinalDesignImage(d.picture, kWifi, false, d.style, d.qrScale, 0.5, 0.5));
}

// What zbarimg prints for the image: the text of the code it read, empty when none.
QString zbarimg(const QByteArray& png, const QTemporaryDir& dir, const char* name)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (tool.isEmpty()) {
        ADD_FAILURE() << "zbarimg (zbar-tools) is required for this test";
        return {};
    }
    const QString path = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size()) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return {};
    }
    file.close();
    QProcess process;
    process.start(tool, {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    if (!process.waitForFinished(60000)) {
        ADD_FAILURE() << "zbarimg did not finish";
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

TEST(PlainReadCheck, ADesignOnlyThePhotoRecoveriesReadIsNotReadable)
{
    // The code enlarged on a portrait picture, placed on it with its halo.
    const Design walk{"walk", makePicture(900, 1200, true), haloStyle(), 0.55};
    const QByteArray png = build(walk);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // The reader's recoveries, made for poor photos, still find the code...
    EXPECT_EQ(QRDecoderCore::decodeSync(png), std::optional<QString>(kWifi));
    // ...but common readers read nothing in the image as saved...
    EXPECT_EQ(zbarimg(png, dir, walk.name), QString());
    EXPECT_EQ(readPngWithZXing(png), std::nullopt);
    EXPECT_EQ(QRDecoderCore::decodePlainSync(png), std::nullopt);
    // ...so neither the save check nor the design test calls it readable.
    EXPECT_FALSE(get(QRGeneratorService::selfScanCheck(png, kWifi)));
    const TemplateDesignTestResult tested = get(
        QRGeneratorService::testTemplateDesign(walk.picture, kWifi, false, walk.style, walk.qrScale, 0.5, 0.5));
    EXPECT_EQ(tested.image, png);
    EXPECT_FALSE(tested.isReadable);
    EXPECT_EQ(tested.decoded, std::nullopt);
}

TEST(PlainReadCheck, DesignsCommonReadersReadStayReadable)
{
    QRStyleOptions clear;
    clear.colors = clear.colors.copyWith({.light = 0x00000000});
    const Design designs[] = {
        {"plain", std::nullopt, QRStyleOptions(), 0.25},
        // A transparent background: judged as shown, on white.
        {"transparent", std::nullopt, clear, 0.25},
        {"placed_square", makePicture(900, 1200, true), QRStyleOptions(), 0.55},
        // The same round-eyed shapes large enough for zbar's plain scan.
        {"placed_round_eyes", makePicture(1200, 900), haloStyle(), 0.75},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Design& d : designs) {
        SCOPED_TRACE(d.name);
        const QByteArray png = build(d);
        EXPECT_TRUE(get(QRGeneratorService::selfScanCheck(png, kWifi)));
        const TemplateDesignTestResult tested =
            get(QRGeneratorService::testTemplateDesign(d.picture, kWifi, false, d.style, d.qrScale, 0.5, 0.5));
        EXPECT_TRUE(tested.isReadable);
        EXPECT_EQ(tested.decoded, std::optional<QString>(kWifi));
        // A reader with no part in the check agrees.
        EXPECT_EQ(zbarimg(png, dir, d.name), kWifi);
    }
}

} // namespace

} // namespace lumora_test_unit_rendering_plain_read_check_test
