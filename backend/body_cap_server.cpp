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

namespace {

constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
constexpr qint64 kMaxDrainBytes = 64LL * 1024 * 1024;
constexpr qint64 kDrainReadBuffer = 64 * 1024;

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

} // namespace

// Follows the byte stream of one connection: it reads each request header as
// it arrives (peeking, so Qt's parser still receives every byte) and skips
// over bodies by their declared length. It is connected to readyRead before
// Qt's own handler, so a refused request never reaches that handler.
// Positions are counted from the start of the stream: `m_received` bytes have
// arrived so far, and the parser has taken all but what is still buffered.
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
        // A new connection owes its first header within the header time.
        wait(Wait::Header, server->m_config.headerTimeoutMs);
    }

    // The connection may make room for a new one: it is not a WebSocket and
    // is not receiving a body.
    bool evictable() const
    {
        return m_mode == Mode::Tracking && m_bodyLeft == 0 && (m_wait == Wait::Idle || m_wait == Wait::Header);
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
        Tracking,
        Passive,
        RefusalPending,
        Draining
    };

    struct Refusal {
        int status = 0;
        QByteArray body;
        qint64 endOffset = 0; // stream position where the refused request ends
        QString outcome;
        QString route;
    };

    qint64 consumedByParser() const { return m_received - m_socket->bytesAvailable(); }

    enum class Wait {
        None, // a request is being answered
        Header,
        Body,
        Idle,
    };

    void wait(Wait what, qint64 ms)
    {
        m_wait = what;
        if (what == Wait::None) {
            m_timer.stop();
            return;
        }
        m_timer.start(int(qMin<qint64>(ms, std::numeric_limits<int>::max())));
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
        const qint64 available = m_socket->bytesAvailable();
        qint64 pos = qMin(m_unread, available);
        m_received += available - pos;
        if (m_mode != Mode::Tracking)
            return;
        const qint64 base = m_received - available; // stream position of buffered byte 0
        QByteArray chunk;
        while (pos < available && m_mode == Mode::Tracking) {
            if (m_bodyLeft > 0) {
                const qint64 take = qMin(m_bodyLeft, available - pos);
                m_bodyLeft -= take;
                pos += take;
                if (m_bodyLeft == 0) {
                    // The whole body is here: the parser keeps it until the
                    // answer, then it is gone.
                    release();
                    wait(Wait::None, 0);
                }
                continue;
            }
            if (chunk.isNull())
                chunk = m_socket->peek(available);
            while (pos < available && m_bodyLeft == 0 && m_mode == Mode::Tracking) {
                const char c = chunk.at(pos++);
                // Empty lines between requests are tolerated, as by the parser.
                if (m_header.isEmpty() && (c == '\r' || c == '\n'))
                    continue;
                if (m_header.isEmpty()) {
                    m_headerStart = base + pos - 1;
                    if (m_wait == Wait::Idle)
                        wait(Wait::Header, m_server->m_config.headerTimeoutMs);
                }
                m_header.append(c);
                if (m_header.endsWith("\r\n\r\n")) {
                    m_bodyStart = base + pos;
                    checkHeader();
                    m_header.clear();
                } else if (m_header.size() > kMaxHeaderBytes) {
                    refuse({431, R"({"message":"header_too_large"})", 0, QStringLiteral("header_too_large"),
                            QStringLiteral("http")});
                }
            }
        }
    }

    void afterParser()
    {
        m_unread = m_socket->bytesAvailable();
        // Nothing half-received: the connection waits for its next request.
        if (m_mode == Mode::Tracking && m_header.isEmpty() && m_bodyLeft == 0)
            wait(Wait::Idle, m_server->m_config.idleTimeoutMs);
        // The parser answers one request per round; once it has taken every
        // request before the refused one, the refusal goes out.
        if (m_mode == Mode::RefusalPending && consumedByParser() >= m_headerStart) {
            m_mode = Mode::Tracking;
            refuse(m_pending);
        }
    }

    void checkHeader()
    {
        const QList<QByteArray> lines = m_header.split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        const QByteArray target = requestLine.value(1);
        qint64 contentLength = 0;
        bool haveLength = false;
        bool chunked = false;
        bool upgrade = false;
        QByteArray apikey;
        QByteArray bearer;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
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
            } else if (name == "apikey") {
                apikey = value;
            } else if (name == "authorization" && value.startsWith("Bearer ")) {
                bearer = value.mid(7).trimmed();
            }
        }
        const QByteArray& key = m_server->m_config.anonKey;
        const QUrl url = QUrl::fromEncoded(target);
        const QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();

        if (upgrade) {
            if (path != m_server->m_config.webSocketPath) {
                refuse({404, R"({"message":"not_found"})", 0, QStringLiteral("not_found"), QStringLiteral("realtime")});
                return;
            }
            if (QUrlQuery(url).queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded).toUtf8() != key) {
                refuse({401, R"({"success":false,"message":"invalid_api_key"})", 0, QStringLiteral("invalid_api_key"),
                        QStringLiteral("realtime")});
                return;
            }
            // From here on the stream belongs to the WebSocket, which keeps
            // its own heartbeat.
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
        const qint64 cap =
            m_server->m_config.maxBodyFor ? m_server->m_config.maxBodyFor(path) : m_server->m_config.maxBody;
        if (contentLength <= cap && contentLength > 0
            && m_server->m_bodyBytes + contentLength > m_server->m_config.bodyBudget) {
            // Too many bodies on their way at once: this one is refused
            // rather than buffered.
            const QString route = function ? QStringLiteral("function")
                : rest                     ? QStringLiteral("rest")
                                           : QStringLiteral("other");
            refuse({function ? 200 : 503, R"({"success":false,"message":"server_busy"})", m_bodyStart + contentLength,
                    QStringLiteral("server_busy"), route});
            return;
        }
        if (contentLength <= cap) {
            m_bodyLeft = contentLength;
            if (contentLength > 0) {
                m_reserved = contentLength;
                m_server->m_bodyBytes += contentLength;
                const BodyCapServer::Config& config = m_server->m_config;
                wait(Wait::Body, config.headerTimeoutMs + contentLength * 1000 / qMax<qint64>(1, config.minBodyRate));
            } else {
                wait(Wait::None, 0);
            }
            return;
        }
        const QString route = function ? QStringLiteral("function")
            : rest                     ? QStringLiteral("rest")
                                       : QStringLiteral("other");
        Refusal refusal{function ? 200 : 413, R"({"success":false,"message":"too_large"})", m_bodyStart + contentLength,
                        QStringLiteral("too_large"), route};
        if ((function || rest) && apikey != key && bearer != key)
            refusal = {401, R"({"success":false,"message":"invalid_api_key"})", refusal.endOffset,
                       QStringLiteral("invalid_api_key"), route};
        // Earlier pipelined requests still buffered are answered first: the
        // parser may take them (it cannot complete the refused request, whose
        // body has not all arrived), and the refusal follows.
        if (m_headerStart > consumedByParser() && m_received < refusal.endOffset) {
            m_pending = refusal;
            m_mode = Mode::RefusalPending;
            return;
        }
        refuse(refusal);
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
        const qint64 consumed = consumedByParser();
        // Qt's handler gets nothing more from this connection.
        m_socket->disconnect(SIGNAL(readyRead()));
        connect(m_socket, &QIODevice::readyRead, this, &ConnectionGate::drain);
        if (m_socket->isTransactionStarted())
            m_socket->commitTransaction();
        m_socket->setReadBufferSize(kDrainReadBuffer);

        QByteArray response =
            "HTTP/1.1 " + QByteArray::number(refusal.status) + ' ' + reasonPhrase(refusal.status) + "\r\n";
        response += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(refusal.body.size())
            + "\r\nConnection: close\r\n\r\n" + refusal.body;
        m_socket->write(response);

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
    qint64 m_bodyLeft = 0;
    qint64 m_unread = 0; // bytes the parser left buffered after its last round
    qint64 m_received = 0; // bytes that have arrived on the connection
    qint64 m_headerStart = 0;
    qint64 m_bodyStart = 0;
    qint64 m_drainLeft = 0;
    Refusal m_pending;
};

BodyCapServer::BodyCapServer(Config config, QObject* parent)
    : QTcpServer(parent)
    , m_config(std::move(config))
    , m_maxConnections(m_config.maxConnections > 0 ? m_config.maxConnections : defaultConnectionCap())
{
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
