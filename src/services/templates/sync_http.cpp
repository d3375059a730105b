/*
 * Parses the HTTP/1.x traffic of template sync from raw bytes, with no sockets involved.
 * readRequestHead checks a request head and chooses the body framing: either contentLength bytes
 * or a chunked body for ChunkedBodyReader. readPushBody then decodes the JSON push body.
 * ReplyReader assembles the push client's reply head and body from successive feeds. Both readers
 * are state machines that stay incomplete until done or bad. bad is final, and reaching it
 * releases the bytes they hold.
 */
#include "services/templates/sync_http.h"

#include <algorithm>
#include <exception>

#include "core/json.h"

namespace SyncHttp {

namespace {

// The header lines of a head (the first line left out), each as name in lower
// case and value, both trimmed.
struct HeaderLine {
    QByteArray name;
    QByteArray value;
};

// Each line is split at its first colon, and lines with no colon or an empty name are skipped.
// Repeated headers are all kept in order. Lines were split on \n only, so trimming also removes
// the \r.
QList<HeaderLine> headerLines(const QList<QByteArray>& lines)
{
    QList<HeaderLine> out;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        out.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    return out;
}

// A decimal length of digits only (no sign, no blanks inside), at most 18
// digits so that it fits in 64 bits.
std::optional<qint64> decimalLength(const QByteArray& text)
{
    // Eighteen decimal digits stay below 10^18, under qint64's maximum of about 9.22e18, so the
    // loop cannot overflow.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::optional<RequestHead> readRequestHead(const QByteArray& buffer, qint64 maxBody)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    // Before a blank line is found, the buffer may still grow while it is within kMaxHeadBytes. A
    // larger buffer, or a head ending past the limit, gets 400 with size 0.
    if (headEnd < 0 || headEnd > kMaxHeadBytes) {
        if (buffer.size() > kMaxHeadBytes)
            return RequestHead{400};
        return std::nullopt;
    }
    RequestHead head;
    // The size covers the head and its \r\n\r\n, which is where the body starts.
    head.size = headEnd + 4;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    // Trimming removes the \r that the \n split leaves. The request line must be exactly method,
    // target and version separated by single spaces, e.g. "POST /sync?x=1 HTTP/1.1"; a double
    // space yields an empty part and so 400.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        head.status = 400;
        return head;
    }
    QByteArray path = requestLine[1];
    const qsizetype query = path.indexOf('?');
    if (query >= 0)
        path.truncate(query);
    // A wrong method or path is answered 404 before any header is looked at.
    if (requestLine[0] != "POST" || path != "/sync") {
        head.status = 404;
        return head;
    }
    qint64 contentLength = -1;
    bool chunked = false;
    // Header names compare in lower case, so the key header matches in any case the sender uses.
    const QByteArray keyName = QByteArray(kKeyHeader).toLower();
    for (const HeaderLine& line : headerLines(lines)) {
        if (line.name == "transfer-encoding") {
            // Chunks are the one coding read; any other (or a second header)
            // leaves the body's end unknown.
            if (chunked || line.value.toLower() != "chunked") {
                head.status = 400;
                return head;
            }
            chunked = true;
        }
        // A repeated Content-Length passes only with the same value; e.g. 10 and 10 pass, while 10
        // and 12 give 400.
        if (line.name == "content-length") {
            const std::optional<qint64> length = decimalLength(line.value);
            if (!length || (contentLength >= 0 && contentLength != *length)) {
                head.status = 400;
                return head;
            }
            contentLength = *length;
        } else if (line.name == keyName) {
            // The value is trimmed and read as Latin-1; a repeated key header keeps the last
            // value.
            head.key = QString::fromLatin1(line.value);
        }
    }
    if (chunked) {
        // A length beside the chunks would let two readers see two bodies.
        if (contentLength >= 0)
            head.status = 400;
        // For a chunked body, contentLength stays 0, and the body's limit is left to
        // ChunkedBodyReader.
        head.chunked = true;
        return head;
    }
    // Without any length, the body's end would be unknown. A length over maxBody is refused before
    // any body byte is read.
    if (contentLength < 0 || contentLength > maxBody) {
        head.status = 400;
        return head;
    }
    head.contentLength = contentLength;
    return head;
}

PushBody readPushBody(const QByteArray& body)
{
    PushBody out;
    // What was read before the failure stays; the files are dropped.
    const auto refuse = [&out](PushBody::Failure failure) {
        out.failure = failure;
        out.files.clear();
        return out;
    };
    try {
        const std::optional<ordered_json> parsed = json::parse(body);
        if (!parsed || !parsed->is_object())
            return refuse(PushBody::Failure::form);
        const ordered_json& obj = *parsed;
        // Absent members are allowed, and a present member of the wrong type fails with its own
        // Failure kind.
        if (const ordered_json* k = json::member(obj, "k")) {
            if (!k->is_string())
                return refuse(PushBody::Failure::form);
            out.key = json::toQString(k->get_ref<const std::string&>());
        }
        if (const ordered_json* d = json::member(obj, "d")) {
            if (!d->is_string())
                return refuse(PushBody::Failure::device);
            out.device = json::toQString(d->get_ref<const std::string&>()).trimmed();
        }
        if (const ordered_json* items = json::member(obj, "items")) {
            if (!items->is_array())
                return refuse(PushBody::Failure::items);
            for (const ordered_json& item : *items) {
                if (!item.is_string())
                    return refuse(PushBody::Failure::items);
                const std::string& text = item.get_ref<const std::string&>();
                // AbortOnBase64DecodingErrors makes an invalid character fail the item instead of
                // being skipped, so a damaged file is refused whole.
                QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
                    QByteArray(text.data(), qsizetype(text.size())), QByteArray::AbortOnBase64DecodingErrors);
                // One bad item refuses the whole body and drops the files decoded before it.
                if (!decoded)
                    return refuse(PushBody::Failure::items);
                out.files.append(std::move(decoded.decoded));
            }
        }
        return out;
    } catch (const std::exception&) {
        return refuse(PushBody::Failure::form);
    }
}

// Any state but incomplete stops feed's loop, so bad stays final; the held bytes are released.
ChunkedBodyReader::State ChunkedBodyReader::fail()
{
    m_state = State::bad;
    m_line.clear();
    m_body.clear();
    return m_state;
}

ChunkedBodyReader::State ChunkedBodyReader::takeLine(const QByteArray& line)
{
    switch (m_phase) {
    case Phase::sizeLine: {
        // Chunk extensions after ';' are dropped; e.g. "1A;name=v" gives size 26.
        const QByteArray sizeText = line.split(';').value(0).trimmed();
        // Hexadecimal digits only: no sign, no "0x", at most 15 digits.
        if (sizeText.isEmpty() || sizeText.size() > 15)
            return fail();
        // Fifteen hex digits stay below 16^15, about 1.15e18, so size cannot overflow qint64.
        qint64 size = 0;
        for (const char c : sizeText) {
            // Setting bit 0x20 lowers A–F to a–f and leaves the digits as they are, so the case of
            // letters does not matter.
            const int digit = QByteArray("0123456789abcdef").indexOf(char(c | 0x20));
            if (digit < 0)
                return fail();
            size = size * 16 + digit;
        }
        // Comparing with the room left, instead of adding to the body size, cannot overflow; e.g.
        // maxBody 100 with 90 bytes decoded refuses any chunk over 10.
        if (size > m_maxBody - m_body.size())
            return fail();
        // A size of 0 marks the last chunk, and trailer fields may follow it before the blank
        // line.
        if (size == 0) {
            m_phase = Phase::trailer;
        } else {
            m_left = size;
            m_phase = Phase::data;
        }
        return m_state;
    }
    case Phase::dataEnd:
        // The CRLF after chunk data must form an empty line.
        if (!line.isEmpty())
            return fail();
        m_phase = Phase::sizeLine;
        return m_state;
    case Phase::trailer:
        // Trailer fields are read past; the blank line ends the body.
        if (line.isEmpty())
            m_state = State::done;
        return m_state;
    // Data bytes are taken directly by feed and never arrive here as a line.
    case Phase::data:
        break;
    }
    return m_state;
}

ChunkedBodyReader::State ChunkedBodyReader::feed(const QByteArray& bytes)
{
    qsizetype at = 0;
    // The loop runs until the bytes run out or the state leaves incomplete, so bytes after done
    // are left unread.
    while (m_state == State::incomplete && at < bytes.size()) {
        if (m_phase == Phase::data) {
            // Data is taken by count, not by line, so chunk data may hold any byte, line ends
            // included.
            const qsizetype take = qsizetype(std::min<qint64>(m_left, bytes.size() - at));
            m_body.append(bytes.constData() + at, take);
            at += take;
            m_left -= take;
            if (m_left == 0)
                m_phase = Phase::dataEnd;
            continue;
        }
        const qsizetype lf = bytes.indexOf('\n', at);
        const qsizetype end = lf < 0 ? bytes.size() : lf;
        m_line.append(bytes.constData() + at, end - at);
        // Trailer bytes are counted across all trailer lines, so their total is capped as well as
        // each line.
        if (m_phase == Phase::trailer)
            m_trailerBytes += end - at;
        const qsizetype lineCap = m_phase == Phase::trailer ? kMaxHeadBytes : kMaxChunkLineBytes;
        // The +1 allows for the line's \r, which is still in m_line.
        if (m_line.size() > lineCap + 1 || m_trailerBytes > kMaxHeadBytes)
            return fail();
        // An unfinished line waits in m_line for the next feed.
        if (lf < 0)
            break;
        at = lf + 1;
        QByteArray line = std::move(m_line);
        m_line.clear();
        // Every size, data-end and trailer line must end in CRLF; a bare LF fails.
        if (!line.endsWith('\r'))
            return fail();
        line.chop(1);
        // takeLine's result takes effect through m_state, which the loop test reads.
        takeLine(line);
    }
    return m_state;
}

ReplyReader::State ReplyReader::feed(const QByteArray& bytes)
{
    if (m_state != State::incomplete)
        return m_state;
    // The limit counts every byte ever received, so a reply over kMaxReplyBytes fails even after
    // parts of it have moved to the body.
    m_received += bytes.size();
    if (m_received > kMaxReplyBytes)
        return fail();
    m_buffer += bytes;
    return parse();
}

ReplyReader::State ReplyReader::close()
{
    if (m_state != State::incomplete)
        return m_state;
    // Only a reply whose head is read and that has neither chunks nor a Content-Length ends on
    // close; closing earlier fails.
    if (m_headDone && !m_chunked && m_contentLength < 0) {
        // A reply without a length ends when the other side closes.
        m_body += m_buffer;
        m_buffer.clear();
        m_state = State::done;
        return m_state;
    }
    return fail();
}

ReplyReader::State ReplyReader::fail()
{
    m_state = State::bad;
    m_buffer.clear();
    m_body.clear();
    return m_state;
}

ReplyReader::State ReplyReader::parse()
{
    if (!m_headDone) {
        // The search goes on where the last one stopped, so that a head
        // arriving in many small pieces is not scanned again and again.
        const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n", m_headScanFrom);
        if (headEnd < 0) {
            // The last three bytes are searched again because \r\n\r\n may be split across feeds;
            // e.g. a 100-byte buffer resumes at offset 97.
            m_headScanFrom = std::max<qsizetype>(0, m_buffer.size() - 3);
            return m_state;
        }
        const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
        // The status line needs an "HTTP/" version and a numeric code from 100 to 999, and its
        // reason text is not read.
        const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
        bool statusOk = false;
        const int status = statusLine.value(1).toInt(&statusOk);
        if (!statusLine.value(0).startsWith("HTTP/") || !statusOk || status < 100 || status > 999)
            return fail();
        for (const HeaderLine& line : headerLines(lines)) {
            if (line.name == "content-length") {
                // A Content-Length over kMaxReplyBytes fails at once; a repeated one keeps the
                // last value.
                const std::optional<qint64> length = decimalLength(line.value);
                if (!length || *length > kMaxReplyBytes)
                    return fail();
                m_contentLength = *length;
            } else if (line.name == "transfer-encoding" && line.value.toLower().contains("chunked")) {
                m_chunked = true;
            }
        }
        m_status = status;
        m_headDone = true;
        // Only the bytes after the blank line stay in the buffer.
        m_buffer.remove(0, headEnd + 4);
    }

    if (m_chunked) {
        // Each complete chunk moves from the buffer into the body. A chunk's
        // size line is read once; while its data is still arriving only the
        // buffer's length is looked at.
        for (;;) {
            if (m_chunkSize < 0) {
                const qsizetype lineEnd = m_buffer.indexOf("\r\n");
                if (lineEnd < 0) {
                    // A size line is a few digits and perhaps an extension; one
                    // that goes on without an end is no reply of ours.
                    if (m_buffer.size() > kMaxChunkLineBytes)
                        return fail();
                    return m_state;
                }
                if (lineEnd > kMaxChunkLineBytes)
                    return fail();
                const QByteArray sizeText = m_buffer.left(lineEnd).split(';').value(0).trimmed();
                bool sizeOk = false;
                const qint64 size = sizeText.toLongLong(&sizeOk, 16);
                if (!sizeOk || size < 0 || size > kMaxReplyBytes)
                    return fail();
                // The zero chunk ends the reply at once, and whatever follows it in the buffer is
                // discarded.
                if (size == 0) {
                    m_buffer.clear();
                    m_state = State::done;
                    return m_state;
                }
                m_buffer.remove(0, lineEnd + 2);
                m_chunkSize = size;
            }
            // Waits until the chunk's data and the two line-end bytes after it are all buffered.
            if (m_buffer.size() < m_chunkSize + 2)
                return m_state;
            m_body += m_buffer.left(m_chunkSize);
            m_buffer.remove(0, m_chunkSize + 2);
            m_chunkSize = -1;
        }
    }
    // With a length, the body is complete once that many bytes are buffered, and extra bytes are
    // dropped; e.g. length 5 with 7 buffered keeps 5.
    if (m_contentLength >= 0) {
        if (m_buffer.size() >= m_contentLength) {
            m_body = m_buffer.left(m_contentLength);
            m_buffer.clear();
            m_state = State::done;
        }
        return m_state;
    }
    // Without a length or chunks, the body stays in the buffer until close() moves it.
    return m_state;
}

} // namespace SyncHttp
