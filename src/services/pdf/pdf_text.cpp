/*
 * Lays out one paragraph of styled text with QTextLayout and draws chosen lines of it, choosing a
 * face for each character from a fixed set. PdfFaceSet loads one raw font per face, used only to
 * ask which characters each face can draw, and holds the points-to-device scale. The PdfParagraph
 * constructor walks the text by code point and picks a face for each one. It groups neighbours
 * that share a face into format ranges and swaps characters no face has for an en space. It then
 * wraps the layout at the width in device units and records each line's top and height. The height
 * queries and draw convert those device units back to points.
 */
#include "services/pdf/pdf_text.h"

#include <QPaintDevice>
#include <QPainter>
#include <QTextOption>
#include <cmath>

namespace {

// Each character no face can draw becomes one of these in the layout, reserving room that draw
// then fills with a stroked box.
constexpr char16_t kPlaceholderChar = 0x2002; // EN SPACE: half an em wide, draws nothing
// Follows the four family faces numbered 0 to 3 and matches the fifth slot of PdfFaceSet's raw
// fonts.
constexpr int kSymbolFace = 4; // a run in the symbol face

// 0 is Arabic regular, 1 Arabic bold, 2 Latin regular and 3 Latin bold, which is the order the raw
// fonts are loaded in; e.g. Latin bold gives 2 + 1 = 3.
int faceIndex(bool arabic, bool bold) { return (arabic ? 0 : 2) + (bold ? 1 : 0); }

// True for spaces, separators, controls, format characters and combining marks. The paragraph
// keeps these in the face of the run they fall in, so a space or a mark does not split a run.
bool inheritsFace(char32_t cp)
{
    switch (QChar::category(cp)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

} // namespace

// m_scale turns points into device units; at 96 logical dpi it is 96 / 72 ≈ 1.333. The raw fonts
// here only test glyph coverage, while layout uses the QFonts.
PdfFaceSet::PdfFaceSet(const PdfFonts& fonts, const QPaintDevice* device)
    : m_fonts(fonts)
    , m_device(device)
    , m_scale(device->logicalDpiY() / 72.0)
{
    m_raw[0] = QRawFont::fromFont(fonts.arabicRegular);
    m_raw[1] = QRawFont::fromFont(fonts.arabicBold);
    m_raw[2] = QRawFont::fromFont(fonts.latinRegular);
    m_raw[3] = QRawFont::fromFont(fonts.latinBold);
    m_raw[4] = QRawFont::fromFont(fonts.symbols);
}

bool PdfFaceSet::supports(bool arabicFamily, bool bold, char32_t cp) const
{
    // An invalid raw font reports no support, so the paragraph's chooser falls through to its next
    // face.
    const QRawFont& raw = m_raw[size_t(faceIndex(arabicFamily, bold))];
    return raw.isValid() && raw.supportsCharacter(uint(cp));
}

bool PdfFaceSet::symbolSupports(char32_t glyph) const
{
    const QRawFont& raw = m_raw[4];
    // A zero glyph is refused without asking the font.
    return glyph && raw.isValid() && raw.supportsCharacter(uint(glyph));
}

PdfParagraph::PdfParagraph(const PdfTextSpec& spec, double widthPt, const PdfFaceSet& faces)
    : m_width(widthPt)
    , m_scale(faces.scale())
    , m_sizePt(spec.style.size)
    , m_color(spec.style.color)
{
    const PdfTextStyle& st = spec.style;
    // Copies a face and sets it to the style's point size; it serves the base font and every run's
    // format.
    auto sized = [&](const QFont& f) {
        QFont font = f;
        font.setPointSizeF(st.size);
        return font;
    };
    // Face of each run: 0..3 as faceIndex, kSymbolFace, -1 for a placeholder.
    QString text;
    text.reserve(spec.text.size());
    QList<QTextLayout::FormatRange> ranges;
    // primary is the style's own face; the two fallbacks are the other family's regular and bold
    // faces.
    const int primary = faceIndex(st.arabicFamily, st.bold);
    const int fallbackRegular = faceIndex(!st.arabicFamily, false);
    const int fallbackBold = faceIndex(!st.arabicFamily, true);
    int runFace = primary;
    int runStart = 0;
    // Ends the run that began at runStart. Only runs in a face other than primary get a
    // FormatRange, because primary text takes the layout's base font. Placeholder runs (-1) are
    // set in Latin regular so the en space has a width. runStart moves to end in every case.
    auto closeRun = [&](int end) {
        if (end > runStart && runFace != primary) {
            QTextLayout::FormatRange r;
            r.start = runStart;
            r.length = end - runStart;
            const int face = runFace < 0 ? faceIndex(false, false) : runFace;
            r.format.setFont(sized(face == kSymbolFace ? faces.fonts().symbols
                                   : face == 0         ? faces.fonts().arabicRegular
                                       : face == 1 ? faces.fonts().arabicBold
                                       : face == 2 ? faces.fonts().latinRegular
                                                   : faces.fonts().latinBold));
            ranges.append(r);
        }
        runStart = end;
    };
    // Maps a face index back to family and weight: indexes below 2 are Arabic, and odd indexes are
    // bold.
    auto supports = [&](int face, char32_t cp) { return faces.supports(face < 2, face % 2 == 1, cp); };

    // Works on whole code points, so a character outside the BMP is tested and appended as one
    // unit.
    const QList<uint> codePoints = spec.text.toUcs4();
    for (uint u : codePoints) {
        char32_t cp = char32_t(u);
        // Line feeds and carriage returns become the Unicode line separator, which QTextLayout
        // breaks a line at.
        if (cp == U'\n' || cp == U'\r')
            cp = QChar::LineSeparator;
        int face;
        const char32_t symbol = PdfFonts::symbolGlyph(cp);
        if (inheritsFace(cp) && runFace >= 0 && runFace != kSymbolFace
            && (supports(runFace, cp) || cp == QChar::LineSeparator))
            face = runFace;
        else if (supports(primary, cp))
            face = primary;
        else if (supports(fallbackRegular, cp))
            face = fallbackRegular;
        else if (supports(fallbackBold, cp))
            face = fallbackBold;
        else if (faces.symbolSupports(symbol))
            face = kSymbolFace;
        else if (inheritsFace(cp) && QChar::category(cp) != QChar::Separator_Space)
            face = runFace; // invisible format or control character: no box
        else
            face = -1;
        // A face change closes the run at the current text length. That length counts UTF-16
        // units, the unit FormatRange positions use, so a character outside the BMP adds 2.
        if (face != runFace) {
            closeRun(int(text.size()));
            runFace = face;
        }
        if (face < 0) {
            // Records the en space's position; draw later finds its line and x from it.
            m_placeholders.append(int(text.size()));
            text.append(QChar(kPlaceholderChar));
        } else if (face == kSymbolFace) {
            text.append(QString::fromUcs4(&symbol, 1));
        } else {
            text.append(QString::fromUcs4(&cp, 1));
        }
    }
    closeRun(int(text.size()));

    // Any text left outside a FormatRange is set in this primary face at the style size.
    const QFont base = sized(primary == 0       ? faces.fonts().arabicRegular
                                 : primary == 1 ? faces.fonts().arabicBold
                                 : primary == 2 ? faces.fonts().latinRegular
                                                : faces.fonts().latinBold);
    // Laying out against the output device makes every metric a device unit; those are divided by
    // m_scale wherever points are returned.
    m_layout = std::make_unique<QTextLayout>(text, base, const_cast<QPaintDevice*>(faces.device()));
    QTextOption option;
    option.setTextDirection(spec.direction);
    // AlignAbsolute makes left mean the left edge in right-to-left paragraphs as well; only the
    // horizontal bits of spec.align are kept.
    option.setAlignment(Qt::AlignAbsolute | (spec.align & Qt::AlignHorizontal_Mask));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    m_layout->setTextOption(option);
    m_layout->setFormats(ranges);
    m_layout->setCacheEnabled(true);

    // E.g. 200 pt at scale 1.333 gives a line width of about 266.7 device units.
    const double widthPx = widthPt * m_scale;
    double y = 0;
    m_layout->beginLayout();
    // Lines are stacked with no extra leading: each top is the sum of the heights above it, and
    // both lists feed draw and the height queries.
    for (;;) {
        QTextLine line = m_layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(widthPx);
        line.setPosition(QPointF(0, y));
        m_lineTops.append(y);
        m_lineHeights.append(line.height());
        y += line.height();
    }
    m_layout->endLayout();
    // An empty text makes no layout line. One synthetic line keeps lineCount() and height() above
    // zero, while draw still returns early because the layout itself has no lines.
    if (m_lineTops.isEmpty()) {
        // An empty text still takes the height of one line of its font.
        const QFontMetricsF fm(base, const_cast<QPaintDevice*>(faces.device()));
        m_lineTops.append(0);
        m_lineHeights.append(fm.height());
    }
}

double PdfParagraph::heightOfLines(int from, int to) const
{
    double h = 0;
    // The range is clamped to [0, lineCount()), so an empty or inverted range gives 0; the sum is
    // returned in points.
    for (int i = std::max(0, from); i < std::min(to, lineCount()); ++i)
        h += m_lineHeights[i];
    return h / m_scale;
}

int PdfParagraph::linesFitting(int from, double available) const
{
    int n = 0;
    double h = 0;
    // Counts consecutive lines from `from`, and the first that overflows ends the count, so no
    // tall line is skipped to fit shorter ones after it. The 1e-6 slack keeps lines that exactly
    // fill `available` from being lost to rounding.
    for (int i = from; i < lineCount(); ++i) {
        h += m_lineHeights[i] / m_scale;
        if (h > available + 1e-6)
            break;
        ++n;
    }
    return n;
}

void PdfParagraph::draw(QPainter& painter, QPointF topLeft, int from, int to) const
{
    if (m_layout->lineCount() == 0 || from >= to)
        return;
    // The painter works in points; the layout was made in device units.
    painter.save();
    // Scaling by 1/m_scale lets the layout draw in device units while the painter keeps working in
    // points.
    painter.scale(1 / m_scale, 1 / m_scale);
    const QPointF origin(topLeft.x() * m_scale, topLeft.y() * m_scale - m_lineTops[from]);
    painter.setPen(m_color);
    for (int i = from; i < std::min(to, m_layout->lineCount()); ++i)
        m_layout->lineAt(i).draw(&painter, origin);
    if (!m_placeholders.isEmpty()) {
        // The box is half the font size wide and the font size tall, with its top 0.8 of the size
        // above the baseline; e.g. 10 pt at scale 1.333 gives about 6.7 by 13.3 units.
        const double size = m_sizePt * m_scale;
        QPen pen(m_color);
        pen.setWidthF(0.6 * m_scale);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        for (int pos : m_placeholders) {
            const QTextLine line = m_layout->lineForTextPosition(pos);
            // Boxes on lines outside [from, to) are left to the call that draws those lines.
            if (!line.isValid() || line.lineNumber() < from || line.lineNumber() >= to)
                continue;
            const double x1 = line.cursorToX(pos);
            const double x2 = line.cursorToX(pos + 1);
            const double centre = (x1 + x2) / 2;
            const double baseline = line.y() + line.ascent();
            const QRectF box(centre - size / 4, baseline - size * 0.8, size / 2, size);
            // Insetting by half the pen width keeps the whole stroke inside the box.
            painter.drawRect(box.translated(origin).adjusted(pen.widthF() / 2, pen.widthF() / 2, -pen.widthF() / 2,
                                                             -pen.widthF() / 2));
        }
    }
    painter.restore();
}
