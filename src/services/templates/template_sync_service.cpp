/*
 * Sends templates to another device's sync offer as one HTTP POST. push wraps runPush so that any
 * exception becomes a refused result. runPush checks the offer's device code and that its host is
 * a local-network address, exports each template to base64, builds the request with buildRequest
 * and hands it to a SyncExchange. The exchange owns a socket and one single-shot timer, used first
 * for the connect limit and then for the reply limit; it feeds arriving bytes to a
 * SyncHttp::ReplyReader and emits finished() once. runPush awaits that signal, then maps the
 * outcome, status and JSON body to a SyncPushResult.
 */
#include "services/templates/template_sync_service.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <exception>

#include "core/json.h"
#include "core/log.h"
#include "services/stores/qr_template_service.h"
#include "services/templates/sync_http.h"

namespace {

// One HTTP/1.1 request and its reply over a fresh connection, with separate
// limits for connecting and for the reply. Emits finished() exactly once.
class SyncExchange : public QObject {
    Q_OBJECT
public:
    // reply means the reader finished a complete HTTP reply, whatever its status. noConnection
    // covers a timeout, a socket error and a hang-up before any byte arrived. badReply is a reply
    // the reader rejected.
    enum class Outcome {
        reply,
        noConnection,
        badReply
    };

    SyncExchange(QHostAddress address, quint16 port, QByteArray request)
        : m_address(std::move(address))
        , m_port(port)
        , m_request(std::move(request))
    {
        // The same timer first limits connecting, then is restarted with the reply limit once
        // connected; its timeout always ends as noConnection, whichever phase it was guarding.
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { finish(Outcome::noConnection); });
        // The request is written only after connected, so it goes out on an established
        // connection, and the reply clock starts just before it.
        connect(&m_socket, &QTcpSocket::connected, this, [this] {
            m_timer.start(TemplateSyncService::replyTimeout);
            m_socket.write(m_request);
        });
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] { take(false); });
        connect(&m_socket, &QTcpSocket::disconnected, this, [this] { take(true); });
        connect(&m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            // A peer that closes after sending its reply can show up as RemoteHostClosedError, so
            // that error is read like disconnected and the buffered reply is still parsed; every
            // other error ends as noConnection.
            if (error == QAbstractSocket::RemoteHostClosedError)
                take(true);
            else
                finish(Outcome::noConnection);
        });
    }

    void start()
    {
        m_timer.start(TemplateSyncService::connectTimeout);
        // The socket buffers at most 256 KiB, and take() drains it in 64 KiB reads.
        m_socket.setReadBufferSize(256 * 1024);
        m_socket.connectToHost(m_address, m_port);
    }

    Outcome outcome() const { return m_outcome; }
    int status() const { return m_status; }
    QByteArray body() const { return m_body; }

Q_SIGNALS:
    void finished();

private:
    // Reads what has arrived, in pieces the socket can hold (its read buffer is
    // bounded too); `closed` says the other side has hung up.
    void take(bool closed)
    {
        // Signals that still arrive after finish() are ignored.
        if (m_done)
            return;
        // Reading stops as soon as the reader leaves incomplete, so bytes after a finished or bad
        // reply are never fed.
        while (m_socket.bytesAvailable() > 0 && m_reader.state() == SyncHttp::ReplyReader::State::incomplete) {
            const QByteArray piece = m_socket.read(64 * 1024);
            m_received += piece.size();
            m_reader.feed(piece);
        }
        SyncHttp::ReplyReader::State state = m_reader.state();
        if (state == SyncHttp::ReplyReader::State::incomplete && closed) {
            // A hang-up with nothing received counts as no connection rather than a bad reply;
            // once some bytes have arrived, the reader's close() gives the final state.
            if (m_received == 0) {
                finish(Outcome::noConnection);
                return;
            }
            state = m_reader.close();
        }
        if (state == SyncHttp::ReplyReader::State::done)
            complete(m_reader.status(), m_reader.body());
        else if (state == SyncHttp::ReplyReader::State::bad)
            finish(Outcome::badReply);
    }

    void complete(int status, QByteArray body)
    {
        m_status = status;
        m_body = std::move(body);
        finish(Outcome::reply);
    }

    // Runs at most once, so a timeout racing a reply cannot report twice; aborting the socket ends
    // any further reads.
    void finish(Outcome outcome)
    {
        if (m_done)
            return;
        m_done = true;
        m_outcome = outcome;
        m_timer.stop();
        m_socket.abort();
        Q_EMIT finished();
    }

    QHostAddress m_address;
    quint16 m_port;
    QByteArray m_request;
    QTcpSocket m_socket;
    QTimer m_timer;
    SyncHttp::ReplyReader m_reader;
    // Counts every byte read, only to tell an empty hang-up from a reply cut short.
    qint64 m_received = 0;
    bool m_done = false;
    Outcome m_outcome = Outcome::noConnection;
    // Meaningful only when the outcome is reply.
    int m_status = 0;
    QByteArray m_body;
};

// The key as it may stand in a header line: printable ASCII only (a key from
// a scanned offer is outside input; a line break would add headers).
QByteArray headerKeyText(const QString& key)
{
    // Drops every character outside 0x21..0x7E, spaces and controls included; e.g. "ab c\r\nX"
    // becomes "abcX".
    QByteArray out;
    for (const QChar c : key) {
        if (c.unicode() > 0x20 && c.unicode() < 0x7F)
            out += char(c.unicode());
    }
    return out;
}

QByteArray buildRequest(const QHostAddress& address, quint16 port, const QString& key, const QByteArray& body)
{
    // IPv6 literals need brackets in Host so the port's colon is not read as part of the address,
    // e.g. [fd00::1]:8080.
    const QString hostText = address.protocol() == QAbstractSocket::IPv6Protocol
        ? QStringLiteral("[%1]").arg(address.toString())
        : address.toString();
    QByteArray request;
    request += "POST /sync HTTP/1.1\r\n";
    request += "Host: " + hostText.toUtf8() + ':' + QByteArray::number(port) + "\r\n";
    request += "Content-Type: application/json; charset=utf-8\r\n";
    // The key in the head too, so the host can refuse a wrong one before the body.
    request += QByteArray(SyncHttp::kKeyHeader) + ": " + headerKeyText(key) + "\r\n";
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    // Asks the host to close the connection after its reply; a blank line then separates the head
    // from the body.
    request += "Connection: close\r\n\r\n";
    request += body;
    return request;
}

QCoro::Task<SyncPushResult> runPush(QString deviceCode, SyncOffer offer, QList<QRTemplate> templates)
{
    // An offer without a device code accepts any sender; otherwise the codes must match, checked
    // before anything is exported or sent.
    if (!offer.deviceCode.isEmpty() && offer.deviceCode != deviceCode)
        co_return SyncPushResult{SyncPushStatus::wrongDevice, 0};

    QHostAddress address;
    // setAddress accepts only a literal address, so a host name fails here and no name lookup
    // happens; the port must lie in 1..65535 before the cast to quint16.
    if (!address.setAddress(offer.host) || !TemplateSyncService::isLocalNetworkAddress(address) || offer.port <= 0
        || offer.port > 65535) {
        qCWarning(lcSync) << "Template sync: the offer's host is not on the local network; nothing sent";
        co_return SyncPushResult{SyncPushStatus::unreachable, 0};
    }

    ordered_json items = ordered_json::array();
    // Templates are exported one at a time; one whose export comes back empty is skipped, so items
    // can be shorter than templates.
    for (const QRTemplate& tpl : templates) {
        QCoro::Task<QByteArray> exporting = QRTemplateService::exportTemplateBytes(tpl);
        const QByteArray file = co_await std::move(exporting);
        if (!file.isEmpty())
            items.push_back(file.toBase64().toStdString());
    }
    ordered_json body = ordered_json::object();
    body["k"] = json::toStd(offer.key);
    body["d"] = json::toStd(deviceCode);
    body["items"] = std::move(items);

    auto* exchange =
        new SyncExchange(address, quint16(offer.port), buildRequest(address, quint16(offer.port), offer.key, json::dump(body)));
    QPointer<SyncExchange> guard(exchange);
    exchange->start();
    QCoro::Task<std::tuple<>> finishing = qCoro(exchange, &SyncExchange::finished);
    co_await std::move(finishing);
    // The results are copied out before the exchange is released with deleteLater.
    const SyncExchange::Outcome outcome = exchange->outcome();
    const int status = exchange->status();
    const QByteArray reply = exchange->body();
    if (guard)
        guard->deleteLater();

    // A failed or timed-out exchange is unreachable, and a reply the reader rejected is refused.
    if (outcome == SyncExchange::Outcome::noConnection)
        co_return SyncPushResult{SyncPushStatus::unreachable, 0};
    if (outcome == SyncExchange::Outcome::badReply)
        co_return SyncPushResult{SyncPushStatus::refused, 0};

    const std::optional<ordered_json> parsed = json::parse(reply);
    const bool isObject = parsed && parsed->is_object();
    // 403 gives wrongDevice only with an object body whose "e" is "device"; any other 403 is
    // refused.
    if (status == 403) {
        if (isObject && json::string(*parsed, "e") == QLatin1String("device"))
            co_return SyncPushResult{SyncPushStatus::wrongDevice, 0};
        co_return SyncPushResult{SyncPushStatus::refused, 0};
    }
    if (status != 200 || !isObject)
        co_return SyncPushResult{SyncPushStatus::refused, 0};
    // n is taken only when it is a number from 0 to 1e9, which keeps the int conversion in range,
    // then truncated: 3.7 gives 3, while -1 or a string gives 0 and the result is still ok.
    int n = 0;
    auto it = parsed->find("n");
    if (it != parsed->end() && it->is_number()) {
        const double value = it->get<double>();
        if (value >= 0 && value <= 1e9)
            n = int(value);
    }
    co_return SyncPushResult{SyncPushStatus::ok, n};
}

} // namespace

QCoro::Task<SyncPushResult> TemplateSyncService::push(QString deviceCode, SyncOffer offer, QList<QRTemplate> templates)
{
    try {
        QCoro::Task<SyncPushResult> pushing = runPush(std::move(deviceCode), std::move(offer), std::move(templates));
        // Exceptions from runPush surface at this co_await, where they are logged and turned into
        // refused.
        co_return co_await std::move(pushing);
    } catch (const std::exception& e) {
        qCWarning(lcSync) << "Template sync push failed:" << e.what();
        co_return SyncPushResult{SyncPushStatus::refused, 0};
    }
}

bool TemplateSyncService::isLocalNetworkAddress(const QHostAddress& input)
{
    QHostAddress address = input;
    bool mapped = false;
    const quint32 v4FromMapped = address.toIPv4Address(&mapped);
    if (address.protocol() == QAbstractSocket::IPv6Protocol && mapped)
        address = QHostAddress(v4FromMapped);

    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 a = address.toIPv4Address();
        const auto inNet = [a](quint32 net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
        return inNet(0x7F000000u, 8) // 127.0.0.0/8 loopback
            || inNet(0x0A000000u, 8) // 10.0.0.0/8
            || inNet(0xAC100000u, 12) // 172.16.0.0/12
            || inNet(0xC0A80000u, 16) // 192.168.0.0/16
            || inNet(0xA9FE0000u, 16); // 169.254.0.0/16 link-local
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        if (address.isLoopback())
            return true;
        const Q_IPV6ADDR v6 = address.toIPv6Address();
        // Only the top seven bits of the first byte are compared, so first bytes 0xFC and 0xFD
        // both pass.
        if ((v6[0] & 0xFE) == 0xFC) // fc00::/7 unique local
            return true;
        // The first byte must be 0xFE and the second byte 0x80..0xBF, its top two bits being 10.
        if (v6[0] == 0xFE && (v6[1] & 0xC0) == 0x80) // fe80::/10 link-local
            return true;
    }
    // Any other protocol, a null address included, is not local.
    return false;
}

#include "template_sync_service.moc"
