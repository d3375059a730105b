#pragma once

#include <QSize>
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
