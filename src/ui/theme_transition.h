#pragma once

class QWidget;

// Animates a change of theme: the window as it looked before the change is
// laid over it and fades out over kDurationMs, so the new colours come in
// gradually instead of all at once. The picture lets every press through.
class ThemeTransition {
public:
    static constexpr int kDurationMs = 200;

    // Call right before the new theme is applied to `window`. A transition
    // still running is replaced. Does nothing for a window that is not shown.
    static void start(QWidget* window);
};
