/*
 * Draws one organisation code's card in the list and prepares the pictures the cards show.
 * present() turns a code, the viewer's role and the current time into a Presentation, and paint()
 * draws from it. Both paint() and statusArea() lay out the text column through rowsOf, so the
 * status pill that is drawn and its tap area are the same rectangle. OrgCardPictures serves images
 * from a cache limited by byte size. Until a worker has cut out the code's region, it hands back
 * the shared loader's raw image, then emits pictureReady. OrgThumbnail passes byte fetches to the
 * shared loader.
 */
#include "screens/org/org_list_card.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/theme/base_theme.h"
#include "qr/read/qr_decoder_core.h"
#include "qr/render/render_util.h"
#include "screens/org/org_vis_style.h"
#include "services/files/network_image_loader.h"
#include "ui/code_text.h"
#include "ui/qr_type_table.h"
#include "ui/screen_context.h"
#include "widgets/records/qr_type_badge.h"

namespace {

// Width and icon size of the chevron at the end edge; columnWidth reserves it plus an 8-unit gap.
constexpr double kChevron = 20;
constexpr double kLineGap = 3;
// Milliseconds in a day, the divisor of daysLeft's integer division.
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

QFont nameFont(const QFont& base) { return ScreenContext::font(base, 15, 600); }
QFont smallFont(const QFont& base) { return ScreenContext::font(base, 12, 500); }
QFont statusFont(const QFont& base) { return ScreenContext::font(base, 12, 600); }
QFont shortIdFont(const QFont& base) { return CodeText::font(ScreenContext::font(base, 11, 500)); }

// The rows of the text column, top to bottom, as heights.
struct CardRows {
    double name = 0;
    double shortId = 0;
    double info = 0;
    double created = 0;
    double expiry = 0;
    double status = 0;
    // Name, info and creation rows are always counted, with the two gaps between them. Each
    // optional row that has a height adds that height and one more gap. Example: name 20, info 18,
    // created 16, expiry 16 gives 70 plus 3 × 3 = 79.
    double total() const
    {
        double t = name + info + created;
        int gaps = 2;
        for (double extra : {shortId, expiry, status})
            if (extra > 0) {
                t += extra;
                ++gaps;
            }
        return t + gaps * kLineGap;
    }
};

// Heights follow the same conditions as present(): a short-id row only for a labelled private_org
// code, an expiry row only with an expiry date, and a status row (4 taller) only for
// administrators on codes whose status is not expired. A row that does not apply stays 0.
CardRows rowsOf(const OrgCodeModel& code, bool isAdmin, const QFont& base)
{
    CardRows r;
    r.name = QFontMetricsF(nameFont(base)).height();
    if (code.visibility == QLatin1String("private_org") && code.label && !code.label->isEmpty())
        r.shortId = QFontMetricsF(shortIdFont(base)).height();
    // The info row is as tall as a type badge for a one-letter sample, but never under 16, so the
    // 15-unit icons drawn in it fit.
    r.info = std::max(QRTypeBadge::size(QStringLiteral("X")).height(), 16.0);
    r.created = QFontMetricsF(smallFont(base)).height();
    if (code.expiresAt)
        r.expiry = QFontMetricsF(smallFont(base)).height();
    if (isAdmin && !code.isExpiredStatus())
        r.status = QFontMetricsF(statusFont(base)).height() + 4;
    return r;
}

// The content area: kPadding (12) taken off every side of the card's box.
QRectF innerOf(const QRectF& box)
{
    return box.adjusted(OrgListCard::kPadding, OrgListCard::kPadding, -OrgListCard::kPadding, -OrgListCard::kPadding);
}

// The text column's span from the start edge of the content.
double columnStart() { return OrgListCard::kPictureSide + 12; }
// The text column is what is left after the picture and its gap (56 + 12 = 68), the chevron (20)
// and 8 more. Example: an inner width of 300 gives 204. It is clamped to 0 on very narrow boxes.
double columnWidth(const QRectF& inner) { return std::max(0.0, inner.width() - columnStart() - kChevron - 8); }

} // namespace

// Without a total limit this gives "×" and the scan count, e.g. "×42". With a limit of 100 and 37
// left it gives "100 / 37". A remaining count that is absent shows as 0.
QString OrgListCard::scanText(const OrgCodeModel& code)
{
    if (!code.maxTotalScans)
        return QStringLiteral("×") + QString::number(code.scanCount);
    return QString::number(*code.maxTotalScans) + QStringLiteral(" / ")
        + QString::number(code.remainingScans().value_or(0));
}

// msecsTo and the integer division truncate to whole days, and one is added so a code ending later
// today shows 1. Example: 36 hours ahead gives 1 + 1 = 2. present() calls this only when the
// expiry is not before now, so ms is never negative there.
int OrgListCard::daysLeft(const QDateTime& expiry, const QDateTime& now)
{
    const qint64 ms = now.msecsTo(expiry);
    return int(ms / kDayMs) + 1;
}

// The expiry colour is green above 7 days left and orange otherwise (8 days → green, 7 → orange).
// A passed expiry shows in the scheme's error colour. The status control is red when paused and
// green when active. The border is a faint outline for an active code and a stronger error tint
// for any other status.
OrgListCard::Presentation OrgListCard::present(const OrgCodeModel& code, bool isAdmin, const QDateTime& now,
                                               const ThemeData& theme)
{
    const ColorScheme& s = theme.colorScheme;
    Presentation p;
    p.name = code.displayName();
    if (code.visibility == QLatin1String("private_org") && code.label && !code.label->isEmpty())
        p.shortIdLine = code.seqPart();
    p.typeKey = code.dataType.toLower();
    p.visibilityColor = OrgVisStyle::colorFor(code.visibility, s.primary);
    p.visibilityIcon = OrgVisStyle::iconFor(code.visibility);
    p.scanText = scanText(code);
    p.blocked = !code.isActive();
    p.createdText = code.createdAt.toString(QStringLiteral("yyyy/MM/dd  HH:mm"));
    if (code.expiresAt) {
        // A strict comparison: an expiry exactly at now still counts as remaining and shows 1 day.
        if (*code.expiresAt < now) {
            p.expiry = ExpiryLine::expired;
            p.expiryColor = s.error;
        } else {
            p.expiry = ExpiryLine::remaining;
            p.daysLeft = daysLeft(*code.expiresAt, now);
            p.expiryColor = p.daysLeft > 7 ? kGreen : kOrange;
        }
    }
    p.statusControl = isAdmin && !code.isExpiredStatus();
    if (p.statusControl) {
        p.statusText = code.isPaused() ? loc("qrStatusPaused") : loc("qrStatusActive");
        p.statusColor = code.isPaused() ? kRed : kGreen;
    }
    p.borderColor = code.isActive() ? atOpacity(s.outline, 0.15) : atOpacity(s.error, 0.3);
    return p;
}

void OrgListCard::paintTypeBox(QPainter& p, const QRectF& box, const QColor& color, const QString& typeKey)
{
    QPainterPath clip;
    clip.addRoundedRect(box, kPictureRadius, kPictureRadius);
    p.fillPath(clip, atOpacity(color, 0.09));
    MaterialIcon::paint(p, box, qrTypeIcon(typeKey), color, 28);
}

// Empty under the same condition that clears present()'s statusControl. The width is the 8-unit
// dot, a 6-unit gap, the text and 12 trailing. The pill starts 4 before the text column and
// reaches 2 above and below the status row; in right-to-left it is measured from the right edge.
QRectF OrgListCard::statusArea(const QRectF& box, const OrgCodeModel& code, bool isAdmin, Qt::LayoutDirection direction,
                               const QFont& base)
{
    if (!isAdmin || code.isExpiredStatus())
        return {};
    const CardRows rows = rowsOf(code, isAdmin, base);
    const QRectF inner = innerOf(box);
    // The status row is always the last one, so its top is the bottom of the centred column minus
    // its own height. This is exactly the y that paint() reaches, because every row above it adds
    // its height and one gap.
    const double top = inner.top() + (inner.height() - rows.total()) / 2 + rows.total() - rows.status;
    const QString text = code.isPaused() ? loc("qrStatusPaused") : loc("qrStatusActive");
    const double width = 8 + 6 + QFontMetricsF(statusFont(base)).horizontalAdvance(text) + 12;
    const bool rtl = direction == Qt::RightToLeft;
    const double start = columnStart() - 4;
    return QRectF(rtl ? inner.right() - start - width : inner.left() + start, top - 2, width, rows.status + 4);
}

// The painter's state is saved and restored around all drawing. A shadow shifted 1.5 down (alpha
// 40 on dark schemes, 14 on light) goes under the surface. The border is inset half a pixel, so
// its 1-unit pen stays inside the box.
void OrgListCard::paint(QPainter& p, const QRectF& box, const OrgCodeModel& code, bool isAdmin, const QImage* picture,
                        const ThemeData& theme, Qt::LayoutDirection direction, const QFont& base, const QDateTime& now)
{
    const ColorScheme& s = theme.colorScheme;
    const Presentation look = present(code, isAdmin, now, theme);
    const bool rtl = direction == Qt::RightToLeft;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, s.dark ? 40 : 14));
    p.drawRoundedRect(box.translated(0, 1.5), kRadius, kRadius);
    p.setBrush(s.surface);
    p.setPen(QPen(look.borderColor, 1));
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);

    const QRectF inner = innerOf(box);
    // Turns an offset from the content's start edge into a rectangle, mirrored from the right edge
    // in right-to-left, so one layout serves both directions.
    auto span = [&](double start, double width, double top, double height) {
        return QRectF(rtl ? inner.right() - start - width : inner.left() + start, top, width, height);
    };
    // AlignAbsolute keeps the chosen left or right alignment from being mirrored a second time by
    // the layout direction.
    const Qt::Alignment align = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;

    // Picture or type box.
    const QColor typeColor = qrTypeColor(look.typeKey, theme.isDark());
    const QRectF pictureBox = span(0, kPictureSide, inner.top() + (inner.height() - kPictureSide) / 2, kPictureSide);
    // The picture is fitted into the 56-unit square keeping its aspect ratio, centred and clipped
    // to the rounded corners. A missing or null image gets the type box instead.
    if (picture && !picture->isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(pictureBox, kPictureRadius, kPictureRadius);
        p.save();
        p.setClipPath(clip);
        const QSizeF fitted = QSizeF(picture->size()).scaled(pictureBox.size(), Qt::KeepAspectRatio);
        const QRectF target(pictureBox.center().x() - fitted.width() / 2, pictureBox.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        // A code stored without a background is transparent: it is drawn on a white
        // plate, so its dark modules stay visible on a dark card.
        if (picture->hasAlphaChannel())
            p.fillRect(target, Qt::white);
        render_util::drawThumbnail(p, target, *picture);
        p.restore();
    } else {
        paintTypeBox(p, pictureBox, typeColor, look.typeKey);
    }

    // Chevron.
    MaterialIcon::paint(p, span(inner.width() - kChevron, kChevron, inner.top(), inner.height()),
                        rtl ? MaterialIcon::chevronLeft : MaterialIcon::chevronRight,
                        atOpacity(s.onSurfaceVariant, 0.6), kChevron);

    const CardRows rows = rowsOf(code, isAdmin, base);
    const double start = columnStart();
    const double width = columnWidth(inner);
    // The rows are centred vertically in the content area as a block, using the same total that
    // statusArea uses.
    double y = inner.top() + (inner.height() - rows.total()) / 2;

    // Name.
    const QFont nf = nameFont(base);
    p.setFont(nf);
    p.setPen(s.onSurface);
    // The name is elided at the end to the column's width; the creation line below is not elided
    // and stays on one line.
    p.drawText(span(start, width, y, rows.name), align, QFontMetricsF(nf).elidedText(look.name, Qt::ElideRight, width));
    y += rows.name + kLineGap;

    // Short id of a labelled private code.
    if (look.shortIdLine) {
        const QFont f = shortIdFont(base);
        p.setFont(f);
        p.setPen(s.primary);
        p.drawText(span(start, width, y, rows.shortId), align,
                   QFontMetricsF(f).elidedText(*look.shortIdLine, Qt::ElideRight, width));
        y += rows.shortId + kLineGap;
    }

    // Type chip, visibility, scans, blocked sign.
    {
        const QString chip = loc(qrTypeKey(look.typeKey));
        const QSizeF chipSize = QRTypeBadge::size(chip);
        const QRectF chipBox =
            span(start, chipSize.width(), y + (rows.info - chipSize.height()) / 2, chipSize.height());
        QRTypeBadge::paint(p, chipBox.topLeft(), chip, typeColor);
        // x walks along the row from the column's start: chip, 8 gap, visibility icon, 8 gap,
        // scanner icon, 3 gap, scan text, 6 gap.
        double x = start + chipSize.width() + 8;
        const double icon = 15;
        MaterialIcon::paint(p, span(x, icon, y, rows.info), look.visibilityIcon, look.visibilityColor, icon);
        x += icon + 8;
        MaterialIcon::paint(p, span(x, icon, y, rows.info), MaterialIcon::qrCodeScanner, s.onSurfaceVariant, icon);
        x += icon + 3;
        const QFont f = smallFont(base);
        // "limit / left" reads left to right on a right-to-left page too.
        const QString ratio = QChar(0x202A) + look.scanText + QChar(0x202C);
        const double textWidth = QFontMetricsF(f).horizontalAdvance(ratio) + 2;
        p.setFont(f);
        p.setPen(s.onSurfaceVariant);
        p.drawText(span(x, textWidth, y, rows.info), align, ratio);
        x += textWidth + 6;
        // The blocked sign is left out when it would run past the column's end.
        if (look.blocked && x + icon <= start + width)
            MaterialIcon::paint(p, span(x, icon, y, rows.info), MaterialIcon::block, s.error, icon);
        y += rows.info + kLineGap;
    }

    // Creation time.
    {
        const QFont f = smallFont(base);
        p.setFont(f);
        p.setPen(atOpacity(s.onSurfaceVariant, 0.85));
        p.drawText(span(start, width, y, rows.created), align | Qt::TextSingleLine, look.createdText);
        y += rows.created + kLineGap;
    }

    // Expiry.
    if (look.expiry != ExpiryLine::none) {
        const double icon = 14;
        const QFont f = smallFont(base);
        MaterialIcon::paint(p, span(0 + start, icon, y, rows.expiry),
                            look.expiry == ExpiryLine::expired ? MaterialIcon::error : MaterialIcon::accessTime,
                            look.expiryColor, icon);
        // The days form is the number, a space and the translated "orgDaysRemaining". It is elided
        // to the column minus the icon and its 4-unit gap.
        const QString text = look.expiry == ExpiryLine::expired
            ? loc("orgCodeExpired")
            : QString::number(look.daysLeft) + QLatin1Char(' ') + loc("orgDaysRemaining");
        p.setFont(f);
        p.setPen(look.expiryColor);
        p.drawText(span(start + icon + 4, std::max(0.0, width - icon - 4), y, rows.expiry), align,
                   QFontMetricsF(f).elidedText(text, Qt::ElideRight, std::max(0.0, width - icon - 4)));
        y += rows.expiry + kLineGap;
    }

    // Status control: a glowing dot and the word.
    if (look.statusControl) {
        // The pill reuses statusArea, so what is drawn matches the tap area. The dot's centre sits
        // 8 from the column start, with a 6-radius halo at 30 % under a 4-radius dot. The text
        // starts 6 after the dot's span.
        const QRectF area = statusArea(box, code, isAdmin, direction, base);
        p.setPen(Qt::NoPen);
        p.setBrush(atOpacity(look.statusColor, 0.08));
        p.drawRoundedRect(area, area.height() / 2, area.height() / 2);
        const double dotCenterStart = start + 4;
        const QRectF dotLine = span(dotCenterStart, 8, area.top(), area.height());
        const QPointF center = dotLine.center();
        p.setBrush(atOpacity(look.statusColor, 0.3));
        p.drawEllipse(center, 6, 6);
        p.setBrush(look.statusColor);
        p.drawEllipse(center, 4, 4);
        const QFont f = statusFont(base);
        p.setFont(f);
        p.setPen(look.statusColor);
        const double textWidth = QFontMetricsF(f).horizontalAdvance(look.statusText) + 2;
        p.drawText(span(dotCenterStart + 8 + 6, textWidth, area.top(), area.height()), align, look.statusText);
    }
    p.restore();
}

// The cache's limit is kKeptBytes, and each entry's cost is its byte size.
OrgCardPictures::OrgCardPictures(QObject* parent)
    : QObject(parent)
    , m_ready(kKeptBytes)
{
}

// Runs on a worker thread when called from pictureFor. The square's side is the larger side of the
// located code. Example: a 1000 × 1000 picture with a 300-unit code gives 90000 < 500000, so it is
// cropped with a 24 margin to a 348 square. The result is then scaled down to at most 168.
QImage OrgCardPictures::cardPicture(const QImage& picture)
{
    if (picture.isNull())
        return picture;
    QImage shown = picture;
    const QRectF whole(QPointF(0, 0), QSizeF(picture.size()));
    if (const std::optional<QRectF> code = QRDecoderCore::locateSync(picture)) {
        const double side = std::max(code->width(), code->height());
        if (side * side < 0.5 * whole.width() * whole.height()) {
            const double margin = side * 0.08;
            const QRectF square(code->center().x() - side / 2 - margin, code->center().y() - side / 2 - margin,
                                side + 2 * margin, side + 2 * margin);
            // The float square is clipped to the picture and aligned outward to whole pixels. It
            // is clipped again because that rounding can reach past the edge.
            const QRect part = square.intersected(whole).toAlignedRect().intersected(picture.rect());
            if (!part.isEmpty())
                shown = picture.copy(part);
        }
    }
    if (shown.width() > kKeptSide || shown.height() > kKeptSide)
        shown = shown.scaled(kKeptSide, kKeptSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return shown;
}

// A cached cut is returned first. If the loader does not hold the image yet, it is requested and a
// null image is returned. Otherwise a single cut per address is started, tracked in m_working, and
// the raw image is shown meanwhile.
QImage OrgCardPictures::pictureFor(const QString& url)
{
    if (const QImage* ready = m_ready.object(url))
        return *ready;
    NetworkImageLoader& loader = NetworkImageLoader::instance();
    const QImage loaded = loader.cached(url);
    if (loaded.isNull()) {
        loader.request(url);
        return loaded;
    }
    if (!m_working.contains(url)) {
        m_working.insert(url);
        QPointer<OrgCardPictures> self(this);
        QFuture<QImage> cutting = QtConcurrent::run([loaded] { return cardPicture(loaded); });
        // The continuation runs in this object's context and still checks the guard, since the
        // sheet of cards may be gone before the worker ends. It clears m_working, so an address
        // whose cut is later evicted can be cut again.
        cutting.then(this, [self, url](const QImage& cut) {
            if (!self)
                return;
            self->m_working.remove(url);
            // The cache takes ownership of the new image. Its cost is at least 1, so an empty cut
            // still counts.
            self->m_ready.insert(url, new QImage(cut), std::max<qsizetype>(1, cut.sizeInBytes()));
            Q_EMIT self->pictureReady(url);
        });
    }
    return loaded;
}

QCoro::Task<std::optional<QByteArray>> OrgThumbnail::fetchBytes(QString url)
{
    // An empty address returns none without asking the loader.
    if (url.isEmpty())
        co_return std::nullopt;
    QCoro::Task<std::optional<QByteArray>> fetching = NetworkImageLoader::instance().fetchBytes(std::move(url));
    const std::optional<QByteArray> bytes = co_await std::move(fetching);
    co_return bytes;
}
