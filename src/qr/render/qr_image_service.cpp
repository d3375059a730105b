/*
 * Renders a plain black-on-white code for a text, at level H and the smallest version that holds
 * it, as a 1024-pixel square PNG. Any failure becomes a logged warning and an empty result.
 */
#include "qr/render/qr_image_service.h"

#include <QPainter>
#include <exception>

#include "core/log.h"
#include "qr/render/image_codec.h"
#include "qr/render/qr_symbol_encoder.h"
#include "qr/render/render_util.h"

namespace {

QByteArray renderPlainCode(const QString& text)
{
    const auto symbol = QRSymbolEncoder::encodeSmallest(text, QRSymbolEncoder::Ecc::HIGH);
    if (!symbol)
        throw std::length_error("data too long for a version-40 symbol at level H");
    const int n = symbol->getSize();
    constexpr int kSide = 1024;
    QImage image = render_util::blankImage(kSide, kSide);
    QPainter p(&image);
    // With antialiasing off, cells whose edges fall between pixels are drawn in pure black and
    // white rather than grey blends.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(0, 0, kSide, kSide), Qt::white);
    // Four modules of quiet zone sit on each side. A 21-module symbol gives a pitch of 1024 / 29,
    // about 35.3 pixels, so the code plus its margin spans the canvas exactly.
    const double pitch = double(kSide) / (n + 8);
    for (int r = 0; r < n; ++r)
        for (int k = 0; k < n; ++k)
            if (symbol->getModule(k, r))
                p.fillRect(QRectF((k + 4) * pitch, (r + 4) * pitch, pitch, pitch), Qt::black);
    p.end();
    return ImageCodec::encodePng(std::move(image));
}

} // namespace

QCoro::Task<std::optional<QByteArray>> QRImageService::generateQRImage(QString text)
{
    try {
        QByteArray png = renderPlainCode(text);
        // An empty encoding is reported as no image, just like a thrown error.
        if (png.isEmpty())
            co_return std::nullopt;
        co_return png;
    } catch (const std::exception& error) {
        qCWarning(lcRender).noquote() << QStringLiteral("QRImageService error: ") + QString::fromUtf8(error.what());
    } catch (...) {
        qCWarning(lcRender).noquote() << QStringLiteral("QRImageService error: unknown error");
    }
    co_return std::nullopt;
}
