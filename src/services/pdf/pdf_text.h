#pragma once

#include <QColor>
#include <QList>
#include <QRawFont>
#include <QString>
#include <QTextLayout>
#include <array>
#include <memory>

#include "services/pdf/pdf_fonts.h"

class QPainter;
class QPaintDevice;

// How a text is set: the family it is drawn in first (the other family is its
// fallback), weight, size in points and colour.
struct PdfTextStyle {
    bool arabicFamily = false;
    bool bold = false;
    double size = 10;
    QColor color = Qt::black;
};

// A text with its style, its paragraph direction and its horizontal alignment
// (absolute: left means left in both directions).
struct PdfTextSpec {
    QString text;
    PdfTextStyle style;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    Qt::Alignment align = Qt::AlignLeft;
};

// The faces of one document with what each can draw. Built on the thread that
// lays the document out.
class PdfFaceSet {
public:
    PdfFaceSet(const PdfFonts& fonts, const QPaintDevice* device);

    const PdfFonts& fonts() const { return m_fonts; }
    const QPaintDevice* device() const { return m_device; }
    // Points to device units.
    double scale() const { return m_scale; }
    bool supports(bool arabicFamily, bool bold, char32_t cp) const;
    // True when the symbol face has the glyph `glyph`.
    bool symbolSupports(char32_t glyph) const;

private:
    PdfFonts m_fonts;
    const QPaintDevice* m_device;
    double m_scale;
    std::array<QRawFont, 5> m_raw; // the four faces in record order, then the symbol face
};

// One paragraph laid out for a width, wrapping at word boundaries (anywhere
// inside a word longer than a line). Shaping and the bidirectional order come
// from QTextLayout; the face of each character is chosen here: the style's face
// when it has the glyph, else the other family's regular then bold face, else the
// symbol face's stand-in (PdfFonts::symbolGlyph), else a placeholder box half the font size wide and as tall as the font size. A line
// feed breaks the line. Lengths are in points.
class PdfParagraph {
public:
    PdfParagraph(const PdfTextSpec& spec, double widthPt, const PdfFaceSet& faces);
    PdfParagraph(const PdfParagraph&) = delete;
    PdfParagraph& operator=(const PdfParagraph&) = delete;

    int lineCount() const { return int(m_lineTops.size()); }
    double height() const { return heightOfLines(0, lineCount()); }
    // Height of lines [from, to).
    double heightOfLines(int from, int to) const;
    // Number of lines from `from` that fit in `available` points (at least 0).
    int linesFitting(int from, double available) const;
    // Draws lines [from, to) with the top of line `from` at `topLeft`, on a
    // painter whose unit is the point.
    void draw(QPainter& painter, QPointF topLeft, int from, int to) const;
    double widthPt() const { return m_width; }

private:
    std::unique_ptr<QTextLayout> m_layout;
    QList<int> m_placeholders;
    QList<double> m_lineTops; // device units
    QList<double> m_lineHeights; // device units
    double m_width;
    double m_scale;
    double m_sizePt;
    QColor m_color;
};
