#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qr/render/image_codec.h"
#include "qr/render/qr_generator_service.h"
#include "qr/render/qr_symbol_encoder.h"
#include "qr/render/render_util.h"
#include "rendering_support.h"

namespace lumora_test_unit_rendering_code_renderer_test {

namespace {

using namespace rendering_test;
using Ecc = QRSymbolEncoder::Ecc;

QByteArray render(const QString& data, const QRStyleOptions& options = {},
                  std::optional<QByteArray> picture = std::nullopt)
{
    return get(QRGeneratorService::generateQRWithBackground(std::move(picture), data, options));
}

QRStyleOptions sized(double boxSize, const QRSize::Changes& changes = {})
{
    QRStyleOptions o;
    o.size.boxSize = boxSize;
    o.size = o.size.copyWith(changes);
    return o;
}

bool isDark(QRgb px) { return qAlpha(px) > 200 && qGray(px) < 60; }
bool isWhite(QRgb px) { return qAlpha(px) == 255 && qRed(px) > 245 && qGreen(px) > 245 && qBlue(px) > 245; }

// Top-left pixel of the cell of row i, column j (four quiet modules on each side).
QPoint cell(int i, int j, double m) { return QPoint(int((j + 4) * m), int((i + 4) * m)); }

TEST(CodeRenderer, DefaultStyleOnShortTextIsLevelHVersion4On246Pixels)
{
    const QString text = QStringLiteral("Hello, Lumora");
    const qrcodegen::QrCode symbol = QRSymbolEncoder::firstFit(text, 4);
    EXPECT_EQ(symbol.getErrorCorrectionLevel(), Ecc::HIGH);
    EXPECT_EQ(symbol.getVersion(), 4);

    const QImage image = decodePng(render(text));
    EXPECT_EQ(image.size(), QSize(246, 246));
    EXPECT_EQ(readWithZXing(image), text.toStdString());
    EXPECT_EQ(zxingLevel(image), "H");
}

TEST(CodeRenderer, FirstFitOfLevelAndVersion)
{
    struct Case {
        const char* what;
        QString text;
        int requested;
        Ecc level;
        int version;
    };
    const Case cases[] = {
        {"version 0 counts as 1", QStringLiteral("hi"), 0, Ecc::HIGH, 1},
        {"negative counts as 1", QStringLiteral("hi"), -5, Ecc::HIGH, 1},
        {"requested version kept", QStringLiteral("hi"), 10, Ecc::HIGH, 10},
        // 35 bytes exceed version 4 at H (34): the next version at H wins over lower levels.
        {"higher version before lower level", QString(35, QLatin1Char('x')), 4, Ecc::HIGH, 5},
        {"beyond H at 40 falls to Q", QString(1274, QLatin1Char('x')), 1, Ecc::QUARTILE, 35},
        {"fits L at 40 only", QString(2900, QLatin1Char('x')), 4, Ecc::LOW, 40},
        {"UTF-8 bytes count", QString(1200, QChar(0x00E9)), 1, Ecc::LOW, 36},
    };
    for (const Case& c : cases) {
        const qrcodegen::QrCode s = QRSymbolEncoder::firstFit(c.text, c.requested);
        EXPECT_EQ(s.getErrorCorrectionLevel(), c.level) << c.what;
        EXPECT_EQ(s.getVersion(), c.version) << c.what;
        // First fit: the chosen version at this level is the smallest one from the requested version.
        if (s.getVersion() > std::max(c.requested, 1)) {
            EXPECT_FALSE(QRSymbolEncoder::encode(c.text, s.getVersion() - 1, c.level)) << c.what;
        }
    }

    // Level L at version 40: 177 modules plus the quiet zone.
    const QImage large = decodePng(render(QString(2900, QLatin1Char('x')), sized(2)));
    EXPECT_EQ(large.size(), QSize((177 + 8) * 2, (177 + 8) * 2));
}

TEST(CodeRenderer, NoFitRaisesDataTooLong)
{
    const std::pair<const char*, std::pair<QString, int>> cases[] = {
        {"2,954 bytes", {QString(2954, QLatin1Char('x')), 1}},
        {"version above 40", {QStringLiteral("hi"), 41}},
    };
    for (const auto& [what, input] : cases) {
        QRStyleOptions o;
        o.qrOptions.version = input.second;
        const auto out = run(QRGeneratorService::generateQRWithBackground(std::nullopt, input.first, o));
        EXPECT_TRUE(out.failedWith<QRDataTooLongException>()) << what;
    }
    // The largest byte payload still renders.
    EXPECT_FALSE(render(QString(2953, QLatin1Char('x')), sized(1)).isEmpty());
}

TEST(CodeRenderer, StoredLevelAndOutOfRangeValuesAreClampedOrIgnored)
{
    const QString text = QStringLiteral("clamps");
    QRStyleOptions withL;
    withL.qrOptions.errorCorrectionLevel = 1;
    QRStyleOptions withH = withL;
    withH.qrOptions.errorCorrectionLevel = 2;
    EXPECT_EQ(render(text, withH), render(text, withL));

    const QByteArray icon = makeIcon();
    struct Pair {
        const char* what;
        QRStyleOptions given;
        QRStyleOptions same;
    };
    auto style = [&](double eye, double pad, double iconSize) {
        QRStyleOptions o = sized(6, {.eyeScale = eye, .canvasPadding = pad});
        o.colors.overlay = 0xFFFF0000;
        o.centerIconBytes = icon;
        o.centerIconSize = iconSize;
        return o;
    };
    const Pair pairs[] = {
        {"eye scale 2.0 draws as 1.5", style(2.0, 0, 0.2), style(1.5, 0, 0.2)},
        {"eye scale 0.1 draws as 0.5", style(0.1, 0, 0.2), style(0.5, 0, 0.2)},
        {"padding 0.5 draws as 0.4", style(1, 0.5, 0.2), style(1, 0.4, 0.2)},
        {"icon 0.05 draws as 0.1", style(1, 0, 0.05), style(1, 0, 0.1)},
        {"icon 0.5 draws as 0.35", style(1, 0, 0.5), style(1, 0, 0.35)},
    };
    for (const Pair& p : pairs)
        EXPECT_EQ(render(text, p.given), render(text, p.same)) << p.what;
    // And the clamp is not a no-op.
    EXPECT_NE(render(text, style(1, 0, 0.3)), render(text, style(1, 0, 0.2)));
}

// Whatever a style holds, the renderer keeps the canvas at most 8,192 pixels
// on a side, and the halo's work within the canvas: no int overflow, no
// gigabyte image, no loop over millions of cells.
TEST(CodeRenderer, HostileSizesAreClampedToABoundedCanvas)
{
    const QString text = QStringLiteral("bounded");
    const std::pair<const char*, double> moduleSizes[] = {
        {"huge", 1e9},
        {"infinite", std::numeric_limits<double>::infinity()},
        {"not a number", std::nan("")},
        {"negative", -5.0},
        {"zero", 0.0},
    };
    for (const auto& [what, boxSize] : moduleSizes) {
        QRStyleOptions o;
        o.size.boxSize = boxSize;
        const QImage image = QRGeneratorService::renderCodeImage(text, o);
        ASSERT_FALSE(image.isNull()) << what;
        EXPECT_LE(image.width(), 8192) << what;
        EXPECT_GE(image.width(), 33) << what;
    }

    QRStyleOptions haloed;
    haloed.colors.overlayShape = QROverlayShape::circle;
    const QImage code = QRGeneratorService::renderCodeImage(text, haloed);
    for (const double scale : {1e12, std::numeric_limits<double>::infinity(), std::nan(""), -3.0}) {
        QRStyleOptions o = haloed;
        o.size.overlayScale = scale;
        const QImage withHalo = QRGeneratorService::applyShapeToImage(code, o);
        ASSERT_FALSE(withHalo.isNull()) << scale;
        EXPECT_LE(withHalo.width(), code.width() * 2) << scale;
    }
}

TEST(CodeRenderer, ModulesUseTheCappedFillAndTimingModulesKeepTheirShape)
{
    const double m = 20;
    const QString text = QStringLiteral("module fill");
    const qrcodegen::QrCode symbol = QRSymbolEncoder::firstFit(text, 4);
    const int n = symbol.getSize();

    // A dark data module away from timing lines and corner blocks.
    int di = -1, dj = -1;
    for (int i = 9; i < n - 9 && di < 0; ++i)
        for (int j = 9; j < n - 9 && di < 0; ++j)
            if (i != 6 && j != 6 && symbol.getModule(j, i))
                di = i, dj = j;
    ASSERT_GE(di, 0);

    auto darkRun = [&](const QImage& image) {
        const QPoint tl = cell(di, dj, m);
        int run = 0;
        for (int x = tl.x(); x < tl.x() + int(m); ++x)
            run += isDark(image.pixel(x, tl.y() + int(m / 2))) ? 1 : 0;
        return run;
    };
    const struct {
        QRBoxShape shape;
        double scale;
        int expectedRun;
    } fills[] = {
        {QRBoxShape::square, 0.5, 10}, // 0.5 for every shape
        {QRBoxShape::square, 1.0, 17}, // capped at 0.85
        {QRBoxShape::smallSquare, 1.0, 14}, // 0.92 of a 0.78 box
        {QRBoxShape::octagon, 1.0, 17}, // 0.88: the flat sides span about 0.88 x 0.92
    };
    for (const auto& f : fills) {
        const QImage image = decodePng(render(text, sized(m, {.scale = f.scale, .boxShape = f.shape})));
        EXPECT_NEAR(darkRun(image), f.expectedRun, 1) << shapeName(f.shape).toStdString() << " " << f.scale;
    }

    // Timing modules (row 6) stay small rounded squares whatever the module shape.
    const QImage dotted = decodePng(render(text, sized(m, {.scale = 0.5, .boxShape = QRBoxShape::dots})));
    for (int j = 8; j < n - 8; j += 2) {
        ASSERT_TRUE(symbol.getModule(j, 6));
        const QPoint tl = cell(6, j, m);
        EXPECT_TRUE(isDark(dotted.pixel(tl.x() + 2, tl.y() + 2 + int(0.5 * m)))) << j;
        EXPECT_TRUE(isWhite(dotted.pixel(tl.x(), tl.y()))) << j; // the 0.04 margin
    }
}

TEST(CodeRenderer, PictureShowsThroughLightModulesButNotThroughEyes)
{
    const double m = 10;
    const QString text = QStringLiteral("picture inside");
    const qrcodegen::QrCode symbol = QRSymbolEncoder::firstFit(text, 4);
    const int n = symbol.getSize();
    const QImage image = decodePng(render(text, sized(m), makePicture(300, 200)));
    const QImage plain = decodePng(render(text, sized(m)));

    int li = -1, lj = -1;
    for (int i = 9; i < n - 9 && li < 0; ++i)
        for (int j = 9; j < n - 9 && li < 0; ++j)
            if (i != 6 && j != 6 && !symbol.getModule(j, i))
                li = i, lj = j;
    ASSERT_GE(li, 0);
    const QPoint light = cell(li, lj, m) + QPoint(int(m / 2), int(m / 2));
    EXPECT_FALSE(isWhite(image.pixel(light)));
    EXPECT_TRUE(isWhite(plain.pixel(light)));

    // Inside the eye (its light ring at module 1,1) the area is light over the picture...
    const QPoint eyeRing = cell(1, 1, m) + QPoint(int(m / 2), int(m / 2));
    EXPECT_TRUE(isWhite(image.pixel(eyeRing)));
    // ...while the one-module separator of the 8 x 8 corner block shows the picture.
    const QPoint separator = cell(7, 3, m) + QPoint(int(m / 2), int(m / 2));
    EXPECT_FALSE(isWhite(image.pixel(separator)));
    EXPECT_TRUE(isWhite(plain.pixel(separator)));

    const auto bad = run(QRGeneratorService::generateQRWithBackground(QByteArray("not an image"), text, {}));
    EXPECT_TRUE(bad.failedWith<ImageCodecException>());
}

TEST(CodeRenderer, PictureCropChoosesThePartShown)
{
    // Left third red, middle third green, right third blue.
    QImage stripes(300, 100, QImage::Format_RGB32);
    for (int x = 0; x < 300; ++x)
        for (int y = 0; y < 100; ++y)
            stripes.setPixel(x, y, x < 100 ? qRgb(255, 0, 0) : x < 200 ? qRgb(0, 255, 0) : qRgb(0, 0, 255));
    const QByteArray picture = ImageCodec::encodePng(stripes);

    // A quiet-zone pixel at the middle of the left edge shows the picture's left edge.
    const double m = 10;
    auto leftEdge = [&](const QRStyleOptions& o) {
        return decodePng(render(QStringLiteral("crop"), o, picture)).pixel(int(m), int(20.5 * m));
    };
    EXPECT_EQ(leftEdge(sized(m)), qRgb(0, 255, 0)); // the centred square: the middle third

    QRStyleOptions cropped = sized(m);
    cropped.bgCropRect = QRectF(QPointF(0.7, 0.0), QPointF(1.0, 1.0));
    EXPECT_EQ(leftEdge(cropped), qRgb(0, 0, 255));
    cropped.bgCropRect = QRectF(QPointF(0.0, 0.0), QPointF(0.3, 1.0));
    EXPECT_EQ(leftEdge(cropped), qRgb(255, 0, 0));
}

TEST(CodeRenderer, TransparentLightAndPaddingMargin)
{
    const QString text = QStringLiteral("transparent");
    QRStyleOptions clear = sized(10);
    clear.colors.light = 0x00000000;
    const QImage image = decodePng(render(text, clear));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, 5)), 0);
    EXPECT_TRUE(isDark(image.pixel(45, 45))); // the eye frame's top-left module

    QRStyleOptions padded = sized(10, {.canvasPadding = 0.5});
    padded.colors.overlay = 0xFFFF0000;
    const QImage margin = decodePng(render(text, padded));
    const int P = margin.width();
    EXPECT_EQ(margin.pixel(int(0.38 * P), P / 2), 0xFFFF0000u);
    EXPECT_EQ(margin.pixel(P / 2, int(0.62 * P)), 0xFFFF0000u);
    EXPECT_TRUE(isWhite(margin.pixel(int(0.41 * P) + 1, P / 2))); // the code's quiet zone
}

// Transparent pixels keep alpha 0 but carry light colour channels: a reader or viewer that
// drops the alpha channel sees the code on white (or on its light colour), not on black.
TEST(CodeRenderer, TransparentPixelsAreWrittenWithLightChannels)
{
    QRStyleOptions clear = sized(10);
    clear.colors.light = 0x00000000;
    const QImage straight =
        QImage::fromData(render(QStringLiteral("transparent"), clear)).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(straight.isNull());
    EXPECT_EQ(straight.pixel(0, 0), 0x00FFFFFFu);
    EXPECT_EQ(straight.pixel(straight.width() / 2, 5), 0x00FFFFFFu);
    EXPECT_TRUE(isDark(straight.pixel(45, 45)));

    // Any colour may stand under the clear pixels; its own alpha does not matter.
    QImage half(4, 1, QImage::Format_ARGB32_Premultiplied);
    half.fill(Qt::transparent);
    half.setPixel(0, 0, 0xFF000000u);
    const QImage written =
        QImage::fromData(ImageCodec::encodePng(half, 0x10336699u)).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(written.pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(written.pixel(3, 0), 0x00336699u);
    EXPECT_EQ(ImageCodec::clearColorFor(0x00FF0000u), 0xFFFFFFFFu) << "a fully transparent light colour: white";
    EXPECT_EQ(ImageCodec::clearColorFor(0x80336699u), 0xFF336699u);

    // Shown in the app, such an image is put on a white plate; an opaque one is left alone.
    const QImage plated = render_util::onLightPlate(QImage::fromData(render(QStringLiteral("transparent"), clear)));
    EXPECT_EQ(plated.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_TRUE(isDark(plated.pixel(45, 45)));
    QImage opaque(2, 2, QImage::Format_ARGB32_Premultiplied);
    opaque.fill(0xFF123456u);
    EXPECT_EQ(render_util::onLightPlate(opaque).cacheKey(), opaque.cacheKey());
}

TEST(CodeRenderer, CentreIconPlate)
{
    const QString text = QStringLiteral("centre icon");
    QRStyleOptions o = sized(10);
    const int P = decodePng(render(text, o)).width();
    o.centerIconBytes = makeIcon();
    o.centerIconSize = 0.2;
    const int iw = int(P * 0.2);
    const double left = (P - iw) / 2.0;
    // A point on the plate, just outside the icon.
    const QPoint onPlate(int(left + iw / 2.0), int(left - 0.06 * iw));

    QRStyleOptions dark = o;
    dark.centerIconBg = 0xFF00FF00;
    EXPECT_EQ(decodePng(render(text, dark)).pixel(onPlate), 0xFF00FF00u);

    QRStyleOptions none = o;
    none.centerIconBg = 0x00000000;
    EXPECT_EQ(decodePng(render(text, none)).pixel(onPlate), decodePng(render(text, sized(10))).pixel(onPlate));

    // The icon itself is drawn in the middle.
    const QRgb middle = decodePng(render(text, o)).pixel(P / 2, int(left + 0.1 * iw));
    EXPECT_GT(qRed(middle), 180);
    EXPECT_LT(qGreen(middle), 120);

    // An icon that cannot be decoded is skipped without error.
    QRStyleOptions broken = sized(10);
    broken.centerIconBytes = QByteArray("garbage");
    EXPECT_EQ(render(text, broken), render(text, sized(10)));
}

} // namespace

} // namespace lumora_test_unit_rendering_code_renderer_test
