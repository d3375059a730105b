#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// Registry of the screens waiting for a screen-scan result that arrives over
// the launch channel ("pro_scan", "qr_request"); the name "reader" is reserved
// for the reader and never registered.
class ScreenScanLauncher {
public:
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
