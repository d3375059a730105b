#include "front/client_ledger.h"

#include <QHostAddress>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <utility>

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// The defaults: what one address may hold, and the process as a whole.
std::array<ClientLedger::Limit, ClientLedger::kResources> g_limits{{
    {256, 8192}, // HttpConnections
    {64, 8192}, // RealtimeSockets (the program opens one per signed-in organisation)
    {128, 65536}, // Channels (the program joins two per socket)
    {128, 1024}, // CredentialChecks per second
    {512, 32768}, // InboundFrames per second (the program sends a heartbeat every half minute)
    {1 * kMiB, 64 * kMiB}, // InboundBytes per second
    {16 * kMiB, 128 * kMiB}, // QueuedBytes
    {16 * kMiB, 128 * kMiB}, // BodyBytes
    {8 * kMiB, 64 * kMiB}, // ParseWork per second
    // ServingTime per second, in microseconds: a quarter of one serving
    // thread an address; the process's cap here stands for one thread, and
    // the server sets it from its threads (each thread's second and as much
    // again for the pictures decoded beside it).
    {250000, 1000000},
    // NewConnections per second: a connection past them is accepted but not
    // read until the next second.
    {64, 4096},
}};

// How long the ledger remembers when an address was last served a rate: one
// not served for this long is served as a newcomer.
constexpr qint64 kRecentSeconds = 64;
// The takes' worth of credit an address keeps at most (and a newcomer
// starts with) when a rate is shared over time.
constexpr qint64 kCreditTakes = 4;

} // namespace

ClientLedger& ClientLedger::process()
{
    static ClientLedger ledger;
    return ledger;
}

QString ClientLedger::keyOf(const QString& address)
{
    QHostAddress host;
    if (!host.setAddress(address))
        return address;
    bool mapped = false;
    const quint32 v4 = host.toIPv4Address(&mapped);
    if (mapped)
        return QHostAddress(v4).toString();
    if (host.protocol() != QAbstractSocket::IPv6Protocol)
        return address;
    Q_IPV6ADDR bytes = host.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

ClientLedger::Limit& ClientLedger::limit(Resource resource) { return g_limits[size_t(resource)]; }

bool ClientLedger::isRate(Resource resource)
{
    switch (resource) {
    case Resource::CredentialChecks:
    case Resource::InboundFrames:
    case Resource::InboundBytes:
    case Resource::ParseWork:
    case Resource::ServingTime:
    case Resource::NewConnections:
        return true;
    default:
        return false;
    }
}

const char* ClientLedger::nameOf(Resource resource)
{
    switch (resource) {
    case Resource::HttpConnections:
        return "http_connections";
    case Resource::RealtimeSockets:
        return "realtime_sockets";
    case Resource::Channels:
        return "channels";
    case Resource::CredentialChecks:
        return "credential_checks";
    case Resource::InboundFrames:
        return "inbound_frames";
    case Resource::InboundBytes:
        return "inbound_bytes";
    case Resource::QueuedBytes:
        return "queued_bytes";
    case Resource::BodyBytes:
        return "body_bytes";
    case Resource::ParseWork:
        return "parse_work";
    case Resource::ServingTime:
        return "serving_time";
    case Resource::NewConnections:
        return "new_connections";
    }
    return "";
}

qint64 ClientLedger::steadyMs()
{
    if (frozenMs != -1)
        return frozenMs;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 ClientLedger::currentSecond()
{
    if (frozenSecond != -1)
        return frozenSecond;
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 ClientLedger::current(const Count& count, Resource resource, qint64 now)
{
    return isRate(resource) && count.second != now ? 0 : count.held;
}

qint64 ClientLedger::users(size_t r, qint64 now) const { return current(m_users[r], Resource(r), now); }

void ClientLedger::book(Entry& entry, size_t r, qint64 amount, qint64 now)
{
    const Resource resource = Resource(r);
    Count& mine = entry.counts[r];
    const bool rate = isRate(resource);
    entry.active = ++m_tick;
    entry.activeMs = steadyMs();
    const bool wasUser = current(mine, resource, now) > 0;
    for (Count* count : {&mine, &m_totals[r]}) {
        if (rate && count->second != now)
            *count = Count{0, now};
        count->held += amount;
    }
    if (!wasUser && mine.held > 0) {
        Count& users = m_users[r];
        if (rate && users.second != now)
            users = Count{0, now};
        ++users.held;
    }
}

ClientLedger::Verdict ClientLedger::shareAtFullCap(const QHash<QString, Holder>& holders, const QString& key,
                                                   qint64 amount, qint64 cap, bool idleKnown)
{
    const qint64 mine = holders.value(key).held;
    const qint64 users = qint64(holders.size()) + (holders.contains(key) && mine > 0 ? 0 : 1)
        - (holders.contains(key) && mine <= 0 ? 1 : 0);
    const qint64 share = evenShare(cap, users);
    // Of the others, those holding the most: the least recently active.
    QString most;
    Holder top;
    for (auto it = holders.cbegin(); it != holders.cend(); ++it) {
        const Holder& h = it.value();
        if (it.key() == key || h.held <= 0)
            continue;
        if (most.isEmpty() || h.held > top.held || (h.held == top.held && h.lastActive < top.lastActive)) {
            most = it.key();
            top = h;
        }
    }
    Verdict verdict;
    if (mine + amount <= share) {
        // Within its even share: one above it gives way, or, when every
        // address is within, one of those holding the most (never one that
        // would then hold less than the taker).
        if (!most.isEmpty() && (top.held > share || top.held >= mine + amount))
            verdict.giveWay = most;
    } else {
        // Past its even share (more addresses than the cap's units: an even
        // share of none). A newcomer's first unit: of the addresses holding
        // the most, the least recently active gives way (where idleness is
        // known, an idle one: a unit just let in is not taken straight
        // back). An address that holds some is active as it asks: idle
        // units of addresses at or above their even share give way to it,
        // those of the addresses holding the most first, the least recently
        // active of them; one below its share keeps what it holds.
        QString idle;
        Holder idlest;
        for (auto it = holders.cbegin(); it != holders.cend(); ++it) {
            const Holder& h = it.value();
            if (it.key() == key || !h.idle || h.held < std::max(amount, share))
                continue;
            if (idle.isEmpty() || h.held > idlest.held
                || (h.held == idlest.held && h.lastActive < idlest.lastActive)) {
                idle = it.key();
                idlest = h;
            }
        }
        if (mine == 0 && !idleKnown && !most.isEmpty() && top.held >= amount)
            verdict.giveWay = most;
        else if (!idle.isEmpty())
            verdict.giveWay = idle;
        else
            verdict.refusal = Refusal::ProcessCap;
    }
    return verdict;
}

ClientLedger::Verdict ClientLedger::fullHeldCap(size_t r, const QString& key, qint64 amount, qint64 cap,
                                                qint64 idleForMs) const
{
    QHash<QString, Holder> holders;
    holders.reserve(m_entries.size());
    const qint64 idleBefore = steadyMs() - idleForMs;
    // Idle units are connections: a kept-alive connection that carries no
    // request is closed at no cost to its client, which opens another when
    // it has a request; sockets and channels wait for changes.
    const bool idleCounts = Resource(r) == Resource::HttpConnections;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        // Units asked of an address and not yet given back are not counted
        // again when the next one is named.
        const qint64 held = it->counts[r].held - (it.key() == key ? 0 : it->asked[r]);
        if (held > 0)
            holders.insert(it.key(), Holder{held, it->active, idleCounts && it->activeMs <= idleBefore});
    }
    return shareAtFullCap(holders, key, amount, cap, idleCounts);
}

void ClientLedger::noteAsking(const QString& key, size_t r, qint64 now)
{
    Recent& recent = m_recent[key];
    if (recent.asked[r] == now)
        return;
    recent.asked[r] = now;
    Count& askers = m_askers[r];
    if (askers.second != now) {
        m_askersBefore[r] = askers;
        askers = Count{0, now};
    }
    ++askers.held;
}

bool ClientLedger::neverServed(const QString& key, size_t r, qint64 now) const
{
    const auto recent = m_recent.constFind(key);
    return recent == m_recent.cend() || recent->served[r] < 0 || now - recent->served[r] >= kRecentSeconds;
}

qint64 ClientLedger::askersLately(size_t r, qint64 now) const
{
    const Count& before = m_askersBefore[r];
    return std::max(current(m_askers[r], Resource(r), now), before.second == now - 1 ? before.held : 0);
}

bool ClientLedger::contended(size_t r, qint64 amount, qint64 cap, qint64 now) const
{
    // More addresses asked this second, or the one before, than the cap
    // serves takes of this size a second.
    return askersLately(r, now) > std::max<qint64>(1, cap / std::max<qint64>(1, amount));
}

double ClientLedger::creditOf(const QString& key, size_t r, qint64 amount, qint64 cap, qint64 now)
{
    // Each address earns an even part of the cap every second (the cap over
    // the addresses asking lately), and keeps at most a few takes' worth.
    Recent& recent = m_recent[key];
    const double most = double(kCreditTakes * amount);
    if (recent.creditAt[r] < 0) {
        recent.credit[r] = most;
    } else if (now > recent.creditAt[r]) {
        const double earned = double(cap) / double(std::max<qint64>(1, askersLately(r, now)));
        recent.credit[r] = std::min(most, recent.credit[r] + earned * double(now - recent.creditAt[r]));
    }
    recent.creditAt[r] = now;
    return recent.credit[r];
}

bool ClientLedger::take(const QString& key, Resource resource, qint64 amount, Refusal* why)
{
    const size_t r = size_t(resource);
    const Limit bound = g_limits[r];
    const qint64 now = currentSecond();
    QString victim;
    {
        std::lock_guard lock(m_mutex);
        sweep(now);
        const auto entry = m_entries.constFind(key);
        const qint64 mine = entry == m_entries.cend() ? 0 : current(entry->counts[r], resource, now);
        const bool rate = isRate(resource);
        noteAsking(key, r, now);
        Refusal refusal = Refusal::None;
        bool spendsCredit = false;
        bool firstUnit = false;
        const qint64 total = current(m_totals[r], resource, now);
        if (mine + amount > bound.perAddress) {
            refusal = Refusal::AddressShare;
        } else if (rate && (spendsCredit = contended(r, amount, bound.process, now))) {
            // More addresses ask lately than the cap has units: the cap is
            // shared over time. Each address earns its even part of it a
            // second and is served while it has earned a take; a newcomer
            // starts with a few takes' worth. So one that takes every
            // second waits while those that have waited are served, below
            // the cap as well as at it; at the cap, no more than one take a
            // second beyond its even share, and never past twice the cap.
            // An address that has not used the rate for a while (its credit
            // is whole) comes before the bound of twice the cap.
            const qint64 share = evenShare(bound.process, users(r, now) + (mine == 0 ? 1 : 0));
            const double credit = creditOf(key, r, amount, bound.process, now);
            const bool rested = credit >= double(kCreditTakes * amount);
            if (credit < double(amount) || (total + amount > bound.process && mine > 0 && mine + amount > share)
                || (total + amount > 2 * bound.process && !rested))
                refusal = Refusal::ProcessCap;
        } else if (total + amount > bound.process) {
            // The cap is full: shared evenly by the addresses using it now,
            // this one included; past the even share, a newcomer still gets
            // its first unit (see the header).
            const bool withinTwice = total + amount <= 2 * bound.process;
            const qint64 share = evenShare(bound.process, users(r, now) + (mine == 0 ? 1 : 0));
            if (rate) {
                if (mine + amount > share && (mine > 0 || (!neverServed(key, r, now) && !withinTwice)))
                    refusal = Refusal::ProcessCap;
            } else {
                // A round: the seconds in which the cap can seat each
                // address asking for it once.
                const qint64 asking = std::max(users(r, now), askersLately(r, now));
                const qint64 round = (asking + bound.process) / std::max<qint64>(1, bound.process);
                // An address let in past its share within its last two
                // rounds comes after those that were not: it takes only a
                // unit idle for twice the idle time.
                const Recent recent = m_recent.value(key);
                // Past its even share an address that holds none is let in
                // once a round: one that was made to give way does not come
                // straight back for another's unit. (Known before the
                // holders are looked at: connections waiting for room ask
                // again and again.)
                const bool firstPastShare = mine == 0 && mine + amount > share;
                if (firstPastShare && !neverServed(key, r, now) && now - recent.served[r] < round) {
                    refusal = Refusal::ProcessCap;
                } else {
                    const bool servedLately =
                        mine == 0 && recent.firstUnit[r] >= 0 && now - recent.firstUnit[r] < 2 * round;
                    const Verdict verdict =
                        fullHeldCap(r, key, amount, bound.process, servedLately ? 2 * idleAfterMs : idleAfterMs);
                    refusal = verdict.refusal;
                    firstUnit = refusal == Refusal::None && firstPastShare;
                    // Past twice the cap, only what the even share allows.
                    if (refusal == Refusal::None && !withinTwice && mine + amount > share)
                        refusal = Refusal::ProcessCap;
                    if (refusal == Refusal::None)
                        victim = verdict.giveWay;
                }
            }
        }
        if (why)
            *why = refusal;
        if (refusal != Refusal::None)
            return false;
        book(m_entries[key], r, amount, now);
        if (firstUnit) {
            m_recent[key].served[r] = now;
            m_recent[key].firstUnit[r] = now;
        }
        if (rate) {
            Recent& recent = m_recent[key];
            recent.served[r] = now;
            if (spendsCredit)
                recent.credit[r] -= double(amount);
            else
                recent.creditAt[r] = -1; // uncontended: a full credit when contention starts
        }
        if (!victim.isEmpty()) {
            m_entries[victim].asked[r] += amount;
            ++m_asked;
            // The address that gives way starts its round now: once it holds
            // none, it is not let straight back in for another's unit (it
            // would come back at once and take the unit of the next idle
            // address, and so on, until no unit stayed idle long enough to
            // make room for an active address), but waits until every
            // address asking has had its turn.
            m_recent[victim].served[r] = now;
        }
    }
    if (!victim.isEmpty())
        askOwners(r, victim, 0, amount);
    return true;
}

int ClientLedger::addEvictor(Resource resource, Evictor evictor)
{
    std::lock_guard lock(m_evictorMutex);
    const int id = m_nextOwner++;
    m_owners[size_t(resource)].push_back(Owner{id, std::move(evictor)});
    return id;
}

void ClientLedger::removeEvictor(int id)
{
    std::lock_guard lock(m_evictorMutex);
    for (auto& owners : m_owners)
        std::erase_if(owners, [id](const Owner& owner) { return owner.id == id; });
}

void ClientLedger::askOwners(size_t r, const QString& key, size_t index, qint64 amount)
{
    {
        // Called under the lock, so an owner that has left (removeEvictor)
        // is never called; an evictor only posts to its own thread.
        std::lock_guard lock(m_evictorMutex);
        if (index < m_owners[r].size()) {
            m_owners[r][index].evictor(key,
                                       [this, r, key, index, amount] { askOwners(r, key, index + 1, amount); });
            return;
        }
    }
    // No owner had a unit of it that may give way: what was asked counts as
    // held again.
    std::lock_guard lock(m_mutex);
    const auto entry = m_entries.find(key);
    if (entry != m_entries.end())
        entry->asked[r] = std::max<qint64>(0, entry->asked[r] - amount);
}

qint64 ClientLedger::evictionsAsked() const
{
    std::lock_guard lock(m_mutex);
    return m_asked;
}

void ClientLedger::force(const QString& key, Resource resource, qint64 amount)
{
    const qint64 now = currentSecond();
    std::lock_guard lock(m_mutex);
    book(m_entries[key], size_t(resource), amount, now);
}

void ClientLedger::give(const QString& key, Resource resource, qint64 amount)
{
    if (isRate(resource) || amount == 0)
        return;
    const size_t r = size_t(resource);
    bool trim = false;
    {
        std::lock_guard lock(m_mutex);
        const auto entry = m_entries.find(key);
        if (entry == m_entries.end())
            return;
        m_peakHeld = std::max(m_peakHeld, connectionsHeld()); // the peak, before this give
        // Never more than was taken: a mistaken give cannot lend another
        // address room.
        Count& mine = entry->counts[r];
        const qint64 given = std::min(amount, mine.held);
        mine.held -= given;
        m_totals[r].held -= given;
        entry->asked[r] = std::max<qint64>(0, entry->asked[r] - given);
        if (given > 0 && mine.held == 0)
            --m_users[r].held;
        trim = burstPassed();
    }
    if (trim)
        giveBackMemory();
}

qint64 ClientLedger::connectionsHeld() const
{
    return m_totals[size_t(Resource::HttpConnections)].held + m_totals[size_t(Resource::RealtimeSockets)].held;
}

bool ClientLedger::burstPassed()
{
    const qint64 now = connectionsHeld();
    if (m_peakHeld < trimAfter || now > m_peakHeld / 4)
        return false;
    m_peakHeld = now;
    return true;
}

void ClientLedger::giveBackMemory()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_trims;
        m_entries.squeeze();
        m_recent.squeeze();
    }
#if defined(__GLIBC__)
    // The heap's free pages go back on a thread of their own, one trim at a
    // time: after many connections close together that takes long, and the
    // serving thread that gave the last one back goes on serving meanwhile.
    static std::atomic_bool trimming{false};
    if (trimming.exchange(true))
        return;
    std::thread([] {
        ::malloc_trim(0);
        trimming = false;
    }).detach();
#endif
}

qint64 ClientLedger::memoryTrims() const
{
    std::lock_guard lock(m_mutex);
    return m_trims;
}

qint64 ClientLedger::held(const QString& key, Resource resource) const
{
    std::lock_guard lock(m_mutex);
    const auto entry = m_entries.constFind(key);
    return entry == m_entries.cend() ? 0 : current(entry->counts[size_t(resource)], resource, currentSecond());
}

qint64 ClientLedger::total(Resource resource) const
{
    std::lock_guard lock(m_mutex);
    return current(m_totals[size_t(resource)], resource, currentSecond());
}

void ClientLedger::forgetRates()
{
    std::lock_guard lock(m_mutex);
    for (size_t r = 0; r < size_t(kResources); ++r) {
        if (!isRate(Resource(r)))
            continue;
        m_totals[r] = Count{};
        m_users[r] = Count{};
        m_askers[r] = Count{};
        m_askersBefore[r] = Count{};
        for (Entry& entry : m_entries)
            entry.counts[r] = Count{};
    }
    m_recent.clear();
}

void ClientLedger::sweep(qint64 now)
{
    // Once a second: addresses that hold nothing and counted nothing this
    // second are forgotten, and give-backs asked and not made are asked of
    // no one any more (the next take at the cap names its victim afresh).
    if (now == m_sweptSecond)
        return;
    m_sweptSecond = now;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        bool empty = true;
        for (int r = 0; r < kResources && empty; ++r)
            empty = current(it->counts[size_t(r)], Resource(r), now) == 0;
        it->asked.fill(0);
        it = empty ? m_entries.erase(it) : std::next(it);
    }
    // Who was served lately is kept a while, then forgotten (an address
    // forgotten is served as a newcomer); looked over every few seconds.
    if (now % 8 == 0) {
        for (auto it = m_recent.begin(); it != m_recent.end();) {
            qint64 last = -1;
            for (int r = 0; r < kResources; ++r)
                last = std::max({last, it->served[size_t(r)], it->asked[size_t(r)]});
            it = now - last >= kRecentSeconds ? m_recent.erase(it) : std::next(it);
        }
    }
}

ClientLedger::Hold& ClientLedger::Hold::operator=(Hold&& other) noexcept
{
    if (this != &other) {
        release();
        m_ledger = std::exchange(other.m_ledger, nullptr);
        m_key = std::move(other.m_key);
        m_resource = other.m_resource;
        m_amount = std::exchange(other.m_amount, 0);
    }
    return *this;
}

void ClientLedger::Hold::release()
{
    if (ClientLedger* ledger = std::exchange(m_ledger, nullptr))
        ledger->give(m_key, m_resource, std::exchange(m_amount, 0));
}

ClientLedger::Hold ClientLedger::hold(const QString& key, Resource resource, qint64 amount, Refusal* why)
{
    Hold held;
    if (!take(key, resource, amount, why))
        return held;
    held.m_ledger = this;
    held.m_key = key;
    held.m_resource = resource;
    held.m_amount = amount;
    return held;
}

bool ClientLedger::Window::add(qint64 amount, qint64 limit)
{
    const qint64 now = currentSecond();
    if (m_second != now) {
        m_second = now;
        m_count = 0;
    }
    if (m_count + amount > limit)
        return false;
    m_count += amount;
    return true;
}
