/*
 * Builds test images and a host window for the reader tests, and gives them event-loop helpers.
 * qrImage renders text as a black-and-white code with a white border, qrRow places several such
 * codes in one picture. HostWindow shows a window holding a Navigator and an OverlayHost,
 * waitUntil polls a condition while running events, and settle runs a fixed number of event
 * rounds. ReaderTest's SetUp and TearDown reset the shared stores and overrides around every test.
 */
#include "reader_test_support.h"

#include <QDeadlineTimer>
#include <QPainter>
#include <qrcodegen.hpp>

#include "core/app_localizations.h"
#include "platform/platform_image_picker.h"
#include "services/stores/local_qr_service.h"
#include "services/stores/qr_history_service.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/reader/desktop_screen_capture.h"
#include "widgets/reader/screen_scan_launcher.h"

// Encodes the UTF-8 bytes at medium error correction and paints each dark module as a square, with
// a 4-module white border; a 21-module code at module size 8 gives a side of (21 + 8) × 8 = 232
// pixels.
QImage qrImage(const QString& text, int moduleSize)
{
    const QByteArray utf8 = text.toUtf8();
    const std::vector<std::uint8_t> data(utf8.begin(), utf8.end());
    const qrcodegen::QrCode code = qrcodegen::QrCode::encodeBinary(data, qrcodegen::QrCode::Ecc::MEDIUM);
    const int quiet = 4;
    const int side = (code.getSize() + 2 * quiet) * moduleSize;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int y = 0; y < code.getSize(); ++y)
        for (int x = 0; x < code.getSize(); ++x)
            if (code.getModule(x, y))
                p.fillRect((x + quiet) * moduleSize, (y + quiet) * moduleSize, moduleSize, moduleSize, Qt::black);
    return image;
}

// Each code takes its width plus a 40 px gap, with 40 px more on the right and 40 px above and
// below; two 232 px codes give a 584 × 312 image.
QImage qrRow(const QStringList& texts, int moduleSize)
{
    QList<QImage> codes;
    int width = 0;
    int height = 0;
    for (const QString& t : texts) {
        codes << qrImage(t, moduleSize);
        width += codes.last().width() + 40;
        height = std::max(height, codes.last().height());
    }
    QImage row(width + 40, height + 80, QImage::Format_RGB32);
    row.fill(Qt::white);
    QPainter p(&row);
    int x = 40;
    for (const QImage& c : codes) {
        p.drawImage(x, 40, c);
        x += c.width() + 40;
    }
    return row;
}

// The navigator fills the window through a margin-free layout; the overlay host is parented to the
// window but kept out of the layout.
HostWindow::HostWindow()
    : m_window(std::make_unique<QWidget>())
{
    m_window->resize(900, 820);
    auto* column = new QVBoxLayout(m_window.get());
    column->setContentsMargins(0, 0, 0, 0);
    m_navigator = new Navigator(m_window.get());
    column->addWidget(m_navigator);
    m_overlays = new OverlayHost(m_window.get());
    m_window->show();
}

// Overlays are closed before the window is destroyed, and the final settle runs the events that
// this leaves pending.
HostWindow::~HostWindow()
{
    m_overlays->closeAll();
    m_window.reset();
    settle();
}

// Searches from the newest overlay back, so the most recently added widget with that name wins.
QWidget* HostWindow::overlayNamed(const QString& objectName) const
{
    const QList<QWidget*> contents = m_overlays->contents();
    for (qsizetype i = contents.size() - 1; i >= 0; --i)
        if (contents[i]->objectName() == objectName)
            return contents[i];
    return nullptr;
}

// The condition is checked before the deadline on each round, so it can still pass on the round
// when time runs out; each round processes events for up to 20 ms, then waits 5 ms.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

void settle(int rounds)
{
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents();
}

// The English table is selected so tr() in the tests matches the texts the screens show.
void ReaderTest::SetUp()
{
    AppLocalizations::selectTable(QStringLiteral("en"));
    LocalQRService::instance().resetForTesting();
    QRHistoryService::instance().resetForTesting();
    CustomSnackBar::dismissCurrent();
    ScreenScanLauncher::resetForTesting();
}

// The overrides are cleared and events settled, and pending store writes are flushed before the
// stores are reset, so no write from this test is left pending into the next one.
void ReaderTest::TearDown()
{
    CustomSnackBar::dismissCurrent();
    PlatformImagePicker::setFileChooser(nullptr);
    DesktopScreenCapture::setCapturer(nullptr);
    settle();
    LocalQRService::instance().flushPendingWrites();
    QRHistoryService::instance().flushPendingWrites();
    LocalQRService::instance().resetForTesting();
    QRHistoryService::instance().resetForTesting();
}
