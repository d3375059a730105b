/*
 * Converts between encoded bytes and QImage. tryDecode reads any format QImageReader knows,
 * applies stored orientation and converts to ARGB32 premultiplied; decode turns its empty answer
 * into an exception; encodePng writes PNG at kPngCompression and throws rather than return empty
 * bytes.
 */
#include "services/image_codec.h"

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
    // Applies the picture's stored orientation, so a rotated photo comes out upright.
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

QByteArray ImageCodec::encodePng(const QImage& image)
{
    QByteArray out;
    if (!image.isNull()) {
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setCompression(kPngCompression);
        // A failed write may leave partial bytes; clearing them lets the empty test below throw,
        // as it does for a null image.
        if (!writer.write(image))
            out.clear();
    }
    if (out.isEmpty())
        throw ImageCodecException("The image could not be encoded as PNG");
    return out;
}
