#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <deque>

// Writes whole files atomically, one at a time, off the UI thread. A snapshot
// still waiting when a newer one for the same file arrives is replaced by it:
// the latest snapshot wins and an older one can never land after it. Every
// caller learns whether the write that carried its snapshot (or a newer one)
// succeeded.
class SerialFileWriter : public QObject {
    Q_OBJECT
public:
    explicit SerialFileWriter(QObject* parent = nullptr);
    ~SerialFileWriter() override;

    // Completes when the snapshot (or a newer one for the same path) is on disk:
    // true on success, false when the write failed.
    QCoro::Task<bool> write(QString path, QByteArray bytes);
    // The same for content given in pieces, written one after the other: a big
    // file made of cached parts is never assembled in memory.
    QCoro::Task<bool> write(QString path, QByteArrayList parts);

    // Blocks until every snapshot handed over so far is written (for shutdown);
    // false when one of them failed.
    bool flush();

Q_SIGNALS:
    void progressed();

private:
    struct Job {
        QString path;
        QByteArrayList parts;
        QList<quint64> tickets;
    };
    void startNext();
    void finish(const QList<quint64>& tickets, bool ok);
    static bool writeNow(const QString& path, const QByteArrayList& parts);

    QThreadPool m_pool;
    std::deque<Job> m_queue;
    bool m_running = false;
    quint64 m_nextTicket = 0;
    QHash<quint64, bool> m_results;
};
