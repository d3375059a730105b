#pragma once
// Work off the event loop: password hashing and picture decoding. Deriving
// or checking a password hash takes tens of milliseconds, decoding a large
// picture up to a second; run on the event loop, either would stall every
// other client. The pool runs such work on threads of its own and hands the
// result back on the thread that queued it (`Replies`). One pool serves
// every serving thread of a process (`forProcess`), so its threads and each
// client's share of them hold for the process, like the ledger's shares.
//
// Two lanes, each with threads of its own, so that a password check never
// waits behind a picture: `Lane::Password` (hashes and checks) and
// `Lane::Picture` (decodes, on threads of a lower priority, so that they
// take the processor only from work that can wait). Each lane is a `FairQueue`: served round-robin
// across client addresses, a client's job waits for at most one job of each
// other client with work queued, and a client has at most its share of the
// lane's threads running while others wait.
//
// A job's expected cost is booked to its client's serving time when it is
// queued, not when it ends (so a client's share of serving time bounds what
// it queues): its units (a check: 1; a picture: its decoded bytes) times
// what a unit has lately taken on that lane; a job that takes longer books
// the rest when it ends.
//
// Handlers do not call it directly: they call RequestContext::defer() (or
// deferPicture()) with the work (no database access) and the step that uses
// its result in a second transaction.
#include "fair_queue.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Where the answers of a thread's jobs on the pool are handed: an object of
// that thread, which may go before its jobs end. Its owner calls close() on
// its own thread before it goes; answers that come later are dropped.
class WorkReplies {
public:
    WorkReplies(); // on the thread that takes the answers
    ~WorkReplies();
    WorkReplies(const WorkReplies&) = delete;
    WorkReplies& operator=(const WorkReplies&) = delete;
    void close();
    // Runs `answer` on the owner's thread, unless it has closed.
    void post(std::function<void()> answer);

private:
    std::mutex m_mutex;
    QObject* m_context = nullptr;
};

class PasswordPool {
public:
    using Replies = WorkReplies;

    // The pool of this process: made when the first asks for it, and gone
    // with the last that holds it.
    static std::shared_ptr<PasswordPool> forProcess();

    enum class Lane {
        Password,
        Picture,
    };
    static constexpr int kLanes = 2;

    // Threads of each lane (0: the default: passwords half the cores, 1 to
    // 4; pictures a quarter, 1 to 2, as each holds a decoded picture).
    explicit PasswordPool(int passwordThreads = 0, int pictureThreads = 0);
    ~PasswordPool(); // waits for work already running; drops what waits
    PasswordPool(const PasswordPool&) = delete;
    PasswordPool& operator=(const PasswordPool&) = delete;

    enum class Admission {
        Queued,
        ClientFull, // the client holds its own bound of the lane: "rate_limited"
        PoolFull, // the lane is full and the client holds its even share: "server_busy"
    };
    // Queues `work` on a lane for the client address key `key` (`units`: 1
    // for a check, a picture's decoded bytes), booking its expected cost to
    // the key's serving time; then runs `done` with its result through
    // `replies` (without: on the pool's thread). Nothing is queued (or
    // booked) unless it answers Queued.
    Admission run(Lane lane, const QString& key, qint64 units, std::function<QVariant()> work,
                  std::function<void(const QVariant&)> done, std::shared_ptr<Replies> replies = nullptr);

    // Whether the client already holds its own bound of a lane (its next
    // job would be refused): the front refuses such work before it reads it.
    bool clientFull(Lane lane, const QString& key) const;
    // Work queued or running on a lane.
    int queued(Lane lane) const;
    int running(Lane lane) const;
    int pending() const;
    // The keys of the last jobs that started on a lane, oldest first (for
    // tests and diagnostics; the last 64).
    QStringList startedKeys(Lane lane) const;
    // The serving time a unit of a lane is expected to take now, in
    // nanoseconds.
    qint64 nanosPerUnit(Lane lane) const;

    // What one lane holds at most (knobs tests lower before the server
    // starts): one client's jobs queued or running, and the jobs before the
    // lane is shared evenly. Threads: 0 for the default.
    struct LaneBounds {
        int threads = 0;
        int perClient = 0;
        int capacity = 0;
    };
    static LaneBounds& bounds(Lane lane);

private:
    struct Job {
        std::function<QVariant()> work;
        std::function<void(const QVariant&)> done;
        std::shared_ptr<Replies> replies;
        qint64 units = 0;
        qint64 bookedMicros = 0;
    };
    struct LaneState {
        explicit LaneState(typename FairQueue<Job>::Bounds bounds)
            : queue(bounds)
        {
        }
        FairQueue<Job> queue;
        std::vector<std::thread> threads;
        QStringList started;
        qint64 nanosPerUnit = 0;
    };
    void serve(size_t lane);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::vector<std::unique_ptr<LaneState>> m_lanes;
};
