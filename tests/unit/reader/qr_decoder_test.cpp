/*
 * Tests the QR decoder core: the entry points for a single code, for several codes and for a file
 * path, the ladder of attempts that tryDecodeWithSmartBackground walks, and the image operations
 * that ladder uses. Test pictures come from drawQr and drawQrBytes and are encoded with pngBytes,
 * so each decode starts from real PNG bytes. The cases pin down size caps and rounding, pixel and
 * compositing rules, how the background is judged, rotated and several-code pictures, repair of
 * text the reader gets wrong, and the limits that stop decompression bombs and oversized files.
 */
#include <QCoroTask>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>

#include "qr/read/qr_decoder_core.h"
#include "qr/read/qr_decoder_core_internal.h"
#include "qr/read/qr_decoder_platform.h"
#include "qr_test_images.h"
#include "support/qt_printers.h"

namespace lumora_test_unit_reader_qr_decoder_test {

using namespace QRDecoderCore::detail;

namespace {

// Both helpers block on the coroutine entry points so that plain EXPECTs can check the result.
std::optional<QString> decodeBytes(const QByteArray& bytes) { return QCoro::waitFor(decodeFromBytes(bytes)); }
QStringList decodeAll(const QByteArray& bytes) { return QCoro::waitFor(decodeAllFromBytes(bytes)); }

QImage loaded(const QImage& image)
{
    // Round-trips through PNG and readImage, so a test sees the picture as the decoder's own
    // reader delivers it. A failed read gives a null image.
    const std::optional<QImage> img = readImage(pngBytes(image));
    return img.value_or(QImage());
}

// Fully transparent, with all colour channels at zero.
const QRgb kClear = qRgba(0, 0, 0, 0);

// One ladder case: the drawing, the background detectOptimalBackground should report, and the
// attempt number that should succeed.
struct LadderCase {
    const char* name;
    QrDrawing drawing;
    BgType judged;
    int attempt;
};

// Lets gtest print a failing case by name, judgment and attempt.
void PrintTo(const LadderCase& c, std::ostream* os)
{
    *os << c.name << " (judged " << (c.judged == BgType::white ? "white" : "black") << ", attempt " << c.attempt << ')';
}

class LadderTest : public ::testing::TestWithParam<LadderCase> { };

} // namespace

// Which rung of the ladder reads each kind of picture, and what background it judges.
TEST_P(LadderTest, ReadsAtTheExpectedAttempt)
{
    const LadderCase& c = GetParam();
    const QString payload = QStringLiteral("https://example.org/ladder/%1").arg(QLatin1String(c.name));
    const QImage image = loaded(drawQr(payload, c.drawing));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(detectOptimalBackground(image), c.judged);
    int attempt = 0;
    const std::optional<QString> text = tryDecodeWithSmartBackground(image, &attempt);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, payload);
    EXPECT_EQ(attempt, c.attempt);
    // The public entry point walks the same ladder.
    EXPECT_EQ(decodeBytes(pngBytes(drawQr(payload, c.drawing))), payload);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, LadderTest,
    ::testing::Values(LadderCase{"clean", QrDrawing{}, BgType::white, 1},
                      // Transparent pixels that hold black values look black to the reader
                      // until they are flattened onto white.
                      LadderCase{"transparent_black_values", QrDrawing{8, 4, qRgba(0, 0, 0, 255), kClear, std::nullopt},
                                 BgType::white, 2},
                      // A white code without quiet zone: its light finder corner says "black".
                      LadderCase{"white_code_no_quiet_zone",
                                 QrDrawing{8, 0, qRgba(255, 255, 255, 255), kClear, std::nullopt}, BgType::black, 6},
                      LadderCase{"light_on_dark",
                                 QrDrawing{8, 4, qRgba(235, 235, 235, 255), qRgba(25, 25, 40, 255), std::nullopt},
                                 BgType::black, 6}),
    CaseName());

TEST(DecoderSizes, RoundingOfEveryScaling)
{
    // Halves round away from zero, so -2.5 gives -3 and not -2.
    EXPECT_EQ(roundHalfAway(0.5), 1);
    EXPECT_EQ(roundHalfAway(2.5), 3);
    EXPECT_EQ(roundHalfAway(-2.5), -3);

    // The longest side is capped at 1600 and the aspect ratio kept. For 1601x900 the scale is
    // 1600/1601, and 900 times that is 899.44, which rounds to 899. For 900x3200 the scale is 0.5,
    // giving 450x1600. A side of exactly 1600 is left alone.
    EXPECT_EQ(capForSingle(QImage(1600, 900, QImage::Format_ARGB32)).size(), QSize(1600, 900));
    EXPECT_EQ(capForSingle(QImage(1601, 900, QImage::Format_ARGB32)).size(), QSize(1600, 899));
    EXPECT_EQ(capForSingle(QImage(900, 3200, QImage::Format_ARGB32)).size(), QSize(450, 1600));
    // The cap for several codes is 2000. For 3000x4001 the scale is 2000/4001, and 3000 times that
    // is 1499.6, which rounds to 1500.
    EXPECT_EQ(capForMulti(QImage(2000, 1000, QImage::Format_ARGB32)).size(), QSize(2000, 1000));
    EXPECT_EQ(capForMulti(QImage(3000, 4001, QImage::Format_ARGB32)).size(), QSize(1500, 2000));
    EXPECT_EQ(capForMulti(QImage(4001, 4001, QImage::Format_ARGB32)).size(), QSize(2000, 2000));

    // 800x800 and 600x600 are left alone, while 300x800, whose short side is below 600, is doubled
    // to 600x1600.
    EXPECT_FALSE(upscaleIfNeeded(QImage(800, 800, QImage::Format_ARGB32)).has_value());
    EXPECT_FALSE(upscaleIfNeeded(QImage(600, 600, QImage::Format_ARGB32)).has_value());
    EXPECT_EQ(upscaleIfNeeded(QImage(300, 800, QImage::Format_ARGB32))->size(), QSize(600, 1600));

    // 200x100 is enlarged 3.5 times to 700x350, and 250x250 keeps its size.
    EXPECT_EQ(enhanceImage(QImage(200, 100, QImage::Format_ARGB32)).size(), QSize(700, 350));
    EXPECT_EQ(enhanceImage(QImage(250, 250, QImage::Format_ARGB32)).size(), QSize(250, 250));

    // Frame width: 5 % of the mean side, within 4..20.
    EXPECT_EQ(addBackground(QImage(100, 100, QImage::Format_ARGB32), true).size(), QSize(110, 110));
    EXPECT_EQ(addBackground(QImage(40, 40, QImage::Format_ARGB32), true).size(), QSize(48, 48));
    EXPECT_EQ(addBackground(QImage(1000, 600, QImage::Format_ARGB32), true).size(), QSize(1040, 640));

    // Every pixel gets its own colour, so the crop's origin can be read from its first pixel.
    QImage grid(10, 6, QImage::Format_ARGB32);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            grid.setPixel(x, y, qRgba(x * 20, y * 40, 0, 255));
    const std::optional<QImage> crop = cropCenter(grid);
    ASSERT_TRUE(crop);
    // The crop keeps 75 % of each side. Its first pixel equals grid pixel (1, 0), so the left
    // offset is (10 - 8) / 2 = 1 and the top offset is 0.
    EXPECT_EQ(crop->size(), QSize(8, 5)); // 7.5 rounds up, 4.5 rounds up
    EXPECT_EQ(crop->pixel(0, 0), grid.pixel(1, 0));
}

TEST(DecoderImageOps, PixelRules)
{
    QImage img(2, 1, QImage::Format_ARGB32);
    img.setPixelColor(0, 0, QColor(10, 100, 200, 29)); // transparent by the 30 rule
    img.setPixelColor(1, 0, QColor(10, 100, 200, 30)); // opaque by the 30 rule
    // Pixels with alpha below 30 are left as they are. The others get each colour channel replaced
    // by 255 minus its value, with alpha kept.
    const QImage inv = invertImage(img);
    EXPECT_EQ(inv.pixelColor(0, 0), QColor(10, 100, 200, 29));
    EXPECT_EQ(inv.pixelColor(1, 0), QColor(245, 155, 55, 30));

    // Compositing: half-transparent red over white and over black, frame in the fill colour.
    QImage half(4, 4, QImage::Format_ARGB32);
    half.fill(QColor(255, 0, 0, 128));
    // Alpha 128 over white keeps red at 255 and gives green and blue 255 * (1 - 128/255) = 127.
    // Over black, red becomes 128. A 4x4 image gets the minimum 4-pixel frame, so (0, 0) lies in
    // the frame and (5, 5) in the picture.
    const QImage onWhite = addBackground(half, true);
    const QImage onBlack = addBackground(half, false);
    EXPECT_EQ(onWhite.pixelColor(0, 0), QColor(255, 255, 255, 255));
    EXPECT_EQ(onBlack.pixelColor(0, 0), QColor(0, 0, 0, 255));
    EXPECT_EQ(onWhite.pixelColor(5, 5), QColor(255, 127, 127, 255));
    EXPECT_EQ(onBlack.pixelColor(5, 5), QColor(128, 0, 0, 255));

    // Enhancement: grey, then contrast 1.5 around the middle; alpha kept.
    QImage grey(1, 3, QImage::Format_ARGB32);
    grey.setPixelColor(0, 0, QColor(255, 255, 255, 200));
    grey.setPixelColor(0, 1, QColor(100, 100, 100, 255));
    grey.setPixelColor(0, 2, QColor(255, 0, 0, 255)); // grey value 76
    // Scaling to 300x900 keeps the image at its size through enhanceImage, and each original pixel
    // becomes a 300-row band, sampled at rows 0, 300 and 600.
    const QImage e = enhanceImage(grey.scaled(300, 900));
    // Pure white stays white after the contrast step, and its alpha of 200 is kept.
    EXPECT_EQ(e.pixelColor(0, 0), QColor(255, 255, 255, 200));
    EXPECT_EQ(e.pixelColor(0, 300), QColor(86, 86, 86, 255)); // 0.5 + 1.5 (100/255 - 0.5) = 0.338
    EXPECT_EQ(e.pixelColor(0, 600), QColor(50, 50, 50, 255)); // 0.5 + 1.5 (76/255 - 0.5) = 0.197

    // Rotations are true quarter turns.
    QImage r(3, 2, QImage::Format_ARGB32);
    for (int i = 0; i < 6; ++i)
        r.setPixel(i % 3, i / 3, qRgba(i * 40, 0, 0, 255));
    // A 3x2 image turns into 2x3.
    EXPECT_EQ(rotate(r, 90).size(), QSize(2, 3));
    EXPECT_EQ(rotate(r, 90).pixel(1, 0), r.pixel(0, 0)); // clockwise: top-left goes to top-right
    // A turn of 90 then 270 gives back the image, and two turns of 90 equal one of 180.
    EXPECT_EQ(rotate(rotate(r, 90), 270), r);
    EXPECT_EQ(rotate(rotate(r, 90), 90), rotate(r, 180));
}

TEST(DecoderBackground, JudgedFromBordersOrFromTheFinderCorner)
{
    QImage white(100, 100, QImage::Format_ARGB32);
    white.fill(QColor(250, 250, 250));
    EXPECT_EQ(detectOptimalBackground(white), BgType::white);
    QImage mid(100, 100, QImage::Format_ARGB32);
    // The test is strictly greater than 0.5, so a luminance of 0.498 counts as black.
    mid.fill(QColor(127, 127, 127)); // luminance 0.498: not above 0.5
    EXPECT_EQ(detectOptimalBackground(mid), BgType::black);

    // All transparent: nothing counted in the corner either, so white.
    QImage clear(100, 100, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    // With no pixel counted anywhere, the judgment falls back to white.
    EXPECT_EQ(detectOptimalBackground(clear), BgType::white);
    // Transparent borders with a light top-left corner square: black.
    QImage corner = clear;
    for (int y = 2; y < 12; ++y)
        for (int x = 2; x < 12; ++x)
            corner.setPixelColor(x, y, Qt::white);
    // With transparent borders the judgment comes from the top-left finder corner, where a light
    // square means a light code and so a black background.
    EXPECT_EQ(detectFromQRContent(corner), BgType::black);
    EXPECT_EQ(detectOptimalBackground(corner), BgType::black);
}

TEST(DecoderPipeline, SmallLargeAndRotatedCodes)
{
    const QString payload = QStringLiteral("sizes and turns");
    // A thumbnail: 2 pixels per module.
    EXPECT_EQ(decodeBytes(pngBytes(drawQr(payload, QrDrawing{2, 4}))), payload);
    // A big picture, over the 1600 cap.
    const QImage big = drawQr(payload, QrDrawing{90, 4});
    ASSERT_GT(big.width(), 1600);
    EXPECT_EQ(decodeBytes(pngBytes(big)), payload);
    // A code in a wide screenshot with margins.
    QImage shot(1900, 700, QImage::Format_ARGB32);
    shot.fill(qRgb(240, 240, 240));
    // A small code placed off-centre in a wide light-grey screenshot.
    blit(shot, drawQr(payload, QrDrawing{5, 4}), 1200, 300);
    EXPECT_EQ(decodeBytes(pngBytes(shot)), payload);

    const QImage base = loaded(drawQr(payload, QrDrawing{6, 4}));
    for (int angle : {90, 180, 270})
        EXPECT_EQ(decodeBytes(pngBytes(rotate(base, angle))), payload) << angle;
    // A 30-degree tilt drawn centred on white tests an angle that is not a quarter turn.
    QImage tilted(600, 600, QImage::Format_ARGB32);
    tilted.fill(Qt::white);
    {
        QPainter p(&tilted);
        p.translate(300, 300);
        p.rotate(30);
        p.drawImage(-base.width() / 2, -base.height() / 2, base);
    }
    EXPECT_EQ(decodeBytes(pngBytes(tilted)), payload);
}

TEST(DecoderPipeline, SeveralCodesInOnePicture)
{
    const QString a = QStringLiteral("first code");
    const QString b = QStringLiteral("second code, a little longer");
    const QImage qa = drawQr(a, QrDrawing{6, 4});
    const QImage qb = drawQr(b, QrDrawing{6, 4});
    QImage sheet(qa.width() + qb.width() + 60, std::max(qa.height(), qb.height()) + 40, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    blit(sheet, qa, 20, 20);
    blit(sheet, qb, qa.width() + 40, 20);
    const QStringList both = decodeAll(pngBytes(sheet));
    // The texts are compared as a set because their order is not fixed, and the size check rules
    // out duplicates.
    EXPECT_EQ(std::set<QString>(both.begin(), both.end()), (std::set<QString>{a, b}));
    EXPECT_EQ(both.size(), 2);

    QImage twice = sheet;
    twice.fill(Qt::white);
    blit(twice, qa, 20, 20);
    blit(twice, qa, qa.width() + 40, 20);
    // Two copies of the same code give one entry.
    EXPECT_EQ(decodeAll(pngBytes(twice)), QStringList{a});
}

TEST(DecoderPipeline, MultiFallsBackToTheLadder)
{
    const QString payload = QStringLiteral("only the ladder reads me");
    const QByteArray png = pngBytes(drawQr(payload, QrDrawing{8, 4, qRgba(235, 235, 235, 255), qRgba(25, 25, 40, 255)}));
    // The multi-code reader alone finds nothing in a light-on-dark code. decodeAll then falls back
    // to the single-code ladder.
    EXPECT_TRUE(QRDecoderCore::decodeMultiSync(png).isEmpty());
    EXPECT_EQ(decodeAll(png), QStringList{payload});
}

TEST(DecoderPipeline, NothingToReadGivesNothing)
{
    const QByteArray junk("this is not an image at all");
    EXPECT_EQ(decodeBytes(junk), std::nullopt);
    EXPECT_TRUE(decodeAll(junk).isEmpty());
    // Junk bytes and empty bytes both give nothing.
    EXPECT_EQ(decodeBytes(QByteArray()), std::nullopt);
    // A picture without a code walks the whole ladder: 16 images at most.
    QImage blank(300, 200, QImage::Format_ARGB32);
    blank.fill(Qt::white);
    int tries = 0;
    // The attempt number is not needed, so nullptr is passed; the third argument counts the images
    // tried, 16 when every rung fails.
    EXPECT_EQ(tryDecodeWithSmartBackground(blank, nullptr, &tries), std::nullopt);
    EXPECT_EQ(tries, 16);
    EXPECT_TRUE(decodeAll(pngBytes(blank)).isEmpty());
    // A path that does not exist gives nothing.
    EXPECT_EQ(QCoro::waitFor(decodeFromPath(QStringLiteral("/nonexistent/lumora/code.png"))), std::nullopt);
}

TEST(DecoderPipeline, DecodesFromAFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("code.png"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pngBytes(drawQr(QStringLiteral("from a file"))));
    f.close();
    EXPECT_EQ(QCoro::waitFor(decodeFromPath(path)), QStringLiteral("from a file"));
}

// decodeText gets the reader's text and the raw byte segments, and chooses between them.
TEST(DecoderText, RepairOfTheSingleReadersText)
{
    const QString e = QString(QChar(0xE9));
    // UTF-8 read as Latin-1 characters comes back repaired.
    EXPECT_EQ(decodeText(QString::fromLatin1("caf\xC3\xA9"), QByteArray("caf\xC3\xA9")), QStringLiteral("caf") + e);
    // Genuine Latin-1 (the byte E9) stays as the reader returned it.
    EXPECT_EQ(decodeText(QStringLiteral("caf") + e, QByteArray("caf\xE9")), QStringLiteral("caf") + e);
    // Characters above U+00FF stay.
    EXPECT_EQ(decodeText(QStringLiteral("日本"), QByteArray()), QStringLiteral("日本"));
    // Replacement characters: the byte segments hold the truth.
    const QString broken = QStringLiteral("bad ") + QChar(QChar::ReplacementCharacter) + QStringLiteral("日");
    // When the text holds replacement characters it is rebuilt from the bytes. Bytes that are not
    // valid UTF-8 are read as Latin-1, and with no bytes the text is kept.
    EXPECT_EQ(decodeText(broken, QByteArray("ok \xE2\x9C\x93")), QStringLiteral("ok ✓"));
    EXPECT_EQ(decodeText(broken, QByteArray("ok \xE9")), QStringLiteral("ok ") + e);
    EXPECT_EQ(decodeText(broken, QByteArray()), broken);
}

TEST(DecoderText, TextOfMultiReaderResults)
{
    // zlText prefers the trimmed bytes. When they are not valid UTF-8, blank or empty, the
    // reader's trimmed text is used.
    EXPECT_EQ(zlText(QStringLiteral("reader"), QByteArray("  bytes ")), QStringLiteral("bytes"));
    EXPECT_EQ(zlText(QStringLiteral(" reader "), QByteArray("\xE9t\xE9")), QStringLiteral("reader"));
    EXPECT_EQ(zlText(QStringLiteral(" reader "), QByteArray("   ")), QStringLiteral("reader"));
    EXPECT_EQ(zlText(QStringLiteral(" reader "), QByteArray()), QStringLiteral("reader"));
}

TEST(DecoderText, NonAsciiPayloadsEndToEnd)
{
    const QString e = QString(QChar(0xE9));
    const QString utf8Payload = QStringLiteral("caf") + e + QStringLiteral(" ✓");
    EXPECT_EQ(decodeBytes(pngBytes(drawQr(utf8Payload))), utf8Payload);
    EXPECT_EQ(decodeAll(pngBytes(drawQr(utf8Payload))), QStringList{utf8Payload});
    // The same letter written as one ISO-8859-1 byte.
    EXPECT_EQ(decodeBytes(pngBytes(drawQrBytes(QByteArray("caf\xE9")))), QStringLiteral("caf") + e);
}

namespace {

// Peak resident memory of this process in kB; the peak is reset first when the
// kernel allows it, so the figure covers what happens after the reset.
qint64 peakRssKb()
{
    // VmHWM in /proc/self/status is the peak resident size, and -1 is returned where that file
    // cannot be read. The line reads like "VmHWM:  1234 kB", so the first token after the label is
    // the number.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

bool resetPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Writing "5" to clear_refs resets the peak. Success means the one byte was written.
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace

TEST(DecoderMend, DecompressionBombGivesNothingWithoutGrowingMemory)
{
    // The generator is sound: a small complete picture of the same kind decodes.
    const std::optional<QImage> sample = readImage(pngBomb(300, 200));
    ASSERT_TRUE(sample.has_value());
    EXPECT_EQ(sample->size(), QSize(300, 200));

    // The first image claims a huge size with no data behind it. The second holds 81 megapixels of
    // highly compressible real data.
    const QByteArray tiny = pngDeclaring(100000, 100000); // 10^10 pixels declared in a few hundred bytes
    const QByteArray bomb = pngBomb(9000, 9000); // 81 megapixels of real data in about 1 MB
    ASSERT_LT(tiny.size(), 2000);
    ASSERT_LT(bomb.size(), 2 * 1024 * 1024);
    // The reset comes before the first reading, so the difference covers only the two decodes.
    const bool canReset = resetPeakRss();
    const qint64 before = peakRssKb();
    for (const QByteArray& bytes : {tiny, bomb}) {
        EXPECT_EQ(decodeBytes(bytes), std::nullopt);
        EXPECT_TRUE(decodeAll(bytes).isEmpty());
    }
    const qint64 after = peakRssKb();
    // A reading of 0 or less means /proc could not be read. Without a reset the peak may come from
    // earlier tests, so the growth check is skipped.
    ASSERT_GT(before, 0);
    if (!canReset)
        GTEST_SKIP() << "peak memory cannot be reset here";
    // Memory may grow by at most 64 MB, far less than 81 megapixels would need once decoded.
    EXPECT_LT(after - before, 64 * 1024) << "peak memory grew by " << (after - before) << " kB";
}

TEST(DecoderMend, OversizedFilesAreNotRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.png"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pngBytes(drawQr(QStringLiteral("hidden behind the cap"))));
    // The head is still a valid PNG, so only the size over kMaxEncodedBytes can stop the read.
    ASSERT_TRUE(f.resize(QRDecoderCore::kMaxEncodedBytes + 1)); // sparse tail
    f.close();
    EXPECT_EQ(QCoro::waitFor(decodeFromPath(path)), std::nullopt);
}

} // namespace lumora_test_unit_reader_qr_decoder_test
