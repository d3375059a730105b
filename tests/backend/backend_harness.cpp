/*
 * Gives each backend test a database of its own and a server running in-process, and lets the test
 * talk to that server over HTTP. TestDatabase either points at a SQLite file in the test folder or
 * creates a randomly named PostgreSQL database over an admin connection, which it drops when
 * destroyed. When no PostgreSQL server is found or reachable, the URL stays empty and a skip
 * reason is recorded instead. BackendTest::SetUp builds the database, clears the process ledger's
 * rates, then starts the server with options(). Requests go through the network manager (send,
 * sendWith) or through a plain socket (getUrl, raw) that is read until the response is whole or
 * the connection closes. Qt messages from any thread are gathered under a mutex into one text that
 * capturedLog returns.
 */
#include "backend_harness.h"

#include "admin_commands.h"
#include "front/client_ledger.h"
#include "store.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QNetworkReply>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QUrl>

namespace {

// Qt may call the message handler from any thread, so every access to logText goes through this
// mutex.
QMutex logMutex;
QString logText;
bool echoLog = false;

// The message type is dropped: each message becomes one line, prefixed with its category and ": "
// when the context names one, and is echoed to stderr only when echoLog is set.
void captureMessage(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    const QString line = (context.category ? QString::fromLatin1(context.category) + QStringLiteral(": ") : QString())
        + message + QLatin1Char('\n');
    QMutexLocker lock(&logMutex);
    logText += line;
    if (echoLog)
        fputs(line.toLocal8Bit().constData(), stderr);
}

// The PostgreSQL server the tests may use: LUMORA_TEST_PG_URL, or PGHOST,
// PGPORT, PGUSER, PGPASSWORD and PGDATABASE (as pg_virtualenv exports them).
struct PgServer {
    QString host;
    int port = 5432;
    QString user;
    QString password;
    QString adminDb;
    QString options;
};

// When LUMORA_TEST_PG_URL is set, the PG* variables are not read at all; a URL that does not
// parse, or names another driver, gives no server rather than falling back to them.
std::optional<PgServer> pgServer()
{
    const auto env = QProcessEnvironment::systemEnvironment();
    PgServer pg;
    const QString url = env.value(QStringLiteral("LUMORA_TEST_PG_URL"));
    if (!url.isEmpty()) {
        QString error;
        const auto target = DbTarget::parse(url, &error);
        if (!target || target->driver != DbTarget::Driver::Postgres)
            return std::nullopt;
        pg.host = target->host;
        pg.port = target->port;
        pg.user = target->user;
        pg.password = target->password;
        // The URL's database is the admin database, the one connected to for CREATE DATABASE.
        pg.adminDb = target->dbName;
        return pg;
    }
    // Either variable is enough; the missing one reads as an empty string, so PGUSER alone gives
    // an empty host.
    if (!env.contains(QStringLiteral("PGHOST")) && !env.contains(QStringLiteral("PGUSER")))
        return std::nullopt;
    pg.host = env.value(QStringLiteral("PGHOST"));
    pg.user = env.value(QStringLiteral("PGUSER"));
    pg.password = env.value(QStringLiteral("PGPASSWORD"));
    pg.adminDb = env.value(QStringLiteral("PGDATABASE"), QStringLiteral("postgres"));
    if (env.contains(QStringLiteral("PGPORT"))) {
        // A PGPORT that is not a number becomes port 0 through toInt.
        pg.port = env.value(QStringLiteral("PGPORT")).toInt();
    } else if (env.contains(QStringLiteral("PGSYSCONFDIR"))) {
        // pg_virtualenv names its cluster's port in the service file only.
        QFile service(env.value(QStringLiteral("PGSYSCONFDIR")) + QStringLiteral("/pg_service.conf"));
        if (service.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : service.readAll().split('\n')) {
                // Every matching line overwrites the port, so the last "port=" line wins;
                // "port=5433" gives 5433 by skipping its five characters.
                if (line.trimmed().startsWith("port="))
                    pg.port = line.trimmed().mid(5).toInt();
            }
        }
    }
    return pg;
}

} // namespace

std::string dbKindName(const ::testing::TestParamInfo<DbKind>& info)
{
    return info.param == DbKind::Sqlite ? "sqlite" : "postgresql";
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    // The condition is checked before the deadline, so one already true returns true even with a
    // zero timeout; between checks the event loop runs, so sockets and the in-process server make
    // progress.
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

QString capturedLog()
{
    QMutexLocker lock(&logMutex);
    return logText;
}

TestDatabase::TestDatabase(DbKind kind, const QString& folder)
    : m_kind(kind)
{
    // A SQLite database is only a file path, so this kind always counts as available.
    if (kind == DbKind::Sqlite) {
        m_url = folder + QStringLiteral("/backend.sqlite");
        return;
    }
    const auto pg = pgServer();
    if (!pg) {
        m_skipReason = QStringLiteral("no PostgreSQL server (set LUMORA_TEST_PG_URL or run under pg_virtualenv)");
        return;
    }
    // Qt's connection registry is keyed by name, so a random name lets several TestDatabase
    // objects coexist; the destructor treats an empty name as nothing registered.
    m_adminConnection = QStringLiteral("test-admin-%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
    QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_adminConnection);
    admin.setHostName(pg->host);
    admin.setPort(pg->port);
    admin.setUserName(pg->user);
    admin.setPassword(pg->password);
    admin.setDatabaseName(pg->adminDb);
    // The connection stays registered for the destructor to remove, while the empty URL makes
    // available() false.
    if (!admin.open()) {
        m_skipReason = QStringLiteral("PostgreSQL not reachable: ") + admin.lastError().text();
        return;
    }
    // The name is made here from hex digits; it cannot be bound.
    m_dbName = QStringLiteral("lumora_test_%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    QSqlQuery create(admin);
    if (!create.exec(QStringLiteral("CREATE DATABASE ") + m_dbName)) {
        m_skipReason = QStringLiteral("cannot create a test database: ") + create.lastError().text();
        // A cleared name keeps the destructor from dropping a database this object did not create.
        m_dbName.clear();
        return;
    }
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setUserName(pg->user);
    url.setPassword(pg->password);
    // A host starting with '/' is a socket directory and cannot be a URL authority, so the URL
    // gets an empty host and carries the directory as a "host=" query instead.
    url.setHost(pg->host.startsWith(QLatin1Char('/')) ? QString() : pg->host);
    url.setPort(pg->port);
    url.setPath(QLatin1Char('/') + m_dbName);
    if (pg->host.startsWith(QLatin1Char('/')))
        url.setQuery(QStringLiteral("host=") + pg->host);
    m_url = url.toString(QUrl::FullyEncoded);
    m_password = pg->password;
}

TestDatabase::~TestDatabase()
{
    if (m_adminConnection.isEmpty())
        return;
    {
        // The inner scope ends this handle before removeDatabase, which Qt expects; passing false
        // keeps database() from reopening the connection.
        QSqlDatabase admin = QSqlDatabase::database(m_adminConnection, false);
        if (admin.isOpen() && !m_dbName.isEmpty()) {
            QSqlQuery drop(admin);
            // WITH (FORCE) ends sessions still connected, so the drop is not refused because of
            // them; the outcome is not checked.
            drop.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + m_dbName + QStringLiteral(" WITH (FORCE)"));
        }
        admin.close();
    }
    QSqlDatabase::removeDatabase(m_adminConnection);
}

void BackendTest::SetUp()
{
    // The SQLite path and the media folder are both derived from this folder.
    ASSERT_TRUE(m_dir.isValid());
    m_db = std::make_unique<TestDatabase>(GetParam(), m_dir.path());
    if (!m_db->available())
        GTEST_SKIP() << m_db->skipReason().toStdString();
    // The ledger is the process's: what an earlier test's server counted in
    // this second is not this test's.
    ClientLedger::process().forgetRates();
    m_server = std::make_unique<BackendServer>();
    QString error;
    ASSERT_TRUE(m_server->start(options(), &error)) << error.toStdString();
}

void BackendTest::TearDown()
{
    // The server goes first, so its database connections close before the PostgreSQL database is
    // dropped.
    m_server.reset();
    m_db.reset();
}

void BackendTest::restart(const std::function<void(ServerOptions&)>& change)
{
    // The port and public URL are reset before change runs, so the new server takes a free port
    // and its own URL unless change sets them.
    ServerOptions o = options();
    o.port = 0;
    o.publicUrl.clear();
    if (change)
        change(o);
    // The old server is destroyed before the new one is made, so the two never run at once on the
    // same database.
    m_server.reset();
    m_server = std::make_unique<BackendServer>();
    QString error;
    ASSERT_TRUE(m_server->start(o, &error)) << error.toStdString();
}

ServerOptions BackendTest::options() const
{
    ServerOptions o;
    o.listen = QStringLiteral("127.0.0.1");
    // With no server yet, the port is 0 and no public URL is set; afterwards both come from the
    // running server, so admin commands see the URL the tests use.
    o.port = m_server ? m_server->port() : 0;
    o.anonKey = QString::fromLatin1(kAnonKey);
    o.db = m_db->url();
    o.mediaDir = mediaDir();
    // Fixtures make many organisations from one address; the tests of the
    // per-address limits turn them on.
    o.rateLimits = false;
    if (m_server)
        o.publicUrl = m_server->publicUrl();
    return o;
}

// This needs a server; it dereferences m_server without a check.
QString BackendTest::baseUrl() const { return m_server->publicUrl(); }

HttpResult BackendTest::get(const QString& pathAndQuery, bool withKey)
{
    return send("GET", pathAndQuery, {}, withKey);
}

HttpResult BackendTest::post(const QString& path, const QByteArray& body, bool withKey)
{
    return send("POST", path, body, withKey);
}

namespace {

// True once the response holds its header and as many body bytes as it announced.
bool rawComplete(const QByteArray& response)
{
    // With no Content-Length, the length stays 0, so a header-only response counts as complete at
    // once; "Content-Length: 5" with 3 body bytes is not complete yet.
    const qsizetype end = response.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    qint64 length = 0;
    for (const QByteArray& line : response.left(end).split('\n')) {
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    return response.size() - end - 4 >= length;
}

// The body of a chunked response, its chunks joined.
QByteArray unchunk(const QByteArray& chunked)
{
    // Each chunk is a hex size line with an optional ";extension", then CRLF, data and CRLF; for
    // example "1a\r\n" is followed by 26 bytes. Reading stops at the zero chunk, at a size that
    // does not parse, or at a missing line end; trailers are ignored.
    QByteArray body;
    qsizetype at = 0;
    while (at < chunked.size()) {
        const qsizetype lineEnd = chunked.indexOf("\r\n", at);
        if (lineEnd < 0)
            break;
        bool ok = false;
        const qsizetype size = chunked.mid(at, lineEnd - at).split(';').value(0).trimmed().toLongLong(&ok, 16);
        if (!ok || size == 0)
            break;
        body += chunked.mid(lineEnd + 2, size);
        // This steps past the size line's CRLF, the data, and the CRLF that follows the data.
        at = lineEnd + 2 + size + 2;
    }
    return body;
}

HttpResult finish(QNetworkReply* reply)
{
    HttpResult result;
    // The spy exists before isFinished is checked, so a finish arriving in between is still
    // caught. After 60 s the reply is read as it stands, and a missing HTTP status reads as 0.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(60000);
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    reply->deleteLater();
    return result;
}

} // namespace

HttpResult BackendTest::send(const QByteArray& verb, const QString& pathAndQuery, const QByteArray& body, bool withKey)
{
    // A JSON content type is sent even for bodiless GETs, and the key goes both as apikey and as a
    // bearer token.
    Headers headers{{"Content-Type", "application/json"}};
    if (withKey)
        headers << qMakePair(QByteArray("apikey"), QByteArray(kAnonKey))
                << qMakePair(QByteArray("Authorization"), QByteArray("Bearer ") + kAnonKey);
    return sendWith(verb, pathAndQuery, body, headers);
}

HttpResult BackendTest::sendWith(const QByteArray& verb, const QString& pathAndQuery, const QByteArray& body,
                                 const Headers& headers)
{
    // The URL is taken as already encoded, exactly as the clients build it.
    QNetworkRequest request(QUrl::fromEncoded((baseUrl() + pathAndQuery).toUtf8(), QUrl::StrictMode));
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    return finish(m_nam.sendCustomRequest(request, verb, body));
}

HttpResult BackendTest::getUrl(const QString& absoluteUrl, const Headers& headers)
{
    const QUrl url(absoluteUrl);
    EXPECT_EQ(url.scheme(), QStringLiteral("http")) << absoluteUrl.toStdString();
    // Path and query stay encoded as given; an empty path becomes "/".
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray request =
        "GET " + target + " HTTP/1.1\r\nHost: " + url.authority().toUtf8() + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : headers)
        request += name + ": " + value + "\r\n";
    request += "\r\n";

    QTcpSocket socket;
    socket.connectToHost(url.host(), quint16(url.port(80)));
    QByteArray response;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { response += socket.readAll(); });
    // The request is written only once, when the connection is up.
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(request); });
    // A whole response (its announced length, or its last chunk) or a closed
    // connection ends the wait.
    const auto whole = [&] {
        const qsizetype end = response.indexOf("\r\n\r\n");
        // A chunked response is complete when it ends with the last chunk, or when the body starts
        // with it (no chunks at all).
        if (end >= 0 && response.left(end).toLower().contains("transfer-encoding: chunked"))
            return response.endsWith("\r\n0\r\n\r\n") || response.mid(end + 4).startsWith("0\r\n\r\n");
        return rawComplete(response);
    };
    // The wait's result is not checked, so after 60 s whatever has arrived is parsed.
    waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState || whole(); }, 60000);
    // This picks up bytes still buffered that readyRead has not delivered yet.
    response += socket.readAll();
    HttpResult result = parseRaw(response);
    // parseRaw leaves the body as sent, so chunks are joined only here.
    if (const qsizetype end = response.indexOf("\r\n\r\n");
        end >= 0 && response.left(end).toLower().contains("transfer-encoding: chunked"))
        result.body = unchunk(result.body);
    return result;
}

QByteArray BackendTest::raw(const QByteArray& request)
{
    QTcpSocket socket;
    // The bytes go out verbatim, with the default 30 s wait; without Connection: close the end is
    // found by rawComplete.
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_server->port());
    QByteArray response;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { response += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(request); });
    // A complete response or a closed connection ends the wait.
    waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState || rawComplete(response); });
    response += socket.readAll();
    return response;
}

HttpResult BackendTest::parseRaw(const QByteArray& response)
{
    HttpResult result;
    const qsizetype end = response.indexOf("\r\n\r\n");
    if (end < 0)
        return result;
    const QList<QByteArray> lines = response.left(end).split('\n');
    // The status is the second word of the status line: "HTTP/1.1 404 Not Found" gives 404. A
    // response with no header end keeps status 0.
    result.status = lines.value(0).split(' ').value(1).toInt();
    for (const QByteArray& line : lines) {
        // mid(13) skips "content-type:"; when several lines match, the last one wins.
        if (line.toLower().startsWith("content-type:"))
            result.contentType = line.mid(13).trimmed();
    }
    result.body = response.mid(end + 4);
    return result;
}

int BackendTest::admin(const QStringList& arguments, QString* out, QString* err)
{
    ServerOptions o = options();
    QStringList args;
    // The test's database, media folder and public URL come before the caller's arguments, so the
    // command acts on this test's data.
    args << QStringLiteral("--db") << o.db << QStringLiteral("--media") << o.mediaDir << QStringLiteral("--public-url")
         << o.publicUrl << arguments;
    // An empty environment keeps the host's variables out of the parse; a failed parse returns 2
    // with no output.
    const OptionsParse parsed = parseServerOptions(args, QProcessEnvironment());
    if (!parsed.options)
        return 2;
    QString outText;
    QString errText;
    QTextStream outStream(&outText);
    QTextStream errStream(&errText);
    const int status = runAdminCommand(*parsed.options, outStream, errStream);
    // QTextStream buffers, so both streams are flushed before their strings are read.
    outStream.flush();
    errStream.flush();
    if (out)
        *out = outText.trimmed();
    if (err)
        *err = errText.trimmed();
    return status;
}

QString BackendTest::writeFile(const QString& name, const QByteArray& content)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    // The open is not checked; the path is returned in any case.
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

void installLogCapture()
{
    // LUMORA_TEST_VERBOSE is read once, when the handler is installed.
    echoLog = qEnvironmentVariableIsSet("LUMORA_TEST_VERBOSE");
    qInstallMessageHandler(captureMessage);
}
