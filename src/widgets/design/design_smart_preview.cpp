/*
 * Composes the template-list preview on a white square canvas of side kSmartPreviewSide: the
 * background is stretched over the whole canvas, the code is drawn on top in the rectangle that
 * smartPreviewCodeRect gives, and the result is encoded as PNG.
 */
#include "widgets/design/design_smart_preview.h"

#include <QImage>
#include <QPainter>

#include "qr/render/image_codec.h"
#include "widgets/design/design_panel_math.h"

std::optional<QByteArray> buildSmartPreview(const std::optional<QByteArray>& background, QPointF offset,
                                            const QByteArray& codeImage, double qrScale)
{
    // An exception thrown while decoding, drawing or encoding gives no preview instead of reaching
    // the caller.
    try {
        const int side = DesignPanelMath::kSmartPreviewSide;
        QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        const QImage code = ImageCodec::decode(codeImage);
        QPainter p(&canvas);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (background) {
            const QImage bg = ImageCodec::decode(*background);
            p.drawImage(QRectF(0, 0, side, side), bg);
        }
        p.drawImage(DesignPanelMath::smartPreviewCodeRect(offset, qrScale), code);
        p.end();
        return ImageCodec::encodePng(std::move(canvas));
    } catch (...) {
        return std::nullopt;
    }
}
