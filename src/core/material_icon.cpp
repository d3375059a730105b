#include "core/material_icon.h"

#include <QFontDatabase>
#include <QPainter>

QFont MaterialIcon::font(double pixelSize)
{
    // Registered at start-up; a program part running before that (a tool or
    // a test) registers the embedded font on first use.
    static const bool registered = [] {
        if (!QFontDatabase::families().contains(family()))
            QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
        return true;
    }();
    Q_UNUSED(registered);
    QFont f(family());
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

QString MaterialIcon::text(char32_t glyph)
{
    return QString::fromUcs4(&glyph, 1);
}

void MaterialIcon::paint(QPainter& painter, const QRectF& rect, char32_t glyph, const QColor& color, double pixelSize)
{
    painter.save();
    painter.setFont(font(pixelSize));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, text(glyph));
    painter.restore();
}

QPixmap MaterialIcon::pixmap(char32_t glyph, const QColor& color, double size, double devicePixelRatio)
{
    const int side = qMax(1, qRound(size * devicePixelRatio));
    QPixmap pm(side, side);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    paint(p, QRectF(0, 0, size, size), glyph, color, size);
    return pm;
}

QIcon MaterialIcon::icon(char32_t glyph, const QColor& color, double size)
{
    return QIcon(pixmap(glyph, color, size));
}
