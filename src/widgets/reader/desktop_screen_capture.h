#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <chrono>
#include <functional>
#include <optional>

class QWidget;

// A picture of the whole virtual screen (all monitors), taken while the
// program's window is minimised so that it shows what lies below.
class DesktopScreenCapture {
public:
    // How long the window is out of the way before the picture is taken: a
    // moment for a normal capture, five seconds when the user asked for a new
    // picture to bring the wanted content on screen.
    static inline std::chrono::milliseconds defaultSettle{600};
    static inline std::chrono::milliseconds recaptureSettle{5000};

    // Minimises the window, waits `settle`, captures, then restores the window
    // to its earlier state and gives it the focus. PNG bytes, or std::nullopt
    // when the capture failed. A window that cannot be minimised or restored
    // does not stop the capture.
    static QCoro::Task<std::optional<QByteArray>> captureFullScreen(QWidget* window, std::chrono::milliseconds settle);
    static QCoro::Task<std::optional<QByteArray>> captureFullScreen(QWidget* window)
    {
        return captureFullScreen(window, defaultSettle);
    }

    // What takes the picture (the platform's capture command by default);
    // tests put a stand-in here. Null restores the default.
    using Capturer = std::function<QCoro::Task<std::optional<QByteArray>>()>;
    static void setCapturer(Capturer capturer);
};
