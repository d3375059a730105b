// Image intake of the reader: the encoded size, the header's declared size
// and the decode under the allocation limit.

#include "fuzz_support.h"
#include "qr/read/qr_decoder_core.h"
#include "qr/read/qr_decoder_core_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzApplication();
    const std::optional<QImage> image = QRDecoderCore::detail::readImage(fuzzBytes(data, size));
    if (!image)
        return 0;
    FUZZ_CHECK(!image->isNull());
    FUZZ_CHECK(qint64(image->width()) * image->height() <= QRDecoderCore::kMaxPixels);
    FUZZ_CHECK(image->format() == QImage::Format_ARGB32 || image->format() == QImage::Format_RGB32);
    return 0;
}
