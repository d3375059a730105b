/*
 * Chooses and paints the framed help picture for a topic id. pictureFor maps the id to a Picture.
 * render asks buildPicture for that composition in the theme's colours and direction, then paints
 * it centred on a gradient frame into an image. paintEvent keeps the result as a pixmap, rebuilt
 * only when a key of colours, direction, width and pixel ratio changes.
 */
#include "widgets/help/help_illustration.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>

#include "core/theme/base_theme.h"
#include "ui/screen_context.h"
#include "widgets/help/help_pictures.h"

using namespace help_pictures;

namespace {

// Space kept between a picture scaled to the frame's width and its border.
constexpr double kSideMargin = 8;

// Copies five scheme colours in the order of PictureColors' fields, then the direction.
help_pictures::PictureColors colorsOf(const ThemeData& theme, bool rightToLeft)
{
    const ColorScheme& s = theme.colorScheme;
    return {s.primary, s.secondary, s.surface, s.onSurface, s.outline, rightToLeft};
}

} // namespace

HelpIllustration::HelpIllustration(const QString& topicId, QWidget* parent)
    : QWidget(parent)
    , m_topicId(topicId)
{
    setObjectName(QStringLiteral("helpIllustration"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // 142 pixels: the frame plus a margin below it that stays blank, since render makes an image
    // only kFrameHeight high.
    setFixedHeight(kFrameHeight + kBottomMargin);
}

HelpIllustration::Picture HelpIllustration::pictureFor(const QString& topicId)
{
    // Built once on first use. "tiles" shares the screen-scan picture and "shareImage" the share
    // picture; any other id, an empty one included, falls back to plainCode.
    static const QHash<QString, Picture> pictures = {
        {QStringLiteral("create"), Picture::create},
        {QStringLiteral("design"), Picture::design},
        {QStringLiteral("templates"), Picture::templates},
        {QStringLiteral("reader"), Picture::reader},
        {QStringLiteral("screenScan"), Picture::screenScan},
        {QStringLiteral("tiles"), Picture::screenScan},
        {QStringLiteral("records"), Picture::records},
        {QStringLiteral("share"), Picture::share},
        {QStringLiteral("shareImage"), Picture::share},
        {QStringLiteral("settings"), Picture::settings},
        {QStringLiteral("smartAccount"), Picture::smartAccount},
        {QStringLiteral("tracking"), Picture::tracking},
        {QStringLiteral("team"), Picture::team},
        {QStringLiteral("analytics"), Picture::analytics},
    };
    return pictures.value(topicId, Picture::plainCode);
}

QImage HelpIllustration::render(const QString& topicId, const ThemeData& theme, bool rightToLeft, int width,
                                double devicePixelRatio)
{
    // A width of at least 1 keeps the image from being empty. At a ratio of 2, a frame 240 by 130
    // logical pixels gives a 480 by 260 image that painting still addresses in logical units.
    const QSize logical(std::max(1, width), kFrameHeight);
    QImage image(logical * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    const ColorScheme& s = theme.colorScheme;
    const QRectF frame(QPointF(0, 0), QSizeF(logical));
    QLinearGradient gradient(frame.topLeft(), frame.bottomRight());
    gradient.setColorAt(0, withAlpha(s.primary, 0.08));
    gradient.setColorAt(1, withAlpha(s.secondary, 0.04));
    paintBox(p, frame, 14, gradient, withAlpha(s.primary, 0.15), 1);

    // The picture is centred inside the border; one taller than the room
    // there (the three history rows, whose own margins keep them off the
    // border) or wider than the frame less a side margin is scaled down to fit.
    const Piece picture = buildPicture(pictureFor(topicId), colorsOf(theme, rightToLeft));
    // Inset by the 1-pixel border, plus kSideMargin at each side. Capping the scale at 1 shrinks
    // pictures but never enlarges them: a 300-wide picture in a 240-wide frame (room 222) is drawn
    // at 0.74.
    const QRectF room = frame.adjusted(1 + kSideMargin, 1, -1 - kSideMargin, -1);
    const double scale = std::min({1.0, room.width() / picture.size.width(), room.height() / picture.size.height()});
    // The picture's rectangle is centred on the origin, so the scaling happens about the room's
    // centre.
    p.translate(room.center());
    p.scale(scale, scale);
    if (picture.paint)
        picture.paint(p, QRectF(QPointF(-picture.size.width() / 2, -picture.size.height() / 2), picture.size));
    p.end();
    return image;
}

QSize HelpIllustration::sizeHint() const { return {240, kFrameHeight + kBottomMargin}; }

QSize HelpIllustration::minimumSizeHint() const { return {120, kFrameHeight + kBottomMargin}; }

void HelpIllustration::paintEvent(QPaintEvent*)
{
    const ThemeData theme = ScreenContext::theme(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double dpr = devicePixelRatioF();
    const ColorScheme& s = theme.colorScheme;
    // Every colour render reads is in the key, so a theme change, a resize or a new screen ratio
    // forces a new rendering; the null check covers the first paint.
    const QString cacheKey = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                                 .arg(s.primary.rgba())
                                 .arg(s.secondary.rgba())
                                 .arg(s.surface.rgba())
                                 .arg(s.onSurface.rgba())
                                 .arg(s.outline.rgba())
                                 .arg(rtl)
                                 .arg(width())
                                 .arg(dpr);
    if (cacheKey != m_cacheKey || m_cache.isNull()) {
        m_cache = QPixmap::fromImage(render(m_topicId, theme, rtl, width(), dpr));
        m_cacheKey = cacheKey;
    }
    QPainter p(this);
    p.drawPixmap(QPointF(0, 0), m_cache);
}
