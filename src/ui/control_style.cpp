/*
 * Standalone helpers sharing no state: colour to style-sheet text, the primary fill, doubled
 * ampersands, and a sheet path with rounded top corners.
 */
#include "ui/control_style.h"

#include "core/theme/base_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace ControlStyle {

QString cssColor(const QColor& color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

QColor filledButtonFill(const ThemeData& theme) { return theme.colorScheme.primary; }

QString literalButtonText(const QString& text)
{
    QString literal = text;
    return literal.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void paintSheetSurface(QWidget* sheet, const QColor& surface)
{
    QPainter p(sheet);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    const QRectF r = sheet->rect();
    const double radius = 24;
    // Starts one pixel below the bottom so the fill reaches the window edge. Each quadratic curve
    // uses its corner as control point, giving a rounded corner 24 pixels across.
    box.moveTo(r.left(), r.bottom() + 1);
    box.lineTo(r.left(), r.top() + radius);
    box.quadTo(r.left(), r.top(), r.left() + radius, r.top());
    box.lineTo(r.right() - radius, r.top());
    box.quadTo(r.right(), r.top(), r.right(), r.top() + radius);
    box.lineTo(r.right(), r.bottom() + 1);
    box.closeSubpath();
    p.fillPath(box, surface);
}

} // namespace ControlStyle
