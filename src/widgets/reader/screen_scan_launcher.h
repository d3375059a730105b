#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

// Screen scans: a capture of the screen with region selection for a screen
// (captureBytes), and the registry of the screens waiting for a screen-scan
// result that arrives over the launch channel ("pro_scan", "qr_request"); the
// name "reader" is reserved for the reader and never registered.
class ScreenScanLauncher {
public:
    // Captures the whole screen (the window minimised meanwhile), shows the
    // capture full screen for the user to select the code, and gives the PNG
    // of the selection. std::nullopt when the capture failed (after the error
    // toast "captureFailedWindows"), the user closed the selector or `context`
    // went away. The window's full-screen mode is restored on every way out.
    static QCoro::Task<std::optional<QByteArray>> captureBytes(QWidget* context);

    // The picture that came with a screen scan's result ("imagePath"), read
    // once: its bytes, or std::nullopt when it cannot be read. A picture of the
    // user's screen-scan folder is removed once read, so none stays behind
    // after the scan; a file anywhere else is only read.
    static QCoro::Task<std::optional<QByteArray>> takePicture(std::optional<QString> imagePath);

    using Handler = std::function<void(const QString& raw, const std::optional<QStringList>& raws,
                                       const std::optional<QString>& imagePath)>;
    // A registration is identified by the shared pointer; unregistering with
    // another one leaves the registry unchanged.
    using HandlerRef = std::shared_ptr<Handler>;

    static void registerTarget(const QString& target, HandlerRef handler);
    static void unregisterTarget(const QString& target, const HandlerRef& handler);
    // Hands the result to the screen registered for the target, without waiting
    // for it; false for no target, "reader" or an unregistered name.
    static bool deliver(const std::optional<QString>& target, const QString& raw,
                        const std::optional<QStringList>& raws, const std::optional<QString>& imagePath);
    static void resetForTesting();

private:
    static QHash<QString, HandlerRef>& handlers();
};
