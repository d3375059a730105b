#pragma once

// The shared pieces of the help pictures and the small row/column layout
// they are composed with. Internal to the help illustrations; tests include
// it to check single pieces.

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

#include "core/icon_glyph.h"

#include <functional>
#include <vector>

class QPainter;

namespace help_pictures {

// The theme colours a picture is drawn with, and the reading direction.
struct PictureColors {
    QColor primary;
    QColor secondary;
    QColor surface;
    QColor onSurface;
    QColor outline;
    bool rightToLeft = false;
};

// Accent colours of the pictures (Material palette, shade 500 unless named).
namespace accent {
inline const QColor blue{0xFF2196F3u};
inline const QColor teal{0xFF009688u};
inline const QColor orange{0xFFFF9800u};
inline const QColor deepPurple{0xFF673AB7u};
inline const QColor indigo{0xFF3F51B5u};
inline const QColor green{0xFF4CAF50u};
inline const QColor amber{0xFFFFC107u};
} // namespace accent

// A colour with its alpha set to `fraction`.
QColor withAlpha(QColor color, double fraction);

// One laid-out item: its size, and how it paints itself into a rectangle of
// that size. Pieces may paint beyond their rectangle (badges, handles); the
// overflow does not count for the layout, as with an overflowing stack.
struct Piece {
    QSizeF size;
    std::function<void(QPainter&, const QRectF&)> paint;
};

// Empty space of a given size (a gap in a row or column).
Piece space(double width, double height);

enum class CrossAlign {
    center,
    end
};

// Items side by side, each following the previous one towards the reading
// end: left to right, or right to left when `rightToLeft`. Items are centred
// across, or put on the bottom line with CrossAlign::end.
Piece row(std::vector<Piece> items, bool rightToLeft, CrossAlign align = CrossAlign::center);
// Items top to bottom, centred across.
Piece column(std::vector<Piece> items);
// `inner` drawn over `outer`, both centred; the size is that of `outer`.
Piece stack(Piece outer, Piece inner);
// `inner` with empty space around it.
Piece padded(Piece inner, double left, double top, double right, double bottom);

// A rounded-rectangle path.
QPainterPath roundedRect(const QRectF& rect, double radius);
// Fills `box` with rounded corners and strokes a border of `borderWidth`
// inside its edge (no border when the width is 0).
void paintBox(QPainter& painter, const QRectF& box, double radius, const QBrush& fill, const QColor& border,
              double borderWidth);
// `inner` with padding inside a rounded box with a fill and a border; the
// border adds to the size on every side.
Piece boxed(Piece inner, double padX, double padY, double radius, const QBrush& fill, const QColor& border,
            double borderWidth);

// A soft shadow of `shape` (blurred by `blurRadius` as a box shadow of that
// radius would be), moved by `offset`.
void paintShadow(QPainter& painter, const QPainterPath& shape, const QColor& color, double blurRadius,
                 QPointF offset = {});

// The shadow of a rounded box, for boxes of any size: a blurred corner tile
// is made once per radius, colour and blur and stretched along the edges.
void paintBoxShadow(QPainter& painter, const QRectF& box, double radius, const QColor& color, double blurRadius,
                    QPointF offset = {});

// The nine-by-nine stylised code pattern of the fake code, painted on a
// square canvas of side `canvas.width()`.
void paintQrPattern(QPainter& painter, const QRectF& canvas, const QColor& color);
// The four L-shaped viewfinder brackets at the corners of `canvas`.
void paintViewfinder(QPainter& painter, const QRectF& canvas, const QColor& color);

// The row masks of the fake code pattern, top row first (bit j = column j from the left).
inline constexpr int kQrRowMasks[9] = {497, 277, 471, 65, 443, 130, 495, 293, 503};

// A white square code tile of side `size` with the pattern in `color`.
Piece fakeQr(double size, const QColor& color);
// A square chip of side `size` with an icon glyph (a Material icon, or a glyph
// of another icon font) sized to the chip, in `color`.
Piece iconChip(char32_t icon, const QColor& color, double size);
Piece iconChip(const IconGlyph& icon, const QColor& color, double size);
// A Material icon in a square box of `size`.
Piece icon(char32_t glyph, double size, const QColor& color);
// The forward arrow, pointing towards the reading end.
Piece arrow(const PictureColors& colors);

} // namespace help_pictures
