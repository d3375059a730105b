/*
 * Paints the dashboard bell: the base tool button first, then a red badge over it whenever
 * badgeText() is non-empty. setCount skips the repaint when the count has not changed.
 */
#include "screens/org/dashboard_bell.h"

#include <QPainter>

#include "core/material_icon.h"
#include "ui/screen_context.h"
#include "widgets/common/count_badge.h"

DashboardBell::DashboardBell(QWidget* parent)
    : QToolButton(parent)
{
    setObjectName(QStringLiteral("notificationsBell"));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(24, 24));
    setFixedSize(44, 44);
}

QString DashboardBell::badgeText(qint64 count)
{
    // CountBadge produces the text with a cap of 9.
    return CountBadge::text(count, 9);
}

void DashboardBell::setCount(qint64 count)
{
    if (count == m_count)
        return;
    m_count = count;
    update();
}

void DashboardBell::applyTheme(const QColor& ink) { setIcon(MaterialIcon::icon(MaterialIcon::notificationsActive, ink, 24)); }

void DashboardBell::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    const QString text = badgeText();
    if (text.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont f = ScreenContext::font(font(), 10, 700);
    const double h = 17;
    // The badge is never narrower than its 17-pixel height, so one digit sits in a circle; longer
    // text adds 8 pixels of padding.
    const double w = std::max(h, QFontMetricsF(f).horizontalAdvance(text) + 8);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // 3 pixels from the top and from the end side, which is the left side in a right-to-left
    // layout.
    const QRectF badge(rtl ? 3 : width() - 3 - w, 3, w, h);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE5, 0x39, 0x35));
    p.drawRoundedRect(badge, h / 2, h / 2);
    p.setFont(f);
    p.setPen(Qt::white);
    CountBadge::drawText(p, badge, text);
}
