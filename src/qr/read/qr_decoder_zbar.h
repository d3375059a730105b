#pragma once

// The second reader of the pipeline. ZXing-C++ locates a code by finder
// patterns whose profile is close to the square 1:1:3:1:1; the round, pointed
// and heart-shaped eyes the renderer draws fail that test however cleanly they
// are drawn. zbar locates finder patterns by their run lengths along scan lines
// and reads those codes, so it runs after ZXing has found nothing.

#include <QImage>
#include <QString>
#include <QStringList>

namespace QRDecoderCore::detail {

// The texts of every QR code zbar finds in the image, in zbar's order, without
// duplicates. The image is read as 8-bit luminance (alpha ignored, so callers
// flatten transparency first). The raw bytes of each code go through the same
// repair as the single reader's text (UTF-8 when they are valid UTF-8, else
// Latin-1), never through zbar's own guess of the character set. Empty when
// nothing is found or zbar fails.
QStringList zbarReadAll(const QImage& image);

} // namespace QRDecoderCore::detail
