/*
 * Paints one code-list card with QPainter. When the card carries a banner, the undo banner
 * replaces the card completely. Otherwise it draws a shadowed rounded surface, a thumbnail or a
 * type tile, a chevron, and a text column of title, badge with optional count, and date.
 * Horizontal positions are measured from the content's start edge and mirrored for right-to-left,
 * so one layout serves both directions.
 */
#include "widgets/records/qr_card.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "core/material_icon.h"
#include "core/theme/base_theme.h"
#include "ui/screen_context.h"
#include "widgets/records/qr_type_badge.h"
#include "widgets/records/undo_banner.h"

void QRCard::paint(QPainter& p, const QRectF& box, const QRCard& card, Thumb thumb, const QImage* image,
                   const ThemeData& theme, Qt::LayoutDirection direction, const QFont& base)
{
    // A banner row draws only the undo banner, from the banner's own message, seconds and label;
    // none of the card's fields show.
    if (card.banner) {
        UndoBanner::paint(p, box, card.banner->message, card.banner->secondsLeft, theme, direction, base, false,
                          card.banner->undoLabel);
        return;
    }
    const ColorScheme& s = theme.colorScheme;
    const bool rtl = direction == Qt::RightToLeft;
    // save/restore bracket every pen, brush, font and hint change, so the caller's painter comes
    // back as it was given.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    // A faint shadow, then the card with its thin border.
    p.setPen(Qt::NoPen);
    // The shadow is the card shape shifted 1.5 px down, in black at alpha 40 on a dark scheme and
    // 14 otherwise.
    p.setBrush(QColor(0, 0, 0, s.dark ? 40 : 14));
    p.drawRoundedRect(box.translated(0, 1.5), kRadius, kRadius);
    p.setBrush(s.surface);
    p.setPen(QPen(atOpacity(s.outline, 0.15), 1));
    // Inset by half a pixel so the 1 px border lies on whole pixels inside the box.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);

    // Places a span measured from the start edge of the content.
    const QRectF inner = box.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    auto span = [&](double start, double width, double top, double height) {
        // Example: inner 300 wide starting at x 12, span(0, 56): left-to-right gives x 12;
        // right-to-left gives 12 + 300 - 0 - 56 = 256, so the thumbnail sits against the right
        // edge.
        return QRectF(rtl ? inner.right() - start - width : inner.left() + start, top, width, height);
    };

    // Centred vertically; when the inner height equals kThumbSide, as for a box of kHeight, the
    // offset is 0.
    const QRectF thumbBox = span(0, kThumbSide, inner.top() + (inner.height() - kThumbSide) / 2, kThumbSide);
    QPainterPath clip;
    clip.addRoundedRect(thumbBox, 10, 10);
    // Only Thumb::image with a non-null image draws the picture; pending, typeTile and a missing
    // image all get the tinted tile, and only typeTile adds the icon.
    if (thumb == Thumb::image && image && !image->isNull()) {
        p.save();
        p.setClipPath(clip);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(thumbBox, *image);
        p.restore();
    } else {
        p.fillPath(clip, atOpacity(card.typeColor, 0.09));
        if (thumb == Thumb::typeTile)
            MaterialIcon::paint(p, thumbBox, card.typeIcon, card.typeColor, 28);
    }

    // The chevron at the end.
    const double chevron = 20;
    const QRectF chevronBox = span(inner.width() - chevron, chevron, inner.top(), inner.height());
    MaterialIcon::paint(p, chevronBox, rtl ? MaterialIcon::chevronLeft : MaterialIcon::chevronRight,
                        atOpacity(s.onSurfaceVariant, 0.6), chevron);

    // The column: title, badge row, date.
    const double colStart = kThumbSide + 12;
    // Clamped at 0 so a very narrow card elides all text instead of getting a negative width; e.g.
    // inner width 300 gives 300 - 68 - 20 - 8 = 204.
    const double colWidth = std::max(0.0, inner.width() - colStart - chevron - 8);
    const QFont titleFont = ScreenContext::font(base, 15, 600);
    const QFont countFont = ScreenContext::font(base, 11, 400);
    const QFont dateFont = ScreenContext::font(base, 11, 500);
    const QFontMetricsF titleFm(titleFont);
    const QFontMetricsF dateFm(dateFont);
    const QSizeF badge = QRTypeBadge::size(card.typeLabel);
    // Height of the three lines with their 4 px and 3 px gaps, used to centre the whole column
    // vertically.
    const double total = titleFm.height() + 4 + badge.height() + 3 + dateFm.height();
    double y = inner.top() + (inner.height() - total) / 2;
    // AlignAbsolute keeps Left and Right literal, because span() has already mirrored the
    // positions.
    const Qt::Alignment align = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;

    p.setFont(titleFont);
    p.setPen(s.onSurface);
    p.drawText(span(colStart, colWidth, y, titleFm.height()), align,
               titleFm.elidedText(card.title, Qt::ElideRight, colWidth));
    y += titleFm.height() + 4;

    const QRectF badgeBox = span(colStart, badge.width(), y, badge.height());
    QRTypeBadge::paint(p, badgeBox.topLeft(), card.typeLabel, card.typeColor);
    if (card.countText) {
        // The count starts 8 px after the badge with an 11 px icon and a 3 px gap; its width
        // shrinks by that start so it stays within the column.
        const double iconStart = colStart + badge.width() + 8;
        MaterialIcon::paint(p, span(iconStart, 11, y, badge.height()), MaterialIcon::repeat, s.onSurfaceVariant, 11);
        const double textStart = iconStart + 11 + 3;
        p.setFont(countFont);
        p.setPen(s.onSurfaceVariant);
        p.drawText(span(textStart, std::max(0.0, colWidth - (textStart - colStart)), y, badge.height()), align,
                   *card.countText);
    }
    y += badge.height() + 3;

    p.setFont(dateFont);
    p.setPen(s.onSurfaceVariant);
    p.drawText(span(colStart, colWidth, y, dateFm.height()), align,
               dateFm.elidedText(card.dateText, Qt::ElideRight, colWidth));
    p.restore();
}
