#pragma once
// Checkpoints of a SQLite database in WAL mode, run on a thread of their own.
// A checkpoint copies the log back into the database file and syncs both;
// left to SQLite, the commit that fills the log runs it and its request waits
// for the copy and the syncs. The serving process runs passive checkpoints
// here instead, on a connection of this thread: a passive checkpoint neither
// waits for the server's writes nor blocks them, and a commit only appends to
// the log. Durability is SQLite's own (WAL, synchronous NORMAL); only where
// the copying happens changes.
#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class WalCheckpointer {
public:
    // `path` is the database file; a checkpoint runs every `intervalMs`.
    WalCheckpointer(QString path, int intervalMs, int busyTimeoutMs);
    ~WalCheckpointer(); // stops the thread and waits for it
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Opens the thread's connection and starts checkpointing; false (with the
    // reason) when the connection cannot be opened.
    bool start(QString* error);
    // Log frames copied into the database file so far.
    qint64 copiedFrames() const { return m_copied.load(); }

    // The log size, in pages, at which a commit of the server checkpoints
    // itself anyway: a backstop for when this thread falls behind.
    static constexpr int kBackstopPages = 10000;

private:
    void run(const QString& connectionName);

    QString m_path;
    int m_intervalMs;
    int m_busyTimeoutMs;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<qint64> m_copied{0};
};
