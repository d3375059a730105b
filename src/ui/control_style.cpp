#include "ui/control_style.h"

#include <QFontDatabase>
#include <QPainter>
#include <QWidget>

#include "core/material_icon.h"
#include "ui/app_context.h"
#include "providers/theme_provider.h"

namespace ControlStyle {

ThemeData themeOf(const QWidget* widget)
{
    if (AppContext* ctx = AppContext::of(widget))
        if (ctx->theme())
            return ctx->theme()->themeData();
    return BaseTheme::defaultLight();
}

QFont iconFont(double pixelSize)
{
    return MaterialIcon::font(pixelSize);
}

QPixmap glyphPixmap(char16_t glyph, const QColor& color, int pixelSize, qreal devicePixelRatio)
{
    const int side = qMax(1, pixelSize);
    QPixmap pm(QSize(side, side) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(iconFont(side));
    p.setPen(color);
    p.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, glyphText(glyph));
    return pm;
}

QIcon glyphIcon(char16_t glyph, const QColor& color, int pixelSize)
{
    QIcon icon;
    icon.addPixmap(glyphPixmap(glyph, color, pixelSize, 1.0));
    icon.addPixmap(glyphPixmap(glyph, color, pixelSize, 2.0));
    return icon;
}

QString cssColor(const QColor& color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

} // namespace ControlStyle
