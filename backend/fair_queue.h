#pragma once
// A queue of jobs that several threads take from, served round-robin across
// the clients (addresses) that queued them rather than first come, first
// served: each client with jobs waiting has a turn, and the turns go round,
// one job a turn, so a client's job waits for at most one job of each other
// client with work queued (besides the jobs already running), however many
// the others queued first. A client new to the queue takes its turn after
// those already waiting.
//
// A client has at most its share of the threads running its jobs while
// another client's job waits: the threads divided by the clients with work
// (queued or running), rounded up. Past it, its next job waits while the
// others' run; a thread with nothing else to do takes it all the same.
//
// What a client may queue is bounded (`Bounds`): `perClient` jobs queued or
// running at most (its own excess), and, once the queue holds `capacity`
// jobs, its even share of that capacity among the clients with work (the
// queue is full: shared max-min fairly, like the process's ledger), at
// least its first job. So a client within its even share is still queued
// when others filled it; twice the capacity is the most the queue holds.
//
// Not thread-safe: its owner holds a lock around every call.
#include <QHash>
#include <QString>
#include <algorithm>
#include <deque>
#include <list>
#include <optional>
#include <utility>

template <typename Job>
class FairQueue {
public:
    struct Bounds {
        int threads = 1; // the threads that take jobs
        int perClient = 1; // one client's jobs queued or running
        int capacity = 1; // jobs queued or running, before it is shared evenly
    };
    enum class Admission {
        Queued,
        ClientFull, // the client holds its own bound
        QueueFull, // the queue is full and the client holds its even share of it
    };

    explicit FairQueue(Bounds bounds)
        : m_bounds(bounds)
    {
    }

    Admission push(const QString& key, Job job)
    {
        Client& client = m_clients[key];
        const int held = int(client.jobs.size()) + client.running;
        Admission admission = Admission::Queued;
        if (held + 1 > m_bounds.perClient) {
            admission = Admission::ClientFull;
        } else if (m_queued + m_running + 1 > m_bounds.capacity) {
            // The clients with work, this one included (it is in the table
            // now); a client's first job is within its share, up to twice
            // the capacity, which nothing passes.
            const int users = int(m_clients.size());
            if (held + 1 > std::max(1, m_bounds.capacity / std::max(1, users))
                || m_queued + m_running + 1 > 2 * m_bounds.capacity)
                admission = Admission::QueueFull;
        }
        if (admission != Admission::Queued) {
            if (held == 0)
                m_clients.remove(key);
            return admission;
        }
        if (client.jobs.empty())
            m_turns.push_back(key);
        client.jobs.push_back(std::move(job));
        ++m_queued;
        return admission;
    }

    // The next job a free thread runs, and its client's key: the first
    // client in turn within its share of the threads (or, when none is, the
    // first in turn), which then goes to the end of the turns.
    std::optional<std::pair<QString, Job>> pop()
    {
        if (m_turns.empty())
            return std::nullopt;
        const int share = threadShare();
        auto chosen = m_turns.begin();
        for (auto it = m_turns.begin(); it != m_turns.end(); ++it) {
            if (m_clients.constFind(*it)->running < share) {
                chosen = it;
                break;
            }
        }
        QString key = *chosen;
        m_turns.erase(chosen);
        Client& client = m_clients[key];
        Job job = std::move(client.jobs.front());
        client.jobs.pop_front();
        --m_queued;
        ++client.running;
        ++m_running;
        if (!client.jobs.empty())
            m_turns.push_back(key);
        return std::make_pair(std::move(key), std::move(job));
    }

    // A job popped for `key` has ended.
    void finish(const QString& key)
    {
        const auto it = m_clients.find(key);
        if (it == m_clients.end() || it->running == 0)
            return;
        --it->running;
        --m_running;
        if (it->running == 0 && it->jobs.empty())
            m_clients.erase(it);
    }

    // A client's share of the threads: the threads over the clients with
    // work, rounded up.
    int threadShare() const
    {
        const int clients = std::max<int>(1, int(m_clients.size()));
        return std::max(1, (m_bounds.threads + clients - 1) / clients);
    }

    int queued() const { return m_queued; }
    int running() const { return m_running; }
    // Jobs of one client queued or running.
    int heldBy(const QString& key) const
    {
        const auto it = m_clients.constFind(key);
        return it == m_clients.cend() ? 0 : int(it->jobs.size()) + it->running;
    }
    const Bounds& bounds() const { return m_bounds; }

private:
    struct Client {
        std::deque<Job> jobs;
        int running = 0;
    };
    Bounds m_bounds;
    QHash<QString, Client> m_clients; // clients with jobs queued or running
    std::list<QString> m_turns; // clients with jobs queued, in the order of their turns
    int m_queued = 0;
    int m_running = 0;
};
