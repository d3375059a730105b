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
// arrive within a time limit, a body within that time plus its size at a
// minimum rate, an idle connection closes after the idle limit, the number of
// open connections is capped (the least recently active connection that is
// not receiving a body makes room for a new one), and the bodies being
// received at once hold at most a total budget.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QTcpServer>
#include <functional>
#include <optional>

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
    };

    struct Config {
        qint64 maxBody = 16 * 1024 * 1024;
        // The cap of one request's body by its path; `maxBody` when unset.
        std::function<qint64(const QByteArray& path)> maxBodyFor;
        int headerTimeoutMs = 10000;
        int idleTimeoutMs = 60000;
        qint64 minBodyRate = 16 * 1024; // bytes per second
        int maxConnections = 0; // 0: below the process's descriptor limit
        qint64 bodyBudget = 128LL * 1024 * 1024;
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
    };

    // Body bytes the front takes from a socket in one step at most (what the
    // socket buffers: room for a whole header as well).
    static constexpr qint64 kBodyStep = 128 * 1024;

    // A complete HTTP/1.1 response; `close` announces the end of the connection.
    static QByteArray response(int status, const QByteArray& contentType, const QByteArray& body, bool close = false);

    explicit BodyCapServer(Config config, QObject* parent = nullptr);

#if QT_CONFIG(ssl)
    void setTls(const QSslConfiguration& configuration);
#endif

    // Sockets currently discarding a refused body (for tests and diagnostics).
    int drainingSockets() const { return m_draining; }
    // Connections open now, and the body bytes they have announced and not
    // yet delivered in full.
    int openConnections() const { return int(m_gates.size()); }
    qint64 bodyBytesReceiving() const { return m_bodyBytes; }
    int connectionCap() const { return m_maxConnections; }
    // Requests read whole by the front so far, and the most body bytes it took
    // from a socket in one step.
    qint64 requestsRead() const { return m_requestsRead; }
    qint64 largestBodyStep() const { return m_largestBodyStep; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    friend class ConnectionGate;
    // Drops the least recently active connection that receives no body;
    // false when every connection is busy.
    bool dropOldestIdle();

    Config m_config;
    int m_draining = 0;
    int m_maxConnections = 0;
    qint64 m_bodyBytes = 0;
    qint64 m_requestsRead = 0;
    qint64 m_largestBodyStep = 0;
    QSet<ConnectionGate*> m_gates;
#if QT_CONFIG(ssl)
    bool m_tls = false;
    QSslConfiguration m_tlsConfiguration;
#endif
};
