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
// with alpha. Fewer channels make the file smaller and the encode faster (most codes are
// opaque, many are grey). An opaque image is relabelled in place, without a copy, when the
// caller handed over the only reference.
void compactForPng(QImage& image)
{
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
    if (!opaque)
        return;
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

QByteArray ImageCodec::encodePng(QImage image)
{
    QByteArray out;
    if (!image.isNull()) {
        compactForPng(image);
        out.reserve(64 * 1024);
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setCompression(kPngCompression);
        if (!writer.write(image))
            out.clear();
    }
    if (out.isEmpty())
        throw ImageCodecException("The image could not be encoded as PNG");
    return out;
}
