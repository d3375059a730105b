#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include "themes/base_theme.h"

class QPainter;
class QRectF;
class QWidget;

// Small drawing helpers shared by the reader's screens and sheets: the theme
// of the window a widget lives in, and glyphs of the Material icon font.
namespace ReaderStyle {

// The current theme of the widget's root window; the default light theme for
// a widget outside one.
ThemeData themeOf(const QWidget* widget);

// Code points of the Material icon font ("Material Icons").
namespace Glyph {
constexpr char16_t qrCodeScanner = 0xF206;
constexpr char16_t qrCode = 0xEF6B;
constexpr char16_t addPhoto = 0xE43E;
constexpr char16_t download = 0xF090;
constexpr char16_t formatColorReset = 0xE23C;
constexpr char16_t cropFree = 0xE3C2;
constexpr char16_t pushPin = 0xF10D;
constexpr char16_t home = 0xE88A;
constexpr char16_t settings = 0xE8B8;
constexpr char16_t visibility = 0xE8F4;
constexpr char16_t link = 0xE157;
constexpr char16_t refresh = 0xE5D5;
constexpr char16_t close = 0xE5CD;
constexpr char16_t check = 0xE5CA;
} // namespace Glyph

// The icon font at a pixel size (the font's own family once it is loaded).
QFont iconFont(int pixelSize);
// Draws a glyph centred in the rectangle.
void drawGlyph(QPainter& painter, const QRectF& rect, char16_t glyph, int pixelSize, const QColor& color);
// A glyph as a pixmap of size x size logical pixels at the given pixel ratio.
QPixmap glyphPixmap(char16_t glyph, int size, const QColor& color, qreal devicePixelRatio = 1.0);
QIcon glyphIcon(char16_t glyph, int size, const QColor& color);

} // namespace ReaderStyle

namespace ReaderMessages {
// The reader's messages: an error toast (3 s) and a success toast (2 s) with
// an already translated text.
void showError(QWidget* context, const QString& message);
void showSuccess(QWidget* context, const QString& message);
} // namespace ReaderMessages
