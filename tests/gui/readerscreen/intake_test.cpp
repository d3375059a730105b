/*
 * Tests the ways a picture reaches the reader and the widgets that take it in. The file chooser is
 * swapped for a coroutine stub, and the real file dialog is awaited as a task; test files go under
 * the fixture's data folder. The drop zone is fed synthetic drag events, and its handler is
 * awaited with waitUntil. The picker area is checked for taps, the busy sweep, the chip's
 * placement, background decoding and contrast. The file size limit and the smsto link rewrite are
 * checked as stand-alone units.
 */
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "platform/platform_image_picker.h"
#include "reader_test_support.h"
#include "support/color_contrast.h"
#include "support/ui_window.h"
#include "support/wait_for_task.h"
#include "widgets/reader/desktop_image_drop_zone.h"
#include "widgets/reader/picker_area.h"
#include "widgets/reader/qr_result_links.h"

namespace lumora_test_gui_readerscreen_intake_test {

namespace {

// The data folder and helpers such as pngBytes, qrImage, waitUntil and settle come from
// ReaderTest; the fixture adds nothing.
class IntakeTest : public ReaderTest { };

// Returns the full path that writeDocument reports, which tests then hand to the chooser stub or
// turn into drop URLs.
QString writeFile(const TempDataFolder& data, const QString& name, const QByteArray& bytes)
{
    return data.writeDocument(QStringLiteral("in/") + name, bytes);
}

// chooseWithDialog returns a task, not the dialog, so the dialog is found by scanning the visible
// top-level widgets. It is null until the dialog appears, which is why callers poll with
// waitUntil.
QFileDialog* openDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

TEST_F(IntakeTest, PickerReadsTheFileTheChooserGives)
{
    const QByteArray png = pngBytes(qrImage(QStringLiteral("hello")));
    const QString path = writeFile(data, QStringLiteral("code one.png"), png);
    QString chosen = path;
    // The stub captures chosen by reference, so reassigning it later redirects the same chooser
    // without installing a new one.
    PlatformImagePicker::setFileChooser(
        [&chosen](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return chosen; });
    // The name is the file name alone, space kept, and the bytes are the file's bytes unchanged.
    const std::optional<PlatformImageResult> picked = waitForTask(PlatformImagePicker::pickImage());
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->bytes, png);
    EXPECT_EQ(picked->name, QStringLiteral("code one.png"));

    // This path was never written, so the read fails and pickImage yields nullopt rather than
    // empty bytes.
    chosen = data.documents() + QStringLiteral("/in/missing.png");
    EXPECT_FALSE(waitForTask(PlatformImagePicker::pickImage())) << "an unreadable file gives nothing";

    // A chooser that yields nullopt plays the part of a cancelled dialog.
    PlatformImagePicker::setFileChooser(
        [](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    EXPECT_FALSE(waitForTask(PlatformImagePicker::pickImage())) << "a cancelled dialog gives nothing";
}

TEST_F(IntakeTest, FileDialogIsOpenedWithoutBlockingAndAwaited)
{
    const QString path = writeFile(data, QStringLiteral("pick.png"), pngBytes(qrImage(QStringLiteral("x"))));
    HostWindow host;

    // Accepted: the chosen path comes back.
    std::optional<std::optional<QString>> outcome;
    // The outer optional stays empty until the dialog closes. The inner one tells an accept (a
    // path) from a reject (nullopt).
    auto run = [&outcome](QWidget* parent) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> choosing = PlatformImagePicker::chooseWithDialog(parent);
        outcome = co_await std::move(choosing);
    };
    // run starts at once and suspends inside chooseWithDialog. outcome is written only when the
    // dialog finishes, while waitUntil keeps the event loop turning.
    run(host.window());
    ASSERT_TRUE(waitUntil([] { return openDialog() != nullptr; }));
    QFileDialog* dialog = openDialog();
    EXPECT_FALSE(outcome.has_value()) << "the call waits for the dialog without a nested loop";
    // startsWith checks only the leading image list, so further extensions after webp would still
    // pass.
    EXPECT_TRUE(
        dialog->nameFilters().join(' ').startsWith(QStringLiteral("images (*.jpg *.jpeg *.png *.gif *.bmp *.webp")));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    dialog->selectFile(path);
    // accept is virtual, so calling it through QDialog still runs the file dialog's own accept.
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->has_value());
    // Canonical paths are compared so that a symlinked or differently spelled temporary folder
    // still matches.
    EXPECT_EQ(QFileInfo(**outcome).canonicalFilePath(), QFileInfo(path).canonicalFilePath());

    // Rejected: nothing.
    outcome.reset();
    // outcome was reset just before this, so the wait below sees only this second dialog's result.
    run(host.window());
    ASSERT_TRUE(waitUntil([] { return openDialog() != nullptr; }));
    openDialog()->reject();
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->has_value());
}

// firstImagePath looks at the extension alone and returns the first qualifying URL in drop order.
TEST_F(IntakeTest, DropTakesTheFirstImageFileByItsExtension)
{
    struct Case {
        QStringList files;
        QString expected; // empty: nothing qualifies
    };
    // "archive.png.zip" ends in .zip and is skipped, so "b.webp" wins before "c.gif". "PHOTO.JPG"
    // shows that case is ignored. In "dir.jpg/readme" the .jpg belongs to a folder, so nothing
    // qualifies.
    const Case cases[] = {
        {{"/tmp/notes.txt", "/tmp/code.png"}, "/tmp/code.png"},
        {{"/tmp/report.pdf"}, ""},
        {{"/tmp/PHOTO.JPG"}, "/tmp/PHOTO.JPG"},
        {{"/tmp/archive.png.zip", "/tmp/b.webp", "/tmp/c.gif"}, "/tmp/b.webp"},
        {{"/tmp/dir.jpg/readme"}, ""},
    };
    for (const Case& c : cases) {
        QList<QUrl> urls;
        for (const QString& f : c.files)
            urls << QUrl::fromLocalFile(f);
        const std::optional<QString> got = DesktopImageDropZone::firstImagePath(urls);
        // value_or maps nullopt to an empty QString, so a case that expects nothing compares equal
        // to "".
        EXPECT_EQ(got.value_or(QString()), c.expected) << c.files.join(',').toStdString();
    }
    // A link to a web picture is not a local file.
    EXPECT_FALSE(DesktopImageDropZone::firstImagePath({QUrl(QStringLiteral("https://example.com/a.png"))}));
}

TEST_F(IntakeTest, DroppedFileIsReadAndHandedOverWithItsLocalName)
{
    const QByteArray png = pngBytes(qrImage(QStringLiteral("dropped")));
    const QString text = writeFile(data, QStringLiteral("read me.txt"), "not an image");
    const QString image = writeFile(data, QStringLiteral("Scan 01.PNG"), png);

    QByteArray gotBytes;
    QString gotName;
    int calls = 0;
    auto* body = new QWidget();
    // The handler records what it was given and counts its calls, so a second, unwanted delivery
    // would show up as calls == 2.
    DesktopImageDropZone zone(body, [&](PlatformImageResult dropped) -> QCoro::Task<> {
        gotBytes = dropped.bytes;
        gotName = dropped.name;
        ++calls;
        co_return;
    });
    zone.resize(400, 300);
    zone.show();

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(text), QUrl::fromLocalFile(image)});
    // The drag is accepted because the list holds an image, even though its first entry is a text
    // file. Hovering also reveals the dropHint child.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&zone, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(zone.isHovering());
    EXPECT_TRUE(zone.findChild<QWidget*>(QStringLiteral("dropHint"))->isVisible());

    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&zone, &drop);
    // Hovering ends as soon as the drop is handled, but the file is read later, hence the wait on
    // calls.
    EXPECT_FALSE(zone.isHovering());
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
    EXPECT_EQ(gotBytes, png);
    // The name is the local file name with its capitals and space kept.
    EXPECT_EQ(gotName, QStringLiteral("Scan 01.PNG"));

    // A drop of nothing usable and a drag that leaves: no call, no hint.
    QMimeData pdf;
    pdf.setUrls({QUrl::fromLocalFile(writeFile(data, QStringLiteral("a.pdf"), "%PDF"))});
    QDragEnterEvent enter2(QPoint(10, 10), Qt::CopyAction, &pdf, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&zone, &enter2);
    // The leave event must clear the hover state that the PDF's enter event may have set.
    QDragLeaveEvent leave;
    QApplication::sendEvent(&zone, &leave);
    EXPECT_FALSE(zone.isHovering());
    QDropEvent drop2(QPointF(10, 10), Qt::CopyAction, &pdf, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&zone, &drop2);
    // settle lets any queued work run before the count is checked to have stayed at 1.
    settle(20);
    EXPECT_EQ(calls, 1);
}

TEST_F(IntakeTest, PickerAreaTapsOnlyWhenIdleAndShowsTheSweepWhileBusy)
{
    QWidget window;
    window.resize(600, 700);
    auto* column = new QVBoxLayout(&window);
    auto* area = new PickerArea(PickerAreaMode::qr, &window);
    column->addWidget(area);
    column->addStretch();
    int taps = 0;
    area->setOnTap([&taps] { ++taps; });
    window.show();
    settle();
    // 0.4 × 700 = 280; the stretch below the area leaves the rest of the column empty.
    EXPECT_EQ(area->height(), 280) << "40 % of the window's height";
    // No camera on this desktop: the title offers the gallery only.
    EXPECT_EQ(area->placeholderTitle(), AppLocalizations::translate(QStringLiteral("fromGallery")));

    QTest::mouseClick(area, Qt::LeftButton, {}, area->rect().center());
    EXPECT_EQ(taps, 1);
    // A single call both shows the sweep and stops clicks from reaching the tap handler.
    area->setProcessing(true);
    EXPECT_TRUE(area->sweep()->isVisible());
    QTest::mouseClick(area, Qt::LeftButton, {}, area->rect().center());
    EXPECT_EQ(taps, 1) << "no tap while the owner is busy";
    area->setProcessing(false);
    EXPECT_FALSE(area->sweep()->isVisible());

    // setTitleKey takes a translation key, which the area translates for its title.
    area->setTitleKey(QStringLiteral("selectImage"));
    EXPECT_EQ(area->placeholderTitle(), AppLocalizations::translate(QStringLiteral("selectImage")));
    // The chip stays hidden until a handler is set with setOnNoBackground.
    EXPECT_FALSE(area->noBackgroundButton()->isVisible());
    int cleared = 0;
    area->setOnNoBackground([&cleared] { ++cleared; });
    EXPECT_TRUE(area->noBackgroundButton()->isVisible());
    QTest::mouseClick(area->noBackgroundButton(), Qt::LeftButton);
    EXPECT_EQ(cleared, 1);
    // The chip consumes its own click, so taps stays at 1.
    EXPECT_EQ(taps, 1) << "the chip's click is not a tap on the area";

    area->setImageBytes(pngBytes(qrImage(QStringLiteral("shown"))));
    EXPECT_TRUE(area->hasImage());
    // nullopt clears the picture.
    area->setImageBytes(std::nullopt);
    EXPECT_FALSE(area->hasImage());
}

// The picker area decodes each new picture once, away from the UI thread,
// straight at its preview size; the same bytes again decode nothing.
// "No Background" shows its whole text, 16 px from the area's lower corner at
// the reading start: the left, or the right in a right-to-left layout; also
// when it was set before the area was first shown.
TEST_F(IntakeTest, TheNoBackgroundChipIsWholeAndSitsAtTheLowerStartCorner)
{
    // Each direction gets a fresh window, so no layout state carries over from the first pass.
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QWidget window;
        window.setLayoutDirection(direction);
        window.resize(600, 700);
        auto* column = new QVBoxLayout(&window);
        auto* area = new PickerArea(PickerAreaMode::image, &window);
        column->addWidget(area);
        column->addStretch();
        area->setOnNoBackground([] {});
        window.show();
        settle();
        QPushButton* chip = area->noBackgroundButton();
        ASSERT_TRUE(chip->isVisible());
        // The label's room inside the pill holds the icon, the gap and the whole text.
        QStyleOptionButton option;
        option.initFrom(chip);
        option.text = chip->text();
        option.icon = chip->icon();
        option.iconSize = chip->iconSize();
        const QRect inner = chip->style()->subElementRect(QStyle::SE_PushButtonContents, &option, chip);
        EXPECT_GE(inner.width(), chip->iconSize().width() + 8 + chip->fontMetrics().horizontalAdvance(chip->text()))
            << (direction == Qt::RightToLeft ? "right to left" : "left to right");
        const QRect chipRect = chip->geometry();
        EXPECT_GT(chipRect.top(), area->height() / 2) << "at the lower edge";
        // Up to 32 px may separate the chip's bottom from the area's: the 16 px margin plus up to
        // 16 more.
        EXPECT_LE(area->height() - chipRect.bottom(), 16 + 16) << "16 px above the bottom of the framed area";
        if (direction == Qt::RightToLeft)
            EXPECT_GT(chipRect.left(), area->width() / 2) << "at the right in a right-to-left layout";
        else
            EXPECT_LT(chipRect.right(), area->width() / 2) << "at the left";
    }
}

TEST(PickerAreaPreview, ANewImageIsDecodedOnceAtPreviewSize)
{
    PickerArea area(PickerAreaMode::qr);
    QSignalSpy decoded(&area, &PickerArea::previewDecoded);
    // A 2:1 source scaled down keeps its aspect, so the preview is kMaxPreviewSide wide and half
    // that high.
    QImage big(6000, 3000, QImage::Format_RGB32);
    big.fill(Qt::darkCyan);
    const QByteArray bytes = pngBytes(big);
    // Four calls with identical bytes must start a single decode.
    for (int i = 0; i < 4; ++i)
        area.setImageBytes(bytes);
    EXPECT_TRUE(area.hasImage());
    ASSERT_TRUE(decoded.wait(60000));
    // Draining the queue lets any late second previewDecoded emission land in the spy before it is
    // counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(decoded.count(), 1);
    EXPECT_EQ(area.previewImage().size(), QSize(PickerArea::kMaxPreviewSide, PickerArea::kMaxPreviewSide / 2));

    // Bytes that decode to nothing still emit previewDecoded, after which the area holds no
    // picture.
    area.setImageBytes(QByteArray("no picture at all"));
    ASSERT_TRUE(decoded.wait(60000));
    EXPECT_FALSE(area.hasImage());
}

class PickerAreaThemeTest : public UiWindowTest { };

// A code saved without a background (black modules, transparent pixels) shows
// in the reader's picture on a light plate in either theme, as the code lists
// show it: on the dark theme's panel as it is, its modules would stand at
// about 1.1:1 against their ground.
TEST_F(PickerAreaThemeTest, ACodeSavedWithoutABackgroundShowsOnALightPlate)
{
    // Every pure white pixel becomes fully transparent, leaving black modules on nothing, as a
    // code saved without a background.
    QImage code = qrImage(QStringLiteral("on a plate")).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < code.height(); ++y)
        for (int x = 0; x < code.width(); ++x)
            if (code.pixel(x, y) == qRgb(255, 255, 255))
                code.setPixel(x, y, qRgba(255, 255, 255, 0));
    auto* area = new PickerArea(PickerAreaMode::qr);
    // Pushing the area into the window's navigator makes it paint with the window's theme, which
    // setDark switches.
    nav->pushAndForget(area);
    QSignalSpy decoded(area, &PickerArea::previewDecoded);
    area->setImageBytes(pngBytes(code));
    ASSERT_TRUE(decoded.wait(60000));
    ASSERT_TRUE(area->hasImage());
    for (const bool dark : {true, false}) {
        setDark(dark);
        QCoreApplication::processEvents();
        // Scaling to the area's logical size removes any device pixel ratio from the grab.
        const QImage grab = area->grab().toImage().scaled(area->size());
        // The middle of the picture: modules and the ground between them.
        const QRect middle(area->width() / 2 - 30, area->height() / 2 - 30, 60, 60);
        // 7.0 is far above the contrast of about 1.1 that the unplated dark panel would give.
        EXPECT_GE(ColorContrast::spread(grab, middle), 7.0) << (dark ? "dark" : "light");
    }
}

// A file over the decoder's size limit is not read: its bytes come back empty.
TEST(ImageIntakeLimit, FilesOverTheLimitAreLeftUnread)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngBytes(qrImage(QStringLiteral("inside"))));
    // One byte over kMaxFileBytes is the smallest size that must be refused.
    ASSERT_TRUE(file.resize(PlatformImagePicker::kMaxFileBytes + 1)); // sparse: no real disk use
    file.close();
    const std::optional<QByteArray> bytes = waitForTask(PlatformImagePicker::readFile(path));
    // An oversized file still yields a value, just with empty bytes, unlike a failed read.
    ASSERT_TRUE(bytes.has_value());
    EXPECT_TRUE(bytes->isEmpty());

    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Shrinking to 1000 bytes cuts the PNG short, yet all 1000 bytes come back: readFile checks
    // the size, not the content.
    ASSERT_TRUE(file.resize(1000));
    file.close();
    EXPECT_EQ(waitForTask(PlatformImagePicker::readFile(path)).value_or(QByteArray()).size(), 1000);
}

TEST(ReaderLinks, SmstoOpensAsAnSmsLink)
{
    // "smsto:number:message" becomes "sms:number?body=" with spaces percent-encoded, and an
    // upper-case scheme is accepted. An existing ?body, or a plain sms link, passes through
    // unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"smsto:+15550100", "sms:+15550100"},
        {"SMSTO:+15550100:see you at 5", "sms:+15550100?body=see%20you%20at%205"},
        {"smsto:+15550100?body=hi", "sms:+15550100?body=hi"},
        {"sms:+15550100", "sms:+15550100"},
    };
    for (const auto& [given, opened] : cases)
        EXPECT_EQ(waitForTask(QRResultLinks::resolve(QString::fromLatin1(given))), QString::fromLatin1(opened))
            << given;
}

} // namespace

} // namespace lumora_test_gui_readerscreen_intake_test
