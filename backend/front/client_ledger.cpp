#include "front/client_ledger.h"

#include <QHostAddress>
#include <algorithm>
#include <chrono>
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
    // thread an address, one thread for the process (the server sets the
    // cap to its threads).
    {250000, 1000000},
}};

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
    }
    return "";
}

qint64 ClientLedger::currentSecond()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 ClientLedger::current(const Count& count, Resource resource, qint64 now)
{
    return isRate(resource) && count.second != now ? 0 : count.held;
}

bool ClientLedger::take(const QString& key, Resource resource, qint64 amount, Refusal* why)
{
    const size_t r = size_t(resource);
    const Limit bound = g_limits[r];
    const qint64 now = currentSecond();
    std::lock_guard lock(m_mutex);
    sweep(now);
    const auto entry = m_entries.constFind(key);
    const qint64 mine = entry == m_entries.cend() ? 0 : current(entry->counts[r], resource, now);
    Refusal refusal = Refusal::None;
    if (mine + amount > bound.perAddress)
        refusal = Refusal::AddressShare;
    else if (current(m_totals[r], resource, now) + amount > bound.process)
        refusal = Refusal::ProcessCap;
    if (why)
        *why = refusal;
    if (refusal != Refusal::None)
        return false;
    for (Count* count : {&m_entries[key].counts[r], &m_totals[r]}) {
        if (isRate(resource) && count->second != now)
            *count = Count{0, now};
        count->held += amount;
    }
    return true;
}

void ClientLedger::force(const QString& key, Resource resource, qint64 amount)
{
    const size_t r = size_t(resource);
    const qint64 now = currentSecond();
    std::lock_guard lock(m_mutex);
    for (Count* count : {&m_entries[key].counts[r], &m_totals[r]}) {
        if (isRate(resource) && count->second != now)
            *count = Count{0, now};
        count->held += amount;
    }
}

void ClientLedger::give(const QString& key, Resource resource, qint64 amount)
{
    if (isRate(resource) || amount == 0)
        return;
    const size_t r = size_t(resource);
    std::lock_guard lock(m_mutex);
    const auto entry = m_entries.find(key);
    if (entry == m_entries.end())
        return;
    // Never more than was taken: a mistaken give cannot lend another
    // address room.
    const qint64 given = std::min(amount, entry->counts[r].held);
    entry->counts[r].held -= given;
    m_totals[r].held -= given;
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

void ClientLedger::sweep(qint64 now)
{
    // Once a second: addresses that hold nothing and counted nothing this
    // second are forgotten.
    if (now == m_sweptSecond)
        return;
    m_sweptSecond = now;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        bool empty = true;
        for (int r = 0; r < kResources && empty; ++r)
            empty = current(it->counts[size_t(r)], Resource(r), now) == 0;
        it = empty ? m_entries.erase(it) : std::next(it);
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
