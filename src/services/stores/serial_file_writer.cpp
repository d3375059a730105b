/*
 * Queues whole-file writes and runs them one at a time on a private single-thread pool. write
 * takes a ticket, appends a job or folds the ticket into the last queued job for the same path,
 * then waits on progressed until its ticket has a result. startNext launches the front job; its
 * continuation runs on this object's thread, records results through finish and chains the next
 * job. flush waits for the pool and writes the rest on the calling thread.
 */
#include "services/stores/serial_file_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include "core/file_storage.h"
#include "core/next_emission.h"

SerialFileWriter::SerialFileWriter(QObject* parent)
    : QObject(parent)
{
    // One thread keeps writes in queue order.
    m_pool.setMaxThreadCount(1);
}

// Destruction writes every still-queued snapshot first.
SerialFileWriter::~SerialFileWriter() { flush(); }

// The atomic write of FileStorage, for content in pieces: a temporary file
// renamed over the target only when every piece was written.
bool SerialFileWriter::writeNow(const QString& path, const QByteArrayList& parts)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        return false;
    // A single piece uses FileStorage's atomic write; several go through QSaveFile, whose commit
    // replaces the target only after all pieces were written.
    if (parts.size() == 1)
        return FileStorage::writeFileAtomic(path, parts.first());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QByteArray& part : parts) {
        if (file.write(part) != part.size()) {
            file.cancelWriting();
            return false;
        }
    }
    return file.commit();
}

QCoro::Task<bool> SerialFileWriter::write(QString path, QByteArray bytes)
{
    QCoro::Task<bool> writing = write(std::move(path), QByteArrayList{std::move(bytes)});
    co_return co_await writing;
}

QCoro::Task<bool> SerialFileWriter::write(QString path, QByteArrayList parts)
{
    const quint64 ticket = ++m_nextTicket;
    // A snapshot of the same file that has not started yet is superseded.
    if (!m_queue.empty() && m_queue.back().path == path) {
        m_queue.back().parts = parts;
        m_queue.back().tickets.append(ticket);
    } else {
        m_queue.push_back(Job{path, parts, {ticket}});
    }
    if (!m_running)
        startNext();
    // Several callers may wait at once; each wakes on every progressed and checks only its own
    // ticket.
    while (!m_results.contains(ticket)) {
        QCoro::Task<> progressed = nextEmission(this, &SerialFileWriter::progressed);
        co_await progressed;
    }
    // take removes the entry so m_results does not grow.
    co_return m_results.take(ticket);
}

void SerialFileWriter::startNext()
{
    if (m_running || m_queue.empty())
        return;
    Job job = std::move(m_queue.front());
    m_queue.pop_front();
    m_running = true;
    const QString path = job.path;
    const QByteArrayList parts = job.parts;
    const QList<quint64> tickets = job.tickets;
    QtConcurrent::run(&m_pool, &SerialFileWriter::writeNow, path, parts).then(this, [this, tickets](bool ok) {
        m_running = false;
        finish(tickets, ok);
        startNext();
    });
}

void SerialFileWriter::finish(const QList<quint64>& tickets, bool ok)
{
    for (quint64 t : tickets)
        m_results.insert(t, ok);
    Q_EMIT progressed();
}

bool SerialFileWriter::flush()
{
    m_pool.waitForDone();
    QList<quint64> done;
    bool anyFailed = false;
    // Queued jobs are written here in order; their waiters learn the result from the single
    // progressed emitted afterwards.
    while (!m_queue.empty()) {
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        const bool written = writeNow(job.path, job.parts);
        for (quint64 t : job.tickets)
            m_results.insert(t, written);
        anyFailed = anyFailed || !written;
        done += job.tickets;
    }
    if (!done.isEmpty())
        Q_EMIT progressed();
    return !anyFailed;
}
