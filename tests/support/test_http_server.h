#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QUrlQuery>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/json.h"
#include "support/event_wait.h"

class QTcpServer;
class QTcpSocket;

// A scriptable HTTP/1.1 server on 127.0.0.1 (a free port) for testing the
// backend clients. It records every request as received and answers each with
// a scripted reply. Replies are chosen in this order: the handler (when it
// gives one), the FIFO queue of the request's path, the fixed reply of the
// path, the global FIFO queue, the default reply (200 with "{}").
//
// It reads Content-Length and chunked bodies, answers "Expect: 100-continue",
// keeps connections alive unless the client or the reply asks to close, and
// serves several connections at once; replies on one connection go out in
// request order even when their delays differ.
class TestHttpServer : public QObject {
    Q_OBJECT
public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    struct Request {
        QByteArray method;
        QString path; // as received, percent-encoding kept, without the query
        QString query; // as received, without the '?'
        QByteArray version;
        Headers headers; // in received order, names as sent
        QByteArray body;

        // First value of a header, name matched without case; empty when absent.
        QByteArray header(const QByteArray& name) const;
        // Header names in received order.
        QList<QByteArray> headerNames() const;
        QUrlQuery queryItems() const { return QUrlQuery(query); }
        // The body parsed as JSON (ordered); null JSON when it does not parse.
        ordered_json json() const;
    };

    struct Reply {
        int status = 200;
        QByteArray body = "{}";
        QByteArray contentType = "application/json";
        int delayMs = 0; // < 0: never answer (the connection stays open)
        QString hold; // not empty: answered once release(hold) is called
        bool close = false; // close the connection after this reply
        Headers headers; // extra headers

        static Reply json(const ordered_json& body, int status = 200);
        static Reply text(const QByteArray& body, const QByteArray& contentType = "text/plain", int status = 200);
        static Reply never();
        // This reply waits until the test calls release(name).
        Reply held(const QString& name) const
        {
            Reply r = *this;
            r.hold = name;
            return r;
        }
        Reply delayed(int ms) const
        {
            Reply r = *this;
            r.delayMs = ms;
            return r;
        }
    };

    using Handler = std::function<std::optional<Reply>(const Request&)>;

    explicit TestHttpServer(QObject* parent = nullptr);
    ~TestHttpServer() override;

    bool isListening() const;
    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>"

    void setDefaultReply(const Reply& reply);
    void route(const QString& path, const Reply& reply); // every request to `path`
    void enqueue(const Reply& reply); // next request to any path
    void enqueue(const QString& path, const Reply& reply); // next request to `path`
    void setHandler(Handler handler);

    QList<Request> requests() const { return m_requests; }
    QList<Request> requestsTo(const QString& path) const;
    int requestCount() const { return int(m_requests.size()); }
    Request lastRequest() const { return m_requests.isEmpty() ? Request{} : m_requests.last(); }
    void clearRequests() { m_requests.clear(); }
    int openConnections() const { return int(m_connections.size()); }
    // Sends every reply held under `name` (already asked for); the number sent.
    int release(const QString& name);

    // Runs the event loop until `count` requests in all have arrived; false on time-out.
    bool waitForRequests(int count, int timeoutMs = kEventWaitMs);

Q_SIGNALS:
    void requestReceived(int index);

private:
    struct Connection;

    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    bool parseOne(Connection& c, Request& out);
    Reply replyFor(const Request& request);
    void flush(QTcpSocket* socket);

    QTcpServer* m_server = nullptr;
    QHash<QTcpSocket*, std::shared_ptr<Connection>> m_connections;
    struct Held;
    QList<std::shared_ptr<Held>> m_held;
    QList<Request> m_requests;
    Reply m_default;
    QHash<QString, Reply> m_routes;
    QHash<QString, QQueue<Reply>> m_pathQueues;
    QQueue<Reply> m_queue;
    Handler m_handler;
};
