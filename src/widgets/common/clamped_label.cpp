/*
 * Lays out a label's text in at most a set number of lines and shows those lines, ending the last
 * one with an ellipsis when text remains. showLines() calls shownFor() at the label's width, which
 * uses clampLines() for plain text and clampCodedLines() when there are code spans. It then sets
 * the shown text and a tooltip. heightForWidth() runs the same shownFor() for any width and
 * measures the result with heightOf(). Construction, text or span changes, resizes and font
 * changes all lay the lines out again.
 */
#include "widgets/common/clamped_label.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace {

// The code spans as formats of the layout of `text`'s characters [from, to).
QList<QTextLayout::FormatRange> codeFormats(const QList<CodeText::Span>& codes, qsizetype from, qsizetype to)
{
    // Each span is clipped to [from, to) and shifted so that it starts from `from`. For example, a
    // span starting at 5 with length 10, with from 8 and to 12, becomes start 0, length 4. Spans
    // wholly outside the range are skipped.
    QList<QTextLayout::FormatRange> formats;
    for (const CodeText::Span& code : codes) {
        const qsizetype start = std::max(code.start, from);
        const qsizetype end = std::min(code.start + code.length, to);
        if (end <= start)
            continue;
        QTextLayout::FormatRange range;
        range.start = int(start - from);
        range.length = int(end - start);
        range.format.setFontFamilies({CodeText::family()});
        formats.append(range);
    }
    return formats;
}

// The width of `flowing`'s characters [from, to) on one line, codes in their face.
double lineAdvance(const QString& flowing, qsizetype from, qsizetype to, const QFont& font,
                   const QList<CodeText::Span>& codes)
{
    // A line break counts as a space here, and the huge line width keeps the part on one line, so
    // the natural width measures it as a whole.
    QString part = flowing.mid(from, to - from);
    part.replace(QChar::LineSeparator, QLatin1Char(' '));
    QTextLayout layout(part, font);
    layout.setFormats(codeFormats(codes, from, to));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(1e6);
    layout.endLayout();
    return line.isValid() ? line.naturalTextWidth() : 0.0;
}

// [from, to) without the blanks at either end.
std::pair<qsizetype, qsizetype> trimmedRange(const QString& text, qsizetype from, qsizetype to)
{
    while (from < to && text.at(from).isSpace())
        ++from;
    while (to > from && text.at(to - 1).isSpace())
        --to;
    return {from, to};
}

// One shown line of a text with codes: its characters [from, to) and whether
// an ellipsis ends it.
struct CodedLine {
    // Indices into the flowing text, which match the full text because each '\n' was swapped for a
    // single separator character.
    qsizetype from;
    qsizetype to;
    bool ellipsis;
};

// clampLines' rule for a text whose code spans are laid out in the code face.
QList<CodedLine> clampCodedLines(const QString& flowing, const QList<CodeText::Span>& codes, const QFont& font,
                                 double width, int maxLines)
{
    QList<CodedLine> lines;
    if (flowing.isEmpty() || maxLines < 1 || width <= 0)
        return lines;
    QTextLayout layout(flowing, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // The spans are applied before wrapping, so line breaks fall where text in the code face
    // actually ends.
    layout.setFormats(codeFormats(codes, 0, flowing.size()));
    qsizetype consumed = 0;
    layout.beginLayout();
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const auto [from, to] = trimmedRange(flowing, line.textStart(), line.textStart() + line.textLength());
        lines.append({from, to, false});
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // If nothing follows the last shown line, or only blanks do, no line takes an ellipsis.
    if (consumed >= flowing.size() || lines.isEmpty() || flowing.mid(consumed).trimmed().isEmpty())
        return lines;
    const double ellipsis = QFontMetricsF(font).horizontalAdvance(QChar(0x2026));
    CodedLine& last = lines.last();
    // When the last line ended at a line break of the text and still fits with the ellipsis, the
    // line stays whole.
    if (consumed > 0 && flowing.at(consumed - 1) == QChar::LineSeparator
        && lineAdvance(flowing, last.from, last.to, font, codes) + ellipsis <= width) {
        last.ellipsis = true;
        return lines;
    }
    // As much of the rest as fits before the ellipsis.
    qsizetype low = last.from;
    qsizetype high = flowing.size();
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        const auto [from, to] = trimmedRange(flowing, last.from, mid);
        if (lineAdvance(flowing, from, to, font, codes) + ellipsis <= width)
            low = mid;
        else
            high = mid - 1;
    }
    const auto [from, to] = trimmedRange(flowing, last.from, low);
    last = {from, to, true};
    return lines;
}

} // namespace

ClampedLabel::ClampedLabel(const QString& text, int maxLines, QWidget* parent)
    : QLabel(parent)
    , m_fullText(text)
    , m_maxLines(std::max(1, maxLines))
{
    // Plain text and no wrapping apply because this class breaks the lines itself and joins them
    // with '\n'.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height for width lets layouts ask how tall the lines are at each width they try.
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

void ClampedLabel::setCodeSpans(const QList<CodeText::Span>& codes)
{
    if (codes == m_codes)
        return;
    m_codes = codes;
    // Rich text is needed to show the code face. Without spans, the label goes back to plain text.
    setTextFormat(m_codes.isEmpty() ? Qt::PlainText : Qt::RichText);
    showLines();
    updateGeometry();
}

QString ClampedLabel::shownText() const
{
    QString plain;
    shownFor(width(), &plain);
    return plain;
}

QStringList ClampedLabel::clampLines(const QString& text, const QFont& font, double width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || maxLines < 1 || width <= 0)
        return lines;
    // Line breaks of the text end lines of the layout.
    QString flowing = text;
    // Swapping each '\n' for a line separator keeps indices and forces a break in the layout.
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
        // The separator that ended a line is removed, then blanks are trimmed.
        lines << flowing.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator).trimmed();
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // The remaining text, joined with spaces, decides whether the last line needs an ellipsis at
    // all.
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

QString ClampedLabel::shownFor(int width, QString* plain) const
{
    const QMargins m = contentsMargins();
    // The room left inside the margins can be zero or less, which yields no lines and so an empty
    // text.
    const int room = width - m.left() - m.right() - 2 * margin();
    if (m_codes.isEmpty()) {
        const QString shown = clampLines(m_fullText, font(), room, m_maxLines).join(QLatin1Char('\n'));
        if (plain)
            *plain = shown;
        return shown;
    }
    QString flowing = m_fullText;
    flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QStringList richLines;
    QStringList plainLines;
    const QString ellipsis(QChar(0x2026));
    for (const CodedLine& line : clampCodedLines(flowing, m_codes, font(), room, m_maxLines)) {
        // Each line is cut from the full text by the same indices; a '\n' inside a line shows as a
        // space.
        QString text = m_fullText.mid(line.from, line.to - line.from);
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        QList<CodeText::Span> codes;
        // The spans are rebased to each line's start before being rendered as rich text.
        for (const CodeText::Span& code : m_codes) {
            const qsizetype start = std::max(code.start, line.from);
            const qsizetype end = std::min(code.start + code.length, line.to);
            if (end > start)
                codes.append({start - line.from, end - start});
        }
        richLines << CodeText::richText(text, codes) + (line.ellipsis ? ellipsis : QString());
        plainLines << text + (line.ellipsis ? ellipsis : QString());
    }
    if (plain)
        *plain = plainLines.join(QLatin1Char('\n'));
    return richLines.join(QLatin1String("<br>"));
}

int ClampedLabel::heightOf(const QString& shown) const
{
    const QMargins m = contentsMargins();
    const QFontMetrics fm(font());
    if (!m_codes.isEmpty()) {
        // Rich text: as tall as the label's document lays it out.
        QTextDocument document;
        document.setDefaultFont(font());
        document.setDocumentMargin(0);
        document.setHtml(shown);
        // The rich text lines are counted by their "<br>" breaks, and the height is at least that
        // count times the font's height.
        const int lines = std::max<qsizetype>(1, shown.count(QLatin1String("<br>")) + 1);
        const int text = int(std::ceil(document.size().height()));
        return std::max(text, int(lines * fm.height())) + m.top() + m.bottom() + 2 * margin();
    }
    const int lines = std::max<qsizetype>(1, shown.count(QLatin1Char('\n')) + 1);
    // An empty text still takes one line's height. The large bounding box lets the '\n'-separated
    // lines measure at their own widths.
    const int text =
        shown.isEmpty() ? fm.height() : fm.boundingRect(QRect(0, 0, 4000, 4000), Qt::AlignLeft, shown).height();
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
    // The minimum size is four average characters wide and as tall as one empty line.
    return QSize(int(std::ceil(fm.averageCharWidth() * 4)) + m.left() + m.right() + 2 * margin(), heightOf(QString()));
}

void ClampedLabel::showLines()
{
    QString plain;
    const QString shown = shownFor(width(), &plain);
    // Setting the text only when it differs avoids needless relayout and repaint of the label.
    if (shown != text())
        QLabel::setText(shown);
    // Whitespace is simplified on both sides, so line breaks and trimming alone never count as
    // cutting the text.
    const bool cut = plain.simplified() != m_fullText.simplified();
    setToolTip(cut ? m_fullText : QString());
}

void ClampedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // The base resize runs first, so width() already holds the new width.
    showLines();
}

void ClampedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A new font changes line breaks and heights, so the lines and size hints are both redone.
    if (event->type() == QEvent::FontChange) {
        showLines();
        updateGeometry();
    }
}
