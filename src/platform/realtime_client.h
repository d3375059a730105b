#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

#include "core/json.h"

class QTimer;
class QWebSocket;

// Where a channel's subscription stands, as the status callback reports it.
enum class RealtimeStatus {
    subscribed,
    channelError,
    timedOut,
    closed,
};

// "SUBSCRIBED", "CHANNEL_ERROR", "TIMED_OUT", "CLOSED".
QString realtimeStatusName(RealtimeStatus status);

// One row change pushed by the backend: the event ("INSERT", "UPDATE",
// "DELETE"), the table, and the new and old rows (empty objects when absent).
struct RealtimeChange {
    QString event;
    QString table;
    ordered_json newRecord = ordered_json::object();
    ordered_json oldRecord = ordered_json::object();
};

// Who joins a channel: the organisation code with this device's code, and
// the owner session token when the session holds one. The backend grants a
// join only to a member or owner session of the organisation it names.
struct RealtimeCredential {
    QString orgCode;
    QString deviceCode;
    std::optional<QString> sessionToken;
};

class RealtimeClient;

// A named channel of the realtime client: row-change listeners on tables of
// the schema "public", each with one equality filter, subscribed together.
// Handlers and status calls run on the thread of the client (the UI thread).
class RealtimeChannel : public QObject {
    Q_OBJECT
public:
    using ChangeHandler = std::function<void(const RealtimeChange&)>;
    using StatusHandler = std::function<void(RealtimeStatus, const QString& error)>;

    struct Binding {
        QString event; // "*", "INSERT", "UPDATE" or "DELETE"
        QString table;
        QString filterColumn;
        QString filterValue;
        ChangeHandler handler;
    };

    QString name() const { return m_name; }
    // "realtime:" followed by the name.
    QString topic() const { return QStringLiteral("realtime:") + m_name; }

    // Adds a listener for changes of `table` whose `filterColumn` equals
    // `filterValue`; `event` is one kind or "*". Listeners are added before subscribe().
    RealtimeChannel& onPostgresChanges(const QString& event, const QString& table, const QString& filterColumn,
                                       const QString& filterValue, ChangeHandler handler);
    // The credential the join carries; set before subscribe().
    void setCredential(RealtimeCredential credential) { m_credential = std::move(credential); }
    // Where each join, the rejoins after a reconnect included, reads its
    // credential: a session whose token changed rejoins with the new one.
    void setCredentialSource(std::function<RealtimeCredential()> source) { m_credentialSource = std::move(source); }
    // The credential a join made now would carry.
    RealtimeCredential credential() const { return m_credentialSource ? m_credentialSource() : m_credential; }
    // Joins the channel; `onStatus` hears every later status.
    void subscribe(StatusHandler onStatus);

    const QList<Binding>& bindings() const { return m_bindings; }
    // The last status reported, none before the first.
    std::optional<RealtimeStatus> status() const { return m_status; }

    // Called by the client: passes a change to the listeners of its table and event.
    void deliver(const RealtimeChange& change);
    // Called by the client: records and reports a status.
    void report(RealtimeStatus status, const QString& error = QString());

private:
    friend class RealtimeClient;
    RealtimeChannel(const QString& name, RealtimeClient* client);

    QString m_name;
    QPointer<RealtimeClient> m_client;
    QList<Binding> m_bindings;
    RealtimeCredential m_credential;
    std::function<RealtimeCredential()> m_credentialSource;
    StatusHandler m_onStatus;
    std::optional<RealtimeStatus> m_status;
};

// The client side of the backend's realtime channels. It makes channels by
// name and removes them; a subclass carries the joins and leaves.
class RealtimeClient : public QObject {
    Q_OBJECT
public:
    explicit RealtimeClient(QObject* parent = nullptr);
    ~RealtimeClient() override;

    // A new channel owned by the client.
    RealtimeChannel* channel(const QString& name);
    // Leaves the channel (when it was subscribed) and deletes it.
    void removeChannel(RealtimeChannel* channel);
    QList<RealtimeChannel*> channels() const;

protected:
    friend class RealtimeChannel;
    virtual void join(RealtimeChannel* channel) = 0;
    virtual void leave(RealtimeChannel* channel) = 0;

private:
    QList<QPointer<RealtimeChannel>> m_channels;
};

// The realtime client over one web socket for all its channels:
// ws(s)://<host>/realtime/v1/websocket?apikey=<key>&vsn=1.0.0. It joins (each
// join's payload carrying its channel's credential as "org_code",
// "device_code" and, with an owner session, "session_token"),
// answers replies, passes change events on, sends a heartbeat while
// connected and leaves. A join without a reply in time reports timed out.
//
// A socket that closes without being asked to (the server went away, the
// network dropped, the machine slept; an opening that failed, a heartbeat
// left unanswered) reports closed to every channel and is opened again after
// a wait that grows from `reconnectFirstWait` to `reconnectMaxWait`, each
// drawn with jitter; once open, every channel the client still holds joins
// again with the credential its source gives now. A channel whose join was
// refused, or that the server ended ("phx_error"), is not joined again until
// it subscribes anew: its credential no longer holds, and asking again would
// only be refused again. With no channel left (the session ended) the socket
// closes and nothing reopens it.
class WebSocketRealtimeClient : public RealtimeClient {
    Q_OBJECT
public:
    static inline std::chrono::milliseconds heartbeatInterval{std::chrono::seconds(25)};
    static inline std::chrono::milliseconds replyTimeout{std::chrono::seconds(10)};
    // The reconnect waits: the first, doubled after each failed attempt up to the last.
    static inline std::chrono::milliseconds reconnectFirstWait{std::chrono::seconds(1)};
    static inline std::chrono::milliseconds reconnectMaxWait{std::chrono::seconds(30)};

    // The wait before reconnect attempt `attempt` (0 for the first): the
    // doubled first wait, capped, of which `jitter` (0 to 1) takes between
    // half and the whole, so clients dropped together do not return together.
    static std::chrono::milliseconds reconnectWait(int attempt, double jitter);

    // `baseUrl` is the backend's http(s) base; the key travels in the socket address.
    WebSocketRealtimeClient(const QString& baseUrl, const QString& anonKey, QObject* parent = nullptr);
    ~WebSocketRealtimeClient() override;

    static QUrl socketUrl(const QString& baseUrl, const QString& anonKey);
    bool isConnected() const;
    // Whether a reopening of the socket is waiting for its time.
    bool reconnectPending() const;

Q_SIGNALS:
    // The server answered a heartbeat.
    void heartbeatAcknowledged();
    // The server answered the leave of a topic (a channel removed while
    // others stay: the last one's leave goes out with the socket's close).
    void leaveAcknowledged(const QString& topic);
    // The socket closed, failed to open, or was let go with the last channel.
    void socketClosed();
    // The socket opened (the first time or again).
    void socketOpened();
    // The socket will be opened again after `waitMs`; `attempt` counts from 1
    // since the last socket that served a join.
    void reconnectScheduled(int attempt, qint64 waitMs);

protected:
    void join(RealtimeChannel* channel) override;
    void leave(RealtimeChannel* channel) override;

private:
    enum class Waiting {
        join,
        leave,
        heartbeat,
    };
    struct Pending {
        Waiting kind;
        QPointer<RealtimeChannel> channel;
        QString topic;
        QTimer* timer = nullptr;
    };

    void openSocket();
    void onConnected();
    // The socket closed or failed: everything waiting on it ends, and when
    // channels are still held a reopening is scheduled.
    void onSocketGone(QWebSocket* socket);
    void reconnect();
    // The held channels a new socket joins: all but those refused.
    QList<RealtimeChannel*> channelsToRejoin() const;
    void onText(const QString& text);
    void sendJoin(RealtimeChannel* channel);
    void sendHeartbeat();
    QString send(const QString& topic, const char* event, const ordered_json& payload,
                 const std::optional<QString>& joinRef = std::nullopt);
    void expect(const QString& ref, Waiting kind, RealtimeChannel* channel, const QString& topic);
    void dropPending(const QString& ref);
    RealtimeChannel* channelOfTopic(const QString& topic) const;

    QUrl m_url;
    QString m_anonKey;
    QWebSocket* m_socket = nullptr;
    QTimer* m_heartbeat = nullptr;
    QTimer* m_reconnect = nullptr;
    QTimer* m_opening = nullptr; // bounds the opening of a socket
    int m_attempts = 0; // reconnect attempts since a join was last granted
    QList<QPointer<RealtimeChannel>> m_refused; // not joined again until they subscribe anew
    int m_ref = 0;
    QList<QPointer<RealtimeChannel>> m_toJoin; // subscribed before the socket was open
    QHash<QString, QPointer<RealtimeChannel>> m_joined; // topic -> channel
    QHash<QString, Pending> m_pending; // ref -> what it answers
};
