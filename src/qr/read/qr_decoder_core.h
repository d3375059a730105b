#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>

// The worker side of decoding: pure functions of the image bytes they are
// given, safe on any thread, sharing no state. None of them lets a failure
// escape: an image that cannot be read or holds no code gives nothing.
namespace QRDecoderCore {

// Images from outside are checked before they are decoded whole.
// Encoded input larger than this is refused unread.
inline constexpr qint64 kMaxEncodedBytes = 64LL * 1024 * 1024;
// Largest decoded image accepted, from the size in the file's header
// (64 megapixels, 256 MB as four 8-bit channels).
inline constexpr qint64 kMaxPixels = 64LL * 1024 * 1024;
// Memory the image reader may allocate for one image, in megabytes.
inline constexpr int kAllocationLimitMB = 256;

// The text of one QR code: walks the ladder of image variants until one reads.
std::optional<QString> decodeSync(const QByteArray& bytes);
// The text of one QR code as common readers find it in the finished image: one plain
// pass over the image as a viewer shows it (transparency on white), by ZXing-C++ with
// its usual options, the image inverted when that finds nothing, and by zbar when
// neither does. None of the ladder's recoveries (frames, contrast, crops, enlargement):
// this judges whether a made code will scan, never reads a photo.
std::optional<QString> decodePlainSync(const QByteArray& bytes);
// The texts of every QR code found in one pass (no ladder), without duplicates.
QStringList decodeMultiSync(const QByteArray& bytes);
// Reads a file (up to kMaxEncodedBytes) and decodes one code from it.
std::optional<QString> decodeFileSync(const QString& path);
// Where a QR code stands in the image: the bounding box of its symbol (quiet
// zone left out), in the image's pixels; none when no code is read in one pass.
std::optional<QRectF> locateSync(const QImage& image);

} // namespace QRDecoderCore
