/*
 * An arc spinner that animates itself, and a reading view that pairs it with a label. The
 * spinner's timer runs only while the widget is shown. ReadingProgressView builds the layout once,
 * and restyle sets the label text and style and the spinner colour.
 */
#include "widgets/reader/busy_spinner.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/responsive_text.h"
#include "ui/screen_context.h"

BusySpinner::BusySpinner(QColor color, int diameter, QWidget* parent)
    : QWidget(parent)
    , m_color(std::move(color))
    , m_diameter(diameter)
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Each 16 ms tick adds 6 degrees, so one turn takes 60 ticks, roughly one second.
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 6) % 360;
        update();
    });
}

void BusySpinner::setColor(QColor color)
{
    m_color = std::move(color);
    update();
}

void BusySpinner::showEvent(QShowEvent*) { m_timer.start(); }
void BusySpinner::hideEvent(QHideEvent*) { m_timer.stop(); }

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A tenth of the diameter but at least 2, e.g. 3.6 for 36. The ring is inset by half a stroke
    // so the pen stays inside the widget.
    const qreal stroke = qMax(2.0, m_diameter / 10.0);
    const QRectF ring = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    QPen pen(m_color, stroke, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    // The arc grows and shrinks while it turns.
    const int phase = m_angle * 2 % 360;
    // Runs from 40 to 260 degrees: phase 0 gives 40, phase 180 gives 260, phase 270 gives 40 +
    // 90*220/180 = 150.
    const int span = 40 + (phase < 180 ? phase : 360 - phase) * 220 / 180;
    // Angles are in sixteenths of a degree. The start moves at twice m_angle, and the minus sign
    // makes it turn clockwise.
    p.drawArc(ring, -m_angle * 16 * 2, span * 16);
}

ReadingProgressView::ReadingProgressView(QWidget* context, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("processingView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(12);
    m_spinner = new BusySpinner(ScreenContext::theme(context).colorScheme.primary, 36, this);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("processingLabel"));
    m_label->setAlignment(Qt::AlignCenter);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    column->addWidget(m_label);
}

void ReadingProgressView::restyle(QWidget* context)
{
    const ColorScheme& s = ScreenContext::theme(context).colorScheme;
    m_label->setText(loc("qrReaderReading"));
    ResponsiveText::bodyLarge(context, s.onSurfaceVariant).applyTo(m_label);
    m_spinner->setColor(s.primary);
}
