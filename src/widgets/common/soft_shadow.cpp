/*
 * Draws a soft shadow. It fills the grown, offset shape into an offscreen mask at device
 * resolution, blurs the mask's alpha with three horizontal-plus-vertical box passes, then tints it
 * with the colour and draws it back. paintRoundedRect grows the rectangle itself and reuses paint
 * with no further spread.
 */
#include "widgets/common/soft_shadow.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One box-blur pass over the alpha of a premultiplied image, along rows or columns.
void boxBlurAlpha(std::vector<float>& a, int w, int h, int radius, bool horizontal)
{
    // A radius below 1 leaves the alpha unchanged.
    if (radius < 1)
        return;
    std::vector<float> out(a.size());
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    const float scale = 1.0f / float(2 * radius + 1);
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) -> float& { return horizontal ? a[size_t(line) * w + i] : a[size_t(i) * w + line]; };
        auto outAt = [&](int i) -> float& {
            return horizontal ? out[size_t(line) * w + i] : out[size_t(i) * w + line];
        };
        float sum = 0;
        // The window sum starts over positions -radius to radius. Anything outside the line counts
        // as zero, so edges fade towards transparent. With radius 1, each output is the mean of
        // three neighbours.
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? at(i) : 0.0f;
        for (int i = 0; i < length; ++i) {
            outAt(i) = sum * scale;
            // Slides the window one step: adds the entry entering at the far side and drops the
            // one leaving at the near side.
            const int add = i + radius + 1;
            const int drop = i - radius;
            if (add < length)
                sum += at(add);
            if (drop >= 0)
                sum -= at(drop);
        }
    }
    a.swap(out);
}

} // namespace

void SoftShadow::paint(QPainter& painter, const QPainterPath& shape, const QColor& color, double blur, double spread,
                       QPointF offset)
{
    // A fully transparent colour or an empty shape draws nothing.
    if (color.alpha() == 0 || shape.isEmpty())
        return;
    QPainterPath grown = shape;
    if (spread > 0) {
        QPainterPathStroker stroker;
        // A stroke of width 2 × spread reaches spread beyond the outline on each side. Round joins
        // keep the grown corners rounded.
        stroker.setWidth(spread * 2);
        stroker.setJoinStyle(Qt::RoundJoin);
        grown = shape.united(stroker.createStroke(shape));
    }
    grown.translate(offset);
    // With practically no blur, a plain fill is drawn and no image is built.
    if (blur <= 0.01) {
        painter.fillPath(grown, color);
        return;
    }

    // Standard deviation of a shadow of this blur, spread over three box passes.
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double sigma = blur * 0.57735 + 0.5;
    // A margin of three sigma keeps the blurred tail inside the image. For example, blur 10 gives
    // sigma ≈ 6.27 and a margin of 19 logical pixels.
    const int margin = int(std::ceil(sigma * 3));
    const QRectF bounds = grown.boundingRect().adjusted(-margin, -margin, margin, margin);
    // At least 1 × 1 device pixels, even when the bounds have zero size.
    const int w = std::max(1, int(std::ceil(bounds.width() * dpr)));
    const int h = std::max(1, int(std::ceil(bounds.height() * dpr)));
    QImage mask(w, h, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter mp(&mask);
        mp.setRenderHint(QPainter::Antialiasing);
        mp.scale(dpr, dpr);
        mp.translate(-bounds.topLeft());
        mp.fillPath(grown, Qt::black);
    }
    std::vector<float> alpha(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[size_t(y) * w + x] = float(qAlpha(line[x])) / 255.0f;
    }
    // The box radius is in device pixels. With sigma 6.27 at device pixel ratio 1, lround(5.83)
    // gives 6.
    const int radius = std::max(1, int(std::lround(sigma * dpr * 0.93)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurAlpha(alpha, w, h, radius, true);
        boxBlurAlpha(alpha, w, h, radius, false);
    }
    QImage shadow(w, h, QImage::Format_ARGB32_Premultiplied);
    const float ca = float(color.alphaF());
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // The alpha is the blurred coverage times the colour's alpha. The colour channels are
            // scaled by it because the image format is premultiplied.
            const float a = std::clamp(alpha[size_t(y) * w + x] * ca, 0.0f, 1.0f);
            line[x] = qRgba(int(color.red() * a + 0.5f), int(color.green() * a + 0.5f), int(color.blue() * a + 0.5f),
                            int(a * 255 + 0.5f));
        }
    }
    // With the device pixel ratio set, drawImage maps the device-sized image back onto the logical
    // bounds.
    shadow.setDevicePixelRatio(dpr);
    painter.drawImage(bounds.topLeft(), shadow);
}

void SoftShadow::paintRoundedRect(QPainter& painter, const QRectF& rect, double radius, const QColor& color,
                                  double blur, double spread, QPointF offset)
{
    QPainterPath path;
    const QRectF grown = rect.adjusted(-spread, -spread, spread, spread);
    // radius + spread keeps the grown corners following the original ones. paint gets spread 0 so
    // the rectangle is not grown a second time.
    path.addRoundedRect(grown, radius + spread, radius + spread);
    paint(painter, path, color, blur, 0, offset);
}
