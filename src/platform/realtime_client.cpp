/*
 * Keeps realtime channel subscriptions over a single web socket. RealtimeClient creates and tracks
 * channels, and a channel's subscribe() hands it to join(). The socket client sends that join at
 * once or queues it in m_toJoin until the socket opens; onConnected then joins the queued channels
 * and every held channel not refused. Each frame carries a numeric ref, and expect() records in
 * m_pending what a ref answers. onText matches replies by ref, routes pushed changes by topic
 * through m_joined, and calls deliver() on the channel. A lost socket reports closed and reopens
 * after growing waits; removing the last channel closes it for good.
 */
#include "platform/realtime_client.h"

#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <QUrlQuery>
#include <QWebSocket>

#include "core/log.h"

// The final empty string is reached only for a value outside the four enumerators.
QString realtimeStatusName(RealtimeStatus status)
{
    switch (status) {
    case RealtimeStatus::subscribed:
        return QStringLiteral("SUBSCRIBED");
    case RealtimeStatus::channelError:
        return QStringLiteral("CHANNEL_ERROR");
    case RealtimeStatus::timedOut:
        return QStringLiteral("TIMED_OUT");
    case RealtimeStatus::closed:
        return QStringLiteral("CLOSED");
    }
    return QString();
}

// ---- RealtimeChannel -------------------------------------------------------

RealtimeChannel::RealtimeChannel(const QString& name, RealtimeClient* client)
    : QObject(client)
    , m_name(name)
    , m_client(client)
{
}

// Returns the channel so calls can chain. Duplicates are kept, so two identical bindings each run
// for the same change and each is sent in the join.
RealtimeChannel& RealtimeChannel::onPostgresChanges(const QString& event, const QString& table,
                                                    const QString& filterColumn, const QString& filterValue,
                                                    ChangeHandler handler)
{
    m_bindings.append(Binding{event, table, filterColumn, filterValue, std::move(handler)});
    return *this;
}

// Replaces any earlier status handler. When the client no longer exists the QPointer reads null
// and the join is skipped.
void RealtimeChannel::subscribe(StatusHandler onStatus)
{
    m_onStatus = std::move(onStatus);
    if (m_client)
        m_client->join(this);
}

void RealtimeChannel::deliver(const RealtimeChange& change)
{
    // Matching handlers are copied before any runs, so the loop never walks m_bindings while a
    // handler changes it, for example by adding a binding.
    QList<ChangeHandler> handlers;
    for (const Binding& b : m_bindings) {
        // A binding with event "*" on table orders matches INSERT, UPDATE and DELETE of orders;
        // one with "UPDATE" matches only updates.
        const bool matches = b.table == change.table && (b.event == QLatin1String("*") || b.event == change.event);
        if (matches && b.handler)
            handlers.append(b.handler);
    }
    // A handler may remove this channel; the others still get the change
    // they were already due.
    for (const ChangeHandler& handler : handlers)
        handler(change);
}

void RealtimeChannel::report(RealtimeStatus status, const QString& error)
{
    // The status is recorded before the handler runs, so channelsToRejoin already counts the
    // channel as subscribed during the call.
    m_status = status;
    if (m_onStatus) {
        // Copied first so the handler stays alive even if the call replaces m_onStatus by
        // subscribing again.
        const StatusHandler handler = m_onStatus;
        handler(status, error);
    }
}

// ---- RealtimeClient --------------------------------------------------------

RealtimeClient::RealtimeClient(QObject* parent)
    : QObject(parent)
{
}

RealtimeClient::~RealtimeClient() = default;

RealtimeChannel* RealtimeClient::channel(const QString& name)
{
    // Names are not checked: every call makes and tracks a new channel parented to the client.
    auto* created = new RealtimeChannel(name, this);
    m_channels.append(created);
    return created;
}

void RealtimeClient::removeChannel(RealtimeChannel* channel)
{
    // Null and untracked channels are ignored, so a second removal of the same channel does
    // nothing.
    if (!channel || !m_channels.contains(channel))
        return;
    m_channels.removeAll(channel);
    // leave runs after the removal, so its check for remaining channels no longer counts this one.
    leave(channel);
    // Deleted later: the call may come from inside one of its own handlers.
    channel->deleteLater();
}

QList<RealtimeChannel*> RealtimeClient::channels() const
{
    QList<RealtimeChannel*> out;
    // A QPointer turns null when its channel was destroyed some other way; such entries are
    // skipped.
    for (const QPointer<RealtimeChannel>& c : m_channels)
        if (c)
            out.append(c.data());
    return out;
}

// ---- WebSocketRealtimeClient ----------------------------------------------

namespace {

QString filterText(const RealtimeChannel::Binding& b)
{
    // Column id with value 7 gives "id=eq.7"; an empty column gives "=eq.7".
    return b.filterColumn + QStringLiteral("=eq.") + b.filterValue;
}

QString textOf(const ordered_json& obj, const char* key)
{
    const ordered_json* v = json::member(obj, key);
    // An absent key and a non-string value both give an empty string, so an empty value and a
    // missing field look alike.
    return v && v->is_string() ? json::toQString(v->get<std::string>()) : QString();
}

ordered_json objectOf(const ordered_json& obj, const char* key)
{
    const ordered_json* v = json::member(obj, key);
    // An absent key and a non-object value both give an empty object.
    return v && v->is_object() ? *v : ordered_json::object();
}

} // namespace

WebSocketRealtimeClient::WebSocketRealtimeClient(const QString& baseUrl, const QString& anonKey, QObject* parent)
    : RealtimeClient(parent)
    , m_url(socketUrl(baseUrl, anonKey))
    , m_anonKey(anonKey)
{
    // No socket is opened here; the first join opens it.
    m_heartbeat = new QTimer(this);
    connect(m_heartbeat, &QTimer::timeout, this, &WebSocketRealtimeClient::sendHeartbeat);
    m_reconnect = new QTimer(this);
    m_reconnect->setSingleShot(true);
    connect(m_reconnect, &QTimer::timeout, this, &WebSocketRealtimeClient::reconnect);
    // An opening the server never answers (a dropped network) counts as failed.
    m_opening = new QTimer(this);
    m_opening->setSingleShot(true);
    connect(m_opening, &QTimer::timeout, this, [this] {
        // Acts only while this socket is still the current one and has not connected.
        if (m_socket && !isConnected())
            onSocketGone(m_socket);
    });
}

WebSocketRealtimeClient::~WebSocketRealtimeClient()
{
    if (m_socket) {
        // Cut from this object first, so signals the socket emits while aborting never run
        // onSocketGone on an object being destroyed.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

QUrl WebSocketRealtimeClient::socketUrl(const QString& baseUrl, const QString& anonKey)
{
    QUrl url(baseUrl);
    // Only https becomes wss; http and any other scheme become ws.
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    QString path = url.path();
    // Trailing slashes are stripped first, so a base path "/base//" becomes
    // "/base/realtime/v1/websocket".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/realtime/v1/websocket"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("apikey"), anonKey);
    query.addQueryItem(QStringLiteral("vsn"), QStringLiteral("1.0.0"));
    url.setQuery(query);
    return url;
}

std::chrono::milliseconds WebSocketRealtimeClient::reconnectWait(int attempt, double jitter)
{
    // Clamping keeps each wait at 1 ms or more, even with zero or negative settings, and the last
    // wait never below the first.
    const qint64 first = std::max<qint64>(1, reconnectFirstWait.count());
    const qint64 last = std::max<qint64>(first, reconnectMaxWait.count());
    qint64 full = first;
    // Doubling stops once the cap is reached, so a large attempt count cannot overflow. With 1000
    // and 30000, attempt 3 gives 8000, and attempt 5 reaches 32000 and is cut to 30000.
    for (int i = 0; i < attempt && full < last; ++i)
        full *= 2;
    full = std::min(full, last);
    // Jitter 0 takes half and jitter 1 the whole, so 8000 ms with jitter 0.5 becomes 6000 ms;
    // jitter outside 0 to 1 is clamped.
    const double share = 0.5 + 0.5 * std::clamp(jitter, 0.0, 1.0);
    return std::chrono::milliseconds(std::max<qint64>(1, qint64(double(full) * share)));
}

bool WebSocketRealtimeClient::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

bool WebSocketRealtimeClient::reconnectPending() const { return m_reconnect->isActive(); }

void WebSocketRealtimeClient::openSocket()
{
    // An existing socket, open or still opening, is kept, so the client holds at most one socket.
    if (m_socket)
        return;
    // A direct open cancels any scheduled reopening.
    m_reconnect->stop();
    QWebSocket* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;
    connect(socket, &QWebSocket::connected, this, &WebSocketRealtimeClient::onConnected);
    // A failed opening reports an error without a disconnection; a socket
    // that was open reports both, and only the first counts.
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { onSocketGone(socket); });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, socket](QAbstractSocket::SocketError) { onSocketGone(socket); });
    connect(socket, &QWebSocket::textMessageReceived, this, &WebSocketRealtimeClient::onText);
    // If the opening takes longer than replyTimeout, the constructor's m_opening handler treats
    // the socket as gone.
    m_opening->start(replyTimeout);
    socket->open(m_url);
}

QList<RealtimeChannel*> WebSocketRealtimeClient::channelsToRejoin() const
{
    QList<RealtimeChannel*> out;
    // Channels that subscribed (a status reported, or a join waiting for the
    // socket), and whose credential was not refused.
    for (RealtimeChannel* c : channels())
        if (!m_refused.contains(c) && (c->status() || m_toJoin.contains(c)))
            out.append(c);
    return out;
}

void WebSocketRealtimeClient::join(RealtimeChannel* channel)
{
    // A new subscription asks again, whatever became of an earlier one.
    m_refused.removeAll(channel);
    // When connected, the join goes out now. Otherwise it is queued once and sent by onConnected.
    if (isConnected()) {
        sendJoin(channel);
        return;
    }
    if (!m_toJoin.contains(channel))
        m_toJoin.append(channel);
    // While a reopening waits for its time, the join goes with it.
    if (!m_reconnect->isActive())
        openSocket();
}

void WebSocketRealtimeClient::leave(RealtimeChannel* channel)
{
    m_toJoin.removeAll(channel);
    m_refused.removeAll(channel);
    const QString topic = channel->topic();
    // Only the channel registered under the topic counts as joined; another channel with the same
    // name keeps its registration.
    const bool joined = m_joined.value(topic) == channel;
    if (joined)
        m_joined.remove(topic);
    // Replies still awaited for this channel no longer concern it.
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->channel == channel && it->kind == Waiting::join) {
            // The timer is deleted outright, so a pending join of a removed channel never reports
            // timed out.
            delete it->timer;
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    // The leave's reply is awaited without a channel and without a time limit, since expect arms
    // timers only for joins and heartbeats.
    if (joined && isConnected()) {
        const QString ref = send(topic, "phx_leave", ordered_json::object());
        expect(ref, Waiting::leave, nullptr, topic);
    }
    if (!channels().isEmpty())
        return;
    // The last channel is gone (the session ended): nothing is reopened, and
    // the socket closes once the leave is out. It is let go at once, so a
    // session that starts meanwhile opens a socket of its own.
    m_reconnect->stop();
    m_attempts = 0;
    m_toJoin.clear();
    m_refused.clear();
    // Clearing m_socket first makes any later onSocketGone for this socket return early, and lets
    // openSocket start a fresh one.
    QWebSocket* socket = std::exchange(m_socket, nullptr);
    if (!socket)
        return;
    socket->disconnect(this);
    m_opening->stop();
    m_heartbeat->stop();
    for (Pending& p : m_pending)
        delete p.timer;
    m_pending.clear();
    // The old socket deletes itself once it disconnects, or after replyTimeout through the abort
    // below. That timer uses the socket as context, so it does not run if the socket is already
    // gone.
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    // A server that never answers the close does not keep it.
    QTimer::singleShot(replyTimeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->close();
    Q_EMIT socketClosed();
}

void WebSocketRealtimeClient::onConnected()
{
    m_opening->stop();
    // Heartbeats run only while a socket is open; onSocketGone and leave stop them.
    m_heartbeat->start(heartbeatInterval);
    Q_EMIT socketOpened();
    // Those that subscribed while the socket was down, then every other
    // channel still held: a rejoin after a reconnect.
    QList<QPointer<RealtimeChannel>> waiting = std::exchange(m_toJoin, {});
    for (RealtimeChannel* c : channelsToRejoin())
        if (!waiting.contains(c))
            waiting.append(c);
    for (const QPointer<RealtimeChannel>& c : waiting)
        if (c && !m_joined.contains(c->topic()))
            sendJoin(c);
}

void WebSocketRealtimeClient::onSocketGone(QWebSocket* socket)
{
    // The error and disconnected signals and the opening timer can all report the same socket;
    // only the first report about the current socket acts.
    if (!socket || socket != m_socket)
        return;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    m_opening->stop();
    m_heartbeat->stop();
    for (Pending& p : m_pending)
        delete p.timer;
    m_pending.clear();
    // Joined and queued channels are merged, so each affected channel hears closed once.
    QList<QPointer<RealtimeChannel>> affected = m_joined.values();
    for (const QPointer<RealtimeChannel>& c : std::as_const(m_toJoin))
        if (!affected.contains(c))
            affected.append(c);
    m_joined.clear();
    Q_EMIT socketClosed();
    for (const QPointer<RealtimeChannel>& c : affected)
        if (c)
            c->report(RealtimeStatus::closed);
    // A status handler may have removed channels; those still held, and not
    // refused, want a socket again.
    if (channelsToRejoin().isEmpty()) {
        // With nothing to rejoin, the queue is dropped and no reopening is scheduled.
        m_toJoin.clear();
        return;
    }
    // The wait uses the count before the increment: the first drop uses attempt 0 (500 to 1000 ms
    // with the defaults) and is reported as attempt 1.
    const std::chrono::milliseconds wait = reconnectWait(m_attempts, QRandomGenerator::global()->generateDouble());
    ++m_attempts;
    qCDebug(lcBackendClient).noquote() << QStringLiteral("Realtime: socket closed, reconnect %1 in %2 ms")
                                              .arg(m_attempts)
                                              .arg(wait.count());
    m_reconnect->start(wait);
    Q_EMIT reconnectScheduled(m_attempts, qint64(wait.count()));
}

void WebSocketRealtimeClient::reconnect()
{
    // Checked again because channels may have been removed or refused during the wait.
    if (channelsToRejoin().isEmpty() && m_toJoin.isEmpty())
        return;
    openSocket();
}

QString WebSocketRealtimeClient::send(const QString& topic, const char* event, const ordered_json& payload,
                                      const std::optional<QString>& joinRef)
{
    // Every call uses up a ref, even when no socket exists and the frame is not sent.
    const QString ref = QString::number(++m_ref);
    ordered_json frame = ordered_json::object();
    frame["topic"] = json::toStd(topic);
    frame["event"] = event;
    frame["payload"] = payload;
    frame["ref"] = json::toStd(ref);
    if (joinRef)
        frame["join_ref"] = json::toStd(*joinRef);
    if (m_socket)
        m_socket->sendTextMessage(QString::fromUtf8(json::dump(frame)));
    return ref;
}

void WebSocketRealtimeClient::expect(const QString& ref, Waiting kind, RealtimeChannel* channel, const QString& topic)
{
    Pending p{kind, channel, topic, nullptr};
    // Leaves get no timer; their entries end on a reply or when the socket goes.
    if (kind == Waiting::join || kind == Waiting::heartbeat) {
        p.timer = new QTimer(this);
        p.timer->setSingleShot(true);
        connect(p.timer, &QTimer::timeout, this, [this, ref] {
            // The entry is looked up when the timer fires, so a reply that already removed it
            // makes the timeout do nothing.
            const auto it = m_pending.constFind(ref);
            if (it == m_pending.cend())
                return;
            const Waiting waited = it->kind;
            const QPointer<RealtimeChannel> c = it->channel;
            // Dropping first takes this timer out of m_pending, so onSocketGone, which deletes
            // pending timers outright, never deletes the timer whose timeout is running.
            dropPending(ref);
            if (waited == Waiting::heartbeat) {
                // An unanswered heartbeat: the connection is dead without
                // having said so (a machine that slept, a dropped network).
                onSocketGone(m_socket);
                return;
            }
            if (c)
                c->report(RealtimeStatus::timedOut);
        });
        p.timer->start(replyTimeout);
    }
    m_pending.insert(ref, p);
}

void WebSocketRealtimeClient::dropPending(const QString& ref)
{
    const auto it = m_pending.find(ref);
    if (it == m_pending.end())
        return;
    // deleteLater because this runs from inside the timer's own timeout as well as from reply
    // handling.
    if (it->timer)
        it->timer->deleteLater();
    m_pending.erase(it);
}

void WebSocketRealtimeClient::sendJoin(RealtimeChannel* channel)
{
    ordered_json changes = ordered_json::array();
    for (const RealtimeChannel::Binding& b : channel->bindings()) {
        ordered_json binding = ordered_json::object();
        binding["event"] = json::toStd(b.event);
        // Every binding is sent for the schema public.
        binding["schema"] = "public";
        binding["table"] = json::toStd(b.table);
        binding["filter"] = json::toStd(filterText(b));
        changes.push_back(binding);
    }
    ordered_json config = ordered_json::object();
    config["broadcast"] = ordered_json{{"self", false}, {"ack", false}};
    config["presence"] = ordered_json{{"key", ""}};
    config["postgres_changes"] = changes;
    ordered_json payload = ordered_json::object();
    payload["config"] = config;
    payload["access_token"] = json::toStd(m_anonKey);
    const RealtimeCredential& credential = channel->credential();
    payload["org_code"] = json::toStd(credential.orgCode);
    payload["device_code"] = json::toStd(credential.deviceCode);
    // The session token is sent only when present and non-empty.
    if (credential.sessionToken && !credential.sessionToken->isEmpty())
        payload["session_token"] = json::toStd(*credential.sessionToken);
    const QString topic = channel->topic();
    // The topic is registered before the reply, so changes and phx_error for it are routed while
    // the join waits. A refused reply removes it.
    m_joined.insert(topic, channel);
    // send increments m_ref and uses the new value, so this is the ref the join will carry: with
    // m_ref at 4, both ref and join_ref are "5".
    const QString ref = QString::number(m_ref + 1);
    send(topic, "phx_join", payload, ref);
    expect(ref, Waiting::join, channel, topic);
}

void WebSocketRealtimeClient::sendHeartbeat()
{
    if (!isConnected())
        return;
    // Sent every heartbeatInterval; a heartbeat left unanswered for replyTimeout closes the socket
    // through its timer.
    const QString ref = send(QStringLiteral("phoenix"), "heartbeat", ordered_json::object());
    expect(ref, Waiting::heartbeat, nullptr, QStringLiteral("phoenix"));
}

RealtimeChannel* WebSocketRealtimeClient::channelOfTopic(const QString& topic) const
{
    // A destroyed channel gives null here.
    const QPointer<RealtimeChannel> c = m_joined.value(topic);
    return c.data();
}

void WebSocketRealtimeClient::onText(const QString& text)
{
    const std::optional<ordered_json> parsed = json::parse(text.toUtf8());
    // Text that is not JSON, and JSON that is not an object, is ignored.
    if (!parsed || !parsed->is_object())
        return;
    const ordered_json& frame = *parsed;
    const QString event = textOf(frame, "event");
    const QString topic = textOf(frame, "topic");
    const ordered_json payload = objectOf(frame, "payload");

    if (event == QLatin1String("phx_reply")) {
        const QString ref = textOf(frame, "ref");
        const auto it = m_pending.constFind(ref);
        // Replies whose ref is unknown, because the entry was already dropped by a timeout or
        // socket loss, are ignored.
        if (it == m_pending.cend())
            return;
        // Copied because dropPending erases the entry.
        const Pending pending = *it;
        dropPending(ref);
        const bool ok = textOf(payload, "status") == QLatin1String("ok");
        switch (pending.kind) {
        case Waiting::heartbeat:
            // A heartbeat reply that is not ok emits nothing; only the heartbeat's timeout closes
            // the socket.
            if (ok)
                Q_EMIT heartbeatAcknowledged();
            break;
        case Waiting::leave:
            // Emitted whatever the reply's status.
            Q_EMIT leaveAcknowledged(pending.topic);
            break;
        case Waiting::join: {
            // The channel was destroyed while its join waited.
            if (!pending.channel)
                break;
            if (ok) {
                // The server serves again: later drops start from the first wait.
                m_attempts = 0;
                pending.channel->report(RealtimeStatus::subscribed);
            } else {
                // Refused: the credential does not hold, and would not on a retry.
                m_joined.remove(pending.topic);
                if (!m_refused.contains(pending.channel))
                    m_refused.append(pending.channel);
                pending.channel->report(RealtimeStatus::channelError,
                                        textOf(objectOf(payload, "response"), "reason"));
            }
            break;
        }
        }
        return;
    }

    RealtimeChannel* channel = channelOfTopic(topic);
    // Events for topics not in m_joined are dropped.
    if (!channel)
        return;
    if (event == QLatin1String("phx_error")) {
        // The server ended the channel (its credential no longer holds): it
        // is not joined again after a reconnect.
        m_joined.remove(topic);
        m_refused.append(channel);
        channel->report(RealtimeStatus::channelError, textOf(payload, "reason"));
        return;
    }
    // Every other event on a joined topic is ignored.
    if (event != QLatin1String("postgres_changes"))
        return;
    const ordered_json data = objectOf(payload, "data");
    RealtimeChange change;
    change.event = textOf(data, "type");
    change.table = textOf(data, "table");
    change.newRecord = objectOf(data, "record");
    // An absent record or old_record stays an empty object, such as the new row of a delete.
    change.oldRecord = objectOf(data, "old_record");
    // The server sends a channel only the changes its bindings asked for;
    // the channel hands each to the listeners of its table and event.
    channel->deliver(change);
}
