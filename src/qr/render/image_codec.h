#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>
#include <stdexcept>

// Raised when encoded image bytes cannot be decoded (or an image cannot be encoded).
class ImageCodecException : public std::runtime_error {
public:
    explicit ImageCodecException(const std::string& message)
        : std::runtime_error(message)
    {
    }
};

// Decoding and PNG encoding of the rendering pipeline. Every decoded image is
// ARGB32 premultiplied, the format the painters draw fastest into.
class ImageCodec {
public:
    // Compression of every PNG the rendering pipeline writes, on Qt's 0..100 scale
    // (mapped to zlib levels 0..9; 11 is zlib level 1: fast, and small for flat images).
    static constexpr int kPngCompression = 11;

    static QImage decode(const QByteArray& bytes); // throws ImageCodecException
    static std::optional<QImage> tryDecode(const QByteArray& bytes); // nullopt when unreadable
    // Lossless PNG of `image`; hand the image over (std::move) to spare a copy of its pixels.
    // Fully transparent pixels are written with the colour channels of `clearColor` (its
    // alpha is ignored) and alpha 0: a reader that drops the alpha channel sees that colour
    // there, not black. `compression` is on Qt's 0..100 scale.
    // Throws ImageCodecException when nothing could be written.
    static QByteArray encodePng(QImage image, QRgb clearColor = kClearColor, int compression = kPngCompression);
    // The colour under the transparent pixels of a code whose light colour is `light`: the
    // light colour's channels, or white when the light colour is itself fully transparent.
    static QRgb clearColorFor(QRgb light) { return qAlpha(light) == 0 ? kClearColor : (light | 0xFF000000u); }

    static constexpr QRgb kClearColor = 0xFFFFFFFFu;
    // PNG's highest compression on Qt's scale (zlib level 9).
    static constexpr int kPngBestCompression = 100;
};
