/*
 * Paints the creator's step bar from a Values snapshot and turns a left click on its trailing
 * button into one of two callbacks. setValues replaces the whole snapshot and schedules a repaint.
 * paintEvent lays the circles out between margins that shrink by the trailing button's width when
 * hasTrailingButton is true, mirrors the x positions for right-to-left layouts, and draws the
 * connectors, the circles, then the button and its badge. trailingRect is shared by painting and
 * mouseReleaseEvent, so the drawn button and the clickable area are the same square.
 */
#include "screens/create/qr_creator_step_bar.h"

#include <QMouseEvent>
#include <QPainter>

#include "core/material_icon.h"
#include "ui/screen_context.h"
#include "widgets/common/count_badge.h"

namespace {
// Circle diameter and trailing button side, in pixels; both feed the layout in paintEvent and
// trailingRect.
constexpr double kCircle = 22;
constexpr double kTrailing = 28;
constexpr char32_t kDeleteSweepGlyph = 0xe16c;
const QColor kHeartRed(0xF4, 0x43, 0x36);
} // namespace

QRCreatorStepBar::QRCreatorStepBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("creatorStepBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void QRCreatorStepBar::setValues(Values values)
{
    m_values = std::move(values);
    setCursor(Qt::ArrowCursor);
    update();
}

QSize QRCreatorStepBar::sizeHint() const { return QSize(320, 48); }

// Steps below currentStep are done, the equal one is current, higher ones are upcoming: with
// currentStep 2, steps 0 and 1 get checks, step 2 its number on primary, step 3 an outline.
QRCreatorStepBar::CircleState QRCreatorStepBar::circleState(int step) const
{
    if (step < m_values.currentStep)
        return CircleState::done;
    if (step == m_values.currentStep)
        return CircleState::current;
    return CircleState::upcoming;
}

QString QRCreatorStepBar::badgeLabel(int count)
{
    return CountBadge::text(count, 99);
}

QString QRCreatorStepBar::badgeText() const
{
    if (!hasTrailingButton())
        return QString();
    // While templates are selected the selected count is shown instead of the favourites count.
    return badgeLabel(m_values.isSelecting ? m_values.selectedCount : m_values.favoritesCount);
}

QRect QRCreatorStepBar::trailingRect() const
{
    if (!hasTrailingButton())
        return QRect();
    // The button keeps 20 pixels from the end edge: at width 320 left to right, x = 320 - 16 - 4 -
    // 28 = 272, so it spans 272..300; at height 48 its top is (48 - 28) / 2 = 10.
    const int x = layoutDirection() == Qt::RightToLeft ? 16 + 4 : width() - 16 - 4 - int(kTrailing);
    return QRect(x, (height() - int(kTrailing)) / 2, int(kTrailing), int(kTrailing));
}

void QRCreatorStepBar::paintEvent(QPaintEvent*)
{
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // At least one step, so the gap division and the loops stay valid when totalSteps is zero or
    // negative.
    const int steps = std::max(1, m_values.totalSteps);
    double left = 24;
    double right = width() - 24.0;
    if (hasTrailingButton()) {
        // 12-pixel gap, the button, 4 pixels.
        if (rtl)
            left += 12 + kTrailing + 4;
        else
            right -= 12 + kTrailing + 4;
    }
    const double cy = height() / 2.0;
    // Spacing between circle centres, the first centre at left + 11 and the last at right - 11. At
    // width 320 with no button and 4 steps: (296 - 24 - 22) / 3 = 83.3, centres at 35, 118.3,
    // 201.7, 285. One step gives gap 0.
    const double gap = steps > 1 ? (right - left - kCircle) / (steps - 1) : 0;
    auto centreOf = [&](int k) {
        const double x = left + kCircle / 2 + gap * k;
        // Right to left mirrors x about the middle of left..right, so step 0 sits at the right
        // end.
        return rtl ? QPointF(left + right - x, cy) : QPointF(x, cy);
    };
    for (int k = 0; k + 1 < steps; ++k) {
        const QPointF a = centreOf(k);
        const QPointF b = centreOf(k + 1);
        // The sign follows the mirrored order, so each end of the line is pulled 4 pixels away
        // from its circle towards the other circle.
        const double dir = b.x() > a.x() ? 1 : -1;
        // Connector k is coloured once step k is done.
        p.setPen(QPen(k < m_values.currentStep ? s.primary : atOpacity(s.outline, 0.2), 1.5));
        p.drawLine(QPointF(a.x() + dir * (kCircle / 2 + 4), cy), QPointF(b.x() - dir * (kCircle / 2 + 4), cy));
    }
    QFont number = font();
    number.setPointSizeF(9);
    number.setBold(true);
    for (int k = 0; k < steps; ++k) {
        const QRectF circle(centreOf(k) - QPointF(kCircle / 2, kCircle / 2), QSizeF(kCircle, kCircle));
        const CircleState state = circleState(k);
        if (state == CircleState::upcoming) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(atOpacity(s.outline, 0.3), 1.5));
        } else {
            p.setBrush(s.primary);
            p.setPen(QPen(s.primary, 1.5));
        }
        // Inset by half the 1.5-pixel pen so the stroke stays inside the 22-pixel box.
        p.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
        if (state == CircleState::done) {
            MaterialIcon::paint(p, circle, MaterialIcon::check, s.onPrimary, 11);
        } else {
            p.setFont(number);
            p.setPen(state == CircleState::current ? s.onPrimary : s.onSurfaceVariant);
            p.drawText(circle, Qt::AlignCenter, QString::number(k + 1));
        }
    }
    if (!hasTrailingButton())
        return;
    const QRectF button = trailingRect();
    if (m_values.isSelecting) {
        MaterialIcon::paint(p, button, kDeleteSweepGlyph, s.error, 26);
    } else {
        const bool any = m_values.favoritesCount >= 1;
        MaterialIcon::paint(p, button, any ? MaterialIcon::favorite : MaterialIcon::favoriteBorder,
                            atOpacity(kHeartRed, 0.8), 24);
    }
    const QString badge = badgeText();
    if (badge.isEmpty())
        return;
    QFont small = font();
    small.setPointSizeF(8);
    small.setBold(true);
    // Badge width is the text plus 6 pixels of padding, but at least 16, so with height 16 and
    // radius 8 a single digit gives a circle and longer counts a pill.
    const double textWidth = QFontMetricsF(small).horizontalAdvance(badge) + 6;
    const double side = std::max(16.0, textWidth);
    // On the icon's top end corner, 8 pixels outside it.
    const double x = rtl ? button.left() - 8 : button.right() + 8 - side;
    const QRectF badgeRect(x, button.top() - 8 + 4, side, 16);
    p.setPen(QPen(s.surface, 1.5));
    p.setBrush(m_values.isSelecting ? s.error : atOpacity(kHeartRed, 0.8));
    p.drawRoundedRect(badgeRect, 8, 8);
    p.setFont(small);
    p.setPen(Qt::white);
    CountBadge::drawText(p, badgeRect, badge);
}

void QRCreatorStepBar::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a left release inside the button acts; off step 2 trailingRect is empty, so no click
    // reaches the callbacks.
    if (event->button() != Qt::LeftButton || !trailingRect().contains(event->position().toPoint()))
        return;
    // While selecting, a click goes to the delete callback, otherwise to the favourites one; a
    // callback that is not set is skipped.
    if (m_values.isSelecting) {
        if (m_values.onDeleteSelected)
            m_values.onDeleteSelected();
    } else if (m_values.onFavoriteTap) {
        m_values.onFavoriteTap();
    }
}
