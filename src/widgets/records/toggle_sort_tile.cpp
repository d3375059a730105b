/*
 * Paints one sort tile from the Values the sheet hands it and turns mouse or key taps into the
 * stored onTap call. A single 0..1 fade animation drives every colour change in paintEvent between
 * the idle look and the accent look. setValues restarts that animation only when the active flag
 * flips, so activity never snaps while other changes repaint at once.
 */
#include "widgets/records/toggle_sort_tile.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "core/material_icon.h"
#include "core/theme/color_scheme.h"
#include "ui/screen_context.h"

namespace {

// Linear blend per channel, alpha included: t = 0 gives a, t = 1 gives b, and t = 0.5 between a
// red of 0 and a red of 1 gives 0.5.
QColor sortTileMix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

ToggleSortTile::ToggleSortTile(Values values, QWidget* parent)
    : QWidget(parent)
    , m_values(std::move(values))
    , m_fade(new QVariantAnimation(this))
{
    setFixedHeight(48);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(label());
    m_fade->setDuration(160);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    // A tile created active starts at the animation's end, so it first paints fully accented
    // without fading in.
    m_fade->setCurrentTime(m_values.isActive ? 160 : 0);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void ToggleSortTile::setValues(Values values)
{
    const bool wasActive = m_values.isActive;
    m_values = std::move(values);
    setAccessibleName(label());
    // Only a flip of the active flag animates; a new label or order with the same activity just
    // repaints.
    if (wasActive != m_values.isActive) {
        m_fade->stop();
        m_fade->setDirection(m_values.isActive ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
        m_fade->start();
    }
    update();
}

void ToggleSortTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    const double t = m_fade->currentValue().toDouble();
    const QColor accent = m_values.accent;
    // The half-pixel inset puts the 1-pixel border on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (t > 0) {
        p.setBrush(atOpacity(accent, 0.08 * t));
        p.setPen(QPen(atOpacity(accent, 0.30 * t), 1.0));
        p.drawRoundedRect(box, 10, 10);
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double pad = 10;
    const QRectF iconBox(rtl ? width() - pad - 32 : pad, (height() - 32) / 2.0, 32, 32);
    p.setPen(Qt::NoPen);
    p.setBrush(sortTileMix(atOpacity(s.surfaceContainerHighest, 0.5), atOpacity(accent, 0.15), t));
    p.drawRoundedRect(iconBox, 8, 8);
    MaterialIcon::paint(p, iconBox, m_values.icon, sortTileMix(s.onSurfaceVariant, accent, t), 17);

    const QRectF arrow(rtl ? pad : width() - pad - 18, (height() - 18) / 2.0, 18, 18);
    MaterialIcon::paint(p, arrow, arrowUp() ? MaterialIcon::arrowUpward : MaterialIcon::arrowDownward,
                        sortTileMix(atOpacity(s.onSurfaceVariant, 0.3), accent, t), 18);

    // Text runs between the 32-pixel icon box and the 18-pixel arrow: at 320 wide it starts 54 in
    // from the leading edge and gets 320 - 54 - 36 = 230 pixels, elided beyond that.
    const double textStart = pad + 32 + 12;
    const double textEnd = pad + 18 + 8;
    const QRectF text(rtl ? textEnd : textStart, 0, width() - textStart - textEnd, height());
    p.setFont(ScreenContext::font(font(), 14, m_values.isActive ? 700 : 400));
    p.setPen(m_values.isActive ? accent : s.onSurface);
    const QString shown = p.fontMetrics().elidedText(label(), Qt::ElideRight, int(text.width()));
    // AlignAbsolute keeps the chosen right or left alignment from being mirrored a second time in
    // right-to-left layout.
    p.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute, shown);

    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(atOpacity(s.primary, 0.6), 1.5));
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 9, 9);
    }
}

void ToggleSortTile::mousePressEvent(QMouseEvent* event)
{
    // A tap needs the left button both at press and at release, with the release inside the tile;
    // only the release position is checked.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ToggleSortTile::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    // A copy: the tap may hand this tile new values, replacing the callback.
    const std::function<void()> onTap = m_values.onTap;
    if (tap && onTap)
        onTap();
}

void ToggleSortTile::keyPressEvent(QKeyEvent* event)
{
    // Space, Return and Enter act like a tap; other keys go to the base class so focus navigation
    // keeps working.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const std::function<void()> onTap = m_values.onTap;
        if (onTap)
            onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}
