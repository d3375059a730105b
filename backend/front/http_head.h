#pragma once
// The reading of an HTTP/1.1 request head, as the front reads it before
// anything else of a request: where the head ends in the bytes received so
// far, and what the front decides by (the request line, the headers, the
// declared body length, a transfer coding, an upgrade, the keys). Pure
// functions of the bytes, with no socket, so that every input can be tried.
#include <QByteArray>
#include <QList>
#include <QPair>

namespace httphead {

// Where a head ends (past its blank line) in `text`, looking from `from` on,
// or -1: CRLF CRLF, and LF LF and the mixed forms, as Qt's parser takes them,
// so both see the same end. A head that arrives in pieces is looked at again
// from two bytes before the new piece, where the blank line may begin.
qsizetype headerEnd(const QByteArray& text, qsizetype from = 0);

struct Head {
    QByteArray method;
    QByteArray target; // as sent: path and query, still encoded
    QByteArray path; // the target's path, still encoded
    QList<QPair<QByteArray, QByteArray>> headers; // names as sent, values trimmed
    qint64 contentLength = 0; // 0 without a Content-Length
    // A Content-Length that is no number, is negative, or differs from an
    // earlier one: the request is refused.
    bool badLength = false;
    bool chunked = false; // a Transfer-Encoding was named
    bool upgrade = false; // to a WebSocket
    bool expectContinue = false;
    bool close = false; // "Connection: close": the connection ends after the answer
    QByteArray apikey; // the "apikey" header
    QByteArray bearer; // the token of "Authorization: Bearer"
};

// Reads a head (the bytes up to its end, see `headerEnd`). Lines without a
// name before a colon are skipped; header names compare without case.
Head readHead(const QByteArray& head);

// The "apikey" item of a target's query, decoded (a WebSocket upgrade
// carries the key there).
QByteArray queryApikey(const QByteArray& target);

} // namespace httphead
