#pragma once
// The listening socket of the HTTP front. Qt's HTTP server buffers a whole
// request before any handler sees it, so this server looks at every request
// header first: a body above the cap (or of unknown length) is refused before
// it is read, and the rest of the stream is discarded without being kept.
// WebSocket upgrades are checked here as well (path and key).
//
// It also keeps slow and idle clients from holding the server: a header must
// arrive within a time limit, a body within that time plus its size at a
// minimum rate, an idle connection closes after the idle limit, the number of
// open connections is capped (the least recently active connection that is
// not receiving a body makes room for a new one), and the bodies being
// received at once hold at most a total budget.
#include <QByteArray>
#include <QSet>
#include <QTcpServer>
#include <functional>

#if QT_CONFIG(ssl)
#include <QSslConfiguration>
#endif

class ConnectionGate;

class BodyCapServer : public QTcpServer {
    Q_OBJECT
public:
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
    };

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
    QSet<ConnectionGate*> m_gates;
#if QT_CONFIG(ssl)
    bool m_tls = false;
    QSslConfiguration m_tlsConfiguration;
#endif
};
