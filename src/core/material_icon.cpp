/*
 * Draws icon-font glyphs as coloured text. Every drawing path ends in paint, which sets a font
 * built by font() and draws the code point centred. pixmap paints onto a transparent square at a
 * device pixel ratio, and icon bundles 1x and 2x pixmaps, plus faded ones for the disabled state
 * when asked. font() registers the embedded icon fonts first, once per process.
 */
#include "core/material_icon.h"

#include <QFontDatabase>
#include <QPainter>

#include "core/brand_icons.h"

namespace {

// Registered at start-up; a program part running before that (a tool or a
// test) registers the embedded icon fonts on first use.
void registerIconFonts()
{
    // The function-local static runs the registration once, even with concurrent callers. A family
    // the font database already knows is not added again.
    static const bool registered = [] {
        const QStringList families = QFontDatabase::families();
        if (!families.contains(MaterialIcon::family()))
            QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
        if (!families.contains(BrandIcons::fontFamily()))
            QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/fa-brands-400.ttf"));
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

// glyph(0) only supplies the Material family; its code point is unused.
QFont MaterialIcon::font(double pixelSize) { return font(glyph(0), pixelSize); }

QFont MaterialIcon::font(const IconGlyph& glyph, double pixelSize)
{
    registerIconFonts();
    QFont f(glyph.fontFamily);
    // Example: 0.4 rounds to 0 and is raised to 1.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    // Without merging, a code point the icon font lacks is not drawn from some other font.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

QString MaterialIcon::text(char32_t codePoint) { return QString::fromUcs4(&codePoint, 1); }

void MaterialIcon::paint(QPainter& painter, const QRectF& rect, char32_t codePoint, const QColor& color,
                         double pixelSize)
{
    paint(painter, rect, glyph(codePoint), color, pixelSize);
}

void MaterialIcon::paint(QPainter& painter, const QRectF& rect, const IconGlyph& glyph, const QColor& color,
                         double pixelSize)
{
    // Saving and restoring leaves the caller's font and pen unchanged.
    painter.save();
    painter.setFont(font(glyph, pixelSize));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, text(glyph.codePoint));
    painter.restore();
}

QPixmap MaterialIcon::pixmap(char32_t codePoint, const QColor& color, double size, double devicePixelRatio)
{
    return pixmap(glyph(codePoint), color, size, devicePixelRatio);
}

QPixmap MaterialIcon::pixmap(const IconGlyph& glyph, const QColor& color, double size, double devicePixelRatio)
{
    // Example: size 24 at ratio 2 gives a 48-pixel square, and with the ratio set the painter
    // still works in 24 logical pixels.
    const int side = qMax(1, qRound(size * devicePixelRatio));
    QPixmap pm(side, side);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    paint(p, QRectF(0, 0, size, size), glyph, color, size);
    return pm;
}

QIcon MaterialIcon::icon(char32_t codePoint, const QColor& color, double size, WhenDisabled disabled)
{
    return icon(glyph(codePoint), color, size, disabled);
}

QIcon MaterialIcon::icon(const IconGlyph& glyph, const QColor& color, double size, WhenDisabled disabled)
{
    QIcon icon;
    icon.addPixmap(pixmap(glyph, color, size, 1.0));
    icon.addPixmap(pixmap(glyph, color, size, 2.0));
    if (disabled == WhenDisabled::faded) {
        QColor faded = color;
        // The faded pixmaps are registered under QIcon::Disabled, so they replace the style's
        // greying.
        faded.setAlphaF(0.38f);
        icon.addPixmap(pixmap(glyph, faded, size, 1.0), QIcon::Disabled);
        icon.addPixmap(pixmap(glyph, faded, size, 2.0), QIcon::Disabled);
    }
    return icon;
}
