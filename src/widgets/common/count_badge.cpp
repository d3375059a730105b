#include "widgets/common/count_badge.h"

#include <QPainter>
#include <QTextOption>

namespace CountBadge {

QString text(qint64 count, qint64 cap)
{
    if (count < 1)
        return QString();
    return count > cap ? QString::number(cap) + QLatin1Char('+') : QString::number(count);
}

void drawText(QPainter& painter, const QRectF& rect, const QString& text)
{
    // A number with its sign is one left-to-right run; in a right-to-left
    // paragraph the "+" would move before the digits.
    QTextOption option(Qt::AlignCenter);
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    painter.drawText(rect, text, option);
}

} // namespace CountBadge
