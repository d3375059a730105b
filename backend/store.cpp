#include "store.h"

#include "backend_log.h"

#include <QAtomicInteger>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QAtomicInteger<quint64> connectionCounter;

QString firstWords(const QString& sql) { return sql.simplified().section(QLatin1Char(' '), 0, 2); }

DbError statementError(const char* what, const QString& sql, const QSqlError& error)
{
    const QString summary =
        QStringLiteral("%1 failed (%2), error %3").arg(QLatin1String(what), firstWords(sql), error.nativeErrorCode());
    return DbError(summary.toStdString(), error.text().simplified().toStdString(), error.nativeErrorCode());
}

} // namespace

bool DbError::valueRefused() const
{
    // SQLite: CHECK (275). PostgreSQL: check_violation, numeric_value_out_of_range,
    // string_data_right_truncation, character_not_in_repertoire,
    // untranslatable_character. A missing or ill-typed value is the server's
    // own binding and stays a server error.
    static const QStringList codes{QStringLiteral("275"),   QStringLiteral("23514"), QStringLiteral("22003"),
                                   QStringLiteral("22001"), QStringLiteral("22021"), QStringLiteral("22P05")};
    return codes.contains(m_nativeCode);
}

bool DbError::rowVanished() const
{
    // SQLite: SQLITE_CONSTRAINT_FOREIGNKEY (787). PostgreSQL: foreign_key_violation.
    return m_nativeCode == QLatin1String("787") || m_nativeCode == QLatin1String("23503");
}

bool DbError::lostToConcurrency() const
{
    return m_nativeCode == QLatin1String("40P01") || m_nativeCode == QLatin1String("40001");
}

std::optional<DbTarget> DbTarget::parse(const QString& value, QString* error)
{
    DbTarget target;
    if (value.startsWith(QStringLiteral("postgresql://")) || value.startsWith(QStringLiteral("postgres://"))) {
        const QUrl url(value, QUrl::StrictMode);
        if (!url.isValid()) {
            if (error)
                *error = QStringLiteral("invalid PostgreSQL URL");
            return std::nullopt;
        }
        target.driver = Driver::Postgres;
        target.host = url.host();
        target.port = url.port(5432);
        target.user = url.userName(QUrl::FullyDecoded);
        target.password = url.password(QUrl::FullyDecoded);
        target.dbName = url.path(QUrl::FullyDecoded).mid(1);
        QStringList options;
        const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
        for (const auto& [key, val] : items) {
            // Only plain libpq option names; the value may not break out of the option list.
            static const QRegularExpression keyPattern(QStringLiteral("^[a-z_]{1,40}$"));
            if (!keyPattern.match(key).hasMatch() || val.contains(QLatin1Char(';'))) {
                if (error)
                    *error = QStringLiteral("invalid PostgreSQL URL option");
                return std::nullopt;
            }
            options << key + QLatin1Char('=') + val;
        }
        target.connectOptions = options.join(QLatin1Char(';'));
        if (target.dbName.isEmpty()) {
            if (error)
                *error = QStringLiteral("PostgreSQL URL names no database");
            return std::nullopt;
        }
        return target;
    }
    if (value.isEmpty()) {
        if (error)
            *error = QStringLiteral("empty database path");
        return std::nullopt;
    }
    target.sqlitePath = value;
    return target;
}

QString DbTarget::describe() const
{
    if (driver == Driver::Sqlite)
        return sqlitePath;
    return (host.isEmpty() ? QStringLiteral("local") : host) + QLatin1Char(':') + QString::number(port)
        + QLatin1Char('/') + dbName;
}

Store::Store(DbTarget target)
    : m_target(std::move(target))
    , m_connectionName(QStringLiteral("lumora-backend-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
}

Store::~Store()
{
    qDeleteAll(m_prepared);
    m_prepared.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    if (m_serveLock >= 0)
        ::close(m_serveLock);
}

bool Store::claimSoleServer(QString* error)
{
    if (!isSqlite() || m_serveLock >= 0 || m_target.sqlitePath == QLatin1String(":memory:"))
        return true;
    // A lock file beside the database, not the database itself: closing a
    // descriptor of the database file would drop SQLite's own locks on it.
    // flock() locks belong to the open file, so a second server in this
    // very process is refused as well.
    const QByteArray path = QFile::encodeName(m_target.sqlitePath + QStringLiteral("-serve.lock"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("cannot open the lock file %1").arg(QFile::decodeName(path));
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        if (error)
            *error = QStringLiteral("another server already serves the SQLite database %1; a SQLite database is "
                                    "served by one process only (use PostgreSQL for several)")
                         .arg(m_target.sqlitePath);
        return false;
    }
    m_serveLock = fd;
    return true;
}

bool Store::open(QString* error)
{
    const bool sqlite = isSqlite();
    QSqlDatabase db =
        QSqlDatabase::addDatabase(sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), m_connectionName);
    if (!db.isValid()) {
        if (error)
            *error = QStringLiteral("the Qt Sql driver for %1 is not installed").arg(m_target.driverName());
        return false;
    }
    if (sqlite) {
        db.setDatabaseName(m_target.sqlitePath);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_statementTimeoutMs));
    } else {
        db.setHostName(m_target.host);
        db.setPort(m_target.port);
        db.setUserName(m_target.user);
        db.setPassword(m_target.password);
        db.setDatabaseName(m_target.dbName);
        QString options = QStringLiteral("application_name=lumora-backend");
        // A lost server or network fails the statement instead of holding the
        // request: the connection gives up on unanswered traffic, unless the
        // URL sets these itself.
        const QStringList guards{QStringLiteral("connect_timeout=10"), QStringLiteral("keepalives_idle=30"),
                                 QStringLiteral("keepalives_interval=10"), QStringLiteral("keepalives_count=3"),
                                 QStringLiteral("tcp_user_timeout=%1").arg(m_statementTimeoutMs + 5000)};
        for (const QString& guard : guards) {
            if (!m_target.connectOptions.contains(guard.section(QLatin1Char('='), 0, 0) + QLatin1Char('=')))
                options += QLatin1Char(';') + guard;
        }
        if (!m_target.connectOptions.isEmpty())
            options += QLatin1Char(';') + m_target.connectOptions;
        db.setConnectOptions(options);
    }
    return openConnection(error);
}

bool Store::openConnection(QString* error)
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    const bool sqlite = isSqlite();
    if (!db.open()) {
        // The driver's message names the server and the user at most; the
        // password never appears in it.
        if (error)
            *error = QStringLiteral("cannot open the %1 database: %2")
                         .arg(m_target.driverName(), db.lastError().text().simplified());
        return false;
    }
    try {
        if (sqlite) {
            execDirect(QStringLiteral("PRAGMA foreign_keys = ON"));
            execDirect(QStringLiteral("PRAGMA journal_mode = WAL"));
            execDirect(QStringLiteral("PRAGMA synchronous = NORMAL"));
        } else {
            execDirect(QStringLiteral("SET TIME ZONE 'UTC'"));
            execDirect(QStringLiteral("SET client_min_messages = WARNING"));
            execDirect(QStringLiteral("SET statement_timeout = %1").arg(m_statementTimeoutMs));
        }
    } catch (const DbError& e) {
        if (error)
            *error = QString::fromStdString(e.detail());
        return false;
    }
    m_suspect = false;
    return true;
}

void Store::reconnectIfLost()
{
    if (!m_suspect || isSqlite())
        return;
    // A statement failed since the last check: one cheap statement tells a
    // refused statement from a connection the server dropped (restarted,
    // terminated, network lost).
    try {
        execDirect(QStringLiteral("SELECT 1"));
        m_suspect = false;
        return;
    } catch (const DbError&) {
    }
    qDeleteAll(m_prepared);
    m_prepared.clear();
    QSqlDatabase::database(m_connectionName, false).close();
    QString error;
    if (!openConnection(&error)) {
        m_suspect = true;
        qCWarning(lcBackend).noquote() << "the database connection was lost and could not be opened again";
        throw DbError("database connection lost");
    }
    qCWarning(lcBackend).noquote() << "the database connection was lost and has been opened again";
}

namespace {

// A statement that only reads: a plain SELECT that locks no row and calls no
// function with an effect (notifications, advisory locks).
bool onlyReads(const QString& sql)
{
    static const QRegularExpression effects(QStringLiteral("\\bFOR\\s+(UPDATE|SHARE|NO\\s+KEY|KEY)\\b|\\bpg_"),
                                            QRegularExpression::CaseInsensitiveOption);
    return sql.startsWith(QLatin1String("SELECT "), Qt::CaseInsensitive) && !effects.match(sql).hasMatch();
}

} // namespace

void Store::beginNow(const QString& first)
{
    // BEGIN travels with the statement that needs it when that statement is
    // sent as text: one round trip instead of two.
    m_beginPending = false;
    execDirect(first.isEmpty() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN; ") + first);
}

QSqlQuery& Store::exec(const QString& sql, const QVariantList& values)
{
    if (m_beginPending && !onlyReads(sql))
        beginNow();
    QSqlQuery*& query = m_prepared[sql];
    if (!query) {
        query = new QSqlQuery(QSqlDatabase::database(m_connectionName, false));
        query->setForwardOnly(true);
        if (!query->prepare(sql)) {
            const QSqlError error = query->lastError();
            delete query;
            m_prepared.remove(sql);
            m_suspect = true;
            throw statementError("prepare", sql, error);
        }
    }
    query->finish();
    for (qsizetype i = 0; i < values.size(); ++i)
        query->bindValue(int(i), values.at(i));
    if (!query->exec()) {
        m_suspect = true;
        throw statementError("statement", sql, query->lastError());
    }
    return *query;
}

QSqlQuery& Store::execAlone(const QString& sql, const QVariantList& values)
{
    const bool pending = std::exchange(m_beginPending, false);
    try {
        QSqlQuery& query = exec(sql, values);
        m_beginPending = pending;
        return query;
    } catch (...) {
        m_beginPending = pending;
        throw;
    }
}

void Store::execDirect(const QString& sql)
{
    if (m_beginPending && !onlyReads(sql)) {
        beginNow(sql);
        return;
    }
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    if (!query.exec(sql)) {
        m_suspect = true;
        throw statementError("statement", sql, query.lastError());
    }
}

void Store::begin()
{
    // Statement texts are few and fixed, but REST column lists vary with the
    // request: the cache is bounded, and trimmed only between transactions,
    // when no caller holds one of its queries.
    if (m_prepared.size() > 256) {
        qDeleteAll(m_prepared);
        m_prepared.clear();
    }
    reconnectIfLost();
    if (isSqlite()) {
        execDirect(QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        // PostgreSQL (read committed) gives every statement a snapshot of its
        // own, inside a transaction or not: reads before the first write need
        // none, and a request that only reads sends neither BEGIN nor COMMIT.
        // The first statement that writes or locks begins the transaction.
        m_beginPending = true;
    }
    m_inTransaction = true;
    m_rollbackActions.clear();
    m_commitActions.clear();
}

void Store::commit()
{
    for (QSqlQuery* query : std::as_const(m_prepared))
        query->finish();
    if (!std::exchange(m_beginPending, false))
        execDirect(QStringLiteral("COMMIT"));
    m_inTransaction = false;
    m_rollbackActions.clear();
    auto actions = std::move(m_commitActions);
    m_commitActions.clear();
    for (auto& action : actions)
        action();
}

void Store::rollback()
{
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    for (QSqlQuery* query : std::as_const(m_prepared))
        query->finish();
    try {
        if (!std::exchange(m_beginPending, false))
            execDirect(QStringLiteral("ROLLBACK"));
    } catch (const DbError& e) {
        qCWarning(lcBackend).noquote() << "rollback failed:" << e.what();
    }
    m_commitActions.clear();
    auto actions = std::move(m_rollbackActions);
    m_rollbackActions.clear();
    for (auto& action : actions)
        action();
}

void Store::onRollback(std::function<void()> action) { m_rollbackActions.push_back(std::move(action)); }

void Store::onCommit(std::function<void()> action) { m_commitActions.push_back(std::move(action)); }

void Store::recordChange(const RowChange& change)
{
    if (m_changeSink)
        m_changeSink(*this, change);
}

qint64 Store::newId()
{
    qint64 id = 0;
    while (id == 0)
        id = qint64(QRandomGenerator::system()->generate64() & 0x7fffffffffffffffULL);
    return id;
}

qint64 Store::insertWithNewId(const QString& sql, QVariantList valuesAfterId)
{
    valuesAfterId.prepend(QVariant());
    for (int attempt = 0; attempt < 8; ++attempt) {
        const qint64 id = newId();
        valuesAfterId[0] = QVariant(qlonglong(id));
        if (exec(sql, valuesAfterId).numRowsAffected() > 0)
            return id;
    }
    throw DbError("no free id found");
}

Transaction::Transaction(Store& store)
    : m_store(store)
{
    m_store.begin();
}

Transaction::~Transaction()
{
    if (!m_done)
        m_store.rollback();
}

void Transaction::commit()
{
    m_store.commit();
    m_done = true;
}
