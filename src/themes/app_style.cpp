/*
 * Gives widgets Fusion's look, except that auto-raise tool buttons are drawn flat, with a
 * translucent rounded tint of the text colour on hover and press.
 */
#include "themes/app_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

AppStyle::AppStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    if (element == PE_PanelButtonTool && (option->state & State_AutoRaise)) {
        const bool pressed = option->state & (State_Sunken | State_On);
        const bool hovered = (option->state & State_MouseOver) && (option->state & State_Enabled);
        // An idle flat button draws no panel at all, so only its icon or text shows.
        if (!pressed && !hovered)
            return;
        QColor tint = option->palette.color(QPalette::WindowText);
        tint.setAlphaF(pressed ? 0.14 : 0.08);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(tint);
        const QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        // The radius is half the shorter side, capped at 12: a 20×30 button is 19×29 after the
        // half-pixel inset and gets 9.5.
        const qreal radius = qMin(r.width(), r.height()) / 2.0 > 12 ? 12 : qMin(r.width(), r.height()) / 2.0;
        painter->drawRoundedRect(r, radius, radius);
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
