/*
 * Finds where an HTTP request head ends in the bytes received so far, and reads a head into its
 * request line, its headers and the flags the front decides by. readHead splits the head on LF and
 * trims each line, so CR line endings drop away. It keeps every header pair as sent and sets a
 * field for each header it recognises. queryApikey takes the key from a target's query instead of
 * from a header.
 */
#include "front/http_head.h"

#include <QUrl>
#include <QUrlQuery>

namespace httphead {

qsizetype headerEnd(const QByteArray& text, qsizetype from)
{
    // Each LF is tested as the end of a line followed by a blank line. For "GET /\n\n", the LFs
    // sit at 5 and 6, so it returns 7, the first byte past the head.
    for (qsizetype i = text.indexOf('\n', from); i >= 0; i = text.indexOf('\n', i + 1)) {
        if (i + 1 < text.size() && text.at(i + 1) == '\n')
            return i + 2;
        if (i + 2 < text.size() && text.at(i + 1) == '\r' && text.at(i + 2) == '\n')
            return i + 3;
    }
    return -1;
}

Head readHead(const QByteArray& bytes)
{
    Head head;
    const QList<QByteArray> lines = bytes.split('\n');
    // A request line with fewer than two words leaves the method or target empty, because value()
    // past the end gives an empty array.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    head.method = requestLine.value(0);
    head.target = requestLine.value(1);
    bool haveLength = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        head.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        const QByteArray name = head.headers.constLast().first.toLower();
        const QByteArray& value = head.headers.constLast().second;
        if (name == "content-length") {
            bool ok = false;
            const qint64 length = value.toLongLong(&ok);
            // Two Content-Length headers of "5" and "5" pass. With "5" then "6", badLength is set
            // and contentLength keeps 5 until it is zeroed below.
            if (!ok || length < 0 || (haveLength && length != head.contentLength))
                head.badLength = true;
            else
                head.contentLength = length;
            haveLength = true;
        } else if (name == "transfer-encoding") {
            head.chunked = true;
        } else if (name == "upgrade") {
            head.upgrade = value.toLower().contains("websocket");
        } else if (name == "expect") {
            head.expectContinue = value.compare("100-continue", Qt::CaseInsensitive) == 0;
        } else if (name == "connection") {
            // A list of options: "close" among them ends the connection.
            for (const QByteArray& option : value.split(','))
                head.close = head.close || option.trimmed().compare("close", Qt::CaseInsensitive) == 0;
        } else if (name == "apikey") {
            head.apikey = value;
        } else if (name == "authorization" && value.startsWith("Bearer ")) {
            // "Bearer " is seven bytes, so mid(7) is the token. The prefix must match in case.
            head.bearer = value.mid(7).trimmed();
        }
    }
    head.path = QUrl::fromEncoded(head.target).path(QUrl::FullyEncoded).toUtf8();
    if (head.badLength)
        head.contentLength = 0;
    return head;
}

QByteArray queryApikey(const QByteArray& target)
{
    // An absent item, or a target without a query, gives an empty array.
    return QUrlQuery(QUrl::fromEncoded(target)).queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded).toUtf8();
}

} // namespace httphead
