#pragma once

#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

// Size and pixel ratio of the display that shows the program's main window
// (the primary display before any window is shown). Null without a display.
struct DisplayInfo {
    QSize physicalSize; // in physical pixels
    double devicePixelRatio = 1.0;

    using Source = std::function<std::optional<DisplayInfo>()>;

    static std::optional<DisplayInfo> current();
    static void setSourceForTesting(Source source);
    static void resetSource();
};

// Whether the window system the toolkit is about to open is there, asked before
// the application object exists: without one the toolkit ends the process with
// its own message, so a start that needs a window says so itself instead.
namespace WindowSystem {
// The one-line reason why no window can be opened, or empty when one can (or
// when this cannot be told beforehand: a platform other than X11 or Wayland).
// `platform` is the "-platform" option, else QT_QPA_PLATFORM decides (a list
// of names separated by ";" tries each); with neither, X11 or Wayland.
QString missingReason(const QString& platform, const QProcessEnvironment& environment);
} // namespace WindowSystem
