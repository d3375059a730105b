#pragma once
// What a code picture may be, read from its first bytes before any of the
// work it implies. The program uploads PNG pictures of 8-bit samples (grey,
// colour, or colour with alpha), of at most about 1,330 pixels a side with
// its usual styles (a code of the largest version with its halo; a code
// placed on a picture is 1,024 wide), and scales any larger one within 4,096
// pixels a side before it uploads it. A picture is refused past `kMaxSide` on
// either side, and past `kMaxDecodedBytes` decoded (its sides times its
// channels times the bytes of a sample, as its header declares them): the
// most the program itself can send, a 4,096-sided picture of 8-bit colour
// with alpha, which is nine times its usual largest. So a small file that
// decodes to a huge picture, or to 16-bit samples of one, is never decoded.
//
// `Base64Check` follows the base64 text of a picture as it arrives (the
// "image_base64" value of an upload, as sent in the JSON body): the front
// refuses an upload whose picture cannot be a PNG within the bounds, or whose
// text holds a byte no base64 text has, when those bytes arrive, before the
// rest of the body is read.
#include <QByteArray>
#include <QByteArrayView>
#include <QSize>
#include <optional>

namespace pictures {

constexpr int kMaxSide = 4096;
constexpr qint64 kMaxDecodedBytes = qint64(kMaxSide) * kMaxSide * 4;
// The PNG signature and its header chunk (IHDR) up to the colour type: the
// bytes that say what a PNG is, how large, and how deep.
constexpr qsizetype kHeadBytes = 26;

// What a PNG's header declares.
struct Header {
    QSize size;
    int bitDepth = 0; // bits of a sample: 1, 2, 4, 8 or 16
    int colourType = 0; // 0 grey, 2 colour, 3 palette, 4 grey with alpha, 6 colour with alpha
    // Samples of a pixel: 1 (grey, palette), 2 (grey with alpha), 3 or 4.
    int channels() const;
    // The bytes of the picture decoded: its sides times its channels times
    // the bytes of a sample (one for depths below 8, two for 16).
    qint64 decodedBytes() const;
};

// The header a PNG's first bytes declare; nothing when the bytes do not
// start with the PNG signature and a header chunk, or declare a depth no
// PNG of that colour type has.
std::optional<Header> pngHeader(QByteArrayView bytes);
// Whether a declared picture is one the server decodes.
bool withinBounds(const Header& header);

class Base64Check {
public:
    enum class Verdict : quint8 {
        Reading, // nothing wrong so far
        Done, // the text ended, and nothing in it was wrong
        Refused, // not a PNG within the bounds, or not base64
    };
    // Takes the next bytes of the text (after its opening quote; what
    // follows its closing quote is not looked at).
    Verdict feed(const char* data, qsizetype size);
    Verdict verdict() const { return m_verdict; }

private:
    Verdict m_verdict = Verdict::Reading;
    bool m_escape = false;
    QByteArray m_head; // the first base64 characters, until the head is decoded
};

} // namespace pictures
