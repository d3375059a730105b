/*
 * Custom-painted parts of the organisation account forms: a spinning progress ring, a rounded
 * action button, a rounded dialog card and a tinted icon tile. AuthButton owns a ProgressRing
 * child, keeps it hidden until setBusy(true), and re-centres it on every paint. Its fill and label
 * colours come only from apply(), so apply must be called before the button shows its theme
 * colours.
 */
#include "screens/org/auth_controls.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "core/material_icon.h"
#include "core/theme/base_theme.h"
#include "ui/screen_context.h"

ProgressRing::ProgressRing(int side, qreal stroke, QWidget* parent)
    : QWidget(parent)
    , m_stroke(stroke)
{
    setObjectName(QStringLiteral("progressRing"));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spin = new QVariantAnimation(this);
    m_spin->setObjectName(QStringLiteral("progressSpin"));
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(1333);
    // One full turn takes 1333 ms and repeats forever; showEvent and hideEvent start and stop it,
    // so a hidden ring does no work.
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_angle = v.toReal();
        update();
    });
}

void ProgressRing::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void ProgressRing::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_spin->start();
}

void ProgressRing::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_spin->stop();
}

void ProgressRing::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half the stroke so the pen stays inside the widget: side 22 with stroke 2.5 gives
    // the rectangle 1.25 to 20.75.
    const QRectF r = QRectF(rect()).adjusted(m_stroke / 2, m_stroke / 2, -m_stroke / 2, -m_stroke / 2);
    p.setPen(QPen(m_color, m_stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles are in sixteenths of a degree; a 270° arc starts at -m_angle, so a growing
    // angle turns the gap clockwise.
    p.drawArc(r, int(-m_angle * 16), 270 * 16);
}

AuthButton::AuthButton(QWidget* parent)
    : QPushButton(parent)
{
    setFixedHeight(52);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_ring = new ProgressRing(22, 2.5, this);
    m_ring->hide();
}

void AuthButton::setBusy(bool busy)
{
    m_busy = busy;
    // Disabling the button is what stops presses while it is busy.
    setEnabled(!busy);
    m_ring->setVisible(busy);
    update();
}

void AuthButton::apply(const ThemeData& theme, const std::optional<QColor>& color)
{
    const ColorScheme& cs = theme.colorScheme;
    QColor fill = color.value_or(cs.primary);
    if (theme.isDark())
        fill = atOpacity(fill, 0.8);
    m_fill = fill;
    m_label = cs.onPrimary;
    m_ring->setColor(cs.onPrimary);
    update();
}

void AuthButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 14, 14);
    p.fillPath(path, m_fill);
    if (hasFocus()) {
        p.setPen(QPen(m_label, 2));
        p.drawPath(path);
    }
    // Moved during paint so the ring stays centred after any resize.
    m_ring->move((width() - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
    // While busy only the fill and the ring are drawn, with no label.
    if (m_busy)
        return;
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(m_label);
    p.drawText(rect(), Qt::AlignCenter, text());
}

OrgDialogCard::OrgDialogCard(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
}

void OrgDialogCard::setFill(const QColor& fill)
{
    m_fill = fill;
    update();
}

void OrgDialogCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 24, 24);
    p.fillPath(path, m_fill);
}

QWidget* makeIconTile(char32_t icon, const QColor& color, int side, QWidget* parent)
{
    auto* tile = new QLabel(parent);
    tile->setFixedSize(side, side);
    // Drawn at twice the size with a device pixel ratio of 2 to stay sharp on dense screens; side
    // 48 gives a 96-pixel pixmap, corners of 12 and a 24-point icon over a 12 % tint.
    QPixmap pm(QSize(side, side) * 2);
    pm.setDevicePixelRatio(2.0);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(atOpacity(color, 0.12));
        p.drawRoundedRect(QRectF(0, 0, side, side), side / 4.0, side / 4.0);
        MaterialIcon::paint(p, QRectF(0, 0, side, side), icon, color, side / 2.0);
    }
    tile->setPixmap(pm);
    return tile;
}
