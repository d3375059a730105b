/*
 * Draws and animates the dark-mode switch: a rounded track with sky or night scenery, and a round
 * knob that slides across it and spins. m_dark holds the state being shown. m_value holds the
 * knob's position, from 0 at light to 1 at dark. setDark() aims the QVariantAnimation at the new
 * end, and each frame stores the value and repaints. paintEvent() places the track in the contents
 * rectangle, then calls paintTrack() and paintKnob() in that order, so the knob lies over the
 * scenery. The track size follows the window width, and margins derived from it leave room for the
 * knob's overhang and the shadows.
 */
#include "widgets/settings/sun_moon_switch.h"

#include <QEasingCurve>
#include <QEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVariantAnimation>
#include <cmath>

#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "core/theme/color_scheme.h"
#include "widgets/common/soft_shadow.h"

namespace {

// Both angle conversions in paintKnob() use this same constant: the spin to degrees and each ray's
// angle to radians.
constexpr double kSunMoonPi = 3.14159;

QColor argb(QRgb value, double opacity = 1.0) { return atOpacity(QColor::fromRgb(value), opacity); }

void roundedBar(QPainter& p, const QRectF& bar, double radius, const QColor& color)
{
    QPainterPath path;
    path.addRoundedRect(bar, radius, radius);
    p.fillPath(path, color);
}

// Leaves the painter with no pen and this colour as its brush after it returns.
void disc(QPainter& p, const QRectF& box, const QColor& color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(box);
}

} // namespace

// m_value starts at the end that matches isDark, so a new switch is drawn at rest with no
// animation.
SunMoonSwitch::SunMoonSwitch(bool isDark, double size, QWidget* parent)
    : QWidget(parent)
    , m_dark(isDark)
    , m_size(size)
    , m_value(isDark ? 1.0 : 0.0)
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("SunMoonSwitch"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateMargins();
    m_animation->setDuration(kAnimationMs);
    // These defaults only hold until setDark() sets both ends before each run.
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    // Each frame stores the interpolated position and schedules a repaint; paintKnob() reads
    // m_value, so this is the only link between the animation and the drawing.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_value = v.toDouble();
        update();
    });
}

void SunMoonSwitch::setDark(bool dark)
{
    // Passing the current value restarts nothing, so a running animation carries on.
    if (dark == m_dark)
        return;
    // m_dark changes at once, so colours, scenery and icon switch on the next paint; only the
    // knob's position and spin are animated.
    m_dark = dark;
    // Runs forward to dark or back to light from where the knob stands.
    const double from = m_value;
    const double to = dark ? 1.0 : 0.0;
    // Stopping first lets a reversal in mid-run start from the knob's current value rather than
    // from the old end.
    m_animation->stop();
    m_animation->setStartValue(from);
    m_animation->setEndValue(to);
    // The duration scales with the distance left to travel. Reversing at 0.4 towards light runs
    // round(300 × 0.4) = 120 ms, and at least 1 ms is kept.
    m_animation->setDuration(std::max(1, int(std::round(kAnimationMs * std::abs(to - from)))));
    m_animation->start();
    update();
}

double SunMoonSwitch::trackWidth() const
{
    // Example: a scaled base size of 24 in a wide window gives W = 52.8 and H = 0.45 W = 23.76.
    const double factor = ResponsiveText::windowWidth(this) >= 400 ? 2.2 : 1.8;
    return ResponsiveText::getResponsiveSize(this, m_size) * factor;
}

// With H = 23.76 this gives 16.316, which sizeHint() and updateMargins() round up to 17.
double SunMoonSwitch::margin() const { return 0.35 * trackHeight() + 8; }

QSize SunMoonSwitch::sizeHint() const
{
    const int m = int(std::ceil(margin()));
    // Example: 53 + 2 × 17 = 87 wide and 24 + 2 × 17 = 58 high.
    return QSize(int(std::ceil(trackWidth())) + 2 * m, int(std::ceil(trackHeight())) + 2 * m);
}

void SunMoonSwitch::updateMargins()
{
    // The track fills the contents rectangle; the margins hold the knob's
    // overhang and the shadows.
    const int m = int(std::ceil(margin()));
    // Setting the margins only when they change skips redundant calls on repeated Show events.
    if (contentsMargins() != QMargins(m, m, m, m))
        setContentsMargins(m, m, m, m);
}

bool SunMoonSwitch::event(QEvent* event)
{
    // The track size follows the window width.
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        // Show and ParentChange are the only events checked here. A window that is resized later
        // does not recompute the margins or the size hint at this point.
        updateMargins();
        updateGeometry();
    }
    return QWidget::event(event);
}

void SunMoonSwitch::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must be a left button inside the widget, so dragging off cancels the tap. The
    // switch only emits here and leaves m_dark to setDark().
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT changeRequested(!m_dark);
}

void SunMoonSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = trackWidth();
    const double h = trackHeight();
    const QRectF inner = contentsRect();
    // The track starts at the left edge of the contents and is centred vertically. W and H come
    // from the window width, not from the widget's own size.
    const QRectF track(inner.left(), inner.top() + (inner.height() - h) / 2.0, w, h);
    paintTrack(p, track, w, h);
    paintKnob(p, track.adjusted(2, 2, -2, -2), w, h);
}

void SunMoonSwitch::paintTrack(QPainter& p, const QRectF& track, double w, double h)
{
    const double radius = h / 2;
    // Each mode paints two soft shadows: an offset one below and a wider glow around the track.
    if (!m_dark) {
        SoftShadow::paintRoundedRect(p, track, radius, argb(0xFF87CEEB, 0.30), 8, 0, QPointF(0, 2));
        SoftShadow::paintRoundedRect(p, track, radius, argb(0xFFFBBF24, 0.40), 12, 1);
    } else {
        SoftShadow::paintRoundedRect(p, track, radius, argb(0xFF0F0F23, 0.40), 8, 0, QPointF(0, 2));
        SoftShadow::paintRoundedRect(p, track, radius, argb(0xFF6B46C1, 0.30), 12, 1);
    }
    QLinearGradient gradient(track.topLeft(), track.bottomRight());
    gradient.setColorAt(0, argb(m_dark ? 0xFF0F0F23 : 0xFF87CEEB));
    gradient.setColorAt(1, argb(m_dark ? 0xFF1A1A2E : 0xFFE0F6FF));
    QPainterPath pill;
    pill.addRoundedRect(track, radius, radius);
    p.fillPath(pill, gradient);
    p.save();
    p.setPen(QPen(m_dark ? argb(0xFF4A5568, 0.80) : argb(0xFF63B3ED, 0.60), 2));
    p.setBrush(Qt::NoBrush);
    // A 2 px pen centred on a rectangle inset by 1 keeps the whole stroke inside the pill.
    p.drawRoundedRect(track.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    p.restore();

    // Scenery inside the border, placed in multiples of the outer W and H.
    const QRectF area = track.adjusted(2, 2, -2, -2);
    p.save();
    // Scenery is clipped to the pill, so clouds or stars near an edge cannot spill past the
    // rounded ends.
    p.setClipPath(pill);
    if (!m_dark) {
        // o is the opacity, cw and ch are sizes as fractions of W and H, and r caps the corner
        // radius in pixels. x and y are offsets, as fractions of W and H, from the edges chosen by
        // fromLeft and fromTop.
        struct Cloud {
            double o, cw, ch, r;
            bool fromLeft;
            double x;
            bool fromTop;
            double y;
        };
        const Cloud clouds[] = {
            {0.40, 0.30, 0.15, 20, true, 0.10, true, 0.10},
            {0.35, 0.20, 0.10, 15, false, 0.15, true, 0.20},
            {0.30, 0.25, 0.12, 18, true, 0.20, false, 0.15},
        };
        for (const Cloud& c : clouds) {
            const double cw = c.cw * w;
            const double ch = c.ch * h;
            const double x = c.fromLeft ? area.left() + c.x * w : area.right() - c.x * w - cw;
            const double y = c.fromTop ? area.top() + c.y * h : area.bottom() - c.y * h - ch;
            const QRectF bar(x, y, cw, ch);
            // Example with W = 52.8 and H = 23.76: the first cloud is 15.84 by 3.564, so r =
            // min(20, 1.782) = 1.782 and its ends are fully round.
            const double r = std::min(c.r, ch / 2);
            SoftShadow::paintRoundedRect(p, bar, r, argb(0xFFFBBF24, c.o * 0.25), 3, 0.5);
            roundedBar(p, bar, r, argb(0xFFFEFEFE, c.o));
        }
    } else {
        // Stars keep a fixed pixel size; only their offsets scale with W and H.
        struct Star {
            double size;
            QRgb color;
            bool fromLeft;
            double x;
            bool fromTop;
            double y;
        };
        const Star stars[] = {
            {2.0, 0xFFF8FAFC, true, 0.15, true, 0.10},
            {1.5, 0xFFF8FAFC, false, 0.10, false, 0.10},
            {1.2, 0xFFF1F5F9, false, 0.35, true, 0.25},
        };
        for (const Star& s : stars) {
            // When measured from the right or bottom, the star's size is subtracted so the offset
            // reaches its far edge.
            const double x = s.fromLeft ? area.left() + s.x * w : area.right() - s.x * w - s.size;
            const double y = s.fromTop ? area.top() + s.y * h : area.bottom() - s.y * h - s.size;
            const QRectF dot(x, y, s.size, s.size);
            QPainterPath path;
            path.addEllipse(dot);
            SoftShadow::paint(p, path, argb(s.color, 0.40), 1, 0.25);
            disc(p, dot, argb(s.color));
        }
    }
    p.restore();
}

void SunMoonSwitch::paintKnob(QPainter& p, const QRectF& content, double w, double h)
{
    // At 1.1 H across, the knob is larger than the track and overhangs it.
    const double d = 1.1 * h;
    // The same eased value drives both travel and spin, so both start and stop slowly.
    const double eased = QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(m_value);
    // Travel spans W − 0.6 H, shifted left by 0.25 H. With W = 52.8 and H = 23.76, the knob's left
    // edge runs from 5.94 px before the inset track to 32.60 px into it. The 26.14 px knob then
    // ends about 7.9 px past the track's right edge, inside the 17 px margin.
    const double left = content.left() + eased * (w - 0.6 * h) - 0.25 * h;
    // (H − 1.1 H) / 2 − 0.05 H lifts the knob 0.1 H above the inset top, which is 2.376 px for H =
    // 23.76.
    const double top = content.top() + (h - d) / 2 - 0.05 * h;
    const QRectF knob(left, top, d, d);
    QPainterPath circle;
    circle.addEllipse(knob);

    // Four shadows, each a disc grown by its spread and blurred.
    struct Shadow {
        QRgb color;
        double opacity, spread, blur, dy;
    };
    const Shadow light[] = {{0xFFFFC107, 0.35, 2, 6, 1.5},
                            {0xFFFBBF24, 0.40, 2, 9, 0},
                            {0xFFEAB308, 0.25, 1, 4, 0},
                            {0xFFFEF3C7, 0.50, 0.5, 2, -1}};
    const Shadow dark[] = {{0xFF9E9E9E, 0.25, 1, 4, 1.5},
                           {0xFFE2E8F0, 0.30, 1.5, 6, 0},
                           {0xFF94A3B8, 0.20, 1, 4, 0},
                           {0xFFF8FAFC, 0.45, 0.5, 2, -1}};
    // The shadows are painted before the rotation, so they stay upright. Each is the knob's circle
    // grown by spread, blurred, and moved down by dy.
    for (const Shadow& s : m_dark ? dark : light) {
        QPainterPath grown;
        grown.addEllipse(knob.adjusted(-s.spread, -s.spread, s.spread, s.spread));
        SoftShadow::paint(p, grown, argb(s.color, s.opacity), s.blur, 0, QPointF(0, s.dy));
    }

    const double borderWidth = m_dark ? 2.0 : 2.5;
    p.save();
    p.translate(knob.center());
    // 6.28 radians is about 360 degrees, so the knob turns roughly once between light and dark.
    p.rotate(eased * 6.28 * 180.0 / kSunMoonPi);
    p.translate(-knob.center());

    // The face fills the knob inside its border.
    const QRectF face = knob.adjusted(borderWidth, borderWidth, -borderWidth, -borderWidth);
    p.setPen(Qt::NoPen);
    p.setBrush(argb(m_dark ? 0xFFF1F5F9 : 0xFFFBBF24));
    // The whole knob is filled first. The face gradient then covers all but a band as wide as the
    // border.
    p.drawEllipse(knob);
    // The face is inset by the border width, and the gradient's radius is half the face width, so
    // the last stop lands on the face's rim.
    QRadialGradient radial(face.center(), face.width() / 2);
    if (!m_dark) {
        radial.setColorAt(0.2, argb(0xFFFEF3C7));
        radial.setColorAt(0.6, argb(0xFFFBBF24));
        radial.setColorAt(1.0, argb(0xFFD97706));
    } else {
        radial.setColorAt(0.3, argb(0xFFF8FAFC));
        radial.setColorAt(0.7, argb(0xFFE2E8F0));
        radial.setColorAt(1.0, argb(0xFFCBD5E1));
    }
    p.setBrush(radial);
    p.drawEllipse(face);

    p.save();
    // Clipping to the knob's circle trims rays and craters that reach past it.
    p.setClipPath(circle);
    const double fd = face.width();
    const QPointF o = face.topLeft();
    if (!m_dark) {
        // Positions are fractions of the face diameter fd from the face's top-left. For theta 0 in
        // the first set, x = 0.15 fd + 0.2 fd × 1.8 = 0.51 fd and y = 0.15 fd + 0.2 fd = 0.35 fd.
        // Each bar is then turned by theta about its own centre.
        auto ray = [&](double theta, double cx, double cy, double spreadFactor, double ringFactor, double barW,
                       double barL, const QColor& color, double radius) {
            const double rad = theta * kSunMoonPi / 180.0;
            const double x = cx * fd + spreadFactor * fd * (1 + ringFactor * std::cos(rad));
            const double y = cy * fd + spreadFactor * fd * (1 + ringFactor * std::sin(rad));
            const QRectF bar(o.x() + x, o.y() + y, barW, barL);
            p.save();
            p.translate(bar.center());
            p.rotate(theta);
            p.translate(-bar.center());
            roundedBar(p, bar, radius, color);
            p.restore();
        };
        // Six longer rays every 60°, then four shorter ones at 45°, 135°, 225° and 315°.
        for (int theta = 0; theta < 360; theta += 60)
            ray(theta, 0.15, 0.15, 0.2, 0.8, 1.5, 0.15 * fd, argb(0xFFD97706, 0.80), 1);
        for (int theta = 45; theta < 360; theta += 90)
            ray(theta, 0.3, 0.3, 0.15, 0.6, 1, 0.1 * fd, argb(0xFFB45309, 0.60), 0.5);
        MaterialIcon::paint(p, face, MaterialIcon::wbSunny, argb(0xFFB45309), 0.3 * fd);
    } else {
        const QColor crater(0xFF94A3B8);
        // Returns a square of size × fd whose offset is measured from the face's left or right
        // edge and its top or bottom edge.
        auto place = [&](double size, bool fromLeft, double x, bool fromTop, double y) {
            const double s = size * fd;
            const double px = fromLeft ? o.x() + x * fd : face.right() - x * fd - s;
            const double py = fromTop ? o.y() + y * fd : face.bottom() - y * fd - s;
            return QRectF(px, py, s, s);
        };
        disc(p, place(0.12, true, 0.15, true, 0.20), atOpacity(crater, 0.60));
        disc(p, place(0.08, false, 0.12, true, 0.15), atOpacity(crater, 0.40));
        disc(p, place(0.06, true, 0.25, false, 0.18), atOpacity(crater, 0.50));
        disc(p, place(0.04, false, 0.20, false, 0.25), atOpacity(crater, 0.30));
        // A large faint disc, 0.6 fd across and placed from the top-right, shades part of the
        // face.
        disc(p, place(0.6, false, 0.05, true, 0.10), argb(0xFF64748B, 0.20));
        MaterialIcon::paint(p, face, MaterialIcon::nightlightRound, argb(0xFF64748B), 0.4 * fd);
    }
    p.restore();

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(m_dark ? argb(0xFFE2E8F0, 0.80) : argb(0xFFD97706, 0.90), borderWidth));
    // Insetting by half the pen width makes the stroke's outer edge meet the knob's circle.
    p.drawEllipse(knob.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2));
    // Undoes the rotation begun before the face was drawn.
    p.restore();
}
