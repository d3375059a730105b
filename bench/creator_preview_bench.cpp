// One design-preview update as the creator asks for it: the request to its preview renderer
// until the PNG the panel shows is back on the UI thread. Same style and payload as
// BM_RenderStyled1024, whose time it is set against (at most 1.5 times it).
#include <QEventLoop>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "qr/render/image_codec.h"
#include "screens/create/creator_preview.h"

namespace {

const QString kCreatorPayload = QStringLiteral("https://example.com/lumora?id=42");

QByteArray creatorBenchIcon()
{
    QImage icon(256, 256, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE1, 0x30, 0x6C));
    p.drawEllipse(QRectF(8, 8, 240, 240));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(104, 56, 48, 144), 12, 12);
    p.end();
    return ImageCodec::encodePng(icon);
}

// BM_RenderStyled1024's style: rounded modules, a circle halo and a centre icon, 1024 px.
QRStyleOptions creatorStyled1024()
{
    QRStyleOptions o;
    o.size.boxSize = 1024.0 / 41;
    o.size = o.size.copyWith({.boxShape = QRBoxShape::roundedSquare,
                              .eyeFrameShape = QREyeFrameShape::rounded2,
                              .eyeBallShape = QREyeBallShape::roundedSquare});
    o.colors = o.colors.copyWith({.dark = 0xFF1A237E, .overlayShape = QROverlayShape::circle});
    o.centerIconBytes = creatorBenchIcon();
    o.centerIconSize = 0.2;
    return o;
}

void BM_CreatorPreview1024(benchmark::State& state)
{
    const QRStyleOptions style = creatorStyled1024();
    CreatorPreview preview;
    QEventLoop loop;
    bool finished = false;
    qsizetype bytes = 0;
    QObject::connect(&preview, &CreatorPreview::previewReady, &loop, [&](const QByteArray& png, const QString&) {
        bytes = png.size();
        finished = true;
        loop.quit();
    });
    QObject::connect(&preview, &CreatorPreview::failed, &loop, [&] {
        finished = true;
        loop.quit();
        state.SkipWithError("render failed");
    });
    for (auto _ : state) {
        finished = false;
        preview.request(kCreatorPayload, style, std::nullopt);
        if (!finished)
            loop.exec();
    }
    state.counters["png_bytes"] = double(bytes);
}
// Wall time, as the user waits for it; the CPU column counts every thread of the process, so
// on a loaded machine it can be set against BM_RenderStyled1024's CPU time.
BENCHMARK(BM_CreatorPreview1024)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
