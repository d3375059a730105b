#include "body_cap_server.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#if QT_CONFIG(ssl)
#include <QSslSocket>
#endif

#include <sys/resource.h>

#include <utility>

namespace {

constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
constexpr qint64 kMaxDrainBytes = 64LL * 1024 * 1024;
constexpr qint64 kDrainReadBuffer = 64 * 1024;
// What a socket buffers at most: a whole header, or a slice of a body.
constexpr qint64 kReadStep = BodyCapServer::kBodyStep;
static_assert(kReadStep > kMaxHeaderBytes + 4);

// A counter that orders connections by their last activity (two events
// of the same millisecond keep their order); per thread, as each serving
// thread has its own listener.
qint64 activityTick()
{
    thread_local qint64 tick = 0;
    return ++tick;
}

// Open connections at most: below the descriptor limit, leaving room for
// the database, files and the listening socket.
int defaultConnectionCap()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1000;
    const qint64 soft = qint64(limit.rlim_cur);
    return int(qBound<qint64>(16, soft - qMax<qint64>(64, soft / 16), 1000000LL));
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 503:
        return "Service Unavailable";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Error";
    }
}

// White space Qt's parser skips before a request line.
bool isBlank(char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t' || c == '\v'; }

// Where a header ends (past its blank line) in `text`, looking from `from`
// on, or -1: CRLF CRLF, and LF LF and the mixed forms, as Qt's parser takes
// them, so both see the same end.
qsizetype headerEnd(const QByteArray& text, qsizetype from)
{
    for (qsizetype i = text.indexOf('\n', from); i >= 0; i = text.indexOf('\n', i + 1)) {
        if (i + 1 < text.size() && text.at(i + 1) == '\n')
            return i + 2;
        if (i + 2 < text.size() && text.at(i + 1) == '\r' && text.at(i + 2) == '\n')
            return i + 3;
    }
    return -1;
}

} // namespace

// Follows the byte stream of one connection. Each request header is read by
// the gate inside a read transaction of the socket, so Qt's parser sees none
// of it until the header is whole and decided: a refused request never
// reaches Qt; a request Qt serves is given back to the stream (the
// transaction is rolled back) before Qt's handler runs; a request the front
// reads itself leaves the stream (the transaction is committed) and the gate
// reads its body next, so Qt's parser never sees those bytes either. A header
// is read only once Qt has taken every byte before it. The gate is connected
// to readyRead before Qt's handler and after it.
//
// The socket buffers at most `kReadStep` bytes, so one step of the event loop
// moves a bounded slice of a body; the limit is lifted while Qt's parser
// receives a body (it keeps the request in its own read transaction until the
// request is whole) and on a WebSocket.
//
// Positions are counted from the start of the stream: `m_received` bytes have
// arrived so far, and all but what is still buffered have been read.
class ConnectionGate : public QObject {
public:
    ConnectionGate(QTcpSocket* socket, BodyCapServer* server)
        : QObject(socket)
        , m_socket(socket)
        , m_server(server)
    {
        connect(socket, &QIODevice::readyRead, this, &ConnectionGate::beforeParser);
        connect(socket, &QIODevice::bytesWritten, this, [this] { m_lastActive = activityTick(); });
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::CoarseTimer);
        connect(&m_timer, &QTimer::timeout, this, &ConnectionGate::timedOut);
        server->m_gates.insert(this);
        m_lastActive = activityTick();
        socket->setReadBufferSize(kReadStep);
        // A new connection owes its first header within the header time.
        wait(Wait::Header, server->m_config.headerTimeoutMs);
    }

    // The connection may make room for a new one: it is not a WebSocket and
    // is not receiving a body.
    bool evictable() const
    {
        return m_mode == Mode::Tracking && !m_qtBody && (m_wait == Wait::Idle || m_wait == Wait::Header);
    }
    qint64 lastActive() const { return m_lastActive; }
    void drop()
    {
        forget();
        m_socket->abort();
    }

    // Connected after Qt's handler, which may leave bytes for a later round.
    void attachAfterParser() { connect(m_socket, &QIODevice::readyRead, this, &ConnectionGate::afterParser); }

    ~ConnectionGate() override
    {
        if (m_mode == Mode::Draining && m_server)
            --m_server->m_draining;
        forget();
    }

private:
    enum class Mode {
        Tracking, // reading headers; Qt's parser takes the requests it serves
        Reading, // reading the body of a request the front answers
        Passive,
        Draining
    };

    struct Refusal {
        int status = 0;
        QByteArray body;
        qint64 endOffset = 0; // stream position where the refused request ends
        QString outcome;
        QString route;
    };

    enum class Wait {
        None, // a request is being answered
        Header,
        Body,
        Idle,
    };

    // Stream position of the first byte nobody has read yet.
    qint64 position() const { return m_received - m_socket->bytesAvailable(); }
    // Qt's parser has not taken all of the request handed to it.
    bool qtBusy() const { return position() < m_qtEnd; }

    void wait(Wait what, qint64 ms)
    {
        m_wait = what;
        if (what == Wait::None) {
            m_timer.stop();
            return;
        }
        m_timer.start(int(qMin<qint64>(ms, std::numeric_limits<int>::max())));
    }

    // Holds `length` bytes of the body budget; false when it would pass it.
    bool reserve(qint64 length)
    {
        if (length <= 0)
            return true;
        if (m_server->m_bodyBytes + length > m_server->m_config.bodyBudget)
            return false;
        m_reserved = length;
        m_server->m_bodyBytes += length;
        const BodyCapServer::Config& config = m_server->m_config;
        wait(Wait::Body, config.headerTimeoutMs + length * 1000 / qMax<qint64>(1, config.minBodyRate));
        return true;
    }

    // The body budget this connection holds, given back.
    void release()
    {
        if (m_server)
            m_server->m_bodyBytes -= m_reserved;
        m_reserved = 0;
    }

    // Leaves the server's books: budget and connection count.
    void forget()
    {
        release();
        if (m_server)
            m_server->m_gates.remove(this);
    }

    void timedOut()
    {
        if (m_mode == Mode::Passive || m_mode == Mode::Draining)
            return;
        if (m_server && m_server->m_config.logRefusal)
            m_server->m_config.logRefusal(QStringLiteral("http"), 408,
                                          m_wait == Wait::Idle       ? QStringLiteral("idle_timeout")
                                              : m_wait == Wait::Body ? QStringLiteral("body_timeout")
                                                                     : QStringLiteral("header_timeout"));
        drop();
    }

    void beforeParser()
    {
        if (m_mode == Mode::Draining) {
            drain();
            return;
        }
        if (m_mode == Mode::Passive)
            return;
        m_lastActive = activityTick();
        m_received += qMax<qint64>(0, m_socket->bytesAvailable() - m_unread);
        if (m_qtBody && m_received >= m_qtEnd) {
            // The whole body is here: the parser keeps it until the answer,
            // then it is gone.
            m_qtBody = false;
            release();
            wait(Wait::None, 0);
        }
        advance();
    }

    void afterParser()
    {
        if (m_mode == Mode::Draining || m_mode == Mode::Passive)
            return;
        // Qt's parser may have finished its request: what follows is read now.
        advance();
        if (m_mode == Mode::Draining || m_mode == Mode::Passive)
            return;
        // Nothing half-received: the connection waits for its next request.
        if (m_mode == Mode::Tracking && !m_holding && !m_qtBody)
            wait(Wait::Idle, m_server->m_config.idleTimeoutMs);
        m_socket->setReadBufferSize(m_qtBody ? 0 : kReadStep);
        m_unread = m_socket->bytesAvailable();
    }

    // Reads whatever the stream holds for the gate: headers at its front
    // while Qt's parser has nothing left to take, and bodies the front reads.
    void advance()
    {
        while (true) {
            if (m_mode == Mode::Reading) {
                if (!readBody())
                    return;
            } else if (m_mode != Mode::Tracking || qtBusy() || m_socket->bytesAvailable() == 0 || !readHeader()) {
                return;
            }
        }
    }

    // Reads header bytes at the front of the stream; true once a header is
    // whole and decided.
    bool readHeader()
    {
        if (!m_holding) {
            // Qt's parser is between requests: a read transaction still open
            // is one its handler started on an empty buffer.
            if (m_socket->isTransactionStarted())
                m_socket->commitTransaction();
            // White space between requests is tolerated and dropped, as by
            // the parser: the request line starts where Qt's would.
            qsizetype blank = 0;
            do {
                const QByteArray lead = m_socket->peek(qMin<qint64>(m_socket->bytesAvailable(), 1024));
                blank = 0;
                while (blank < lead.size() && isBlank(lead.at(blank)))
                    ++blank;
                m_socket->skip(blank);
                if (blank < lead.size())
                    break;
            } while (blank > 0);
            if (m_socket->bytesAvailable() == 0)
                return false;
            m_socket->startTransaction();
            m_holding = true;
            if (m_wait == Wait::Idle)
                wait(Wait::Header, m_server->m_config.headerTimeoutMs);
        }
        const QByteArray chunk =
            m_socket->peek(qMin<qint64>(m_socket->bytesAvailable(), kMaxHeaderBytes + 1 - m_header.size()));
        // The blank line may straddle two reads.
        const qsizetype from = qMax<qsizetype>(0, m_header.size() - 2);
        const qsizetype before = m_header.size();
        m_header += chunk;
        const qsizetype end = headerEnd(m_header, from);
        if (end < 0) {
            m_socket->skip(chunk.size());
            if (m_header.size() > kMaxHeaderBytes)
                refuse({431, R"({"message":"header_too_large"})", 0, QStringLiteral("header_too_large"),
                        QStringLiteral("http")});
            return false;
        }
        m_header.truncate(end);
        m_socket->skip(m_header.size() - before);
        m_bodyStart = position();
        checkHeader();
        m_header.clear();
        return m_mode != Mode::Draining;
    }

    // Hands the header back to the stream for Qt's parser.
    void giveBack()
    {
        m_socket->rollbackTransaction();
        m_holding = false;
    }

    void checkHeader()
    {
        const QList<QByteArray> lines = m_header.split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        const QByteArray method = requestLine.value(0);
        const QByteArray target = requestLine.value(1);
        qint64 contentLength = 0;
        bool haveLength = false;
        bool chunked = false;
        bool upgrade = false;
        bool expectContinue = false;
        QByteArray apikey;
        QByteArray bearer;
        QList<QPair<QByteArray, QByteArray>> headers;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            const QByteArray name = headers.constLast().first.toLower();
            const QByteArray& value = headers.constLast().second;
            if (name == "content-length") {
                bool ok = false;
                const qint64 length = value.toLongLong(&ok);
                if (!ok || length < 0 || (haveLength && length != contentLength)) {
                    refuse({400, R"({"message":"bad_request"})", 0, QStringLiteral("bad_request"),
                            QStringLiteral("http")});
                    return;
                }
                contentLength = length;
                haveLength = true;
            } else if (name == "transfer-encoding") {
                chunked = true;
            } else if (name == "upgrade") {
                upgrade = value.toLower().contains("websocket");
            } else if (name == "expect") {
                expectContinue = value.compare("100-continue", Qt::CaseInsensitive) == 0;
            } else if (name == "apikey") {
                apikey = value;
            } else if (name == "authorization" && value.startsWith("Bearer ")) {
                bearer = value.mid(7).trimmed();
            }
        }
        const BodyCapServer::Config& config = m_server->m_config;
        const QByteArray& key = config.anonKey;
        const QUrl url = QUrl::fromEncoded(target);
        const QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();

        if (upgrade) {
            if (path != config.webSocketPath) {
                refuse({404, R"({"message":"not_found"})", 0, QStringLiteral("not_found"), QStringLiteral("realtime")});
                return;
            }
            if (QUrlQuery(url).queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded).toUtf8() != key) {
                refuse({401, R"({"success":false,"message":"invalid_api_key"})", 0, QStringLiteral("invalid_api_key"),
                        QStringLiteral("realtime")});
                return;
            }
            // From here on the stream belongs to the WebSocket, which keeps
            // its own heartbeat and reads frames of its own size.
            giveBack();
            m_socket->setReadBufferSize(0);
            m_mode = Mode::Passive;
            wait(Wait::None, 0);
            return;
        }
        // A body of unknown length could not be capped before it is buffered.
        if (chunked) {
            refuse({411, R"({"message":"length_required"})", 0, QStringLiteral("length_required"),
                    QStringLiteral("http")});
            return;
        }
        const bool function = path.startsWith("/functions/v1/");
        const bool rest = path.startsWith("/rest/v1/");
        const QString route = function ? QStringLiteral("function")
            : rest                     ? QStringLiteral("rest")
                                       : QStringLiteral("other");
        const qint64 cap = config.maxBodyFor ? config.maxBodyFor(path) : config.maxBody;
        if (contentLength > cap) {
            Refusal refusal{function ? 200 : 413, R"({"success":false,"message":"too_large"})",
                            m_bodyStart + contentLength, QStringLiteral("too_large"), route};
            if ((function || rest) && apikey != key && bearer != key)
                refusal = {401, R"({"success":false,"message":"invalid_api_key"})", refusal.endOffset,
                           QStringLiteral("invalid_api_key"), route};
            refuse(refusal);
            return;
        }
        std::optional<QString> frontName;
        if (config.readsBody && config.answer)
            frontName = config.readsBody(path);
        const bool front = frontName.has_value();
        // Bodies still to come hold the budget until they are whole: too many
        // on their way at once, and this one is refused rather than buffered.
        const qint64 toCome = front ? contentLength : qMax<qint64>(0, m_bodyStart + contentLength - m_received);
        if (!reserve(toCome)) {
            refuse({function ? 200 : 503, R"({"success":false,"message":"server_busy"})", m_bodyStart + contentLength,
                    QStringLiteral("server_busy"), route});
            return;
        }
        if (front) {
            // The header leaves the stream; the body is read into one buffer
            // of its declared length (its pages are touched as it arrives).
            m_socket->commitTransaction();
            m_holding = false;
            m_request = {method, target, std::move(headers), QByteArray(), std::move(*frontName)};
            m_request.body.resize(contentLength);
            m_bodyRead = 0;
            if (expectContinue && contentLength > 0)
                m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            m_mode = Mode::Reading;
            if (contentLength == 0)
                wait(Wait::None, 0);
            return;
        }
        giveBack();
        m_qtEnd = m_bodyStart + contentLength;
        m_qtBody = toCome > 0;
        if (m_qtBody)
            m_socket->setReadBufferSize(0);
        else
            wait(Wait::None, 0);
    }

    // Takes what has arrived of a body the front reads; true once the
    // request is whole and handed to its handler.
    bool readBody()
    {
        // Qt's handler, which found nothing to parse, may have opened a read
        // transaction: what is read here must not be kept for it.
        if (m_socket->isTransactionStarted())
            m_socket->commitTransaction();
        QByteArray& body = m_request.body;
        const qint64 step = qMin(m_socket->bytesAvailable(), body.size() - m_bodyRead);
        if (step > 0) {
            const qint64 read = m_socket->read(body.data() + m_bodyRead, step);
            if (read > 0) {
                m_bodyRead += read;
                m_server->m_largestBodyStep = qMax(m_server->m_largestBodyStep, read);
            }
        }
        if (m_bodyRead < body.size())
            return false;
        release();
        m_mode = Mode::Tracking;
        wait(Wait::None, 0);
        ++m_server->m_requestsRead;
        const BodyCapServer::Request request = std::exchange(m_request, {});
        const QPointer<ConnectionGate> alive(this);
        m_server->m_config.answer(request, m_socket);
        return alive && m_mode == Mode::Tracking;
    }

    // Answers at once and from then on discards what the client still sends
    // (up to the end of the refused request) without keeping it, then closes.
    void refuse(const Refusal& refusal)
    {
        release();
        m_timer.stop();
        m_mode = Mode::Draining;
        ++m_server->m_draining;
        if (m_server->m_config.logRefusal)
            m_server->m_config.logRefusal(refusal.route, refusal.status, refusal.outcome);
        const qint64 consumed = position();
        // Qt's handler gets nothing more from this connection.
        m_socket->disconnect(SIGNAL(readyRead()));
        connect(m_socket, &QIODevice::readyRead, this, &ConnectionGate::drain);
        if (m_socket->isTransactionStarted())
            m_socket->commitTransaction();
        m_holding = false;
        m_socket->setReadBufferSize(kDrainReadBuffer);

        m_socket->write(BodyCapServer::response(refusal.status, "application/json", refusal.body, true));
        m_drainLeft = qMin(refusal.endOffset - consumed, kMaxDrainBytes);
        QPointer<QTcpSocket> socket(m_socket);
        QTimer::singleShot(30000, m_socket, [socket] {
            if (socket)
                socket->abort();
        });
        drain();
    }

    void drain()
    {
        char buffer[16384];
        while (m_socket->bytesAvailable() > 0) {
            const qint64 n = m_socket->read(buffer, sizeof buffer);
            if (n <= 0)
                break;
            m_drainLeft -= n;
        }
        if (m_drainLeft <= 0 && m_socket->state() == QAbstractSocket::ConnectedState)
            m_socket->disconnectFromHost();
    }

    QTcpSocket* m_socket;
    QPointer<BodyCapServer> m_server;
    QTimer m_timer;
    Wait m_wait = Wait::None;
    qint64 m_reserved = 0;
    qint64 m_lastActive = 0;
    Mode m_mode = Mode::Tracking;
    QByteArray m_header;
    bool m_holding = false; // a header is held in the gate's read transaction
    qint64 m_qtEnd = 0; // stream position where the request handed to Qt ends
    bool m_qtBody = false; // the body of that request is still arriving
    BodyCapServer::Request m_request; // the request the front reads
    qint64 m_bodyRead = 0;
    qint64 m_unread = 0; // bytes left buffered after the last round
    qint64 m_received = 0; // bytes that have arrived on the connection
    qint64 m_bodyStart = 0;
    qint64 m_drainLeft = 0;
};

BodyCapServer::BodyCapServer(Config config, QObject* parent)
    : QTcpServer(parent)
    , m_config(std::move(config))
    , m_maxConnections(m_config.maxConnections > 0 ? m_config.maxConnections : defaultConnectionCap())
{
}

QByteArray BodyCapServer::response(int status, const QByteArray& contentType, const QByteArray& body, bool close)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\nContent-Type: " + contentType
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + (close ? "\r\nConnection: close" : "") + "\r\n\r\n"
        + body;
}

bool BodyCapServer::dropOldestIdle()
{
    ConnectionGate* oldest = nullptr;
    for (ConnectionGate* gate : std::as_const(m_gates)) {
        if (gate->evictable() && (!oldest || gate->lastActive() < oldest->lastActive()))
            oldest = gate;
    }
    if (!oldest)
        return false;
    if (m_config.logRefusal)
        m_config.logRefusal(QStringLiteral("http"), 503, QStringLiteral("connection_dropped"));
    oldest->drop();
    return true;
}

#if QT_CONFIG(ssl)
void BodyCapServer::setTls(const QSslConfiguration& configuration)
{
    m_tls = true;
    m_tlsConfiguration = configuration;
}
#endif

void BodyCapServer::incomingConnection(qintptr descriptor)
{
    QTcpSocket* socket = nullptr;
#if QT_CONFIG(ssl)
    if (m_tls) {
        auto* ssl = new QSslSocket(this);
        ssl->setSslConfiguration(m_tlsConfiguration);
        socket = ssl;
    }
#endif
    if (!socket)
        socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // At the cap, the least recently active idle connection makes room;
    // when every connection is busy, the new one is closed at once.
    if (m_gates.size() >= m_maxConnections && !dropOldestIdle()) {
        if (m_config.logRefusal)
            m_config.logRefusal(QStringLiteral("http"), 503, QStringLiteral("too_many_connections"));
        socket->abort();
        delete socket;
        return;
    }
#if QT_CONFIG(ssl)
    if (m_tls)
        static_cast<QSslSocket*>(socket)->startServerEncryption();
#endif
    auto* gate = new ConnectionGate(socket, this);
    addPendingConnection(socket); // Qt's HTTP server takes it here and connects its handler
    gate->attachAfterParser();
}
