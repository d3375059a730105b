// Cost of a fully styled 1024 px code against the bare PNG encode of an image of that size.
// Every rendering step passes PNG bytes, so the styled path encodes and decodes more than once.
#include <QBuffer>
#include <QCoroTask>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "qr/render/image_codec.h"
#include "qr/render/qr_generator_service.h"

namespace {

const QString kPayload = QStringLiteral("https://example.com/lumora?id=42");

QByteArray centreIcon()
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

// Rounded modules, a circle halo with rounded dots and a centre icon, on a 1024 px code.
QRStyleOptions styled1024()
{
    QRStyleOptions o;
    o.size.boxSize = 1024.0 / 41; // version 4: 33 modules and the quiet zone
    o.size = o.size.copyWith({.boxShape = QRBoxShape::roundedSquare,
                              .eyeFrameShape = QREyeFrameShape::rounded2,
                              .eyeBallShape = QREyeBallShape::roundedSquare});
    o.colors = o.colors.copyWith({.dark = 0xFF1A237E, .overlayShape = QROverlayShape::circle});
    o.centerIconBytes = centreIcon();
    o.centerIconSize = 0.2;
    return o;
}

void BM_RenderStyled1024(benchmark::State& state)
{
    const QRStyleOptions options = styled1024();
    for (auto _ : state) {
        QByteArray png = QCoro::waitFor(
            QRGeneratorService::buildFinalDesignImage(std::nullopt, kPayload, true, options, 0.5, 0.5, 0.5));
        benchmark::DoNotOptimize(png.data());
    }
    const QByteArray code =
        QCoro::waitFor(QRGeneratorService::generateQRWithBackground(std::nullopt, kPayload, options));
    state.counters["code_px"] = ImageCodec::decode(code).width();
}
BENCHMARK(BM_RenderStyled1024)->Unit(benchmark::kMillisecond);

void BM_PngEncode1024(benchmark::State& state)
{
    // The same drawn code, already decoded: only the encode is timed.
    const QImage image = ImageCodec::decode(
        QCoro::waitFor(QRGeneratorService::generateQRWithBackground(std::nullopt, kPayload, styled1024())));
    for (auto _ : state) {
        // A private copy, made outside the timed part, that the encoder may take over.
        state.PauseTiming();
        QImage copy = image.copy();
        state.ResumeTiming();
        QByteArray png = ImageCodec::encodePng(std::move(copy));
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["code_px"] = image.width();
}
BENCHMARK(BM_PngEncode1024)->Unit(benchmark::kMillisecond);

} // namespace
