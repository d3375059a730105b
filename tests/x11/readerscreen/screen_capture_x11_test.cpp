/*
 * Drives the desktop screen capture end to end on a real X server. A generated QR code is drawn in
 * its own frameless window, and a reader screen sits in a navigator in a second window. Pressing
 * the screen-scan button captures the whole virtual screen and pushes a region selector. The test
 * then drags a rectangle around the code, scaled into the selector's displayed picture, confirms,
 * and checks that only that region was decoded into the code's text. The fixture resets the local
 * QR and history stores before each test, flushes their pending writes after, and shortens the
 * capture's settle time to 300 ms.
 */
#include <QAbstractButton>
#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <qrcodegen.hpp>

#include "platform/screen_capture.h"
#include "screens/reader/qr_reader_screen.h"
#include "services/stores/local_qr_service.h"
#include "services/stores/qr_history_service.h"
#include "support/event_wait.h"
#include "support/scoped_override.h"
#include "support/temp_data_folder.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "widgets/reader/desktop_region_select_screen.h"
#include "widgets/reader/desktop_screen_capture.h"

namespace lumora_test_x11_readerscreen_screen_capture_x11_test {

namespace {

// Draws a QR code with a 4-module white quiet zone on every side; for example, a 29-module code
// with 6-pixel modules is (29+8)*6 = 222 pixels square.
QPixmap codePixmap(const QString& text, int moduleSize)
{
    const QByteArray utf8 = text.toUtf8();
    const std::vector<std::uint8_t> data(utf8.begin(), utf8.end());
    const qrcodegen::QrCode code = qrcodegen::QrCode::encodeBinary(data, qrcodegen::QrCode::Ecc::MEDIUM);
    const int side = (code.getSize() + 8) * moduleSize;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    for (int y = 0; y < code.getSize(); ++y)
        for (int x = 0; x < code.getSize(); ++x)
            if (code.getModule(x, y))
                p.fillRect((x + 4) * moduleSize, (y + 4) * moduleSize, moduleSize, moduleSize, Qt::black);
    return pixmap;
}

// Polls every 20 ms, checking the condition before the deadline, so a condition that is already
// true returns true at once.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = kEventWaitMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

class ScreenCaptureX11Test : public DataFolderTest {
protected:
    void SetUp() override
    {
        // Both stores are reset so that decodes recorded by earlier tests do not carry over.
        LocalQRService::instance().resetForTesting();
        QRHistoryService::instance().resetForTesting();
    }
    void TearDown() override
    {
        // Pending writes are flushed before the data folder is removed.
        LocalQRService::instance().flushPendingWrites();
        QRHistoryService::instance().flushPendingWrites();
    }

    // Shorter settle time applies to every capture made during the test and is restored when the
    // fixture is destroyed.
    ScopedOverride<std::chrono::milliseconds> settleTime{DesktopScreenCapture::defaultSettle,
                                                         std::chrono::milliseconds(300)};
};

TEST_F(ScreenCaptureX11Test, CodeShownOnScreenIsCapturedSelectedAndRead)
{
    const QString path = data.root() + QStringLiteral("/probe.png");
    // commandFor is empty when no capture program is installed, and the message names the one
    // needed.
    ASSERT_TRUE(ScreenCapture::commandFor(path)) << "a capture program (ImageMagick import) is needed";

    // A code in a window of its own, away from the reader's window.
    const QString text = QStringLiteral("https://example.com/on-screen");
    QLabel codeWindow;
    codeWindow.setWindowFlag(Qt::FramelessWindowHint);
    codeWindow.setPixmap(codePixmap(text, 6));
    codeWindow.adjustSize();
    // At x = 760 the code window lies to the right of the reader window, which spans 0 to 640.
    codeWindow.move(760, 120);
    codeWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&codeWindow));

    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* navigator = new Navigator(&window);
    column->addWidget(navigator);
    new OverlayHost(&window);
    window.setGeometry(0, 0, 640, 560);
    auto* reader = new QRReaderScreen();
    navigator->pushAndForget(reader);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The code's place on the screen in global coordinates, which is what the whole-screen capture
    // records.
    const QRect codeOnScreen(codeWindow.mapToGlobal(QPoint(0, 0)), codeWindow.size());
    // The code is on the screen itself, drawn, before the capture runs.
    const QImage drawn = codeWindow.pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    // The test waits until the screen grab at that place matches the drawn pixmap pixel for pixel,
    // so the capture cannot catch a half-painted window.
    ASSERT_TRUE(waitUntil([&] {
        return QGuiApplication::primaryScreen()
                   ->grabWindow(0, codeOnScreen.x(), codeOnScreen.y(), codeOnScreen.width(), codeOnScreen.height())
                   .toImage()
                   .convertToFormat(QImage::Format_RGB32)
            == drawn;
    }));

    // The capture runs for real, then the selector shows the picture.
    QTest::mouseClick(reader->screenScanButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<DesktopRegionSelectScreen*>(navigator->top()) != nullptr; }));
    auto* page = qobject_cast<DesktopRegionSelectScreen*>(navigator->top());
    const QImage capture = QImage::fromData(page->captureBytes());
    ASSERT_FALSE(capture.isNull());
    const QSize screenSize = QGuiApplication::primaryScreen()->virtualGeometry().size();
    // The capture covers the whole virtual screen, not just the primary monitor.
    EXPECT_EQ(capture.size(), screenSize) << "the whole virtual screen";
    // The page is laid out in the navigator before the drag is aimed at it (a
    // pushed page gets its place when the stack's layout runs).
    ASSERT_TRUE(waitUntil([&] { return page->isVisible() && page->geometry() == navigator->contentsRect(); }));

    // Drag around the code where the page shows it.
    const QRectF shown = DesktopRegionSelectScreen::displayRect(capture.size(), QSizeF(page->size()));
    // The scale from capture pixels to the selector's displayed picture; each corner of the code
    // maps through it, with a 4-pixel margin around the code.
    const double s = shown.width() / capture.width();
    const QPoint from = (shown.topLeft() + QPointF(codeOnScreen.topLeft()) * s - QPointF(4, 4)).toPoint();
    const QPoint to = (shown.topLeft() + QPointF(codeOnScreen.bottomRight()) * s + QPointF(4, 4)).toPoint();
    QTest::mousePress(page, Qt::LeftButton, {}, from);
    // The intermediate move makes the press, move and release a real drag rather than a click.
    QTest::mouseMove(page, (from + to) / 2);
    QTest::mouseMove(page, to);
    QTest::mouseRelease(page, Qt::LeftButton, {}, to);
    ASSERT_TRUE(page->selectionValid());
    QTest::mouseClick(page->confirmButton(), Qt::LeftButton);

    ASSERT_TRUE(waitUntil([&] { return reader->result().has_value(); }));
    EXPECT_EQ(reader->result()->raw, text);
    const QImage selected = QImage::fromData(*reader->imageBytes());
    // The decoded image is narrower than half the capture, so only the selection was read.
    EXPECT_LT(selected.width(), capture.width() / 2) << "only the selected region is read";
    EXPECT_EQ(navigator->top(), reader);
    // After confirming, the selector is popped and the reader is back on top, not full screen.
    EXPECT_FALSE(window.windowState().testFlag(Qt::WindowFullScreen));
}

} // namespace

} // namespace lumora_test_x11_readerscreen_screen_capture_x11_test
