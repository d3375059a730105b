#include "front/backend_server.h"

#include "password_pool.h"

#include "account_auth.h"
#include "admin_functions.h"
#include "backend_log.h"
#include "front/body_cap_server.h"
#include "front/client_ledger.h"
#include "code_functions.h"
#include "developer_functions.h"
#include "dispatcher.h"
#include "identity.h"
#include "lead_guard.h"
#include "media_store.h"
#include "member_functions.h"
#include "migrations.h"
#include "password_pool.h"
#include "picture_bounds.h"
#include "rate_limiter.h"
#include "front/realtime_hub.h"
#include "request_limits.h"
#include "resolver.h"
#include "rest_reader.h"
#include "store.h"
#include "wallet_functions.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/filter.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#if QT_CONFIG(ssl)
#include <QSslCertificate>
#include <QSslKey>
#endif

namespace {

struct HttpReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
};

HttpReply jsonReply(int status, const Json& body) { return {status, dumpJson(body), "application/json"}; }

HttpReply invalidKey() { return jsonReply(401, Json{{"success", false}, {"message", "invalid_api_key"}}); }

HttpReply notFoundReply() { return jsonReply(404, Json{{"message", "not_found"}}); }

// A complete HTTP/1.1 response, for answers written on the socket itself;
// `close` when the connection ends after it.
QByteArray rawResponse(const HttpReply& reply, bool close = false)
{
    return BodyCapServer::response(reply.status, reply.contentType, reply.body, close);
}

const QString kFunctions = QStringLiteral("/functions/v1/");

// The function name of a path under /functions/v1/, decoded.
QString functionName(const QString& encodedPath)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(encodedPath.mid(kFunctions.size()).toUtf8()));
}

// "r" and "r/…" under /functions/v1/ are the resolver's browser routes.
bool isResolverName(const QString& name) { return name == QLatin1String("r") || name.startsWith(QLatin1String("r/")); }

// Splits a still-encoded path into segments decoded once each; a segment that
// is empty, "." or "..", or that decodes to a separator, makes the path unusable.
std::optional<QStringList> decodeSegments(const QString& encodedPath)
{
    QStringList segments;
    for (const QString& raw : encodedPath.split(QLatin1Char('/'))) {
        const QString segment = QString::fromUtf8(QByteArray::fromPercentEncoding(raw.toUtf8()));
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")
            || segment.contains(QLatin1Char('/')) || segment.contains(QLatin1Char('\\')) || segment.contains(QChar(0)))
            return std::nullopt;
        segments << segment;
    }
    return segments;
}

} // namespace

qint64 BackendServer::maxBodyFor(const QByteArray& path)
{
    static const QByteArray functions = "/functions/v1/";
    if (!path.startsWith(functions))
        return kDefaultBodyBytes;
    const QByteArray name = path.mid(functions.size());
    // A code picture or a house-ad icon: a 2 MB image in base64 and its frame
    // (an ad carries one icon per language).
    if (name == "image_codes")
        return kImageBodyBytes;
    if (name == "admin_ads")
        return 2 * kImageBodyBytes;
    // Contact settings (16 texts in every language) and ready-made templates.
    if (name == "wallet" || name == "developer_wallet" || name == "admin_templates")
        return kSettingsBodyBytes;
    return kDefaultBodyBytes;
}

qsizetype BackendServer::maxTextFor(const QByteArray& path)
{
    static const QByteArray functions = "/functions/v1/";
    const QByteArray name = path.startsWith(functions) ? path.mid(functions.size()) : QByteArray();
    if (name == "image_codes" || name == "admin_ads")
        return limits::kImageTextChars;
    // Every other text: a template or ad content of at most 64 KiB as a whole,
    // a contact-settings text of 8,000 characters, names, codes.
    return limits::kStructureBytes;
}

BackendServer::BackendServer(QObject* parent)
    : QAbstractHttpServer(parent)
{
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &BackendServer::takeWebSockets);
}

BackendServer::~BackendServer() = default;

namespace {

// Sends every connection from one client address to the same listening
// socket of the port's group, `sockets` in all: the kernel hashes the
// source address (an IPv6 one by its /64, as the ledger counts it), not
// the source port. Each process keeps its own ledger, so a client's
// connections, requests and checks are all counted in one place, and a
// client cannot take a share in every process. Past the group's size (a
// worker restarting), the kernel's own spreading applies. Attached to one
// socket, the program serves the whole group. Returns errno, 0 when done.
int attachAddressAffinity(int fd, int sockets)
{
    constexpr quint32 kMix = 0x9E3779B1u; // multiplicative hashing
    sock_filter code[] = {
        // The IP version: the high half of the network header's first byte.
        BPF_STMT(BPF_LD | BPF_B | BPF_ABS, quint32(SKF_NET_OFF)),
        BPF_STMT(BPF_ALU | BPF_RSH | BPF_K, 4),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 6, 0, 6),
        // IPv6: the source's first 64 bits (header bytes 8-15), mixed.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, quint32(SKF_NET_OFF) + 8),
        BPF_STMT(BPF_ALU | BPF_MUL | BPF_K, kMix),
        BPF_STMT(BPF_MISC | BPF_TAX, 0),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, quint32(SKF_NET_OFF) + 12),
        BPF_STMT(BPF_ALU | BPF_XOR | BPF_X, 0),
        BPF_JUMP(BPF_JMP | BPF_JA, 1, 0, 0),
        // IPv4 (also on an IPv6 socket): the source (header bytes 12-15).
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, quint32(SKF_NET_OFF) + 12),
        BPF_STMT(BPF_ALU | BPF_MUL | BPF_K, kMix),
        BPF_STMT(BPF_ALU | BPF_RSH | BPF_K, 16),
        BPF_STMT(BPF_ALU | BPF_MOD | BPF_K, quint32(sockets)),
        BPF_STMT(BPF_RET | BPF_A, 0),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
    return ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_REUSEPORT_CBPF, &program, sizeof program) == 0 ? 0 : errno;
}

// Listens with SO_REUSEPORT, so that the worker processes of one server can
// each hold a socket on the same port and the kernel spreads connections
// (by client address over `affineSockets` sockets, when above 1).
bool listenSharedPort(QTcpServer& listener, const QHostAddress& address, quint16 port, int affineSockets,
                      QString* error)
{
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const auto fail = [&](const char* what) {
        if (error)
            *error = QStringLiteral("cannot listen on %1:%2: %3 (%4)")
                         .arg(address.toString())
                         .arg(port)
                         .arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0)
            ::close(fd);
        return false;
    };
    if (fd < 0)
        return fail("socket");
    const int one = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0
        || ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0)
        return fail("SO_REUSEPORT");
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&a->sin6_addr, bytes.c, sizeof bytes.c);
        length = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&storage);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        a->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof *a;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0)
        return fail("bind");
    if (::listen(fd, 1024) != 0)
        return fail("listen");
    if (affineSockets > 1) {
        if (const int why = attachAddressAffinity(fd, affineSockets))
            backendlog::line({{QStringLiteral("event"), QStringLiteral("address_affinity_off")},
                              {QStringLiteral("reason"), QString::fromLocal8Bit(std::strerror(why))}});
    }
    if (!listener.setSocketDescriptor(fd))
        return fail("adopt");
    return true;
}

} // namespace

quint16 BackendServer::port() const { return m_listener ? m_listener->serverPort() : 0; }

bool BackendServer::start(const ServerOptions& options, QString* error)
{
    m_options = options;
    const auto target = DbTarget::parse(options.db, error);
    if (!target)
        return false;
    m_store = std::make_unique<Store>(*target);
    m_store->setStatementTimeout(options.statementTimeoutMs);
    if (!m_store->open(error))
        return false;
    const MigrationResult migration = migrate(*m_store);
    if (!migration.ok) {
        if (error)
            *error = migration.error;
        return false;
    }
    // Migrations are transactions of their own and safe beside a running
    // server; serving is not (rate limits and realtime events of SQLite live
    // in the serving process).
    if (!m_store->claimSoleServer(error))
        return false;
    m_schemaVersion = migration.version;
    m_realtime = std::make_unique<RealtimeHub>(*m_store);
    if (!m_realtime->start(error))
        return false;
    m_store->setChangeSink(
        [hub = m_realtime.get()](Store& store, const Store::RowChange& change) { hub->record(store, change); });

    BodyCapServer::Config config;
    config.maxBody = kMaxBodyBytes;
    config.maxBodyFor = maxBodyFor;
    config.maxTextFor = maxTextFor;
    config.smallBody = kDefaultBodyBytes;
    config.clientAddress = [this](const QHostAddress& peer, const QList<QPair<QByteArray, QByteArray>>& headers) {
        return clientAddressOf(peer, headers);
    };
    config.proxyPeer = [proxies = options.trustedProxies](const QHostAddress& peer) {
        return isTrustedProxy(peer, proxies);
    };
    // What one client address may hold of bodies in flight, in the whole
    // process: an eighth of a serving thread's budget (or one body). Set by
    // the first thread, before the others start.
    if (options.threadSlot == 0) {
        ClientLedger::limit(ClientLedger::Resource::BodyBytes) = {options.bodyBudget / 8,
                                                                  options.bodyBudget * qMax(1, options.threads)};
        // The serving time the process shares out: three quarters of a
        // second a second for each serving thread (the pictures decoded on
        // their worker threads included), so that a thread busy with clients
        // that each keep within their even share still has time for a
        // newcomer's call.
        ClientLedger::limit(ClientLedger::Resource::ServingTime) = {options.servingShareMs * 1000LL,
                                                                    750000LL * qMax(1, options.threads)};
        // Load tests lower process caps (never raise them) so that a few
        // hundred loopback addresses outnumber a cap's units:
        // LUMORA_BENCH_CAPS="credential_checks=64,http_connections=256".
        const QStringList caps =
            qEnvironmentVariable("LUMORA_BENCH_CAPS").split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& cap : caps) {
            const QString name = cap.section(QLatin1Char('='), 0, 0).trimmed();
            bool ok = false;
            const qint64 value = cap.section(QLatin1Char('='), 1).trimmed().toLongLong(&ok);
            for (int r = 0; ok && value > 0 && r < ClientLedger::kResources; ++r) {
                ClientLedger::Limit& bound = ClientLedger::limit(ClientLedger::Resource(r));
                if (name == QLatin1String(ClientLedger::nameOf(ClientLedger::Resource(r))))
                    bound.process = qMin(bound.process, value);
            }
        }
    }
    config.headerTimeoutMs = options.headerTimeoutMs;
    config.idleTimeoutMs = options.idleTimeoutMs;
    config.minBodyRate = options.minBodyRate;
    config.maxConnections = options.maxConnections;
    config.bodyBudget = options.bodyBudget;
    config.anonKey = options.anonKey.toUtf8();
    config.logRefusal = [](const QString& route, int status, const QString& outcome) {
        backendlog::line({{QStringLiteral("route"), route},
                          {QStringLiteral("status"), QString::number(status)},
                          {QStringLiteral("outcome"), outcome},
                          {QStringLiteral("ms"), QStringLiteral("0")}});
    };
    // Function calls are read by the front, body and all, and answered here.
    // The request carries the decoded function name on to the handler.
    config.readsBody = [](const QByteArray& path) -> std::optional<QString> {
        if (!path.startsWith("/functions/v1/"))
            return std::nullopt;
        QString name = functionName(QString::fromUtf8(path));
        if (isResolverName(name))
            return std::nullopt;
        return name;
    };
    config.answer = [this](const BodyCapServer::Request& request, QTcpSocket* socket) {
        answerFunctionCall(request, socket);
    };
    // A body above the small size goes on only once its lead's credential
    // holds the right of its action.
    config.checkLead = [this](const QString& name, const Json& lead,
                              const QString& address) -> BodyCapServer::Config::LeadVerdict {
        if (!m_dispatcher)
            return {};
        // Each lead looked up is a credential check of its address: past its
        // share "rate_limited"; at a full process past its even share of it
        // the body waits for the next second, and is then answered
        // "server_busy" (the server's state, not the client's excess).
        ClientLedger::Refusal why = ClientLedger::Refusal::None;
        if (!ClientLedger::process().take(ClientLedger::keyOf(address), ClientLedger::Resource::CredentialChecks, 1,
                                          &why)) {
            const bool busy = why == ClientLedger::Refusal::ProcessCap;
            return {dumpJson(Json{{"success", false}, {"message", busy ? "server_busy" : "rate_limited"}}), busy};
        }
        const std::optional<Json> refusal = m_dispatcher->checkLead(name, lead, address);
        if (refusal)
            return {dumpJson(*refusal)};
        // An upload from an address that holds its bound of pictures waiting
        // to be decoded would be refused once read: it is refused now,
        // unread.
        if (name == QLatin1String("image_codes")
            && m_dispatcher->passwordPool().clientFull(PasswordPool::Lane::Picture, ClientLedger::keyOf(address)))
            return {QByteArray(R"({"success":false,"message":"rate_limited"})")};
        return {};
    };
    // The picture of an upload is followed as it arrives: one that cannot be
    // a PNG within the bounds, or a text that cannot be base64, is refused
    // there, before the rest is read.
    config.checkPayload = [](const QString& name, const std::string& key) -> BodyCapServer::Config::PayloadCheck {
        if (name != QLatin1String("image_codes") || key != "image_base64")
            return nullptr;
        return [check = std::make_shared<pictures::Base64Check>()](const char* data,
                                                                   qsizetype size) -> std::optional<QByteArray> {
            if (check->feed(data, size) != pictures::Base64Check::Verdict::Refused)
                return std::nullopt;
            return QByteArray(R"({"success":false,"message":"invalid_image"})");
        };
    };
    auto* listener = new BodyCapServer(config, this);
#if QT_CONFIG(ssl)
    if (!options.tlsCert.isEmpty()) {
        QFile certFile(options.tlsCert);
        QFile keyFile(options.tlsKey);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("cannot read the TLS certificate or key");
            delete listener;
            return false;
        }
        const QSslCertificate certificate(&certFile, QSsl::Pem);
        const QByteArray keyPem = keyFile.readAll();
        QSslKey key(keyPem, QSsl::Rsa, QSsl::Pem);
        if (key.isNull())
            key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
        if (certificate.isNull() || key.isNull()) {
            if (error)
                *error = QStringLiteral("the TLS certificate or key is unreadable");
            delete listener;
            return false;
        }
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(certificate);
        tls.setPrivateKey(key);
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        listener->setTls(tls);
    }
#else
    if (!options.tlsCert.isEmpty()) {
        if (error)
            *error = QStringLiteral("this build has no TLS support");
        delete listener;
        return false;
    }
#endif
    // The first process knows the group's size and sets how it is shared:
    // by client address, unless connections come through trusted proxies
    // (each carries many clients, and one proxy would land on one socket).
    const int affineSockets =
        options.workerSlot == 0 && options.trustedProxies.isEmpty() ? options.workers * options.threads : 0;
    const bool listening = options.reusePort
        ? listenSharedPort(*listener, QHostAddress(options.listen), quint16(options.port), affineSockets, error)
        : listener->listen(QHostAddress(options.listen), quint16(options.port));
    if (!listening && options.reusePort) {
        delete listener;
        return false;
    }
    if (!listening) {
        if (error)
            *error = QStringLiteral("cannot listen on %1:%2: %3")
                         .arg(options.listen)
                         .arg(options.port)
                         .arg(listener->errorString());
        delete listener;
        return false;
    }
    bind(listener);
    m_listener = listener;
    m_publicUrl = options.effectivePublicUrl(listener->serverPort());

    const QString mediaDir = options.effectiveMediaDir();
    QDir().mkpath(mediaDir);
    m_media = std::make_unique<MediaStore>(*m_store, mediaDir, m_publicUrl);
    // What a process that died mid-store left in the folder goes (once per
    // process; the others of a group leave each other's stores alone).
    if (options.threadSlot == 0) {
        try {
            if (const int swept = m_media->sweep(); swept > 0)
                backendlog::line({{QStringLiteral("event"), QStringLiteral("media_swept")},
                                  {QStringLiteral("files"), QString::number(swept)}});
        } catch (const DbError& e) {
            qCWarning(lcBackend).noquote() << "media sweep failed:" << e.what();
        }
    }
    m_dispatcher = std::make_unique<Dispatcher>(*m_store);
    m_dispatcher->setGuard(identity::guard);
    m_dispatcher->setLeadGuard(leadguard::check);
    m_limiter = std::make_unique<RateLimiter>(*m_store, options.rateLimits);
    m_dispatcher->setLimiter(m_limiter.get());
    // Counters of windows that ended go once a minute, between requests.
    m_pruneTimer.setInterval(60 * 1000);
    connect(&m_pruneTimer, &QTimer::timeout, this, [this] {
        if (m_store->inTransaction())
            return;
        try {
            m_limiter->prune();
        } catch (const DbError& e) {
            qCWarning(lcBackend).noquote() << "dropping old rate counters failed:" << e.what();
        }
    });
    m_pruneTimer.start();
    registerAccountAuth(*m_dispatcher);
    registerMemberFunctions(*m_dispatcher);
    registerCodeFunctions(*m_dispatcher, *m_media);
    registerWalletFunctions(*m_dispatcher);
    registerDeveloperFunctions(*m_dispatcher, *m_media);
    registerAdminFunctions(*m_dispatcher, *m_media);
    m_rest = std::make_unique<RestReader>(*m_store);

    try {
        Transaction tx(*m_store);
        m_store->exec(QStringLiteral("INSERT INTO app_settings (key, value, updated_at) VALUES (?, ?, ?) "
                                     "ON CONFLICT (key) DO NOTHING"),
                      {QStringLiteral("lumorapro_resolver_url"), m_publicUrl + QStringLiteral("/q/"), isoNow()});
        tx.commit();
    } catch (const DbError& e) {
        if (error)
            *error = QString::fromStdString(e.detail());
        return false;
    }

    const QHostAddress address(options.listen);
    const QString listenText =
        (address.protocol() == QAbstractSocket::IPv6Protocol ? QLatin1Char('[') + options.listen + QLatin1Char(']')
                                                             : options.listen)
        + QLatin1Char(':') + QString::number(listener->serverPort());
    backendlog::line({{QStringLiteral("event"), QStringLiteral("start")},
                      {QStringLiteral("listen"), listenText},
                      {QStringLiteral("public_url"), m_publicUrl},
                      {QStringLiteral("driver"), target->driverName()},
                      {QStringLiteral("db"), target->describe()},
                      {QStringLiteral("schema"), QString::number(m_schemaVersion)},
                      {QStringLiteral("worker"), QString::number(options.workerSlot)},
                      {QStringLiteral("thread"), QString::number(options.threadSlot)},
                      {QStringLiteral("pid"), QString::number(QCoreApplication::applicationPid())}});
    return true;
}

QString BackendServer::clientAddressOf(const QHostAddress& peer,
                                       const QList<QPair<QByteArray, QByteArray>>& headers) const
{
    QByteArray forwarded;
    for (const auto& [name, value] : headers) {
        if (name.compare("x-forwarded-for", Qt::CaseInsensitive) == 0)
            forwarded = forwarded.isEmpty() ? value : forwarded + ',' + value;
    }
    return clientAddress(peer.toString(), forwarded, m_options.trustedProxies);
}

QString BackendServer::clientAddressOf(const QHttpServerRequest& request) const
{
    return clientAddressOf(request.remoteAddress(), request.headers());
}

bool BackendServer::keyMatches(const QList<QPair<QByteArray, QByteArray>>& headers) const
{
    const QByteArray key = m_options.anonKey.toUtf8();
    for (const auto& [name, value] : headers) {
        const QByteArray lower = name.toLower();
        if (lower == "apikey" && value.trimmed() == key)
            return true;
        if (lower == "authorization" && value.trimmed() == "Bearer " + key)
            return true;
    }
    return false;
}

QList<QPair<QString, QString>> BackendServer::logStart() const
{
    QList<QPair<QString, QString>> log;
    // A group of worker processes logs to one stream: each line names its
    // process, and its thread when the process serves on several.
    if (m_options.reusePort)
        log << qMakePair(QStringLiteral("worker"), QString::number(m_options.workerSlot));
    if (m_options.threads > 1)
        log << qMakePair(QStringLiteral("thread"), QString::number(m_options.threadSlot));
    return log;
}

void BackendServer::answerFunctionCall(const BodyCapServer::Request& request, QTcpSocket* socket)
{
    QElapsedTimer timer;
    timer.start();
    const QString& name = request.name;
    QList<QPair<QString, QString>> log = logStart();
    log << qMakePair(QStringLiteral("route"), QStringLiteral("function"));
    HttpReply reply;
    if (!keyMatches(request.headers)) {
        reply = invalidKey();
    } else if (request.method != "POST") {
        reply = jsonReply(200, Json{{"success", false}, {"message", "invalid_request"}});
    } else if (ClientLedger::Refusal why = ClientLedger::Refusal::None;
               !ClientLedger::process().take(ClientLedger::keyOf(clientAddressOf(socket->peerAddress(), request.headers)),
                                             ClientLedger::Resource::ParseWork, request.body.size(), &why)) {
        // The body bytes an address has parsed are counted per second: past
        // its share ("rate_limited"), or at the process's cap past its even
        // share of it ("server_busy"), a body is refused unparsed.
        const char* refusal = why == ClientLedger::Refusal::ProcessCap ? "server_busy" : "rate_limited";
        log << qMakePair(QStringLiteral("fn"), name.left(64));
        log << qMakePair(QStringLiteral("outcome"), QString::fromLatin1(refusal));
        reply = jsonReply(200, Json{{"success", false}, {"message", refusal}});
    } else {
        const auto logOutcome = [name](QList<QPair<QString, QString>>& lines, const Dispatcher::Outcome& outcome) {
            lines << qMakePair(QStringLiteral("fn"), name.left(64));
            if (!outcome.action.empty())
                lines << qMakePair(QStringLiteral("action"), qstr(outcome.action).left(64));
            if (!outcome.org.isEmpty())
                lines << qMakePair(QStringLiteral("org"), outcome.org.left(16));
            if (!outcome.device.isEmpty())
                lines << qMakePair(QStringLiteral("device"), outcome.device);
            lines << qMakePair(QStringLiteral("outcome"), qstr(outcome.outcome).left(64));
        };
        // Password work answers later, from the event loop, once the pool is
        // done; the connection may be gone by then.
        const std::optional<Dispatcher::Outcome> outcome = m_dispatcher->dispatchAsync(
            name, request.body, clientAddressOf(socket->peerAddress(), request.headers),
            [socket = QPointer<QTcpSocket>(socket), log, timer, logOutcome,
             closing = request.closing](const Dispatcher::Outcome& later) mutable {
                logOutcome(log, later);
                log << qMakePair(QStringLiteral("status"), QStringLiteral("200"));
                log << qMakePair(QStringLiteral("ms"), QString::number(timer.elapsed()));
                backendlog::line(log);
                if (socket && socket->state() == QAbstractSocket::ConnectedState)
                    socket->write(rawResponse(jsonReply(200, later.reply), closing));
            });
        if (!outcome)
            return;
        logOutcome(log, *outcome);
        reply = jsonReply(200, outcome->reply);
    }
    log << qMakePair(QStringLiteral("status"), QString::number(reply.status));
    log << qMakePair(QStringLiteral("ms"), QString::number(timer.elapsed()));
    backendlog::line(log);
    socket->write(rawResponse(reply, request.closing));
}

namespace {

// The resolver's routes: a browser's GET, no key, an HTML page or a redirect.
HttpReply resolveRoute(Store& store, const QHttpServerRequest& request, const QString& pathToken, QByteArray* location,
                       QList<QPair<QString, QString>>* log, const QString& address, RateLimiter* limiter)
{
    const QUrlQuery query(request.url());
    ResolverRequest in;
    in.token = pathToken.isEmpty() ? query.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded) : pathToken;
    in.source = query.queryItemValue(QStringLiteral("s"), QUrl::FullyDecoded);
    in.device = query.queryItemValue(QStringLiteral("d"), QUrl::FullyDecoded);
    in.remoteAddress = address;
    in.limiter = limiter;
    for (const auto& [name, value] : request.headers()) {
        if (name.compare("user-agent", Qt::CaseInsensitive) == 0)
            in.userAgent = QString::fromUtf8(value).left(512);
    }
    HttpReply reply{500,
                    QByteArrayLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head>"
                                      "<body>Server error</body></html>\n"),
                    "text/html; charset=utf-8"};
    if (request.method() != QHttpServerRequest::Method::Get) {
        reply.status = 405;
        return reply;
    }
    try {
        const ResolverReply out = resolveTrackedCode(store, in);
        reply.status = out.status;
        reply.body = out.body;
        *location = out.location;
        *log << qMakePair(QStringLiteral("outcome"), out.outcome);
    } catch (const std::exception& e) {
        qCWarning(lcBackend).noquote() << "resolver failed and was rolled back:" << e.what();
    }
    return reply;
}

} // namespace

namespace {

bool isWebSocketUpgrade(const QHttpServerRequest& request)
{
    for (const auto& [name, value] : request.headers()) {
        if (name.compare("upgrade", Qt::CaseInsensitive) == 0 && value.toLower().contains("websocket"))
            return true;
    }
    return false;
}

} // namespace

bool BackendServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // Qt hands a WebSocket upgrade to its WebSocket server when this accepts
    // it without writing a response. The listener has checked path and key
    // already; they are checked again here.
    if (isWebSocketUpgrade(request)) {
        const QUrl url = request.url();
        return url.path() == QLatin1String("/realtime/v1/websocket")
            && QUrlQuery(url).queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded) == m_options.anonKey;
    }
    QElapsedTimer timer;
    timer.start();
    const QString path = request.url().path(QUrl::FullyEncoded);
    const bool isGet = request.method() == QHttpServerRequest::Method::Get;
    QList<QPair<QString, QString>> log = logStart();
    HttpReply reply;
    QByteArray location;

    static const QString rest = QStringLiteral("/rest/v1/");
    static const QString media = QStringLiteral("/media/");

    const QString calledName = path.startsWith(kFunctions) ? functionName(path) : QString();
    if (isResolverName(calledName)) {
        // Function calls themselves are read and answered by the front
        // (answerFunctionCall); the resolver's browser routes come here.
        log << qMakePair(QStringLiteral("route"), QStringLiteral("resolver"));
        reply = resolveRoute(*m_store, request, calledName == QLatin1String("r") ? QString() : calledName.mid(2),
                             &location, &log, clientAddressOf(request), m_limiter.get());
    } else if (path == QLatin1String("/q/") || path == QLatin1String("/q")) {
        log << qMakePair(QStringLiteral("route"), QStringLiteral("resolver"));
        reply = resolveRoute(*m_store, request, {}, &location, &log, clientAddressOf(request), m_limiter.get());
    } else if (path.startsWith(rest)) {
        log << qMakePair(QStringLiteral("route"), QStringLiteral("rest"));
        const QString table = path.mid(rest.size());
        if (!keyMatches(request.headers())) {
            reply = invalidKey();
        } else if (!isGet) {
            reply = jsonReply(405, Json{{"message", "read_only"}});
        } else if (table.contains(QLatin1Char('/')) || table.contains(QLatin1Char('%'))) {
            reply = notFoundReply();
        } else {
            log << qMakePair(QStringLiteral("table"), table.left(64));
            try {
                // A read is one SELECT, which is a transaction of its own; an
                // explicit BEGIN and COMMIT would only add round trips.
                const RestReader::Reply read = m_rest->read(table, request.url().query(QUrl::FullyEncoded).toUtf8());
                reply = jsonReply(read.status, read.body);
            } catch (const DbError& e) {
                qCWarning(lcBackend).noquote() << "REST read failed:" << e.what();
                reply = jsonReply(500, Json{{"message", "server_error"}});
            }
        }
    } else if (path.startsWith(media)) {
        log << qMakePair(QStringLiteral("route"), QStringLiteral("media"));
        reply = {404, {}, "text/plain"};
        if (!isGet) {
            reply.status = 405;
        } else if (const auto segments = decodeSegments(path.mid(media.size())); segments && segments->size() >= 2) {
            try {
                const auto found = m_media->find(segments->first(), segments->mid(1).join(QLatin1Char('/')));
                if (found) {
                    QFile file(found->path);
                    if (file.open(QIODevice::ReadOnly))
                        reply = {200, file.readAll(), found->contentType.toUtf8()};
                }
            } catch (const DbError& e) {
                qCWarning(lcBackend).noquote() << "media lookup failed:" << e.what();
                reply.status = 500;
            }
        }
    } else {
        log << qMakePair(QStringLiteral("route"), QStringLiteral("other"));
        reply = notFoundReply();
    }

    log << qMakePair(QStringLiteral("status"), QString::number(reply.status));
    log << qMakePair(QStringLiteral("ms"), QString::number(timer.elapsed()));
    backendlog::line(log);

    QHttpServerResponder responder = makeResponder(request, socket);
    if (!location.isEmpty()) {
        responder.write(reply.body, {{"Content-Type", reply.contentType}, {"Location", location}},
                        QHttpServerResponder::StatusCode(reply.status));
        return true;
    }
    responder.write(reply.body, {{"Content-Type", reply.contentType}}, QHttpServerResponder::StatusCode(reply.status));
    return true;
}

void BackendServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    if (isWebSocketUpgrade(request)) {
        QHttpServerResponder responder = makeResponder(request, socket);
        responder.write(dumpJson(Json{{"success", false}, {"message", "invalid_api_key"}}),
                        {{"Content-Type", "application/json"}}, QHttpServerResponder::StatusCode::Unauthorized);
        return;
    }
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.write(dumpJson(Json{{"message", "not_found"}}), {{"Content-Type", "application/json"}},
                    QHttpServerResponder::StatusCode::NotFound);
}

void BackendServer::takeWebSockets()
{
    while (hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection();
        if (!socket)
            break;
        const QUrl url = socket->requestUrl();
        const bool pathOk = url.path() == QLatin1String("/realtime/v1/websocket");
        const bool keyOk =
            QUrlQuery(url).queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded) == m_options.anonKey;
        QWebSocket* raw = socket.release();
        raw->setParent(m_realtime.get());
        connect(raw, &QWebSocket::disconnected, raw, &QObject::deleteLater);
        if (!pathOk || !keyOk) {
            backendlog::line({{QStringLiteral("route"), QStringLiteral("realtime")},
                              {QStringLiteral("status"), QStringLiteral("4001")},
                              {QStringLiteral("outcome"), QStringLiteral("invalid_api_key")}});
            raw->close(QWebSocketProtocol::CloseCode(4001), QStringLiteral("invalid_api_key"));
            continue;
        }
        // The upgrade request's headers name the client behind a trusted proxy.
        QList<QPair<QByteArray, QByteArray>> headers;
        const QNetworkRequest upgrade = raw->request();
        for (const QByteArray& name : upgrade.rawHeaderList())
            headers.append({name, upgrade.rawHeader(name)});
        // The TCP connection the socket runs on is still the listener's.
        QTcpSocket* tcp = nullptr;
        for (QTcpSocket* candidate : m_listener->findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly)) {
            if (candidate->peerPort() == raw->peerPort() && candidate->peerAddress() == raw->peerAddress()
                && candidate->localPort() == raw->localPort()) {
                tcp = candidate;
                break;
            }
        }
        // A socket refused is closed (and logged) by the hub.
        if (!m_realtime->addSocket(raw, tcp, clientAddressOf(raw->peerAddress(), headers)))
            continue;
        ++m_webSockets;
        connect(raw, &QWebSocket::disconnected, this, [this] { --m_webSockets; });
        // Named by its process and thread, as the request lines are.
        QList<QPair<QString, QString>> log = logStart();
        log << qMakePair(QStringLiteral("route"), QStringLiteral("realtime"))
            << qMakePair(QStringLiteral("status"), QStringLiteral("101"))
            << qMakePair(QStringLiteral("outcome"), QStringLiteral("connected"));
        backendlog::line(log);
    }
}
