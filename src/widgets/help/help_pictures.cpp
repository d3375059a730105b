/*
 * Builds each help composition as a tree of layout pieces, with one builder per
 * HelpIllustration::Picture and buildPicture choosing among them. Builders take colours and the
 * reading direction from PictureColors and pass rightToLeft to every row, so sequences mirror. A
 * few custom-painted pieces, the badge and the team discs, keep one orientation. Sizes are fixed
 * logical pixels, and text pieces measure themselves with QFontMetricsF when built. Nothing is
 * painted until the caller invokes the returned piece's paint with a rectangle of its size.
 */
#include "widgets/help/help_pictures.h"

#include <QFontMetricsF>
#include <QPainter>

#include "core/brand_icons.h"
#include "core/material_icon.h"

namespace help_pictures {

namespace {

using Picture = HelpIllustration::Picture;

// A bold text of the default family at a pixel size.
QFont boldFont(double pixelSize)
{
    QFont f;
    // Rounded to whole pixels, since setPixelSize takes an int.
    f.setPixelSize(qRound(pixelSize));
    f.setBold(true);
    return f;
}

// A column of chips `gap` apart.
Piece chipColumn(std::vector<Piece> chips, double gap)
{
    std::vector<Piece> items;
    // Gaps go only between chips: two 32 chips with gap 8 make a column 72 high.
    for (size_t i = 0; i < chips.size(); ++i) {
        if (i > 0)
            items.push_back(space(0, gap));
        items.push_back(std::move(chips[i]));
    }
    return column(std::move(items));
}

// A disc of `diameter` with a white border and something drawn in its middle.
Piece disc(double diameter, const QColor& fill, double borderWidth,
           std::function<void(QPainter&, const QRectF&)> content)
{
    return Piece{QSizeF(diameter, diameter), [=](QPainter& p, const QRectF& r) {
                     // A radius of half the diameter turns the rounded box into a circle; content
                     // may be empty.
                     paintBox(p, r, diameter / 2, fill, Qt::white, borderWidth);
                     if (content)
                         content(p, r);
                 }};
}

Piece brandChip(const QString& kind, double size)
{
    // The service's brand glyph in its brand colour.
    const QColor color = QColor::fromRgba(BrandIcons::colorOf(kind));
    const std::optional<IconGlyph> glyph = BrandIcons::byKind(kind);
    // Without a glyph for the kind, an empty piece of the same size keeps the layout unchanged.
    if (!glyph)
        return Piece{QSizeF(size, size), {}};
    return iconChip(*glyph, color, size);
}

Piece createPicture(const PictureColors& c)
{
    const bool rtl = c.rightToLeft;
    Piece block = column({
        row({iconChip(MaterialIcon::link, accent::blue, 34), space(6, 0),
             iconChip(MaterialIcon::wifi, accent::teal, 34)},
            rtl),
        space(0, 6),
        row({brandChip(QStringLiteral("whatsapp"), 34), space(6, 0),
             iconChip(MaterialIcon::contactPage, accent::orange, 34)},
            rtl),
    });
    // The 2 by 2 block is 74 square, so the row is 74 + 12 + 22 + 12 + 84 = 204 wide.
    return row({std::move(block), space(12, 0), arrow(c), space(12, 0), fakeQr(84, c.onSurface)}, rtl);
}

Piece swatch(const QColor& color)
{
    Piece chip{QSizeF(20, 20), [color](QPainter& p, const QRectF& r) {
                   // The coloured shadow is painted first so the swatch covers it. The vertical
                   // padding of 3 makes each swatch 26 high and the column 78.
                   paintShadow(p, roundedRect(r, 6), withAlpha(color, 0.40), 4);
                   paintBox(p, r, 6, color, Qt::white, 1.5);
               }};
    return padded(std::move(chip), 0, 3, 0, 3);
}

Piece designPicture(const PictureColors& c)
{
    const bool rtl = c.rightToLeft;
    Piece swatches = column({swatch(accent::deepPurple), swatch(accent::teal), swatch(accent::orange)});
    // No fill, so the frame's gradient shows around the code; the padding and border make it 92
    // square.
    Piece framedCode = boxed(fakeQr(76, accent::deepPurple), 6, 6, 16, Qt::NoBrush, c.primary, 2);
    Piece chips = chipColumn(
        {iconChip(MaterialIcon::palette, accent::deepPurple, 30), iconChip(MaterialIcon::image, accent::teal, 30)}, 6);
    return row({std::move(swatches), space(14, 0), std::move(framedCode), space(14, 0), std::move(chips)}, rtl);
}

Piece templateCard(const QColor& color, const PictureColors& c)
{
    // A 66-pixel card on the theme surface, with a half-opacity border in the card's colour.
    return boxed(fakeQr(52, color), 6, 6, 10, c.surface, withAlpha(color, 0.50), 1);
}

Piece templatesPicture(const PictureColors& c)
{
    const bool rtl = c.rightToLeft;
    return row({templateCard(accent::indigo, c), space(10, 0), templateCard(accent::teal, c), space(14, 0),
                iconChip(MaterialIcon::bookmarkAdded, c.primary, 40)},
               rtl);
}

Piece readerPicture(const PictureColors& c)
{
    const QColor primary = c.primary;
    // The 66 code is stacked centred on the 96 viewfinder, leaving 15 pixels between it and the
    // brackets on each side.
    Piece finder{QSizeF(96, 96), [primary](QPainter& p, const QRectF& r) { paintViewfinder(p, r, primary); }};
    Piece chips = chipColumn({iconChip(MaterialIcon::photoCamera, accent::green, 32),
                              iconChip(MaterialIcon::photoLibrary, accent::indigo, 32)},
                             8);
    return row({stack(std::move(finder), fakeQr(66, c.onSurface)), space(18, 0), std::move(chips)}, c.rightToLeft);
}

Piece signDisc(const QColor& fill, const QString& sign)
{
    // A 26-pixel disc with a 13-pixel bold white sign centred on it.
    return disc(26, fill, 1.5, [sign](QPainter& p, const QRectF& r) {
        p.save();
        p.setFont(boldFont(13));
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, sign);
        p.restore();
    });
}

Piece screenScanPicture(const PictureColors& c)
{
    const QColor shade = withAlpha(Qt::black, 0x42 / 255.0);
    Piece code = fakeQr(56, c.onSurface);
    // The selection: the code inside a box with a drag handle on each edge.
    Piece selection{QSizeF(56 + 2 * (8 + 2), 56 + 2 * (8 + 2)), [code, shade](QPainter& p, const QRectF& r) {
                        paintShadow(p, roundedRect(r, 10), shade, 4);
                        paintBox(p, r, 10, withAlpha(Qt::black, 0.06), Qt::white, 2);
                        code.paint(p, r.adjusted(10, 10, -10, -10));
                        const QPointF mid = r.center();
                        // Each handle straddles its edge and reaches 3 pixels outside r; this
                        // overflow does not count towards the piece's size.
                        const QRectF handles[] = {
                            QRectF(mid.x() - 11, r.top() - 3, 22, 5),
                            QRectF(mid.x() - 11, r.bottom() - 2, 22, 5),
                            QRectF(r.left() - 3, mid.y() - 11, 5, 22),
                            QRectF(r.right() - 2, mid.y() - 11, 5, 22),
                        };
                        for (const QRectF& h : handles)
                            paintBox(p, h, 3, Qt::white, shade, 1);
                    }};
    Piece signs = row({signDisc(QColor(0xFFE53935u), QStringLiteral("✕")), space(14, 0),
                       signDisc(QColor(0xFF43A047u), QStringLiteral("✓"))},
                      c.rightToLeft);
    // Selection, gap and signs stack to 76 + 8 + 26 = 110 high.
    return column({std::move(selection), space(0, 8), std::move(signs)});
}

// An outlined eye: the almond outline with its pupil.
void paintOutlinedEye(QPainter& p, const QRectF& box, const QColor& color)
{
    const double w = box.width();
    // The almond spans nearly the whole width and the middle 60 percent of the height. Each half
    // is one quadratic curve whose control point lies beyond the eye rectangle by 45 percent of
    // its height.
    const QRectF eye = box.adjusted(w * 0.04, w * 0.2, -w * 0.04, -w * 0.2);
    QPainterPath outline;
    outline.moveTo(eye.left(), eye.center().y());
    outline.quadTo(eye.center().x(), eye.top() - eye.height() * 0.45, eye.right(), eye.center().y());
    outline.quadTo(eye.center().x(), eye.bottom() + eye.height() * 0.45, eye.left(), eye.center().y());
    p.save();
    // The pen is at least 1 pixel wide, so a 10-pixel eye gets a 1-pixel outline and a pupil of
    // radius 1.6.
    p.setPen(QPen(color, std::max(1.0, w * 0.1)));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(eye.center(), w * 0.16, w * 0.16);
    p.restore();
}

Piece countPill(int count, const PictureColors& c)
{
    const QString text = QString::number(count);
    const QFont font = boldFont(9);
    const QFontMetricsF fm(font);
    const double textWidth = fm.horizontalAdvance(text);
    // At least 10 high, the size of the eye beside it.
    const double height = std::max(10.0, fm.height());
    const QColor primary = c.primary;
    const bool rtl = c.rightToLeft;
    Piece eye{QSizeF(10, 10), [primary](QPainter& p, const QRectF& r) { paintOutlinedEye(p, r, primary); }};
    Piece label{QSizeF(textWidth, height), [text, font, primary](QPainter& p, const QRectF& r) {
                    p.save();
                    p.setFont(font);
                    p.setPen(primary);
                    p.drawText(r, Qt::AlignCenter, text);
                    p.restore();
                }};
    return boxed(row({std::move(eye), space(2, 0), std::move(label)}, rtl), 6, 2, 8, withAlpha(primary, 0.15),
                 Qt::transparent, 0);
}

Piece historyRow(const QColor& color, int count, const PictureColors& c)
{
    constexpr double width = 170, pad = 6, border = 1;
    Piece code = fakeQr(26, color);
    Piece pill = countPill(count, c);
    const double inner = width - 2 * (pad + border);
    // The bar takes what is left of the inner width, 170 - 2 * (6 + 1) = 156. So every row is 170
    // wide whatever the count pill's width, as long as the pill leaves the bar some room.
    const double barWidth = std::max(0.0, inner - code.size.width() - 16 - pill.size.width());
    Piece bar{QSizeF(barWidth, 7),
              [color](QPainter& p, const QRectF& r) { paintBox(p, r, 4, withAlpha(color, 0.25), Qt::transparent, 0); }};
    Piece line = row({std::move(code), space(8, 0), std::move(bar), space(8, 0), std::move(pill)}, c.rightToLeft);
    // Each row is at least 26 + 14 + 6 = 46 high. Three make at least 138, taller than the
    // 128-pixel room in the frame, so render scales them down.
    return padded(boxed(std::move(line), pad, pad, 10, c.surface, withAlpha(c.outline, 0.30), border), 0, 3, 0, 3);
}

Piece recordsPicture(const PictureColors& c)
{
    return column(
        {historyRow(accent::indigo, 12, c), historyRow(accent::teal, 5, c), historyRow(accent::orange, 31, c)});
}

Piece sharePicture(const PictureColors& c)
{
    Piece chips = chipColumn(
        {iconChip(MaterialIcon::share, accent::blue, 32), iconChip(MaterialIcon::print, accent::indigo, 32)}, 8);
    // The code, the arrow and the chip column make a row 76 + 14 + 22 + 14 + 32 = 158 wide.
    return row({fakeQr(76, c.onSurface), space(14, 0), arrow(c), space(14, 0), std::move(chips)}, c.rightToLeft);
}

Piece settingsPicture(const PictureColors& c)
{
    // Four 38 chips with three 12 gaps: 188 wide.
    return row({iconChip(MaterialIcon::language, accent::blue, 38), space(12, 0),
                iconChip(MaterialIcon::palette, accent::deepPurple, 38), space(12, 0),
                iconChip(MaterialIcon::qrCodeScanner, c.primary, 38), space(12, 0),
                iconChip(MaterialIcon::cropFree, accent::teal, 38)},
               c.rightToLeft);
}

Piece smartAccountPicture(const PictureColors& c)
{
    Piece code = fakeQr(76, c.primary);
    // The badge keeps to the top-right corner in both reading directions.
    Piece badged{code.size, [code](QPainter& p, const QRectF& r) {
                     code.paint(p, r);
                     constexpr double icon = 14, pad = 4, border = 1.5;
                     constexpr double d = icon + 2 * (pad + border);
                     // Placed from r's right edge rather than through a row. The 25-pixel badge
                     // overhangs the code's top-right corner by 8 pixels each way, in either
                     // reading direction.
                     const QRectF badge(r.right() + 8 - d, r.top() - 8, d, d);
                     paintBox(p, badge, d / 2, accent::amber, Qt::white, border);
                     MaterialIcon::paint(p, badge, MaterialIcon::workspacePremium, Qt::white, icon);
                 }};
    Piece chips = chipColumn(
        {iconChip(MaterialIcon::dashboard, accent::indigo, 32), iconChip(MaterialIcon::cloudDone, accent::teal, 32)},
        8);
    return row({std::move(badged), space(18, 0), std::move(chips)}, c.rightToLeft);
}

Piece trackingPicture(const PictureColors& c)
{
    const bool rtl = c.rightToLeft;
    const QColor primary = c.primary;
    const QString count = QStringLiteral("27 / 50");
    const QFont font = boldFont(13);
    const QFontMetricsF fm(font);
    // Measured when built, so the pill fits the text in this font.
    Piece label{QSizeF(fm.horizontalAdvance(count), fm.height()), [count, font, primary](QPainter& p, const QRectF& r) {
                    p.save();
                    p.setFont(font);
                    p.setPen(primary);
                    p.drawText(r, Qt::AlignCenter, count);
                    p.restore();
                }};
    Piece pill = boxed(row({icon(MaterialIcon::visibility, 16, primary), space(4, 0), std::move(label)}, rtl), 10, 5,
                       10, withAlpha(primary, 0.12), Qt::transparent, 0);
    // 27 of 50 scans used: the bar shows the same ratio, filled from the reading start.
    constexpr double fraction = 0.54;
    // Filled at 54 percent, 48.6 of 90 pixels, and clipped to the rounded track so the fill's
    // start is rounded too. Under right-to-left it grows from the right edge.
    Piece progress{QSizeF(90, 8), [primary, rtl](QPainter& p, const QRectF& r) {
                       const QPainterPath track = roundedRect(r, 4);
                       p.save();
                       p.fillPath(track, withAlpha(primary, 0.15));
                       p.setClipPath(track);
                       const double w = r.width() * fraction;
                       p.fillRect(rtl ? QRectF(r.right() - w, r.top(), w, r.height())
                                      : QRectF(r.left(), r.top(), w, r.height()),
                                  primary);
                       p.restore();
                   }};
    Piece side = column({std::move(pill), space(0, 8), std::move(progress)});
    return row({fakeQr(66, c.onSurface), space(16, 0), std::move(side)}, rtl);
}

Piece teamPicture(const PictureColors& c)
{
    // Three overlapping person discs; the stack keeps its left-to-right shift
    // in both reading directions.
    Piece people{QSizeF(92, 44), [](QPainter& p, const QRectF& r) {
                     const QColor colors[] = {accent::indigo, accent::teal, accent::orange};
                     for (int i = 0; i < 3; ++i) {
                         // Discs of 40 placed 26 apart end at 26 * 2 + 40 = 92, the piece's width;
                         // later discs are painted over earlier ones.
                         const QRectF d(r.left() + 26 * i, r.top() + (r.height() - 40) / 2, 40, 40);
                         paintBox(p, d, 20, colors[i], Qt::white, 2);
                         MaterialIcon::paint(p, d, MaterialIcon::person, Qt::white, 22);
                     }
                 }};
    return row({std::move(people), space(14, 0), icon(MaterialIcon::syncAlt, 24, withAlpha(c.primary, 0.60)),
                space(14, 0), fakeQr(60, c.primary)},
               c.rightToLeft);
}

Piece bar(double height, const QColor& color)
{
    Piece b{QSizeF(16, height), [color](QPainter& p, const QRectF& r) {
                QPainterPath path;
                // Only the top corners are rounded, by 4-pixel quadratic curves, so the bars stand
                // square on the baseline.
                constexpr double k = 4;
                path.moveTo(r.left(), r.bottom());
                path.lineTo(r.left(), r.top() + k);
                path.quadTo(r.left(), r.top(), r.left() + k, r.top());
                path.lineTo(r.right() - k, r.top());
                path.quadTo(r.right(), r.top(), r.right(), r.top() + k);
                path.lineTo(r.right(), r.bottom());
                path.closeSubpath();
                p.fillPath(path, color);
            }};
    // 3 pixels at each side space the 16-wide bars 6 apart, one every 22 pixels.
    return padded(std::move(b), 3, 0, 3, 0);
}

Piece analyticsPicture(const PictureColors& c)
{
    // CrossAlign::end lines up the bottoms. The 24 padding below the 36 chip lifts it off the
    // baseline, and the 74 bar sets the row height; the row is 36 + 16 + 5 * 22 = 162 wide.
    return row({padded(iconChip(MaterialIcon::insights, accent::indigo, 36), 0, 0, 0, 24), space(16, 0),
                bar(34, withAlpha(accent::indigo, 0.50)), bar(56, withAlpha(accent::indigo, 0.70)),
                bar(44, withAlpha(accent::teal, 0.70)), bar(74, c.primary), bar(52, withAlpha(accent::orange, 0.80))},
               c.rightToLeft, CrossAlign::end);
}

} // namespace

Piece buildPicture(Picture picture, const PictureColors& colors)
{
    switch (picture) {
    case Picture::create:
        return createPicture(colors);
    case Picture::design:
        return designPicture(colors);
    case Picture::templates:
        return templatesPicture(colors);
    case Picture::reader:
        return readerPicture(colors);
    case Picture::screenScan:
        return screenScanPicture(colors);
    case Picture::records:
        return recordsPicture(colors);
    case Picture::share:
        return sharePicture(colors);
    case Picture::settings:
        return settingsPicture(colors);
    case Picture::smartAccount:
        return smartAccountPicture(colors);
    case Picture::tracking:
        return trackingPicture(colors);
    case Picture::team:
        return teamPicture(colors);
    case Picture::analytics:
        return analyticsPicture(colors);
    case Picture::plainCode:
        break;
    }
    // plainCode, and any value not handled above, falls back to an 84-pixel code in the onSurface
    // colour.
    return fakeQr(84, colors.onSurface);
}

} // namespace help_pictures
