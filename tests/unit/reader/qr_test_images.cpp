/*
 * Builds test pictures and files for the reader tests: QR symbols from qrcodegen painted module by
 * module into ARGB32 images, a plain pixel copy onto a canvas, and hand-assembled PNG files. For a
 * PNG, ihdrRgb builds the header body, zlibZeros builds a pixel stream of zero bytes, and chunk
 * frames each part with its length and CRC-32. pngDeclaring and pngBomb differ only in how many
 * zero bytes they ask for. BitWriter is the deflate bit packer that zlibZeros needs.
 */
#include "qr_test_images.h"

#include <QtEndian>

#include <qrcodegen.hpp>

#include <vector>

namespace {

QImage render(const qrcodegen::QrCode& qr, const QrDrawing& d)
{
    const int n = qr.getSize();
    // Symbol width plus a quiet zone on both sides, in pixels: a 21-module symbol with 4 quiet
    // modules of 8 pixels gives (21 + 8) × 8 = 232.
    const int side = (n + 2 * d.quietModules) * d.moduleSize;
    QImage image(side, side, QImage::Format_ARGB32);
    // Filling first paints the quiet zone. The module loop below then overwrites only the inner n
    // × n block, so the quiet colour shows only in the border.
    image.fill(d.quiet.value_or(d.light));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const QRgb c = qr.getModule(x, y) ? d.dark : d.light;
            for (int dy = 0; dy < d.moduleSize; ++dy) {
                // Writing through the scan line as QRgb stores each value exactly, with no
                // premultiplication, so a transparent pixel keeps any colour. This relies on the
                // 32-bit format chosen above.
                auto* line = reinterpret_cast<QRgb*>(image.scanLine((y + d.quietModules) * d.moduleSize + dy));
                for (int dx = 0; dx < d.moduleSize; ++dx)
                    line[(x + d.quietModules) * d.moduleSize + dx] = c;
            }
        }
    return image;
}

quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : data) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray chunk(const char* type, const QByteArray& body)
{
    QByteArray out;
    // The big-endian length field counts only the body. The CRC below covers the type and body but
    // not the length, so an empty IEND chunk is 4 + 4 + 4 = 12 bytes.
    quint32 len = qToBigEndian(quint32(body.size()));
    out.append(reinterpret_cast<const char*>(&len), 4);
    const QByteArray typed = QByteArray(type) + body;
    out.append(typed);
    quint32 crc = qToBigEndian(crc32(typed));
    out.append(reinterpret_cast<const char*>(&crc), 4);
    return out;
}

QByteArray ihdrRgb(quint32 width, quint32 height)
{
    // The 13-byte IHDR body holds width and height big-endian, then 8-bit RGB. With these settings
    // a scan line is one filter byte plus 3 bytes per pixel.
    QByteArray ihdr;
    const quint32 w = qToBigEndian(width);
    const quint32 h = qToBigEndian(height);
    ihdr.append(reinterpret_cast<const char*>(&w), 4);
    ihdr.append(reinterpret_cast<const char*>(&h), 4);
    ihdr.append(char(8)); // bit depth
    ihdr.append(char(2)); // colour type: RGB
    ihdr.append(char(0)); // compression
    ihdr.append(char(0)); // filter
    ihdr.append(char(0)); // interlace
    return ihdr;
}

// Deflate bit stream: fields are packed from the least significant bit,
// Huffman codes from their most significant bit.
class BitWriter {
public:
    // Fixed-width fields such as the block header are written least significant bit first.
    void bits(quint32 value, int count)
    {
        for (int i = 0; i < count; ++i)
            bit((value >> i) & 1u);
    }
    // Huffman codes are written most significant bit first, as deflate requires.
    void code(quint32 value, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            bit((value >> i) & 1u);
    }
    QByteArray finish()
    {
        // A partly filled last byte is flushed with its unused high bits left zero.
        if (m_used)
            m_out.append(char(m_acc));
        return m_out;
    }

private:
    void bit(quint32 b)
    {
        // Each new bit lands above the bits already in the accumulator. After eight bits the byte
        // is emitted and the accumulator starts over.
        m_acc |= quint8(b << m_used);
        if (++m_used == 8) {
            m_out.append(char(m_acc));
            m_acc = 0;
            m_used = 0;
        }
    }
    QByteArray m_out;
    quint8 m_acc = 0;
    int m_used = 0;
};

// A zlib stream of `count` zero bytes: one literal zero, then back-references
// of 258 bytes at distance 1, fixed Huffman codes.
QByteArray zlibZeros(quint64 count)
{
    BitWriter w;
    w.bits(1, 1); // final block
    w.bits(1, 2); // fixed Huffman codes
    quint64 left = count;
    if (left > 0) {
        // The first byte has to be a literal, because a distance-1 copy needs one byte of output
        // to repeat.
        w.code(0x30, 8); // literal 0
        --left;
    }
    while (left >= 258) {
        // Each length-258 match at distance 1 repeats the previous zero, so 258 output bytes cost
        // 13 bits. A count of 1000 becomes one literal, three matches (774 bytes) and 225 trailing
        // literals.
        w.code(0xC5, 8); // length 258
        w.code(0, 5); // distance 1
        left -= 258;
    }
    while (left > 0) {
        w.code(0x30, 8);
        --left;
    }
    w.code(0, 7); // end of block
    // zlib header for deflate with a 32 KiB window and no dictionary. Taken together, the two
    // bytes are a multiple of 31, as the format checks.
    QByteArray out("\x78\x01", 2);
    out += w.finish();
    // Adler-32 of all zeros: the byte sum stays 1, and the second sum grows by 1 per byte. For
    // count 3 the checksum is 0x00030001.
    const quint32 adler = qToBigEndian(quint32(((count % 65521u) << 16) | 1u));
    out.append(reinterpret_cast<const char*>(&adler), 4);
    return out;
}

} // namespace

QImage drawQr(const QString& text, const QrDrawing& drawing) { return drawQrBytes(text.toUtf8(), drawing); }

QImage drawQrBytes(const QByteArray& bytes, const QrDrawing& drawing)
{
    const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    // One byte-mode segment. encodeSegments picks the smallest version that holds it and, with its
    // default arguments, may raise the correction level above MEDIUM when that version has room.
    const std::vector<qrcodegen::QrSegment> segs{qrcodegen::QrSegment::makeBytes(data)};
    return render(qrcodegen::QrCode::encodeSegments(segs, qrcodegen::QrCode::Ecc::MEDIUM), drawing);
}

void blit(QImage& canvas, const QImage& top, int x0, int y0)
{
    // Converting first puts the source values in the canvas's own format. setPixel then writes
    // them without blending, so a transparent pixel replaces what was there.
    const QImage src = top.convertToFormat(canvas.format());
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x)
            canvas.setPixel(x0 + x, y0 + y, src.pixel(x, y));
}

QByteArray pngDeclaring(quint32 width, quint32 height)
{
    // A few rows' worth of zeros: the rest of the declared picture is missing.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += chunk("IHDR", ihdrRgb(width, height));
    // For a 4096-pixel-wide picture one row is 1 + 3 × 4096 = 12289 bytes, so these 65536 bytes
    // cover only five full rows.
    png += chunk("IDAT", zlibZeros(64 * 1024));
    png += chunk("IEND", QByteArray());
    return png;
}

QByteArray pngBomb(quint32 width, quint32 height)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += chunk("IHDR", ihdrRgb(width, height));
    // Exactly the bytes the header implies: per row, one zero filter byte and three zero bytes per
    // pixel, so the file decodes to a complete black picture. For 1000 × 1000 that is 3,001,000
    // bytes.
    png += chunk("IDAT", zlibZeros(quint64(height) * (1 + 3 * quint64(width))));
    png += chunk("IEND", QByteArray());
    return png;
}
