#include "front/realtime_hub.h"

#include "backend_log.h"
#include "front/channel_frame.h"
#include "front/serving_time.h"
#include "identity.h"

#include <QMetaMethod>
#include <QPointer>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QWebSocket>
#include <mutex>

namespace {

// Reads a listening connection's result to its end. The driver fetches rows
// one at a time, and while a row waits unread the client library parses
// nothing behind it on the connection: notifications that arrived meanwhile
// would wait for the connection's next statement.
void readToTheEnd(QSqlQuery& query)
{
    while (query.next()) { }
}

const QString kChannel = QStringLiteral("lumora_realtime");
// The table name of a revocation change (identity::recordRevocation).
const QString kRevocations = QStringLiteral("owner_sessions");
constexpr qint64 kKeepChangesMs = 10 * 60 * 1000;
constexpr qint64 kCleanupEveryMs = 3 * 60 * 1000;
// Sockets whose turn has come that one turn of the event loop re-checks.
constexpr int kRecheckBatch = 32;

qint64 nowMs() { return serverclock::now().toMSecsSinceEpoch(); }

using Resource = ClientLedger::Resource;

ClientLedger& clientLedger() { return ClientLedger::process(); }

// A frame's close reason, and the log's outcome, when the process is full
// and the client's address holds its even share of it or more: the server's
// state, not the client's excess.
const QString kServerBusy = QStringLiteral("server_busy");

// A frame's bytes on the wire: the text and a frame header at most.
constexpr qint64 kFrameHeaderBytes = 14;

void logDrop(const char* outcome)
{
    backendlog::line({{QStringLiteral("route"), QStringLiteral("realtime")},
                      {QStringLiteral("status"), QStringLiteral("1008")},
                      {QStringLiteral("outcome"), QString::fromLatin1(outcome)}});
}

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Json columnsOf(const QString& table)
{
    static const std::vector<std::pair<const char*, const char*>> members{
        {"id", "int8"},          {"account_id", "int8"},       {"device_code", "text"},           {"name", "text"},
        {"role", "text"},        {"can_view_account", "bool"}, {"developer_permissions", "json"}, {"added_at", "text"},
        {"last_seen_at", "text"}};
    static const std::vector<std::pair<const char*, const char*>> notifications{
        {"id", "int8"},        {"account_id", "int8"},    {"device_code", "text"}, {"type", "text"},
        {"title", "text"},     {"body", "text"},          {"params", "json"},      {"is_read", "bool"},
        {"full_code", "text"}, {"image_code_id", "int8"}, {"created_at", "text"}};
    Json columns = Json::array();
    for (const auto& [name, type] : table == QLatin1String("members") ? members : notifications)
        columns.push_back(Json{{"name", name}, {"type", type}});
    return columns;
}

Json reply(const Json& topic, const Json& ref, const Json& joinRef, const char* status, Json response)
{
    Json frame{{"topic", topic},
               {"event", "phx_reply"},
               {"payload", {{"status", status}, {"response", std::move(response)}}},
               {"ref", ref}};
    if (!joinRef.is_null())
        frame["join_ref"] = joinRef;
    return frame;
}

QString payloadText(const Json& payload, const char* key)
{
    if (!payload.is_object())
        return {};
    const auto it = payload.find(key);
    return it != payload.end() && it->is_string() ? qstr(it->get<std::string>()) : QString();
}

// The device code of a member row, empty when it has none.
QString rowDevice(const Json& row)
{
    if (!row.is_object())
        return {};
    const auto it = row.find("device_code");
    return it != row.end() && it->is_string() ? qstr(it->get<std::string>()) : QString();
}

} // namespace

RealtimeHub::RealtimeHub(Store& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
    m_timer.setInterval(int(tickInterval.count()));
    connect(&m_timer, &QTimer::timeout, this, &RealtimeHub::tick);
    m_timer.start();
    // At a full process cap, the ledger asks the hubs to give back a unit
    // of the address furthest above its even share: each hub looks on its
    // own thread, and passes the ask on when it holds none of that address.
    const auto owner = [this](void (RealtimeHub::*giveBack)(const QString&, const std::function<void()>&)) {
        return [this, giveBack](const QString& key, std::function<void()> next) {
            QMetaObject::invokeMethod(
                this, [this, giveBack, key, next = std::move(next)] { (this->*giveBack)(key, next); },
                Qt::QueuedConnection);
        };
    };
    m_evictors = {clientLedger().addEvictor(Resource::RealtimeSockets, owner(&RealtimeHub::dropNewestSocket)),
                  clientLedger().addEvictor(Resource::Channels, owner(&RealtimeHub::endNewestChannel)),
                  clientLedger().addEvictor(Resource::QueuedBytes, owner(&RealtimeHub::dropLargestOf))};
}

RealtimeHub::~RealtimeHub()
{
    for (const int id : m_evictors)
        clientLedger().removeEvictor(id);
    for (auto& [socket, client] : m_clients) {
        socket->disconnect(this);
        if (client.tcp)
            client.tcp->disconnect(this);
        socket->abort();
        clientLedger().give(client.key, Resource::QueuedBytes, client.queued);
    }
}

bool RealtimeHub::start(QString* error)
{
    if (m_store.isSqlite())
        return true;
    return openListener(error);
}

bool RealtimeHub::openListener(QString* error)
{
    m_listener.reset();
    m_listenerPid = 0;
    auto listener = std::make_unique<Store>(m_store.target());
    if (!listener->open(error))
        return false;
    QSqlDriver* driver = listener->connection().driver();
    if (!driver->subscribeToNotification(kChannel)) {
        if (error)
            *error = QStringLiteral("cannot listen for realtime changes");
        return false;
    }
    connect(driver, &QSqlDriver::notification, this, &RealtimeHub::onNotification);
    try {
        QSqlQuery& q = listener->exec(QStringLiteral("SELECT pg_backend_pid()"));
        m_listenerPid = q.next() ? q.value(0).toLongLong() : 0;
        readToTheEnd(q);
    } catch (const DbError& e) {
        if (error)
            *error = QString::fromStdString(e.detail());
        return false;
    }
    m_listener = std::move(listener);
    if (m_lastCleanupMs == 0)
        cleanUpChanges();
    return true;
}

void RealtimeHub::cleanUpChanges()
{
    // On the server's own connection, never the listening one: while a
    // statement's result waits there, notifications behind it wait too.
    if (m_store.inTransaction())
        return;
    m_lastCleanupMs = nowMs();
    try {
        m_store.exec(QStringLiteral("DELETE FROM realtime_changes WHERE created_at < ?"),
                     {serverclock::iso(serverclock::now().addMSecs(-kKeepChangesMs))});
    } catch (const DbError& e) {
        qCWarning(lcBackend).noquote() << "old realtime changes not removed:" << e.what();
    }
}

bool RealtimeHub::addSocket(QWebSocket* socket, QTcpSocket* tcp, const QString& address)
{
    socket->setParent(this);
    const QString key = ClientLedger::keyOf(address);
    ClientLedger::Refusal why = ClientLedger::Refusal::None;
    ClientLedger::Hold held = clientLedger().hold(key, Resource::RealtimeSockets, 1, &why);
    if (!held) {
        const bool busy = why == ClientLedger::Refusal::ProcessCap;
        logDrop(busy ? "server_busy" : "too_many_sockets");
        socket->close(busy ? QWebSocketProtocol::CloseCodeGoingAway : QWebSocketProtocol::CloseCodePolicyViolated,
                      busy ? kServerBusy : QStringLiteral("too many sockets"));
        return false;
    }
    followTickInterval();
    socket->setMaxAllowedIncomingMessageSize(quint64(kMaxFrameBytes));
    socket->setMaxAllowedIncomingFrameSize(quint64(kMaxFrameBytes));
    // Frames are read from what the socket buffers, a bounded slice per turn
    // of the event loop; the kernel keeps little of what the client has not
    // taken, so the rest is counted in the socket's backlog.
    socket->setReadBufferSize(kReadBufferBytes);
    if (tcp) {
        tcp->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSendBufferBytes);
        // After each slice is read: what the socket answered by itself
        // (pongs to pings) is counted in its backlog too.
        connect(tcp, &QIODevice::readyRead, this, [this, socket] {
            if (m_clients.count(socket))
                syncQueued(socket);
        });
    }
    // Pings are answered by the socket itself and reported by its frame
    // reader only: they are counted as frames there.
    if (QObject* reader = socket->findChild<QObject*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QMetaObject* type = reader->metaObject();
        const int ping = type->indexOfSignal("pingReceived(QByteArray)");
        const int heard = metaObject()->indexOfSlot("pingHeard(QByteArray)");
        if (ping >= 0 && heard >= 0)
            connect(reader, type->method(ping), this, metaObject()->method(heard));
    }
    Client& client = m_clients[socket];
    client.key = key;
    client.opened = ++m_opened;
    client.socketHeld = std::move(held);
    client.tcp = tcp;
    client.lastHeardMs = nowMs();
    client.nextCheckMs = steadyMs() + recheckInterval.count();
    // Every frame of a message is counted as it arrives; the message is read
    // when whole.
    connect(socket, &QWebSocket::textFrameReceived, this, [this, socket](const QString& text) {
        if (auto it = m_clients.find(socket); it != m_clients.end())
            countFrame(socket, it->second, text.size());
    });
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString& text) { onText(socket, text); });
    connect(socket, &QWebSocket::binaryFrameReceived, this, [this, socket] {
        if (m_clients.count(socket))
            dropClient(socket, QWebSocketProtocol::CloseCodeDatatypeNotSupported, QStringLiteral("text frames only"),
                       false);
    });
    connect(socket, &QWebSocket::pong, this, [this, socket](quint64, const QByteArray& payload) {
        if (auto it = m_clients.find(socket); it != m_clients.end() && countFrame(socket, it->second, payload.size()))
            it->second.lastHeardMs = nowMs();
    });
    // Inside the socket's own write: only booked (its backlog only shrank).
    connect(socket, &QWebSocket::bytesWritten, this, [this, socket] {
        if (m_clients.count(socket))
            syncQueued(socket, false);
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { forget(socket); });
    return true;
}

void RealtimeHub::forget(QWebSocket* socket)
{
    const auto it = m_clients.find(socket);
    if (it == m_clients.end())
        return;
    // Its holds go with it; what waited to be sent is dropped with it.
    clientLedger().give(it->second.key, Resource::QueuedBytes, it->second.queued);
    // A socket let go while unread hears of its own close again.
    if (it->second.paused && it->second.tcp)
        it->second.tcp->blockSignals(false);
    m_clients.erase(it);
}

void RealtimeHub::dropClient(QWebSocket* socket, QWebSocketProtocol::CloseCode code, const QString& reason, bool abort)
{
    // Forgotten first: frames the socket still hands over are ignored, and
    // nothing more is sent to it.
    forget(socket);
    if (abort)
        socket->abort();
    else
        socket->close(code, reason);
}

void RealtimeHub::send(QWebSocket* socket, const Json& frame)
{
    if (!m_clients.count(socket) || socket->state() != QAbstractSocket::ConnectedState || !syncQueued(socket))
        return;
    const QByteArray text = dumpJson(frame);
    const qint64 size = text.size() + kFrameHeaderBytes;
    if (m_clients[socket].queued + size > kMaxBacklogBytes) {
        // A client that does not read its frames holds no more of the
        // server's memory: its frames are dropped with it.
        logDrop("backlog_full");
        dropClient(socket, QWebSocketProtocol::CloseCodeGoingAway, {}, true);
        return;
    }
    const QString key = m_clients[socket].key;
    ClientLedger::Refusal why = ClientLedger::Refusal::None;
    if (!clientLedger().take(key, Resource::QueuedBytes, size, &why)) {
        // Past its share, or at the process's budget with its even share of
        // it or more, the address makes room: its largest backlogs go, this
        // socket's perhaps; a socket that stays gets its frame.
        shed(key, size, why == ClientLedger::Refusal::ProcessCap);
        if (!m_clients.count(socket))
            return;
        clientLedger().force(key, Resource::QueuedBytes, size);
    }
    m_clients[socket].queued += size;
    socket->sendTextMessage(QString::fromUtf8(text));
    syncQueued(socket);
}

bool RealtimeHub::syncQueued(QWebSocket* socket, bool mayDrop)
{
    Client& client = m_clients.at(socket);
    const qint64 waiting = socket->bytesToWrite();
    if (waiting > client.queued)
        clientLedger().force(client.key, Resource::QueuedBytes, waiting - client.queued);
    else
        clientLedger().give(client.key, Resource::QueuedBytes, client.queued - waiting);
    client.queued = waiting;
    if (mayDrop && waiting > kMaxBacklogBytes) {
        logDrop("backlog_full");
        dropClient(socket, QWebSocketProtocol::CloseCodeGoingAway, {}, true);
        return false;
    }
    return true;
}

void RealtimeHub::shed(const QString& key, qint64 need, bool processFull)
{
    const ClientLedger::Limit bound = ClientLedger::limit(Resource::QueuedBytes);
    qint64 over = processFull ? clientLedger().total(Resource::QueuedBytes) + need - bound.process
                              : clientLedger().held(key, Resource::QueuedBytes) + need - bound.perAddress;
    while (over > 0) {
        const qint64 freed = dropLargest(key, processFull ? "backlog_shed" : "backlog_full");
        if (freed == 0)
            break;
        over -= freed;
    }
}

qint64 RealtimeHub::dropLargest(const QString& key, const char* outcome)
{
    QWebSocket* largest = nullptr;
    qint64 most = 0;
    for (const auto& [socket, client] : m_clients) {
        if (client.key == key && client.queued > most) {
            most = client.queued;
            largest = socket;
        }
    }
    if (largest) {
        logDrop(outcome);
        dropClient(largest, QWebSocketProtocol::CloseCodeGoingAway, {}, true);
    }
    return most;
}

void RealtimeHub::dropLargestOf(const QString& key, const std::function<void()>& next)
{
    if (dropLargest(key, "backlog_shed") == 0)
        next();
}

void RealtimeHub::dropNewestSocket(const QString& key, const std::function<void()>& next)
{
    QWebSocket* newest = nullptr;
    qint64 latest = 0;
    for (const auto& [socket, client] : m_clients) {
        if (client.key == key && client.opened > latest) {
            latest = client.opened;
            newest = socket;
        }
    }
    if (!newest) {
        next();
        return;
    }
    logDrop("server_busy");
    dropClient(newest, QWebSocketProtocol::CloseCodeGoingAway, kServerBusy, false);
}

void RealtimeHub::endNewestChannel(const QString& key, const std::function<void()>& next)
{
    QWebSocket* holder = nullptr;
    QString topic;
    qint64 latest = 0;
    for (const auto& [socket, client] : m_clients) {
        if (client.key != key)
            continue;
        for (const auto& [name, subscription] : client.channels) {
            if (subscription.joined > latest) {
                latest = subscription.joined;
                holder = socket;
                topic = name;
            }
        }
    }
    if (!holder) {
        next();
        return;
    }
    logDrop("server_busy");
    m_clients[holder].channels.erase(topic);
    send(holder,
         Json{{"topic", utf8(topic)}, {"event", "phx_error"}, {"payload", Json{{"reason", "server_busy"}}}, {"ref", nullptr}});
}

void RealtimeHub::pingHeard(const QByteArray& payload)
{
    QObject* reader = sender();
    auto* socket = reader ? qobject_cast<QWebSocket*>(reader->parent()) : nullptr;
    if (const auto it = m_clients.find(socket); it != m_clients.end())
        countFrame(socket, it->second, payload.size());
}

bool RealtimeHub::countFrame(QWebSocket* socket, Client& client, qint64 bytes)
{
    ClientLedger::Refusal why = ClientLedger::Refusal::None;
    if (client.frames.add(1, framesPerSocket) && client.bytes.add(bytes, inboundBytesPerSocket)
        && clientLedger().take(client.key, Resource::InboundFrames, 1, &why)
        && clientLedger().take(client.key, Resource::InboundBytes, bytes, &why))
        return true;
    // Dropped at once: what it has sent beyond is not read.
    if (why == ClientLedger::Refusal::ProcessCap) {
        // The process reads all it may, and this address holds its even
        // share of it: told so, as the server's state.
        logDrop("server_busy");
        dropClient(socket, QWebSocketProtocol::CloseCodeGoingAway, kServerBusy, false);
        return false;
    }
    logDrop("too_many_frames");
    dropClient(socket, QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("too many frames"), true);
    return false;
}

void RealtimeHub::onText(QWebSocket* socket, const QString& text)
{
    const auto found = m_clients.find(socket);
    if (found == m_clients.end() || socket->state() != QAbstractSocket::ConnectedState)
        return;
    Client& client = found->second;
    // An address that has spent its serving time is not read: frames the
    // socket had read already (at most a read buffer's worth) wait for the
    // next second.
    if (client.tcp && (client.paused || servingtime::mustWait(client.key))) {
        if (client.pending.size() >= size_t(framesPerSocket)) {
            logDrop("too_many_frames");
            dropClient(socket, QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("too many frames"), true);
            return;
        }
        client.pending.push_back(text);
        pauseAddress(client.key);
        return;
    }
    const QString key = client.key;
    handleText(socket, text);
    if (servingtime::mustWait(key))
        pauseAddress(key);
}

void RealtimeHub::pauseAddress(const QString& key)
{
    for (auto& [socket, client] : m_clients) {
        if (client.key != key || client.paused)
            continue;
        client.paused = true;
        // The TCP socket keeps at most its read buffer, then reads nothing
        // more from the network; the socket's frame reader hears nothing.
        if (client.tcp)
            client.tcp->blockSignals(true);
    }
    if (m_pausedKeys.contains(key))
        return;
    m_pausedKeys.insert(key);
    QTimer::singleShot(servingtime::msUntilNextWindow(), this, [this, key] { resumeAddress(key); });
}

void RealtimeHub::resumeAddress(const QString& key)
{
    m_pausedKeys.remove(key);
    std::vector<QWebSocket*> sockets;
    for (auto& [socket, client] : m_clients) {
        if (client.key == key && client.paused)
            sockets.push_back(socket);
    }
    for (QWebSocket* socket : sockets) {
        auto it = m_clients.find(socket);
        if (it == m_clients.end())
            continue;
        it->second.paused = false;
        QPointer<QTcpSocket> tcp = it->second.tcp;
        if (tcp) {
            tcp->blockSignals(false);
            if (tcp->state() != QAbstractSocket::ConnectedState) {
                // The peer went while its signals were held.
                dropClient(socket, QWebSocketProtocol::CloseCodeGoingAway, {}, true);
                continue;
            }
        }
        // The frames that waited, in order, while the address has time.
        while (true) {
            it = m_clients.find(socket);
            if (it == m_clients.end() || it->second.paused || it->second.pending.empty())
                break;
            const QString text = std::move(it->second.pending.front());
            it->second.pending.pop_front();
            onText(socket, text);
        }
        it = m_clients.find(socket);
        if (it != m_clients.end() && !it->second.paused && tcp && tcp->bytesAvailable() > 0)
            Q_EMIT tcp->readyRead(); // what the socket buffered meanwhile
    }
}

void RealtimeHub::handleText(QWebSocket* socket, const QString& text)
{
    // Frames of a socket the hub has let go, or whose peer has gone, are
    // not read.
    const auto found = m_clients.find(socket);
    if (found == m_clients.end() || socket->state() != QAbstractSocket::ConnectedState)
        return;
    const servingtime::Stretch serving(found->second.key);
    const auto handled = qScopeGuard([this] { ++m_framesHandled; });
    Client& client = found->second;
    client.lastHeardMs = nowMs();
    const std::optional<channelframe::Frame> frame = channelframe::read(text.toUtf8(), kMaxFrameBytes);
    if (!frame) {
        dropClient(socket, QWebSocketProtocol::CloseCodeProtocolError, QStringLiteral("invalid frame"), false);
        return;
    }
    const Json& topic = frame->topic;
    const std::string& event = frame->event;
    const Json& ref = frame->ref;
    const Json& joinRef = frame->joinRef;
    const Json& payload = frame->payload;

    // A heartbeat is only answered: the subscriptions are checked again on
    // the hub's timer, whatever the client sends.
    if (event == "heartbeat") {
        send(socket, reply(topic, ref, nullptr, "ok", Json::object()));
        return;
    }
    if (event == "access_token")
        return;
    const QString topicText = qstr(topic.get<std::string>());
    if (event == "phx_leave") {
        client.channels.erase(topicText);
        send(socket, reply(topic, ref, joinRef, "ok", Json::object()));
        return;
    }
    if (event != "phx_join") {
        send(socket, reply(topic, ref, joinRef, "error", Json{{"reason", "unsupported event"}}));
        return;
    }
    if (!join(socket, client, topic, ref, joinRef, payload)) {
        // Read again, first of what the address sent, once its window turns.
        client.pending.push_front(text);
        pauseAddress(client.key);
    }
}

bool RealtimeHub::join(QWebSocket* socket, Client& client, const Json& topic, const Json& ref, const Json& joinRef,
                       const Json& payload)
{
    const QString topicText = qstr(topic.get<std::string>());
    // A failed join leaves the topic with no rows, whatever it had before.
    client.channels.erase(topicText);
    if (!topicText.startsWith(QLatin1String("realtime:")) || topicText.size() <= 9) {
        send(socket, reply(topic, ref, joinRef, "error", Json{{"reason", "unsupported topic"}}));
        return true;
    }
    if (int(client.channels.size()) >= kMaxTopics) {
        send(socket, reply(topic, ref, joinRef, "error", Json{{"reason", "too many channels"}}));
        return true;
    }
    ClientLedger::Refusal why = ClientLedger::Refusal::None;
    ClientLedger::Hold channel = clientLedger().hold(client.key, Resource::Channels, 1, &why);
    if (!channel) {
        send(socket, reply(topic, ref, joinRef, "error",
                           Json{{"reason", why == ClientLedger::Refusal::ProcessCap ? "server_busy" : "too many channels"}}));
        return true;
    }
    Json requested = Json::array();
    if (payload.is_object() && payload.contains("config") && payload["config"].is_object()) {
        const Json& config = payload["config"];
        if (config.contains("postgres_changes"))
            requested = config["postgres_changes"];
    }
    if (!requested.is_array()) {
        send(socket, reply(topic, ref, joinRef, "error", Json{{"reason", "postgres_changes must be a list"}}));
        return true;
    }
    std::vector<Binding> bindings;
    Json granted = Json::array();
    for (const Json& item : requested) {
        const channelframe::Binding wanted = channelframe::readBinding(item);
        if (wanted.refusal) {
            send(socket, reply(topic, ref, joinRef, "error", Json{{"reason", wanted.refusal}}));
            return true;
        }
        const QString& table = wanted.table;
        const QString& kind = wanted.event;
        Binding binding{m_nextBindingId++, table, kind, wanted.accountId};
        granted.push_back(Json{{"id", binding.id},
                               {"event", utf8(kind)},
                               {"schema", "public"},
                               {"table", utf8(table)},
                               {"filter", item["filter"]}});
        bindings.push_back(binding);
    }
    if (client.joins >= kMaxJoinsPerInterval || !clientLedger().take(client.key, Resource::CredentialChecks, 1, &why)) {
        const bool busy = client.joins < kMaxJoinsPerInterval && why == ClientLedger::Refusal::ProcessCap;
        // The server checks as many credentials a second as it can: the
        // join waits a few seconds for its turn before it is refused.
        if (busy && client.joinWaits < ClientLedger::busyWaitSeconds) {
            ++client.joinWaits;
            return false;
        }
        client.joinWaits = 0;
        send(socket, reply(topic, ref, joinRef, "error", Json{{"reason", busy ? "server_busy" : "too many joins"}}));
        return true;
    }
    client.joinWaits = 0;
    ++client.joins;
    // Granted only to a member or owner session of the organisation it names.
    const Credential credential{payloadText(payload, "org_code"), payloadText(payload, "device_code"),
                                payloadText(payload, "session_token")};
    const std::optional<Caller> who = resolve(credential);
    if (!who) {
        send(socket, reply(topic, ref, joinRef, "error", Json{{"reason", "unauthorized"}}));
        return true;
    }
    for (const Binding& binding : bindings) {
        if (binding.accountId != who->accountId) {
            send(socket, reply(topic, ref, joinRef, "error", Json{{"reason", "forbidden"}}));
            return true;
        }
    }
    client.channels[topicText] = Subscription{credential, *who, std::move(bindings), std::move(channel), ++m_opened};
    send(socket, reply(topic, ref, joinRef, "ok", Json{{"postgres_changes", granted}}));
    send(socket,
         Json{{"topic", topic},
              {"event", "system"},
              {"payload",
               {{"status", "ok"},
                {"extension", "postgres_changes"},
                {"channel", utf8(topicText.mid(9))},
                {"message", "Subscribed"}}},
              {"ref", nullptr}});
    return true;
}

std::optional<Caller> RealtimeHub::resolve(const Credential& credential, bool* failed)
{
    if (failed)
        *failed = false;
    // Frames are read between requests; a transaction still open would be a
    // request's, which this must not join.
    if (m_store.inTransaction()) {
        if (failed)
            *failed = true;
        return std::nullopt;
    }
    try {
        Transaction tx(m_store);
        std::optional<Caller> who =
            identity::sessionCaller(m_store, credential.orgCode, credential.device, credential.token);
        tx.commit();
        return who;
    } catch (const DbError& e) {
        qCWarning(lcBackend).noquote() << "realtime credential check failed:" << e.what();
        if (failed)
            *failed = true;
        return std::nullopt;
    }
}

std::optional<QSet<QString>> RealtimeHub::liveTokens(qint64 accountId)
{
    if (m_store.inTransaction())
        return std::nullopt;
    try {
        QSqlQuery& q = m_store.exec(QStringLiteral("SELECT token_hash FROM owner_sessions WHERE account_id = ? AND "
                                                   "revoked_at IS NULL AND expires_at > ?"),
                                    {qlonglong(accountId), isoNow()});
        QSet<QString> hashes;
        while (q.next())
            hashes.insert(q.value(0).toString());
        return hashes;
    } catch (const DbError& e) {
        qCWarning(lcBackend).noquote() << "realtime token check failed:" << e.what();
        return std::nullopt;
    }
}

void RealtimeHub::recheck(const std::vector<Ref>& refs, Check check, const QString& rowStands)
{
    const auto find = [this](const Ref& ref) -> Subscription* {
        const auto client = m_clients.find(ref.socket);
        if (client == m_clients.end())
            return nullptr;
        const auto found = client->second.channels.find(ref.topic);
        return found == client->second.channels.end() ? nullptr : &found->second;
    };
    std::map<qint64, std::vector<Ref>> byOrg;
    for (const Ref& ref : refs) {
        if (const Subscription* subscription = find(ref))
            byOrg[subscription->who.accountId].push_back(ref);
    }
    std::vector<Ref> ended;
    for (const auto& [account, group] : byOrg) {
        // The organisation's live tokens, read once for all of its owner
        // sessions' subscriptions.
        std::optional<QSet<QString>> live;
        bool tokensFailed = false;
        if (std::any_of(group.begin(), group.end(), [&](const Ref& ref) { return find(ref)->who.isOwner(); })) {
            live = liveTokens(account);
            tokensFailed = !live;
        }
        // A device's standing (its member row, the organisation) is the same
        // for every subscription of that device and kind: resolved once.
        struct Standing {
            bool failed = false;
            std::optional<Caller> who;
        };
        std::map<std::pair<QString, bool>, Standing> standings;
        for (const Ref& ref : group) {
            Subscription& subscription = *find(ref);
            const bool owner = subscription.who.isOwner();
            // A member row's change only refreshes an owner session's
            // standing: the session ends with its token, whose end is a
            // change of its own (sent after the rest of its transaction's
            // rows, an account's deletion after its members' DELETEs).
            const bool mayEnd = !(owner && check == Check::Member);
            // What the database cannot answer ends the subscription, except
            // on the timer (tried again at the next round).
            const bool failureEnds = mayEnd && check != Check::Periodic;
            if (owner && tokensFailed) {
                if (failureEnds)
                    ended.push_back(ref);
                continue;
            }
            if (owner && !live->contains(subscription.who.tokenHash)) {
                if (mayEnd)
                    ended.push_back(ref);
                continue;
            }
            if (check == Check::Tokens)
                continue;
            const auto key = std::make_pair(subscription.who.device, owner);
            auto standing = standings.find(key);
            if (standing == standings.end()) {
                Standing resolved;
                resolved.who = resolve(subscription.credential, &resolved.failed);
                standing = standings.emplace(key, std::move(resolved)).first;
            }
            if (standing->second.failed) {
                if (failureEnds)
                    ended.push_back(ref);
                continue;
            }
            const std::optional<Caller>& who = standing->second.who;
            if (!who || who->accountId != account) {
                // The database is ahead of the change being sent (PostgreSQL
                // sends changes a moment after their commit): a member whose
                // row this change still shows hears of the row's removal
                // before its channel ends.
                const bool rowStillShown = !owner && !rowStands.isEmpty() && subscription.who.device == rowStands;
                if (mayEnd && !rowStillShown)
                    ended.push_back(ref);
                continue;
            }
            const QString tokenHash = subscription.who.tokenHash;
            subscription.who = *who;
            subscription.who.tokenHash = tokenHash;
        }
    }
    for (const Ref& ref : ended) {
        const auto client = m_clients.find(ref.socket);
        if (client == m_clients.end() || client->second.channels.erase(ref.topic) == 0)
            continue;
        send(ref.socket,
             Json{{"topic", utf8(ref.topic)},
                  {"event", "phx_error"},
                  {"payload", Json{{"reason", "unauthorized"}}},
                  {"ref", nullptr}});
    }
}

std::vector<RealtimeHub::Ref> RealtimeHub::subscriptionsOf(qint64 accountId, const QStringList& devices,
                                                           bool ownersOnly) const
{
    std::vector<Ref> refs;
    for (const auto& [socket, client] : m_clients) {
        for (const auto& [topic, subscription] : client.channels) {
            const Caller& who = subscription.who;
            if (who.accountId == accountId && (devices.isEmpty() || devices.contains(who.device))
                && (!ownersOnly || who.isOwner()))
                refs.push_back(Ref{socket, topic});
        }
    }
    return refs;
}

void RealtimeHub::recheckDue()
{
    m_recheckQueued = false;
    const qint64 now = steadyMs();
    std::vector<QWebSocket*> due;
    bool more = false;
    for (const auto& [socket, client] : m_clients) {
        if (client.nextCheckMs > now)
            continue;
        if (int(due.size()) == kRecheckBatch) {
            more = true;
            break;
        }
        due.push_back(socket);
    }
    for (QWebSocket* socket : due) {
        const auto it = m_clients.find(socket);
        if (it == m_clients.end())
            continue;
        it->second.nextCheckMs = now + recheckInterval.count();
        it->second.joins = 0;
        std::vector<Ref> refs;
        for (const auto& [topic, subscription] : it->second.channels)
            refs.push_back(Ref{socket, topic});
        if (!refs.empty())
            recheck(refs, Check::Periodic);
    }
    // The rest in a later turn, so that requests are served in between.
    if (more && !m_recheckQueued) {
        m_recheckQueued = true;
        QTimer::singleShot(0, this, &RealtimeHub::recheckDue);
    }
}

void RealtimeHub::record(Store& store, const Store::RowChange& change)
{
    if (store.isSqlite()) {
        // What a command committed before this change (a device's end, a
        // revocation) takes effect first: a channel whose credential ended
        // there must not hear this later change while the timer has not yet
        // read the command's changes.
        store.onCommit([this, change] {
            takeRelayedChanges();
            deliver(change);
        });
        return;
    }
    relay(store, change);
}

void RealtimeHub::relay(Store& store, const Store::RowChange& change)
{
    // PostgreSQL sends the notification only when the transaction commits,
    // and in commit order; every process (this one included) reads the row.
    const qint64 id = store.insertWithNewId(
        QStringLiteral(
            "INSERT INTO realtime_changes (id, table_name, change_type, account_id, record, old_record, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO NOTHING"),
        {change.table, change.type, qlonglong(change.accountId),
         change.record.isEmpty() ? Store::nullText() : QVariant(QString::fromUtf8(change.record)),
         change.oldRecord.isEmpty() ? Store::nullText() : QVariant(QString::fromUtf8(change.oldRecord)), change.at});
    if (!store.isSqlite())
        store.exec(QStringLiteral("SELECT pg_notify(?, ?)"), {kChannel, QString::number(id)});
}

void RealtimeHub::takeRelayedChanges()
{
    if (m_store.inTransaction())
        return;
    try {
        // In the order they were written (SQLite's row ids grow), a bounded
        // number per tick.
        std::vector<std::pair<qint64, Store::RowChange>> changes;
        QSqlQuery& q = m_store.exec(
            QStringLiteral("SELECT id, table_name, change_type, account_id, record, old_record, created_at FROM "
                           "realtime_changes ORDER BY rowid LIMIT 256"));
        while (q.next())
            changes.emplace_back(q.value(0).toLongLong(),
                                 Store::RowChange{q.value(1).toString(), q.value(2).toString(), q.value(3).toLongLong(),
                                                  q.value(4).toString().toUtf8(), q.value(5).toString().toUtf8(),
                                                  q.value(6).toString()});
        q.finish();
        if (changes.empty())
            return;
        {
            Transaction tx(m_store);
            for (const auto& [id, change] : changes)
                m_store.exec(QStringLiteral("DELETE FROM realtime_changes WHERE id = ?"), {qlonglong(id)});
            tx.commit();
        }
        // Changes older than the sockets' silence limit were made while no
        // one could be listening for them (the server was down).
        const QString stale = serverclock::iso(serverclock::now().addMSecs(-kSilenceMs));
        for (const auto& [id, change] : changes) {
            if (change.at >= stale)
                deliver(change);
        }
    } catch (const DbError& e) {
        qCWarning(lcBackend).noquote() << "relayed realtime changes unreadable:" << e.what();
    }
}

void RealtimeHub::onNotification(const QString& name, QSqlDriver::NotificationSource, const QVariant& payload)
{
    if (name != kChannel || !m_listener)
        return;
    bool ok = false;
    const qint64 id = payload.toString().toLongLong(&ok);
    if (!ok)
        return;
    try {
        // Read on the server's own connection, never the listening one (see
        // cleanUpChanges).
        Store& reader = m_store.inTransaction() ? *m_listener : m_store;
        QSqlQuery& q =
            reader.exec(QStringLiteral("SELECT table_name, change_type, account_id, record, old_record, created_at "
                                       "FROM realtime_changes WHERE id = ?"),
                        {qlonglong(id)});
        if (!q.next())
            return;
        const Store::RowChange change{q.value(0).toString(),          q.value(1).toString(),
                                      q.value(2).toLongLong(),        q.value(3).toString().toUtf8(),
                                      q.value(4).toString().toUtf8(), q.value(5).toString()};
        readToTheEnd(q); // before anything else runs on its connection
        deliver(change);
    } catch (const DbError& e) {
        qCWarning(lcBackend).noquote() << "realtime change unreadable:" << e.what();
    }
}

void RealtimeHub::deliver(const Store::RowChange& change)
{
    // Owner tokens of the organisation were revoked: its owner sessions'
    // subscriptions are checked at once, before any later change is sent.
    if (change.table == kRevocations) {
        const std::vector<Ref> refs = subscriptionsOf(change.accountId, {}, true);
        if (!refs.empty())
            recheck(refs, Check::Tokens);
        // A device that is no longer the organisation's: its device-code
        // channels are checked at once too, before any later change is sent.
        const QString device = change.record.isEmpty() ? QString() : rowDevice(parseJson(change.record));
        if (!device.isEmpty()) {
            const std::vector<Ref> deviceRefs = subscriptionsOf(change.accountId, {device}, false);
            if (!deviceRefs.empty())
                recheck(deviceRefs, Check::Member);
        }
        return;
    }
    const Json record = change.record.isEmpty() ? Json() : parseJson(change.record);
    const Json oldRecord = change.oldRecord.isEmpty() ? Json() : parseJson(change.oldRecord);
    Json data{{"schema", "public"},        {"table", utf8(change.table)},        {"commit_timestamp", utf8(change.at)},
              {"type", utf8(change.type)}, {"columns", columnsOf(change.table)}, {"errors", nullptr}};
    if (record.is_object())
        data["record"] = record;
    if (oldRecord.is_object())
        data["old_record"] = oldRecord;
    const bool members = change.table == QLatin1String("members");
    // A notification addressed to one device goes to that device only.
    const QString addressed = members ? QString() : rowDevice(record);
    // One frame per socket, however many of its channels match: in the
    // first of them whose bindings ask for the change (the program's channels
    // on one socket each bind another table). Sent once every frame is made,
    // as a send may drop a socket.
    std::vector<std::pair<QWebSocket*, Json>> frames;
    for (const auto& [socket, client] : m_clients) {
        for (const auto& [topic, subscription] : client.channels) {
            const Caller& who = subscription.who;
            if (who.accountId != change.accountId)
                continue;
            Json ids = Json::array();
            for (const Binding& binding : subscription.bindings) {
                if (binding.table == change.table && binding.accountId == change.accountId
                    && (binding.event == QLatin1String("*") || binding.event == change.type))
                    ids.push_back(binding.id);
            }
            if (ids.empty() || (!addressed.isEmpty() && addressed != who.device))
                continue;
            // Each subscriber sees the rows' devices as a reply shows them to it.
            Json shown = data;
            for (const char* key : {"record", "old_record"}) {
                if (shown.contains(key))
                    identity::showRowDevice(shown[key], who);
            }
            frames.emplace_back(socket, Json{{"topic", utf8(topic)},
                                             {"event", "postgres_changes"},
                                             {"payload", {{"ids", ids}, {"data", std::move(shown)}}},
                                             {"ref", nullptr}});
            break;
        }
    }
    for (const auto& [socket, frame] : frames)
        send(socket, frame);
    if (!members)
        return;
    // A device's standing follows its member row: its subscriptions are
    // checked at once (after the change itself was sent, so that a removed
    // member hears of it).
    QStringList devices;
    for (const Json* row : {&record, &oldRecord}) {
        const QString device = rowDevice(*row);
        if (!device.isEmpty() && !devices.contains(device))
            devices << device;
    }
    if (devices.isEmpty())
        return;
    const std::vector<Ref> refs = subscriptionsOf(change.accountId, devices, false);
    if (!refs.empty())
        recheck(refs, Check::Member, change.type == QLatin1String("DELETE") ? QString() : rowDevice(record));
}

void RealtimeHub::followTickInterval()
{
    if (m_timer.interval() != int(tickInterval.count()))
        m_timer.start(int(tickInterval.count()));
}

void RealtimeHub::tick()
{
    followTickInterval();
    const qint64 now = nowMs();
    std::vector<QWebSocket*> silent;
    for (const auto& [socket, client] : m_clients) {
        if (now - client.lastHeardMs > kSilenceMs)
            silent.push_back(socket);
    }
    for (QWebSocket* socket : silent)
        dropClient(socket, QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("silent"), false);
    // Backlogs as they stand now (what was sent since, what the socket
    // answered by itself).
    std::vector<QWebSocket*> open;
    for (const auto& [socket, client] : m_clients)
        open.push_back(socket);
    for (QWebSocket* socket : open) {
        if (m_clients.count(socket))
            syncQueued(socket);
    }
    recheckDue();

    if (m_store.isSqlite()) {
        takeRelayedChanges();
        return;
    }
    bool alive = false;
    if (m_listener) {
        // The listening connection runs only this statement and the one of
        // openListener, each read to its end.
        try {
            readToTheEnd(m_listener->exec(QStringLiteral("SELECT 1")));
            alive = true;
        } catch (const DbError&) {
            alive = false;
        }
    }
    if (alive) {
        if (now - m_lastCleanupMs > kCleanupEveryMs)
            cleanUpChanges();
        return;
    }
    // Changes may have been missed while the connection was down: the sockets
    // are closed (clients see CLOSED, and the poll still ends sessions), and
    // listening starts again for new joins.
    backendlog::line({{QStringLiteral("event"), QStringLiteral("realtime_listener_lost")}});
    std::vector<QWebSocket*> sockets;
    for (const auto& [socket, client] : m_clients)
        sockets.push_back(socket);
    for (QWebSocket* socket : sockets)
        dropClient(socket, QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("realtime restarting"), false);
    QString error;
    if (openListener(&error))
        emit listenerReconnected();
}
