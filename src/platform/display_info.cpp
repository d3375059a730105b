/*
 * Reports the size and pixel ratio of the display through a replaceable source, in the same way
 * the device id is read. Separately, before any application object exists, it checks whether the
 * chosen X11 or Wayland display can be reached. That check asks the environment, and over a
 * separate xcb connection it asks the X server too. It returns a one-line reason, or empty when a
 * window can be opened or nothing can be told beforehand.
 */
#include "platform/display_info.h"

#include <QGuiApplication>
#include <QScreen>
#include <QDir>
#include <QFileInfo>
#include <QWindow>

#ifdef LUMORA_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {

std::optional<DisplayInfo> screenInfo()
{
    // Only a GUI application has screens, so before one exists, or in a core-only application,
    // there is nothing to report.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    QScreen* screen = nullptr;
    // The first visible top-level window that has a screen decides, so the display showing the
    // window wins over the primary one.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->screen()) {
            screen = window->screen();
            break;
        }
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    const double ratio = screen->devicePixelRatio();
    const QSize logical = screen->size();
    DisplayInfo info;
    info.devicePixelRatio = ratio;
    // The logical size is multiplied by the ratio and rounded, so 1920x1080 at ratio 1.5 gives
    // 2880x1620.
    info.physicalSize = QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio));
    return info;
}

DisplayInfo::Source& displaySource()
{
    static DisplayInfo::Source s = screenInfo;
    return s;
}

} // namespace

// A null source, which a test may set, answers null instead of being called.
std::optional<DisplayInfo> DisplayInfo::current() { return displaySource() ? displaySource()() : std::nullopt; }

void DisplayInfo::setSourceForTesting(Source s) { displaySource() = std::move(s); }

void DisplayInfo::resetSource() { displaySource() = screenInfo; }

namespace {

// Whether an X server answers on the display (when the program can ask one).
bool x11DisplayAnswers(const QString& display)
{
#ifdef LUMORA_HAVE_XCB
    // A fresh connection is made for this one question. Its error state tells whether the server
    // accepted it, and it is closed again before returning.
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    const bool ok = connection && xcb_connection_has_error(connection) == 0;
    if (connection)
        xcb_disconnect(connection);
    return ok;
#else
    Q_UNUSED(display);
    // Without xcb support the server cannot be asked, so it is taken to answer and only an unset
    // DISPLAY is reported.
    return true;
#endif
}

// The reason an X11 window cannot be opened, or empty.
QString x11Missing(const QProcessEnvironment& environment)
{
    const QString display = environment.value(QStringLiteral("DISPLAY"));
    if (display.isEmpty())
        return QStringLiteral("DISPLAY is not set");
    if (!x11DisplayAnswers(display))
        return QStringLiteral("the X display %1 does not answer").arg(display);
    return QString();
}

// The reason a Wayland window cannot be opened, or empty. Without WAYLAND_DISPLAY
// the toolkit tries the compositor's usual socket "wayland-0".
QString waylandMissing(const QProcessEnvironment& environment)
{
    if (!environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        return QString();
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    // With WAYLAND_DISPLAY unset, a socket named wayland-0 in the runtime folder still counts as a
    // reachable compositor.
    if (!runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("wayland-0"))))
        return QString();
    return QStringLiteral("WAYLAND_DISPLAY is not set");
}

} // namespace

QString WindowSystem::missingReason(const QString& platform, const QProcessEnvironment& environment)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // An explicit -platform wins over QT_QPA_PLATFORM. A value of spaces only falls through to the
    // toolkit's own choice.
    const QString chosen = platform.isEmpty() ? environment.value(QStringLiteral("QT_QPA_PLATFORM")) : platform;
    if (chosen.trimmed().isEmpty()) {
        // The toolkit's own choice: X11, or Wayland in a Wayland session (which
        // needs no X connection to tell).
        if (!environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
            return QString();
        const QString x11 = x11Missing(environment);
        if (x11.isEmpty())
            return QString();
        // The message depends on why X11 failed. With no DISPLAY, both variables are named. With
        // DISPLAY=:1 and no server, the text is "no display to open a window on (the X display :1
        // does not answer)".
        return environment.value(QStringLiteral("DISPLAY")).isEmpty()
            ? QStringLiteral("no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set)")
            : QStringLiteral("no display to open a window on (%1)").arg(x11);
    }
    QStringList reasons;
    // Entries are tried in order, and the first one that can be opened, or cannot be checked, ends
    // the search with empty. Take "wayland;xcb" with neither variable set and no wayland-0 socket:
    // it gives "no display to open a window on (WAYLAND_DISPLAY is not set; DISPLAY is not set)".
    for (const QString& entry : chosen.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // "name:options" names the platform before the colon.
        const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
        QString reason;
        if (name == QLatin1String("xcb"))
            reason = x11Missing(environment);
        else if (name.startsWith(QLatin1String("wayland")))
            reason = waylandMissing(environment);
        else
            return QString(); // offscreen, vnc, eglfs…: nothing to ask beforehand
        if (reason.isEmpty())
            return QString();
        reasons << reason;
    }
    // This is empty only when the split left no entries, as with ";;".
    if (reasons.isEmpty())
        return QString();
    return QStringLiteral("no display to open a window on (%1)").arg(reasons.join(QStringLiteral("; ")));
#else
    // Other systems have no display to ask after beforehand.
    Q_UNUSED(platform);
    Q_UNUSED(environment);
    return QString();
#endif
}
