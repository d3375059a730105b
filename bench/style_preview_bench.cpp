// One live-preview render of a fully styled 512 px code, from request to image shown: what a
// dragged slider waits for per frame.
#include <QEventLoop>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "qr/render/image_codec.h"
#include "services/design/live_preview_renderer.h"

namespace {

QByteArray previewIcon()
{
    QImage icon(256, 256, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x00, 0x96, 0x88));
    p.drawEllipse(QRectF(8, 8, 240, 240));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(56, 104, 144, 48), 12, 12);
    p.end();
    return ImageCodec::encodePng(icon);
}

// Rounded modules, its own eye shapes and colours, a circle halo and a centre icon.
QRStyleOptions styled512()
{
    QRStyleOptions o;
    o.size.boxSize = 512.0 / 41; // version 4: 33 modules and the quiet zone
    o.size = o.size.copyWith({.boxShape = QRBoxShape::roundedSquare,
                              .cornerShape = QRCornerShape::rounded,
                              .eyeFrameShape = QREyeFrameShape::rounded3,
                              .eyeBallShape = QREyeBallShape::circle});
    o.colors = o.colors.copyWith({.dark = 0xFF1A237E,
                                  .frameColor = 0xFFE53935,
                                  .ballColor = 0xFF00897B,
                                  .overlayShape = QROverlayShape::circle});
    o.centerIconBytes = previewIcon();
    o.centerIconSize = 0.2;
    return o;
}

void BM_StylePreview512(benchmark::State& state)
{
    const QRStyleOptions style = styled512();
    const QString text = QStringLiteral("https://example.com/lumora?id=42");
    LivePreviewRenderer renderer;
    QEventLoop loop;
    bool finished = false;
    auto done = [&] {
        finished = true;
        loop.quit();
    };
    QObject::connect(&renderer, &LivePreviewRenderer::imageChanged, &loop, done);
    QObject::connect(&renderer, &LivePreviewRenderer::renderFailed, &loop, [&] {
        done();
        state.SkipWithError("render failed");
    });
    int side = 0;
    for (auto _ : state) {
        finished = false;
        renderer.request(style, text, std::nullopt, false);
        // A render that ended before the request returned has already reported.
        if (!finished)
            loop.exec();
        side = renderer.image().width();
    }
    state.counters["code_px"] = int(512.0 / 41 * 41);
    state.counters["image_px"] = side;
}
BENCHMARK(BM_StylePreview512)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
