// The live preview renderer: latest request wins, renders run off the UI thread, and a
// failing render keeps the image shown before.
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>

#include "qr/render/qr_generator_service.h"
#include "services/design/live_preview_renderer.h"
#include "support/png_bytes.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"

namespace lumora_test_unit_design_preview {

// The style of request i: its scale encodes the request number.
QRStyleOptions styleNumber(int i)
{
    // Only the scale is changed from the defaults. Each request number shifts it by 0.001, so
    // request 50 has scale 0.45.
    QRStyleOptions style;
    style.size = style.size.copyWith({.scale = 0.4 + i / 1000.0});
    return style;
}

// Inverts styleNumber. lround absorbs floating error, so a scale of 0.45 maps back to 50, not 49.
int numberOf(const QRStyleOptions& style) { return int(std::lround((style.size.scale - 0.4) * 1000)); }

TEST(LivePreviewRendererTest, BurstEndsWithTheLastStyleAfterFewerRenders)
{
    // These counters are written by the render function on a worker thread while the test thread
    // reads them, which is why they are atomic.
    std::atomic<int> renders{0};
    std::atomic<bool> offUiThread{true};
    QThread* ui = QThread::currentThread();
    // A small image whose pixel tells which request it was drawn for.
    LivePreviewRenderer renderer([&](const PreviewRequest& request) {
        ++renders;
        if (QThread::currentThread() == ui)
            offUiThread = false;
        // The 2 ms sleep keeps each render running long enough for later requests to pile up, so
        // the renderer gets the chance to skip the ones in between.
        QThread::msleep(2);
        QImage image(4, 4, QImage::Format_ARGB32);
        // The red channel holds the request number; 50 requests fit in its 0..255 range.
        image.fill(qRgba(numberOf(request.style), 0, 0, 255));
        return image;
    });
    QSignalSpy shown(&renderer, &LivePreviewRenderer::imageChanged);
    QSignalSpy busy(&renderer, &LivePreviewRenderer::busyChanged);
    // All fifty requests are sent back to back from the test thread, without waiting in between.
    for (int i = 1; i <= 50; ++i)
        renderer.request(styleNumber(i), QStringLiteral("https://example.com"), std::nullopt, false);
    // The renderer reports busy as soon as request returns, before any render has finished.
    EXPECT_TRUE(renderer.busy());
    LUMORA_WAIT_UNTIL(!renderer.busy());

    // The image left at the end must come from the last request, number 50.
    EXPECT_EQ(qRed(renderer.image().pixel(0, 0)), 50);
    // Fewer renders than requests shows that intermediate styles were dropped, not drawn.
    EXPECT_LT(renders.load(), 50);
    EXPECT_EQ(renders.load(), renderer.renderCount());
    EXPECT_TRUE(offUiThread.load());
    // Shown images only ever move forward.
    int last = 0;
    // Each imageChanged emission carries the image. Strictly increasing red values show that no
    // older render replaced a newer one.
    for (const QList<QVariant>& args : shown) {
        const int n = qRed(args.at(0).value<QImage>().pixel(0, 0));
        EXPECT_GT(n, last);
        last = n;
    }
    // Busy went up once and came down once.
    ASSERT_EQ(busy.size(), 2);
    // A single true followed by a single false means busy stayed up across the whole burst instead
    // of toggling for each render.
    EXPECT_TRUE(busy.at(0).at(0).toBool());
    EXPECT_FALSE(busy.at(1).at(0).toBool());
}

TEST(LivePreviewRendererTest, FailedRenderKeepsThePreviousImage)
{
    // A request whose text is "fail" makes the render function throw. The renderer has to catch
    // the exception and report it through renderFailed.
    LivePreviewRenderer renderer([](const PreviewRequest& request) {
        if (request.text == QStringLiteral("fail"))
            throw std::runtime_error("render failed");
        QImage image(2, 2, QImage::Format_ARGB32);
        image.fill(Qt::green);
        return image;
    });
    QSignalSpy failed(&renderer, &LivePreviewRenderer::renderFailed);
    renderer.request(QRStyleOptions(), QStringLiteral("ok"), std::nullopt, false);
    LUMORA_WAIT_UNTIL(!renderer.busy());
    const QImage before = renderer.image();
    ASSERT_FALSE(before.isNull());

    renderer.request(QRStyleOptions(), QStringLiteral("fail"), std::nullopt, false);
    LUMORA_WAIT_UNTIL(!renderer.busy());
    EXPECT_EQ(failed.size(), 1);
    // The image shown after the failure equals the one from the successful request.
    EXPECT_EQ(renderer.image(), before);
}

TEST(LivePreviewRendererTest, RealRenderMatchesTheCodeThenHaloPipeline)
{
    QRStyleOptions style;
    style.colors = style.colors.copyWith({.dark = 0xFF1A237E, .overlayShape = QROverlayShape::circle});
    style.size = style.size.copyWith({.boxShape = QRBoxShape::roundedSquare});
    const QString text = QStringLiteral("https://example.com/lumora");

    // Without a render function, the renderer draws real codes.
    LivePreviewRenderer renderer;
    QSignalSpy failed(&renderer, &LivePreviewRenderer::renderFailed);
    renderer.request(style, text, std::nullopt, false);
    LUMORA_WAIT_UNTIL(!renderer.busy());
    ASSERT_EQ(failed.size(), 0);

    // The same design through the PNG steps of the generator service.
    const QByteArray code = waitForTask(QRGeneratorService::generateQRWithBackground(std::nullopt, text, style));
    // The halo step runs on the code PNG. Both images are converted to ARGB32 so only pixels are
    // compared, not formats.
    const QByteArray haloed = waitForTask(QRGeneratorService::applyShapeFromOptions(code, style));
    const QImage expected = QImage::fromData(haloed).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(renderer.image().convertToFormat(QImage::Format_ARGB32), expected);

    // A text that fits no symbol fails and keeps that image.
    const QImage shown = renderer.image();
    // A text of 4000 characters is more than a code symbol can hold, so the real render fails.
    renderer.request(style, QString(4000, QLatin1Char('x')), std::nullopt, false);
    LUMORA_WAIT_UNTIL(!renderer.busy());
    EXPECT_EQ(failed.size(), 1);
    EXPECT_EQ(renderer.image(), shown);
}

TEST(LivePreviewRendererTest, MergedPictureIsDrawnInsideTheCode)
{
    const QByteArray png = solidPng(QSize(64, 64), QColor(255, 0, 0));
    QRStyleOptions style;
    // A transparent light colour lets the merged picture show through the quiet zone.
    style.colors = style.colors.copyWith({.light = 0x00000000u});
    LivePreviewRenderer renderer;
    // The last argument, true, merges the picture into the code. The second request passes false
    // to draw the plain code for comparison.
    renderer.request(style, QStringLiteral("merged"), png, true);
    LUMORA_WAIT_UNTIL(!renderer.busy());
    const QImage merged = renderer.image();
    renderer.request(style, QStringLiteral("merged"), png, false);
    LUMORA_WAIT_UNTIL(!renderer.busy());
    const QImage plain = renderer.image();
    // The quiet zone corner shows the picture only when merged.
    EXPECT_EQ(QColor(merged.pixel(2, 2)).red(), 255);
    EXPECT_NE(merged.pixel(2, 2), plain.pixel(2, 2));
}

} // namespace lumora_test_unit_design_preview
