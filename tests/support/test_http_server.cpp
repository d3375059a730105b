/*
 * Each accepted socket gets a Connection whose buffer collects incoming bytes. onReadyRead takes
 * whole requests off that buffer with parseOne, records them, picks a reply through replyFor and
 * queues the serialised response as a Pending entry. An entry becomes ready at once, after a
 * timer, or when release() names its hold. flush writes ready entries from the front only, so
 * replies leave in request order even when later ones are ready first. A reply that closes the
 * connection stops further parsing and disconnects once its bytes are written.
 */
#include "support/test_http_server.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace {

// Any status outside the listed codes still gets a reason phrase, so the status line always has
// three parts; for example, 418 is written as "HTTP/1.1 418 Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

// Pending entries sit behind shared_ptr so a delay timer and a Held entry keep their entry alive
// on their own, apart from the connection's list.
struct TestHttpServer::Connection {
    struct Pending {
        QByteArray bytes;
        bool ready = false;
        bool close = false;
    };
    QByteArray buffer;
    QList<std::shared_ptr<Pending>> pending; // in request order
    bool closing = false;
};

// The QPointer lets release() mark a reply ready yet skip flushing when its socket is already
// gone.
struct TestHttpServer::Held {
    QString name;
    QPointer<QTcpSocket> socket;
    std::shared_ptr<Connection::Pending> pending;
};

// Rebuilds m_held from the entries with other names, so each held reply is released at most once.
// A released reply counts as sent even if flush still holds it behind an earlier reply that is not
// ready.
int TestHttpServer::release(const QString& name)
{
    int sent = 0;
    const QList<std::shared_ptr<Held>> held = std::exchange(m_held, {});
    for (const std::shared_ptr<Held>& h : held) {
        if (h->name != name) {
            m_held.append(h);
            continue;
        }
        h->pending->ready = true;
        if (h->socket)
            flush(h->socket);
        ++sent;
    }
    return sent;
}

QByteArray TestHttpServer::Request::header(const QByteArray& name) const
{
    for (const auto& [n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

QList<QByteArray> TestHttpServer::Request::headerNames() const
{
    QList<QByteArray> names;
    for (const auto& h : headers)
        names << h.first;
    return names;
}

// A body that does not parse, an empty one included, yields a default-constructed ordered_json.
ordered_json TestHttpServer::Request::json() const { return json::parse(body).value_or(ordered_json()); }

TestHttpServer::Reply TestHttpServer::Reply::json(const ordered_json& body, int status)
{
    Reply r;
    r.status = status;
    r.body = json::dump(body);
    return r;
}

TestHttpServer::Reply TestHttpServer::Reply::text(const QByteArray& body, const QByteArray& contentType, int status)
{
    Reply r;
    r.status = status;
    r.body = body;
    r.contentType = contentType;
    return r;
}

// No branch in onReadyRead marks a negative delay ready, and flush stops at the first entry that
// is not ready. So this reply also blocks every later reply on the same connection.
TestHttpServer::Reply TestHttpServer::Reply::never()
{
    Reply r;
    r.delayMs = -1;
    return r;
}

TestHttpServer::TestHttpServer(QObject* parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &TestHttpServer::onNewConnection);
    // Port 0 lets the system pick a free port; port() reads the one chosen.
    m_server->listen(QHostAddress::LocalHost, 0);
}

// Sockets leave the map and lose their connections to this before abort(), so the disconnected
// handler cannot remove them or schedule deleteLater on an object deleted here.
TestHttpServer::~TestHttpServer()
{
    m_server->close();
    const auto sockets = m_connections.keys();
    m_connections.clear();
    for (QTcpSocket* s : sockets) {
        s->disconnect(this);
        s->abort();
        delete s;
    }
}

bool TestHttpServer::isListening() const { return m_server->isListening(); }
quint16 TestHttpServer::port() const { return m_server->serverPort(); }
QString TestHttpServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

void TestHttpServer::setDefaultReply(const Reply& reply) { m_default = reply; }
void TestHttpServer::route(const QString& path, const Reply& reply) { m_routes.insert(path, reply); }
void TestHttpServer::enqueue(const Reply& reply) { m_queue.enqueue(reply); }
void TestHttpServer::enqueue(const QString& path, const Reply& reply) { m_pathQueues[path].enqueue(reply); }
void TestHttpServer::setHandler(Handler handler) { m_handler = std::move(handler); }

QList<TestHttpServer::Request> TestHttpServer::requestsTo(const QString& path) const
{
    QList<Request> out;
    for (const Request& r : m_requests)
        if (r.path == path)
            out << r;
    return out;
}

bool TestHttpServer::waitForRequests(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return requestCount() >= count; }, timeoutMs);
}

void TestHttpServer::onNewConnection()
{
    // Drains every connection waiting to be accepted, not just one per signal.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        m_connections.insert(socket, std::make_shared<Connection>());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // remove() is non-zero only while the socket is still tracked, so a socket the destructor
        // already took is not deleted twice.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (m_connections.remove(socket))
                socket->deleteLater();
        });
        // Data already buffered when the socket is taken is handled now rather than waiting for a
        // later readyRead.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

// Takes one complete request off the front of the buffer; false when the
// buffer does not hold a whole request yet.
bool TestHttpServer::parseOne(Connection& c, Request& out)
{
    const qsizetype headEnd = c.buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    // Lines are split on '\n' and trimmed, which drops the '\r' of each CRLF.
    const QList<QByteArray> lines = c.buffer.left(headEnd).split('\n');
    Request r;
    // For example, "GET /a?b=1 HTTP/1.1" gives method GET, path "/a", query "b=1" and version
    // HTTP/1.1.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    r.method = requestLine.value(0);
    const QByteArray target = requestLine.value(1);
    r.version = requestLine.value(2);
    const qsizetype q = target.indexOf('?');
    r.path = QString::fromLatin1(q < 0 ? target : target.left(q));
    r.query = q < 0 ? QString() : QString::fromLatin1(target.mid(q + 1));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon, or with nothing before it, are not headers and are skipped.
        if (colon <= 0)
            continue;
        r.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }

    qsizetype pos = headEnd + 4;
    // Example: "5\r\nhello\r\n0\r\n\r\n" reads size 5, appends "hello", then reads size 0, finds
    // the empty line at once and moves pos past it.
    if (r.header("Transfer-Encoding").toLower().contains("chunked")) {
        QByteArray body;
        for (;;) {
            const qsizetype lineEnd = c.buffer.indexOf("\r\n", pos);
            if (lineEnd < 0)
                return false;
            bool ok = false;
            // Chunk extensions after ';' are dropped, and the size is read as hexadecimal.
            const qsizetype size = c.buffer.mid(pos, lineEnd - pos).split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok)
                return false;
            pos = lineEnd + 2;
            if (size == 0) {
                // Skip trailers up to the empty line.
                const qsizetype end = c.buffer.indexOf("\r\n", pos);
                if (end < 0)
                    return false;
                if (end == pos) {
                    pos += 2;
                } else {
                    const qsizetype trailerEnd = c.buffer.indexOf("\r\n\r\n", pos);
                    if (trailerEnd < 0)
                        return false;
                    pos = trailerEnd + 4;
                }
                break;
            }
            // The chunk's data and its trailing CRLF must both have arrived.
            if (c.buffer.size() < pos + size + 2)
                return false;
            body += c.buffer.mid(pos, size);
            pos += size + 2;
        }
        r.body = body;
    } else {
        // Without Content-Length the empty value converts to 0, so the body is empty.
        const qsizetype length = r.header("Content-Length").trimmed().toLongLong();
        if (c.buffer.size() < pos + length)
            return false;
        r.body = c.buffer.mid(pos, length);
        pos += length;
    }
    // The buffer is consumed only on success, so a partial request stays whole and is parsed again
    // on the next readyRead.
    c.buffer.remove(0, pos);
    out = std::move(r);
    return true;
}

void TestHttpServer::onReadyRead(QTcpSocket* socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    std::shared_ptr<Connection> conn = *it;
    conn->buffer += socket->readAll();

    // Answer "Expect: 100-continue" once the head is complete.
    const qsizetype headEnd = conn->buffer.indexOf("\r\n\r\n");
    // Only when the buffer ends exactly at the head, that is when no body has arrived yet, does
    // the client get the interim 100 reply.
    if (headEnd >= 0 && conn->buffer.left(headEnd).toLower().contains("\nexpect: 100-continue")
        && conn->buffer.size() == headEnd + 4)
        socket->write("HTTP/1.1 100 Continue\r\n\r\n");

    Request request;
    // Loops so that several pipelined requests in one read are each answered.
    while (!conn->closing && parseOne(*conn, request)) {
        m_requests.append(request);
        const Reply reply = replyFor(request);

        // HTTP/1.0 closes by default unless the client asks for keep-alive.
        const bool clientCloses = request.header("Connection").toLower() == "close"
            || (request.version == "HTTP/1.0" && request.header("Connection").toLower() != "keep-alive");
        const bool close = reply.close || clientCloses;

        QByteArray bytes = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        if (!reply.contentType.isEmpty())
            bytes += "Content-Type: " + reply.contentType + "\r\n";
        // Content-Length is the body's size even for HEAD, which then omits the body itself.
        bytes += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        bytes += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
        for (const auto& [n, v] : reply.headers)
            bytes += n + ": " + v + "\r\n";
        bytes += "\r\n";
        if (request.method != "HEAD")
            bytes += reply.body;

        auto pending = std::make_shared<Connection::Pending>();
        pending->bytes = bytes;
        pending->close = close;
        conn->pending.append(pending);
        if (close)
            conn->closing = true; // later bytes on this connection are ignored

        // Emitted after the request is recorded and its reply queued, but before anything is
        // written to the socket.
        Q_EMIT requestReceived(int(m_requests.size()) - 1);

        // A hold name takes precedence over any delay.
        if (!reply.hold.isEmpty()) {
            m_held.append(std::make_shared<Held>(Held{reply.hold, socket, pending}));
        } else if (reply.delayMs == 0) {
            pending->ready = true;
        } else if (reply.delayMs > 0) {
            // The socket is the timer's context, so the timer is dropped if the socket is
            // destroyed first.
            QTimer::singleShot(reply.delayMs, socket, [this, socket, pending] {
                pending->ready = true;
                flush(socket);
            });
        }
    }
    flush(socket);
}

void TestHttpServer::flush(QTcpSocket* socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    std::shared_ptr<Connection> conn = *it;
    // Writing stops at the first entry not yet ready, which keeps replies in request order.
    while (!conn->pending.isEmpty() && conn->pending.first()->ready) {
        const auto p = conn->pending.takeFirst();
        socket->write(p->bytes);
        if (p->close) {
            // Entries after a closing reply are never written.
            socket->disconnectFromHost();
            return;
        }
    }
}

// A handler that returns nullopt falls through. An empty path queue falls through to the fixed
// route, and only then does the global queue give its next reply.
TestHttpServer::Reply TestHttpServer::replyFor(const Request& request)
{
    if (m_handler) {
        if (std::optional<Reply> r = m_handler(request))
            return *r;
    }
    if (auto q = m_pathQueues.find(request.path); q != m_pathQueues.end() && !q->isEmpty())
        return q->dequeue();
    if (auto r = m_routes.constFind(request.path); r != m_routes.constEnd())
        return *r;
    if (!m_queue.isEmpty())
        return m_queue.dequeue();
    return m_default;
}
