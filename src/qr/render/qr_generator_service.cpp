/*
 * Builds the final PNG of a styled code. renderStyledCode encodes the data at its first fitting
 * symbol and paints it; applyShapeFromOptions adds the halo; compositeQROnBackground places the
 * haloed code on a picture canvas. buildFinalDesignImage chooses between drawing the picture
 * inside the code and compositing the code onto it. The coroutine steps pass encoded PNG bytes to
 * each other, so the halo step decodes and re-encodes the image when a halo shape is set.
 * renderCodeImage and applyShapeToImage do the same work on QImage values.
 */
#include "qr/render/qr_generator_service.h"

#include <QPainter>
#include <cmath>

#include "qr/render/image_codec.h"
#include "qr/render/qr_code_painter.h"
#include "qr/render/qr_shape_overlay.h"
#include "qr/render/qr_symbol_encoder.h"
#include "qr/render/render_util.h"

namespace {

QByteArray renderStyledCode(const std::optional<QByteArray>& backgroundImage, const QString& data,
                            const QRStyleOptions& options)
{
    // firstFit throws when no level and version hold the data; the exception leaves through the
    // calling coroutine's task.
    const qrcodegen::QrCode symbol = QRSymbolEncoder::firstFit(data, options.qrOptions.version);
    std::optional<QImage> picture;
    // A picture that cannot be decoded throws here, before any painting starts.
    if (backgroundImage)
        picture = ImageCodec::decode(*backgroundImage);
    return ImageCodec::encodePng(QRCodePainter::paint(symbol, picture ? &*picture : nullptr, options));
}

} // namespace

QCoro::Task<QByteArray> QRGeneratorService::generateQRWithBackground(std::optional<QByteArray> backgroundImage,
                                                                     QString data, QRStyleOptions options)
{
    co_return renderStyledCode(backgroundImage, data, options);
}

QImage QRGeneratorService::renderCodeImage(const QString& data, const QRStyleOptions& options, const QImage* picture)
{
    const qrcodegen::QrCode symbol = QRSymbolEncoder::firstFit(data, options.qrOptions.version);
    return QRCodePainter::paint(symbol, picture, options);
}

QImage QRGeneratorService::applyShapeToImage(const QImage& code, const QRStyleOptions& options)
{
    return QRShapeOverlay::applyToImage(options.size.effectiveEyeBallShape(), options.colors.light, options.colors.dark,
                                        code, options.colors.overlayShape,
                                        render_util::clamp(options.size.canvasPadding, 0.0, 0.35),
                                        options.size.overlayScale);
}

QCoro::Task<QByteArray> QRGeneratorService::applyShapeFromOptions(QByteArray codeImage, QRStyleOptions options)
{
    // Padding is limited to 0 .. 0.35 here, as in applyShapeToImage. The overlay clamps again to
    // 0.4, so the tighter bound here is the one that takes effect.
    const double padding = render_util::clamp(options.size.canvasPadding, 0.0, 0.35);
    QCoro::Task<QByteArray> shaping =
        QRShapeOverlay::apply(options.size.effectiveEyeBallShape(), options.colors.light, options.colors.dark,
                              codeImage, options.colors.overlayShape, padding, options.size.overlayScale);
    co_return co_await std::move(shaping);
}

QCoro::Task<QByteArray> QRGeneratorService::compositeQROnBackground(std::optional<QByteArray> backgroundImage,
                                                                    QString data, QRStyleOptions options,
                                                                    double qrScale, double qrX, double qrY)
{
    std::optional<QImage> picture;
    if (backgroundImage)
        picture = ImageCodec::decode(*backgroundImage);

    // The canvas keeps the picture's aspect ratio with its longer side at 1024. A 2000 x 1000
    // picture has aspect 2 and gives a 1024 x 512 canvas; a 600 x 1200 picture gives 512 x 1024.
    double W = 1024, H = 1024;
    if (picture) {
        const double aspect = double(picture->width()) / picture->height();
        if (aspect >= 1)
            H = 1024 / aspect;
        else
            W = 1024 * aspect;
    }

    // The code is rendered without the picture, because here the picture is only the backdrop of
    // the canvas.
    QCoro::Task<QByteArray> generating = generateQRWithBackground(std::nullopt, data, options);
    const QByteArray code = co_await std::move(generating);
    QCoro::Task<QByteArray> shaping = applyShapeFromOptions(code, options);
    const QByteArray haloed = co_await std::move(shaping);
    const QImage codeImage = ImageCodec::decode(haloed);

    QImage canvas = render_util::blankImage(int(std::round(W)), int(std::round(H)));
    QPainter p(&canvas);
    if (picture)
        render_util::drawImageSmooth(p, QRectF(0, 0, W, H), *picture, QRectF(picture->rect()));
    else
        p.fillRect(QRectF(0, 0, W, H), Qt::white);

    // The side is a fraction of the width, at least 1 pixel and at most the shorter canvas side; a
    // NaN or infinite scale falls back to 0.25. With W 1024, H 512 and qrScale 0.8, the side 819.2
    // is cut to 512.
    const double side = render_util::clamp(render_util::finiteOr(qrScale, 0.25) * W, 1.0, std::min(W, H));
    // The centre fractions become a top-left corner that keeps the whole code on the canvas. With
    // qrX 0.95, W 1024 and side 256: 972.8 - 128 = 844.8, clamped to 768.
    const double left = render_util::clamp(render_util::finiteOr(qrX, 0.5) * W - side / 2, 0.0, W - side);
    const double top = render_util::clamp(render_util::finiteOr(qrY, 0.5) * H - side / 2, 0.0, H - side);
    p.drawImage(QRectF(left, top, side, side), codeImage);
    // The painter must be ended before the canvas is moved into the encoder.
    p.end();
    co_return ImageCodec::encodePng(std::move(canvas));
}

QCoro::Task<QByteArray> QRGeneratorService::buildFinalDesignImage(std::optional<QByteArray> backgroundImage,
                                                                  QString data, bool isMerged, QRStyleOptions options,
                                                                  double qrScale, double qrX, double qrY)
{
    // Compositing happens only for an unmerged design that has a picture. Every other case falls
    // through to a single rendered code, with the picture inside it only when merged.
    if (!isMerged && backgroundImage) {
        QCoro::Task<QByteArray> compositing =
            compositeQROnBackground(backgroundImage, data, options, qrScale, qrX, qrY);
        co_return co_await std::move(compositing);
    }
    // The picture goes inside the code only for merged designs. (Kept out of the co_await
    // expression: GCC 12 destroys temporaries of a conditional there twice.)
    std::optional<QByteArray> inside;
    if (isMerged)
        inside = backgroundImage;
    QCoro::Task<QByteArray> generating = generateQRWithBackground(inside, data, options);
    const QByteArray code = co_await std::move(generating);
    QCoro::Task<QByteArray> shaping = applyShapeFromOptions(code, options);
    co_return co_await std::move(shaping);
}
