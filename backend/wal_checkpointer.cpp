#include "wal_checkpointer.h"

#include "backend_log.h"

#include <QAtomicInteger>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <chrono>
#include <future>

namespace {

QAtomicInteger<quint64> checkpointerCounter;

} // namespace

WalCheckpointer::WalCheckpointer(QString path, int intervalMs, int busyTimeoutMs)
    : m_path(std::move(path))
    , m_intervalMs(intervalMs)
    , m_busyTimeoutMs(busyTimeoutMs)
{
}

WalCheckpointer::~WalCheckpointer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool WalCheckpointer::start(QString* error)
{
    const QString name = QStringLiteral("lumora-checkpoint-%1").arg(checkpointerCounter.fetchAndAddRelaxed(1));
    std::promise<QString> opened;
    std::future<QString> result = opened.get_future();
    // A Qt Sql connection belongs to the thread that opened it: the thread
    // opens its own and reports whether it could.
    m_thread = std::thread([this, name, &opened] {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(m_path);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs));
            if (!db.open()) {
                opened.set_value(db.lastError().text().simplified());
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(name);
                return;
            }
            opened.set_value(QString());
        }
        run(name);
        QSqlDatabase::removeDatabase(name);
    });
    const QString failure = result.get();
    if (failure.isEmpty())
        return true;
    m_thread.join();
    if (error)
        *error = QStringLiteral("cannot open the SQLite database for checkpoints: %1").arg(failure);
    return false;
}

void WalCheckpointer::run(const QString& connectionName)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    QSqlQuery query(db);
    qint64 lastCopied = 0;
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, std::chrono::milliseconds(m_intervalMs), [this] { return m_stop; })) {
        lock.unlock();
        // Answers busy (0/1), frames in the log, frames copied back so far.
        if (query.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")) && query.next()) {
            const qint64 log = query.value(1).toLongLong();
            const qint64 copied = query.value(2).toLongLong();
            // The log starts again from its first frame after a full copy.
            if (copied < lastCopied)
                lastCopied = 0;
            if (log >= 0 && copied > lastCopied)
                m_copied += copied - lastCopied;
            lastCopied = copied;
        } else if (query.lastError().isValid()) {
            qCWarning(lcBackend).noquote() << "checkpoint failed:" << query.lastError().nativeErrorCode();
        }
        query.finish();
        lock.lock();
    }
    lock.unlock();
    query = QSqlQuery();
    db.close();
}
