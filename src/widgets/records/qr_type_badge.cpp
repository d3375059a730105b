/*
 * Measures and paints a type chip from one pair of static routines, so the widget and the card
 * list's direct painting draw the same chip. size() measures the label in the shared size-10,
 * weight-600 font and adds padding. paint() fills a rounded box with the colour at 10 % opacity
 * and centres the label in the full colour. It saves and restores the painter, so callers keep
 * their pen, brush and font.
 */
#include "widgets/records/qr_type_badge.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "core/theme/color_scheme.h"
#include "ui/screen_context.h"

namespace {
constexpr double kBadgePadX = 7;
constexpr double kBadgePadY = 2;
constexpr double kBadgeRadius = 6;
} // namespace

QRTypeBadge::QRTypeBadge(QString label, QColor color, QWidget* parent)
    : QWidget(parent)
    , m_label(std::move(label))
    , m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont QRTypeBadge::font() { return ScreenContext::font(QFont(), 10, 600); }

QSizeF QRTypeBadge::size(const QString& label)
{
    const QFontMetricsF fm(font());
    // 7 px padding on each side and 2 px above and below: a label 30 wide and 13 high gives a 44 ×
    // 17 chip.
    return {fm.horizontalAdvance(label) + 2 * kBadgePadX, fm.height() + 2 * kBadgePadY};
}

QSize QRTypeBadge::sizeHint() const
{
    const QSizeF s = size(m_label);
    // Rounded up so the widget is never narrower or shorter than the chip that paint() draws.
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

QSizeF QRTypeBadge::paint(QPainter& painter, QPointF topLeft, const QString& label, const QColor& color)
{
    const QSizeF s = size(label);
    const QRectF box(topLeft, s);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(atOpacity(color, 0.10));
    painter.drawRoundedRect(box, kBadgeRadius, kBadgeRadius);
    painter.setFont(font());
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, label);
    painter.restore();
    return s;
}

void QRTypeBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QPointF(0, 0), m_label, m_color);
}
