/*
 * Drives and paints the sweep. A looping QVariantAnimation moves its value from 0 to 1 and back,
 * and each change triggers a repaint. paintEvent eases that value and passes it to the static
 * paintSweep, which draws the tint, the glow band, the line and the corner brackets. The static
 * helpers take plain numbers, so a frame can be painted for any progress without an instance.
 */
#include "widgets/reader/scan_sweep.h"
#include "ui/screen_context.h"

#include <QEasingCurve>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <algorithm>

namespace {

const QEasingCurve& sweepCurve()
{
    // The standard ease-in-out cubic (0.42, 0) (0.58, 1).
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
        return c;
    }();
    return curve;
}

} // namespace

ScanSweep::ScanSweep(double cornerRadius, QWidget* parent)
    : QWidget(parent)
    , m_radius(cornerRadius)
    , m_controller(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // Down in one sweep, back up in the next, without end.
    m_controller->setStartValue(0.0);
    // The key value 1 sits at the halfway point, so each loop of 2 × kSweepMs goes down in
    // kSweepMs and comes back up in kSweepMs.
    m_controller->setKeyValueAt(0.5, 1.0);
    m_controller->setEndValue(0.0);
    m_controller->setDuration(2 * kSweepMs);
    // A loop count of -1 repeats the animation without end.
    m_controller->setLoopCount(-1);
    connect(m_controller, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    m_controller->start();
}

double ScanSweep::controllerValue() const { return m_controller->currentValue().toDouble(); }

double ScanSweep::progress() const { return ease(controllerValue()); }

// t is clamped first, so values outside 0 to 1 give the curve's end values.
double ScanSweep::ease(double t) { return sweepCurve().valueForProgress(std::clamp(t, 0.0, 1.0)); }

// Progress 0 gives 8 % of the height and 1 gives 92 %; for a height of 200 the line moves between
// 16 and 184.
double ScanSweep::lineY(double progress, double height) { return (progress * 0.84 + 0.08) * height; }

void ScanSweep::paintSweep(QPainter& p, const QSizeF& size, double progress, const QColor& c)
{
    const double w = size.width();
    const double h = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, w, h), atOpacity(c, 0.05));

    const double y = lineY(progress, h);
    // The band reaches 7 % of the height above and below the line. It fades from transparent at
    // its edges to 35 % opacity at the line.
    const double band = 0.07 * h;
    QLinearGradient gradient(0, y - band, 0, y + band);
    gradient.setColorAt(0.0, atOpacity(c, 0.0));
    gradient.setColorAt(0.5, atOpacity(c, 0.35));
    gradient.setColorAt(1.0, atOpacity(c, 0.0));
    p.fillRect(QRectF(0, y - band, w, 2 * band), gradient);

    QPen line(c, 2, Qt::SolidLine, Qt::RoundCap);
    p.setPen(line);
    // The line spans from 6 % to 94 % of the width.
    p.drawLine(QPointF(0.06 * w, y), QPointF(0.94 * w, y));

    QPen brackets(atOpacity(c, 0.75), 3, Qt::SolidLine, Qt::RoundCap);
    p.setPen(brackets);
    // Each bracket arm is 12 % of the shorter side, so a 300 × 200 area gets arms of 24. dx and dy
    // point the arms inwards from each corner, which is set 10 px in.
    const double arm = 0.12 * std::min(w, h);
    const double inset = 10;
    const struct {
        double x, y, dx, dy;
    } corners[] = {
        {inset, inset, 1, 1},
        {w - inset, inset, -1, 1},
        {inset, h - inset, 1, -1},
        {w - inset, h - inset, -1, -1},
    };
    for (const auto& k : corners) {
        p.drawLine(QPointF(k.x, k.y), QPointF(k.x + k.dx * arm, k.y));
        p.drawLine(QPointF(k.x, k.y), QPointF(k.x, k.y + k.dy * arm));
    }
    p.restore();
}

void ScanSweep::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    // Clipping to the rounded rectangle keeps the tint and the band inside the area's rounded
    // corners.
    clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    p.setClipPath(clip);
    paintSweep(p, QSizeF(size()), progress(), ScreenContext::theme(this).colorScheme.primary);
}
