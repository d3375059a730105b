#include "qr/read/qr_decoder_zbar.h"

#include <zbar.h>

#include <memory>
#include <vector>

#include "qr/read/qr_decoder_core_internal.h"

namespace QRDecoderCore::detail {

// zbar.h puts its C interface in this namespace when compiled as C++.
using namespace zbar;

namespace {

struct ScannerDeleter {
    void operator()(zbar_image_scanner_t* s) const { zbar_image_scanner_destroy(s); }
};
struct ImageDeleter {
    void operator()(zbar_image_t* i) const { zbar_image_destroy(i); }
};

constexpr unsigned long kGreyFourcc = 0x30303859UL; // 'Y','8','0','0': one byte of luminance per pixel

} // namespace

QStringList zbarReadAll(const QImage& src)
{
    QStringList texts;
    try {
        const QImage argb = toArgb(src);
        const int w = argb.width();
        const int h = argb.height();
        if (argb.isNull() || w <= 0 || h <= 0)
            return texts;
        // Rows packed without padding, luminance with the first reader's weights,
        // alpha ignored as there.
        std::vector<unsigned char> plane(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            unsigned char* out = plane.data() + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x) {
                const QRgb p = row[x];
                out[x] = static_cast<unsigned char>((306 * qRed(p) + 601 * qGreen(p) + 117 * qBlue(p) + 0x200) >> 10);
            }
        }

        std::unique_ptr<zbar_image_scanner_t, ScannerDeleter> scanner(zbar_image_scanner_create());
        if (!scanner)
            return texts;
        zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
        zbar_image_scanner_set_config(scanner.get(), ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
        // The raw bytes of the code: zbar's own character-set guess turns UTF-8
        // into Shift-JIS or Latin-1 text now and then.
        zbar_image_scanner_set_config(scanner.get(), ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);

        std::unique_ptr<zbar_image_t, ImageDeleter> image(zbar_image_create());
        if (!image)
            return texts;
        zbar_image_set_format(image.get(), kGreyFourcc);
        zbar_image_set_size(image.get(), unsigned(w), unsigned(h));
        // The plane outlives the image; zbar does not free it.
        zbar_image_set_data(image.get(), plane.data(), plane.size(), nullptr);

        if (zbar_scan_image(scanner.get(), image.get()) <= 0)
            return texts;
        for (const zbar_symbol_t* symbol = zbar_image_first_symbol(image.get()); symbol;
             symbol = zbar_symbol_next(symbol)) {
            if (zbar_symbol_get_type(symbol) != ZBAR_QRCODE)
                continue;
            const char* data = zbar_symbol_get_data(symbol);
            const unsigned length = zbar_symbol_get_data_length(symbol);
            if (!data || length == 0)
                continue;
            const QByteArray raw(data, qsizetype(length));
            const QString text = decodeText(QString::fromLatin1(raw), raw);
            if (!text.isEmpty() && !texts.contains(text))
                texts << text;
        }
    } catch (...) {
        return {};
    }
    return texts;
}

} // namespace QRDecoderCore::detail
