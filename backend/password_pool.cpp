#include "password_pool.h"

#include "front/serving_time.h"

#include <QElapsedTimer>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// What a lane holds at most by default: passwords as many as a flood of
// guesses may keep waiting (each a few hundred bytes), pictures far fewer
// (each waits with its upload, up to a few MB); one client address a few,
// since the program signs in and uploads one at a time.
std::array<PasswordPool::LaneBounds, PasswordPool::kLanes> g_bounds{{
    {0, 32, 256}, // Password
    {0, 4, 16}, // Picture
}};

// What a unit is expected to take before any has been timed: a password
// check (its rounds of PBKDF2), and a decoded byte of a picture.
constexpr std::array<qint64, PasswordPool::kLanes> kFirstNanosPerUnit{{40000000, 6}};

constexpr int kStartedKept = 64;

// The niceness of the picture threads (0 is the serving threads').
constexpr int kPictureNice = 10;

} // namespace

PasswordPool::LaneBounds& PasswordPool::bounds(Lane lane) { return g_bounds[size_t(lane)]; }

WorkReplies::WorkReplies()
    : m_context(new QObject)
{
}

WorkReplies::~WorkReplies()
{
    // Not closed by its owner: its object goes on its own thread.
    if (m_context)
        m_context->deleteLater();
}

void WorkReplies::close()
{
    QObject* context = nullptr;
    {
        std::lock_guard lock(m_mutex);
        context = std::exchange(m_context, nullptr);
    }
    // Answers posted to it and not yet run go with it.
    delete context;
}

void WorkReplies::post(std::function<void()> answer)
{
    std::lock_guard lock(m_mutex);
    if (m_context)
        QMetaObject::invokeMethod(m_context, std::move(answer), Qt::QueuedConnection);
}

std::shared_ptr<PasswordPool> PasswordPool::forProcess()
{
    static std::mutex mutex;
    static std::weak_ptr<PasswordPool> current;
    std::lock_guard lock(mutex);
    std::shared_ptr<PasswordPool> pool = current.lock();
    if (!pool) {
        pool = std::make_shared<PasswordPool>();
        current = pool;
    }
    return pool;
}

PasswordPool::PasswordPool(int passwordThreads, int pictureThreads)
{
    const int cores = QThread::idealThreadCount();
    const std::array<int, kLanes> defaults{qBound(1, cores / 2, 4), qBound(1, cores / 4, 2)};
    const std::array<int, kLanes> asked{passwordThreads, pictureThreads};
    for (size_t lane = 0; lane < size_t(kLanes); ++lane) {
        const LaneBounds& knob = g_bounds[lane];
        const int threads = asked[lane] > 0 ? asked[lane] : knob.threads > 0 ? knob.threads : defaults[lane];
        auto state = std::make_unique<LaneState>(
            typename FairQueue<Job>::Bounds{threads, qMax(1, knob.perClient), qMax(1, knob.capacity)});
        state->nanosPerUnit = kFirstNanosPerUnit[lane];
        m_lanes.push_back(std::move(state));
    }
    for (size_t lane = 0; lane < m_lanes.size(); ++lane) {
        for (int i = 0; i < m_lanes[lane]->queue.bounds().threads; ++i)
            m_lanes[lane]->threads.emplace_back([this, lane] { serve(lane); });
    }
}

PasswordPool::~PasswordPool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (const auto& lane : m_lanes) {
        for (std::thread& thread : lane->threads)
            thread.join();
    }
}

PasswordPool::Admission PasswordPool::run(Lane lane, const QString& key, qint64 units, std::function<QVariant()> work,
                                          std::function<void(const QVariant&)> done, std::shared_ptr<Replies> replies)
{
    units = qMax<qint64>(1, units);
    qint64 booked = 0;
    {
        std::lock_guard lock(m_mutex);
        LaneState& state = *m_lanes[size_t(lane)];
        booked = units * state.nanosPerUnit / 1000;
        switch (state.queue.push(key, Job{std::move(work), std::move(done), std::move(replies), units, booked})) {
        case FairQueue<Job>::Admission::Queued:
            break;
        case FairQueue<Job>::Admission::ClientFull:
            return Admission::ClientFull;
        case FairQueue<Job>::Admission::QueueFull:
            return Admission::PoolFull;
        }
    }
    // Booked now: a client's queued work counts against its share of
    // serving time at once, so it cannot queue more than that share pays for.
    servingtime::charge(key, booked);
    m_wake.notify_all();
    return Admission::Queued;
}

void PasswordPool::serve(size_t lane)
{
    // Decoding runs at a lower priority than the serving threads and the
    // password checks: however many pictures are decoded, a sign-in and a
    // read get the processor first.
    if (Lane(lane) == Lane::Picture)
        ::setpriority(PRIO_PROCESS, pid_t(::gettid()), kPictureNice);
    LaneState& state = *m_lanes[lane];
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [&] { return m_stopping || state.queue.queued() > 0; });
        if (m_stopping)
            return;
        auto next = state.queue.pop();
        if (!next)
            continue;
        auto& [key, job] = *next;
        state.started.append(key);
        if (state.started.size() > kStartedKept)
            state.started.removeFirst();
        lock.unlock();

        QElapsedTimer clock;
        clock.start();
        QVariant result = job.work();
        const qint64 nanos = clock.nsecsElapsed();
        // What it took beyond what was booked is the client's too.
        servingtime::charge(key, nanos / 1000 - job.bookedMicros);
        // Handed to the thread that queued it: dropped should it have gone.
        if (job.replies)
            job.replies->post([result = std::move(result), done = std::move(job.done)] { done(result); });
        else
            job.done(result);
        const qint64 units = job.units;
        // What the job held goes here, off the lock.
        job = Job{};

        lock.lock();
        // A unit's expected cost follows what units lately took.
        state.nanosPerUnit = qMax<qint64>(1, (state.nanosPerUnit * 7 + nanos / units) / 8);
        state.queue.finish(key);
        // A client back within its share of the threads may have a job waiting.
        if (state.queue.queued() > 0)
            m_wake.notify_all();
    }
}

bool PasswordPool::clientFull(Lane lane, const QString& key) const
{
    std::lock_guard lock(m_mutex);
    const FairQueue<Job>& queue = m_lanes[size_t(lane)]->queue;
    return queue.heldBy(key) >= queue.bounds().perClient;
}

int PasswordPool::queued(Lane lane) const
{
    std::lock_guard lock(m_mutex);
    return m_lanes[size_t(lane)]->queue.queued();
}

int PasswordPool::running(Lane lane) const
{
    std::lock_guard lock(m_mutex);
    return m_lanes[size_t(lane)]->queue.running();
}

int PasswordPool::pending() const
{
    std::lock_guard lock(m_mutex);
    int total = 0;
    for (const auto& lane : m_lanes)
        total += lane->queue.queued() + lane->queue.running();
    return total;
}

QStringList PasswordPool::startedKeys(Lane lane) const
{
    std::lock_guard lock(m_mutex);
    return m_lanes[size_t(lane)]->started;
}

qint64 PasswordPool::nanosPerUnit(Lane lane) const
{
    std::lock_guard lock(m_mutex);
    return m_lanes[size_t(lane)]->nanosPerUnit;
}
