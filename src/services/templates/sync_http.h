#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

// The HTTP pieces of template sync, apart from the sockets: the host's reading
// of a request head and of a push body, and the push client's reading of a
// reply. Each reads bytes from the network and bounds what it keeps.
namespace SyncHttp {

// Largest request head (request line and headers) the host reads.
inline constexpr qsizetype kMaxHeadBytes = 16 * 1024;
// Largest reply (head and body) the push client keeps.
inline constexpr qsizetype kMaxReplyBytes = 1024 * 1024;
// Longest chunk size line (size and extensions) the push client and the host read.
inline constexpr qsizetype kMaxChunkLineBytes = 1024;
// The header that carries the access key, so that the host can check it
// before it takes any of the body.
inline constexpr char kKeyHeader[] = "X-Lumora-Sync-Key";

// What the head of a request asks for.
struct RequestHead {
    // 0: the head is good, read `contentLength` bytes of body next (or a
    // chunked body when `chunked`); otherwise the status to answer with
    // {"ok": false} at once (400 or 404).
    int status = 0;
    qint64 contentLength = 0;
    // The body comes in chunks ("Transfer-Encoding: chunked"), of a length
    // known only at its end: a phone that streams its upload sends it so.
    bool chunked = false;
    // The key header, trimmed; empty when absent.
    QString key;
    // Bytes of the head, the blank line included.
    qsizetype size = 0;
};

// Reads the head at the start of `buffer`. std::nullopt while it is not
// complete and still within kMaxHeadBytes; a longer head gives 400. Only
// POST "/sync" (any query) of HTTP/1.x with either a Content-Length of at most
// `maxBody` or "Transfer-Encoding: chunked" (never both, no other coding) is
// accepted.
std::optional<RequestHead> readRequestHead(const QByteArray& buffer, qint64 maxBody);

// A push body {"k", "d", "items"} read as far as the host reads it before it
// checks anything of its own state.
struct PushBody {
    // Where reading stopped, in the order the host answers: an unreadable
    // body or a "k" that is no string, a "d" that is no string, "items" that
    // are no array of base64 strings. Each is answered 400, after the checks
    // of the parts before it.
    enum class Failure {
        none,
        form,
        device,
        items
    };
    Failure failure = Failure::none;
    QString key;
    // Trimmed; empty when absent.
    QString device;
    // The decoded items (template files), in order.
    QList<QByteArray> files;
};

// Strict UTF-8 JSON object; "k" and "d" strings or absent; "items" an array
// of base64 strings or absent. Every item is checked before any is taken.
PushBody readPushBody(const QByteArray& body);

// Reads a chunked request body as it arrives. The cap counts decoded bytes:
// a chunk size that would take the body past it is refused at its size line,
// before its data comes; a size line over kMaxChunkLineBytes and trailers over
// kMaxHeadBytes are refused too. Chunk data goes straight into the body, so
// what is held never goes much beyond the cap.
class ChunkedBodyReader {
public:
    enum class State {
        incomplete,
        done,
        bad
    };

    explicit ChunkedBodyReader(qint64 maxBody)
        : m_maxBody(maxBody)
    {
    }

    // Takes the next bytes of the body; returns the state after them. Bytes
    // after the body's end are ignored.
    State feed(const QByteArray& bytes);

    State state() const { return m_state; }
    // The decoded body once done.
    QByteArray takeBody() { return std::move(m_body); }
    // Bytes held at the moment (decoded body and an unfinished line).
    qsizetype bufferedBytes() const { return m_body.size() + m_line.size(); }

private:
    enum class Phase {
        sizeLine,
        data,
        dataEnd,
        trailer
    };
    State fail();
    // Handles one complete line (without its line end) of the size or trailer phase.
    State takeLine(const QByteArray& line);

    qint64 m_maxBody;
    State m_state = State::incomplete;
    Phase m_phase = Phase::sizeLine;
    QByteArray m_line; // an unfinished size, data-end or trailer line
    qint64 m_left = 0; // data bytes of the current chunk still to come
    qsizetype m_trailerBytes = 0;
    QByteArray m_body;
};

// Reads one HTTP/1.x reply as it arrives, keeping at most kMaxReplyBytes.
class ReplyReader {
public:
    enum class State {
        incomplete,
        done,
        bad
    };

    // Takes the next bytes from the network; returns the state after them.
    State feed(const QByteArray& bytes);
    // The other side has closed: a reply without a length ends here.
    State close();

    State state() const { return m_state; }
    int status() const { return m_status; }
    const QByteArray& body() const { return m_body; }
    // Bytes held at the moment (head, body and unread chunk data).
    qsizetype bufferedBytes() const { return m_buffer.size() + m_body.size(); }

private:
    State parse();
    State fail();

    State m_state = State::incomplete;
    QByteArray m_buffer; // bytes not yet taken into the head or the body
    qsizetype m_received = 0;
    qsizetype m_headScanFrom = 0;
    bool m_headDone = false;
    int m_status = 0;
    qint64 m_contentLength = -1;
    bool m_chunked = false;
    qint64 m_chunkSize = -1; // size of the chunk whose data is arriving; -1 before its size line
    QByteArray m_body;
};

} // namespace SyncHttp
