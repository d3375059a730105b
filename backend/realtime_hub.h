#pragma once
// The realtime channel: WebSocket clients join channels with bindings on the
// "members" and "notifications" tables filtered by organisation, and get the
// committed row changes of those tables. Changes reach the sockets after
// commit, in commit order: on SQLite straight from this process, on
// PostgreSQL through the "realtime_changes" table and LISTEN/NOTIFY, so that
// every process's sockets get every change once.
//
// A join carries the caller's credential (organisation code with a member
// device code, or with an owner session token) and is granted only for that
// caller's own organisation. Member rows reach a subscriber that may not see
// the organisation's device codes with a code only in its own row, and a
// notification addressed to one device reaches only that device. A
// subscriber's standing follows its own member row's changes (a removed
// member gets nothing more) and is checked again at each heartbeat (a revoked
// owner session ends its channels with "phx_error").
#include "dispatcher.h"
#include "json_out.h"
#include "store.h"

#include <QObject>
#include <QSqlDriver>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QWebSocket;

class RealtimeHub : public QObject {
    Q_OBJECT
public:
    RealtimeHub(Store& store, QObject* parent = nullptr);
    ~RealtimeHub() override;

    // PostgreSQL: opens the listening connection. SQLite: nothing to do.
    bool start(QString* error);

    // Takes an accepted socket over.
    void addSocket(QWebSocket* socket);
    int socketCount() const { return int(m_clients.size()); }

    // The store's change sink: records a change inside the open transaction.
    void record(Store& store, const Store::RowChange& change);

    // The process id of the listening connection on the PostgreSQL server
    // (0 without one), so that tests can cut it.
    qint64 listenerPid() const { return m_listenerPid; }

    static constexpr qint64 kMaxFrameBytes = 64 * 1024;
    static constexpr qint64 kSilenceMs = 60 * 1000;

signals:
    // The listening connection was lost and opened again.
    void listenerReconnected();

private:
    struct Binding {
        int id = 0;
        QString table;
        QString event;
        qint64 accountId = 0;
    };
    // The credential a join carried, kept to check it again.
    struct Credential {
        QString orgCode;
        QString device;
        QString token;
    };
    struct Subscription {
        Credential credential;
        Caller who;
        std::vector<Binding> bindings;
    };
    struct Client {
        qint64 lastHeardMs = 0;
        std::map<QString, Subscription> channels; // by topic
    };

    void onText(QWebSocket* socket, const QString& text);
    void join(QWebSocket* socket, Client& client, const Json& topic, const Json& ref, const Json& joinRef,
              const Json& payload);
    void send(QWebSocket* socket, const Json& frame);
    void deliver(const Store::RowChange& change);
    // Resolves a credential in a transaction of its own; nothing when it does
    // not hold or the database cannot say.
    std::optional<Caller> resolve(const Credential& credential, bool* failed = nullptr);
    // Drops the client's subscriptions whose credential no longer holds.
    void recheck(QWebSocket* socket, Client& client);
    void tick();
    bool openListener(QString* error);
    void onNotification(const QString& name, QSqlDriver::NotificationSource source, const QVariant& payload);

    Store& m_store;
    std::map<QWebSocket*, Client> m_clients;
    int m_nextBindingId = 1;
    QTimer m_timer;
    std::unique_ptr<Store> m_listener;
    qint64 m_listenerPid = 0;
    qint64 m_lastCleanupMs = 0;
};
