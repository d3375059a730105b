/*
 * Tests the QR template thumbnail and its static helpers. These cover the style key that names a
 * rendered look, the number text inside that key, the shared cache of live renders, and the choice
 * between a stored picture file and a live render. Renders and file reads run as tasks: tests
 * block on them with waitForTask or poll the widget's showing() state. The fixture clears the live
 * cache both before and after each test, because the cache is static and shared by every preview.
 */
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "support/event_wait.h"
#include "support/png_bytes.h"
#include "support/temp_data_folder.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"
#include "widgets/common/qr_template_preview.h"

namespace lumora_test_gui_shell_template_preview_test {

namespace {

// Makes a square PNG of one solid colour. A 32 px square gives a different byte count from the
// default 16 px one.
QByteArray png(QColor color, int side = 16)
{
    return solidPng(QSize(side, side), color);
}

// Default options that differ only in scale. Each distinct scale gives a distinct key, which is
// how the cache test fills the cache.
QRStyleOptions withScale(double scale)
{
    QRStyleOptions o;
    o.size.scale = scale;
    return o;
}

class TemplatePreviewTest : public DataFolderTest {
protected:
    TemplatePreviewTest() { QRTemplatePreview::clearLiveCacheForTesting(); }
    ~TemplatePreviewTest() override { QRTemplatePreview::clearLiveCacheForTesting(); }

    // Polls until the preview reports the expected source.
    static void waitFor(QRTemplatePreview& preview, QRTemplatePreview::Showing showing)
    {
        LUMORA_WAIT_EQ(preview.showing(), showing);
    }
};

TEST(TemplatePreviewKey, DefaultStyleKeyAndNumberForms)
{
    // The key is a list of fields joined by underscores. The default options give exactly this
    // string.
    EXPECT_EQ(QRTemplatePreview::styleKey(QRStyleOptions()),
              "4278190080_4294967295_square_square_square_none_null_null_null_0.8_1.0_0.0_1.2_square_null_0.2_none");

    // Whole numbers keep a trailing ".0". Fractions use the shortest form that reads back to the
    // same double, so 0.1 + 0.2 gives 0.30000000000000004. Very large values use exponent form.
    const std::pair<double, const char*> numbers[] = {
        {1.0, "1.0"},   {0.0, "0.0"},   {0.8, "0.8"},     {0.1 + 0.2, "0.30000000000000004"},
        {-2.0, "-2.0"}, {1.25, "1.25"}, {100.0, "100.0"}, {1e21, "1e+21"},
    };
    for (const auto& [value, text] : numbers)
        EXPECT_EQ(QRTemplatePreview::numberText(value), QString::fromLatin1(text)) << value;

    // Frame colour, overlay colour and shape, box shape, centre-icon background and centre-icon
    // size are all changed. Only the key's opening and closing fields are checked.
    QRStyleOptions o;
    o.colors.frameColor = 0xFF112233;
    o.colors.overlay = 0x80FFFFFF;
    o.colors.overlayShape = QROverlayShape::circle;
    o.size.boxShape = QRBoxShape::circle;
    o.centerIconBg = 0xFFFFFFFF;
    o.centerIconSize = 0.25;
    const QString key = QRTemplatePreview::styleKey(o);
    EXPECT_TRUE(key.startsWith("4278190080_4294967295_circle_square_square_circle_4279312947_null_2164260863_"))
        << key.toStdString();
    EXPECT_TRUE(key.endsWith("_square_4294967295_0.25_none")) << key.toStdString();
}

TEST(TemplatePreviewKey, KeyIgnoresWhatDoesNotChangeThePicture)
{
    QRStyleOptions a;
    QRStyleOptions b = a;
    // Version, error correction, box size and crop rectangle do not enter the key, so options
    // differing only in these share one cached render. Scale does change the key.
    b.qrOptions.version = 10;
    b.qrOptions.errorCorrectionLevel = 2;
    b.size.boxSize = 12;
    b.bgCropRect = QRectF(0.1, 0.1, 0.5, 0.5);
    EXPECT_EQ(QRTemplatePreview::styleKey(a), QRTemplatePreview::styleKey(b));
    EXPECT_NE(QRTemplatePreview::styleKey(a), QRTemplatePreview::styleKey(withScale(0.7)));
}

TEST(TemplatePreviewKey, CentreIconSignatureCoversEveryByte)
{
    QRStyleOptions none;
    QRStyleOptions empty;
    empty.centerIconBytes = QByteArray();
    EXPECT_TRUE(QRTemplatePreview::styleKey(none).endsWith("_none"));
    // Unset bytes and an explicitly empty array both give the "_none" ending.
    EXPECT_EQ(QRTemplatePreview::styleKey(none), QRTemplatePreview::styleKey(empty));

    // Same length, same first, middle and last bytes, different inside: different pictures, different keys.
    QRStyleOptions a;
    // Both strings are 11 bytes and share 'A' at index 0, 'M' at index 5 and 'Z' at index 10.
    a.centerIconBytes = QByteArray("A1234M6789Z");
    QRStyleOptions b;
    b.centerIconBytes = QByteArray("A9999M9999Z");
    EXPECT_NE(QRTemplatePreview::styleKey(a), QRTemplatePreview::styleKey(b));
    QRStyleOptions c;
    c.centerIconBytes = QByteArray("A1234M6789Z");
    // The same bytes give the same key.
    EXPECT_EQ(QRTemplatePreview::styleKey(a), QRTemplatePreview::styleKey(c));
    // The signature starts with the byte count.
    EXPECT_TRUE(QRTemplatePreview::styleKey(a).section('_', 16, 16) == "11")
        << QRTemplatePreview::styleKey(a).toStdString();
}

TEST_F(TemplatePreviewTest, LiveRendersAreCachedAndTheOldestInsertedGoesFirst)
{
    const std::optional<QByteArray> first = waitForTask(QRTemplatePreview::liveStyledPreview(withScale(0.5)));
    ASSERT_TRUE(first.has_value());
    QImage decoded;
    // The render's bytes are a picture QImage can decode.
    ASSERT_TRUE(decoded.loadFromData(*first));
    EXPECT_EQ(QRTemplatePreview::liveCacheSize(), 1);
    // A hit gives the same bytes.
    EXPECT_EQ(waitForTask(QRTemplatePreview::liveStyledPreview(withScale(0.5))), first);
    EXPECT_EQ(QRTemplatePreview::liveCacheSize(), 1);

    // Fills the remaining slots with scales 0.501, 0.502 and so on, one new key each.
    for (int i = 1; i < QRTemplatePreview::kLiveCacheCapacity; ++i)
        ASSERT_TRUE(waitForTask(QRTemplatePreview::liveStyledPreview(withScale(0.5 + i * 0.001))).has_value());
    EXPECT_EQ(QRTemplatePreview::liveCacheSize(), QRTemplatePreview::kLiveCacheCapacity);
    // Used again just now, yet still the first inserted: it is the one dropped.
    waitForTask(QRTemplatePreview::liveStyledPreview(withScale(0.5)));
    waitForTask(QRTemplatePreview::liveStyledPreview(withScale(0.9)));
    EXPECT_EQ(QRTemplatePreview::liveCacheSize(), QRTemplatePreview::kLiveCacheCapacity);
    // The cache drops the oldest inserted entry, not the least recently used: the hit on 0.5 did
    // not save it.
    EXPECT_FALSE(QRTemplatePreview::liveCacheContains(QRTemplatePreview::styleKey(withScale(0.5))));
    EXPECT_TRUE(QRTemplatePreview::liveCacheContains(QRTemplatePreview::styleKey(withScale(0.501))));
    EXPECT_TRUE(QRTemplatePreview::liveCacheContains(QRTemplatePreview::styleKey(withScale(0.9))));
}

TEST_F(TemplatePreviewTest, ThumbnailChoosesStoredPictureOrLiveRender)
{
    // Three files in the data folder, plus a path that is never written.
    const QString stored = data.writeDocument("tpl/preview.png", png(Qt::red));
    const QString background = data.writeDocument("tpl/background.png", png(Qt::green));
    const QString broken = data.writeDocument("tpl/broken.png", QByteArray("not an image"));
    const QString missing = data.documents() + "/tpl/missing.png";

    {
        // A readable stored preview shows once read and decoded on a worker.
        QRTemplatePreview preview(stored, background, QRStyleOptions(), 24, 8);
        waitFor(preview, QRTemplatePreview::Showing::storedPicture);
        EXPECT_EQ(preview.showing(), QRTemplatePreview::Showing::storedPicture);
        EXPECT_EQ(preview.shownImage().pixelColor(0, 0), QColor(Qt::red));
    }
    {
        // No preview path: the background picture.
        QRTemplatePreview preview(std::nullopt, background, QRStyleOptions(), 24, 8);
        waitFor(preview, QRTemplatePreview::Showing::storedPicture);
        EXPECT_EQ(preview.showing(), QRTemplatePreview::Showing::storedPicture);
        EXPECT_EQ(preview.shownImage().pixelColor(0, 0), QColor(Qt::green));
    }
    {
        // A preview path whose file is missing does not fall back to the background: live render.
        QRTemplatePreview preview(missing, background, QRStyleOptions(), 24, 8);
        // Right after construction a missing file shows nothing stored. The live render then
        // arrives on a worker.
        EXPECT_NE(preview.showing(), QRTemplatePreview::Showing::storedPicture);
        waitFor(preview, QRTemplatePreview::Showing::livePreview);
        EXPECT_EQ(preview.showing(), QRTemplatePreview::Showing::livePreview);
    }
    {
        // A stored file that is no picture gives the live render too.
        QRTemplatePreview preview(broken, std::nullopt, withScale(0.6), 24, 8);
        EXPECT_NE(preview.showing(), QRTemplatePreview::Showing::storedPicture);
        waitFor(preview, QRTemplatePreview::Showing::livePreview);
        EXPECT_EQ(preview.showing(), QRTemplatePreview::Showing::livePreview);
        // The live render produced an image.
        EXPECT_FALSE(preview.shownImage().isNull());
    }
    {
        // A style alone always renders, and the render comes from the shared cache.
        QRTemplatePreview preview(withScale(0.6), 24, 8);
        EXPECT_EQ(preview.showing(), QRTemplatePreview::Showing::livePreview);
    }
}

TEST_F(TemplatePreviewTest, APictureRewrittenAtItsPathIsReadAgain)
{
    // Clears the picture cache so the first read comes from disk.
    QRTemplatePreview::clearPictureCacheForTesting();
    const QSize size(8, 8);
    // Reads a thumbnail, expects it to come from the stored file, and returns the top-left colour.
    // A null image returns an invalid QColor, which fails the comparison.
    const auto shownColour = [&](const QString& path) {
        const QRTemplatePreview::Thumbnail shown =
            waitForTask(QRTemplatePreview::thumbnail(path, std::nullopt, QRStyleOptions(), size));
        EXPECT_EQ(shown.showing, QRTemplatePreview::Showing::storedPicture);
        return shown.image.isNull() ? QColor() : shown.image.pixelColor(0, 0);
    };
    // Opens the file for writing and sets its modification time. Returns false if either step
    // fails.
    const auto setWritten = [](const QString& file, const QDateTime& at) {
        QFile f(file);
        return f.open(QIODevice::ReadWrite) && f.setFileTime(at, QFileDevice::FileModificationTime);
    };
    const QString path = data.writeDocument("tpl/rewritten.png", png(Qt::red));
    // The first write's time is kept so it can be put back after a rewrite.
    const QDateTime written = QFileInfo(path).lastModified();
    EXPECT_EQ(shownColour(path), QColor(Qt::red));

    // Rewritten with another byte count, its time put back: the size tells.
    data.writeDocument("tpl/rewritten.png", png(Qt::blue, 32));
    // With the time restored, only the new byte count shows the file has changed.
    ASSERT_TRUE(setWritten(path, written));
    EXPECT_EQ(shownColour(path), QColor(Qt::blue));

    // Rewritten with as many bytes, a second later: the time tells.
    const QByteArray green = png(Qt::green, 32);
    // Both PNGs have the same size, so only the later time can reveal the change.
    ASSERT_EQ(green.size(), png(Qt::blue, 32).size());
    data.writeDocument("tpl/rewritten.png", green);
    ASSERT_TRUE(setWritten(path, written.addSecs(1)));
    EXPECT_EQ(shownColour(path), QColor(Qt::green));
    // The lookup without a task returns the green thumbnail stored by the last read.
    const std::optional<QRTemplatePreview::Thumbnail> cached =
        QRTemplatePreview::cachedThumbnail(path, std::nullopt, QRStyleOptions(), size);
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->image.pixelColor(0, 0), QColor(Qt::green));
}

} // namespace

} // namespace lumora_test_gui_shell_template_preview_test
