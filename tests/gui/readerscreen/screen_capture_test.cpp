/*
 * Tests the desktop screen-scan path: mapping a selection on the region selector back to capture
 * pixels, the selector's drag, confirm and recapture behaviour, and the launcher that captures,
 * shows the selector and restores the window. It also tests the choice and arguments of the
 * platform capture command and the read-then-delete handling of capture files. Tests install their
 * own program locator or capturer, so no real screenshot tool runs. Tests that change DISPLAY and
 * WAYLAND_DISPLAY put the saved values back at their end.
 */
#include <QAbstractButton>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "core/app_paths.h"
#include "platform/screen_capture.h"
#include "reader_test_support.h"
#include "screens/reader/qr_reader_screen.h"
#include "support/scoped_override.h"
#include "support/wait_for_task.h"
#include "ui/overlay_host.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/reader/desktop_region_select_screen.h"
#include "widgets/reader/desktop_screen_capture.h"
#include "widgets/reader/screen_scan_launcher.h"

namespace lumora_test_gui_readerscreen_screen_capture_test {

namespace {

// Adds to the reader fixture the cleanup and the settle-time guard that the capture tests need.
class ScreenCaptureTest : public ReaderTest {
protected:
    void TearDown() override
    {
        // The locator is process-wide; clearing it before the base teardown keeps one test's fake
        // install list from steering the command choice of later tests.
        ScreenCapture::setProgramLocatorForTesting(nullptr);
        ReaderTest::TearDown();
    }

    // Restores DesktopScreenCapture::defaultSettle when the fixture is destroyed, so a test may
    // shorten the settle wait (the launcher test sets 1 ms) without the change outliving it.
    ScopedOverride<std::chrono::milliseconds> settleTime{DesktopScreenCapture::defaultSettle};
};

// A picture whose pixel at (x, y) encodes x and y, so a crop tells where it came from.
QImage coordinateImage(int w, int h)
{
    // RGB32 gives every pixel full opacity, so exact pixel comparisons still hold after PNG
    // encoding and cropping.
    QImage image(w, h, QImage::Format_RGB32);
    // Red holds x mod 256, green y mod 256 and blue the 256-pixel block of each; e.g. (611, 411)
    // gives red 99, green 155, blue 2*16+1 = 33. Below 4096 px on each side every pixel differs,
    // so a crop's corner pixels pin down its position.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + (y / 256)));
    return image;
}

// Pure geometry: displayRect fits the capture into the page, and cropRect turns a selection in
// page coordinates into image pixels with a margin, clipped to the image.
TEST_F(ScreenCaptureTest, SelectionMapsFromThePageToImagePixels)
{
    // A 1600x1000 capture on an 800x600 page is shown at half size, 100 px down.
    const QSize image(1600, 1000);
    const QSizeF page(800, 600);
    // Scale is min(800/1600, 600/1000) = 0.5, so the picture is 800x500, centred with (600 - 500)
    // / 2 = 50 px above and below.
    EXPECT_EQ(DesktopRegionSelectScreen::displayRect(image, page), QRectF(0, 50, 800, 500));

    struct Case {
        QRectF selection;
        std::optional<QRect> crop;
    };
    // Each crop subtracts the 50 px band, doubles, widens by 12 image pixels per side and clips to
    // 1600x1000; e.g. the first selection becomes (400, 200, 40, 40), then (388, 188, 64, 64).
    const Case cases[] = {
        // 20x20 logical pixels at half size: 40 image pixels plus 12 on each side.
        {QRectF(200, 150, 20, 20), QRect(388, 188, 64, 64)},
        // At the top-left corner the margin is cut by the image edge.
        {QRectF(0, 50, 30, 30), QRect(0, 0, 72, 72)},
        // At the bottom-right corner too.
        {QRectF(770, 520, 30, 30), QRect(1528, 928, 72, 72)},
        // Wholly in the black band above the picture: clamped to the edge, too thin.
        {QRectF(100, 0, 100, 40), std::nullopt},
        // Reaching 3 logical pixels into the picture: 6 + 12 = 18 image pixels, enough.
        {QRectF(100, 0, 100, 53), QRect(188, 0, 224, 18)},
    };
    // The message names the selection so a failing case can be told apart.
    for (const Case& c : cases) {
        const std::optional<QRect> got = DesktopRegionSelectScreen::cropRect(image, page, c.selection);
        EXPECT_EQ(got, c.crop) << "selection " << c.selection.x() << "," << c.selection.y();
    }
}

// Drives the selector with mouse events on a page pushed onto the navigator and checks that
// confirm emits PNG bytes of the cropped region.
TEST_F(ScreenCaptureTest, DraggedRegionIsCroppedFromTheCapture)
{
    const QImage capture = coordinateImage(1600, 1000);
    HostWindow host;
    host.window()->resize(800, 600 + OverlayHost::kBandHeight); // an 800x600 page below the message band
    QVariant result;
    bool finished = false;
    // The second argument takes the recapture function, which the recapture test passes; null here
    // gives the page none.
    auto* page = new DesktopRegionSelectScreen(pngBytes(capture), nullptr);
    // Records the emitted value so later checks can tell whether confirm went through.
    QObject::connect(page, &DesktopRegionSelectScreen::finished, [&](const QVariant& v) {
        result = v;
        finished = true;
    });
    // settle runs the event loop so the page takes its laid-out size before the size check.
    host.navigator()->pushAndForget(page);
    settle();
    ASSERT_EQ(page->size(), QSize(800, 600));
    EXPECT_TRUE(page->confirmEnabled()) << "before any drag the whole capture can be confirmed";

    // A drag shorter than 20 pixels one way cannot be confirmed.
    QTest::mousePress(page, Qt::LeftButton, {}, QPoint(200, 150));
    // The drag is 60 px wide but only 10 px high, so one side is below the 20 px minimum.
    QTest::mouseMove(page, QPoint(260, 160));
    EXPECT_FALSE(page->confirmEnabled());
    EXPECT_FALSE(page->confirmButton()->isEnabled());
    // Clicking a disabled button must not emit finished.
    QTest::mouseClick(page->confirmButton(), Qt::LeftButton);
    EXPECT_FALSE(finished);
    QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(260, 160));

    // Dragging up and to the left spans the same kind of rectangle.
    QTest::mousePress(page, Qt::LeftButton, {}, QPoint(300, 250));
    // The drag ends above and to the left of its start; the selection comes out as a rectangle of
    // positive size from (250, 200).
    QTest::mouseMove(page, QPoint(250, 200));
    QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(250, 200));
    ASSERT_TRUE(page->selection());
    EXPECT_EQ(*page->selection(), QRectF(250, 200, 50, 50));
    EXPECT_TRUE(page->confirmButton()->isEnabled());
    QTest::mouseClick(page->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(finished);
    const QImage crop = QImage::fromData(result.toByteArray());
    ASSERT_FALSE(crop.isNull());
    // (250, 150) on the picture is image pixel (500, 300); minus the margin of 12.
    EXPECT_EQ(crop.size(), QSize(124, 124));
    // The crop is 100 image pixels for the 50 logical ones plus 12 on each side, which gives 124;
    // its corners sit at x 488 and 488 + 123 = 611, and at y 288 and 411.
    EXPECT_EQ(crop.pixel(0, 0), capture.pixel(488, 288));
    EXPECT_EQ(crop.pixel(123, 123), capture.pixel(611, 411));
}

// The recapture callback sleeps in 5 ms steps until release is set, so the page stays busy long
// enough to check that no second recapture starts, whether from the button or from recapture()
// itself.
TEST_F(ScreenCaptureTest, ConfirmWithoutSelectionGivesTheCaptureAndRecaptureReplacesIt)
{
    const QByteArray first = pngBytes(coordinateImage(64, 48));
    const QByteArray second = pngBytes(qrImage(QStringLiteral("second")));
    HostWindow host;
    int recaptures = 0;
    std::optional<QByteArray> nextCapture = second;
    bool release = false;
    auto* page = new DesktopRegionSelectScreen(first, [&]() -> QCoro::Task<std::optional<QByteArray>> {
        ++recaptures;
        while (!release) {
            QCoro::Task<> pausing = QCoro::sleepFor(std::chrono::milliseconds(5));
            co_await std::move(pausing);
        }
        // nextCapture is read by reference when the wait ends, so resetting it later makes the
        // next recapture bring nothing.
        co_return nextCapture;
    });
    QVariant result;
    bool finished = false;
    QObject::connect(page, &DesktopRegionSelectScreen::finished, [&](const QVariant& v) {
        result = v;
        finished = true;
    });
    host.navigator()->pushAndForget(page);
    settle();

    // A selection exists before the recapture so that its clearing can be checked.
    QTest::mousePress(page, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(page, QPoint(200, 200));
    ASSERT_TRUE(page->selection());
    QTest::mouseClick(page->recaptureButton(), Qt::LeftButton);
    EXPECT_TRUE(page->isBusy());
    EXPECT_FALSE(page->recaptureButton()->isEnabled()) << "no second recapture while one runs";
    // A direct call while busy is ignored too: the counter stays at 1.
    page->recapture();
    EXPECT_EQ(recaptures, 1);
    release = true;
    // Releasing the callback lets the task finish and the page leave its busy state.
    ASSERT_TRUE(waitUntil([&] { return !page->isBusy(); }));
    EXPECT_EQ(page->captureBytes(), second);
    EXPECT_FALSE(page->selection()) << "a new picture clears the selection";

    // A recapture that brings nothing keeps the picture.
    nextCapture.reset();
    QTest::mouseClick(page->recaptureButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !page->isBusy(); }));
    EXPECT_EQ(page->captureBytes(), second);

    // With no selection left after the recapture, confirm returns the whole current capture, and
    // the page leaves the navigator.
    QTest::mouseClick(page->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(finished);
    EXPECT_EQ(result.toByteArray(), second);
    EXPECT_EQ(host.navigator()->depth(), 0);
}

// The launcher captures through the installed capturer, makes the window full screen while the
// selector shows, and returns the confirmed bytes or nothing, restoring the window state it found.
TEST_F(ScreenCaptureTest, CaptureBytesRunsCaptureAndSelectionAndRestoresTheWindow)
{
    const QImage screen = coordinateImage(900, 820);
    int captures = 0;
    // Shortens the settle wait before capturing; the fixture's ScopedOverride restores it.
    DesktopScreenCapture::defaultSettle = std::chrono::milliseconds(1);
    DesktopScreenCapture::setCapturer([&]() -> QCoro::Task<std::optional<QByteArray>> {
        ++captures;
        co_return pngBytes(screen);
    });
    HostWindow host;
    auto* caller = new QWidget();
    host.navigator()->pushAndForget(caller);
    settle();

    // The outer optional tells whether the launcher has finished; the inner one holds the bytes,
    // and is empty when the selector was closed or the capture failed.
    std::optional<std::optional<QByteArray>> outcome;
    // The coroutine is started and never awaited; the test drives it through the event loop with
    // waitUntil.
    auto run = [&outcome](QWidget* context) -> QCoro::Task<> {
        QCoro::Task<std::optional<QByteArray>> capturing = ScreenScanLauncher::captureBytes(context);
        outcome = co_await std::move(capturing);
    };

    // Confirmed without a selection: the whole capture; the window was full
    // screen while the selector showed and is back to normal afterwards.
    run(caller);
    // The selector appears only after the capture and settle steps, so the test waits until it is
    // on top of the navigator.
    ASSERT_TRUE(
        waitUntil([&] { return qobject_cast<DesktopRegionSelectScreen*>(host.navigator()->top()) != nullptr; }));
    EXPECT_EQ(captures, 1);
    EXPECT_TRUE(host.window()->windowState().testFlag(Qt::WindowFullScreen));
    auto* page = qobject_cast<DesktopRegionSelectScreen*>(host.navigator()->top());
    // Confirming without a drag returns the whole capture.
    page->confirm();
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->has_value());
    EXPECT_EQ(QImage::fromData(**outcome).size(), screen.size());
    EXPECT_FALSE(host.window()->windowState().testFlag(Qt::WindowFullScreen));
    EXPECT_FALSE(host.window()->windowState().testFlag(Qt::WindowMinimized));

    // Closed: nothing. A window that was full screen before stays so.
    host.window()->setWindowState(Qt::WindowFullScreen);
    outcome.reset();
    run(caller);
    ASSERT_TRUE(
        waitUntil([&] { return qobject_cast<DesktopRegionSelectScreen*>(host.navigator()->top()) != nullptr; }));
    QTest::mouseClick(qobject_cast<DesktopRegionSelectScreen*>(host.navigator()->top())->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->has_value());
    EXPECT_TRUE(host.window()->windowState().testFlag(Qt::WindowFullScreen));
    // Back to the normal state so the last part starts as the first did.
    host.window()->setWindowState(Qt::WindowNoState);

    // A failed capture: the error toast and nothing, no selector.
    DesktopScreenCapture::setCapturer([]() -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; });
    outcome.reset();
    run(caller);
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->has_value());
    EXPECT_EQ(CustomSnackBar::currentToastMessage(),
              AppLocalizations::translate(QStringLiteral("captureFailedWindows")));
    // The selector was never pushed, so the calling page stays on top.
    EXPECT_EQ(host.navigator()->top(), caller);
}

// commandFor picks a program by what the locator reports installed and which display variables are
// set. The path holds spaces, a quote and a semicolon, so it must arrive as one whole argument.
TEST_F(ScreenCaptureTest, CommandIsTheFirstInstalledCaptureProgramWithThePathAsItsOwnArgument)
{
    const QString path = QStringLiteral("/tmp/lumora_screen_1_a b'; rm -rf x.png");
    // The display variables are saved so the loop can set them per case and restore them at the
    // end.
    const QByteArray savedDisplay = qgetenv("DISPLAY");
    const QByteArray savedWayland = qgetenv("WAYLAND_DISPLAY");
    struct Case {
        QStringList installed;
        bool x11, wayland;
        QString program;
        QStringList arguments;
    };
    // The cases show the order: grim is skipped without WAYLAND_DISPLAY; gnome-screenshot comes
    // before spectacle, and spectacle before import; import alone on Wayland without DISPLAY gives
    // no command, and neither does nothing installed.
    const Case cases[] = {
        {{"grim", "import"}, true, true, "grim", {path}},
        {{"grim", "import"}, true, false, "import", {"-window", "root", path}},
        {{"spectacle", "gnome-screenshot"}, true, false, "gnome-screenshot", {"-f", path}},
        {{"spectacle", "import"}, true, false, "spectacle", {"-b", "-n", "-o", path}},
        {{"import"}, false, true, "", {}},
        {{}, true, true, "", {}},
    };
    for (const Case& c : cases) {
        const QStringList installed = c.installed;
        // The locator maps a name to a full path, or to an empty string for a program that counts
        // as not installed; each case installs its own copy of the list.
        ScreenCapture::setProgramLocatorForTesting([installed](const QString& program) {
            return installed.contains(program) ? QStringLiteral("/usr/bin/") + program : QString();
        });
        // commandFor must treat an empty value like an unset variable for these cases to pass.
        qputenv("DISPLAY", c.x11 ? ":7" : "");
        qputenv("WAYLAND_DISPLAY", c.wayland ? "wayland-0" : "");
        const std::optional<ScreenCaptureCommand> command = ScreenCapture::commandFor(path);
        if (c.program.isEmpty()) {
            EXPECT_FALSE(command) << c.installed.join(',').toStdString();
            continue;
        }
        ASSERT_TRUE(command) << c.installed.join(',').toStdString();
        // The command uses the located full path, not the bare program name.
        EXPECT_EQ(command->program, QStringLiteral("/usr/bin/") + c.program);
        EXPECT_EQ(command->arguments, c.arguments);
    }
    qputenv("DISPLAY", savedDisplay);
    qputenv("WAYLAND_DISPLAY", savedWayland);
}

// On Windows the capture is a PowerShell script; the path, with its quote and $(...), never
// appears in the script text and reaches it only through LUMORA_CAPTURE_PATH in extraEnvironment.
TEST_F(ScreenCaptureTest, WindowsScriptReadsThePathFromTheEnvironment)
{
    const QString path = QStringLiteral("C:\\Temp\\it's $(evil).png");
    const ScreenCaptureCommand command = ScreenCapture::windowsCommand(path);
    EXPECT_EQ(command.program, QStringLiteral("powershell"));
    ASSERT_EQ(command.arguments.size(), 4);
    EXPECT_EQ(command.arguments.mid(0, 3), (QStringList{"-NoProfile", "-NonInteractive", "-Command"}));
    const QString script = command.arguments[3];
    EXPECT_FALSE(script.contains(path));
    // Seven lines, each ending in a newline, so any change to the script's line count shows here.
    EXPECT_EQ(script.count(QLatin1Char('\n')), 7);
    EXPECT_TRUE(script.endsWith(QLatin1Char('\n')));
    EXPECT_TRUE(script.contains(
        QStringLiteral("$bmp.Save($env:LUMORA_CAPTURE_PATH,[System.Drawing.Imaging.ImageFormat]::Png);")));
    EXPECT_EQ(command.extraEnvironment.value(QStringLiteral("LUMORA_CAPTURE_PATH")), path);
}

// Runs the whole capture against a shell script named import that checks its arguments, records
// the output path it was given and copies a known PNG there.
TEST_F(ScreenCaptureTest, CaptureRunsTheCommandAndReadsBackItsFile)
{
    // A stand-in for ImageMagick's import that copies a picture to its last argument.
    const QByteArray png = pngBytes(qrImage(QStringLiteral("on screen")));
    const QString picture = data.writeDocument(QStringLiteral("screen.png"), png);
    const QString used = data.root() + QStringLiteral("/used-path");
    // The script exits 3 unless called with -window root, so a wrong argument list makes the
    // capture fail.
    const QString script = data.writeDocument(QStringLiteral("bin/import"),
                                              "#!/bin/sh\n[ \"$1\" = -window ] && [ \"$2\" = root ] || exit 3\n"
                                              "printf %s \"$3\" > \""
                                                  + used.toUtf8() + "\"\ncp \"" + picture.toUtf8() + "\" \"$3\"\n");
    // Owner read, write and execute bits let the process start the scripts.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString failing = data.writeDocument(QStringLiteral("bin/failing"), "#!/bin/sh\nexit 1\n");
    QFile::setPermissions(failing, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray savedDisplay = qgetenv("DISPLAY");
    const QByteArray savedWayland = qgetenv("WAYLAND_DISPLAY");
    // DISPLAY set and WAYLAND_DISPLAY empty make import the chosen program.
    qputenv("DISPLAY", ":7");
    qputenv("WAYLAND_DISPLAY", "");

    QString importPath = script;
    // importPath is captured by reference, so reassigning it below points later captures at a
    // different program.
    ScreenCapture::setProgramLocatorForTesting(
        [&importPath](const QString& program) { return program == QLatin1String("import") ? importPath : QString(); });
    const std::optional<QByteArray> bytes = waitForTask(ScreenCapture::capture());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, png);
    // The picture of the whole screen goes to the user's own folder, never the shared temporary one.
    QFile usedFile(used);
    ASSERT_TRUE(usedFile.open(QIODevice::ReadOnly));
    // The recorded output path must lie in the screen-scan folder, whose permissions exclude
    // reading by group and others.
    EXPECT_EQ(QFileInfo(QString::fromUtf8(usedFile.readAll())).absolutePath(), AppPaths::screenScanDir());
    EXPECT_EQ(QFileInfo(AppPaths::screenScanDir()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_TRUE(QDir(AppPaths::screenScanDir()).entryList(QDir::Files).isEmpty())
        << "the capture file is deleted after reading";

    // Each failure below must give nothing and leave no capture file in the screen-scan or
    // temporary folder.
    importPath = failing; // a non-zero exit code
    EXPECT_FALSE(waitForTask(ScreenCapture::capture()));
    importPath = data.documents() + QStringLiteral("/bin/absent"); // cannot start
    EXPECT_FALSE(waitForTask(ScreenCapture::capture()));
    importPath.clear(); // no capture program at all
    EXPECT_FALSE(waitForTask(ScreenCapture::capture()));
    EXPECT_TRUE(QDir(AppPaths::screenScanDir()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(data.temp()).entryList(QDir::Files).isEmpty());

    qputenv("DISPLAY", savedDisplay);
    qputenv("WAYLAND_DISPLAY", savedWayland);
}

// readAndDelete removes the file whatever it holds: an empty file gives nothing but is still
// deleted, a missing one gives nothing, and a full one gives its bytes.
TEST_F(ScreenCaptureTest, ReadAndDeleteNeverKeepsTheFile)
{
    const QString empty = data.temp() + QStringLiteral("/empty.png");
    QFile(empty).open(QIODevice::WriteOnly);
    EXPECT_FALSE(ScreenCapture::readAndDelete(empty));
    EXPECT_FALSE(QFile::exists(empty));
    EXPECT_FALSE(ScreenCapture::readAndDelete(data.temp() + QStringLiteral("/missing.png")));
    const QString full = data.temp() + QStringLiteral("/full.png");
    QFile f(full);
    f.open(QIODevice::WriteOnly);
    f.write("abc");
    f.close();
    EXPECT_EQ(ScreenCapture::readAndDelete(full), QByteArray("abc"));
    EXPECT_FALSE(QFile::exists(full));
}

// A picture the reader screen opens is deleted after reading when it lies in the screen-scan
// folder, and only read when it lies elsewhere.
TEST_F(ScreenCaptureTest, AScanPictureIsRemovedOnceTheReaderHasReadIt)
{
    // The selection as the runner hands it over, in the user's screen-scan folder.
    const QByteArray png = pngBytes(qrImage(QStringLiteral("selected")));
    // The folder is created private before the picture is written into it.
    ASSERT_TRUE(AppPaths::makePrivateDir(AppPaths::screenScanDir()));
    const QString picture = AppPaths::screenScanDir() + QStringLiteral("/lumora_screen_test.png");
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png);
    file.close();

    HostWindow host;
    QRReaderScreenOptions options;
    options.raw = QStringLiteral("selected");
    options.imagePath = picture;
    auto* reader = new QRReaderScreen(options);
    host.navigator()->pushAndForget(reader);
    // The reader loads in the background; the wait ends once it has both the decoded result and
    // the image bytes.
    ASSERT_TRUE(waitUntil([&] { return reader->result() && reader->imageBytes(); }));
    EXPECT_EQ(*reader->imageBytes(), png) << "the reader shows the selected picture";
    EXPECT_FALSE(QFile::exists(picture)) << "no picture of the screen stays behind";

    // A file elsewhere is only read: the reader never removes what it does not own.
    const QString elsewhere = data.writeDocument(QStringLiteral("mine.png"), png);
    EXPECT_EQ(waitForTask(ScreenScanLauncher::takePicture(elsewhere)), png);
    EXPECT_TRUE(QFile::exists(elsewhere));
    // The reader's read deleted this file, so reading it again finds nothing.
    EXPECT_FALSE(waitForTask(ScreenScanLauncher::takePicture(picture)).has_value()) << "read once";
    // No path at all gives nothing.
    EXPECT_FALSE(waitForTask(ScreenScanLauncher::takePicture(std::nullopt)).has_value());
}

} // namespace

} // namespace lumora_test_gui_readerscreen_screen_capture_test
