#pragma once

struct ThemeData;
class QWidget;

// The theme of the window `widget` is in, or the default light theme for a
// widget outside a root window (built alone, or not yet pushed).
const ThemeData& helpThemeFor(const QWidget* widget);
