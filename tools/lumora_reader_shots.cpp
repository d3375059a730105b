// Renders the reader screen offscreen in its main states, in the light and
// dark theme and in Arabic, to PNG files for a look by eye.
//   lumora_reader_shots <output folder>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <cstdio>
#include <qrcodegen.hpp>

#include "app/my_app.h"
#include "screens/reader/qr_reader_screen.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "widgets/reader/desktop_image_drop_zone.h"
#include "widgets/reader/desktop_region_select_screen.h"
#include "widgets/reader/desktop_screen_capture.h"

#include "support/shot_session.h"

namespace lumora_tool_reader_shots {

namespace {

using shot::pump;

// Gives every wait an 8000 limit; callers ignore the result, so a wait that runs out simply grabs
// whatever state was reached.
bool waitFor(const std::function<bool()>& done) { return shot::waitUntil(done, 8000); }

// Draws the code with a quiet zone of four modules on every side: a 25-module code at module 8
// gives (25 + 8) * 8 = 264 pixels per side, its first dark module starting at 4 * 8 = 32.
QImage codeImage(const QString& text, int module)
{
    const QByteArray utf8 = text.toUtf8();
    const std::vector<std::uint8_t> data(utf8.begin(), utf8.end());
    const auto code = qrcodegen::QrCode::encodeBinary(data, qrcodegen::QrCode::Ecc::MEDIUM);
    const int side = (code.getSize() + 8) * module;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int y = 0; y < code.getSize(); ++y)
        for (int x = 0; x < code.getSize(); ++x)
            if (code.getModule(x, y))
                p.fillRect((x + 4) * module, (y + 4) * module, module, module, Qt::black);
    return image;
}

// Encodes to PNG in memory, so the reader is handed the same bytes a dropped file would carry.
QByteArray png(const QImage& image)
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return out;
}

} // namespace

int run(int argc, char** argv)
{
    // Called before the QApplication is constructed.
    shot::useOffscreen(false);
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: lumora_reader_shots <output folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    const shot::DataFolder data(false);
    // Cuts the capture's wait to 1 ms, so the region selector appears without delay.
    DesktopScreenCapture::defaultSettle = std::chrono::milliseconds(1);

    // A new window is made for each look after its preset, and destroyed at the end of the pass
    // before the next preset.
    for (const shot::Look& v : shot::kWindowLooks) {
        shot::presetLook(v);
        MyAppValues values;
        // Pinning the reader makes it the navigator's top page, which the cast below relies on;
        // the result is not checked for null.
        values.pinReader = true;
        auto window = std::make_unique<MyApp>(values);
        window->resize(1100, 900);
        window->show();
        pump(300);
        auto* reader = qobject_cast<QRReaderScreen*>(window->navigator()->top());
        const QString prefix = out + QLatin1Char('/') + QLatin1String(v.name) + QLatin1Char('_');
        shot::saveGrab(window.get(), prefix + QStringLiteral("idle.png"));

        // A drag hovering over the reader.
        {
            // Only an enter and a leave are sent, never a drop, so the file named in the URL need
            // not exist.
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/code.png"))});
            QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(reader->dropZone(), &enter);
            pump(50);
            shot::saveGrab(window.get(), prefix + QStringLiteral("drop.png"));
            QDragLeaveEvent leave;
            QApplication::sendEvent(reader->dropZone(), &leave);
        }

        // A Wi-Fi code read from a dropped picture, with its count.
        reader->handleDroppedImage({png(codeImage(QStringLiteral("WIFI:T:WPA;S:Home Network;P:correct horse;;"), 8)),
                                    QStringLiteral("wifi.png")});
        // Only this first read waits on the count; the later reads use fixed pauses because the
        // count is already above zero.
        waitFor([&] { return reader->scanCount() > 0; });
        pump(200);
        shot::saveGrab(window.get(), prefix + QStringLiteral("result.png"));

        // A contact card.
        reader->handleDroppedImage(
            {png(codeImage(QStringLiteral("BEGIN:VCARD\nVERSION:3.0\nN:Haddad;Lina\nFN:Lina Haddad\nORG:Cedar Labs\n"
                                          "TEL:+33 6 12 34 56 78\nEMAIL:lina@cedarlabs.example\n"
                                          "ADR:;;12 Rue des Lilas;Lyon;;69003;France\nURL:https://cedarlabs.example\n"
                                          "END:VCARD"),
                           6)),
             QStringLiteral("contact.png")});
        pump(1500);
        shot::saveGrab(window.get(), prefix + QStringLiteral("contact.png"));

        // An e-mail whose body has two lines.
        reader->handleDroppedImage(
            {png(codeImage(QStringLiteral("mailto:team@example.com?subject=Visit&body=Line%20one%0ALine%20two"), 6)),
             QStringLiteral("email.png")});
        pump(1500);
        shot::saveGrab(window.get(), prefix + QStringLiteral("email.png"));

        // A code saved without a background (transparent ground): shown on its light plate.
        {
            // Every pure white pixel, quiet zone included, becomes fully transparent, leaving only
            // the black modules on a clear ground.
            QImage transparent =
                codeImage(QStringLiteral("https://lumora.app/menu"), 8).convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < transparent.height(); ++y)
                for (int x = 0; x < transparent.width(); ++x)
                    if (transparent.pixel(x, y) == qRgb(255, 255, 255))
                        transparent.setPixel(x, y, qRgba(255, 255, 255, 0));
            reader->handleDroppedImage({png(transparent), QStringLiteral("menu.png")});
            pump(1500);
            shot::saveGrab(window.get(), prefix + QStringLiteral("transparent.png"));
        }

        // A file that is no picture: the message says so.
        reader->handleDroppedImage({QByteArrayLiteral("These are notes, not a picture."), QStringLiteral("notes.png")});
        pump(1500);
        shot::saveGrab(window.get(), prefix + QStringLiteral("not_picture.png"));

        // Several codes in one picture.
        QImage row(900, 300, QImage::Format_RGB32);
        // The three codes sit 300 pixels apart; at module 5 a 25-module code takes (25 + 8) * 5 =
        // 165 pixels, so neighbouring codes do not overlap.
        row.fill(Qt::white);
        {
            QPainter p(&row);
            p.drawImage(20, 20, codeImage(QStringLiteral("https://example.com/menu"), 5));
            p.drawImage(320, 20, codeImage(QStringLiteral("   tel:+15551234567"), 5));
            p.drawImage(620, 20, codeImage(QStringLiteral("mailto:team@example.com"), 5));
        }
        reader->handleDroppedImage({png(row), QStringLiteral("row.png")});
        // Waits until the overlay whose object name is MultiQrSheet has been opened.
        waitFor([&] {
            for (QWidget* w : window->overlays()->contents())
                if (w->objectName() == QLatin1String("MultiQrSheet"))
                    return true;
            return false;
        });
        pump(700);
        shot::saveGrab(window.get(), prefix + QStringLiteral("multi.png"));
        window->overlays()->closeAll();
        pump(100);

        // The pairing question.
        reader->handleResult(QStringLiteral("{\"t\":\"lumora_sync\",\"h\":\"192.168.1.7\",\"p\":47821,\"k\":\"abc\"}"),
                             std::nullopt);
        pump(200);
        shot::saveGrab(window.get(), prefix + QStringLiteral("pairing.png"));
        window->overlays()->closeAll();
        pump(100);

        // The region selector over a made-up screen.
        QImage screen(1600, 1000, QImage::Format_RGB32);
        screen.fill(QColor(0x3a, 0x4a, 0x6a));
        {
            QPainter p(&screen);
            p.fillRect(100, 100, 1400, 800, QColor(0xf0, 0xf0, 0xf0));
            p.drawImage(900, 300, codeImage(QStringLiteral("on screen"), 8));
        }
        // The capturer returns this made-up screen as PNG, so scanning from the screen never reads
        // the real display.
        DesktopScreenCapture::setCapturer(
            [screen]() -> QCoro::Task<std::optional<QByteArray>> { co_return png(screen); });
        reader->scanFromScreen();
        waitFor([&] { return qobject_cast<DesktopRegionSelectScreen*>(window->navigator()->top()) != nullptr; });
        auto* page = qobject_cast<DesktopRegionSelectScreen*>(window->navigator()->top());
        pump(100);
        // A press at (520, 230) and a move with the left button held to (700, 420) draw a 180 by
        // 190 selection; no release is sent, so the grab shows the rectangle while it is being
        // dragged.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(520, 230), QPointF(520, 230), Qt::LeftButton,
                          Qt::LeftButton, {});
        QApplication::sendEvent(page, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(700, 420), QPointF(700, 420), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(page, &move);
        pump(100);
        shot::saveGrab(window.get(), prefix + QStringLiteral("region.png"));
        // Cancelling closes the selector and returns to the reader.
        page->cancel();
        pump(200);

        // Quick mode: the result in the sheet.
        window->navigator()->pushAndForget(new QRReaderScreen(QRReaderScreenOptions{.quick = true}));
        pump(100);
        auto* quick = qobject_cast<QRReaderScreen*>(window->navigator()->top());
        quick->handleResult(QStringLiteral("https://example.com/quick"), std::nullopt);
        waitFor([&] { return quick->scanCount() > 0; });
        pump(300);
        shot::saveGrab(window.get(), prefix + QStringLiteral("quick.png"));
        window->overlays()->closeAll();
        pump(100);
        // The capturer is cleared and the window destroyed before the next look builds its own.
        DesktopScreenCapture::setCapturer(nullptr);
        window.reset();
        pump(100);
    }
    return 0;
}

} // namespace lumora_tool_reader_shots
