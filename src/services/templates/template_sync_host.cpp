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

namespace {

constexpr qsizetype kMaxHeaderBytes = 16 * 1024;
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
    qint64 m_contentLength = 0;
    bool m_replied = false;
    bool m_dropped = false;
};

QCoro::Task<> handleSync(QPointer<HostConnection> connection, quint64 generation, QByteArray body);

void HostConnection::onReadyRead()
{
    if (m_replied)
        return;
    if (!m_headersDone) {
        // Only what may still belong to the headers is read before they are checked.
        m_buffer += m_socket->read(kMaxHeaderBytes + 4 - m_buffer.size());
        const qsizetype headerEnd = m_buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            if (m_buffer.size() > kMaxHeaderBytes)
                reply(400, failure());
            return;
        }
        const QList<QByteArray> lines = m_buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
            reply(400, failure());
            return;
        }
        QByteArray path = requestLine[1];
        const qsizetype query = path.indexOf('?');
        if (query >= 0)
            path.truncate(query);
        if (requestLine[0] != "POST" || path != "/sync") {
            reply(404, failure());
            return;
        }
        qint64 contentLength = -1;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "transfer-encoding") {
                // Only bodies of a declared length are read.
                reply(400, failure());
                return;
            }
            if (name == "content-length") {
                bool ok = false;
                const qint64 length = value.toLongLong(&ok);
                if (!ok || length < 0 || (contentLength >= 0 && contentLength != length)) {
                    reply(400, failure());
                    return;
                }
                contentLength = length;
            }
        }
        if (contentLength < 0 || contentLength > TemplateSyncService::maxRequestBodyBytes()) {
            reply(400, failure());
            return;
        }
        m_headersDone = true;
        m_contentLength = contentLength;
        m_buffer.remove(0, headerEnd + 4);
        if (m_buffer.size() > m_contentLength)
            m_buffer.truncate(m_contentLength);
    }
    m_buffer += m_socket->read(m_contentLength - m_buffer.size());
    if (m_buffer.size() < m_contentLength)
        return;
    m_timer.stop();
    disconnect(m_socket, &QTcpSocket::readyRead, this, nullptr);
    QByteArray body = std::move(m_buffer);
    m_buffer.clear();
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
        const std::optional<ordered_json> parsed = json::parse(body);
        if (!parsed || !parsed->is_object()) {
            replyTo(connection, 400, failure());
            co_return;
        }
        const ordered_json& obj = *parsed;

        QString key;
        if (auto it = obj.find("k"); it != obj.end() && !it->is_null()) {
            if (!it->is_string()) {
                replyTo(connection, 400, failure());
                co_return;
            }
            key = json::toQString(it->get_ref<const std::string&>());
        }
        if (generation != host().generation || !keyAccepted(key)) {
            replyTo(connection, 403, failure("key"));
            co_return;
        }

        QString device;
        if (auto it = obj.find("d"); it != obj.end() && !it->is_null()) {
            if (!it->is_string()) {
                replyTo(connection, 400, failure());
                co_return;
            }
            device = json::toQString(it->get_ref<const std::string&>()).trimmed();
        }
        const QString accepted = host().acceptedDeviceCode;
        if (!accepted.isEmpty() && device != accepted) {
            replyTo(connection, 403, failure("device"));
            co_return;
        }
        if (device.isEmpty()) {
            replyTo(connection, 400, failure("device"));
            co_return;
        }

        // Every item is checked (a string of valid base64) before any is read,
        // so that a bad item leaves no picture files of the items before it.
        QList<QByteArray> files;
        if (auto it = obj.find("items"); it != obj.end() && !it->is_null()) {
            if (!it->is_array()) {
                replyTo(connection, 400, failure());
                co_return;
            }
            for (const ordered_json& item : *it) {
                if (!item.is_string()) {
                    replyTo(connection, 400, failure());
                    co_return;
                }
                const std::string& text = item.get_ref<const std::string&>();
                QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
                    QByteArray(text.data(), qsizetype(text.size())), QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded) {
                    replyTo(connection, 400, failure());
                    co_return;
                }
                files.append(std::move(decoded.decoded));
            }
        }
        body.clear();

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
                new HostConnection(socket, server);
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
