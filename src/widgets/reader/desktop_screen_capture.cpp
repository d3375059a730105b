/*
 * Takes a picture of the screen while the given window is minimised and out of the way, then
 * restores the window. The capturer is kept in a function-local static that setCapturer replaces.
 * captureFullScreen reads it only after the settle delay, and uses ScreenCapture::capture() when
 * it is empty.
 */
#include "widgets/reader/desktop_screen_capture.h"

#include <QCoroTimer>
#include <QPointer>
#include <QWidget>
#include <exception>

#include "core/log.h"
#include "platform/screen_capture.h"

namespace {
DesktopScreenCapture::Capturer& capturer()
{
    static DesktopScreenCapture::Capturer current;
    return current;
}
} // namespace

void DesktopScreenCapture::setCapturer(Capturer c) { capturer() = std::move(c); }

QCoro::Task<std::optional<QByteArray>> DesktopScreenCapture::captureFullScreen(QWidget* window,
                                                                               std::chrono::milliseconds settle)
{
    // The window is watched through a QPointer, so if it is destroyed during the wait the restore
    // step is skipped.
    QPointer<QWidget> win(window);
    const Qt::WindowStates before = win ? win->windowState() : Qt::WindowNoState;
    if (win)
        win->setWindowState(before | Qt::WindowMinimized);

    QCoro::Task<> settling = QCoro::sleepFor(settle);
    co_await std::move(settling);

    std::optional<QByteArray> bytes;
    try {
        // Copied so that replacing the capturer meanwhile cannot pull it away.
        Capturer take = capturer();
        if (take) {
            QCoro::Task<std::optional<QByteArray>> task = take();
            bytes = co_await std::move(task);
        } else {
            QCoro::Task<std::optional<QByteArray>> task = ScreenCapture::capture();
            bytes = co_await std::move(task);
        }
    } catch (const std::exception& e) {
        qCWarning(lcReader) << "Screen capture failed:" << e.what();
        bytes.reset();
    }
    // An empty result is turned into std::nullopt, so callers only need to check whether a value
    // is present.
    if (bytes && bytes->isEmpty())
        bytes.reset();

    if (win) {
        // The earlier state bits are restored with the minimised bit removed, then the window is
        // shown, raised and given the focus.
        win->setWindowState(before & ~Qt::WindowMinimized);
        win->show();
        win->raise();
        win->activateWindow();
    }
    co_return bytes;
}
