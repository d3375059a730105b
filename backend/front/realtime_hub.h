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
// What one client may cost is counted in the process's `ClientLedger`,
// against its address (an IPv6 address by its /64), for every serving thread
// of the process together: its sockets, its channels, the credential checks
// of its joins, and the frames and bytes it sends and is sent. Beside the
// address's share: `kMaxTopics` channels and `kMaxJoinsPerInterval` joins per
// socket and interval, a frame of `kMaxFrameBytes`, `framesPerSocket` frames
// and `inboundBytesPerSocket` bytes a second per socket (a socket over a
// rate, its own or its address's, is dropped at once, its frames unread),
// and `kMaxBacklogBytes` of frames waiting to be sent to one socket (it is
// then dropped). When an address's share of waiting frames is spent, its
// largest backlogs on this thread are dropped. At a full process cap the
// ledger's fair rule decides (`ClientLedger`): an address within its even
// share is served and the address furthest above its even share gives way,
// on whichever serving thread holds it (its largest backlog, newest socket
// or newest channel); one at or above its even share is refused
// "server_busy", the server's state, not its own excess. A socket's frames are read at most `kReadBufferBytes` per turn
// of the event loop, so one that sends without pause waits its turn beside
// the others. A socket the hub has let go, or whose peer has gone, has its
// remaining frames dropped, both ways.
//
// A change reaches each socket once, however many of its channels match it:
// in the first of them (by topic) whose bindings ask for it.
#include "dispatcher.h"
#include "front/client_ledger.h"
#include "json_out.h"
#include "store.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSqlDriver>
#include <QTimer>
#include <QWebSocketProtocol>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTcpSocket;
class QWebSocket;

class RealtimeHub : public QObject {
    Q_OBJECT
public:
    RealtimeHub(Store& store, QObject* parent = nullptr);
    ~RealtimeHub() override;

    // PostgreSQL: opens the listening connection. SQLite: nothing to do.
    bool start(QString* error);

    // Takes an accepted socket over, from the client address `address`, with
    // the TCP socket it runs on when known (its kernel buffer is then bounded
    // and what it answers by itself counted). False when that address holds
    // its share of sockets in this process already, or the process its cap:
    // the socket is then closed.
    bool addSocket(QWebSocket* socket, QTcpSocket* tcp, const QString& address);
    int socketCount() const { return int(m_clients.size()); }
    // Text frames of live sockets handled so far, answers queued (for tests
    // and diagnostics).
    qint64 framesHandled() const { return m_framesHandled; }

    // The store's change sink: records a change inside the open transaction.
    void record(Store& store, const Store::RowChange& change);
    // The change sink of a command run beside the servers (another process):
    // the change is written to "realtime_changes" inside the open
    // transaction; PostgreSQL notifies every server at commit, a SQLite
    // server reads the table on its timer and before it sends a change of its
    // own (its own changes never go there), so that what a command ended
    // hears nothing committed after it.
    static void relay(Store& store, const Store::RowChange& change);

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
    // What a socket's frames are read from per turn of the event loop: room
    // for the largest frame.
    static constexpr qint64 kReadBufferBytes = 2 * kMaxFrameBytes;
    // What the kernel keeps of frames a socket has not taken yet; the rest
    // waits in the socket's backlog, where it is counted.
    static constexpr int kSendBufferBytes = 64 * 1024;
    // Frames and their bytes one socket may send a second (the program sends
    // a heartbeat every half minute and a few joins); tests change them.
    static inline int framesPerSocket = 128;
    static inline qint64 inboundBytesPerSocket = 4 * kMaxFrameBytes;

    // Timing knobs: how often the hub looks at its sockets (silence, due
    // re-checks, the listening connection), and how often each socket's
    // subscriptions are checked again.
    static inline std::chrono::milliseconds tickInterval{std::chrono::seconds(1)};
    static inline std::chrono::milliseconds recheckInterval{std::chrono::seconds(30)};

signals:
    // The listening connection was lost and opened again.
    void listenerReconnected();

private slots:
    // A ping frame a socket's frame reader heard (the socket answers it).
    void pingHeard(const QByteArray& payload);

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
        ClientLedger::Hold held; // the address's channel
        qint64 joined = 0; // the order of joins on this hub
    };
    struct Client {
        QString key; // the address's key in the ledger
        qint64 opened = 0; // the order of sockets on this hub
        ClientLedger::Hold socketHeld;
        ClientLedger::Window frames; // this second's frames
        ClientLedger::Window bytes; // and their bytes
        qint64 queued = 0; // bytes waiting to be sent, as booked in the ledger
        QPointer<QTcpSocket> tcp; // what the socket runs on, when known
        qint64 lastHeardMs = 0; // server clock
        qint64 nextCheckMs = 0; // steady clock
        int joins = 0; // credential checks of joins since the last re-check
        int joinWaits = 0; // seconds the join being read has waited for a credential check
        std::map<QString, Subscription> channels; // by topic
        // Its address has spent its serving time: the socket is not read
        // until the next second, and frames already read wait here.
        bool paused = false;
        std::deque<QString> pending;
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
    // Handles one text frame, its time booked to its address.
    void handleText(QWebSocket* socket, const QString& text);
    // The address `key` has spent its serving time: its sockets on this hub
    // are not read until the next second; then they are read again, the
    // frames that waited first.
    void pauseAddress(const QString& key);
    void resumeAddress(const QString& key);
    // Counts a frame the socket sent; false when that passes a rate (the
    // socket is then dropped).
    bool countFrame(QWebSocket* socket, Client& client, qint64 bytes);
    // False when the server checks as many credentials a second as it can
    // and the join waits for the next second (the frame is read again then).
    bool join(QWebSocket* socket, Client& client, const Json& topic, const Json& ref, const Json& joinRef,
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
    // Stops reading and writing the socket's frames and closes it (at once
    // and unread when `abort`).
    void dropClient(QWebSocket* socket, QWebSocketProtocol::CloseCode code, const QString& reason, bool abort);
    // Books in the ledger what waits to be sent to the socket now; drops the
    // socket when that passes its own backlog (false) and `mayDrop`.
    bool syncQueued(QWebSocket* socket, bool mayDrop = true);
    // Makes room for `need` more waiting bytes of the address `key`: drops
    // its largest backlogs on this thread, until it is within its share, or
    // (`processFull`) the process within its budget.
    void shed(const QString& key, qint64 need, bool processFull);
    // Drops this thread's socket of the address `key` with the largest
    // backlog; what it held, 0 when there was none.
    qint64 dropLargest(const QString& key, const char* outcome);
    // The ledger's asks at a full process cap: a unit of the address `key`
    // given back on this thread (its largest backlog, its newest socket, its
    // newest channel), or the ask passed on (`next`) when it has none here.
    void dropLargestOf(const QString& key, const std::function<void()>& next);
    void dropNewestSocket(const QString& key, const std::function<void()>& next);
    void endNewestChannel(const QString& key, const std::function<void()>& next);
    void forget(QWebSocket* socket);
    // The timer follows `tickInterval` when a test has changed it.
    void followTickInterval();
    void tick();
    bool openListener(QString* error);
    // Removes changes older than every socket could still need.
    void cleanUpChanges();
    // SQLite: delivers and removes the changes a command relayed.
    void takeRelayedChanges();
    void onNotification(const QString& name, QSqlDriver::NotificationSource source, const QVariant& payload);

    Store& m_store;
    std::map<QWebSocket*, Client> m_clients;
    qint64 m_opened = 0; // sockets opened and channels joined, in order
    std::vector<int> m_evictors; // this hub's places in the ledger
    int m_nextBindingId = 1;
    QTimer m_timer;
    bool m_recheckQueued = false;
    std::unique_ptr<Store> m_listener;
    qint64 m_listenerPid = 0;
    qint64 m_framesHandled = 0;
    qint64 m_lastCleanupMs = 0;
    QSet<QString> m_pausedKeys;
};
