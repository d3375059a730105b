/*
 * Lays report content out on A4 pages and draws it, splitting items across pages where they allow
 * it. Each PdfItem is first laid out for a width, which builds its paragraphs, returns its whole
 * height and resets its drawing progress. It is then drawn by repeated drawPart calls, each
 * filling the room left and saying whether anything remains. The item keeps its next line or next
 * child between calls, so layout must come before the first drawPart. PdfDocument tracks the
 * current y in m_y, decides when an item must start on a new page, and alternates drawPart with
 * newPage until the item is done. Composite items lay out and draw their children with the same
 * protocol.
 */
#include "services/pdf/pdf_page_flow.h"

#include <QBuffer>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Tolerance for height comparisons in points, so a part that fits to within rounding error is not
// pushed to the next page.
constexpr double kEps = 1e-6;

} // namespace

// ---- PdfSpace, PdfTextItem, PdfHeaderItem, PdfRuleItem ---------------------

double PdfSpace::drawPart(PdfDrawContext&, QPointF, double available, bool* done)
{
    *done = true;
    // A space never carries over: it takes the room left, at most its own height, and is done, so
    // at a page end it shrinks or vanishes; negative room gives 0.
    return std::min(m_height, std::max(0.0, available));
}

double PdfTextItem::layout(const PdfFaceSet& faces, double width)
{
    m_width = width;
    m_para = std::make_unique<PdfParagraph>(m_spec, width, faces);
    m_next = 0;
    return m_para->height();
}

// The first line alone is the smallest part a paragraph can be split into; it needs layout to have
// built m_para.
double PdfTextItem::minFirstPart() const { return m_para->heightOfLines(0, 1); }

double PdfTextItem::drawPart(PdfDrawContext& ctx, QPointF topLeft, double available, bool* done)
{
    int n = m_para->linesFitting(m_next, available);
    // On a fresh page at least one line is drawn even when it does not fit, so a line taller than
    // the page still advances instead of asking for new pages forever.
    if (n == 0 && ctx.freshPage)
        n = 1;
    const int end = m_next + n;
    m_para->draw(ctx.painter, topLeft, m_next, end);
    const double used = m_para->heightOfLines(m_next, end);
    m_next = end;
    *done = m_next >= m_para->lineCount();
    return used;
}

double PdfHeaderItem::layout(const PdfFaceSet&, double width)
{
    m_width = width;
    return kHeight;
}

double PdfHeaderItem::drawPart(PdfDrawContext& ctx, QPointF topLeft, double, bool* done)
{
    *done = true;
    if (!m_logo.isNull() && m_logo.height() > 0) {
        // The width follows the logo's aspect ratio at the 28-point height, e.g. a 400×100 pixel
        // logo gets 112 points. The logo sits against the right end of the laid-out width, and the
        // height check keeps this division away from zero.
        const double w = kLogoHeight * m_logo.width() / m_logo.height();
        const QRectF target(topLeft.x() + m_width - w, topLeft.y(), w, kLogoHeight);
        ctx.painter.drawImage(target, m_logo);
    }
    return kHeight;
}

double PdfRuleItem::layout(const PdfFaceSet&, double width)
{
    m_width = width;
    return 1;
}

double PdfRuleItem::drawPart(PdfDrawContext& ctx, QPointF topLeft, double, bool* done)
{
    *done = true;
    QPen pen(PdfLook::kBorder);
    pen.setWidthF(0.5);
    ctx.painter.setPen(pen);
    // The line runs half a point down, so the 0.5-point pen stays inside the 1-point height the
    // item reports.
    ctx.painter.drawLine(QPointF(topLeft.x(), topLeft.y() + 0.5), QPointF(topLeft.x() + m_width, topLeft.y() + 0.5));
    return 1;
}

// ---- PdfCellRow ---------------------------------------------------------------

PdfCellRow::PdfCellRow(QList<PdfCell> cells, Frame frame, double padH, double padV)
    : m_cells(std::move(cells))
    , m_frame(frame)
    , m_padH(padH)
    , m_padV(padV)
    , m_gap(frame == Frame::FieldRow ? 1.0 : 0.0)
{
}

double PdfCellRow::layout(const PdfFaceSet& faces, double width)
{
    const qsizetype n = m_cells.size();
    // Fixed space is the n-1 gaps between cells plus any fixed first and last widths; the cells
    // without a fixed width share the remainder by their factors.
    double fixed = m_gap * double(n - 1);
    if (m_firstWidth)
        fixed += *m_firstWidth;
    if (m_lastWidth)
        fixed += *m_lastWidth;
    double factorSum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        // A cell with a fixed width takes no share, and a cell past the end of the factor list
        // weighs 1.
        if ((i == 0 && m_firstWidth) || (i == n - 1 && m_lastWidth))
            continue;
        factorSum += i < m_factors.size() ? m_factors[i] : 1.0;
    }
    m_paras.clear();
    // Every cell restarts at its first line.
    m_next = QList<int>(n, 0);
    for (qsizetype i = 0; i < n; ++i) {
        double w;
        if (i == 0 && m_firstWidth)
            w = *m_firstWidth;
        else if (i == n - 1 && m_lastWidth)
            w = *m_lastWidth;
        else
            w = (width - fixed) * (i < m_factors.size() ? m_factors[i] : 1.0) / std::max(factorSum, kEps);
        m_cells[i].width = w;
        // Text wraps inside the horizontal padding on both sides, and never narrower than 1 point.
        m_paras.push_back(std::make_unique<PdfParagraph>(m_cells[i].text, std::max(1.0, w - 2 * m_padH), faces));
    }
    return restHeight();
}

double PdfCellRow::restHeight() const
{
    double h = 0;
    for (size_t i = 0; i < m_paras.size(); ++i)
        h = std::max(h, m_paras[i]->heightOfLines(m_next[qsizetype(i)], m_paras[i]->lineCount()));
    return h + 2 * m_padV;
}

double PdfCellRow::minFirstPart() const
{
    double h = 0;
    for (const auto& para : m_paras)
        h = std::max(h, para->heightOfLines(0, 1));
    // The smallest first part is the tallest first line among the cells, plus padding.
    return h + 2 * m_padV;
}

void PdfCellRow::paintFrame(QPainter& p, const QRectF& rect, const QList<QRectF>& cells) const
{
    if (m_frame == Frame::Plain)
        return;
    p.save();
    // Grid: each cell gets its own fill and rectangle border, so the borders of neighbouring cells
    // overlap.
    if (m_frame == Frame::Grid) {
        QPen pen(PdfLook::kGrid);
        pen.setWidthF(0.6);
        for (qsizetype i = 0; i < cells.size(); ++i) {
            p.fillRect(cells[i], m_cells[i].background);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRect(cells[i]);
        }
    } else {
        p.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath outline;
        outline.addRoundedRect(rect, 6, 6);
        // FieldRow: clipping to the rounded outline rounds the outer corners of the end cells, and
        // the border colour filled first shows through the 1-point gap between cells as a divider.
        p.setClipPath(outline);
        p.fillRect(rect, PdfLook::kBorder); // shows through the gap between the cells
        for (qsizetype i = 0; i < cells.size(); ++i)
            p.fillRect(cells[i], m_cells[i].background);
        p.setClipping(false);
        QPen pen(PdfLook::kBorder);
        pen.setWidthF(0.8);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(outline);
    }
    p.restore();
}

double PdfCellRow::drawPart(PdfDrawContext& ctx, QPointF topLeft, double available, bool* done)
{
    const double rest = restHeight();
    const qsizetype n = m_cells.size();
    QList<int> ends(n);
    double contentHeight = 0;
    // When all that is left fits, every cell is drawn to its end and the row is as tall as its
    // rest height.
    bool all = rest <= available + kEps;
    if (all) {
        for (qsizetype i = 0; i < n; ++i) {
            ends[i] = m_paras[size_t(i)]->lineCount();
        }
        contentHeight = rest - 2 * m_padV;
    } else {
        const double inner = available - 2 * m_padV;
        bool any = false;
        for (qsizetype i = 0; i < n; ++i) {
            const PdfParagraph& para = *m_paras[size_t(i)];
            // Each cell takes the lines that fit inside the padding on its own, so the cells of a
            // split row can stop at different lines.
            int k = inner > 0 ? para.linesFitting(m_next[i], inner) : 0;
            ends[i] = m_next[i] + k;
            any = any || k > 0;
        }
        // No cell fits a line. Off a fresh page, returning 0 and not done makes the document open
        // a new page and call again. On a fresh page, each unfinished cell is forced one line so
        // the row still advances.
        if (!any) {
            if (!ctx.freshPage) {
                *done = false;
                return 0;
            }
            for (qsizetype i = 0; i < n; ++i)
                ends[i] = std::min(m_paras[size_t(i)]->lineCount(), m_next[i] + 1);
        }
        for (qsizetype i = 0; i < n; ++i)
            contentHeight = std::max(contentHeight, m_paras[size_t(i)]->heightOfLines(m_next[i], ends[i]));
    }
    const double height = contentHeight + 2 * m_padV;
    const QRectF rect(topLeft.x(), topLeft.y(), 0, height);
    QList<QRectF> cellRects;
    double x = topLeft.x();
    for (qsizetype i = 0; i < n; ++i) {
        cellRects.append(QRectF(x, topLeft.y(), m_cells[i].width, height));
        x += m_cells[i].width + m_gap;
    }
    // The frame spans from the first cell's left edge to the last cell's right edge, which is x
    // less the gap added after the last cell.
    paintFrame(ctx.painter, QRectF(topLeft.x(), topLeft.y(), x - m_gap - topLeft.x(), height), cellRects);
    Q_UNUSED(rect);
    for (qsizetype i = 0; i < n; ++i) {
        const PdfParagraph& para = *m_paras[size_t(i)];
        const double h = para.heightOfLines(m_next[i], ends[i]);
        // Whole rows centre their texts; the parts of a split row start at the top.
        const double dy = all && m_next[i] == 0 && m_frame != Frame::Plain ? (contentHeight - h) / 2 : 0;
        para.draw(ctx.painter, QPointF(cellRects[i].x() + m_padH, topLeft.y() + m_padV + dy), m_next[i], ends[i]);
        m_next[i] = ends[i];
    }
    *done = true;
    // The row is done only when every cell has drawn its last line.
    for (qsizetype i = 0; i < n; ++i)
        if (m_next[i] < m_paras[size_t(i)]->lineCount())
            *done = false;
    return height;
}

// ---- PdfStatPanel -------------------------------------------------------------

namespace {
constexpr double kPanelPadV = 12;
constexpr double kPanelRowGap = 10;
constexpr double kStatValueGap = 3;
} // namespace

// Each row shares the width equally among its columns. A column stacks its value, a 3-point gap
// and its label, wrapped 8 points narrower than the column, and the row is as tall as its tallest
// column. Height is 24 points of padding, plus the rows, plus 10 between rows: two rows of 30 and
// 40 give 24 + 30 + 40 + 10 = 104.
double PdfStatPanel::layout(const PdfFaceSet& faces, double width)
{
    m_width = width;
    m_paras.clear();
    m_rowHeights.clear();
    double h = 2 * kPanelPadV;
    for (qsizetype r = 0; r < m_rows.size(); ++r) {
        const QList<PdfStatCol>& row = m_rows[r];
        // An empty row avoids a division by zero here and adds no height.
        const double colWidth = width / std::max<qsizetype>(1, row.size());
        double rowHeight = 0;
        for (const PdfStatCol& col : row) {
            // Paragraphs are stored as value, label pairs in row-then-column order; drawPart reads
            // them back with one running counter, so both loops must keep that order.
            m_paras.push_back(std::make_unique<PdfParagraph>(col.value, colWidth - 8, faces));
            m_paras.push_back(std::make_unique<PdfParagraph>(col.label, colWidth - 8, faces));
            const double ch = m_paras[m_paras.size() - 2]->height() + kStatValueGap + m_paras.back()->height();
            rowHeight = std::max(rowHeight, ch);
        }
        m_rowHeights.append(rowHeight);
        h += rowHeight + (r > 0 ? kPanelRowGap : 0);
    }
    m_height = h;
    return h;
}

double PdfStatPanel::drawPart(PdfDrawContext& ctx, QPointF topLeft, double, bool* done)
{
    *done = true;
    QPainter& p = ctx.painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(PdfLook::kLightBlue);
    p.drawRoundedRect(QRectF(topLeft, QSizeF(m_width, m_height)), 10, 10);
    p.restore();
    double y = topLeft.y() + kPanelPadV;
    size_t k = 0;
    for (qsizetype r = 0; r < m_rows.size(); ++r) {
        const qsizetype cols = m_rows[r].size();
        const double colWidth = m_width / std::max<qsizetype>(1, cols);
        for (qsizetype c = 0; c < cols; ++c) {
            const PdfParagraph& value = *m_paras[k++];
            const PdfParagraph& label = *m_paras[k++];
            // Texts start 4 points inside their column, which with the 8 points taken off the wrap
            // width leaves 4 points on each side.
            const double x = topLeft.x() + c * colWidth + 4;
            value.draw(p, QPointF(x, y), 0, value.lineCount());
            label.draw(p, QPointF(x, y + value.height() + kStatValueGap), 0, label.lineCount());
        }
        y += m_rowHeights[r] + kPanelRowGap;
    }
    return m_height;
}

// ---- PdfBannerItem, PdfBoxRow, PdfPanelItem ------------------------------------

namespace {
constexpr double kBannerPadH = 14;
constexpr double kBannerPadV = 12;
constexpr double kBoxPad = 12;
} // namespace

double PdfBannerItem::layout(const PdfFaceSet& faces, double width)
{
    m_width = width;
    // The inner width leaves 14 points of padding at each end. The right text gets 40% and the
    // left 60% less an 8-point space: 539 points wide gives an inner width of 511, so 204.4 on the
    // right and 298.6 on the left.
    const double inner = std::max(1.0, width - 2 * kBannerPadH);
    // The name takes what the source label leaves.
    m_rightPara = std::make_unique<PdfParagraph>(m_right, inner * 0.4, faces);
    m_leftPara = std::make_unique<PdfParagraph>(m_left, inner * 0.6 - 8, faces);
    m_height = std::max(m_leftPara->height(), m_rightPara->height()) + 2 * kBannerPadV;
    return m_height;
}

double PdfBannerItem::drawPart(PdfDrawContext& ctx, QPointF topLeft, double, bool* done)
{
    *done = true;
    QPainter& p = ctx.painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill);
    p.drawRoundedRect(QRectF(topLeft, QSizeF(m_width, m_height)), 8, 8);
    p.restore();
    const double inner = m_height - 2 * kBannerPadV;
    m_leftPara->draw(p,
                     QPointF(topLeft.x() + kBannerPadH,
                             topLeft.y() + kBannerPadV + (inner - m_leftPara->height()) / 2),
                     0, m_leftPara->lineCount());
    // The right text is placed by its own drawn width against the right padding, and both texts
    // are centred vertically in the banner.
    m_rightPara->draw(p,
                      QPointF(topLeft.x() + m_width - kBannerPadH - m_rightPara->widthPt(),
                              topLeft.y() + kBannerPadV + (inner - m_rightPara->height()) / 2),
                      0, m_rightPara->lineCount());
    return m_height;
}

double PdfBoxRow::layout(const PdfFaceSet& faces, double width)
{
    m_width = width;
    m_paras.clear();
    m_widths.clear();
    m_height = 0;
    for (const PdfBox& box : m_boxes) {
        // A width of 0 or less takes the full line; a set width is capped at the line width.
        const double w = box.width > 0 ? std::min(box.width, width) : width;
        m_widths.append(w);
        double h = 2 * kBoxPad;
        for (qsizetype i = 0; i < box.lines.size(); ++i) {
            m_paras.push_back(std::make_unique<PdfParagraph>(box.lines[i], std::max(1.0, w - 2 * kBoxPad), faces));
            // gaps.value gives 0 for a missing entry, so a gaps list shorter than the lines simply
            // means no extra space.
            h += m_paras.back()->height() + (i > 0 ? box.gaps.value(i - 1) : 0);
        }
        // Every box is drawn as tall as the tallest.
        m_height = std::max(m_height, h);
    }
    return m_height;
}

double PdfBoxRow::drawPart(PdfDrawContext& ctx, QPointF topLeft, double, bool* done)
{
    *done = true;
    QPainter& p = ctx.painter;
    double total = m_spacing * double(std::max<qsizetype>(0, m_boxes.size() - 1));
    for (double w : m_widths)
        total += w;
    // The boxes and their spacing are centred as one group; a group wider than the line gets a
    // negative offset.
    double x = topLeft.x() + (m_width - total) / 2;
    size_t k = 0;
    for (qsizetype b = 0; b < m_boxes.size(); ++b) {
        const PdfBox& box = m_boxes[b];
        const QRectF rect(x, topLeft.y(), m_widths[b], m_height);
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        if (box.borderWidth > 0) {
            QPen pen(box.border);
            pen.setWidthF(box.borderWidth);
            p.setPen(pen);
        } else {
            p.setPen(Qt::NoPen);
        }
        p.setBrush(box.fill);
        // Insetting by half the pen width keeps the border stroke inside the box rectangle.
        const double inset = box.borderWidth / 2;
        p.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), 10, 10);
        p.restore();
        double content = 0;
        for (qsizetype i = 0; i < box.lines.size(); ++i)
            content += m_paras[k + size_t(i)]->height() + (i > 0 ? box.gaps.value(i - 1) : 0);
        // The box's texts are centred vertically as one block.
        double y = topLeft.y() + (m_height - content) / 2;
        for (qsizetype i = 0; i < box.lines.size(); ++i) {
            // k walks m_paras in the same box-then-line order that layout filled it.
            const PdfParagraph& para = *m_paras[k++];
            if (i > 0)
                y += box.gaps.value(i - 1);
            para.draw(p, QPointF(x + kBoxPad, y), 0, para.lineCount());
            y += para.height();
        }
        x += m_widths[b] + m_spacing;
    }
    return m_height;
}

double PdfPanelItem::layout(const PdfFaceSet& faces, double width)
{
    m_width = width;
    m_height = 2 * kPadding;
    for (size_t i = 0; i < m_items.size(); ++i)
        m_height += m_items[i]->layout(faces, width - 2 * kPadding) + (i > 0 ? m_spacing : 0);
    return m_height;
}

double PdfPanelItem::drawPart(PdfDrawContext& ctx, QPointF topLeft, double, bool* done)
{
    *done = true;
    QPainter& p = ctx.painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(PdfLook::kLightBlue);
    p.drawRoundedRect(QRectF(topLeft, QSizeF(m_width, m_height)), 10, 10);
    p.restore();
    double y = topLeft.y() + kPadding;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (i > 0)
            y += m_spacing;
        // Each child draws with a fresh-page context and practically unlimited room, so it is
        // drawn whole in one call and its done flag is not read.
        PdfDrawContext inner{ctx.painter, ctx.faces, ctx.pageContentHeight, true};
        bool itemDone = false;
        y += m_items[i]->drawPart(inner, QPointF(topLeft.x() + kPadding, y), 1e9, &itemDone);
    }
    return m_height;
}

// ---- PdfImageFrame ------------------------------------------------------------

int PdfImageFrame::pixelsFor(double sidePt) { return int(std::ceil(sidePt / 72.0 * PdfLook::kImageDpi)); }

QImage PdfImageFrame::prepare(const std::optional<QByteArray>& bytes, double sidePt, Mode mode)
{
    // Absent or empty bytes give a null image.
    if (!bytes || bytes->isEmpty())
        return QImage();
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Auto-transform applies the image's own orientation metadata before scaling.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return image;
    const int px = pixelsFor(sidePt);
    // Scaled without smoothing, so that code modules keep sharp edges.
    if (mode == Mode::Fit) {
        // Fit only shrinks: an image within px on both sides keeps its pixels and is scaled up
        // when drawn.
        if (image.width() > px || image.height() > px)
            image = image.scaled(px, px, Qt::KeepAspectRatio, Qt::FastTransformation);
    } else {
        // Cover scales until the shorter side reaches px, then crops the centre square. For a
        // 100-point side, px = ceil(100 / 72 × 300) = 417, so a 1000×500 image becomes 834×417 and
        // is cut from x 208.
        image = image.scaled(px, px, Qt::KeepAspectRatioByExpanding, Qt::FastTransformation);
        image = image.copy((image.width() - px) / 2, (image.height() - px) / 2, px, px);
    }
    return twoTone(image);
}

QImage PdfImageFrame::twoTone(const QImage& image)
{
    // A plain code of pure black and pure white modules goes in as one bit per
    // pixel: a 24th of the data for the PDF writer to convert and compress.
    constexpr QRgb black = 0xFF000000;
    constexpr QRgb white = 0xFFFFFFFF;
    // ARGB32 lets each pixel be compared as one QRgb value.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    QImage mono(source.size(), QImage::Format_Mono);
    if (mono.isNull())
        return image;
    mono.setColorTable({black, white});
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        uchar* out = mono.scanLine(y);
        // A line starts with every bit cleared, which is black. A set bit selects white, with the
        // most significant bit as the leftmost pixel.
        std::memset(out, 0, size_t(mono.bytesPerLine()));
        for (int x = 0; x < source.width(); ++x) {
            if (in[x] == white)
                out[x >> 3] |= uchar(0x80 >> (x & 7));
            else if (in[x] != black)
                return image;
        }
    }
    return mono;
}

double PdfImageFrame::drawPart(PdfDrawContext& ctx, QPointF topLeft, double, bool* done)
{
    *done = true;
    QPainter& p = ctx.painter;
    const QRectF frame(topLeft, QSizeF(m_side, m_side));
    const double radius = 8;
    // A prepared source, when set, is used instead of decoding the stored bytes. The image is
    // local, so it is released when drawPart returns.
    const QImage image = m_prepared ? m_prepared() : prepare(m_bytes, m_side, m_mode);
    if (image.isNull() && m_mode == Mode::Cover)
        return m_side; // an empty space of the frame's size
    if (!image.isNull()) {
        // A one-bit image is drawn as a stencil in the pen's colour over what
        // lies below: black on a white ground, as the code was.
        const bool mono = image.format() == QImage::Format_Mono;
        p.save();
        if (mono)
            p.setPen(Qt::black);
        if (m_mode == Mode::Fit) {
            // Fit scales the image until its longer side fills the frame, then centres it. A
            // 417×208 image in a 100-point frame gets a scale of about 0.24 and is drawn about
            // 100×50, 25 points down.
            const double scale = std::min(m_side / image.width(), m_side / image.height());
            const double w = image.width() * scale;
            const double h = image.height() * scale;
            const QRectF target(frame.center().x() - w / 2, frame.center().y() - h / 2, w, h);
            if (mono)
                p.fillRect(target, Qt::white);
            p.drawImage(target, image);
        } else {
            QPainterPath clip;
            clip.addRoundedRect(frame, radius, radius);
            // Cover clips to the rounded frame so the image corners follow the border.
            p.setClipPath(clip);
            if (mono)
                p.fillRect(frame, Qt::white);
            p.drawImage(frame, image);
        }
        p.restore();
    }
    // The border is drawn last, over the image, in both modes and for an empty Fit frame too.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(PdfLook::kBorder);
    pen.setWidthF(0.8);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, radius, radius);
    p.restore();
    return m_side;
}

// ---- PdfContentRow ------------------------------------------------------------

PdfContentRow::PdfContentRow(std::vector<std::unique_ptr<PdfItem>> column, double spacing,
                             std::unique_ptr<PdfImageFrame> frame, double gap, bool frameAtLeft)
    : m_column(std::move(column))
    , m_spacing(spacing)
    , m_frame(std::move(frame))
    , m_gap(gap)
    , m_frameAtLeft(frameAtLeft)
{
}

// The column gets the width less the frame and the gap. Child heights are kept for the page-fit
// test in drawPart. Layout also resets progress: frame not drawn, first child, not inside a child.
double PdfContentRow::layout(const PdfFaceSet& faces, double width)
{
    m_width = width;
    m_columnWidth = width - m_gap - m_frame->side();
    m_heights.clear();
    double column = 0;
    for (size_t i = 0; i < m_column.size(); ++i) {
        const double h = m_column[i]->layout(faces, m_columnWidth);
        m_heights.append(h);
        column += h + (i > 0 ? m_spacing : 0);
    }
    m_frame->layout(faces, m_frame->side());
    m_frameDrawn = false;
    m_index = 0;
    m_inItem = false;
    // The whole height is the taller of the frame and the column, which is its children plus
    // spacing between them.
    return std::max(column, m_frame->side());
}

double PdfContentRow::minFirstPart() const
{
    double first = m_column.empty() ? 0 : m_column.front()->minFirstPart();
    // The first part must hold both the frame and the first child's smallest part.
    return std::max(first, m_frame->side());
}

double PdfContentRow::drawPart(PdfDrawContext& ctx, QPointF topLeft, double available, bool* done)
{
    double used = 0;
    // The frame is drawn on the first call only, whatever the room, and its side counts toward the
    // height used on that page only.
    if (!m_frameDrawn) {
        const double frameX = m_frameAtLeft ? topLeft.x() : topLeft.x() + m_width - m_frame->side();
        bool frameDone = false;
        m_frame->drawPart(ctx, QPointF(frameX, topLeft.y()), available, &frameDone);
        m_frameDrawn = true;
        used = m_frame->side();
    }
    // The column x stays the same on later pages, so a continued column stays beside where the
    // frame was.
    const double columnX = m_frameAtLeft ? topLeft.x() + m_frame->side() + m_gap : topLeft.x();
    double y = 0;
    bool fresh = ctx.freshPage;
    while (m_index < int(m_column.size())) {
        // Spacing comes before a new child only when something of the column is already on this
        // page; a continued child gets none.
        if (!m_inItem && y > 0)
            y += m_spacing;
        PdfItem& item = *m_column[size_t(m_index)];
        const double room = available - y;
        // fresh turns false once a child is drawn, so only the first child on a fresh page skips
        // this test.
        if (!m_inItem && !fresh) {
            // An item that fits on a page of its own is not split: it moves on.
            const double whole = m_heights[m_index];
            const bool fitsPage = whole <= ctx.pageContentHeight + kEps;
            if ((fitsPage && whole > room + kEps) || (!fitsPage && item.minFirstPart() > room + kEps)) {
                *done = false;
                // Returning not done with the height used so far makes the document open a new
                // page and call again, with m_index still on the waiting child.
                return std::max(used, y);
            }
        }
        PdfDrawContext inner{ctx.painter, ctx.faces, ctx.pageContentHeight, fresh};
        bool itemDone = false;
        const double h = item.drawPart(inner, QPointF(columnX, topLeft.y() + y), room, &itemDone);
        y += h;
        fresh = false;
        if (!itemDone) {
            // m_inItem makes the next call continue this child with no spacing and no fit test.
            m_inItem = true;
            *done = false;
            return std::max(used, y);
        }
        m_inItem = false;
        ++m_index;
    }
    *done = true;
    return std::max(used, y);
}

// ---- PdfDocument --------------------------------------------------------------

PdfDocument::PdfDocument(QIODevice* out, const PdfFonts& fonts)
    : m_writer(std::make_unique<QPdfWriter>(out))
{
    // A4 portrait, in points, with zero page margins; the flow and cover pages keep their own
    // margins from PdfLook.
    m_writer->setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    m_writer->setCreator(QString());
    m_faces = std::make_unique<PdfFaceSet>(fonts, m_writer.get());
    // If begin fails, the document stays closed, m_pages stays 0 and finish returns false.
    m_open = m_painter.begin(m_writer.get());
    if (m_open) {
        m_pages = 1;
        // Every page's drawing goes through this scale by the face set's factor. newPage resets
        // the transform, so it must apply the scale again.
        m_painter.scale(m_faces->scale(), m_faces->scale());
        // No smooth pixmap scaling, and lossless image rendering requested from the painter, so
        // embedded images keep the sharp modules their preparation kept.
        m_painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        m_painter.setRenderHint(QPainter::LosslessImageRendering, true);
    }
    // A negative m_y marks the first page as still empty, so beginFlow and add start the first
    // sequence there instead of on a new page.
    m_y = -1; // nothing drawn yet
}

PdfDocument::~PdfDocument()
{
    if (m_painter.isActive())
        m_painter.end();
}

void PdfDocument::newPage()
{
    m_writer->newPage();
    ++m_pages;
    m_painter.resetTransform();
    m_painter.scale(m_faces->scale(), m_faces->scale());
    m_y = PdfLook::kFlowMargin;
}

// The room left above the bottom margin: at m_y 500 it is 841.89 - 28 - 500 = 313.89 points.
double PdfDocument::available() const { return PdfLook::kPageHeight - PdfLook::kFlowMargin - m_y; }

bool PdfDocument::atTop() const { return m_y <= PdfLook::kFlowMargin + kEps; }

void PdfDocument::beginFlow()
{
    if (m_y < 0)
        m_y = PdfLook::kFlowMargin;
    else
        newPage();
}

void PdfDocument::add(PdfItem& item, double keepWithNext)
{
    // An add before any beginFlow starts the sequence on the first page.
    if (m_y < 0)
        beginFlow();
    const double width = PdfLook::kPageWidth - 2 * PdfLook::kFlowMargin;
    const double pageHeight = PdfLook::kPageHeight - 2 * PdfLook::kFlowMargin;
    const double whole = item.layout(*m_faces, width);
    // At the top of a page there is no break test, since a new page would give no more room.
    if (!atTop()) {
        const bool fitsPage = whole + keepWithNext <= pageHeight + kEps;
        // An item that fits a page together with its keep-with-next moves whole; a taller one only
        // needs its first part plus keep-with-next to fit here. With 100 points available, a whole
        // of 80 and keepWithNext of 30, need is 110, so a new page opens. An item of height 0
        // never breaks.
        const double need = fitsPage ? whole + keepWithNext : item.minFirstPart() + keepWithNext;
        if (need > available() + kEps && whole > 0)
            newPage();
    }
    // Draw, advance by the height used, and open a new page until the item is done. On each new
    // page atTop is true, which makes splittable items force at least one line.
    for (;;) {
        PdfDrawContext ctx{m_painter, *m_faces, pageHeight, atTop()};
        bool done = false;
        const double used = item.drawPart(ctx, QPointF(PdfLook::kFlowMargin, m_y), available(), &done);
        m_y += used;
        if (done)
            break;
        newPage();
    }
}

void PdfDocument::addTable(const PdfTable& table)
{
    // Header cells are light blue with 6 points of vertical padding, body cells white with 4, and
    // every row takes the table's width factors.
    auto rowOf = [&](const QList<PdfTextSpec>& texts, bool header) {
        QList<PdfCell> cells;
        for (const PdfTextSpec& t : texts)
            cells.append(PdfCell{t, header ? PdfLook::kLightBlue : QColor(Qt::white)});
        auto row = std::make_unique<PdfCellRow>(std::move(cells), PdfCellRow::Frame::Grid, 4, header ? 6 : 4);
        row->setWidthFactors(table.widthFactors);
        return row;
    };
    const double width = PdfLook::kPageWidth - 2 * PdfLook::kFlowMargin;
    // The header row keeps its first body row with it.
    double firstRow = 0;
    if (!table.rows.isEmpty()) {
        auto first = rowOf(table.rows.first(), false);
        first->layout(*m_faces, width);
        firstRow = first->minFirstPart();
    }
    auto header = rowOf(table.header, true);
    // That height as keepWithNext moves the header to a new page when at least the first line of
    // the first body row cannot follow it.
    add(*header, firstRow);
    for (const QList<PdfTextSpec>& r : table.rows) {
        auto row = rowOf(r, false);
        add(*row);
    }
}

void PdfDocument::addCoverPage(std::vector<std::unique_ptr<PdfItem>> items)
{
    // The cover takes a page of its own: a new page unless nothing has been drawn yet.
    if (m_y >= 0)
        newPage();
    const double width = PdfLook::kPageWidth - 2 * PdfLook::kCoverMargin;
    const double height = PdfLook::kPageHeight - 2 * PdfLook::kCoverMargin;
    double total = 0;
    for (auto& item : items)
        total += item->layout(*m_faces, width);
    // The items are stacked and the stack centred vertically; a stack taller than the page starts
    // at the top margin. A total of 300 starts at 56.69 + (728.51 - 300) / 2 ≈ 270.9.
    double y = PdfLook::kCoverMargin + std::max(0.0, (height - total) / 2);
    for (auto& item : items) {
        // Each item draws whole with practically unlimited room, so nothing on a cover page is
        // split.
        PdfDrawContext ctx{m_painter, *m_faces, height, true};
        bool done = false;
        y += item->drawPart(ctx, QPointF(PdfLook::kCoverMargin, y), 1e9, &done);
    }
    // With m_y at the page height, available() is negative and atTop is false, so a following add
    // of an item with height opens a new page, and beginFlow does too since m_y is not negative.
    m_y = PdfLook::kPageHeight; // the next sequence starts on a new page
}

bool PdfDocument::finish()
{
    if (!m_open)
        return false;
    // Ending the painter completes the PDF, and its result is the success reported.
    return m_painter.end();
}
