/*
 * Renders an icon-font glyph, centred, onto a kSide x kSide transparent image and returns it
 * PNG-encoded through ImageCodec. The logo variant draws the same glyph, then a white disc with
 * the decoded logo over it in the lower-right part, before encoding. Both coroutines do all their
 * work synchronously before co_return, and undecodable logo bytes make ImageCodec::decode throw.
 */
#include "qr/render/icon_badge_renderer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include "qr/render/image_codec.h"
#include "qr/render/render_util.h"

namespace {

// With kSide 256 the glyph is drawn 199.68 pixels tall, leaving a margin around it.
constexpr double kGlyphPixelSize = 0.78 * IconBadgeRenderer::kSide;

QImage drawGlyph(const IconGlyph& icon, QRgb color)
{
    QImage image = render_util::blankImage(IconBadgeRenderer::kSide, IconBadgeRenderer::kSide);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    QFont font(icon.fontFamily);
    // Point size that gives the wanted pixel size at this image's resolution.
    font.setPointSizeF(kGlyphPixelSize * 72.0 / image.logicalDpiY());
    p.setFont(font);
    const QString text = QString::fromUcs4(&icon.codePoint, 1);
    const QFontMetricsF metrics(font, &image);
    const double width = metrics.horizontalAdvance(text);
    const double height = metrics.height();
    // Centring uses the advance width and full line height, not the glyph's ink bounds, so a glyph
    // whose ink sits off-centre in its cell stays off-centre.
    const QPointF topLeft((IconBadgeRenderer::kSide - width) / 2, (IconBadgeRenderer::kSide - height) / 2);
    p.setPen(render_util::color(color));
    // drawText takes the baseline, so the ascent is added to the top edge.
    p.drawText(QPointF(topLeft.x(), topLeft.y() + metrics.ascent()), text);
    p.end();
    return image;
}

} // namespace

QCoro::Task<QByteArray> IconBadgeRenderer::renderGlyph(IconGlyph icon, QRgb color)
{
    co_return ImageCodec::encodePng(drawGlyph(icon, color));
}

QCoro::Task<QByteArray> IconBadgeRenderer::renderGlyphWithLogo(IconGlyph icon, QRgb color, QByteArray logo)
{
    QImage image = drawGlyph(icon, color);
    const QImage decoded = ImageCodec::decode(logo);
    // At kSide 256 the logo square spans 130.56..248.32, 117.76 wide.
    const QRectF logoSquare(QPointF(0.51 * kSide, 0.51 * kSide), QPointF(0.97 * kSide, 0.97 * kSide));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The disc's radius is 61.24 there, slightly more than half the square, so a white rim shows
    // around the logo.
    const double radius = 1.04 * logoSquare.width() / 2;
    p.drawEllipse(logoSquare.center(), radius, radius);
    render_util::drawImageSmooth(p, logoSquare, decoded, QRectF(decoded.rect()));
    p.end();
    co_return ImageCodec::encodePng(std::move(image));
}
