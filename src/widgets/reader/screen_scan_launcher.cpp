/*
 * Routes screen-scan results to the screen that asked for them and reads the pictures involved. A
 * static map holds one handler per target name. deliver looks the handler up and calls it on a
 * later turn of the event loop, after checking that it is still the registered one. takePicture
 * reads a picture file and deletes it when it lies in the screen-scan folder. captureBytes grabs
 * the screen, shows a region-selection page with the window in full screen, and returns the
 * selected bytes.
 */
#include "widgets/reader/screen_scan_launcher.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include "core/app_localizations.h"
#include "core/app_paths.h"
#include "core/log.h"
#include "platform/platform_image_picker.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/reader/desktop_region_select_screen.h"
#include "widgets/reader/desktop_screen_capture.h"

QHash<QString, ScreenScanLauncher::HandlerRef>& ScreenScanLauncher::handlers()
{
    // A function-local static, so the map exists on first use, whatever the order of static
    // initialisation.
    static QHash<QString, HandlerRef> map;
    return map;
}

void ScreenScanLauncher::registerTarget(const QString& target, HandlerRef handler)
{
    // Empty names, "reader" and null handlers are ignored; deliver never routes "reader". A second
    // registration under the same name replaces the first.
    if (target.isEmpty() || target == QLatin1String("reader") || !handler)
        return;
    handlers().insert(target, std::move(handler));
}

void ScreenScanLauncher::unregisterTarget(const QString& target, const HandlerRef& handler)
{
    auto it = handlers().find(target);
    // Removes the entry only while it still holds this handler, so a screen that registered later
    // under the same name keeps its entry.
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
    // The launch channel's call returns at once; the screen handles the result
    // afterwards, and only while it is still registered: a screen closed
    // meanwhile has unregistered its handler, and the result goes nowhere.
    const QString name = *target;
    // A weak reference, so the queued call doesn't keep a handler alive after its screen has
    // dropped it.
    const std::weak_ptr<Handler> weak = handler;
    QTimer::singleShot(0, [name, weak, raw, raws, imagePath] {
        const HandlerRef current = weak.lock();
        // Example: if a screen re-registers under the same name before the timer fires, the map
        // holds a new handler, this check fails, and the old result is dropped.
        if (!current || handlers().value(name) != current)
            return;
        (*current)(raw, raws, imagePath);
    });
    return true;
}

void ScreenScanLauncher::resetForTesting() { handlers().clear(); }

QCoro::Task<std::optional<QByteArray>> ScreenScanLauncher::takePicture(std::optional<QString> imagePath)
{
    if (!imagePath || imagePath->isEmpty())
        co_return std::nullopt;
    const QString path = *imagePath;
    QCoro::Task<std::optional<QByteArray>> reading = PlatformImagePicker::readFile(path);
    std::optional<QByteArray> bytes = co_await std::move(reading);
    // Only a file directly in the screen-scan folder is deleted, and not through a symlink.
    // Comparing canonical paths also resolves a folder reached through links. Files elsewhere are
    // read and left in place, and the delete is tried whether or not the read worked.
    const QString folder = QFileInfo(AppPaths::screenScanDir()).canonicalFilePath();
    const QFileInfo file(path);
    if (!folder.isEmpty() && !file.isSymLink() && QFileInfo(file.absolutePath()).canonicalFilePath() == folder
        && !QFile::remove(path))
        qCWarning(lcApp) << "A screen scan's picture could not be removed";
    // An empty read counts as no picture.
    if (bytes && bytes->isEmpty())
        bytes.reset();
    co_return bytes;
}

QCoro::Task<std::optional<QByteArray>> ScreenScanLauncher::captureBytes(QWidget* context)
{
    QPointer<QWidget> caller(context);
    QPointer<QWidget> window(context ? context->window() : nullptr);

    QCoro::Task<std::optional<QByteArray>> first = DesktopScreenCapture::captureFullScreen(window.data());
    const std::optional<QByteArray> bytes = co_await std::move(first);
    // If the caller is gone, there is nothing to report to, so no snack bar is shown.
    if (!caller)
        co_return std::nullopt;
    if (!bytes) {
        CustomSnackBar::showError(caller, AppLocalizations::translate(QStringLiteral("captureFailedWindows")));
        co_return std::nullopt;
    }
    Navigator* navigator = Navigator::of(caller);
    if (!navigator) {
        // Falls back to the app's navigator when the caller has no navigator of its own.
        if (AppContext* app = AppContext::of(caller))
            navigator = app->navigator();
    }
    if (!navigator || !window)
        co_return std::nullopt;

    const Qt::WindowStates before = window->windowState();
    const bool wasFullScreen = before.testFlag(Qt::WindowFullScreen);
    // The region page is shown in full screen. restore reverts the state only when this code
    // changed it.
    if (!wasFullScreen)
        window->setWindowState(before | Qt::WindowFullScreen);
    const auto restore = [window, before, wasFullScreen] {
        if (window && !wasFullScreen)
            window->setWindowState(before);
    };
    if (!caller) {
        restore();
        co_return std::nullopt;
    }

    QPointer<QWidget> windowForRecapture = window;
    // The recapture holds only a guarded pointer, so it passes null to the capture once the window
    // has gone.
    DesktopRegionSelectScreen::Recapture again = [windowForRecapture]() {
        return DesktopScreenCapture::captureFullScreen(windowForRecapture.data(),
                                                       DesktopScreenCapture::recaptureSettle);
    };
    auto* page = new DesktopRegionSelectScreen(*bytes, std::move(again));
    QCoro::Task<QVariant> shown = navigator->push(page);
    const QVariant result = co_await std::move(shown);
    // The window is restored before the result is checked, so every outcome after the push leaves
    // it in its earlier state.
    restore();
    // An invalid or null result from the page, or empty selected bytes below, give no picture.
    if (!caller || !result.isValid() || result.isNull())
        co_return std::nullopt;
    const QByteArray selected = result.toByteArray();
    if (selected.isEmpty())
        co_return std::nullopt;
    co_return selected;
}
