#pragma once
// Harness of the backend tests: each test gets a fresh database (a SQLite file,
// or a PostgreSQL database with a random name that is dropped afterwards) and a
// media folder, starts the server in-process on a free loopback port and talks
// to it over real HTTP.
#include "front/backend_server.h"
#include "json_out.h"
#include "server_options.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

enum class DbKind {
    Sqlite,
    Postgres
};

// The driver's name in test output, instead of the enum's bytes.
inline void PrintTo(DbKind kind, std::ostream* os) { *os << (kind == DbKind::Sqlite ? "sqlite" : "postgresql"); }

std::string dbKindName(const ::testing::TestParamInfo<DbKind>& info);

// Runs the event loop until `condition` holds (true) or the time is up (false).
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 30000);

// Everything the server and the tests logged since installLogCapture().
QString capturedLog();
// Routes Qt messages into capturedLog() (echoed when LUMORA_TEST_VERBOSE is set).
void installLogCapture();

// A database of its own for one test.
class TestDatabase {
public:
    explicit TestDatabase(DbKind kind, const QString& folder);
    ~TestDatabase();
    bool available() const { return !m_url.isEmpty(); }
    // The "--db" value.
    QString url() const { return m_url; }
    // The PostgreSQL password (empty for SQLite), for the secrecy checks.
    QString password() const { return m_password; }
    QString skipReason() const { return m_skipReason; }

private:
    DbKind m_kind;
    QString m_url;
    QString m_password;
    QString m_dbName;
    QString m_adminConnection;
    QString m_skipReason;
};

struct HttpResult {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    Json json() const { return parseJson(body); }
};

class BackendTest : public ::testing::TestWithParam<DbKind> {
protected:
    static constexpr const char* kAnonKey = "test-anon-key-6b1f0c";

    void SetUp() override;
    void TearDown() override;

    // Options for a server or an admin command on this test's database.
    ServerOptions options() const;
    // Starts the server again on the same database, with `options()` changed
    // by `change` (a free port, no public URL unless `change` sets them).
    void restart(const std::function<void(ServerOptions&)>& change = {});
    QString mediaDir() const { return m_dir.filePath(QStringLiteral("media")); }
    QString baseUrl() const;

    HttpResult get(const QString& pathAndQuery, bool withKey = true);
    HttpResult post(const QString& path, const QByteArray& body, bool withKey = true);
    HttpResult send(const QByteArray& verb, const QString& pathAndQuery, const QByteArray& body = {},
                    bool withKey = true);
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    HttpResult sendWith(const QByteArray& verb, const QString& pathAndQuery, const QByteArray& body,
                        const Headers& headers);
    // A GET of a full URL over a connection of its own, a plain socket that
    // sends the request once: a GET can count (a tracked link's open is a
    // scan), and the network manager sends a request again, unseen, when a
    // kept-alive connection it reuses turns out closed. Use it for every GET
    // whose count the test reads.
    HttpResult getUrl(const QString& absoluteUrl, const Headers& headers = {});
    // Sends bytes as they stand over a plain socket and returns the raw response.
    QByteArray raw(const QByteArray& request);
    static HttpResult parseRaw(const QByteArray& response);

    // Runs an admin command in-process; returns the exit status.
    int admin(const QStringList& arguments, QString* out = nullptr, QString* err = nullptr);

    // A file in the test's folder holding `content`.
    QString writeFile(const QString& name, const QByteArray& content);

    QTemporaryDir m_dir;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<BackendServer> m_server;
    QNetworkAccessManager m_nam;
};
