#pragma once
// The listening socket of the HTTP front. Qt's HTTP server buffers a whole
// request before any handler sees it, so this server reads every request
// header first: a body above the cap (or of unknown length) is refused before
// it is read, and the rest of the stream is discarded without being kept.
// WebSocket upgrades are checked here as well (path and key).
//
// Requests that `Config::readsBody` names (the function calls) never reach
// Qt's server: the front reads the body itself, a bounded slice per step into
// one buffer of the declared length, and hands the whole request to
// `Config::answer`. Qt's server would keep the body three times over (its
// socket buffer, the pieces it reads, and their join) and join them in one
// step; a large body would then hold the event loop for every other client.
//
// It also keeps slow and idle clients from holding the server: a header must
// arrive within a time limit; a body must start within a short grace and then
// keep arriving at a minimum rate (at any moment, all but the grace's worth
// of the time since it was let in, at that rate); an idle connection closes
// after the idle limit; the number of open connections is capped, shared
// evenly by the peers holding some: a new connection of a peer within its
// share makes room by closing the least recently active idle connection (one
// neither receiving a body nor holding any of the budget) of the peer furthest
// above its share; a peer at or past its share makes room only from its own.
// A new connection with no room waits, unread, for its turn at room (one
// carrying a request before one that has sent nothing, then the peer holding
// fewer connections, then the one that came first) for at most
// `waitForRoomMs`, and is then told the server is busy.
//
// A declared length holds nothing of the body budget until the body's bytes
// arrive: the body is then let in if the budget has room for its whole length
// (it holds that until it is whole, so a body let in never waits for room).
// Bodies above the small size hold at most three quarters of the budget
// together, so small calls always find room; the bodies of one client address
// hold at most an eighth of it, or one body whatever its length. A body the
// front reads that finds no room waits, holding nothing, for at most the idle
// time: the front reads none of it (its bytes stay in the socket, which then
// stops reading from the network); bodies that wait are let in by turn as
// room is made (`Turn`: the address holding least of the large part first,
// then the one let in longest ago, then the one waiting longest), and a body
// never passes one ahead of it in turn. A large body without room may end a
// body of an address above its even share (see `roomForLarge`). A body that
// goes to Qt's server and finds no room is refused ("server_busy").
//
// The texts and numbers of a body the front reads are checked against their
// bounds as the body arrives (`limits::TokenScanner`): a body with an
// overlong one is answered as one that does not parse, by the handler given
// an empty body, at once, and the rest of it is discarded unread.
#include "json_out.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QTcpServer>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>
#include <string>
#include <vector>

#if QT_CONFIG(ssl)
#include <QSslConfiguration>
#endif

class ConnectionGate;

class BodyCapServer : public QTcpServer {
    Q_OBJECT
public:
    // A request read whole by the front.
    struct Request {
        QByteArray method;
        QByteArray target; // as sent: path and query, still encoded
        QList<QPair<QByteArray, QByteArray>> headers; // names as sent, values trimmed
        QByteArray body;
        QString name; // what `Config::readsBody` named it by
        // The connection closes after the answer: it says so
        // ("Connection: close").
        bool closing = false;
    };

    struct Config {
        qint64 maxBody = 16 * 1024 * 1024;
        // The cap of one request's body by its path; `maxBody` when unset.
        std::function<qint64(const QByteArray& path)> maxBodyFor;
        // The bound of one text token of a body the front reads, by its path;
        // unset: tokens are not checked while the body arrives.
        std::function<qsizetype(const QByteArray& path)> maxTextFor;
        int headerTimeoutMs = 10000;
        int idleTimeoutMs = 60000;
        qint64 minBodyRate = 16 * 1024; // bytes per second, once the grace is over
        int maxConnections = 0; // 0: below the process's descriptor limit
        qint64 bodyBudget = 128LL * 1024 * 1024;
        // Bodies of at most this size may use the whole budget.
        qint64 smallBody = 64 * 1024;
        // A peer whose connections carry many clients (a trusted proxy): its
        // connections are not counted against its address.
        std::function<bool(const QHostAddress& peer)> proxyPeer;
        // The client address a body is booked to: the peer when unset.
        std::function<QString(const QHostAddress& peer, const QList<QPair<QByteArray, QByteArray>>& headers)>
            clientAddress;
        QByteArray anonKey;
        QByteArray webSocketPath = "/realtime/v1/websocket";
        // Called with (route, status, outcome) for each refusal, for the log.
        std::function<void(const QString&, int, const QString&)> logRefusal;
        // Requests whose body the front reads itself, by their still-encoded
        // path: a name the handler gets with the request, or none for a
        // request that goes to Qt's server. With the handler that answers
        // them on the socket; unset: every request goes to Qt's server.
        std::function<std::optional<QString>(const QByteArray& path)> readsBody;
        std::function<void(const Request&, QTcpSocket*)> answer;
        // Checks the lead of a body above the small size that the front
        // reads (its leading members, `limits::BodyLead`), before the rest is
        // read: given the request's name, the lead and the client address,
        // no refusal when the body may have its length, else the reply (a
        // JSON object) that refuses it. Unset: every body may have its cap.
        struct LeadVerdict {
            std::optional<QByteArray> refusal;
            // The server is too full to look the lead up this second: the
            // body waits, unread, for the next second and is checked again
            // (a few times; then `refusal` answers it).
            bool busy = false;
        };
        std::function<LeadVerdict(const QString& name, const Json& lead, const QString& address)> checkLead;
        // Follows the payload of a body whose lead passed (the value the lead
        // ended before, from its first byte) as it arrives: given the bytes
        // as they come, nothing while they may belong to the value, else the
        // reply (a JSON object) that refuses the body at once. Made from the
        // request's name and the payload's key; unset, or an empty check:
        // the payload is not followed.
        using PayloadCheck = std::function<std::optional<QByteArray>(const char* data, qsizetype size)>;
        std::function<PayloadCheck(const QString& name, const std::string& key)> checkPayload;
    };

    // Body bytes the front takes from a socket in one step at most (what the
    // socket buffers: room for a whole header as well).
    static constexpr qint64 kBodyStep = 128 * 1024;
    // The part of the budget that bodies above the small size may hold
    // together. What one client address may hold of bodies in flight is its
    // share of the process's ledger (`ClientLedger::Resource::BodyBytes`), or
    // one body whatever its length.
    static constexpr qint64 largeBodyBudget(qint64 budget) { return budget / 4 * 3; }
    // The body bytes in which the lead of a large body must end.
    static constexpr qint64 kLeadBytes = 16 * 1024;
    // The grace a body has to start, which is also the stretch of time in
    // which it must then gain the grace's worth at the minimum rate (timing
    // knob).
    static inline int bodyGraceMs = 10000;
    // The longest a body above the small size may take once it is let in
    // with its length (timing knob): the app waits at most 90 seconds for
    // any call, so a slower body has no one waiting for its answer.
    static inline int largeBodyLimitMs = 90000;
    // The longest a refused request's connection is kept open while what the
    // client still sends of it is read and dropped, so that it reads the
    // answer before the close (timing knob).
    static inline int drainLimitMs = 2000;
    // The longest a new connection the server is too full for waits, unread,
    // for its turn at room before it is told the server is busy (timing
    // knob; 0: told at once).
    static inline int waitForRoomMs = 5000;
    // A body arriving at this many times the minimum rate, or faster, is
    // arriving at a good rate: it is never ended to make room.
    static constexpr qint64 kGoodRateFactor = 4;

    // A complete HTTP/1.1 response; `close` announces the end of the connection.
    static QByteArray response(int status, const QByteArray& contentType, const QByteArray& body, bool close = false);

    explicit BodyCapServer(Config config, QObject* parent = nullptr);
    ~BodyCapServer() override;

#if QT_CONFIG(ssl)
    void setTls(const QSslConfiguration& configuration);
#endif

    // Sockets currently discarding a refused body (for tests and diagnostics).
    int drainingSockets() const { return m_draining; }
    // Refused connections read to their end before they close.
    int lingeringRefusals() const { return m_lingeringTotal; }
    // Large bodies whose lead waits for the next second's credential checks.
    int leadsWaiting() const;
    // New connections waiting, unread, for room.
    int connectionsWaiting() const { return int(m_arrivals.size()); }
    // Connections open now, and the body budget they hold: the lengths of the
    // bodies let in and not yet whole.
    int openConnections() const { return int(m_gates.size()); }
    qint64 bodyBytesReceiving() const { return m_bodyBytes; }
    // The part of it held by bodies above the small size, and bodies let in
    // with their length that were ended to make room for another address.
    qint64 largeBodyBytes() const { return m_largeBytes; }
    qint64 bodiesPreempted() const { return m_preempted; }
    int connectionCap() const { return m_maxConnections; }
    // Connections receiving a body, and those of them waiting to be let in.
    int bodiesReceiving() const;
    int bodiesWaiting() const { return int(m_waiting.size()); }
    // Requests read whole by the front so far, and the most body bytes it took
    // from a socket in one step.
    qint64 requestsRead() const { return m_requestsRead; }
    qint64 largestBodyStep() const { return m_largestBodyStep; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    friend class ConnectionGate;
    // A connection accepted and not yet served: its descriptor, the peer
    // (a trusted proxy's connections carry many clients), the key it is
    // counted under, and when and in what order it came.
    struct Arrival {
        qintptr descriptor = -1;
        QHostAddress peer;
        QString key;
        bool proxy = false;
        qint64 sinceMs = 0;
        qint64 seq = 0;
        // Whether a request (or a TLS hello) has come on it, at the last look.
        bool carries = false;
    };
    enum class Admission { Served, NoRoom, Closed };
    // Serves the arrival when the caps have room for it (see
    // roomForConnection and the process's ledger); NoRoom leaves it as it
    // is; Closed: closed (its address holds its share, or it has gone).
    Admission admit(const Arrival& arrival);
    // An arrival the server is too full for waits for room, unread, in
    // turn (`arrivalTurn`): at most one of an address, and so many in all
    // (the last in turn gives its place up); else it is refused.
    void waitForRoom(Arrival arrival);
    // Lets the waiting arrivals in by turn as far as there is room; those
    // that have waited `waitForRoomMs` are refused. Runs from a timer while
    // any wait, and soon after a connection closes.
    void letArrivalsIn();
    void letArrivalsInSoon();
    // The order arrivals get room: one that carries a request before one
    // that has sent nothing, then the address holding fewer connections,
    // then the one that came first.
    using ArrivalTurn = std::tuple<bool, qint64, qint64>;
    ArrivalTurn arrivalTurn(const Arrival& arrival) const;
    // A turn's order without the arrival's place in the queue.
    static std::pair<bool, qint64> orderOf(const ArrivalTurn& turn)
    {
        return {std::get<0>(turn), std::get<1>(turn)};
    }
    // Looks at an arrival's socket without reading it: whether it carries
    // something (`Arrival::carries`); false when its client has closed it.
    static bool lookAt(Arrival& arrival);
    // The socket of an arrival (nullptr: it could not be adopted, and is
    // closed), and the refusal of one the server is too full for.
    QTcpSocket* socketOf(const Arrival& arrival);
    void refuseArrival(const Arrival& arrival);
    // Whether a new connection of the peer `key` fits under the connection
    // cap, closing an idle connection to make room (see above); false when
    // the ones that could give way are all busy.
    bool roomForConnection(const QString& key);
    // Answers a connection of the peer `key` the server is too full for
    // ("server_busy", 503) and closes it once the answer is out (the first
    // of the peer's, once the client has sent what it was sending).
    void refuseBusy(QTcpSocket* socket, const QString& key);
    // Lets the bodies waiting for room try again, from the event loop.
    void resumeWaitingSoon();
    // Whether a body of `length` above the small size from `address` may be
    // let in now: in its turn, ending bodies of addresses above their fair
    // share of the large part of the budget when this address is within its
    // own (a body arriving at a good rate only for a newcomer's, when no
    // slower one may be ended).
    bool roomForLarge(const ConnectionGate* gate, const QString& address, qint64 length);
    // A body let in that may give way: the slowest of those `eligible`,
    // never one arriving at `goodBodyRate` or faster unless `anyRate`; none
    // when there is no such body.
    ConnectionGate* slowestBody(const std::function<bool(const ConnectionGate*)>& eligible,
                                bool anyRate = false) const;
    // The large part of the budget each address holds on this front.
    QHash<QString, qint64> largeHolding() const;
    // The order in which bodies get room: the address holding less of the
    // large part first, then the one whose last large body was let in
    // longest ago (none within `largeBodyLimitMs`: first), then the one
    // waiting longest (a body not waiting yet comes after those that are).
    struct Turn {
        qint64 holding = 0;
        qint64 lastLetIn = -1;
        qint64 waitSeq = 0;
        bool operator<(const Turn& o) const
        {
            return std::tie(holding, lastLetIn, waitSeq) < std::tie(o.holding, o.lastLetIn, o.waitSeq);
        }
    };
    Turn turnOf(const ConnectionGate* gate, const QHash<QString, qint64>& holding) const;
    // Whether an address has had no large body let in within `largeBodyLimitMs`.
    bool newcomer(const QString& address) const;
    void noteLetIn(const QString& address);
    qint64 goodBodyRate() const;
    // For the peer `key` (the ledger's asks at a full process cap, and this
    // front's own cap): its least recently active connection of those idle
    // for `ClientLedger::idleAfterMs` closed, its slowest body ended; false
    // when this front holds no such connection or body.
    bool dropIdleOf(const QString& key);
    bool endSlowestBodyOf(const QString& key);

    Config m_config;
    int m_draining = 0;
    // Refused connections read to their end, in all and by peer.
    int m_lingeringTotal = 0;
    QHash<QString, int> m_lingering;
    int m_maxConnections = 0;
    qint64 m_bodyBytes = 0;
    qint64 m_largeBytes = 0; // held by bodies above the small size
    qint64 m_preempted = 0;
    QList<ConnectionGate*> m_waiting; // waiting to be let in, in the order they began to wait
    qint64 m_waitSeq = 0;
    QElapsedTimer m_clock; // since the front started: the times of m_lastLetIn
    QHash<QString, qint64> m_lastLetIn; // address → when its last large body was let in
    qsizetype m_pruneLetInAt = 1024;
    bool m_resumeQueued = false;
    qint64 m_requestsRead = 0;
    qint64 m_largestBodyStep = 0;
    QSet<ConnectionGate*> m_gates;
    QList<Arrival> m_arrivals; // waiting for room (each pass takes them by turn)
    QSet<QString> m_arrivalKeys;
    qint64 m_arrivalSeq = 0;
    // The first turn of those waiting, at the last look (its order alone):
    // a new arrival whose turn is not before it waits behind it.
    std::pair<bool, qint64> m_arrivalsFirst;
    QTimer* m_arrivalTimer = nullptr;
    bool m_arrivalsQueued = false;
    std::vector<int> m_evictors; // this front's places in the process's ledger
#if QT_CONFIG(ssl)
    bool m_tls = false;
    QSslConfiguration m_tlsConfiguration;
#endif
};
