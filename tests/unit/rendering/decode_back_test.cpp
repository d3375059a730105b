// Every styled image must read back to its payload: with ZXing-C++, and once more with
// zbarimg, a reader that had no part in tuning these shapes.
//
// ZXing-C++ 1.4 only accepts finder patterns whose profile along the diagonals is close
// to the square 1:1:3:1:1 (its concentric-pattern check); round, pointed and heart-shaped
// eyes fail that check however cleanly they are drawn, while zbar reads them. Those
// samples are marked and checked with zbar alone.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "qr/render/qr_generator_service.h"
#include "rendering_support.h"

namespace lumora_test_unit_rendering_decode_back_test {

namespace {

using namespace rendering_test;

// Short URL payload; used by most samples.
const QString kPayload = QStringLiteral("https://example.com/lumora?id=42");
// Longer payload, used with each module shape so it is also checked in a larger symbol.
const QString kLongPayload =
    QStringLiteral("WIFI:T:WPA;S:Lumora Guest Network;P:correct-horse-battery-staple-2024;H:false;;");

// One rendered PNG and the text it must decode to.
struct Sample {
    std::string name;
    QString payload;
    QByteArray png;
    // False for eye shapes ZXing cannot locate: the ZXing test skips those samples, while the zbar
    // test reads every sample.
    bool squareFinder = true; // finder profile ZXing-C++ 1.4 can locate
};

// Frame shapes whose diagonal profile stays close enough to square for ZXing.
bool squareProfile(QREyeFrameShape s)
{
    return s == QREyeFrameShape::square || s == QREyeFrameShape::roundedSquare || s == QREyeFrameShape::rounded2
        || s == QREyeFrameShape::rounded4;
}

// Ball shapes with a square-like profile; dots is included here, unlike among the frames.
bool squareProfile(QREyeBallShape s)
{
    return s == QREyeBallShape::square || s == QREyeBallShape::roundedSquare || s == QREyeBallShape::rounded2
        || s == QREyeBallShape::rounded3 || s == QREyeBallShape::dots;
}

// Applies the given shape changes to a default style.
QRStyleOptions withShapes(const QRSize::Changes& changes)
{
    QRStyleOptions o;
    o.size = o.size.copyWith(changes);
    return o;
}

// Builds the final design with no background picture and fixed remaining arguments; get unwraps
// the result.
QByteArray styled(const QString& payload, const QRStyleOptions& o)
{
    return get(QRGeneratorService::buildFinalDesignImage(std::nullopt, payload, true, o, 0.5, 0.5, 0.5));
}

// Every image the decode tests check, built once.
const std::vector<Sample>& samples()
{
    // The static is filled on first use, so each image is rendered once and shared by both tests
    // that read all samples.
    static const std::vector<Sample> all = [] {
        std::vector<Sample> out;
        for (QRBoxShape s : allShapes<QRBoxShape>()) {
            const std::string name = "module_" + shapeName(s).toStdString();
            out.push_back({name, kPayload, styled(kPayload, withShapes({.boxShape = s}))});
            out.push_back({name + "_long", kLongPayload, styled(kLongPayload, withShapes({.boxShape = s}))});
        }
        for (QREyeFrameShape s : allShapes<QREyeFrameShape>())
            out.push_back({"frame_" + shapeName(s).toStdString(), kPayload,
                           styled(kPayload, withShapes({.eyeFrameShape = s})), squareProfile(s)});
        // The circle corner fails the ZXing profile check, so only that sample is left to zbar.
        for (QRCornerShape c : allShapes<QRCornerShape>())
            out.push_back({"corner_" + shapeName(c).toStdString(), kPayload,
                           styled(kPayload, withShapes({.cornerShape = c})), c != QRCornerShape::circle});
        for (QREyeBallShape s : allShapes<QREyeBallShape>())
            out.push_back({"ball_" + shapeName(s).toStdString(), kPayload,
                           styled(kPayload, withShapes({.eyeBallShape = s})), squareProfile(s)});

        // Every halo outline with square dots (and so square eye balls)...
        for (QROverlayShape s : allShapes<QROverlayShape>()) {
            QRStyleOptions o;
            o.colors = o.colors.copyWith({.overlayShape = s});
            out.push_back({"halo_" + shapeName(s).toStdString(), kPayload, styled(kPayload, o)});
        }
        // ...and every halo dot shape, the outlines taken in turn.
        const auto outlines = allShapes<QROverlayShape>();
        // k starts at 1 and wraps by modulo, so successive dot shapes take successive outlines; an
        // outline of none is replaced by circle so that every sample has a halo.
        size_t k = 1;
        for (QREyeBallShape dot : allShapes<QREyeBallShape>()) {
            QRStyleOptions o = withShapes({.eyeBallShape = dot});
            o.colors = o.colors.copyWith({.overlayShape = outlines[k++ % outlines.size()]});
            if (o.colors.overlayShape == QROverlayShape::none)
                o.colors.overlayShape = QROverlayShape::circle;
            out.push_back(
                {"halo_dot_" + shapeName(dot).toStdString(), kPayload, styled(kPayload, o), squareProfile(dot)});
        }
        {
            // Padding, circle modules, a non-default dark colour and a flower halo, combined in
            // one sample.
            QRStyleOptions o = withShapes({.canvasPadding = 0.12, .boxShape = QRBoxShape::circle});
            o.colors = o.colors.copyWith({.dark = 0xFF1A237E, .overlayShape = QROverlayShape::flower});
            out.push_back({"halo_padded", kPayload, styled(kPayload, o)});
        }
        {
            QRStyleOptions o = withShapes({.boxShape = QRBoxShape::roundedSquare});
            // The same options are reused, so the second sample is the icon plus a circle halo.
            o.centerIconBytes = makeIcon();
            o.centerIconSize = 0.2;
            out.push_back({"centre_icon", kPayload, styled(kPayload, o)});
            o.colors = o.colors.copyWith({.overlayShape = QROverlayShape::circle});
            out.push_back({"centre_icon_halo", kPayload, styled(kPayload, o)});
        }
        {
            QRStyleOptions o = withShapes({.boxShape = QRBoxShape::dots});
            o.colors = o.colors.copyWith({.overlayShape = QROverlayShape::hexagon});
            // One sample composites the code onto a 900 × 600 picture; the other passes a square
            // picture to buildFinalDesignImage.
            out.push_back(
                {"picture_behind", kPayload,
                 get(QRGeneratorService::compositeQROnBackground(makePicture(900, 600), kPayload, o, 0.5, 0.4, 0.5))});
            out.push_back({"picture_merged", kPayload,
                           get(QRGeneratorService::buildFinalDesignImage(makePicture(500, 500, true), kPayload, true,
                                                                         withShapes({}), 0.5, 0.5, 0.5))});
        }
        return out;
    }();
    return all;
}

TEST(DecodeBack, EveryStyledImageReadsBackWithZXing)
{
    // The count gives a floor, so the test fails if the samples shrink or too many are marked
    // non-square.
    int checked = 0;
    for (const Sample& s : samples()) {
        if (!s.squareFinder)
            continue;
        EXPECT_EQ(readPngWithZXing(s.png), s.payload.toStdString()) << s.name;
        ++checked;
    }
    // All module shapes (both payloads), the square-profile eyes, halos, icon and pictures.
    EXPECT_GE(checked, 42 + 4 + 2 + 5 + 12 + 5 + 4);
}

TEST(DecodeBack, AnIndependentReaderAgrees)
{
    // zbarimg is looked up on PATH; if it is missing the test fails instead of being skipped.
    const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    ASSERT_FALSE(zbar.isEmpty()) << "zbarimg (zbar-tools) is required for this test";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Sample& s : samples()) {
        const QString path = dir.filePath(QString::fromStdString(s.name) + QStringLiteral(".png"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(s.png);
        file.close();

        QProcess process;
        // --raw prints only the payload and -q silences status output; the output is trimmed
        // before it is compared.
        process.start(zbar, {QStringLiteral("--raw"), QStringLiteral("-q"), path});
        // Each read may take up to 20 seconds before the test fails.
        ASSERT_TRUE(process.waitForFinished(20000)) << s.name;
        const QString read = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        EXPECT_EQ(read.toStdString(), s.payload.toStdString()) << s.name;
    }
}

// Text outside ASCII carries the UTF-8 designator: a reader that would guess the
// character set (zbarimg reads "Café" as "Caf矇" without it) reads what was typed.
TEST(DecodeBack, NonAsciiPayloadsReadAsTypedByEveryReader)
{
    const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    ASSERT_FALSE(zbar.isEmpty()) << "zbarimg (zbar-tools) is required for this test";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Accents, Arabic script and a multi-line vCard; all need the UTF-8 designator.
    const std::pair<const char*, QString> cases[] = {
        {"wifi", QStringLiteral("WIFI:T:WPA;S:Café Net;P:grün-über;;")},
        {"text", QStringLiteral("Grüße aus Köln — مرحبا بكم")},
        {"contact",
         QStringLiteral("BEGIN:VCARD\nVERSION:3.0\nN:Ünal;Zoë\nFN:Zoë Ünal\nORG:مكتبة النور\n"
                        "TEL:+905551112233\nEND:VCARD")},
        {"arabic", QStringLiteral("مرحبا بالعالم")},
    };
    for (const auto& [name, payload] : cases) {
        SCOPED_TRACE(name);
        const QByteArray png = styled(payload, QRStyleOptions());
        EXPECT_EQ(readPngWithZXing(png), payload.toStdString());
        // The service's own read-back must also accept the image.
        EXPECT_TRUE(get(QRGeneratorService::selfScanCheck(png, payload)));
        const QString path = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png);
        file.close();
        QProcess process;
        process.start(zbar, {QStringLiteral("--raw"), QStringLiteral("-q"), path});
        ASSERT_TRUE(process.waitForFinished(20000));
        // The payload is trimmed like zbar's output, so both sides are compared the same way.
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()).trimmed().toStdString(),
                  payload.trimmed().toStdString());
    }
}

} // namespace

} // namespace lumora_test_unit_rendering_decode_back_test
