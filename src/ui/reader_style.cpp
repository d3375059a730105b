/*
 * Thin wrappers over ControlStyle that draw one icon-font glyph into a painter, a pixmap or an
 * icon; glyphIcon adds faded disabled pixmaps at 1x and 2x to the normal icon.
 */
#include "ui/reader_style.h"

#include <QPainter>

namespace ReaderStyle {

void drawGlyph(QPainter& painter, const QRectF& rect, char16_t glyph, int pixelSize, const QColor& color)
{
    // save and restore leave the caller's font and pen unchanged after the glyph is drawn.
    painter.save();
    painter.setFont(ControlStyle::iconFont(pixelSize));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, ControlStyle::glyphText(glyph));
    painter.restore();
}

QPixmap glyphPixmap(char16_t glyph, int size, const QColor& color, qreal devicePixelRatio)
{
    return ControlStyle::glyphPixmap(glyph, color, size, devicePixelRatio);
}

QIcon glyphIcon(char16_t glyph, int size, const QColor& color)
{
    QIcon icon = ControlStyle::glyphIcon(glyph, color, size);
    QColor disabled = color;
    disabled.setAlphaF(0.38f);
    icon.addPixmap(ControlStyle::glyphPixmap(glyph, disabled, size, 1.0), QIcon::Disabled);
    icon.addPixmap(ControlStyle::glyphPixmap(glyph, disabled, size, 2.0), QIcon::Disabled);
    return icon;
}

} // namespace ReaderStyle
