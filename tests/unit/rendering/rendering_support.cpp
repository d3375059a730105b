/*
 * Implements the helpers shared by the rendering tests: decoding PNG bytes, making synthetic
 * pictures and icons, and reading codes with ZXing-C++. readWithZXing, readPngWithZXing and
 * zxingLevel all go through read, which flattens the image onto white, converts it to 8-bit grey
 * and asks ZXing for QR codes only, in try-harder mode.
 */
#include "rendering_support.h"

#include <QPainter>
#include <ZXing/ReadBarcode.h>

#include "support/png_bytes.h"

namespace rendering_test {

QImage decodePng(const QByteArray& png)
{
    QImage image;
    // When the bytes are not a PNG, loadFromData fails and the null QImage is returned as it is.
    image.loadFromData(png, "PNG");
    return image;
}

QByteArray makePicture(int width, int height, bool light)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red ramps from 40 to 190 across the width and green from 60 to 180 down the height;
            // max(1, …) avoids dividing by zero for a one-pixel side.
            int r = 40 + (150 * x) / std::max(1, width - 1);
            int g = 60 + (120 * y) / std::max(1, height - 1);
            // Blue alternates in a 40 px checkerboard to add bands with edges.
            int b = ((x / 40 + y / 40) % 2) ? 160 : 90;
            if (light) {
                // The light variant compresses each channel into the range starting at 200, giving
                // a pale picture.
                r = 200 + r / 5;
                g = 200 + g / 5;
                b = 200 + b / 5;
            }
            image.setPixel(x, y, qRgb(std::min(r, 255), std::min(g, 255), std::min(b, 255)));
        }
    }
    return pngBytes(image);
}

QByteArray makeIcon(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE1, 0x30, 0x6C));
    p.drawEllipse(QRectF(0, 0, side, side));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(side * 0.42, side * 0.2, side * 0.16, side * 0.6));
    p.end();
    return pngBytes(image);
}

namespace {

std::optional<ZXing::Result> read(const QImage& source)
{
    // Composite onto white first: a transparent background reads as light, as on screen.
    QImage flat(source.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter p(&flat);
        p.drawImage(0, 0, source);
    }
    // The grey buffer is passed with its own bytesPerLine as the stride, because Qt rows can be
    // padded beyond the width.
    const QImage gray = flat.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    // An invalid result means that no QR code was found; it maps to nullopt.
    if (!result.isValid())
        return std::nullopt;
    return result;
}

} // namespace

std::optional<std::string> readWithZXing(const QImage& image)
{
    if (auto result = read(image))
        return result->text();
    return std::nullopt;
}

std::optional<std::string> readPngWithZXing(const QByteArray& png) { return readWithZXing(decodePng(png)); }

std::string zxingLevel(const QImage& image)
{
    if (auto result = read(image))
        return result->ecLevel();
    return {};
}

} // namespace rendering_test
