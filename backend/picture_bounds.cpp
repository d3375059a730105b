/*
 * Reads a PNG's signature and header chunk from its first 26 bytes, computes how large the picture
 * would be once decoded, and checks that against the side and byte bounds. Base64Check applies the
 * same test to base64 text that arrives in pieces inside a JSON string. Its state carries over
 * between feed calls: a pending-escape flag, the head characters gathered so far, and a verdict
 * that stays fixed once it leaves Reading.
 */
#include "picture_bounds.h"

#include <QtEndian>

namespace pictures {

namespace {

// Base64 characters that carry kHeadBytes bytes.
constexpr qsizetype kHeadChars = (kHeadBytes + 2) / 3 * 4;

// The '=' padding character is accepted at any position; a misplaced one in the head is left to
// the strict decode to reject.
bool isBase64(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'
        || c == '=';
}

} // namespace

std::optional<Header> pngHeader(QByteArrayView bytes)
{
    static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
    // PNG layout: 8 signature bytes, then the header chunk's 4-byte length and its type "IHDR" at
    // offset 12, the width at 16, the height at 20, the bit depth at 24 and the colour type at 25,
    // so 26 bytes reach them all.
    if (bytes.size() < kHeadBytes || !bytes.startsWith(QByteArrayView(kSignature, 8))
        || bytes.sliced(12, 4) != QByteArrayView("IHDR"))
        return std::nullopt;
    const quint32 width = qFromBigEndian<quint32>(bytes.data() + 16);
    const quint32 height = qFromBigEndian<quint32>(bytes.data() + 20);
    // Zero sides are refused, as are sides too large for QSize's int.
    if (width == 0 || height == 0 || width > quint32(INT_MAX) || height > quint32(INT_MAX))
        return std::nullopt;
    Header header{QSize(int(width), int(height)), quint8(bytes[24]), quint8(bytes[25])};
    // The depths each colour type allows.
    const int depth = header.bitDepth;
    bool valid = false;
    switch (header.colourType) {
    case 0:
        valid = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        break;
    case 3:
        valid = depth == 1 || depth == 2 || depth == 4 || depth == 8;
        break;
    case 2:
    case 4:
    case 6:
        valid = depth == 8 || depth == 16;
        break;
    default:
        break;
    }
    if (!valid)
        return std::nullopt;
    return header;
}

int Header::channels() const
{
    switch (colourType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

qint64 Header::decodedBytes() const
{
    // The cast to qint64 comes before the products, so int cannot overflow. Example: 4096 by 4096
    // colour with alpha at depth 8 gives 4096*4096*4*1 = 67,108,864, exactly kMaxDecodedBytes; the
    // same picture at depth 16 doubles that and is refused.
    return qint64(size.width()) * size.height() * channels() * (bitDepth == 16 ? 2 : 1);
}

bool withinBounds(const Header& header)
{
    return header.size.isValid() && header.size.width() <= kMaxSide && header.size.height() <= kMaxSide
        && header.decodedBytes() <= kMaxDecodedBytes;
}

Base64Check::Verdict Base64Check::feed(const char* data, qsizetype size)
{
    // Once the verdict is Done or Refused, later calls read nothing and return it as it stands.
    for (qsizetype i = 0; i < size && m_verdict == Verdict::Reading; ++i) {
        const char c = data[i];
        if (m_escape) {
            // JSON may escape "/"; no other escape belongs in base64.
            m_escape = false;
            // The accepted "\/" then falls through, so the slash is counted as a base64 character.
            if (c != '/')
                return m_verdict = Verdict::Refused;
        } else if (c == '\\') {
            m_escape = true;
            continue;
        } else if (c == '"') {
            // The text ended: a picture too short for its head is no picture.
            return m_verdict = m_head.size() < kHeadChars ? Verdict::Refused : Verdict::Done;
        } else if (!isBase64(c)) {
            return m_verdict = Verdict::Refused;
        }
        // Only the first 36 characters are kept. They decode to 27 bytes, which cover the 26 head
        // bytes. Later characters are only checked against the alphabet.
        if (m_head.size() < kHeadChars) {
            m_head += c;
            if (m_head.size() == kHeadChars) {
                // Head text the decoder cannot decode strictly, such as padding in the middle,
                // yields no header and is refused.
                const auto decoded = QByteArray::fromBase64Encoding(m_head, QByteArray::AbortOnBase64DecodingErrors);
                const std::optional<Header> declared = decoded ? pngHeader(decoded.decoded) : std::nullopt;
                if (!declared || !withinBounds(*declared))
                    return m_verdict = Verdict::Refused;
            }
        }
    }
    return m_verdict;
}

} // namespace pictures
