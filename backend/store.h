#pragma once
// The server's database: one Qt Sql connection (SQLite or PostgreSQL), bound
// queries only, one transaction at a time, and the id maker.
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <stdexcept>

// A database statement failed. what() names the statement's first words and
// the driver's error code only: a driver message may quote a value, and values
// come from requests. detail() adds the driver's message, for start-up errors
// (migrations), where no request data is involved.
class DbError : public std::runtime_error {
public:
    explicit DbError(const std::string& summary, const std::string& detail = {}, const QString& nativeCode = {})
        : std::runtime_error(summary)
        , m_detail(detail.empty() ? summary : summary + ": " + detail)
        , m_nativeCode(nativeCode)
    {
    }
    const std::string& detail() const { return m_detail; }
    // The driver's error code (a SQLite result code, a PostgreSQL SQLSTATE).
    const QString& nativeCode() const { return m_nativeCode; }
    // The database refused a value (a CHECK or NOT NULL constraint, a number
    // out of range, a text it cannot store) rather than failing.
    bool valueRefused() const;
    // A row the statement refers to (a foreign key) is not there (any more).
    bool rowVanished() const;
    // PostgreSQL ended the transaction to break a deadlock (40P01) or a
    // serialization conflict (40001): nothing of it stands, and running the
    // whole transaction again may well succeed.
    bool lostToConcurrency() const;

private:
    std::string m_detail;
    QString m_nativeCode;
};

// Where the data lives, parsed from the "--db" value: a file path selects
// SQLite, "postgresql://user:password@host:port/dbname[?sslmode=…]" PostgreSQL.
struct DbTarget {
    enum class Driver {
        Sqlite,
        Postgres
    };
    Driver driver = Driver::Sqlite;
    QString sqlitePath;
    QString host;
    int port = -1;
    QString user;
    QString password;
    QString dbName;
    QString connectOptions; // libpq options from the URL query, ";"-separated

    static std::optional<DbTarget> parse(const QString& value, QString* error);
    // For logs: the driver and where, never a user name or a password.
    QString describe() const;
    QString driverName() const
    {
        return driver == Driver::Sqlite ? QStringLiteral("sqlite") : QStringLiteral("postgresql");
    }
};

class Store {
public:
    explicit Store(DbTarget target);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Every statement runs at most this long (PostgreSQL statement_timeout),
    // or waits at most this long for a lock (SQLite busy timeout); then it
    // fails like any other. Set before open().
    void setStatementTimeout(int milliseconds) { m_statementTimeoutMs = milliseconds; }
    int statementTimeout() const { return m_statementTimeoutMs; }
    bool open(QString* error);
    // A PostgreSQL connection the server dropped (restarted, terminated) is
    // opened again by the next begin(): the request that met the broken
    // connection fails, the next one runs on a fresh connection.
    // SQLite: claims the database file for this process's server (a lock on
    // "<file>-serve.lock", held until the store closes). Fails when another
    // server, in this process or another, serves the same file. PostgreSQL:
    // always true (any number of servers may share one database).
    bool claimSoleServer(QString* error);
    const DbTarget& target() const { return m_target; }
    bool isSqlite() const { return m_target.driver == DbTarget::Driver::Sqlite; }
    QSqlDatabase connection() const { return QSqlDatabase::database(m_connectionName, false); }

    // Runs one statement with positional "?" values; throws DbError on failure.
    // Prepared statements are kept per SQL text and reused: the returned query
    // stays valid until the same text runs again or the transaction ends.
    QSqlQuery& exec(const QString& sql, const QVariantList& values = {});
    // Runs a statement that is not worth preparing (transaction control, DDL).
    void execDirect(const QString& sql);

    // Runs one statement that changes rows as a transaction of its own while
    // the current transaction has written nothing (PostgreSQL): its row locks
    // end with the statement instead of at a COMMIT one round trip later, and
    // the transaction's BEGIN still waits for its first write. The statement
    // must do all of its work or fail as a whole. Inside a transaction that
    // has begun, or on SQLite, it is an ordinary statement of that transaction.
    QSqlQuery& execAlone(const QString& sql, const QVariantList& values = {});
    // The current transaction has sent its BEGIN: a failed statement now
    // aborts it, unless a savepoint was taken before.
    bool hasBegun() const { return m_inTransaction && !m_beginPending; }

    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }
    // Runs when the current transaction rolls back (files written for it).
    void onRollback(std::function<void()> action);
    // Runs after the current transaction commits (realtime delivery).
    void onCommit(std::function<void()> action);

    // A row change of a realtime table ("members", "notifications"), rows as
    // JSON text. The sink records it inside the current transaction.
    struct RowChange {
        QString table;
        QString type; // "INSERT", "UPDATE", "DELETE"
        qint64 accountId = 0;
        QByteArray record; // empty when none
        QByteArray oldRecord; // empty when none
        QString at;
    };
    void recordChange(const RowChange& change);
    void setChangeSink(std::function<void(Store&, const RowChange&)> sink) { m_changeSink = std::move(sink); }

    // A random positive 63-bit id.
    static qint64 newId();
    // Inserts with a fresh id bound as the first value; draws again when an
    // "ON CONFLICT (id) DO NOTHING" insert changed no row. Returns the id.
    qint64 insertWithNewId(const QString& sql, QVariantList valuesAfterId);

    // A bound NULL of text type.
    static QVariant nullText() { return QVariant(QMetaType::fromType<QString>()); }
    static QVariant nullInt() { return QVariant(QMetaType::fromType<qlonglong>()); }

private:
    bool openConnection(QString* error);
    void beginNow(const QString& first = {});
    void reconnectIfLost();

    DbTarget m_target;
    QString m_connectionName;
    int m_statementTimeoutMs = 10000;
    int m_serveLock = -1;
    QHash<QString, QSqlQuery*> m_prepared;
    bool m_inTransaction = false;
    bool m_beginPending = false; // PostgreSQL: in a transaction whose BEGIN is not sent yet
    bool m_suspect = false; // a statement failed since the connection was last known good
    std::vector<std::function<void()>> m_rollbackActions;
    std::vector<std::function<void()>> m_commitActions;
    std::function<void(Store&, const RowChange&)> m_changeSink;
};

// Begins on construction; rolls back on destruction unless committed.
class Transaction {
public:
    explicit Transaction(Store& store);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Store& m_store;
    bool m_done = false;
};
