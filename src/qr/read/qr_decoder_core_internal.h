#pragma once

// The steps of the decoding ladder, exposed for tests and tools. Images are
// worked on as QImage::Format_ARGB32 (straight, not premultiplied, alpha) or
// Format_RGB32 (opaque); other formats are converted on entry.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

namespace QRDecoderCore::detail {

enum class BgType {
    white,
    black
};

// The image itself when it is ARGB32 or RGB32, else a converted copy.
QImage toArgb(const QImage& image);
// Rounds to the nearest integer, halves away from zero.
int roundHalfAway(double v);
// Both sides multiplied by the factor and rounded.
QSize scaledSize(QSize size, double factor);

// Decodes encoded bytes after checking them: the encoded size, then the pixel
// count from the header, under an allocation limit. Null when refused or unreadable.
std::optional<QImage> readImage(const QByteArray& bytes);

// Box-average resampling of each channel ("average" interpolation).
QImage scaleAverage(const QImage& image, QSize size);
// Nearest-neighbour resampling.
QImage scaleNearest(const QImage& image, QSize size);
// Rotation by 90, 180 or 270 degrees clockwise.
QImage rotate(const QImage& image, int degrees);

// Scales an image whose longer side exceeds `limit` so that side becomes `limit`.
QImage capForSingle(const QImage& image);
QImage capForMulti(const QImage& image);

BgType detectOptimalBackground(const QImage& image);
BgType detectFromQRContent(const QImage& image);
QImage addBackground(const QImage& image, bool white);
QImage enhanceImage(const QImage& image);
QImage invertImage(const QImage& image);
// Null when both sides are 600 or more (no enlargement needed).
std::optional<QImage> upscaleIfNeeded(const QImage& image);
std::optional<QImage> cropCenter(const QImage& image);

// One attempt: global-histogram, then hybrid binariser.
std::optional<QString> tryDecode(const QImage& image);
// The ladder; `attempt` receives the 1-based number of the attempt that read
// the code (as numbered in the ladder: 7 for both enlargement variants, and so on),
// `tries` the number of images tried.
std::optional<QString> tryDecodeWithSmartBackground(const QImage& image, int* attempt = nullptr, int* tries = nullptr);
// The second reader over the variants that matter to it, for when no rung of
// the ladder read anything: the image framed in the judged background and in
// the other one, the inverted image, and a small image enlarged. zbar finds a
// code in any orientation, so no rotations or crops are needed.
std::optional<QString> tryDecodeWithZbar(const QImage& image);
// The whole single-code decode of a capped image: the ladder, then zbar.
std::optional<QString> decodeImage(const QImage& image);

// The image as a viewer shows it: transparency laid on white, every pixel opaque.
QImage flattenOnWhite(const QImage& image);
// ZXing-C++ with the options a common reader runs it with (try harder, rotations,
// downscaling, its hybrid binariser) in one call on the image as given; none when it
// finds no code.
std::optional<QString> readPlainZXing(const QImage& image);
// zbar's own scan of the image as given, as zbarimg runs it; none when it finds no code.
std::optional<QString> readPlainZbar(const QImage& image);

// Repairs the single reader's text: UTF-8 seen as Latin-1, or replacement
// characters where the raw byte segments hold the true text.
QString decodeText(const QString& text, const QByteArray& byteSegments);
// Text of a multi-reader result: the byte segments as UTF-8 when clean, else
// the reader's own text; trimmed either way.
QString zlText(const QString& readerText, const QByteArray& byteSegments);

} // namespace QRDecoderCore::detail
