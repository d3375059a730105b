/*
 * Extends Fusion with slim scroll bars without arrow buttons, a thin rounded thumb that widens on
 * hover, and the same flat tint for auto-raise tool buttons. subControlRect computes all
 * scroll-bar geometry; hitTestComplexControl and drawComplexControl both call it, so clicks and
 * painting follow one layout. install sets the style at most once per widget application, and
 * applyTheme installs it and then applies a theme's palette; both do nothing in an application
 * without widgets.
 */
#include "ui/app_style.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

// Bar thickness and shortest thumb; pixelMetric reports them, and subControlRect also uses the
// thumb minimum directly.
constexpr int kScrollBarExtent = 12;
constexpr int kThumbMinLength = 32;

// The palette's text colour at the given opacity, so bar and thumb follow whatever palette is
// active.
QColor tinted(const QPalette& palette, double alpha)
{
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace

AppStyle::AppStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

void AppStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    // Hover changes the thumb's look, so scroll bars repaint when the pointer enters or leaves.
    if (qobject_cast<QScrollBar*>(widget))
        widget->setAttribute(Qt::WA_Hover);
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        return kScrollBarExtent;
    case PM_ScrollBarSliderMin:
        return kThumbMinLength;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QRect AppStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                               const QWidget* widget) const
{
    if (control != CC_ScrollBar)
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (!bar)
        return QProxyStyle::subControlRect(control, option, subControl, widget);

    const QRect groove = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? groove.width() : groove.height();
    // Computed in 64 bits because maximum minus minimum can overflow int.
    const qint64 range = qint64(bar->maximum) - bar->minimum;
    int thumb = length;
    if (range > 0) {
        // The thumb's share of the length is the visible share: length × pageStep / (range +
        // pageStep). Length 200, range 900 and pageStep 100 give 20, which is raised to 32. A bar
        // shorter than 32 lets the thumb fill it, and an empty range leaves it full length.
        thumb = int(qint64(length) * bar->pageStep / (range + bar->pageStep));
        thumb = qBound(qMin(kThumbMinLength, length), thumb, length);
    }
    // Maps the slider position into the free space, length minus thumb, honouring upsideDown.
    const int offset =
        sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - thumb, bar->upsideDown);
    const auto along = [&](int start, int size) {
        return horizontal ? QRect(groove.left() + start, groove.top(), size, groove.height())
                          : QRect(groove.left(), groove.top() + start, groove.width(), size);
    };
    QRect r;
    switch (subControl) {
    case SC_ScrollBarGroove:
        r = groove;
        break;
    case SC_ScrollBarSlider:
        r = along(offset, thumb);
        break;
    case SC_ScrollBarSubPage:
        r = along(0, offset);
        break;
    case SC_ScrollBarAddPage:
        r = along(offset + thumb, length - offset - thumb);
        break;
    default: // no arrow buttons
        return {};
    }
    // The rects are built left to right; visualRect mirrors them for right-to-left layouts.
    return visualRect(bar->direction, bar->rect, r);
}

QStyle::SubControl AppStyle::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                                   const QPoint& pos, const QWidget* widget) const
{
    if (control != CC_ScrollBar)
        return QProxyStyle::hitTestComplexControl(control, option, pos, widget);
    // The thumb is tested first, then the page areas; a point in none of them falls back to the
    // groove, else to no part.
    for (const SubControl part : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage}) {
        if (subControlRect(control, option, part, widget).contains(pos))
            return part;
    }
    return subControlRect(control, option, SC_ScrollBarGroove, widget).contains(pos) ? SC_ScrollBarGroove : SC_None;
}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                  const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const bool hovered = bar->state & State_MouseOver;
    // Dragging needs a press with the thumb as the active part, so pressing a page area does not
    // count.
    const bool dragging = (bar->state & State_Sunken) && bar->activeSubControls == SC_ScrollBarSlider;
    const bool horizontal = bar->orientation == Qt::Horizontal;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    if (hovered || dragging) {
        painter->setBrush(tinted(bar->palette, 0.05));
        painter->drawRect(bar->rect);
    }
    // No thumb is painted when the range is empty, though subControlRect would still give a
    // full-length one.
    if (bar->maximum > bar->minimum) {
        // A thin thumb that widens while the pointer is over the bar.
        const int inset = (hovered || dragging) ? 2 : 4;
        QRectF thumb = subControlRect(control, option, SC_ScrollBarSlider, widget);
        // The ends lose 2 px; the sides lose 4 px at rest or 2 px when active, so on the 12 px bar
        // the thumb is 4 px thick, or 8 px when hovered.
        thumb = horizontal ? thumb.adjusted(2, inset, -2, -inset) : thumb.adjusted(inset, 2, -inset, -2);
        // Half the thickness rounds the thumb into a pill.
        const qreal radius = (horizontal ? thumb.height() : thumb.width()) / 2.0;
        painter->setBrush(tinted(bar->palette, dragging ? 0.55 : hovered ? 0.42 : 0.28));
        painter->drawRoundedRect(thumb, radius, radius);
    }
    painter->restore();
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    if (element == PE_PanelButtonTool && (option->state & State_AutoRaise)) {
        const bool pressed = option->state & (State_Sunken | State_On);
        const bool hovered = (option->state & State_MouseOver) && (option->state & State_Enabled);
        if (!pressed && !hovered)
            return;
        QColor tint = option->palette.color(QPalette::WindowText);
        tint.setAlphaF(pressed ? 0.14 : 0.08);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(tint);
        const QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        // Half the shorter side, capped at 12, as with the flat button tint.
        const qreal radius = qMin<qreal>(12.0, qMin(r.width(), r.height()) / 2.0);
        painter->drawRoundedRect(r, radius, radius);
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void AppStyle::install()
{
    // A QCoreApplication has no widget style, so nothing is set there.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Replacing the style only when it is not already an AppStyle keeps repeated calls from
    // creating new ones; QApplication takes ownership of the new style.
    if (!qobject_cast<AppStyle*>(QApplication::style()))
        QApplication::setStyle(new AppStyle);
}

void AppStyle::applyTheme(const ThemeData& theme)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    install();
    // install() runs first so the style is in place before the theme's palette is applied.
    QApplication::setPalette(theme.palette());
}
