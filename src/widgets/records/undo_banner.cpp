/*
 * A countdown object and the banner widget that shows it. The banner starts its countdown on first
 * show, repaints on each tick and calls its undo callback on a left release inside it or on Space,
 * Return or Enter. Drawing lives in the static paint, which needs only a painter, a box, the
 * message, the seconds left, a theme and a direction, so the same look can be drawn without a
 * banner widget.
 */
#include "widgets/records/undo_banner.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "core/material_icon.h"
#include "core/theme/base_theme.h"
#include "ui/screen_context.h"

UndoCountdown::UndoCountdown(QString message, QObject* parent)
    : QObject(parent)
    , m_message(std::move(message))
{
}

void UndoCountdown::start()
{
    // Guarded so a banner shown, hidden and shown again keeps one chain of ticks instead of
    // starting a second.
    if (m_started)
        return;
    m_started = true;
    scheduleTick();
}

void UndoCountdown::scheduleTick()
{
    // Each tick schedules the next only while seconds remain, so the chain stops itself at 0:
    // starting at 2, the first tick leaves 1 and reschedules, the second leaves 0 and stops, and
    // both emit ticked.
    UndoTiming::schedule(UndoTiming::tickMs, this, [this] {
        if (m_secondsLeft > 0)
            --m_secondsLeft;
        if (m_secondsLeft > 0)
            scheduleTick();
        Q_EMIT ticked();
    });
}

UndoBanner::UndoBanner(QString message, std::function<void()> onUndo, bool compact, QWidget* parent)
    : QWidget(parent)
    , m_countdown(std::move(message))
    , m_onUndo(std::move(onUndo))
    , m_compact(compact)
{
    setObjectName(QStringLiteral("undoBanner"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_countdown.message());
    // Each tick repaints so the pill shows the new seconds.
    connect(&m_countdown, &UndoCountdown::ticked, this, qOverload<>(&QWidget::update));
}

void UndoBanner::undo()
{
    // A copy: the owner may delete the banner while undoing.
    const std::function<void()> call = m_onUndo;
    if (call)
        call();
}

QSize UndoBanner::sizeHint() const { return {320, m_compact ? kCompactHeight : kHeight}; }

void UndoBanner::paint(QPainter& p, const QRectF& box, const QString& message, int secondsLeft, const ThemeData& theme,
                       Qt::LayoutDirection direction, const QFont& base, bool compact, const QString& undoLabel)
{
    const ColorScheme& s = theme.colorScheme;
    const bool rtl = direction == Qt::RightToLeft;
    const bool labelled = !undoLabel.isEmpty();
    // Corner radius: 14 with an undo label, otherwise 10 when compact and 16 at full size.
    const double radius = labelled ? kLabelledRadius : compact ? kCompactRadius : kRadius;
    // Saved and restored so the caller's painter keeps its pen, brush, font and hints.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(labelled ? atOpacity(s.errorContainer, 0.8) : s.errorContainer);
    p.setPen(QPen(atOpacity(s.error, 0.3), 1));
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

    const double pad = compact ? 12 : 16;
    const double icon = compact ? 18 : 22;
    const QRectF inner = box.adjusted(pad, 0, -pad, 0);
    // Places a run measured from the leading edge of the padded box: with a 320-wide box and 16
    // padding, span(0, 22) starts at x 16, or at 304 - 22 = 282 in right-to-left.
    auto span = [&](double start, double width) {
        return QRectF(rtl ? inner.right() - start - width : inner.left() + start, inner.top(), width, inner.height());
    };
    MaterialIcon::paint(p, span(0, icon), labelled ? MaterialIcon::deleteOutline : MaterialIcon::undo,
                        labelled ? s.error : s.onErrorContainer, icon);

    const QFont pillFont = ScreenContext::font(base, compact ? 11 : 12, 700);
    const QFontMetricsF pillFm(pillFont);
    const QString seconds = labelled
        ? undoLabel + QStringLiteral(" (") + QString::number(secondsLeft) + QLatin1Char(')')
        : QString::number(secondsLeft);
    // The pill hugs its text plus padding but is never narrower than its height plus 6, so a
    // single digit still gets a rounded pill.
    const double pillW = std::max(pillFm.horizontalAdvance(seconds) + (labelled ? 20 : 14), pillFm.height() + 6);
    const double pillH = pillFm.height() + (labelled ? 8 : 4);
    // The pill sits at the trailing end of the padded box, centred vertically.
    QRectF pill = span(inner.width() - pillW, pillW);
    pill = QRectF(pill.left(), inner.center().y() - pillH / 2, pillW, pillH);
    p.setPen(Qt::NoPen);
    p.setBrush(labelled ? s.error : atOpacity(s.error, 0.15));
    p.drawRoundedRect(pill, pillH / 2, pillH / 2);
    p.setFont(pillFont);
    // White on the error colour; a dark theme's error colour is light, so its own text colour there.
    p.setPen(labelled ? (s.dark ? s.onError : QColor(Qt::white)) : s.onErrorContainer);
    p.drawText(pill, Qt::AlignCenter, seconds);

    const QFont textFont = ScreenContext::font(base, compact ? 13 : 14, 500);
    const QFontMetricsF fm(textFont);
    const double textStart = icon + 10;
    // The message gets what is left after the icon, a 10-pixel gap, the pill and another 10, never
    // below 0, and is elided to that width.
    const double textWidth = std::max(0.0, inner.width() - textStart - pillW - 10);
    p.setFont(textFont);
    p.setPen(s.onErrorContainer);
    p.drawText(span(textStart, textWidth),
               Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute,
               fm.elidedText(message, Qt::ElideRight, textWidth));
    p.restore();
}

void UndoBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_countdown.message(), m_countdown.secondsLeft(), ScreenContext::theme(this),
          layoutDirection(), font(), m_compact);
    if (hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(atOpacity(ScreenContext::theme(this).colorScheme.primary, 0.7), 1.5));
        p.setBrush(Qt::NoBrush);
        // The ring uses the unlabelled radius because paintEvent never passes an undo label; it is
        // inset by 1 with a radius 1 smaller so it follows the border from inside.
        const double r = m_compact ? kCompactRadius : kRadius;
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), r - 1, r - 1);
    }
}

void UndoBanner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_countdown.start();
}

void UndoBanner::mouseReleaseEvent(QMouseEvent* event)
{
    // No press is tracked here: any left release inside the banner undoes.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        undo();
}

void UndoBanner::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        undo();
        return;
    }
    QWidget::keyPressEvent(event);
}
