#include "front/body_cap_server.h"

#include "front/client_ledger.h"
#include "front/http_head.h"
#include "front/serving_time.h"
#include "request_limits.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTimer>

#if QT_CONFIG(ssl)
#include <QSslSocket>
#endif

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <utility>

namespace {

constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
constexpr qint64 kMaxDrainBytes = 64LL * 1024 * 1024;
constexpr qint64 kDrainReadBuffer = 64 * 1024;
// Connections refused as the server is full that are read to their end
// before they close: one an address, so many a front.
constexpr int kLingeringPerAddress = 1;
constexpr int kLingeringPerFront = 64;
// How often connections waiting for room look for it (they also do as soon
// as a connection closes).
constexpr int kArrivalCheckMs = 50;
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
// A body the front reads that finds no room in the budget waits: the bytes
// the socket has buffered are skipped inside a read transaction of the gate,
// so Qt's parser sees none of them, and they stay in the socket's buffer,
// which, full, reads no more from the network; once the body is let in the
// transaction is rolled back and the body read.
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
        connect(socket, &QIODevice::bytesWritten, this, [this] { noteActive(); });
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::CoarseTimer);
        connect(&m_timer, &QTimer::timeout, this, &ConnectionGate::timedOut);
        server->m_gates.insert(this);
        noteActive();
        socket->setReadBufferSize(kReadStep);
        // Serving time is booked to the peer until a request names its
        // client (a trusted proxy's connections carry many).
        const QHostAddress peer = socket->peerAddress();
        m_proxy = server->m_config.proxyPeer && server->m_config.proxyPeer(peer);
        if (!m_proxy)
            m_servingKey = ClientLedger::keyOf(peer.toString());
        m_pauseTimer.setSingleShot(true);
        connect(&m_pauseTimer, &QTimer::timeout, this, &ConnectionGate::resumeReading);
        // A new connection owes its first header within the header time.
        wait(Wait::Header, server->m_config.headerTimeoutMs);
    }

    // The connection may make room for a new one: it is not a WebSocket, it
    // has no request begun (none of a header has arrived, nor been put
    // aside while its client waits for its serving time: closing it would
    // cut that request off without an answer), and it is not receiving a
    // body or has not been let in with the one it has announced (it holds
    // nothing of the budget).
    bool evictable() const
    {
        if (m_mode == Mode::Reading)
            return !m_admitted;
        return m_mode == Mode::Tracking && !m_qtBody && (m_wait == Wait::Idle || m_wait == Wait::Header) && !m_holding
            && m_skipped == 0 && m_socket->bytesAvailable() == 0;
    }
    // An evictable connection idle for the ledger's idle time: only such a
    // one gives way. One just accepted, or that has just carried a request,
    // is likely about to carry one (a client sends its request as it
    // connects, and the next on a kept-alive connection soon after the
    // last).
    bool idleFor(qint64 nowMs) const { return evictable() && nowMs - m_lastActiveMs >= ClientLedger::idleAfterMs; }
    bool receivingBody() const { return m_mode == Mode::Reading || m_qtBody; }
    bool leadWaiting() const { return m_leadWaiting; }
    qint64 lastActive() const { return m_lastActive; }
    void drop()
    {
        forget();
        m_socket->abort();
    }

    // The connection's count in the ledger under its peer's key, given back
    // when the gate goes.
    void countConnection(ClientLedger::Hold hold, const QString& key)
    {
        m_connection = std::move(hold);
        m_peerKey = key;
    }
    // The peer's key (a trusted proxy's connections share the proxy's), and
    // the ledger key the connection is counted under (empty: not counted).
    const QString& peerKey() const { return m_peerKey; }
    QString countedKey() const { return m_connection ? m_peerKey : QString(); }

    // Connected after Qt's handler, which may leave bytes for a later round.
    void attachAfterParser() { connect(m_socket, &QIODevice::readyRead, this, &ConnectionGate::afterParser); }

    // A connection past its address's rate of new connections, or of an
    // address that has spent its serving time: nothing of it is read until
    // the next second.
    void startPaused() { pauseReading(); }

    // Room may have been made: a waiting body tries again.
    void resume()
    {
        if (!m_waitingForRoom)
            return;
        m_waitingForRoom = false;
        const servingtime::Stretch serving(m_servingKey);
        advance();
        // What is left buffered now counts as seen on the next round.
        m_unread = m_socket->bytesAvailable();
    }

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
        Room, // a body waits to be let in
        Idle,
    };

    void noteActive()
    {
        m_lastActive = activityTick();
        m_lastActiveMs = ClientLedger::steadyMs();
    }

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

    // A body of `length` bytes is announced: it is booked to its client
    // address and must start within the grace.
    void beginBody(qint64 length)
    {
        m_bodyLength = length;
        m_graceMs = BodyCapServer::bodyGraceMs;
        startBodyClock();
    }

    // The client a request comes from: its body and serving time are booked
    // to it.
    void noteClient(const QList<QPair<QByteArray, QByteArray>>& headers)
    {
        const BodyCapServer::Config& config = m_server->m_config;
        m_address = config.clientAddress ? config.clientAddress(m_socket->peerAddress(), headers)
                                         : m_socket->peerAddress().toString();
        m_ledgerKey = ClientLedger::keyOf(m_address);
        m_servingKey = m_ledgerKey;
    }

    // The body's time starts (again): it must have started within the
    // grace, and then gain the grace's worth at the minimum rate in each
    // stretch of the grace's length (or its rest).
    void startBodyClock()
    {
        m_bodyClock.start();
        m_windowFrom = 0;
        m_windowDue = m_graceMs;
        m_started = false;
        wait(Wait::Body, m_bookedLarge ? qMin(m_graceMs, BodyCapServer::largeBodyLimitMs) : m_graceMs);
    }

    // The length this body would book now: the small size while its lead is
    // read, its whole length otherwise.
    qint64 wantedBooking() const
    {
        const qint64 small = m_server->m_config.smallBody;
        return m_lead == Lead::Reading ? qMin(m_bodyLength, small) : m_bodyLength;
    }

public:
    // Waiting for room with a length above the small size.
    bool wantsLarge() const { return m_waitingForRoom && wantedBooking() > m_server->m_config.smallBody; }
    // Waiting for its own address's bodies to end, whatever room is made:
    // its address holds its share of bodies in flight.
    bool waitsForItsOwn() const
    {
        const qint64 address = ClientLedger::process().held(m_ledgerKey, ClientLedger::Resource::BodyBytes);
        return address > 0
            && address + wantedBooking() > ClientLedger::limit(ClientLedger::Resource::BodyBytes).perAddress;
    }
    // Let in with a length above the small size, from `address`.
    bool holdsLarge() const { return m_admitted && m_bookedLarge; }
    qint64 waitSeq() const { return m_waitSeq; }
    const QString& address() const { return m_address; }
    const QString& ledgerKey() const { return m_ledgerKey; }
    qint64 booked() const { return m_booked; }
    bool admitted() const { return m_admitted; }
    // The rate a body let in arrives at: what has arrived of it over the
    // time since it was let in (so a body that holds long for little has a
    // low rate).
    qint64 arrivalRate() const { return bodyArrived() * 1000 / qMax<qint64>(1, m_bodyClock.elapsed()); }
    qint64 admittedTick() const { return m_admittedTick; }
    // Ended to make room for another address's body: told so, and closed.
    void preempt()
    {
        ++m_server->m_preempted;
        refuse({200, R"({"success":false,"message":"server_busy"})", m_bodyStart + m_bodyLength,
                QStringLiteral("server_busy"), QStringLiteral("function")});
    }

private:

    // Lets the body in when the budget has room for its whole length: it
    // holds that until it is whole, and its clock starts again.
    bool admit()
    {
        const BodyCapServer::Config& config = m_server->m_config;
        const qint64 length = wantedBooking();
        const bool large = length > config.smallBody;
        // The address's share of bodies in flight is the process's ledger's
        // (one body whatever its length when it holds none).
        ClientLedger& ledger = ClientLedger::process();
        const ClientLedger::Limit bound = ClientLedger::limit(ClientLedger::Resource::BodyBytes);
        const qint64 address = ledger.held(m_ledgerKey, ClientLedger::Resource::BodyBytes);
        const bool oneBody = address == 0 && length > bound.perAddress;
        if (address > 0 && address + length > bound.perAddress)
            return false;
        if (oneBody && ledger.total(ClientLedger::Resource::BodyBytes) + length > bound.process)
            return false;
        if (large ? !m_server->roomForLarge(this, m_address, length)
                  : m_server->m_bodyBytes + length > config.bodyBudget)
            return false;
        // The process's cap, shared fairly by the ledger (past it, an
        // address within its even share is let in and a slow body of the
        // address furthest above gives way, on whichever thread holds it).
        if (oneBody)
            ledger.force(m_ledgerKey, ClientLedger::Resource::BodyBytes, length);
        else if (!ledger.take(m_ledgerKey, ClientLedger::Resource::BodyBytes, length))
            return false;
        if (m_waitingForRoom) {
            m_server->m_waiting.removeOne(this);
            m_waitingForRoom = false;
        }
        m_admitted = true;
        m_waitSeq = 0;
        m_booked = length;
        m_bookedLarge = large;
        m_admittedTick = activityTick();
        m_server->m_bodyBytes += length;
        if (large) {
            m_server->m_largeBytes += length;
            m_server->noteLetIn(m_address);
            m_largeClock.start();
        }
        startBodyClock();
        return true;
    }

    // The body budget this connection holds, given back; a body that waited
    // to be let in waits no more.
    void release()
    {
        if (!m_server)
            return;
        if (m_waitingForRoom) {
            m_server->m_waiting.removeOne(this);
            m_waitingForRoom = false;
        }
        m_waitSeq = 0;
        if (!m_admitted)
            return;
        m_admitted = false;
        m_server->m_bodyBytes -= m_booked;
        ClientLedger::process().give(m_ledgerKey, ClientLedger::Resource::BodyBytes, m_booked);
        if (m_bookedLarge)
            m_server->m_largeBytes -= m_booked;
        m_booked = 0;
        m_bookedLarge = false;
        m_server->resumeWaitingSoon();
    }

    // Leaves the server's books: budget and connection count.
    void forget()
    {
        release();
        if (m_server && m_server->m_gates.remove(this))
            m_server->letArrivalsInSoon();
    }

    // Body bytes that have arrived, read or still buffered.
    qint64 bodyArrived() const
    {
        if (m_qtBody)
            return qMin(m_received, m_qtEnd) - m_bodyStart;
        return m_bodyRead + qMin(m_socket->bytesAvailable() + m_skipped, m_bodyLength - m_bodyRead);
    }

    // Whether the body has fallen behind; when it has not, the timer is set
    // for its next check. A body is behind when it has not started within
    // the grace, when it gained less than the grace's worth at the minimum
    // rate (or its rest) in a later stretch of the grace's length, or when a
    // body above the small size let in with its length is not whole within
    // `largeBodyLimitMs`.
    bool bodyBehind()
    {
        const qint64 elapsed = m_bodyClock.elapsed();
        const qint64 largeLeft =
            m_bookedLarge ? qint64(BodyCapServer::largeBodyLimitMs) - m_largeClock.elapsed() : qint64(1) << 40;
        if (largeLeft <= 0)
            return true;
        if (elapsed >= m_windowDue) {
            const qint64 arrived = m_admitted ? bodyArrived() : 0;
            const qint64 worth = m_server->m_config.minBodyRate * m_graceMs / 1000;
            const qint64 needed = m_started ? qMax<qint64>(1, qMin(worth, m_bodyLength - m_windowFrom)) : 1;
            if (arrived - m_windowFrom < needed)
                return true;
            m_started = true;
            m_windowFrom = arrived;
            m_windowDue = elapsed + m_graceMs;
        }
        wait(Wait::Body, qMax<qint64>(1, qMin(m_windowDue - elapsed, largeLeft)));
        return false;
    }

    void timedOut()
    {
        if (m_mode == Mode::Passive || m_mode == Mode::Draining)
            return;
        if (m_wait == Wait::Body && !bodyBehind())
            return;
        if (m_wait == Wait::Room) {
            refuse({200, R"({"success":false,"message":"server_busy"})", m_bodyStart + m_bodyLength,
                    QStringLiteral("server_busy"), QStringLiteral("function")});
            return;
        }
        if (m_wait == Wait::Body && m_server) {
            // The client is told its body came too slowly, so that it can
            // tell this from a network fault; then the connection closes.
            const bool function = m_mode == Mode::Reading;
            refuse({function ? 200 : 408,
                    function ? R"({"success":false,"message":"timeout"})" : R"({"message":"timeout"})",
                    m_bodyStart + m_bodyLength, QStringLiteral("body_timeout"),
                    function ? QStringLiteral("function") : QStringLiteral("http")});
            return;
        }
        if (m_server && m_server->m_config.logRefusal)
            m_server->m_config.logRefusal(QStringLiteral("http"), 408,
                                          m_wait == Wait::Idle ? QStringLiteral("idle_timeout")
                                                               : QStringLiteral("header_timeout"));
        drop();
    }

    void beforeParser()
    {
        if (m_mode == Mode::Draining) {
            // Dropping what a client still sends is its serving time too.
            const servingtime::Stretch serving(m_servingKey);
            drain();
            return;
        }
        if (m_mode == Mode::Passive)
            return;
        noteActive();
        m_received += qMax<qint64>(0, m_socket->bytesAvailable() - m_unread);
        if (m_paused) {
            // Waiting for its client's serving time: what arrives is put
            // aside unread, where Qt's parser does not see it either.
            m_skipped += m_socket->skip(m_socket->bytesAvailable());
            m_unread = 0;
            return;
        }
        m_servingClock.start();
        if (m_qtBody && !m_admitted && bodyArrived() > 0 && !admit()) {
            // Qt's parser keeps what arrives of its body: without room for
            // it, the request is refused.
            refuse({503, R"({"success":false,"message":"server_busy"})", m_qtEnd, QStringLiteral("server_busy"),
                    QStringLiteral("http")});
            return;
        }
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
        // The stretch since the bytes arrived, Qt's handler included, is
        // the client's.
        const QPointer<ConnectionGate> alive(this);
        const auto charge = qScopeGuard([this, alive] {
            if (alive)
                chargeServing();
        });
        if (m_mode == Mode::Draining || m_mode == Mode::Passive || m_paused)
            return;
        if (m_closeAfterQt && !m_qtBody && !qtBusy()) {
            // Qt's handler has answered a request that asked for the
            // connection to close.
            closeAfterAnswer();
            return;
        }
        // Qt's parser may have finished its request: what follows is read now.
        advance();
        if (!alive || m_mode == Mode::Draining || m_mode == Mode::Passive || m_paused)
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
            if (m_paused)
                return;
            if (mustPause()) {
                pauseReading();
                return;
            }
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
        const qsizetype end = httphead::headerEnd(m_header, from);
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
        const httphead::Head head = httphead::readHead(m_header);
        if (head.badLength) {
            refuse({400, R"({"message":"bad_request"})", 0, QStringLiteral("bad_request"), QStringLiteral("http")});
            return;
        }
        const QByteArray& method = head.method;
        const QByteArray& target = head.target;
        const QList<QPair<QByteArray, QByteArray>>& headers = head.headers;
        const qint64 contentLength = head.contentLength;
        const bool chunked = head.chunked;
        const bool upgrade = head.upgrade;
        const bool expectContinue = head.expectContinue;
        const QByteArray& apikey = head.apikey;
        const QByteArray& bearer = head.bearer;
        const BodyCapServer::Config& config = m_server->m_config;
        const QByteArray& key = config.anonKey;
        const QByteArray& path = head.path;

        if (upgrade) {
            if (path != config.webSocketPath) {
                refuse({404, R"({"message":"not_found"})", 0, QStringLiteral("not_found"), QStringLiteral("realtime")});
                return;
            }
            if (httphead::queryApikey(target) != key) {
                refuse({401, R"({"success":false,"message":"invalid_api_key"})", 0, QStringLiteral("invalid_api_key"),
                        QStringLiteral("realtime")});
                return;
            }
            // From here on the stream belongs to the WebSocket, which keeps
            // its own heartbeat and reads frames of its own size; the realtime
            // hub counts it.
            giveBack();
            m_connection.release();
            m_socket->setReadBufferSize(0);
            m_mode = Mode::Passive;
            wait(Wait::None, 0);
            return;
        }
        noteClient(headers);
        if (m_proxy && servingtime::mustWait(m_servingKey)) {
            // A trusted proxy's request of a client that has spent its
            // serving time: the header goes back to the stream, and the
            // connection is read again the next second (the client is
            // known only now, so the pause is decided here, per request).
            giveBack();
            pauseReading();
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
        if (frontName && config.checkLead && contentLength > config.smallBody && apikey != key && bearer != key) {
            // A large body's lead is looked up only for a client with the key.
            refuse({401, R"({"success":false,"message":"invalid_api_key"})", m_bodyStart + contentLength,
                    QStringLiteral("invalid_api_key"), route});
            return;
        }
        if (frontName) {
            // The header leaves the stream; the body is read into one buffer
            // that grows as it arrives, up to its declared length.
            m_socket->commitTransaction();
            m_holding = false;
            m_request = {method, target, headers, QByteArray(), std::move(*frontName), head.close};
            m_bodyRead = 0;
            m_tokens.reset();
            if (config.maxTextFor)
                m_tokens.emplace(config.maxTextFor(path), limits::kNumberChars);
            // A body above the small size is let in with its length only once
            // the credential of its lead passes.
            m_bodyLead.reset();
            m_lead = Lead::None;
            m_leadWaits = 0;
            if (config.checkLead && contentLength > config.smallBody) {
                m_bodyLead.emplace();
                m_lead = Lead::Reading;
            }
            if (expectContinue && contentLength > 0)
                m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            m_mode = Mode::Reading;
            if (contentLength == 0) {
                m_bodyLength = 0;
                wait(Wait::None, 0);
            } else {
                beginBody(contentLength);
            }
            return;
        }
        giveBack();
        m_closeAfterQt = head.close;
        m_qtEnd = m_bodyStart + contentLength;
        m_qtBody = m_received < m_qtEnd;
        if (m_qtBody) {
            m_socket->setReadBufferSize(0);
            beginBody(contentLength);
            if (bodyArrived() > 0 && !admit()) {
                refuse({503, R"({"success":false,"message":"server_busy"})", m_qtEnd, QStringLiteral("server_busy"),
                        route});
                return;
            }
        } else {
            wait(Wait::None, 0);
        }
    }

    // Takes what has arrived of a body the front reads, once it is let in;
    // true once the request is whole and handed to its handler.
    bool readBody()
    {
        if (m_skipped > 0) {
            // Bytes put aside while the body waited are the stream's again.
            m_socket->rollbackTransaction();
            m_skipped = 0;
        } else if (m_socket->isTransactionStarted()) {
            // Qt's handler, which found nothing to parse, may have opened a
            // read transaction: what is read here must not be kept for it.
            m_socket->commitTransaction();
        }
        qint64 available = qMin(m_socket->bytesAvailable(), m_bodyLength - m_bodyRead);
        // While the lead is read, no more than the lead may take.
        if (m_lead == Lead::Reading)
            available = qMin(available, BodyCapServer::kLeadBytes - m_bodyRead);
        if (available > 0 && !m_admitted && !admit()) {
            waitForRoom();
            return false;
        }
        if (available > 0 && !takeBody(available))
            return false;
        if (m_lead == Lead::Reading)
            return decideLead();
        if (m_bodyRead < m_bodyLength)
            return false;
        release();
        m_mode = Mode::Tracking;
        wait(Wait::None, 0);
        ++m_server->m_requestsRead;
        const BodyCapServer::Request request = std::exchange(m_request, {});
        const QPointer<ConnectionGate> alive(this);
        m_server->m_config.answer(request, m_socket);
        if (alive && request.closing && m_mode == Mode::Tracking) {
            // The request asked for the connection to close: once its
            // answer (now or later) is written.
            closeAfterAnswer();
            return false;
        }
        return alive && m_mode == Mode::Tracking;
    }

    // Reads `step` body bytes from the socket into the request; false when
    // the connection has been answered for a token over its bound.
    bool takeBody(qint64 step)
    {
        QByteArray& body = m_request.body;
        const qint64 needed = m_bodyRead + step;
        // Doubled as it fills (a large block grows in place), never past the
        // declared length.
        if (body.capacity() < needed)
            body.reserve(qMin(m_bodyLength, qMax(needed, 2 * body.capacity())));
        body.resize(needed);
        const qint64 read = qMax<qint64>(0, m_socket->read(body.data() + m_bodyRead, step));
        body.resize(m_bodyRead + read);
        if (read == 0)
            return true;
        m_server->m_largestBodyStep = qMax(m_server->m_largestBodyStep, read);
        const char* start = body.constData() + m_bodyRead;
        m_bodyRead += read;
        if (m_tokens && !m_tokens->feed(start, read)) {
            refuseTokens();
            return false;
        }
        if (m_lead == Lead::Reading)
            m_bodyLead->feed(start, read);
        else if (m_payload && !checkPayload(start, read))
            return false;
        return true;
    }

    // Feeds the payload's check; false when it refused the body (answered
    // at once, and the rest of the body is discarded unread).
    bool checkPayload(const char* data, qsizetype size)
    {
        if (size <= 0)
            return true;
        const std::optional<QByteArray> refusal = m_payload(data, size);
        if (!refusal)
            return true;
        m_payload = nullptr;
        refuseWith(*refusal);
        return false;
    }

    // Answers a function call with a refusal (a JSON object) at once, and
    // discards the rest of its body unread.
    void refuseWith(const QByteArray& reply)
    {
        const Json parsed = parseJson(reply);
        const QString outcome = parsed.is_object() && parsed.value("message", Json()).is_string()
            ? qstr(parsed.value("message", std::string())).left(64)
            : QStringLiteral("refused");
        refuse({200, reply, m_bodyStart + m_bodyLength, outcome, QStringLiteral("function")});
    }

    // The lead of a large body, once it has ended, is checked: a body whose
    // credential passes goes on to be let in with its whole length (true:
    // it is read on); any other is answered at once, and the rest of it is
    // discarded unread. A lead that has not ended within `kLeadBytes` names
    // no credential.
    bool decideLead()
    {
        const limits::BodyLead::State state = m_bodyLead->state();
        if (state == limits::BodyLead::State::Reading && m_bodyRead < BodyCapServer::kLeadBytes)
            return false;
        std::optional<QByteArray> refusal;
        if (state == limits::BodyLead::State::Complete) {
            const BodyCapServer::Config::LeadVerdict verdict =
                m_server->m_config.checkLead(m_request.name, m_bodyLead->members(), m_address);
            if (verdict.busy && m_leadWaits < ClientLedger::busyWaitSeconds) {
                // The server checks as many credentials a second as it can:
                // the body waits, nothing more of it read, for the next
                // second's turn rather than being refused at this one.
                ++m_leadWaits;
                m_leadWaiting = true;
                pauseReading();
                return false;
            }
            refusal = verdict.refusal;
        } else if (state == limits::BodyLead::State::Malformed)
            refusal = QByteArray(R"({"success":false,"message":"invalid_request"})");
        else
            refusal = QByteArray(R"({"success":false,"message":"too_large"})");
        if (refusal) {
            refuseWith(*refusal);
            return false;
        }
        // Passed: what follows the lead is followed as it arrives, from the
        // part of it that is here already.
        m_payload = nullptr;
        const BodyCapServer::Config& config = m_server->m_config;
        if (config.checkPayload && !m_bodyLead->payloadKey().empty())
            m_payload = config.checkPayload(m_request.name, m_bodyLead->payloadKey());
        if (m_payload) {
            const qint64 from = qMin<qint64>(m_bodyLead->payloadStart(), m_bodyRead);
            if (!checkPayload(m_request.body.constData() + from, m_bodyRead - from))
                return false;
        }
        // The small booking is given back, and the body, some of which is
        // here, is let in with its length as room allows.
        m_bodyLead.reset();
        m_lead = Lead::Passed;
        release();
        if (!admit()) {
            waitForRoom();
            return false;
        }
        return true;
    }

    // No room for the body now: the bytes buffered are put aside where Qt's
    // parser does not see them, and the body waits to be let in, for at most
    // the idle time.
    void waitForRoom()
    {
        if (!m_socket->isTransactionStarted())
            m_socket->startTransaction();
        m_skipped += m_socket->skip(m_socket->bytesAvailable());
        if (!m_waitingForRoom) {
            m_waitingForRoom = true;
            // A body that tried again and still finds no room keeps its place.
            if (m_waitSeq == 0)
                m_waitSeq = ++m_server->m_waitSeq;
            m_server->m_waiting.append(this);
            if (m_wait != Wait::Room)
                wait(Wait::Room, m_server->m_config.idleTimeoutMs);
        }
    }

    // A text or number of the body passed its bound: the handler answers the
    // request as one whose body does not parse, and the rest of the body is
    // discarded unread.
    void refuseTokens()
    {
        const qint64 end = m_bodyStart + m_bodyLength;
        BodyCapServer::Request request = std::exchange(m_request, {});
        request.body.clear();
        request.closing = true;
        release();
        m_mode = Mode::Tracking;
        wait(Wait::None, 0);
        ++m_server->m_requestsRead;
        const QPointer<ConnectionGate> alive(this);
        m_server->m_config.answer(request, m_socket);
        if (alive && m_socket->state() == QAbstractSocket::ConnectedState)
            refuse({0, {}, end, QStringLiteral("token_too_long"), QStringLiteral("function")});
    }

    // Answers at once (unless the status is 0: answered already) and from
    // then on discards what the client still sends (up to the end of the
    // refused request) without keeping it, then closes.
    void refuse(const Refusal& refusal)
    {
        chargeServing();
        release();
        m_timer.stop();
        m_mode = Mode::Draining;
        ++m_server->m_draining;
        if (refusal.status != 0 && m_server->m_config.logRefusal)
            m_server->m_config.logRefusal(refusal.route, refusal.status, refusal.outcome);
        // Bytes put aside by a waiting body count as read.
        m_skipped = 0;
        const qint64 consumed = position();
        // Qt's handler gets nothing more from this connection.
        m_socket->disconnect(SIGNAL(readyRead()));
        connect(m_socket, &QIODevice::readyRead, this, &ConnectionGate::drain);
        if (m_socket->isTransactionStarted())
            m_socket->commitTransaction();
        m_holding = false;
        m_socket->setReadBufferSize(kDrainReadBuffer);

        if (refusal.status != 0)
            m_socket->write(BodyCapServer::response(refusal.status, "application/json", refusal.body, true));
        m_drainLeft = qMin(refusal.endOffset - consumed, kMaxDrainBytes);
        endWithin(BodyCapServer::drainLimitMs);
        drain();
    }

    // The connection is aborted after `ms` at the latest.
    void endWithin(int ms)
    {
        m_paused = false;
        m_pauseTimer.stop();
        QPointer<QTcpSocket> socket(m_socket);
        QTimer::singleShot(ms, m_socket, [socket] {
            if (socket)
                socket->abort();
        });
    }

    // A request asked for the connection to close: nothing more is read
    // from it (what still arrives is dropped), and it closes once the
    // answer is written, or after the idle time.
    void closeAfterAnswer()
    {
        chargeServing();
        release();
        m_timer.stop();
        m_mode = Mode::Draining;
        ++m_server->m_draining;
        m_socket->disconnect(SIGNAL(readyRead()));
        connect(m_socket, &QIODevice::readyRead, this, &ConnectionGate::drain);
        if (m_socket->isTransactionStarted())
            m_socket->commitTransaction();
        m_holding = false;
        m_skipped = 0;
        m_socket->setReadBufferSize(kDrainReadBuffer);
        m_drainLeft = kMaxDrainBytes;
        m_answerPending = true;
        const auto closeWhenWritten = [this] {
            if (m_socket->bytesToWrite() == 0 && m_socket->state() == QAbstractSocket::ConnectedState)
                m_socket->disconnectFromHost();
        };
        connect(m_socket, &QIODevice::bytesWritten, this, closeWhenWritten);
        endWithin(m_server->m_config.idleTimeoutMs);
        drain();
    }

    // Books the serving thread's time since the socket's bytes arrived.
    void chargeServing()
    {
        if (!m_servingClock.isValid())
            return;
        servingtime::charge(m_servingKey, m_servingClock.nsecsElapsed() / 1000);
        m_servingClock.invalidate();
    }

    // The client has spent its serving time of this second, and there is
    // something to read at a point where reading can stop (between
    // requests, or in a body the front reads that is not waiting for room).
    bool mustPause() const
    {
        if (m_waitingForRoom || m_skipped > 0 || m_holding || m_qtBody || qtBusy() || m_socket->bytesAvailable() == 0)
            return false;
        if (m_mode != Mode::Tracking && m_mode != Mode::Reading)
            return false;
        // A trusted proxy's connection carries many clients: between
        // requests no client is known yet, and the previous request's client
        // must not hold up the next one's; its body waits for its own.
        if (m_proxy && m_mode == Mode::Tracking)
            return false;
        return servingtime::mustWait(m_servingKey);
    }

    // Stops reading the socket until the next second: what is buffered is
    // put aside in a read transaction, unseen by Qt's parser; the socket's
    // buffer, once full, reads no more from the network.
    void pauseReading()
    {
        if (m_socket->isTransactionStarted())
            m_socket->commitTransaction();
        m_socket->startTransaction();
        m_skipped += m_socket->skip(m_socket->bytesAvailable());
        m_unread = 0;
        m_paused = true;
        m_pauseTimer.start(servingtime::msUntilNextWindow());
    }

    // The next second: the socket is read again, as if its bytes had just
    // arrived (a client still over its share waits on).
    void resumeReading()
    {
        if (!m_paused)
            return;
        m_paused = false;
        if (m_socket->isTransactionStarted())
            m_socket->rollbackTransaction();
        m_skipped = 0;
        m_unread = m_socket->bytesAvailable();
        const bool leadWaited = std::exchange(m_leadWaiting, false);
        if (m_unread > 0) {
            Q_EMIT m_socket->readyRead();
        } else if (leadWaited) {
            // A lead that waited is checked again, whether or not more of
            // the body has come.
            const servingtime::Stretch serving(m_servingKey);
            advance();
        }
    }

    void drain()
    {
        // A client past its serving time has nothing more read: the
        // connection closes once the answer is out.
        if (m_drainLeft > 0 && servingtime::mustWait(m_servingKey)) {
            if (m_answerPending)
                return;
            m_drainLeft = 0;
        }
        char buffer[16384];
        while (m_socket->bytesAvailable() > 0) {
            const qint64 n = m_socket->read(buffer, sizeof buffer);
            if (n <= 0)
                break;
            m_drainLeft -= n;
        }
        if (m_drainLeft <= 0 && !m_answerPending && m_socket->state() == QAbstractSocket::ConnectedState)
            m_socket->disconnectFromHost();
    }

    QTcpSocket* m_socket;
    QPointer<BodyCapServer> m_server;
    ClientLedger::Hold m_connection;
    QString m_peerKey;
    QTimer m_timer;
    // Serving time: the address it is booked to, the stretch being timed,
    // and the wait of a client that spent its share.
    QString m_servingKey;
    QElapsedTimer m_servingClock;
    bool m_paused = false;
    bool m_proxy = false; // a trusted proxy's connection: its requests name their clients
    QTimer m_pauseTimer;
    bool m_leadWaiting = false; // paused for the next second's credential checks
    int m_leadWaits = 0; // the seconds the lead has waited
    bool m_closeAfterQt = false; // the request handed to Qt asked for the close
    bool m_answerPending = false; // closing once the answer is written, not before
    BodyCapServer::Config::PayloadCheck m_payload; // follows the payload after a passing lead
    Wait m_wait = Wait::None;
    qint64 m_lastActive = 0;
    qint64 m_lastActiveMs = 0; // the ledger's steady clock
    // The body being received: its declared length, its client address,
    // whether it has been let in (holding its length of the budget), and its
    // clock.
    qint64 m_bodyLength = 0;
    QString m_address;
    QString m_ledgerKey; // the address as the ledger counts it
    bool m_admitted = false;
    QElapsedTimer m_bodyClock;
    int m_graceMs = 0;
    bool m_waitingForRoom = false;
    qint64 m_waitSeq = 0; // when it began to wait for room, in the front's order
    qint64 m_skipped = 0; // bytes put aside in a read transaction while waiting
    qint64 m_booked = 0; // the budget held while let in
    bool m_bookedLarge = false; // that booking is above the small size
    qint64 m_admittedTick = 0;
    QElapsedTimer m_largeClock; // since let in with a length above the small size
    // The minimum rate's checks: the next one (on the body clock), what had
    // arrived at the last, and whether the body has started.
    qint64 m_windowDue = 0;
    qint64 m_windowFrom = 0;
    bool m_started = false;
    // The lead of a large body: being read, or its credential has passed.
    enum class Lead : quint8 {
        None,
        Reading,
        Passed
    };
    Lead m_lead = Lead::None;
    std::optional<limits::BodyLead> m_bodyLead;
    std::optional<limits::TokenScanner> m_tokens;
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
    m_clock.start();
    // At a full process cap, the ledger asks the fronts for a unit of the
    // address furthest above its even share: each looks on its own thread
    // and passes the ask on when it holds none of that address.
    const auto owner = [this](bool (BodyCapServer::*giveBack)(const QString&)) {
        return [this, giveBack](const QString& key, std::function<void()> next) {
            QMetaObject::invokeMethod(
                this,
                [this, giveBack, key, next = std::move(next)] {
                    if (!(this->*giveBack)(key))
                        next();
                },
                Qt::QueuedConnection);
        };
    };
    m_arrivalTimer = new QTimer(this);
    m_arrivalTimer->setInterval(kArrivalCheckMs);
    connect(m_arrivalTimer, &QTimer::timeout, this, &BodyCapServer::letArrivalsIn);
    ClientLedger& ledger = ClientLedger::process();
    m_evictors = {ledger.addEvictor(ClientLedger::Resource::HttpConnections, owner(&BodyCapServer::dropIdleOf)),
                  ledger.addEvictor(ClientLedger::Resource::BodyBytes, owner(&BodyCapServer::endSlowestBodyOf))};
}

BodyCapServer::~BodyCapServer()
{
    for (const int id : m_evictors)
        ClientLedger::process().removeEvictor(id);
    for (const Arrival& arrival : std::as_const(m_arrivals))
        ::close(int(arrival.descriptor));
}

QByteArray BodyCapServer::response(int status, const QByteArray& contentType, const QByteArray& body, bool close)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\nContent-Type: " + contentType
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + (close ? "\r\nConnection: close" : "") + "\r\n\r\n"
        + body;
}

int BodyCapServer::leadsWaiting() const
{
    int count = 0;
    for (ConnectionGate* gate : std::as_const(m_gates))
        count += gate->leadWaiting();
    return count;
}

int BodyCapServer::bodiesReceiving() const
{
    int count = 0;
    for (ConnectionGate* gate : std::as_const(m_gates))
        count += gate->receivingBody();
    return count;
}

void BodyCapServer::resumeWaitingSoon()
{
    if (m_resumeQueued || m_waiting.isEmpty())
        return;
    m_resumeQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_resumeQueued = false;
        // In turn (see turnOf); a body that still finds no room waits again.
        QList<ConnectionGate*> waiting = std::exchange(m_waiting, {});
        const QHash<QString, qint64> holding = largeHolding();
        std::stable_sort(waiting.begin(), waiting.end(), [&](const ConnectionGate* a, const ConnectionGate* b) {
            return turnOf(a, holding) < turnOf(b, holding);
        });
        for (ConnectionGate* gate : std::as_const(waiting)) {
            if (m_gates.contains(gate))
                gate->resume();
        }
    });
}

QHash<QString, qint64> BodyCapServer::largeHolding() const
{
    QHash<QString, qint64> holding;
    for (const ConnectionGate* gate : std::as_const(m_gates)) {
        if (gate->holdsLarge())
            holding[gate->address()] += gate->booked();
    }
    return holding;
}

BodyCapServer::Turn BodyCapServer::turnOf(const ConnectionGate* gate, const QHash<QString, qint64>& holding) const
{
    const qint64 letIn = newcomer(gate->address()) ? -1 : m_lastLetIn.value(gate->address());
    return {holding.value(gate->address()), letIn,
            gate->waitSeq() > 0 ? gate->waitSeq() : std::numeric_limits<qint64>::max()};
}

bool BodyCapServer::newcomer(const QString& address) const
{
    const auto last = m_lastLetIn.constFind(address);
    return last == m_lastLetIn.cend() || m_clock.elapsed() - *last >= largeBodyLimitMs;
}

void BodyCapServer::noteLetIn(const QString& address)
{
    m_lastLetIn.insert(address, m_clock.elapsed());
    if (m_lastLetIn.size() < m_pruneLetInAt)
        return;
    // Addresses whose last body is past the window are newcomers again.
    const qint64 now = m_clock.elapsed();
    m_lastLetIn.removeIf([&](const auto& entry) { return now - entry.value() >= largeBodyLimitMs; });
    m_pruneLetInAt = qMax<qsizetype>(1024, 2 * m_lastLetIn.size());
}

qint64 BodyCapServer::goodBodyRate() const { return kGoodRateFactor * qMax<qint64>(1, m_config.minBodyRate); }

ConnectionGate* BodyCapServer::slowestBody(const std::function<bool(const ConnectionGate*)>& eligible,
                                           bool anyRate) const
{
    ConnectionGate* slowest = nullptr;
    qint64 lowest = anyRate ? std::numeric_limits<qint64>::max() : goodBodyRate();
    for (ConnectionGate* other : std::as_const(m_gates)) {
        if (!other->admitted() || !eligible(other))
            continue;
        const qint64 rate = other->arrivalRate();
        if (rate < lowest || (rate == lowest && slowest && other->admittedTick() < slowest->admittedTick())) {
            lowest = rate;
            slowest = other;
        }
    }
    return slowest;
}

bool BodyCapServer::roomForLarge(const ConnectionGate* gate, const QString& address, qint64 length)
{
    const qint64 large = largeBodyBudget(m_config.bodyBudget);
    const auto fits = [&] { return m_bodyBytes + length <= m_config.bodyBudget && m_largeBytes + length <= large; };
    const QHash<QString, qint64> holding = largeHolding();
    // Bodies are let in by turn: one whose turn comes after a body waiting
    // for room waits too (however much room there is), so an address that
    // holds more, or was let in more lately, never passes a newcomer.
    if (!m_waiting.isEmpty()) {
        const Turn mine = turnOf(gate, holding);
        for (const ConnectionGate* waiting : std::as_const(m_waiting)) {
            if (waiting != gate && waiting->wantsLarge() && turnOf(waiting, holding) < mine
                && !waiting->waitsForItsOwn()) {
                if (fits())
                    resumeWaitingSoon();
                return false;
            }
        }
    }
    if (fits())
        return true;
    // The addresses that hold or wait for the large part share it evenly
    // (the ledger's fair rule): one within its share (or asking for its
    // first body) makes room by ending bodies of addresses above their
    // share, the slowest first (arriving nearest the minimum rate, or held
    // longest for what it has sent). A body arriving at a good rate gives
    // way only to a newcomer (an address that has had no large body let in
    // for the longest a large body may last) when no slower body can: the
    // addresses served lately take turns by waiting, not by ending each
    // other's bodies, and a newcomer is let in within moments whatever rate
    // the others send at.
    QSet<QString> contenders{address};
    for (auto it = holding.cbegin(); it != holding.cend(); ++it)
        contenders.insert(it.key());
    for (const ConnectionGate* waiting : std::as_const(m_waiting)) {
        if (waiting->wantsLarge())
            contenders.insert(waiting->address());
    }
    const qint64 share = ClientLedger::evenShare(large, contenders.size());
    QHash<QString, qint64> left = holding;
    if (left.value(address) + length > qMax(length, share))
        return false;
    const bool firstComer = newcomer(address);
    while (!fits()) {
        const auto eligible = [&](const ConnectionGate* other) {
            return other != gate && other->holdsLarge() && other->address() != address
                && left.value(other->address()) > share;
        };
        ConnectionGate* slowest = slowestBody(eligible);
        if (!slowest && firstComer)
            slowest = slowestBody(eligible, true);
        if (!slowest)
            return false;
        left[slowest->address()] -= slowest->booked();
        slowest->preempt();
    }
    return true;
}

bool BodyCapServer::endSlowestBodyOf(const QString& key)
{
    ConnectionGate* slowest = slowestBody([&](const ConnectionGate* other) { return other->ledgerKey() == key; });
    if (!slowest)
        return false;
    slowest->preempt();
    return true;
}

bool BodyCapServer::dropIdleOf(const QString& key)
{
    // Its least recently active connection of those idle for the idle time:
    // one accepted or active since is likely about to carry a request.
    ConnectionGate* oldest = nullptr;
    const qint64 now = ClientLedger::steadyMs();
    for (ConnectionGate* gate : std::as_const(m_gates)) {
        if (gate->peerKey() == key && gate->idleFor(now) && (!oldest || gate->lastActive() < oldest->lastActive()))
            oldest = gate;
    }
    if (!oldest)
        return false;
    if (m_config.logRefusal)
        m_config.logRefusal(QStringLiteral("http"), 503, QStringLiteral("connection_shed"));
    oldest->drop();
    return true;
}

bool BodyCapServer::roomForConnection(const QString& key)
{
    if (m_gates.size() < m_maxConnections)
        return true;
    // The ledger's fair rule, over this front's connections: the peers
    // holding some, the newcomer among them, share the cap evenly; within
    // its share a connection of the peer furthest above, or of those
    // holding the most, gives way; past it (more peers than the cap holds)
    // only a peer with a connection idle for the idle time. The peer gives
    // its least recently active connection of those idle for the idle time,
    // so that none about to carry a request is cut off.
    QHash<QString, ClientLedger::Holder> holding;
    const qint64 now = ClientLedger::steadyMs();
    for (const ConnectionGate* gate : std::as_const(m_gates)) {
        ClientLedger::Holder& holder = holding[gate->peerKey()];
        ++holder.held;
        if (gate->evictable() && (holder.lastActive == 0 || gate->lastActive() < holder.lastActive))
            holder.lastActive = gate->lastActive();
        holder.idle = holder.idle || gate->idleFor(now);
    }
    // A peer with no idle connection cannot give way: it is left out of the
    // candidates, in turn, until one can.
    for (int tries = 0; tries < 16; ++tries) {
        const ClientLedger::Verdict verdict = ClientLedger::shareAtFullCap(holding, key, 1, m_maxConnections, true);
        if (verdict.refusal != ClientLedger::Refusal::None)
            return dropIdleOf(key);
        if (verdict.giveWay.isEmpty())
            return false;
        if (dropIdleOf(verdict.giveWay))
            return true;
        holding.remove(verdict.giveWay);
        // Those left share no more than they did.
        if (holding.isEmpty())
            return false;
    }
    return false;
}

#if QT_CONFIG(ssl)
void BodyCapServer::setTls(const QSslConfiguration& configuration)
{
    m_tls = true;
    m_tlsConfiguration = configuration;
}
#endif

QTcpSocket* BodyCapServer::socketOf(const Arrival& arrival)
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
    if (!socket->setSocketDescriptor(arrival.descriptor)) {
        delete socket;
        ::close(int(arrival.descriptor));
        return nullptr;
    }
    return socket;
}

void BodyCapServer::incomingConnection(qintptr descriptor)
{
    Arrival arrival;
    arrival.descriptor = descriptor;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(int(descriptor));
        return;
    }
    arrival.peer = QHostAddress(reinterpret_cast<const sockaddr*>(&address));
    arrival.proxy = m_config.proxyPeer && m_config.proxyPeer(arrival.peer);
    arrival.key = ClientLedger::keyOf(arrival.peer.toString());
    arrival.sinceMs = ClientLedger::steadyMs();
    arrival.seq = ++m_arrivalSeq;
    // Accepting, and refusing, is the peer's serving time.
    const servingtime::Stretch accepting(arrival.proxy ? QString() : arrival.key);
    // While connections wait for room, a new one whose turn comes after
    // theirs waits too: it does not take the room they wait for. (Only then
    // is its socket looked at: a server with room accepts without it.)
    const bool behind =
        !m_arrivals.isEmpty() && lookAt(arrival) && orderOf(arrivalTurn(arrival)) >= m_arrivalsFirst;
    if (behind || admit(arrival) == Admission::NoRoom)
        waitForRoom(arrival);
}

BodyCapServer::Admission BodyCapServer::admit(const Arrival& arrival)
{
    // At this front's connection cap an idle connection makes room (see
    // roomForConnection).
    if (!roomForConnection(arrival.key))
        return Admission::NoRoom;
    // The connections of one client address are counted by the process's
    // ledger; past its share a new one is closed at once. At the process's
    // cap, one within its even share is let in (the ledger has the address
    // furthest above close its least recently active idle connection), and
    // one past it has no room.
    ClientLedger::Hold counted;
    if (!arrival.proxy) {
        ClientLedger::Refusal why = ClientLedger::Refusal::None;
        counted = ClientLedger::process().hold(arrival.key, ClientLedger::Resource::HttpConnections, 1, &why);
        if (!counted) {
            if (why == ClientLedger::Refusal::ProcessCap)
                return Admission::NoRoom;
            if (m_config.logRefusal)
                m_config.logRefusal(QStringLiteral("http"), 503, QStringLiteral("too_many_connections"));
            if (QTcpSocket* socket = socketOf(arrival)) {
                socket->abort();
                delete socket;
            }
            return Admission::Closed;
        }
    }
    QTcpSocket* socket = socketOf(arrival);
    if (!socket)
        return Admission::Closed;
#if QT_CONFIG(ssl)
    if (m_tls)
        static_cast<QSslSocket*>(socket)->startServerEncryption();
#endif
    auto* gate = new ConnectionGate(socket, this);
    gate->countConnection(std::move(counted), arrival.key);
    addPendingConnection(socket); // Qt's HTTP server takes it here and connects its handler
    gate->attachAfterParser();
    // New connections of an address are a rate: past its share of them, or
    // once it has spent its serving time, the connection is held unread
    // until the next second (the kernel's buffers push back on the client).
    if (!arrival.proxy
        && (!ClientLedger::process().take(arrival.key, ClientLedger::Resource::NewConnections)
            || servingtime::mustWait(arrival.key)))
        gate->startPaused();
    return Admission::Served;
}

bool BodyCapServer::lookAt(Arrival& arrival)
{
    char byte = 0;
    const ssize_t peeked = ::recv(int(arrival.descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
        return false;
    arrival.carries = peeked > 0;
    return true;
}

// A connection with a request waiting is work; one that has sent nothing
// only keeps a place. Room goes to work first: the empty one loses nothing by
// waiting, as it has nothing to be served yet, and a crowd of addresses
// opening empty connections cannot keep a client's requests out. Among
// equals, the address holding fewest goes first.
BodyCapServer::ArrivalTurn BodyCapServer::arrivalTurn(const Arrival& arrival) const
{
    qint64 held = 0;
    if (arrival.proxy) {
        for (const ConnectionGate* gate : std::as_const(m_gates))
            held += gate->peerKey() == arrival.key;
    } else {
        held = ClientLedger::process().held(arrival.key, ClientLedger::Resource::HttpConnections);
    }
    return {!arrival.carries, held, arrival.seq};
}

void BodyCapServer::waitForRoom(Arrival arrival)
{
    // A connection the server is too full for is not refused at the moment
    // it comes, when no unit happens to be free for it, but waits a while
    // for its turn: unread (its request stays in the kernel's buffers), one
    // of an address (its others have an answer coming) and so many in all,
    // a descriptor each. At most a quarter of the front's connections wait.
    const qsizetype room = qBound(16, m_maxConnections / 4, 1024);
    if (waitForRoomMs <= 0 || m_arrivalKeys.contains(arrival.key)) {
        refuseArrival(arrival);
        return;
    }
    if (!lookAt(arrival)) {
        ::close(int(arrival.descriptor));
        return;
    }
    const auto turn = arrivalTurn(arrival);
    if (m_arrivals.size() >= room) {
        // The one whose turn comes last gives its place up.
        qsizetype last = -1;
        ArrivalTurn lastTurn;
        for (qsizetype i = 0; i < m_arrivals.size(); ++i) {
            const auto t = arrivalTurn(m_arrivals[i]);
            if (last < 0 || lastTurn < t) {
                last = i;
                lastTurn = t;
            }
        }
        if (lastTurn < turn) {
            refuseArrival(arrival);
            return;
        }
        const Arrival out = m_arrivals.takeAt(last);
        m_arrivalKeys.remove(out.key);
        refuseArrival(out);
    }
    m_arrivalsFirst = m_arrivals.isEmpty() ? orderOf(turn) : std::min(m_arrivalsFirst, orderOf(turn));
    m_arrivals.append(arrival);
    m_arrivalKeys.insert(arrival.key);
    if (!m_arrivalTimer->isActive())
        m_arrivalTimer->start();
}

void BodyCapServer::letArrivalsInSoon()
{
    if (m_arrivalsQueued || m_arrivals.isEmpty())
        return;
    m_arrivalsQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_arrivalsQueued = false;
        letArrivalsIn();
    });
}

void BodyCapServer::letArrivalsIn()
{
    QList<std::pair<ArrivalTurn, Arrival>> byTurn;
    byTurn.reserve(m_arrivals.size());
    for (Arrival& arrival : m_arrivals) {
        const servingtime::Stretch looking(arrival.proxy ? QString() : arrival.key);
        // A client that has given up waiting (closed, nothing sent) takes
        // no room.
        if (!lookAt(arrival)) {
            ::close(int(arrival.descriptor));
            continue;
        }
        byTurn.append({arrivalTurn(arrival), arrival});
    }
    m_arrivals.clear();
    m_arrivalKeys.clear();
    std::sort(byTurn.begin(), byTurn.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const qint64 now = ClientLedger::steadyMs();
    QList<Arrival> still;
    for (const auto& [turn, arrival] : std::as_const(byTurn)) {
        const servingtime::Stretch looking(arrival.proxy ? QString() : arrival.key);
        if (admit(arrival) != Admission::NoRoom)
            continue;
        if (now - arrival.sinceMs >= waitForRoomMs) {
            refuseArrival(arrival);
            continue;
        }
        still.append(arrival);
    }
    m_arrivalsFirst = {true, std::numeric_limits<qint64>::max()};
    for (const Arrival& arrival : std::as_const(still)) {
        m_arrivalsFirst = std::min(m_arrivalsFirst, orderOf(arrivalTurn(arrival)));
        m_arrivalKeys.insert(arrival.key);
    }
    m_arrivals = std::move(still);
    if (m_arrivals.isEmpty())
        m_arrivalTimer->stop();
}

void BodyCapServer::refuseArrival(const Arrival& arrival)
{
    if (m_config.logRefusal)
        m_config.logRefusal(QStringLiteral("http"), 503, QStringLiteral("server_busy"));
    if (QTcpSocket* socket = socketOf(arrival))
        refuseBusy(socket, arrival.proxy ? QString() : arrival.key);
}

void BodyCapServer::refuseBusy(QTcpSocket* socket, const QString& key)
{
    // Answered, whatever the client sends first; what it sends is dropped.
    // A client may still be sending its request (an upload's body) when
    // the answer is out, and a socket closed with bytes of it unread, or
    // arriving after, is reset: a client that sends its whole request
    // before it reads loses the answer. So the first refused connection of
    // an address (a trusted proxy's: of the proxy), while few are, only
    // closes its sending side once the answer is written and reads on to
    // the client's close, at most the drain limit and the drain bytes; the
    // reading is the address's serving time. Further ones of the address,
    // which has an answer coming already, close once the answer is written.
    socket->setParent(this);
    socket->write(response(503, "application/json", R"({"success":false,"message":"server_busy"})", true));
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    socket->setReadBufferSize(kDrainReadBuffer);
    const bool linger = m_lingeringTotal < kLingeringPerFront && m_lingering.value(key) < kLingeringPerAddress;
    if (linger) {
        ++m_lingeringTotal;
        ++m_lingering[key];
        QObject::connect(socket, &QObject::destroyed, this, [this, key] {
            --m_lingeringTotal;
            if (--m_lingering[key] <= 0)
                m_lingering.remove(key);
        });
        auto dropped = std::make_shared<qint64>(0);
        QObject::connect(socket, &QIODevice::readyRead, socket, [socket, key, dropped] {
            const servingtime::Stretch serving(key);
            *dropped += socket->skip(socket->bytesAvailable());
            if (*dropped > kMaxDrainBytes)
                socket->abort();
        });
        QObject::connect(socket, &QIODevice::readChannelFinished, socket, [socket] { socket->disconnectFromHost(); });
        QObject::connect(socket, &QIODevice::bytesWritten, socket, [socket] {
            if (socket->bytesToWrite() == 0 && socket->state() == QAbstractSocket::ConnectedState)
                ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
        });
    } else {
        QObject::connect(socket, &QIODevice::readyRead, socket, [socket] { socket->skip(socket->bytesAvailable()); });
        QObject::connect(socket, &QIODevice::bytesWritten, socket, [socket] {
            if (socket->bytesToWrite() == 0)
                socket->disconnectFromHost();
        });
    }
    QTimer::singleShot(drainLimitMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->flush();
}
