#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include "themes/base_theme.h"

class QWidget;

// What the shared controls need to draw themselves: the theme of the window a
// widget is in and glyphs of the Material icon font.
namespace ControlStyle {

// Code points of the Material icon font (family "Material Icons").
namespace Glyph {
constexpr char16_t error = 0xe000;
constexpr char16_t checkCircle = 0xe86c;
constexpr char16_t info = 0xe88e;
constexpr char16_t infoOutline = 0xe88f;
constexpr char16_t check = 0xe5ca;
constexpr char16_t copy = 0xe14d;
constexpr char16_t deleteOutline = 0xe92e;
constexpr char16_t visibility = 0xe8f4;
constexpr char16_t visibilityOff = 0xe8f5;
constexpr char16_t clear = 0xe14c;
constexpr char16_t paste = 0xe14f;
constexpr char16_t refresh = 0xe5d5;
constexpr char16_t settings = 0xe8b8;
constexpr char16_t inbox = 0xe156;
} // namespace Glyph

// The theme of the root window `widget` is in; the default light theme outside one.
ThemeData themeOf(const QWidget* widget);

// The icon font at a pixel size (registers the embedded fonts on first use).
QFont iconFont(double pixelSize);
// One glyph as text.
inline QString glyphText(char16_t glyph) { return QString(QChar(glyph)); }
// One glyph drawn in a colour into a square of `pixelSize` logical pixels.
QPixmap glyphPixmap(char16_t glyph, const QColor& color, int pixelSize, qreal devicePixelRatio = 1.0);
QIcon glyphIcon(char16_t glyph, const QColor& color, int pixelSize);
// A colour as style-sheet text, alpha included ("rgba(r, g, b, a)").
QString cssColor(const QColor& color);

} // namespace ControlStyle
