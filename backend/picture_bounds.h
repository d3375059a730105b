#pragma once
// What a code picture may be, read from its first bytes before any of the
// work it implies. The program uploads PNG pictures of at most about 1,330
// pixels a side (a code of the largest version with its halo; a code placed
// on a picture is 1,024 wide); a picture is refused past `kMaxSide` on
// either side, a margin of three times that, so a small file that decodes
// to a huge picture is never decoded.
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
// The PNG signature and its header chunk (IHDR) up to the height: the bytes
// that say what a PNG is and how large.
constexpr qsizetype kHeadBytes = 24;

// The width and height a PNG's header declares; nothing when the bytes do
// not start with the PNG signature and a header chunk.
std::optional<QSize> pngSize(QByteArrayView bytes);
// Whether a declared size is one the server decodes.
bool withinBounds(const QSize& size);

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
