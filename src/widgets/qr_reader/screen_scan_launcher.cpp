/*
 * A process-wide registry that maps target names to shared handler pointers, so a screen can
 * receive a scan result routed to it by name. Registration ignores empty names, "reader" and null
 * handlers, and a second registration under a name replaces the first.
 */
#include "widgets/qr_reader/screen_scan_launcher.h"

#include <QTimer>

QHash<QString, ScreenScanLauncher::HandlerRef>& ScreenScanLauncher::handlers()
{
    static QHash<QString, HandlerRef> map;
    return map;
}

void ScreenScanLauncher::registerTarget(const QString& target, HandlerRef handler)
{
    if (target.isEmpty() || target == QLatin1String("reader") || !handler)
        return;
    handlers().insert(target, std::move(handler));
}

void ScreenScanLauncher::unregisterTarget(const QString& target, const HandlerRef& handler)
{
    auto it = handlers().find(target);
    // Comparing the pointers means a screen that unregisters late cannot remove a newer handler
    // registered under the same name.
    if (it != handlers().end() && it.value() == handler)
        handlers().erase(it);
}

bool ScreenScanLauncher::deliver(const std::optional<QString>& target, const QString& raw,
                                 const std::optional<QStringList>& raws, const std::optional<QString>& imagePath)
{
    if (!target || target->isEmpty() || *target == QLatin1String("reader"))
        return false;
    const HandlerRef handler = handlers().value(*target);
    if (!handler)
        return false;
    // The launch channel's call returns at once; the screen handles the result afterwards.
    QTimer::singleShot(0, [handler, raw, raws, imagePath] { (*handler)(raw, raws, imagePath); });
    return true;
}

void ScreenScanLauncher::resetForTesting()
{
    handlers().clear();
}
