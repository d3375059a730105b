#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>
#include <stdexcept>

// Raised when encoded image bytes cannot be decoded (or an image cannot be encoded).
class ImageCodecException : public std::runtime_error {
public:
    explicit ImageCodecException(const std::string& message) : std::runtime_error(message) {}
};

// Decoding and PNG encoding of the rendering pipeline. Every decoded image is
// ARGB32 premultiplied, the format the painters draw fastest into.
class ImageCodec {
public:
    // zlib level of every PNG the rendering pipeline writes (0 fastest .. 9 smallest).
    static constexpr int kPngCompression = 1;

    static QImage decode(const QByteArray& bytes);                  // throws ImageCodecException
    static std::optional<QImage> tryDecode(const QByteArray& bytes); // nullopt when unreadable
    static QByteArray encodePng(const QImage& image);                // throws ImageCodecException
};
