/*
 * Turns encoded image bytes, or a file, into the text of a QR code, using ZXing first and the ZBar
 * wrapper as a fallback. readImage bounds the byte count and pixel count before any pixels are
 * decoded. decodeSync caps the picture, then runs tryDecodeWithSmartBackground, a fixed ladder of
 * repainted, enhanced, upscaled, rotated and cropped variants, before a shorter ZBar ladder.
 * decodePlainSync reads the image roughly as a viewer would show it, decodeMultiSync collects
 * every distinct code, and locateSync returns the bounding box of one code. Each public entry
 * point catches all exceptions and reports them as no result.
 */
#include "qr/read/qr_decoder_core.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QStringDecoder>

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "qr/read/qr_decoder_core_internal.h"
#include "qr/read/qr_decoder_zbar.h"

namespace QRDecoderCore::detail {

namespace {

// Longest side allowed before the single-code ladder downsizes the picture.
constexpr int kSingleLimit = 1600;
// Largest width and height allowed for the many-code reader.
constexpr int kMultiLimit = 2000;
// Alpha values below this count as transparent in the background detection and in inversion.
constexpr int kOpaqueAlpha = 30;

// Values lie in 0 to 1. They are used only for background decisions, not for the plane handed to
// the reader.
inline double luminance(QRgb p) { return (0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p)) / 255.0; }

inline const QRgb* line(const QImage& img, int y) { return reinterpret_cast<const QRgb*>(img.constScanLine(y)); }
inline QRgb* line(QImage& img, int y) { return reinterpret_cast<QRgb*>(img.scanLine(y)); }

// The 8-bit luminance plane the reader works on, with the reader's own weights.
std::vector<uint8_t> lumPlane(const QImage& argb)
{
    const int w = argb.width();
    const int h = argb.height();
    // The size is multiplied as size_t so that a large width times height cannot overflow int.
    std::vector<uint8_t> lum(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const QRgb* s = line(argb, y);
        uint8_t* d = lum.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x)
            d[x] = ZXing::RGBToLum(qRed(s[x]), qGreen(s[x]), qBlue(s[x]));
    }
    return lum;
}

ZXing::DecodeHints plainHints(ZXing::Binarizer binarizer)
{
    ZXing::DecodeHints hints;
    // Only QR codes, with no extra passes. Each call uses a single binarizer, so callers choose
    // the order in which binarizers are tried.
    hints.setFormats(ZXing::BarcodeFormat::QRCode)
        .setTryHarder(false)
        .setTryRotate(false)
        .setTryDownscale(false)
        .setBinarizer(binarizer);
    return hints;
}

QByteArray toQByteArray(const ZXing::ByteArray& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    // The stateless decoder treats a sequence cut off at the end as an error too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return out;
}

} // namespace

QImage toArgb(const QImage& image)
{
    // Both formats store one 32-bit QRgb per pixel, which the line() accessors rely on.
    if (image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32)
        return image;
    return image.convertToFormat(QImage::Format_ARGB32);
}

// lround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int roundHalfAway(double v) { return int(std::lround(v)); }

QSize scaledSize(QSize size, double factor)
{
    return QSize(roundHalfAway(size.width() * factor), roundHalfAway(size.height() * factor));
}

std::optional<QImage> readImage(const QByteArray& bytes)
{
    // Empty or oversized input is refused before any parsing.
    if (bytes.isEmpty() || bytes.size() > kMaxEncodedBytes)
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kAllocationLimitMB);
    // The header's size decides before any pixel memory is taken: a small file
    // declaring a huge picture is refused here.
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty() || qint64(declared.width()) * declared.height() > kMaxPixels)
        return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    // The decoded picture can differ from what the header declared, so the pixel limit is checked
    // again.
    if (qint64(image.width()) * image.height() > kMaxPixels)
        return std::nullopt;
    image = toArgb(image);
    // Conversion can fail for lack of memory, which yields a null image.
    if (image.isNull())
        return std::nullopt;
    return image;
}

QImage scaleAverage(const QImage& src, QSize size)
{
    const QImage in = toArgb(src);
    const int sw = in.width();
    const int sh = in.height();
    // The target is at least 1 by 1, even for a zero or negative requested size.
    const int dw = std::max(1, size.width());
    const int dh = std::max(1, size.height());
    QImage out(dw, dh, QImage::Format_ARGB32);
    if (out.isNull() || sw <= 0 || sh <= 0)
        return out;
    // Box averaging: each output column averages the source columns from x0 (inclusive) to x1
    // (exclusive). With sw = 10 and dw = 4, fx = 2.5 and the spans are 0-2, 2-5, 5-7 and 7-10.
    const double fx = double(sw) / dw;
    const double fy = double(sh) / dh;
    std::vector<int> x0(static_cast<size_t>(dw)), x1(static_cast<size_t>(dw));
    for (int x = 0; x < dw; ++x) {
        int a = std::min(sw - 1, int(x * fx));
        int b = std::min(sw, int((x + 1) * fx));
        // When enlarging (fx < 1), a span could be empty, so it is widened to one source pixel.
        if (b <= a)
            b = a + 1;
        x0[size_t(x)] = a;
        x1[size_t(x)] = b;
    }
    // Four channel sums per output column, reset for every output row.
    std::vector<quint32> sums(static_cast<size_t>(dw) * 4);
    for (int y = 0; y < dh; ++y) {
        int ya = std::min(sh - 1, int(y * fy));
        int yb = std::min(sh, int((y + 1) * fy));
        if (yb <= ya)
            yb = ya + 1;
        std::fill(sums.begin(), sums.end(), 0u);
        for (int sy = ya; sy < yb; ++sy) {
            const QRgb* row = line(in, sy);
            for (int x = 0; x < dw; ++x) {
                quint32* s = sums.data() + size_t(x) * 4;
                for (int sx = x0[size_t(x)]; sx < x1[size_t(x)]; ++sx) {
                    const QRgb p = row[sx];
                    s[0] += quint32(qRed(p));
                    s[1] += quint32(qGreen(p));
                    s[2] += quint32(qBlue(p));
                    s[3] += quint32(qAlpha(p));
                }
            }
        }
        QRgb* o = line(out, y);
        const quint32 rows = quint32(yb - ya);
        for (int x = 0; x < dw; ++x) {
            // n is the number of source pixels in the box, and adding n / 2 rounds each average to
            // the nearest value. Alpha is averaged like the colours, without premultiplying.
            const quint32 n = rows * quint32(x1[size_t(x)] - x0[size_t(x)]);
            const quint32* s = sums.data() + size_t(x) * 4;
            o[x] = qRgba(int((s[0] + n / 2) / n), int((s[1] + n / 2) / n), int((s[2] + n / 2) / n),
                         int((s[3] + n / 2) / n));
        }
    }
    return out;
}

QImage scaleNearest(const QImage& src, QSize size)
{
    const QImage in = toArgb(src);
    const int sw = in.width();
    const int sh = in.height();
    const int dw = std::max(1, size.width());
    const int dh = std::max(1, size.height());
    // The output keeps the input format, which is ARGB32 or RGB32.
    QImage out(dw, dh, in.format());
    if (out.isNull() || sw <= 0 || sh <= 0)
        return out;
    std::vector<int> xs(static_cast<size_t>(dw));
    for (int x = 0; x < dw; ++x)
        xs[size_t(x)] = std::min(sw - 1, int((x + 0.5) * sw / dw));
    for (int y = 0; y < dh; ++y) {
        const QRgb* row = line(in, std::min(sh - 1, int((y + 0.5) * sh / dh)));
        QRgb* o = line(out, y);
        for (int x = 0; x < dw; ++x)
            o[x] = row[xs[size_t(x)]];
    }
    return out;
}

QImage rotate(const QImage& src, int degrees)
{
    const QImage in = toArgb(src);
    const int w = in.width();
    const int h = in.height();
    // The angle is brought into 0 to 359, including negative values, so -90 becomes 270.
    const int turn = ((degrees % 360) + 360) % 360;
    if (turn == 0)
        return in;
    // Quarter turns swap width and height.
    const bool swap = turn != 180;
    QImage out(swap ? h : w, swap ? w : h, in.format());
    if (out.isNull())
        return out;
    uchar* bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    for (int y = 0; y < h; ++y) {
        const QRgb* row = line(in, y);
        for (int x = 0; x < w; ++x) {
            int ox = x;
            int oy = y;
            // A quarter turn clockwise moves (x, y) to (h - 1 - y, x), so the top-left pixel lands
            // in the top-right corner.
            if (turn == 90) {
                ox = h - 1 - y;
                oy = x;
            } else if (turn == 180) {
                ox = w - 1 - x;
                oy = h - 1 - y;
            } else {
                // The 270 case moves the top-left pixel to the bottom-left corner.
                ox = y;
                oy = w - 1 - x;
            }
            // Output pixels are not written in row order, so each one is addressed through the
            // output's bytesPerLine.
            reinterpret_cast<QRgb*>(bits + stride * oy)[ox] = row[x];
        }
    }
    return out;
}

QImage capForSingle(const QImage& image)
{
    const int longer = std::max(image.width(), image.height());
    if (longer <= kSingleLimit)
        return image;
    // A 4000 by 3000 picture scales by 0.4 to 1600 by 1200.
    return scaleAverage(image, scaledSize(image.size(), double(kSingleLimit) / longer));
}

QImage capForMulti(const QImage& image)
{
    const int w = image.width();
    const int h = image.height();
    if (w <= kMultiLimit && h <= kMultiLimit)
        return image;
    // The longer side becomes the limit and the other keeps the ratio, so 5000 by 2500 becomes
    // 2000 by 1000.
    const QSize size = w >= h ? QSize(kMultiLimit, roundHalfAway(double(h) * kMultiLimit / w))
                              : QSize(roundHalfAway(double(w) * kMultiLimit / h), kMultiLimit);
    return scaleNearest(image, size);
}

BgType detectOptimalBackground(const QImage& src)
{
    const QImage img = toArgb(src);
    const int w = img.width();
    const int h = img.height();
    // Border depth: 8% of the shorter side, clamped to 4 to 20 pixels. A 100 by 100 image gives 8.
    const int d = std::clamp(roundHalfAway(std::min(w, h) * 0.08), 4, 20);
    qint64 total = 0;
    qint64 transparent = 0;
    double lumSum = 0;
    // Points outside the image are ignored, so images thinner than the border depth still work.
    // Corner areas are sampled by both loops and so weigh twice.
    const auto sample = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        const QRgb p = line(img, y)[x];
        ++total;
        if (qAlpha(p) < kOpaqueAlpha)
            ++transparent;
        else
            lumSum += luminance(p);
    };
    // Every fourth column is sampled, d rows deep at both the top and the bottom.
    for (int x = 0; x < w; x += 4)
        for (int i = 0; i < d; ++i) {
            sample(x, i);
            sample(x, h - 1 - i);
        }
    for (int y = 0; y < h; y += 4)
        for (int i = 0; i < d; ++i) {
            sample(i, y);
            sample(w - 1 - i, y);
        }
    if (total == 0)
        return BgType::white;
    // When more than 40% of the border samples are transparent, the border says nothing about the
    // background. For example, 41 of 100 gives 410 > 400.
    if (transparent * 10 > total * 4)
        return detectFromQRContent(img);
    const double mean = lumSum / double(total - transparent);
    // The mean is taken over opaque samples only. A light border means the code sits on white.
    return mean > 0.5 ? BgType::white : BgType::black;
}

BgType detectFromQRContent(const QImage& src)
{
    const QImage img = toArgb(src);
    const int w = img.width();
    const int h = img.height();
    // Samples a square from (2, 2) up to n - 1 in both directions, where n is 12% of the width
    // clamped to 8 to 30.
    const int n = std::clamp(roundHalfAway(w * 0.12), 8, 30);
    qint64 light = 0;
    qint64 dark = 0;
    for (int y = 2; y < n && y < h; ++y) {
        const QRgb* row = line(img, y);
        for (int x = 2; x < n && x < w; ++x) {
            const QRgb p = row[x];
            if (qAlpha(p) < kOpaqueAlpha)
                continue;
            if (luminance(p) >= 0.5)
                ++light;
            else
                ++dark;
        }
    }
    // Mostly dark content asks for a white background. A tie, or no opaque sample at all, is
    // decided as shown: a tie gives black and no samples gives white.
    if (light + dark == 0 || light < dark)
        return BgType::white;
    return BgType::black;
}

QImage addBackground(const QImage& src, bool white)
{
    const QImage img = toArgb(src);
    const int w = img.width();
    const int h = img.height();
    // Padding is 5% of the mean side, clamped to 4 to 20. A 200 by 100 picture gets 7.5, rounded
    // to 8.
    const int p = std::clamp(roundHalfAway((w + h) / 2.0 * 0.05), 4, 20);
    QImage canvas(w + 2 * p, h + 2 * p, QImage::Format_ARGB32);
    if (canvas.isNull())
        return canvas;
    const int bg = white ? 255 : 0;
    canvas.fill(qRgba(bg, bg, bg, 255));
    for (int y = 0; y < h; ++y) {
        const QRgb* s = line(img, y);
        QRgb* d = line(canvas, y + p) + p;
        for (int x = 0; x < w; ++x) {
            const QRgb c = s[x];
            const int a = qAlpha(c);
            // Fully transparent pixels keep the background colour, and partly transparent ones are
            // blended onto it, so the canvas ends up fully opaque.
            if (a == 255) {
                d[x] = c;
            } else if (a != 0) {
                // With v = 0, a = 128 and bg = 255, the blend is (0 + 255 * 127 + 127) / 255 =
                // 127.
                const auto mix = [&](int v) { return (v * a + bg * (255 - a) + 127) / 255; };
                d[x] = qRgba(mix(qRed(c)), mix(qGreen(c)), mix(qBlue(c)), 255);
            }
        }
    }
    return canvas;
}

QImage enhanceImage(const QImage& src)
{
    static const std::array<int, 256> contrast = [] {
        std::array<int, 256> t{};
        for (int v = 0; v < 256; ++v) {
            // The contrast curve stretches grey 1.5 times around the middle. Grey 64 maps to 32,
            // values up to 42 fall to 0, and values from 213 rise to 255. The table is built once.
            const double c = std::clamp(0.5 + 1.5 * (v / 255.0 - 0.5), 0.0, 1.0);
            t[size_t(v)] = roundHalfAway(c * 255.0);
        }
        return t;
    }();
    // copy() gives a separate buffer, so writing pixels does not touch the caller's image.
    QImage out = toArgb(src).copy();
    const int w = out.width();
    const int h = out.height();
    for (int y = 0; y < h; ++y) {
        QRgb* p = line(out, y);
        for (int x = 0; x < w; ++x) {
            const QRgb c = p[x];
            const int grey = std::clamp(roundHalfAway(0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c)), 0, 255);
            const int v = contrast[size_t(grey)];
            p[x] = qRgba(v, v, v, qAlpha(c));
        }
    }
    // A picture under 250 on either side is scaled so that its shorter side becomes 350. For
    // example, 200 by 300 becomes 350 by 525.
    if (w < 250 || h < 250)
        out = scaleAverage(out, scaledSize(out.size(), 350.0 / std::min(w, h)));
    return out;
}

QImage invertImage(const QImage& src)
{
    QImage out = toArgb(src).copy();
    const int w = out.width();
    const int h = out.height();
    for (int y = 0; y < h; ++y) {
        QRgb* p = line(out, y);
        for (int x = 0; x < w; ++x) {
            const QRgb c = p[x];
            // Transparent pixels are left as they are, so later background handling still sees
            // them as transparent.
            if (qAlpha(c) >= kOpaqueAlpha)
                p[x] = qRgba(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c), qAlpha(c));
        }
    }
    return out;
}

std::optional<QImage> upscaleIfNeeded(const QImage& image)
{
    const int shorter = std::min(image.width(), image.height());
    // No value means no enlarging is needed. A 300 by 400 picture is scaled to 600 by 800.
    if (shorter >= 600)
        return std::nullopt;
    return scaleAverage(image, scaledSize(image.size(), 600.0 / shorter));
}

std::optional<QImage> cropCenter(const QImage& image)
{
    const int w = image.width();
    const int h = image.height();
    const int cw = roundHalfAway(0.75 * w);
    const int ch = roundHalfAway(0.75 * h);
    if (cw <= 0 || ch <= 0)
        return std::nullopt;
    // Keeps the central 75%. A 400 by 200 picture gives 300 by 150, starting at (50, 25).
    return image.copy((w - cw) / 2, (h - ch) / 2, cw, ch);
}

std::optional<QString> tryDecode(const QImage& src)
{
    const QImage argb = toArgb(src);
    if (argb.isNull() || argb.width() <= 0 || argb.height() <= 0)
        return std::nullopt;
    const std::vector<uint8_t> lum = lumPlane(argb);
    const ZXing::ImageView view(lum.data(), argb.width(), argb.height(), ZXing::ImageFormat::Lum);
    // GlobalHistogram is tried first, then LocalAverage, and the first non-empty text wins.
    for (ZXing::Binarizer binarizer : {ZXing::Binarizer::GlobalHistogram, ZXing::Binarizer::LocalAverage}) {
        try {
            const ZXing::Result result = ZXing::ReadBarcode(view, plainHints(binarizer));
            if (!result.isValid())
                continue;
            const QString text = decodeText(QString::fromStdString(result.text()), toQByteArray(result.bytes()));
            // decodeText repairs the encoding. An empty text counts as nothing found, so the next
            // binarizer is tried.
            if (!text.isEmpty())
                return text;
        } catch (...) {
            // A reader failure is the same as nothing found.
        }
    }
    return std::nullopt;
}

std::optional<QString> tryDecodeWithSmartBackground(const QImage& image, int* attempt, int* tries)
{
    // tries, when given, holds the number of decodes run so far. attempt holds the ladder step of
    // a success and is left alone on failure.
    int count = 0;
    const auto run = [&](int step, const QImage& candidate) -> std::optional<QString> {
        ++count;
        if (tries)
            *tries = count;
        std::optional<QString> text = tryDecode(candidate);
        // Steps 7, 8 and 9 report the same number for each of their variants. The ladder runs at
        // most 16 decodes.
        if (text && attempt)
            *attempt = step;
        return text;
    };
    const bool white = detectOptimalBackground(image) == BgType::white;
    const bool other = !white;

    // The picture as given goes first, then the same picture padded with the detected colour and
    // then with the opposite one.
    if (auto t = run(1, image))
        return t;
    if (auto t = run(2, addBackground(image, white)))
        return t;
    if (auto t = run(3, addBackground(image, other)))
        return t;
    const QImage enhanced = enhanceImage(image);
    if (auto t = run(4, addBackground(enhanced, white)))
        return t;
    if (auto t = run(5, addBackground(enhanced, other)))
        return t;
    // The inverted picture is padded with the colour opposite to the detected one.
    if (auto t = run(6, addBackground(invertImage(image), other)))
        return t;
    // Enlarged variants exist only for pictures whose shorter side is under 600.
    if (const std::optional<QImage> up = upscaleIfNeeded(image)) {
        if (auto t = run(7, addBackground(*up, white)))
            return t;
        if (auto t = run(7, addBackground(enhanceImage(*up), white)))
            return t;
    }
    // Each quarter turn is tried both plain and enhanced.
    for (int angle : {90, 180, 270}) {
        const QImage rotated = rotate(image, angle);
        if (auto t = run(8, addBackground(rotated, white)))
            return t;
        if (auto t = run(8, addBackground(enhanceImage(rotated), white)))
            return t;
    }
    if (const std::optional<QImage> crop = cropCenter(image)) {
        if (auto t = run(9, addBackground(*crop, white)))
            return t;
        if (auto t = run(9, addBackground(enhanceImage(*crop), white)))
            return t;
    }
    return std::nullopt;
}

std::optional<QString> tryDecodeWithZbar(const QImage& image)
{
    const bool white = detectOptimalBackground(image) == BgType::white;
    const auto first = [](const QImage& candidate) -> std::optional<QString> {
        // Only the first text ZBar reports for each variant is used.
        const QStringList texts = zbarReadAll(candidate);
        if (texts.isEmpty())
            return std::nullopt;
        return texts.first();
    };
    if (auto t = first(addBackground(image, white)))
        return t;
    if (auto t = first(addBackground(image, !white)))
        return t;
    if (auto t = first(addBackground(invertImage(image), !white)))
        return t;
    if (const std::optional<QImage> up = upscaleIfNeeded(image))
        if (auto t = first(addBackground(*up, white)))
            return t;
    return std::nullopt;
}

std::optional<QString> decodeImage(const QImage& image)
{
    // ZBar runs only after the whole ZXing ladder has failed.
    if (std::optional<QString> text = tryDecodeWithSmartBackground(image))
        return text;
    return tryDecodeWithZbar(image);
}

QImage flattenOnWhite(const QImage& src)
{
    const QImage img = toArgb(src);
    // An RGB32 picture is already opaque and is returned unchanged.
    if (img.format() == QImage::Format_RGB32)
        return img;
    QImage out(img.size(), QImage::Format_RGB32);
    if (out.isNull())
        return out;
    const int w = img.width();
    const int h = img.height();
    for (int y = 0; y < h; ++y) {
        const QRgb* s = line(img, y);
        QRgb* d = line(out, y);
        for (int x = 0; x < w; ++x) {
            const QRgb c = s[x];
            const int a = qAlpha(c);
            // The same blend as addBackground with a white background: a = 255 keeps v, and a = 0
            // gives 255.
            const auto mix = [a](int v) { return (v * a + 255 * (255 - a) + 127) / 255; };
            d[x] = qRgb(mix(qRed(c)), mix(qGreen(c)), mix(qBlue(c)));
        }
    }
    return out;
}

std::optional<QString> readPlainZXing(const QImage& src)
{
    const QImage argb = toArgb(src);
    if (argb.isNull() || argb.width() <= 0 || argb.height() <= 0)
        return std::nullopt;
    const std::vector<uint8_t> lum = lumPlane(argb);
    const ZXing::ImageView view(lum.data(), argb.width(), argb.height(), ZXing::ImageFormat::Lum);
    // The reader's defaults: try harder, rotations, downscaling, the hybrid binariser.
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    try {
        const ZXing::Result result = ZXing::ReadBarcode(view, hints);
        if (!result.isValid())
            return std::nullopt;
        const QString text = decodeText(QString::fromStdString(result.text()), toQByteArray(result.bytes()));
        if (text.isEmpty())
            return std::nullopt;
        return text;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<QString> readPlainZbar(const QImage& image)
{
    const QStringList texts = zbarReadAll(image);
    if (texts.isEmpty())
        return std::nullopt;
    return texts.first();
}

QString decodeText(const QString& text, const QByteArray& byteSegments)
{
    // Reader text made only of characters up to 0xFF may be UTF-8 bytes that were read as Latin-1.
    bool latin1 = true;
    for (QChar c : text)
        if (c.unicode() > 0xFF) {
            latin1 = false;
            break;
        }
    if (latin1) {
        // If those bytes form valid UTF-8, the repaired text wins, so "Ã©" becomes "é". Pure ASCII
        // passes through unchanged.
        if (const std::optional<QString> repaired = strictUtf8(text.toLatin1());
            repaired && !repaired->contains(QChar::ReplacementCharacter))
            return *repaired;
    }
    // Text with no replacement character is kept as the reader gave it.
    if (!text.contains(QChar::ReplacementCharacter))
        return text;
    if (byteSegments.isEmpty())
        return text;
    // Otherwise the raw byte segments are used: strict UTF-8 first, then Latin-1, which accepts
    // any byte.
    if (const std::optional<QString> utf8 = strictUtf8(byteSegments))
        return *utf8;
    return QString::fromLatin1(byteSegments);
}

QString zlText(const QString& readerText, const QByteArray& byteSegments)
{
    if (!byteSegments.isEmpty()) {
        // This decoding is lenient, so bad bytes turn into replacement characters and send the
        // code to the reader's own text. Both results are trimmed.
        const QString decoded = QString::fromUtf8(byteSegments).trimmed();
        if (!decoded.isEmpty() && !decoded.contains(QChar::ReplacementCharacter))
            return decoded;
    }
    return readerText.trimmed();
}

} // namespace QRDecoderCore::detail

namespace QRDecoderCore {

using namespace detail;

std::optional<QString> decodeSync(const QByteArray& bytes)
{
    try {
        const std::optional<QImage> image = readImage(bytes);
        if (!image)
            return std::nullopt;
        // The picture is capped at 1600 on its longer side before the ladder runs.
        return decodeImage(capForSingle(*image));
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<QString> decodePlainSync(const QByteArray& bytes)
{
    try {
        const std::optional<QImage> image = readImage(bytes);
        if (!image)
            return std::nullopt;
        // Transparency is laid on white, as a viewer would usually show it.
        const QImage shown = flattenOnWhite(*image);
        if (std::optional<QString> text = readPlainZXing(shown))
            return text;
        // Current readers try the inverted image as well, for light codes on dark.
        if (std::optional<QString> text = readPlainZXing(invertImage(shown)))
            return text;
        // ZBar sees the flattened picture, not the inverted one.
        return readPlainZbar(shown);
    } catch (...) {
        return std::nullopt;
    }
}

QStringList decodeMultiSync(const QByteArray& bytes)
{
    QStringList texts;
    try {
        const std::optional<QImage> image = readImage(bytes);
        if (!image)
            return texts;
        // The picture is capped at 2000 on each side.
        const QImage capped = capForMulti(*image);
        const std::vector<uint8_t> lum = lumPlane(capped);
        const ZXing::ImageView view(lum.data(), capped.width(), capped.height(), ZXing::ImageFormat::Lum);
        // LocalAverage comes first here. As soon as one binarizer yields any text, its results are
        // returned, and the other binarizer's results are not merged in.
        for (ZXing::Binarizer binarizer : {ZXing::Binarizer::LocalAverage, ZXing::Binarizer::GlobalHistogram}) {
            ZXing::Results results;
            try {
                results = ZXing::ReadBarcodes(view, plainHints(binarizer));
            } catch (...) {
                continue;
            }
            for (const ZXing::Result& r : results) {
                if (!r.isValid())
                    continue;
                const QString text = zlText(QString::fromStdString(r.text()), toQByteArray(r.bytes()));
                // Duplicates are dropped, and the order in which codes were found is kept.
                if (!text.isEmpty() && !texts.contains(text))
                    texts << text;
            }
            if (!texts.isEmpty())
                return texts;
        }
        // Neither binariser found a code: the second reader, for the eye shapes
        // the first cannot locate.
        for (const QString& raw : zbarReadAll(capped)) {
            const QString text = raw.trimmed();
            if (!text.isEmpty() && !texts.contains(text))
                texts << text;
        }
    } catch (...) {
        // Any exception discards the texts found so far.
        return {};
    }
    return texts;
}

std::optional<QRectF> locateSync(const QImage& image)
{
    try {
        const QImage argb = toArgb(image);
        // The pixel limit is checked here because this entry point takes an already decoded
        // picture instead of going through readImage.
        if (argb.isNull() || argb.width() <= 0 || argb.height() <= 0
            || qint64(argb.width()) * argb.height() > kMaxPixels)
            return std::nullopt;
        const std::vector<uint8_t> lum = lumPlane(argb);
        const ZXing::ImageView view(lum.data(), argb.width(), argb.height(), ZXing::ImageFormat::Lum);
        for (ZXing::Binarizer binarizer : {ZXing::Binarizer::GlobalHistogram, ZXing::Binarizer::LocalAverage}) {
            const ZXing::Result result = ZXing::ReadBarcode(view, plainHints(binarizer));
            if (!result.isValid())
                continue;
            // Starting left and top at the image size and right and bottom at 0 means any corner
            // point tightens the box.
            double left = argb.width(), top = argb.height(), right = 0, bottom = 0;
            for (const ZXing::PointI& corner : result.position()) {
                left = std::min<double>(left, corner.x);
                top = std::min<double>(top, corner.y);
                right = std::max<double>(right, corner.x);
                bottom = std::max<double>(bottom, corner.y);
            }
            // A box with no width or no height is discarded, and the next binarizer is tried.
            if (right > left && bottom > top)
                return QRectF(QPointF(left, top), QPointF(right, bottom));
        }
    } catch (...) {
        // A reader failure is the same as nothing found.
    }
    return std::nullopt;
}

std::optional<QString> decodeFileSync(const QString& path)
{
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        // The size is checked before reading.
        if (file.size() > kMaxEncodedBytes)
            return std::nullopt;
        // The read is capped at one byte over the limit, so a file that grew after the size check
        // is caught by the length test below.
        const QByteArray bytes = file.read(kMaxEncodedBytes + 1);
        if (file.error() != QFileDevice::NoError || bytes.size() > kMaxEncodedBytes)
            return std::nullopt;
        return decodeSync(bytes);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace QRDecoderCore
