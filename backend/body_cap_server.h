#pragma once
// The listening socket of the HTTP front. Qt's HTTP server buffers a whole
// request before any handler sees it, so this server looks at every request
// header first: a body above the cap (or of unknown length) is refused before
// it is read, and the rest of the stream is discarded without being kept.
// WebSocket upgrades are checked here as well (path and key).
#include <QByteArray>
#include <QTcpServer>
#include <functional>

#if QT_CONFIG(ssl)
#include <QSslConfiguration>
#endif

class BodyCapServer : public QTcpServer {
    Q_OBJECT
public:
    struct Config {
        qint64 maxBody = 16 * 1024 * 1024;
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

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    friend class ConnectionGate;
    Config m_config;
    int m_draining = 0;
#if QT_CONFIG(ssl)
    bool m_tls = false;
    QSslConfiguration m_tlsConfiguration;
#endif
};
