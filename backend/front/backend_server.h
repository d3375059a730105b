#pragma once
// The lumora-backend server: the HTTP front with its routes, the function
// dispatcher, the REST read layer, media files and the realtime endpoint.
#include <QAbstractHttpServer>
#include <QString>
#include <QTimer>
#include <memory>

#include "front/body_cap_server.h"
#include "server_options.h"

class Dispatcher;
class MediaStore;
class RateLimiter;
class RealtimeHub;
class RestReader;
class Store;

class BackendServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit BackendServer(QObject* parent = nullptr);
    ~BackendServer() override;

    // Opens the database, applies pending migrations, listens and writes the
    // start-up line. On failure nothing listens and `error` says why.
    bool start(const ServerOptions& options, QString* error);

    quint16 port() const;
    QString publicUrl() const { return m_publicUrl; }
    int schemaVersion() const { return m_schemaVersion; }
    Store& store() { return *m_store; }
    Dispatcher& dispatcher() { return *m_dispatcher; }
    MediaStore& media() { return *m_media; }
    RealtimeHub& realtime() { return *m_realtime; }
    BodyCapServer* listener() const { return m_listener; }
    // Realtime sockets currently open.
    int webSocketCount() const { return m_webSockets; }

    // Bodies above the cap of their route are refused from the header.
    static constexpr qint64 kMaxBodyBytes = 16 * 1024 * 1024; // the listener's absolute cap
    static constexpr qint64 kDefaultBodyBytes = 64 * 1024;
    static constexpr qint64 kSettingsBodyBytes = 256 * 1024;
    static constexpr qint64 kImageBodyBytes = 3 * 1024 * 1024;
    static qint64 maxBodyFor(const QByteArray& path);
    // The bound, in characters, of one text token of a function call's body,
    // checked while the body arrives: above the largest text each function
    // takes (a base64 image in uploads and house ads, structured values of
    // 64 KiB elsewhere), so only a text no handler would keep passes it.
    static qsizetype maxTextFor(const QByteArray& path);
    // The per-address limits of this server.
    RateLimiter& limiter() { return *m_limiter; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    void takeWebSockets();
    // A function call the front has read whole, answered on its socket.
    void answerFunctionCall(const BodyCapServer::Request& request, QTcpSocket* socket);
    bool keyMatches(const QList<QPair<QByteArray, QByteArray>>& headers) const;
    QString clientAddressOf(const QHostAddress& peer, const QList<QPair<QByteArray, QByteArray>>& headers) const;
    QString clientAddressOf(const QHttpServerRequest& request) const;
    // The first fields of a request's log line (worker and thread).
    QList<QPair<QString, QString>> logStart() const;

    ServerOptions m_options;
    QString m_publicUrl;
    int m_schemaVersion = 0;
    int m_webSockets = 0;
    BodyCapServer* m_listener = nullptr;
    std::unique_ptr<Store> m_store;
    std::unique_ptr<RateLimiter> m_limiter;
    QTimer m_pruneTimer;
    std::unique_ptr<Dispatcher> m_dispatcher;
    std::unique_ptr<RestReader> m_rest;
    std::unique_ptr<MediaStore> m_media;
    // Last: its sockets go before the store does.
    std::unique_ptr<RealtimeHub> m_realtime;
};
