#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include "ui/control_style.h"

class QPainter;
class QRectF;

// Glyphs of the reader's screens and sheets (Material icon font), on top of
// the shared control style.
namespace ReaderStyle {

using ControlStyle::themeOf;

namespace Glyph {
constexpr char16_t qrCodeScanner = 0xF206;
constexpr char16_t qrCode = 0xEF6B;
constexpr char16_t addPhoto = 0xE43E;
constexpr char16_t download = 0xF090;
constexpr char16_t formatColorReset = 0xE23C;
constexpr char16_t cropFree = 0xE3C2;
constexpr char16_t pushPin = 0xF10D;
constexpr char16_t home = 0xE88A;
constexpr char16_t visibility = 0xE8F4;
constexpr char16_t link = 0xE157;
constexpr char16_t refresh = 0xE5D5;
constexpr char16_t close = 0xE5CD;
constexpr char16_t check = 0xE5CA;
constexpr char16_t arrowBack = 0xE5C4;
} // namespace Glyph

// Draws a glyph centred in the rectangle.
void drawGlyph(QPainter& painter, const QRectF& rect, char16_t glyph, int pixelSize, const QColor& color);
// A glyph as a pixmap of size x size logical pixels.
QPixmap glyphPixmap(char16_t glyph, int size, const QColor& color, qreal devicePixelRatio = 1.0);
// A glyph as an icon, with a faded form for the disabled state.
QIcon glyphIcon(char16_t glyph, int size, const QColor& color);

} // namespace ReaderStyle
