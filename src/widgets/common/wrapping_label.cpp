/*
 * Paints a read-only text that wraps to its width and reports the height that width needs. layOut
 * is the one place that builds the text layout: heightForWidth and sizeHint run it on a throwaway
 * layout to measure, and paintEvent runs it again at the current width to draw, so the measured
 * and painted lines agree. New text and font or direction changes call updateGeometry so the
 * parent layout asks for a fresh height.
 */
#include "widgets/common/wrapping_label.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without height-for-width in the policy, layouts never call heightForWidth and the label
    // keeps one fixed height however narrow it gets.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappingLabel::setText(const QString& text)
{
    // Unchanged text skips the relayout and repaint.
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

double WrappingLabel::layOut(QTextLayout& layout, double width) const
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The paragraph's own direction; alignment follows the screen.
    option.setTextDirection(m_text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    const bool alignRight = layoutDirection() == Qt::RightToLeft;
    option.setAlignment(alignRight ? Qt::AlignRight : Qt::AlignLeft);
    layout.setTextOption(option);
    layout.setFont(font());
    // A text layout breaks lines only at the line separator; a value's own
    // breaks (LF, CRLF or CR) become that, so each of its lines starts anew.
    QString shown = m_text;
    // CRLF must be folded before lone CR: done the other way, "a\r\nb" would become "a\n\nb" and
    // show an empty line between a and b.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(shown);
    const double leading = QFontMetricsF(font()).leading();
    double y = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Widths below 1, such as a widget not yet laid out, are lifted to 1 so every line still
        // gets a width.
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, y));
        // Leading is added after every line, the last one included, so it counts in the returned
        // height.
        y += line.height() + leading;
    }
    layout.endLayout();
    // Empty text still answers one line's height, so the label does not collapse to zero.
    return std::max(y, QFontMetricsF(font()).height());
}

int WrappingLabel::heightForWidth(int width) const
{
    QTextLayout layout;
    // Rounded up so a fractional height never clips the bottom of the last line.
    return int(std::ceil(layOut(layout, width)));
}

QSize WrappingLabel::sizeHint() const
{
    const QFontMetricsF fm(font());
    // One line of the whole text, capped so that long values wrap in layouts.
    const int w = int(std::ceil(std::min(fm.horizontalAdvance(m_text), fm.averageCharWidth() * 40)));
    return QSize(w, heightForWidth(w));
}

QSize WrappingLabel::minimumSizeHint() const
{
    const QFontMetricsF fm(font());
    // At least four average characters wide and one line high.
    return QSize(int(std::ceil(fm.averageCharWidth() * 4)), int(std::ceil(fm.height())));
}

void WrappingLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    QTextLayout layout;
    layOut(layout, width());
    layout.draw(&p, QPointF(0, 0));
}

void WrappingLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
        updateGeometry();
    QWidget::changeEvent(event);
}
