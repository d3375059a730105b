#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPdfWriter>
#include <functional>
#include <memory>
#include <optional>

#include "services/pdf/pdf_text.h"

class QIODevice;

// Page geometry and colours shared by every report.
namespace PdfLook {
inline constexpr double kPageWidth = 595.28;
inline constexpr double kPageHeight = 841.89;
// A flowing page sequence: 28 points on every side.
inline constexpr double kFlowMargin = 28;
// A cover page keeps the A4 format's own 2 cm.
inline constexpr double kCoverMargin = 56.69;
inline const QColor kAccent{0x15, 0x65, 0xC0};
inline const QColor kLightBlue{0xE3, 0xF2, 0xFD};
inline const QColor kDarkGrey{0x42, 0x42, 0x42};
inline const QColor kGrey{0x75, 0x75, 0x75};
inline const QColor kBorder{0xCF, 0xD8, 0xDC};
inline const QColor kGrid{0xB0, 0xBE, 0xC5};
// The result of a scan attempt the backend refused.
inline const QColor kRefused{0xC6, 0x28, 0x28};
// Images are embedded at about 300 dpi of the frame they fill.
inline constexpr double kImageDpi = 300;
} // namespace PdfLook

// Where an item is drawn: the painter (its unit is the point), the height of a
// page's printable area, and whether the item starts at the top of a page (then
// it must draw at least one line, whatever the room).
struct PdfDrawContext {
    QPainter& painter;
    const PdfFaceSet& faces;
    double pageContentHeight;
    bool freshPage;
};

// One element of a page: laid out for a width, then drawn in one or more parts.
class PdfItem {
public:
    virtual ~PdfItem() = default;
    // Lays the item out for `width` points; answers its whole height.
    virtual double layout(const PdfFaceSet& faces, double width) = 0;
    // Height of the smallest part it can start with (its whole height when it
    // cannot be split).
    virtual double minFirstPart() const = 0;
    // Draws what is left of the item from `topLeft`, as much as fits in
    // `available` points; answers the height used and sets `done` when nothing
    // is left.
    virtual double drawPart(PdfDrawContext& ctx, QPointF topLeft, double available, bool* done) = 0;
};

// Vertical space; dropped where a page ends.
class PdfSpace : public PdfItem {
public:
    explicit PdfSpace(double height)
        : m_height(height)
    {
    }
    double layout(const PdfFaceSet&, double) override { return m_height; }
    double minFirstPart() const override { return 0; }
    double drawPart(PdfDrawContext&, QPointF, double available, bool* done) override;

private:
    double m_height;
};

// A full-width paragraph; splits between its lines.
class PdfTextItem : public PdfItem {
public:
    explicit PdfTextItem(PdfTextSpec spec)
        : m_spec(std::move(spec))
    {
    }
    double layout(const PdfFaceSet& faces, double width) override;
    double minFirstPart() const override;
    double drawPart(PdfDrawContext& ctx, QPointF topLeft, double available, bool* done) override;

private:
    PdfTextSpec m_spec;
    std::unique_ptr<PdfParagraph> m_para;
    double m_width = 0;
    int m_next = 0;
};

// The header line: the logo 28 points high at the right end, then 12 points.
class PdfHeaderItem : public PdfItem {
public:
    explicit PdfHeaderItem(QImage logo)
        : m_logo(std::move(logo))
    {
    }
    double layout(const PdfFaceSet&, double width) override;
    double minFirstPart() const override { return kHeight; }
    double drawPart(PdfDrawContext& ctx, QPointF topLeft, double available, bool* done) override;

    static constexpr double kLogoHeight = 28;
    static constexpr double kHeight = 40;

private:
    QImage m_logo;
    double m_width = 0;
};

// A thin light-grey rule across the width.
class PdfRuleItem : public PdfItem {
public:
    double layout(const PdfFaceSet&, double width) override;
    double minFirstPart() const override { return 1; }
    double drawPart(PdfDrawContext& ctx, QPointF topLeft, double available, bool* done) override;

private:
    double m_width = 0;
};

// A row of cells drawn side by side, each a paragraph with padding, all as tall
// as the tallest; splits between lines when it is taller than a page. Used for
// table rows (a full grid), field rows (two rounded cells with a gap) and
// plain lines (no frame, texts aligned at their tops, `gap` points apart).
struct PdfCell {
    PdfTextSpec text;
    QColor background = Qt::white;
    double width = 0; // points; set by the owner
};

class PdfCellRow : public PdfItem {
public:
    enum class Frame {
        Grid,
        FieldRow,
        Plain
    };
    PdfCellRow(QList<PdfCell> cells, Frame frame, double padH, double padV);
    double layout(const PdfFaceSet& faces, double width) override;
    double minFirstPart() const override;
    double drawPart(PdfDrawContext& ctx, QPointF topLeft, double available, bool* done) override;
    // Widths from proportional factors over the width the row is laid out for.
    void setWidthFactors(QList<double> factors) { m_factors = std::move(factors); }
    void setFixedFirstWidth(double width) { m_firstWidth = width; }
    void setFixedLastWidth(double width) { m_lastWidth = width; }
    void setGap(double gap) { m_gap = gap; }

private:
    double restHeight() const;
    void paintFrame(QPainter& p, const QRectF& rect, const QList<QRectF>& cells) const;

    QList<PdfCell> m_cells;
    Frame m_frame;
    double m_padH;
    double m_padV;
    double m_gap = 0;
    QList<double> m_factors;
    std::optional<double> m_firstWidth;
    std::optional<double> m_lastWidth;
    std::vector<std::unique_ptr<PdfParagraph>> m_paras;
    QList<int> m_next;
};

// One statistic: the value above its label.
struct PdfStatCol {
    PdfTextSpec value;
    PdfTextSpec label;
};

// A rounded light-blue panel of one or more rows of statistics, each column
// centred in an equal share of the row; never split.
class PdfStatPanel : public PdfItem {
public:
    explicit PdfStatPanel(QList<QList<PdfStatCol>> rows)
        : m_rows(std::move(rows))
    {
    }
    double layout(const PdfFaceSet& faces, double width) override;
    double minFirstPart() const override { return m_height; }
    double drawPart(PdfDrawContext& ctx, QPointF topLeft, double available, bool* done) override;

private:
    QList<QList<PdfStatCol>> m_rows;
    std::vector<std::unique_ptr<PdfParagraph>> m_paras; // value, label per column
    QList<double> m_rowHeights;
    double m_width = 0;
    double m_height = 0;
};

// A square image frame with a thin light-grey rounded border. The bytes are
// decoded only when the frame is drawn, at the pixel size the frame needs
// (about 300 dpi), scaled without smoothing, and released right after. Bytes
// that cannot be decoded leave the frame empty (`Fit`) or an empty space
// (`Cover`); the report goes on.
class PdfImageFrame : public PdfItem {
public:
    enum class Mode {
        Fit,
        Cover
    };
    PdfImageFrame(std::optional<QByteArray> bytes, double side, Mode mode)
        : m_bytes(std::move(bytes))
        , m_side(side)
        , m_mode(mode)
    {
    }
    double layout(const PdfFaceSet&, double) override { return m_side; }
    double minFirstPart() const override { return m_side; }
    double drawPart(PdfDrawContext& ctx, QPointF topLeft, double available, bool* done) override;
    double side() const { return m_side; }
    // Pixels along a side of `sidePt` points at the embedding resolution.
    static int pixelsFor(double sidePt);
    // Decodes and scales the bytes as the frame embeds them (null when they
    // cannot be decoded); any thread.
    static QImage prepare(const std::optional<QByteArray>& bytes, double sidePt, Mode mode);
    // The image as one bit per pixel when it holds only opaque black and
    // white; otherwise the image itself.
    static QImage twoTone(const QImage& image);
    // Gives the image already prepared (or being prepared) elsewhere; the frame
    // then does not decode the bytes itself.
    void setPrepared(std::function<QImage()> source) { m_prepared = std::move(source); }

private:
    std::optional<QByteArray> m_bytes;
    std::function<QImage()> m_prepared;
    double m_side;
    Mode m_mode;
};

// A column of items (field rows, 5 points apart) beside an image frame, aligned
// at their tops. The frame stays on the first page; when the column is taller
// than what is left of the page it continues on the next pages, at its own x.
class PdfContentRow : public PdfItem {
public:
    PdfContentRow(std::vector<std::unique_ptr<PdfItem>> column, double spacing, std::unique_ptr<PdfImageFrame> frame,
                  double gap, bool frameAtLeft);
    double layout(const PdfFaceSet& faces, double width) override;
    double minFirstPart() const override;
    double drawPart(PdfDrawContext& ctx, QPointF topLeft, double available, bool* done) override;

private:
    std::vector<std::unique_ptr<PdfItem>> m_column;
    QList<double> m_heights;
    double m_spacing;
    std::unique_ptr<PdfImageFrame> m_frame;
    double m_gap;
    bool m_frameAtLeft;
    double m_width = 0;
    double m_columnWidth = 0;
    bool m_frameDrawn = false;
    int m_index = 0;
    bool m_inItem = false;
};

// A box with rounded corners filled with one colour, holding one text at its
// left end and one at its right end; never split.
class PdfBannerItem : public PdfItem {
public:
    PdfBannerItem(QColor fill, PdfTextSpec left, PdfTextSpec right)
        : m_fill(std::move(fill))
        , m_left(std::move(left))
        , m_right(std::move(right))
    {
    }
    double layout(const PdfFaceSet& faces, double width) override;
    double minFirstPart() const override { return m_height; }
    double drawPart(PdfDrawContext& ctx, QPointF topLeft, double available, bool* done) override;

private:
    QColor m_fill;
    PdfTextSpec m_left;
    PdfTextSpec m_right;
    std::unique_ptr<PdfParagraph> m_leftPara;
    std::unique_ptr<PdfParagraph> m_rightPara;
    double m_width = 0;
    double m_height = 0;
};

// Rounded boxes side by side, centred on the line, each holding centred texts
// one above the other; never split. A box of width 0 takes the whole line.
struct PdfBox {
    QList<PdfTextSpec> lines;
    QList<double> gaps; // space above each line after the first
    QColor fill = Qt::white;
    QColor border = Qt::transparent;
    double borderWidth = 0;
    double width = 0;
};

class PdfBoxRow : public PdfItem {
public:
    PdfBoxRow(QList<PdfBox> boxes, double spacing)
        : m_boxes(std::move(boxes))
        , m_spacing(spacing)
    {
    }
    double layout(const PdfFaceSet& faces, double width) override;
    double minFirstPart() const override { return m_height; }
    double drawPart(PdfDrawContext& ctx, QPointF topLeft, double available, bool* done) override;

private:
    QList<PdfBox> m_boxes;
    double m_spacing;
    std::vector<std::unique_ptr<PdfParagraph>> m_paras;
    QList<double> m_widths;
    double m_width = 0;
    double m_height = 0;
};

// A rounded light-blue panel around a column of items; never split.
class PdfPanelItem : public PdfItem {
public:
    PdfPanelItem(std::vector<std::unique_ptr<PdfItem>> items, double spacing)
        : m_items(std::move(items))
        , m_spacing(spacing)
    {
    }
    double layout(const PdfFaceSet& faces, double width) override;
    double minFirstPart() const override { return m_height; }
    double drawPart(PdfDrawContext& ctx, QPointF topLeft, double available, bool* done) override;

    static constexpr double kPadding = 10;

private:
    std::vector<std::unique_ptr<PdfItem>> m_items;
    double m_spacing;
    double m_width = 0;
    double m_height = 0;
};

// A table: a header row drawn once, then the body rows; splits between rows.
struct PdfTable {
    QList<double> widthFactors;
    QList<PdfTextSpec> header;
    QList<QList<PdfTextSpec>> rows;
};

// A PDF document built in memory: A4 pages, drawn in points.
class PdfDocument {
public:
    PdfDocument(QIODevice* out, const PdfFonts& fonts);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // False when the writer could not start.
    bool isOpen() const { return m_open; }
    const PdfFaceSet& faces() const { return *m_faces; }
    QPainter& painter() { return m_painter; }

    // Starts a flowing page sequence on a page of its own (the first one on the
    // first page).
    void beginFlow();
    // Adds an item to the current sequence, breaking to a new page when the
    // item (with `keepWithNext` points of what follows) does not fit.
    void add(PdfItem& item, double keepWithNext = 0);
    void add(std::unique_ptr<PdfItem> item, double keepWithNext = 0) { add(*item, keepWithNext); }
    void addTable(const PdfTable& table);
    // A cover page: the items centred horizontally and vertically inside 2 cm margins.
    void addCoverPage(std::vector<std::unique_ptr<PdfItem>> items);
    // Finishes the document; false when the writer failed.
    bool finish();
    int pageCount() const { return m_pages; }

private:
    void newPage();
    double available() const;
    bool atTop() const;

    std::unique_ptr<QPdfWriter> m_writer;
    QPainter m_painter;
    std::unique_ptr<PdfFaceSet> m_faces;
    bool m_open = false;
    int m_pages = 0;
    double m_y = 0;
};
