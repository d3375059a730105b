#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The HTTP pieces of template sync, apart from the sockets: the host's reading
// of a request head and of a push body, and the push client's reading of a
// reply. Each reads bytes from the network and bounds what it keeps.
namespace SyncHttp {

// Largest request head (request line and headers) the host reads.
inline constexpr qsizetype kMaxHeadBytes = 16 * 1024;
// Largest reply (head and body) the push client keeps.
inline constexpr qsizetype kMaxReplyBytes = 1024 * 1024;
// Longest chunk size line (size and extensions) the push client reads.
inline constexpr qsizetype kMaxChunkLineBytes = 1024;
// The header that carries the access key, so that the host can check it
// before it takes any of the body.
inline constexpr char kKeyHeader[] = "X-Lumora-Sync-Key";

// What the head of a request asks for.
struct RequestHead {
    // 0: the head is good, read `contentLength` bytes of body next; otherwise
    // the status to answer with {"ok": false} at once (400 or 404).
    int status = 0;
    qint64 contentLength = 0;
    // The key header, trimmed; empty when absent.
    QString key;
    // Bytes of the head, the blank line included.
    qsizetype size = 0;
};

// Reads the head at the start of `buffer`. std::nullopt while it is not
// complete and still within kMaxHeadBytes; a longer head gives 400. Only
// POST "/sync" (any query) of HTTP/1.x with a Content-Length of at most
// `maxBody` and no Transfer-Encoding is accepted.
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
