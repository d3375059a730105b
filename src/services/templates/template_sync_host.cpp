// The receiving side of template sync: a small HTTP/1.1 server on the local
// network address that accepts one push of template files.

#include "services/templates/template_sync_service.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <exception>

#include "core/json.h"
#include "core/log.h"
#include "services/stores/qr_template_service.h"
#include "services/templates/sync_http.h"

namespace {

// A connection that has not sent its whole request by then is dropped.
constexpr int kRequestTimeoutMs = 30000;
// A connection that has its reply is closed at the latest after this, even
// if the other side does not close it.
constexpr int kLingerMs = 5000;

qint64 syncClockMs()
{
    if (TemplateSyncService::clock)
        return TemplateSyncService::clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class HostConnection;

struct HostState {
    QTcpServer* server = nullptr; // owns the timers and the open connections
    QTimer* stopTimer = nullptr;
    QTimer* rotationTimer = nullptr;
    QString address;
    QString key;
    QString previousKey;
    qint64 previousKeyUntil = 0;
    QString acceptedDeviceCode;
    TemplateSyncService::ReceivedCallback onReceived;
    TemplateSyncService::RotationCallback onRotated;
    // Changes on every start and stop, so that a request still being read
    // can tell whether the host that accepted it is still the running one.
    quint64 generation = 0;
};

HostState& host()
{
    static HostState state;
    return state;
}

// Every open connection, oldest first: those reading a request and those
// whose reply is still on its way (which outlive the server that accepted them).
QList<QPointer<HostConnection>>& openConnections()
{
    static QList<QPointer<HostConnection>> list;
    return list;
}

// Compares in time that does not depend on where the texts differ.
bool sameKey(const QString& given, const QString& expected)
{
    if (expected.isEmpty() || given.size() != expected.size())
        return false;
    char16_t diff = 0;
    for (qsizetype i = 0; i < given.size(); ++i)
        diff |= char16_t(given[i].unicode() ^ expected[i].unicode());
    return diff == 0;
}

bool keyAccepted(const QString& key)
{
    const HostState& h = host();
    if (key.isEmpty())
        return false;
    const bool current = sameKey(key, h.key);
    const bool previous = sameKey(key, h.previousKey) && syncClockMs() < h.previousKeyUntil;
    return current || previous;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    default:
        return "Error";
    }
}

ordered_json failure(const char* error = nullptr)
{
    ordered_json body = ordered_json::object();
    body["ok"] = false;
    if (error)
        body["e"] = error;
    return body;
}

// One client connection: reads a single request (headers, then a body of at
// most the allowed size), answers it once and closes.
class HostConnection : public QObject {
    Q_OBJECT
public:
    HostConnection(QTcpSocket* socket, QObject* parent)
        : QObject(parent)
        , m_socket(socket)
    {
        socket->setParent(this);
        // Bounds what the socket buffers before the request is read out.
        socket->setReadBufferSize(256 * 1024);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { drop(); });
        m_timer.start(kRequestTimeoutMs);
        connect(socket, &QTcpSocket::readyRead, this, &HostConnection::onReadyRead);
        connect(socket, &QTcpSocket::disconnected, this, [this] {
            if (!m_replied)
                drop();
            else
                deleteLater();
        });
        connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            if (!m_replied)
                drop();
        });
    }

    // Sends the reply and closes the connection gracefully; the connection
    // leaves the server, so that stopping the host does not cut the reply off.
    void reply(int status, const ordered_json& body)
    {
        if (m_replied)
            return;
        m_replied = true;
        const QByteArray payload = json::dump(body);
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
        out += "Content-Type: application/json; charset=utf-8\r\n";
        out += "Content-Length: " + QByteArray::number(payload.size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        out += payload;
        disconnect(m_socket, &QTcpSocket::readyRead, this, nullptr);
        setParent(nullptr);
        m_socket->write(out);
        // The client closes once it has the reply. Until then whatever it
        // still sends is read and dropped: closing with unread data would
        // reset the connection and could lose the reply on its way.
        connect(m_socket, &QTcpSocket::readyRead, this, [this] { m_socket->skip(m_socket->bytesAvailable()); });
        m_socket->skip(m_socket->bytesAvailable());
        m_timer.start(kLingerMs);
    }

    // The head was read and its key accepted.
    bool authorized() const { return m_headersDone && m_keyInHead; }
    bool replied() const { return m_replied; }
    bool dropped() const { return m_dropped; }

    // Ends the connection at once.
    void drop()
    {
        if (m_dropped)
            return;
        m_dropped = true;
        m_replied = true;
        m_timer.stop();
        m_socket->abort();
        deleteLater();
    }

private:
    void onReadyRead();

    QTcpSocket* m_socket;
    QTimer m_timer;
    QByteArray m_buffer;
    bool m_headersDone = false;
    bool m_keyInHead = false;
    qint64 m_contentLength = 0;
    // Set while a chunked body is read.
    std::optional<SyncHttp::ChunkedBodyReader> m_chunks;
    bool m_replied = false;
    bool m_dropped = false;
};

QCoro::Task<> handleSync(QPointer<HostConnection> connection, quint64 generation, QByteArray body);

QList<QPointer<HostConnection>>& liveConnections()
{
    QList<QPointer<HostConnection>>& list = openConnections();
    list.removeIf([](const QPointer<HostConnection>& c) { return !c || c->dropped(); });
    return list;
}

// Makes room for one more connection under the cap: a connection whose reply
// is out goes first, then the oldest one that has not shown an accepted key
// yet (a peer that connects and sends nothing, or too slowly, cannot keep a
// good peer out). False when every place holds a request with an accepted key.
bool makeRoomForConnection()
{
    QList<QPointer<HostConnection>>& list = liveConnections();
    if (list.size() < TemplateSyncService::kMaxConnections)
        return true;
    for (const auto& pick : {+[](const HostConnection& c) { return c.replied(); },
                             +[](const HostConnection& c) { return !c.authorized(); }}) {
        for (const QPointer<HostConnection>& c : list) {
            if (pick(*c)) {
                c->drop();
                liveConnections();
                return true;
            }
        }
    }
    return false;
}

void HostConnection::onReadyRead()
{
    if (m_replied)
        return;
    if (!m_headersDone) {
        // Only what may still belong to the head is read before it is checked.
        m_buffer += m_socket->read(SyncHttp::kMaxHeadBytes + 4 - m_buffer.size());
        const std::optional<SyncHttp::RequestHead> head =
            SyncHttp::readRequestHead(m_buffer, TemplateSyncService::maxRequestBodyBytes());
        if (!head)
            return;
        if (head->status != 0) {
            reply(head->status, failure());
            return;
        }
        // A key in the head is checked before any of the body is taken. A peer
        // that sends the key only in the body (the plain wire format) is read
        // within the body cap, and its key checked from the body.
        if (!head->key.isEmpty() && !keyAccepted(head->key)) {
            reply(403, failure("key"));
            return;
        }
        m_keyInHead = !head->key.isEmpty();
        m_headersDone = true;
        m_contentLength = head->contentLength;
        m_buffer.remove(0, head->size);
        if (head->chunked) {
            m_chunks.emplace(TemplateSyncService::maxRequestBodyBytes());
            m_chunks->feed(m_buffer);
            m_buffer.clear();
        } else if (m_buffer.size() > m_contentLength) {
            m_buffer.truncate(m_contentLength);
        }
    }
    QByteArray body;
    if (m_chunks) {
        // Read in pieces, each decoded at once: what is held stays within the
        // body cap, however much the peer sends.
        while (m_chunks->state() == SyncHttp::ChunkedBodyReader::State::incomplete && m_socket->bytesAvailable() > 0)
            m_chunks->feed(m_socket->read(64 * 1024));
        if (m_chunks->state() == SyncHttp::ChunkedBodyReader::State::bad) {
            m_chunks.reset();
            reply(400, failure());
            return;
        }
        if (m_chunks->state() == SyncHttp::ChunkedBodyReader::State::incomplete)
            return;
        body = m_chunks->takeBody();
        m_chunks.reset();
    } else {
        m_buffer += m_socket->read(m_contentLength - m_buffer.size());
        if (m_buffer.size() < m_contentLength)
            return;
        body = std::move(m_buffer);
        m_buffer.clear();
    }
    m_timer.stop();
    disconnect(m_socket, &QTcpSocket::readyRead, this, nullptr);
    // The handler replies, possibly after awaiting the template reader.
    handleSync(QPointer<HostConnection>(this), host().generation, std::move(body));
}

void replyTo(const QPointer<HostConnection>& connection, int status, const ordered_json& body)
{
    if (connection)
        connection->reply(status, body);
}

QCoro::Task<> handleSync(QPointer<HostConnection> connection, quint64 generation, QByteArray body)
{
    try {
        using Failure = SyncHttp::PushBody::Failure;
        SyncHttp::PushBody push = SyncHttp::readPushBody(body);
        body.clear();
        if (push.failure == Failure::form) {
            replyTo(connection, 400, failure());
            co_return;
        }
        if (generation != host().generation || !keyAccepted(push.key)) {
            replyTo(connection, 403, failure("key"));
            co_return;
        }
        if (push.failure == Failure::device) {
            replyTo(connection, 400, failure());
            co_return;
        }
        const QString device = push.device;
        const QString accepted = host().acceptedDeviceCode;
        if (!accepted.isEmpty() && device != accepted) {
            replyTo(connection, 403, failure("device"));
            co_return;
        }
        if (device.isEmpty()) {
            replyTo(connection, 400, failure("device"));
            co_return;
        }
        // Every item was checked (a string of valid base64) before any is
        // read, so that a bad item leaves no picture files of the items before it.
        if (push.failure == Failure::items) {
            replyTo(connection, 400, failure());
            co_return;
        }
        QList<QByteArray> files = std::move(push.files);

        QList<QRTemplate> collected;
        for (QByteArray& file : files) {
            const QByteArray bytes = std::move(file);
            QCoro::Task<std::optional<QRTemplate>> importing = QRTemplateService::importTemplateSessionBytes(bytes);
            std::optional<QRTemplate> tpl = co_await std::move(importing);
            if (tpl)
                collected.append(std::move(*tpl));
        }

        // The host may have stopped (or another started) while the items were read.
        if (generation != host().generation) {
            replyTo(connection, 403, failure("key"));
            co_return;
        }

        QList<QRTemplate> all = collected;
        all.append(TemplateSyncService::received().value());
        TemplateSyncService::received().setValue(std::move(all));

        ordered_json ok = ordered_json::object();
        ok["ok"] = true;
        ok["n"] = collected.size();
        replyTo(connection, 200, ok);

        const TemplateSyncService::ReceivedCallback onReceived = host().onReceived;
        TemplateSyncService::stopHost();
        if (onReceived)
            onReceived(int(collected.size()), device);
    } catch (const std::exception& e) {
        qCWarning(lcSync) << "Template sync: a request could not be handled:" << e.what();
        replyTo(connection, 400, failure());
    }
}

} // namespace

qsizetype TemplateSyncService::maxRequestBodyBytes() { return QRTemplateService::kMaxTemplateFileBytes; }

ValueNotifier<QList<QRTemplate>>& TemplateSyncService::received()
{
    // Lives for the whole run; never destroyed so that late listeners stay safe.
    static auto* notifier = new ValueNotifier<QList<QRTemplate>>();
    return *notifier;
}

QString TemplateSyncService::makeKey()
{
    static const QString alphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789");
    QString key;
    key.reserve(24);
    QRandomGenerator* random = QRandomGenerator::system();
    for (int i = 0; i < 24; ++i)
        key.append(alphabet.at(int(random->bounded(quint32(alphabet.size())))));
    return key;
}

std::optional<QString> TemplateSyncService::localIpFrom(const QList<QList<QHostAddress>>& interfaces)
{
    std::optional<QString> first;
    for (const QList<QHostAddress>& addresses : interfaces) {
        for (const QHostAddress& address : addresses) {
            const QString text = address.toString();
            if (text.startsWith(QLatin1String("192.168.")) || text.startsWith(QLatin1String("10.")))
                return text;
            if (!first)
                first = text;
        }
    }
    return first;
}

namespace {

std::optional<QString> systemLocalIp()
{
    QList<QList<QHostAddress>> interfaces;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        if (!(iface.flags() & QNetworkInterface::IsUp) || !(iface.flags() & QNetworkInterface::IsRunning))
            continue;
        QList<QHostAddress> addresses;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback() || ip.isLinkLocal())
                continue;
            addresses.append(ip);
        }
        interfaces.append(addresses);
    }
    return TemplateSyncService::localIpFrom(interfaces);
}

} // namespace

std::optional<SyncOffer> TemplateSyncService::startHost(QString acceptedDeviceCode, ReceivedCallback onReceived,
                                                        RotationCallback onRotated)
{
    stopHost();
    try {
        const std::optional<QString> ip = localAddressProvider ? localAddressProvider() : systemLocalIp();
        QHostAddress address;
        if (!ip || !address.setAddress(*ip) || address.protocol() != QAbstractSocket::IPv4Protocol
            || !isLocalNetworkAddress(address)) {
            qCWarning(lcSync) << "Template sync: no local network address";
            return std::nullopt;
        }

        auto* server = new QTcpServer();
        // Only the local network address that the offer names is listened on.
        if (!server->listen(address, 0)) {
            qCWarning(lcSync) << "Template sync: the host could not listen:" << server->errorString();
            delete server;
            return std::nullopt;
        }
        HostState& h = host();
        ++h.generation;
        h.server = server;
        h.address = address.toString();
        h.key = makeKey();
        h.previousKey.clear();
        h.previousKeyUntil = 0;
        h.acceptedDeviceCode = acceptedDeviceCode.trimmed();
        h.onReceived = std::move(onReceived);
        h.onRotated = std::move(onRotated);

        QObject::connect(server, &QTcpServer::newConnection, server, [server] {
            while (QTcpSocket* socket = server->nextPendingConnection()) {
                if (!isLocalNetworkAddress(socket->peerAddress())) {
                    socket->abort();
                    socket->deleteLater();
                    continue;
                }
                if (!makeRoomForConnection()) {
                    socket->abort();
                    socket->deleteLater();
                    continue;
                }
                openConnections().append(QPointer<HostConnection>(new HostConnection(socket, server)));
            }
        });

        h.stopTimer = new QTimer(server);
        h.stopTimer->setSingleShot(true);
        QObject::connect(h.stopTimer, &QTimer::timeout, server, [] { stopHost(); });
        h.stopTimer->start(hostLifetime);

        h.rotationTimer = new QTimer(server);
        QObject::connect(h.rotationTimer, &QTimer::timeout, server, [] { rotateKey(); });
        h.rotationTimer->start(keyRotationInterval);

        return currentOffer();
    } catch (const std::exception& e) {
        qCWarning(lcSync) << "Template sync: the host could not start:" << e.what();
        stopHost();
        return std::nullopt;
    }
}

void TemplateSyncService::rotateKey()
{
    HostState& h = host();
    if (!h.server)
        return;
    h.previousKey = h.key;
    h.previousKeyUntil = syncClockMs() + previousKeyGrace.count();
    h.key = makeKey();
    if (h.onRotated) {
        const RotationCallback callback = h.onRotated;
        if (const std::optional<SyncOffer> offer = currentOffer())
            callback(*offer);
    }
}

void TemplateSyncService::stopHost()
{
    HostState& h = host();
    ++h.generation;
    QTcpServer* server = h.server;
    h.server = nullptr;
    if (h.stopTimer)
        h.stopTimer->stop();
    if (h.rotationTimer)
        h.rotationTimer->stop();
    h.stopTimer = nullptr;
    h.rotationTimer = nullptr;
    h.address.clear();
    h.key.clear();
    h.previousKey.clear();
    h.previousKeyUntil = 0;
    h.acceptedDeviceCode.clear();
    h.onReceived = {};
    h.onRotated = {};
    if (server) {
        server->close();
        // Connections still reading a request are cut; a reply already on its
        // way has left the server and completes.
        for (HostConnection* connection : server->findChildren<HostConnection*>(Qt::FindDirectChildrenOnly))
            connection->drop();
        server->deleteLater();
    }
}

bool TemplateSyncService::isHostRunning() { return host().server != nullptr; }

int TemplateSyncService::openConnectionCount() { return int(liveConnections().size()); }

std::optional<SyncOffer> TemplateSyncService::currentOffer()
{
    const HostState& h = host();
    if (!h.server)
        return std::nullopt;
    SyncOffer offer;
    offer.host = h.address;
    offer.port = h.server->serverPort();
    offer.key = h.key;
    offer.deviceCode = h.acceptedDeviceCode;
    return offer;
}

#include "template_sync_host.moc"
