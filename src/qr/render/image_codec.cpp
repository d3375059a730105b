#include "qr/render/image_codec.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

std::optional<QImage> ImageCodec::tryDecode(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image;
}

QImage ImageCodec::decode(const QByteArray& bytes)
{
    if (auto image = tryDecode(bytes))
        return std::move(*image);
    throw ImageCodecException("Invalid image data: the bytes could not be decoded");
}

namespace {

// Turns `image` into the smallest lossless pixel layout for the PNG: one grey channel when
// every pixel is opaque grey, three colour channels when every pixel is opaque, else colour
// with alpha (straight, not premultiplied), its fully transparent pixels given the channels
// of `clearColor`. Fewer channels make the file smaller and the encode faster (most codes are
// opaque, many are grey). An opaque image is relabelled in place, without a copy, when the
// caller handed over the only reference.
void compactForPng(QImage& image, QRgb clearColor)
{
    if (image.hasAlphaChannel() && image.format() != QImage::Format_ARGB32_Premultiplied
        && image.format() != QImage::Format_ARGB32)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_ARGB32
        && image.format() != QImage::Format_RGB32)
        return;
    const bool hasAlpha = image.format() != QImage::Format_RGB32;
    bool opaque = true;
    bool grey = true;
    for (int y = 0; y < image.height() && opaque; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = row[x];
            if (hasAlpha && qAlpha(px) != 255) {
                opaque = false;
                break;
            }
            grey = grey && qRed(px) == qGreen(px) && qGreen(px) == qBlue(px);
        }
    }
    if (!opaque) {
        // Premultiplied pixels cannot carry a colour under alpha 0: the straight form can.
        image.convertTo(QImage::Format_ARGB32);
        const QRgb clear = clearColor & 0x00FFFFFFu;
        for (int y = 0; y < image.height(); ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(row[x]) == 0)
                    row[x] = clear;
        }
        return;
    }
    if (!grey) {
        // Opaque premultiplied pixels are already valid RGB32 pixels.
        image.reinterpretAsFormat(QImage::Format_RGB32);
        return;
    }
    QImage out(image.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uchar* dst = out.scanLine(y);
        for (int x = 0; x < image.width(); ++x)
            dst[x] = uchar(qRed(row[x]));
    }
    image = std::move(out);
}

} // namespace

QByteArray ImageCodec::encodePng(QImage image, QRgb clearColor, int compression)
{
    QByteArray out;
    if (!image.isNull()) {
        compactForPng(image, clearColor);
        out.reserve(64 * 1024);
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setCompression(compression);
        if (!writer.write(image))
            out.clear();
    }
    if (out.isEmpty())
        throw ImageCodecException("The image could not be encoded as PNG");
    return out;
}
