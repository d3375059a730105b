/*
 * Builds the layout pieces the help pictures are made of, plus the painting helpers they share. A
 * Piece is a size and a paint callback. row, column, stack, padded and boxed compute their size at
 * once from their children. They then move the children into a lambda that places them inside
 * whatever rectangle it gets at paint time. Shadows are filled into an offscreen image and
 * box-blurred. paintBoxShadow keeps one blurred tile in function statics and stretches it in nine
 * slices.
 */
#include "widgets/help/help_illustration_pieces.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "core/material_icon.h"

namespace help_pictures {

QColor withAlpha(QColor color, double fraction)
{
    // Clamped, so 1.5 gives full opacity; the colour is taken by value, so the caller's stays
    // unchanged.
    color.setAlphaF(float(std::clamp(fraction, 0.0, 1.0)));
    return color;
}

// No paint function: layouts reserve its size and skip painting it.
Piece space(double width, double height) { return Piece{QSizeF(width, height), {}}; }

Piece row(std::vector<Piece> items, bool rightToLeft, CrossAlign align)
{
    // Width is the sum and height the tallest item: two chips of 34 with a gap of 6 give 74 by 34.
    double width = 0, height = 0;
    for (const Piece& item : items) {
        width += item.size.width();
        height = std::max(height, item.size.height());
    }
    const QSizeF size(width, height);
    return Piece{size, [items = std::move(items), rightToLeft, align](QPainter& p, const QRectF& r) {
                     // x starts at the reading-start edge and moves towards the reading end. Items
                     // without paint still advance it, so gaps keep their width. If r is wider
                     // than the row, the items hug the reading start.
                     double x = rightToLeft ? r.right() : r.left();
                     for (const Piece& item : items) {
                         const double w = item.size.width();
                         const double h = item.size.height();
                         const double left = rightToLeft ? x - w : x;
                         x = rightToLeft ? x - w : x + w;
                         if (!item.paint)
                             continue;
                         const double top = align == CrossAlign::end ? r.bottom() - h : r.top() + (r.height() - h) / 2;
                         item.paint(p, QRectF(left, top, w, h));
                     }
                 }};
}

Piece column(std::vector<Piece> items)
{
    // Width is the widest item and height the sum; each item is centred horizontally in r and laid
    // from r's top down.
    double width = 0, height = 0;
    for (const Piece& item : items) {
        width = std::max(width, item.size.width());
        height += item.size.height();
    }
    return Piece{QSizeF(width, height), [items = std::move(items)](QPainter& p, const QRectF& r) {
                     double y = r.top();
                     for (const Piece& item : items) {
                         const QSizeF s = item.size;
                         if (item.paint)
                             item.paint(p, QRectF(r.left() + (r.width() - s.width()) / 2, y, s.width(), s.height()));
                         y += s.height();
                     }
                 }};
}

Piece stack(Piece outer, Piece inner)
{
    const QSizeF size = outer.size;
    // The outer piece gets all of r. The inner one keeps its own size, centred on r, and overflows
    // r if it is larger.
    return Piece{size, [outer = std::move(outer), inner = std::move(inner)](QPainter& p, const QRectF& r) {
                     if (outer.paint)
                         outer.paint(p, r);
                     if (inner.paint) {
                         const QSizeF s = inner.size;
                         inner.paint(p,
                                     QRectF(r.center().x() - s.width() / 2, r.center().y() - s.height() / 2, s.width(),
                                            s.height()));
                     }
                 }};
}

Piece padded(Piece inner, double left, double top, double right, double bottom)
{
    const QSizeF size(inner.size.width() + left + right, inner.size.height() + top + bottom);
    return Piece{size, [inner = std::move(inner), left, top, right, bottom](QPainter& p, const QRectF& r) {
                     if (inner.paint)
                         inner.paint(p, r.adjusted(left, top, -right, -bottom));
                 }};
}

QPainterPath roundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    // Clamped to half the shorter side: radius 10 on a 20 by 8 rectangle becomes 4 and gives round
    // ends.
    const double rr = std::min({radius, rect.width() / 2, rect.height() / 2});
    path.addRoundedRect(rect, rr, rr);
    return path;
}

void paintBox(QPainter& p, const QRectF& box, double radius, const QBrush& fill, const QColor& border,
              double borderWidth)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(roundedRect(box, radius));
    if (borderWidth > 0 && border.alpha() > 0) {
        // A stroke is centred on its path, so insetting by half the width keeps it inside box. A
        // width of 2 moves the path in by 1 and the radius from 14 to 13.
        const double h = borderWidth / 2;
        p.setPen(QPen(border, borderWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(roundedRect(box.adjusted(h, h, -h, -h), std::max(0.0, radius - h)));
    }
    p.restore();
}

Piece boxed(Piece inner, double padX, double padY, double radius, const QBrush& fill, const QColor& border,
            double borderWidth)
{
    // Padding and border count on each side: a 76 code with padding 6 and border 2 becomes 92
    // square.
    const double ex = padX + borderWidth;
    const double ey = padY + borderWidth;
    const QSizeF size(inner.size.width() + 2 * ex, inner.size.height() + 2 * ey);
    return Piece{size,
                 [inner = std::move(inner), ex, ey, radius, fill, border, borderWidth](QPainter& p, const QRectF& r) {
                     paintBox(p, r, radius, fill, border, borderWidth);
                     if (inner.paint)
                         inner.paint(p, r.adjusted(ex, ey, -ex, -ey));
                 }};
}

namespace {

// One pass of a box blur of radius `r` along rows (horizontal) or columns,
// on premultiplied ARGB pixels.
void boxBlurPass(QImage& image, int r, bool horizontal)
{
    const int w = image.width();
    const int h = image.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    const int window = 2 * r + 1;
    std::vector<QRgb> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l) {
        auto pixel = [&](int i) -> QRgb& {
            return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(l))[i]
                              : reinterpret_cast<QRgb*>(image.scanLine(i))[l];
        };
        // Copies the line first, so the running sums read original values while the pixels are
        // overwritten.
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = pixel(i);
        int sum[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            if (i < 0 || i >= length)
                return;
            const QRgb c = line[size_t(i)];
            sum[0] += sign * qAlpha(c);
            sum[1] += sign * qRed(c);
            sum[2] += sign * qGreen(c);
            sum[3] += sign * qBlue(c);
        };
        // Positions outside the line count as zero, yet the divisor stays the full window, so
        // edges fade towards transparent. After pixel i is written, the window drops i - r and
        // takes in i + r + 1.
        for (int i = -r; i <= r; ++i)
            add(i, 1);
        for (int i = 0; i < length; ++i) {
            pixel(i) = qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
            add(i - r, -1);
            add(i + r + 1, 1);
        }
    }
}

} // namespace

void paintShadow(QPainter& painter, const QPainterPath& shape, const QColor& color, double blurRadius, QPointF offset)
{
    if (color.alpha() == 0)
        return;
    // A box shadow's blur radius corresponds to a Gaussian of this sigma;
    // three box passes of radius about sigma approximate it.
    const double sigma = blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
    // The pass radius is in device pixels: blurRadius 4 gives a sigma of about 2.81, which at
    // ratio 2 rounds to 6.
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int passRadius = std::max(0, int(std::lround(sigma * dpr)));
    // Room around the shape for the blur tail, in logical pixels: about 10.4 for blurRadius 4.
    const double margin = 3 * sigma + 2;
    const QRectF area = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
    QImage image(QSize(int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return;
    image.fill(Qt::transparent);
    {
        // Scoped so this painter has finished with the image before the blur reads its scan lines.
        QPainter ip(&image);
        ip.setRenderHint(QPainter::Antialiasing);
        ip.scale(dpr, dpr);
        ip.translate(-area.topLeft());
        ip.fillPath(shape, color);
    }
    // With a pass radius of 0 no pass runs, and the shadow keeps a hard edge.
    for (int pass = 0; pass < 3 && passRadius > 0; ++pass) {
        boxBlurPass(image, passRadius, true);
        boxBlurPass(image, passRadius, false);
    }
    // With the ratio set, the image is drawn at logical size; offset moves only the drawing, not
    // the area the shape was rasterised in.
    image.setDevicePixelRatio(dpr);
    painter.drawImage(area.topLeft() + offset, image);
}

void paintBoxShadow(QPainter& painter, const QRectF& box, double radius, const QColor& color, double blurRadius,
                    QPointF offset)
{
    if (color.alpha() == 0 || box.isEmpty())
        return;
    const double sigma = blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
    // For radius 10 and blur 4: margin 11 and corner 21, so the tile is 43 pixels square with a
    // 1-pixel straight stretch in each direction.
    const int margin = int(std::ceil(3 * sigma + 2));
    const int corner = int(std::ceil(radius)) + margin;
    // The shadow of a small box whose straight middle is one pixel wide.
    const int side = 2 * corner + 1;
    struct Key {
        double radius, blur;
        QRgb color;
        double dpr;
        bool operator==(const Key&) const = default;
    };
    // Only one tile is kept across calls, so alternating between two radii, colours, blurs or
    // ratios renders it anew each time.
    static Key cachedKey{-1, -1, 0, 0};
    static QImage tile;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const Key key{radius, blurRadius, color.rgba(), dpr};
    if (!(key == cachedKey)) {
        tile = QImage(QSize(side, side) * dpr, QImage::Format_ARGB32_Premultiplied);
        tile.setDevicePixelRatio(dpr);
        tile.fill(Qt::transparent);
        QPainter tp(&tile);
        const QRectF inner(margin, margin, side - 2 * margin, side - 2 * margin);
        paintShadow(tp, roundedRect(inner, radius), color, blurRadius);
        tp.end();
        cachedKey = key;
    }
    const QRectF area = box.adjusted(-margin, -margin, margin, margin).translated(offset);
    const double c = corner;
    const double midW = std::max(0.0, area.width() - 2 * c);
    const double midH = std::max(0.0, area.height() - 2 * c);
    // Nine slices: corners as they are, edges and middle stretched.
    const double xs[3] = {area.left(), area.left() + c, area.left() + c + midW};
    const double ws[3] = {c, midW, c};
    const double ys[3] = {area.top(), area.top() + c, area.top() + c + midH};
    const double hs[3] = {c, midH, c};
    // Source offsets in the tile: the corner, the 1-pixel middle column or row, then the far
    // corner starting at c + 1.
    const double sx[3] = {0, c, c + 1};
    const double sw[3] = {c, 1, c};
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Slices of zero size are skipped, such as the middle ones when the box is no larger
            // than two corners.
            if (ws[j] <= 0 || hs[i] <= 0)
                continue;
            const QRectF source(sx[j] * dpr, sx[i] * dpr, sw[j] * dpr, sw[i] * dpr);
            painter.drawImage(QRectF(xs[j], ys[i], ws[j], hs[i]), tile, source);
        }
    painter.restore();
}

void paintQrPattern(QPainter& p, const QRectF& canvas, const QColor& color)
{
    const double side = canvas.width();
    // A cell is a ninth of the width. Each set bit j of row i's mask fills the cell in column j,
    // inset by half a pixel.
    const double a = side / 9.0;
    p.save();
    p.translate(canvas.topLeft());
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(color, 0.85));
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 9; ++j)
            if (kQrRowMasks[i] & (1 << j))
                p.drawRoundedRect(QRectF(j * a + 0.5, i * a + 0.5, a - 1, a - 1), 0.25 * a, 0.25 * a);
    QPen pen(color, 0.5 * a);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double h = canvas.height();
    // Three 3-cell squares get an outline 0.5 cells thick: top-left, top-right and bottom-left.
    for (const QPointF corner : {QPointF(0, 0), QPointF(side - 3 * a, 0), QPointF(0, h - 3 * a)})
        p.drawRoundedRect(QRectF(corner + QPointF(0.3 * a, 0.3 * a), QSizeF(2.4 * a, 2.4 * a)), 0.5 * a, 0.5 * a);
    p.restore();
}

void paintViewfinder(QPainter& p, const QRectF& c, const QColor& color)
{
    constexpr double arm = 18;
    p.save();
    QPen pen(color, 3);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Each bracket runs from its corner along both edges.
    const struct {
        QPointF corner;
        double dx, dy;
    } corners[] = {{c.topLeft(), 1, 1}, {c.topRight(), -1, 1}, {c.bottomLeft(), 1, -1}, {c.bottomRight(), -1, -1}};
    // dx and dy turn each 18-pixel arm inwards from its corner.
    for (const auto& k : corners) {
        p.drawLine(k.corner, k.corner + QPointF(k.dx * arm, 0));
        p.drawLine(k.corner, k.corner + QPointF(0, k.dy * arm));
    }
    p.restore();
}

Piece fakeQr(double size, const QColor& color)
{
    return Piece{QSizeF(size, size), [size, color](QPainter& p, const QRectF& r) {
                     // Anchored at r's top-left with the piece's own size, not r's. The tile is
                     // white whatever the theme. The pattern is inset by 1 plus 8 percent: 7.72
                     // pixels on an 84 tile.
                     const QRectF box(r.topLeft(), QSizeF(size, size));
                     paintBox(p, box, 0.1 * size, Qt::white, withAlpha(color, 0.25), 1);
                     const double inset = 1 + 0.08 * size;
                     paintQrPattern(p, box.adjusted(inset, inset, -inset, -inset), color);
                 }};
}

namespace {
Piece chipWith(std::function<void(QPainter&, const QRectF&)> content, const QColor& color, double size)
{
    return Piece{QSizeF(size, size), [content = std::move(content), color, size](QPainter& p, const QRectF& r) {
                     // Fill at 14 percent and border at 40 percent of the colour, corners at 30
                     // percent of the side.
                     paintBox(p, r, 0.3 * size, withAlpha(color, 0.14), withAlpha(color, 0.40), 1);
                     content(p, r);
                 }};
}
} // namespace

Piece iconChip(char32_t glyph, const QColor& color, double size)
{
    // Resolves the Material code point to a glyph and delegates to the IconGlyph overload.
    return iconChip(MaterialIcon::glyph(glyph), color, size);
}

Piece iconChip(const IconGlyph& glyph, const QColor& color, double size)
{
    // The glyph is drawn at 55 percent of the chip: 18.7 pixels in a 34 chip.
    return chipWith(
        [glyph, color, size](QPainter& p, const QRectF& r) { MaterialIcon::paint(p, r, glyph, color, 0.55 * size); },
        color, size);
}

Piece icon(char32_t glyph, double size, const QColor& color)
{
    return Piece{QSizeF(size, size),
                 [glyph, size, color](QPainter& p, const QRectF& r) { MaterialIcon::paint(p, r, glyph, color, size); }};
}

Piece arrow(const PictureColors& colors)
{
    // The back-arrow glyph under right-to-left, so the arrow points to the reading end in both
    // directions; 22 pixels at 60 percent opacity.
    return icon(colors.rightToLeft ? MaterialIcon::arrowBack : MaterialIcon::arrowForward, 22,
                withAlpha(colors.primary, 0.60));
}

} // namespace help_pictures
