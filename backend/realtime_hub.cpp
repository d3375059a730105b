/*
 * Serves websocket clients that subscribe to row changes of the "members" and "notifications"
 * tables of their own organisation, using a topic/event/ref frame protocol. addSocket registers a
 * socket. onText parses each text frame and dispatches heartbeats, leaves and joins. join checks
 * the requested bindings and the credential, then stores a Subscription under the topic in the
 * client's channels. record publishes a change: on SQLite it is delivered in process after commit;
 * on PostgreSQL it is written to realtime_changes and announced with a notification, which each
 * process's listener connection receives in onNotification, reads back and passes to deliver.
 * deliver fans the change out to matching bindings. tick runs every second: it closes silent
 * sockets and checks, cleans and reopens the listener.
 */
#include "realtime_hub.h"

#include "backend_log.h"
#include "identity.h"
#include "request_limits.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QWebSocket>

namespace {

const QString kChannel = QStringLiteral("lumora_realtime");
// Rows of realtime_changes older than ten minutes are deleted, at most once every three minutes
// from tick, and once when the first listener opens.
constexpr qint64 kKeepChangesMs = 10 * 60 * 1000;
constexpr qint64 kCleanupEveryMs = 3 * 60 * 1000;

qint64 nowMs() { return serverclock::now().toMSecsSinceEpoch(); }

// Column names with their type names, sent with every change; any table name other than "members"
// gets the notifications list.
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

// Echoes the client's topic and ref. join_ref is added only when not null, and heartbeat replies
// pass null for it.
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

// A payload that is not an object, or a key that is missing or not a string, gives an empty
// string.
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

// A member row as a subscriber may see it: another device's code is blanked
// for a subscriber that may not see the organisation's device codes.
void blankOtherDevice(Json& row, const Caller& who)
{
    // Rows without a device_code key, and the subscriber's own row, are left unchanged.
    if (row.is_object() && row.contains("device_code") && rowDevice(row) != who.device)
        row["device_code"] = "";
}

} // namespace

RealtimeHub::RealtimeHub(Store& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
    // One timer drives both the silence check and the listener health check.
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &RealtimeHub::tick);
    m_timer.start();
}

RealtimeHub::~RealtimeHub()
{
    // The hub's connections are removed before abort, so the disconnected handler cannot erase
    // from m_clients while this loop walks it.
    for (auto& [socket, client] : m_clients) {
        socket->disconnect(this);
        socket->abort();
    }
}

bool RealtimeHub::start(QString* error)
{
    // SQLite needs no listener, because record delivers changes in process.
    if (m_store.isSqlite())
        return true;
    return openListener(error);
}

bool RealtimeHub::openListener(QString* error)
{
    // Reset first, so a failed reopen leaves m_listener null, and onNotification ignores
    // notifications while it is null.
    m_listener.reset();
    m_listenerPid = 0;
    // A connection of its own, so its queries never join a request's transaction on m_store.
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
        // Cleanup runs here only on the first listen; later reopens leave it to tick.
        if (m_lastCleanupMs == 0) {
            listener->exec(QStringLiteral("DELETE FROM realtime_changes WHERE created_at < ?"),
                           {serverclock::iso(serverclock::now().addMSecs(-kKeepChangesMs))});
            m_lastCleanupMs = nowMs();
        }
    } catch (const DbError& e) {
        if (error)
            *error = QString::fromStdString(e.detail());
        return false;
    }
    // The listener is kept only once every step succeeded; on failure the local one is destroyed
    // with its subscription.
    m_listener = std::move(listener);
    return true;
}

void RealtimeHub::addSocket(QWebSocket* socket)
{
    socket->setParent(this);
    // Incoming messages and frames over kMaxFrameBytes are refused by the socket itself.
    socket->setMaxAllowedIncomingMessageSize(quint64(kMaxFrameBytes));
    socket->setMaxAllowedIncomingFrameSize(quint64(kMaxFrameBytes));
    // operator[] creates the client entry. Starting lastHeardMs now gives a new socket kSilenceMs
    // before tick closes it.
    m_clients[socket].lastHeardMs = nowMs();
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString& text) { onText(socket, text); });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [socket] {
        socket->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported, QStringLiteral("text frames only"));
    });
    connect(socket, &QWebSocket::pong, this, [this, socket] {
        if (auto it = m_clients.find(socket); it != m_clients.end())
            it->second.lastHeardMs = nowMs();
    });
    // Erasing the entry drops all the client's subscriptions; the socket stays a child of the hub.
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { m_clients.erase(socket); });
}

void RealtimeHub::send(QWebSocket* socket, const Json& frame)
{
    socket->sendTextMessage(QString::fromUtf8(dumpJson(frame)));
}

void RealtimeHub::onText(QWebSocket* socket, const QString& text)
{
    const auto found = m_clients.find(socket);
    if (found == m_clients.end())
        return;
    Client& client = found->second;
    client.lastHeardMs = nowMs();
    const QByteArray bytes = text.toUtf8();
    // Text longer than kMaxFrameBytes in UTF-8 is not parsed, so it is closed below as an invalid
    // frame.
    const Json frame = bytes.size() <= kMaxFrameBytes ? limits::parseBounded(bytes) : Json();
    if (!frame.is_object() || !frame.contains("topic") || !frame["topic"].is_string() || !frame.contains("event")
        || !frame["event"].is_string()) {
        socket->close(QWebSocketProtocol::CloseCodeProtocolError, QStringLiteral("invalid frame"));
        return;
    }
    const Json& topic = frame["topic"];
    const std::string event = frame["event"].get<std::string>();
    // ref and join_ref may be absent and are then null, which reply echoes.
    const Json ref = frame.value("ref", Json(nullptr));
    const Json joinRef = frame.value("join_ref", Json(nullptr));
    const Json payload = frame.value("payload", Json::object());

    // Each heartbeat also rechecks every subscription's credential, so a revoked session loses its
    // topics at the client's next heartbeat.
    if (event == "heartbeat") {
        send(socket, reply(topic, ref, nullptr, "ok", Json::object()));
        recheck(socket, client);
        return;
    }
    // Accepted without a reply; credentials are read only from a join's payload.
    if (event == "access_token")
        return;
    const QString topicText = qstr(topic.get<std::string>());
    // Leaving replies ok even for a topic that was never joined.
    if (event == "phx_leave") {
        client.channels.erase(topicText);
        send(socket, reply(topic, ref, joinRef, "ok", Json::object()));
        return;
    }
    if (event != "phx_join") {
        send(socket, reply(topic, ref, joinRef, "error", Json{{"reason", "unsupported event"}}));
        return;
    }
    join(socket, client, topic, ref, joinRef, payload);
}

void RealtimeHub::join(QWebSocket* socket, Client& client, const Json& topic, const Json& ref, const Json& joinRef,
                       const Json& payload)
{
    const QString topicText = qstr(topic.get<std::string>());
    // A failed join leaves the topic with no rows, whatever it had before.
    client.channels.erase(topicText);
    // The topic needs the 9-character "realtime:" prefix plus at least one more character; the
    // rest is echoed as the channel name.
    if (!topicText.startsWith(QLatin1String("realtime:")) || topicText.size() <= 9) {
        send(socket, reply(topic, ref, joinRef, "error", Json{{"reason", "unsupported topic"}}));
        return;
    }
    Json requested = Json::array();
    // A missing postgres_changes means no bindings; such a join still needs a valid credential.
    if (payload.is_object() && payload.contains("config") && payload["config"].is_object()) {
        const Json& config = payload["config"];
        if (config.contains("postgres_changes"))
            requested = config["postgres_changes"];
    }
    if (!requested.is_array()) {
        send(socket, reply(topic, ref, joinRef, "error", Json{{"reason", "postgres_changes must be a list"}}));
        return;
    }
    // Only account_id equality is accepted. Up to 19 digits can still overflow qint64
    // (9999999999999999999), which the ok check below catches.
    static const QRegularExpression filterForm(QStringLiteral("^account_id=eq\\.([0-9]{1,19})$"));
    std::vector<Binding> bindings;
    Json granted = Json::array();
    // One bad item refuses the whole join and stores nothing; ids already taken from
    // m_nextBindingId stay spent.
    for (const Json& item : requested) {
        const auto field = [&item](const char* key) {
            return item.is_object() && item.contains(key) && item[key].is_string() ? qstr(item[key].get<std::string>())
                                                                                   : QString();
        };
        const QString schema = field("schema");
        const QString table = field("table");
        const QString kind = field("event");
        const QRegularExpressionMatch filter = filterForm.match(field("filter"));
        const char* reason = nullptr;
        if (schema != QLatin1String("public"))
            reason = "unsupported schema";
        else if (table != QLatin1String("members") && table != QLatin1String("notifications"))
            reason = "unsupported table";
        else if (kind != QLatin1String("*") && kind != QLatin1String("INSERT") && kind != QLatin1String("UPDATE")
                 && kind != QLatin1String("DELETE"))
            reason = "unsupported event";
        else if (!filter.hasMatch())
            reason = "unsupported filter: account_id=eq.<id> only";
        bool ok = false;
        const qint64 account = filter.captured(1).toLongLong(&ok);
        if (!reason && !ok)
            reason = "unsupported filter: account_id=eq.<id> only";
        if (reason) {
            send(socket, reply(topic, ref, joinRef, "error", Json{{"reason", reason}}));
            return;
        }
        // Ids come from a counter shared by the whole hub, and delivered frames list them under
        // "ids".
        Binding binding{m_nextBindingId++, table, kind, account};
        granted.push_back(Json{{"id", binding.id},
                               {"event", utf8(kind)},
                               {"schema", "public"},
                               {"table", utf8(table)},
                               {"filter", item["filter"]}});
        bindings.push_back(binding);
    }
    // Granted only to a member or owner session of the organisation it names.
    const Credential credential{payloadText(payload, "org_code"), payloadText(payload, "device_code"),
                                payloadText(payload, "session_token")};
    const std::optional<Caller> who = resolve(credential);
    if (!who) {
        send(socket, reply(topic, ref, joinRef, "error", Json{{"reason", "unauthorized"}}));
        return;
    }
    // Every binding must name the caller's own account; otherwise the join is refused as
    // forbidden.
    for (const Binding& binding : bindings) {
        if (binding.accountId != who->accountId) {
            send(socket, reply(topic, ref, joinRef, "error", Json{{"reason", "forbidden"}}));
            return;
        }
    }
    // The credential is kept for rechecks at heartbeats, and the resolved caller for filtering
    // deliveries.
    client.channels[topicText] = Subscription{credential, *who, std::move(bindings)};
    send(socket, reply(topic, ref, joinRef, "ok", Json{{"postgres_changes", granted}}));
    // After the ok reply, a system frame confirms the subscription, with the topic minus its
    // prefix as the channel.
    send(socket,
         Json{{"topic", topic},
              {"event", "system"},
              {"payload",
               {{"status", "ok"},
                {"extension", "postgres_changes"},
                {"channel", utf8(topicText.mid(9))},
                {"message", "Subscribed"}}},
              {"ref", nullptr}});
}

std::optional<Caller> RealtimeHub::resolve(const Credential& credential, bool* failed)
{
    // failed separates "the database could not answer" from "the credential was rejected", and
    // recheck keeps topics only in the first case.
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

void RealtimeHub::recheck(QWebSocket* socket, Client& client)
{
    // Topics are gathered first and erased after the loop, so iteration over channels is not
    // disturbed.
    std::vector<QString> ended;
    for (auto& [topic, subscription] : client.channels) {
        bool failed = false;
        const std::optional<Caller> who = resolve(subscription.credential, &failed);
        if (failed)
            continue; // the database could not say: checked again at the next heartbeat
        // The same account refreshes the stored caller, such as its role; another account or no
        // caller ends the topic.
        if (who && who->accountId == subscription.who.accountId)
            subscription.who = *who;
        else
            ended.push_back(topic);
    }
    for (const QString& topic : ended) {
        client.channels.erase(topic);
        send(socket,
             Json{{"topic", utf8(topic)},
                  {"event", "phx_error"},
                  {"payload", Json{{"reason", "unauthorized"}}},
                  {"ref", nullptr}});
    }
}

void RealtimeHub::record(Store& store, const Store::RowChange& change)
{
    // SQLite: delivery waits for the commit, so changes that roll back are never sent. The change
    // is captured by copy.
    if (store.isSqlite()) {
        store.onCommit([this, change] { deliver(change); });
        return;
    }
    // PostgreSQL sends the notification only when the transaction commits,
    // and in commit order; every process (this one included) reads the row.
    const qint64 id = store.insertWithNewId(
        QStringLiteral(
            "INSERT INTO realtime_changes (id, table_name, change_type, account_id, record, old_record, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO NOTHING"),
        {change.table, change.type, qlonglong(change.accountId),
         change.record.isEmpty() ? Store::nullText() : QVariant(QString::fromUtf8(change.record)),
         change.oldRecord.isEmpty() ? Store::nullText() : QVariant(QString::fromUtf8(change.oldRecord)), change.at});
    store.exec(QStringLiteral("SELECT pg_notify(?, ?)"), {kChannel, QString::number(id)});
}

void RealtimeHub::onNotification(const QString& name, QSqlDriver::NotificationSource, const QVariant& payload)
{
    // Ignores other channels, payloads that are not numbers, and ids whose row is gone, for
    // example after the ten-minute cleanup.
    if (name != kChannel || !m_listener)
        return;
    bool ok = false;
    const qint64 id = payload.toString().toLongLong(&ok);
    if (!ok)
        return;
    try {
        QSqlQuery& q = m_listener->exec(
            QStringLiteral("SELECT table_name, change_type, account_id, record, old_record, created_at "
                           "FROM realtime_changes WHERE id = ?"),
            {qlonglong(id)});
        if (!q.next())
            return;
        // A null record column reads as empty text and so as empty bytes, which deliver treats as
        // no record.
        const Store::RowChange change{q.value(0).toString(),          q.value(1).toString(),
                                      q.value(2).toLongLong(),        q.value(3).toString().toUtf8(),
                                      q.value(4).toString().toUtf8(), q.value(5).toString()};
        deliver(change);
    } catch (const DbError& e) {
        qCWarning(lcBackend).noquote() << "realtime change unreadable:" << e.what();
    }
}

void RealtimeHub::deliver(const Store::RowChange& change)
{
    // Empty bytes give null Json, so the frame has no "record" key, as for a DELETE that carries
    // only its old record.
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
    // The member row this change is about, by device code.
    const QString rowOf = members ? rowDevice(record.is_object() ? record : oldRecord) : QString();
    for (auto& [socket, client] : m_clients) {
        std::vector<QString> ended;
        for (auto& [topic, subscription] : client.channels) {
            Caller& who = subscription.who;
            // Only subscriptions of the changed row's organisation are considered.
            if (who.accountId != change.accountId)
                continue;
            Json ids = Json::array();
            for (const Binding& binding : subscription.bindings) {
                // A binding matches on table, account, and event ("*" or the exact change type).
                // Every matching binding of the topic goes into one frame's ids.
                if (binding.table == change.table && binding.accountId == change.accountId
                    && (binding.event == QLatin1String("*") || binding.event == change.type))
                    ids.push_back(binding.id);
            }
            // A notification row with a device code goes to that device only; one with an empty or
            // missing code goes to every matching subscriber.
            const bool delivered = !ids.empty() && (addressed.isEmpty() || addressed == who.device);
            if (delivered) {
                Json shown = data;
                // Each subscriber gets its own copy, so blanking another device's code for one
                // subscriber does not affect the others.
                if (members && !who.seesDeviceCodes()) {
                    if (shown.contains("record"))
                        blankOtherDevice(shown["record"], who);
                    if (shown.contains("old_record"))
                        blankOtherDevice(shown["old_record"], who);
                }
                send(socket,
                     Json{{"topic", utf8(topic)},
                          {"event", "postgres_changes"},
                          {"payload", {{"ids", ids}, {"data", std::move(shown)}}},
                          {"ref", nullptr}});
            }
            // The subscriber's own row changed: its standing follows (after
            // the change itself was sent, so a removed member hears of it).
            if (!members || rowOf.isEmpty() || rowOf != who.device)
                continue;
            // When the subscriber's own member row is deleted, a member session loses the topic
            // without a phx_error. Any other kind of caller keeps it, with memberId set to 0 and
            // role cleared.
            if (change.type == QLatin1String("DELETE")) {
                if (who.kind == Caller::Kind::Member) {
                    ended.push_back(topic);
                    continue;
                }
                who.memberId = 0;
                who.role.clear();
            } else if (record.is_object()) {
                // On insert or update, the role follows the new row; it is empty when the row has
                // none.
                who.role = qstr(record.value("role", std::string()));
            }
        }
        for (const QString& topic : ended)
            client.channels.erase(topic);
    }
}

void RealtimeHub::tick()
{
    const qint64 now = nowMs();
    std::vector<QWebSocket*> silent;
    for (const auto& [socket, client] : m_clients) {
        // Silent means no text frame or pong for longer than kSilenceMs.
        if (now - client.lastHeardMs > kSilenceMs)
            silent.push_back(socket);
    }
    // Only closed here; the entry is erased by the disconnected handler.
    for (QWebSocket* socket : silent)
        socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("silent"));

    if (m_store.isSqlite())
        return;
    bool alive = false;
    if (m_listener) {
        try {
            // A trivial query probes the listener connection; any DbError marks it lost.
            m_listener->exec(QStringLiteral("SELECT 1"));
            alive = true;
            if (now - m_lastCleanupMs > kCleanupEveryMs) {
                m_lastCleanupMs = now;
                m_listener->exec(QStringLiteral("DELETE FROM realtime_changes WHERE created_at < ?"),
                                 {serverclock::iso(serverclock::now().addMSecs(-kKeepChangesMs))});
            }
        } catch (const DbError&) {
            alive = false;
        }
    }
    if (alive)
        return;
    // Changes may have been missed while the connection was down: the sockets
    // are closed (clients see CLOSED, and the poll still ends sessions), and
    // listening starts again for new joins.
    backendlog::line({{QStringLiteral("event"), QStringLiteral("realtime_listener_lost")}});
    // The sockets are copied first, because closing can lead to disconnected handlers that erase
    // entries from m_clients.
    std::vector<QWebSocket*> sockets;
    for (const auto& [socket, client] : m_clients)
        sockets.push_back(socket);
    for (QWebSocket* socket : sockets)
        socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("realtime restarting"));
    QString error;
    // If reopening fails, m_listener stays null, so the next tick finds it not alive, closes any
    // new sockets and tries again.
    if (openListener(&error))
        emit listenerReconnected();
}
