/*
 * Drawing helpers for the reader: a theme lookup by widget, and Material icon font glyphs rendered
 * as text, pixmaps and icons. iconFont feeds drawGlyph, glyphPixmap paints that onto a transparent
 * pixmap, and glyphIcon builds normal and disabled states at two pixel ratios. The message
 * functions ignore a null context and otherwise only write to the debug log.
 */
#include "widgets/qr_reader/reader_style.h"

#include <QDebug>
#include <QFontDatabase>
#include <QPainter>
#include <QWidget>

#include "app/app_context.h"
#include "providers/theme_provider.h"

namespace ReaderStyle {

ThemeData themeOf(const QWidget* widget)
{
    if (AppContext* context = AppContext::of(widget))
        if (context->theme())
            return context->theme()->themeData();
    return BaseTheme::defaultLight();
}

QFont iconFont(int pixelSize)
{
    // Runs once on the first call: the bundled font is registered from resources only when no
    // family of that name is already available, and the name is used either way.
    static const QString family = [] {
        if (!QFontDatabase::families().contains(QStringLiteral("Material Icons")))
            QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
        return QStringLiteral("Material Icons");
    }();
    QFont font(family);
    font.setPixelSize(qMax(1, pixelSize));
    // Keeps Qt from substituting a glyph from another font when a code point is missing.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

void drawGlyph(QPainter& painter, const QRectF& rect, char16_t glyph, int pixelSize, const QColor& color)
{
    painter.save();
    painter.setFont(iconFont(pixelSize));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, QString(QChar(glyph)));
    painter.restore();
}

QPixmap glyphPixmap(char16_t glyph, int size, const QColor& color, qreal devicePixelRatio)
{
    // Sized in device pixels, e.g. size 24 at ratio 2.0 gives a 48x48 buffer that is painted in
    // 24x24 logical units.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    drawGlyph(p, QRectF(0, 0, size, size), glyph, size, color);
    return pixmap;
}

QIcon glyphIcon(char16_t glyph, int size, const QColor& color)
{
    QIcon icon;
    icon.addPixmap(glyphPixmap(glyph, size, color, 1.0));
    icon.addPixmap(glyphPixmap(glyph, size, color, 2.0));
    QColor disabled = color;
    // The disabled states use the same colour at 38% opacity.
    disabled.setAlphaF(0.38f);
    icon.addPixmap(glyphPixmap(glyph, size, disabled, 1.0), QIcon::Disabled);
    icon.addPixmap(glyphPixmap(glyph, size, disabled, 2.0), QIcon::Disabled);
    return icon;
}

} // namespace ReaderStyle

namespace ReaderMessages {

void showError(QWidget* context, const QString& message)
{
    if (!context)
        return;
    qDebug() << "error:" << message;
}

void showSuccess(QWidget* context, const QString& message)
{
    if (!context)
        return;
    qDebug() << "success:" << message;
}

} // namespace ReaderMessages
