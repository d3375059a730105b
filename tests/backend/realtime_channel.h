#pragma once
// A realtime test client over QWebSocket speaking the channel frames (join,
// replies, change events); shared by the realtime and worker tests.
#include "backend_harness.h"
#include "identity.h"

#include <QNetworkRequest>
#include <QWebSocket>
#include <vector>

// The credential a join carries: the organisation code with a device code,
// and an owner token when given.
inline Json joinCredential(const QString& org, const QString& device, const QString& token = {})
{
    Json credential{{"org_code", utf8(org)}, {"device_code", utf8(device)}};
    if (!token.isEmpty())
        credential["session_token"] = utf8(token);
    return credential;
}

// A device code as every other device is shown it.
inline std::string maskedDevice(const std::string& device) { return utf8(identity::maskDevice(qstr(device))); }

// A realtime client speaking the channel frames.
class Channel {
public:
    // `forwardedFor`: the client address a trusted proxy would name.
    explicit Channel(const QString& url, const QByteArray& forwardedFor = {})
    {
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived,
                         [this](const QString& text) { frames.push_back(parseJson(text.toUtf8())); });
        QObject::connect(&m_socket, &QWebSocket::disconnected, [this] {
            closeReason = m_socket.closeReason();
            closed = true;
        });
        QNetworkRequest request{QUrl(url)};
        if (!forwardedFor.isEmpty())
            request.setRawHeader("X-Forwarded-For", forwardedFor);
        m_socket.open(request);
    }
    bool waitOpen()
    {
        return waitUntil([this] { return m_socket.state() == QAbstractSocket::ConnectedState || closed; }) && !closed;
    }
    void send(const Json& frame) { m_socket.sendTextMessage(QString::fromUtf8(dumpJson(frame))); }
    void sendRaw(const QString& text) { m_socket.sendTextMessage(text); }

    // Joins a channel on one table of one organisation as the caller the
    // credential names (joinCredential); returns the reply frame.
    Json join(const QString& name, const char* table, const char* event, const QString& filter, const Json& credential)
    {
        return waitReply(sendJoin(name, table, event, filter, credential));
    }
    // Sends the join without waiting; returns its ref.
    std::string sendJoin(const QString& name, const char* table, const char* event, const QString& filter,
                         const Json& credential)
    {
        const std::string ref = std::to_string(++m_ref);
        Json payload{{"config",
                      {{"broadcast", {{"self", false}, {"ack", false}}},
                       {"presence", {{"key", ""}}},
                       {"postgres_changes",
                        Json::array({Json{
                            {"event", event}, {"schema", "public"}, {"table", table}, {"filter", utf8(filter)}}})}}},
                     {"access_token", "key"}};
        for (const auto& [key, value] : credential.items())
            payload[key] = value;
        send(Json{{"topic", utf8(QStringLiteral("realtime:") + name)},
                  {"event", "phx_join"},
                  {"ref", ref},
                  {"join_ref", ref},
                  {"payload", payload}});
        return ref;
    }
    // Sends a heartbeat and waits for its reply: every frame the server sent
    // before it has arrived.
    bool settle()
    {
        const std::string ref = "settle-" + std::to_string(++m_ref);
        send(Json{{"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", Json::object()}, {"ref", ref}});
        return waitReply(ref).value("payload", Json::object()).value("status", "") == "ok";
    }
    Json waitReply(const std::string& ref)
    {
        Json found;
        waitUntil([&] {
            for (const Json& f : frames) {
                if (f.value("event", "") == "phx_reply" && f.value("ref", Json()) == ref) {
                    found = f;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    // The change frames received so far.
    std::vector<Json> changes() const
    {
        std::vector<Json> out;
        for (const Json& f : frames) {
            if (f.value("event", "") == "postgres_changes")
                out.push_back(f);
        }
        return out;
    }
    // Waits until a change whose new or old row names this device arrived:
    // whole when the device is the subscriber's own, masked otherwise.
    bool waitChange(const std::string& device)
    {
        const Json whole = device;
        const Json masked = maskedDevice(device);
        return waitUntil([&] {
            for (const Json& f : changes()) {
                const Json& data = f["payload"]["data"];
                for (const char* key : {"record", "old_record"}) {
                    const Json shown = data.value(key, Json::object()).value("device_code", Json());
                    if (shown == whole || shown == masked)
                        return true;
                }
            }
            return false;
        });
    }
    // The topics of the channels the server ended ("phx_error"), in order.
    std::vector<std::string> ended() const
    {
        std::vector<std::string> out;
        for (const Json& f : frames) {
            if (f.value("event", "") == "phx_error")
                out.push_back(f.value("topic", ""));
        }
        return out;
    }
    bool waitEnded(size_t count)
    {
        return waitUntil([&] { return ended().size() >= count; });
    }
    bool waitClosed()
    {
        return waitUntil([this] { return closed; }, 20000);
    }

    std::vector<Json> frames;
    bool closed = false;
    QString closeReason; // what the server said when it closed

private:
    QWebSocket m_socket;
    int m_ref = 0;
};
