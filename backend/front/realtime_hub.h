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
// notification addressed to one device reaches only that device.
//
// A subscriber's standing is checked again, and a subscription that no longer
// holds ends with "phx_error":
// - at once on every server when the organisation's owner tokens are revoked
//   (identity::recordRevocation, an "owner_sessions" change that takes the
//   route of the row changes): its owner sessions' tokens are looked up in
//   one query;
// - at once when a member row changes, for the subscriptions of that row's
//   device (their standing is read from that row only), after the change
//   itself was sent (a removed member hears of its removal): a member's
//   channel ends with its row, an owner session's channel is only brought up
//   to date (it ends with its token);
// - and on the hub's timer, each socket at most once per `recheckInterval`
//   whatever it sends (heartbeats are only answered), for what ends without a
//   change (a token's expiry).
// A re-check reads each organisation's tokens once and each device's
// standing once, however many subscriptions share them; one the database
// cannot answer ends the subscriptions it would have ended, except on the
// timer (tried again at the next round).
//
// What one client may cost is bounded: `kMaxTopics` channels per socket,
// `socketsPerAddress` sockets per client address on each server (the excess
// is closed at once), `kMaxJoinsPerInterval` credential checks of joins per
// socket and interval, a frame of `kMaxFrameBytes`, and `kMaxBacklogBytes` of
// frames waiting to be sent to a socket that does not read them (it is then
// dropped). A socket the hub has closed, or whose peer has gone, has its
// remaining frames dropped, both ways.
#include "dispatcher.h"
#include "json_out.h"
#include "store.h"

#include <QObject>
#include <QSet>
#include <QSqlDriver>
#include <QTimer>
#include <QWebSocketProtocol>
#include <chrono>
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

    // Takes an accepted socket over, from the client address `address`.
    // False when that address holds `socketsPerAddress` sockets already: the
    // socket is then closed.
    bool addSocket(QWebSocket* socket, const QString& address);
    int socketCount() const { return int(m_clients.size()); }

    // The store's change sink: records a change inside the open transaction.
    void record(Store& store, const Store::RowChange& change);

    // The process id of the listening connection on the PostgreSQL server
    // (0 without one), so that tests can cut it.
    qint64 listenerPid() const { return m_listenerPid; }

    static constexpr qint64 kMaxFrameBytes = 64 * 1024;
    static constexpr qint64 kSilenceMs = 60 * 1000;
    // Channels one socket holds at once (the program joins two).
    static constexpr int kMaxTopics = 16;
    // Joins whose credential is checked, per socket and re-check interval.
    static constexpr int kMaxJoinsPerInterval = 4 * kMaxTopics;
    // Frames waiting to be sent to one socket.
    static constexpr qint64 kMaxBacklogBytes = 4 * 1024 * 1024;
    // Sockets one client address holds at once on this server (the program
    // opens one per signed-in organisation); tests lower it.
    static inline int socketsPerAddress = 64;

    // Timing knobs: how often the hub looks at its sockets (silence, due
    // re-checks, the listening connection), and how often each socket's
    // subscriptions are checked again.
    static inline std::chrono::milliseconds tickInterval{std::chrono::seconds(1)};
    static inline std::chrono::milliseconds recheckInterval{std::chrono::seconds(30)};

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
        QString address;
        qint64 lastHeardMs = 0; // server clock
        qint64 nextCheckMs = 0; // steady clock
        int joins = 0; // credential checks of joins since the last re-check
        bool dropping = false; // its backlog overflowed: dropped in a moment
        std::map<QString, Subscription> channels; // by topic
    };
    // One subscription: its socket and topic.
    struct Ref {
        QWebSocket* socket = nullptr;
        QString topic;
    };
    // What a re-check looks at, and what a database failure means.
    enum class Check {
        Periodic, // everything; a failure leaves the subscriptions for the next round
        Member, // everything; a failure ends the subscriptions
        Tokens, // the owner tokens only; a failure ends the subscriptions
    };

    void onText(QWebSocket* socket, const QString& text);
    void join(QWebSocket* socket, Client& client, const Json& topic, const Json& ref, const Json& joinRef,
              const Json& payload);
    void send(QWebSocket* socket, const Json& frame);
    void deliver(const Store::RowChange& change);
    // Resolves a credential in a transaction of its own; nothing when it does
    // not hold or the database cannot say.
    std::optional<Caller> resolve(const Credential& credential, bool* failed = nullptr);
    // The hashes of the organisation's live owner tokens; nothing when the
    // database cannot say.
    std::optional<QSet<QString>> liveTokens(qint64 accountId);
    // Checks the subscriptions again and ends those that no longer hold;
    // `rowStands`: the device whose member row the change being sent shows.
    void recheck(const std::vector<Ref>& refs, Check check, const QString& rowStands = {});
    // The subscriptions of an organisation (of one device when given, of
    // owner sessions only when `ownersOnly`).
    std::vector<Ref> subscriptionsOf(qint64 accountId, const QStringList& devices, bool ownersOnly) const;
    // Re-checks the sockets whose turn has come, a batch per event loop turn.
    void recheckDue();
    // Stops reading and writing the socket's frames and closes it.
    void dropClient(QWebSocket* socket, QWebSocketProtocol::CloseCode code, const QString& reason, bool abort);
    void forget(QWebSocket* socket);
    // The timer follows `tickInterval` when a test has changed it.
    void followTickInterval();
    void tick();
    bool openListener(QString* error);
    // Removes changes older than every socket could still need.
    void cleanUpChanges();
    void onNotification(const QString& name, QSqlDriver::NotificationSource source, const QVariant& payload);

    Store& m_store;
    std::map<QWebSocket*, Client> m_clients;
    std::map<QString, int> m_perAddress;
    int m_nextBindingId = 1;
    QTimer m_timer;
    bool m_recheckQueued = false;
    std::unique_ptr<Store> m_listener;
    qint64 m_listenerPid = 0;
    qint64 m_lastCleanupMs = 0;
};
