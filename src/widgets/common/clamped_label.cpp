#include "widgets/common/clamped_label.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

ClampedLabel::ClampedLabel(const QString& text, int maxLines, QWidget* parent)
    : QLabel(parent)
    , m_fullText(text)
    , m_maxLines(std::max(1, maxLines))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    showLines();
}

void ClampedLabel::setFullText(const QString& text)
{
    if (text == m_fullText)
        return;
    m_fullText = text;
    showLines();
    updateGeometry();
}

QStringList ClampedLabel::clampLines(const QString& text, const QFont& font, double width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || maxLines < 1 || width <= 0)
        return lines;
    // Line breaks of the text end lines of the layout.
    QString flowing = text;
    flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flowing, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    int consumed = 0;
    layout.beginLayout();
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lines << flowing.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator).trimmed();
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    if (consumed < flowing.size() && !lines.isEmpty()) {
        QString rest = flowing.mid(consumed);
        rest.replace(QChar::LineSeparator, QLatin1Char(' '));
        if (rest.simplified().isEmpty())
            return lines;
        const QFontMetricsF fm(font);
        const QString ellipsis(QChar(0x2026));
        // A last line ended by a line break of the text keeps its end and takes
        // the ellipsis; one that wrapped takes as much of the rest as fits.
        if (consumed > 0 && flowing.at(consumed - 1) == QChar::LineSeparator
            && fm.horizontalAdvance(lines.last() + ellipsis) <= width)
            lines.last() += ellipsis;
        else
            lines.last() = fm.elidedText((lines.last() + QLatin1Char(' ') + rest).simplified(), Qt::ElideRight, width);
    }
    return lines;
}

QString ClampedLabel::shownFor(int width) const
{
    const QMargins m = contentsMargins();
    const int room = width - m.left() - m.right() - 2 * margin();
    return clampLines(m_fullText, font(), room, m_maxLines).join(QLatin1Char('\n'));
}

int ClampedLabel::heightOf(const QString& shown) const
{
    const QMargins m = contentsMargins();
    const QFontMetrics fm(font());
    const int lines = std::max<qsizetype>(1, shown.count(QLatin1Char('\n')) + 1);
    const int text = shown.isEmpty() ? fm.height()
                                     : fm.boundingRect(QRect(0, 0, 4000, 4000), Qt::AlignLeft, shown).height();
    return std::max(text, int(lines * fm.height())) + m.top() + m.bottom() + 2 * margin();
}

int ClampedLabel::heightForWidth(int width) const { return heightOf(shownFor(width)); }

QSize ClampedLabel::sizeHint() const
{
    const QFontMetricsF fm(font());
    const QMargins m = contentsMargins();
    // One line of the whole text, capped so that long texts wrap in layouts.
    const int w = int(std::ceil(std::min(fm.horizontalAdvance(m_fullText), fm.averageCharWidth() * 40))) + m.left()
        + m.right() + 2 * margin();
    return QSize(w, heightForWidth(w));
}

QSize ClampedLabel::minimumSizeHint() const
{
    const QFontMetricsF fm(font());
    const QMargins m = contentsMargins();
    return QSize(int(std::ceil(fm.averageCharWidth() * 4)) + m.left() + m.right() + 2 * margin(),
                 heightOf(QString()));
}

void ClampedLabel::showLines()
{
    const QString shown = shownFor(width());
    if (shown != text())
        QLabel::setText(shown);
    const bool cut = shown.simplified() != m_fullText.simplified();
    setToolTip(cut ? m_fullText : QString());
}

void ClampedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    showLines();
}

void ClampedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        showLines();
        updateGeometry();
    }
}
