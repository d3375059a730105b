#pragma once
// PNG bytes for tests: an image as a file, a drop or an upload carries it.
//
//   pngBytes(image)                          // any image, encoded as PNG
//   solidPng(QSize(64, 64), 0xFF336699u)     // a picture of one colour
//
// The pixel format is kept: an RGB32 image makes a PNG without an alpha
// channel, an ARGB32 one a PNG with it.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

inline QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

inline QByteArray solidPng(QSize size, const QColor& color, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(size, format);
    image.fill(color);
    return pngBytes(image);
}
