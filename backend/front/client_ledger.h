#pragma once
// What each client may cost one server process, in one place. Every resource
// a client can make the process spend is counted against the client's
// address: an IPv4 address whole, an IPv6 address by its /64 (one host is
// given a /64 or more, and could take as many addresses in it as it likes),
// so `keyOf` is what every count is booked under.
//
// Each resource has a share one address may hold and a cap for the whole
// process (`limit`, static knobs tests lower). There is one ledger per
// process (`process()`), shared by every serving thread and by the HTTP
// front and the realtime hub alike, so a bound holds for the process however
// its threads split the clients; it is thread-safe.
//
// Two kinds of resource:
// - held ones (sockets, channels, queued and in-flight bytes) are taken and
//   given back, most simply through a `Hold`, which gives back what it holds
//   when it goes;
// - rates (credential checks, inbound frames and bytes, parse work, serving
//   time) are counted per second: a take counts in the current second's
//   window and is never given back; the window starts again each second.
// A take that would pass the address's share or the process's cap takes
// nothing and says which it would have passed.
#include <QHash>
#include <QString>
#include <array>
#include <mutex>

class ClientLedger {
public:
    enum class Resource {
        HttpConnections, // open HTTP connections
        RealtimeSockets, // open realtime sockets
        Channels, // realtime subscriptions
        CredentialChecks, // per second: credentials looked up for a client (realtime joins)
        InboundFrames, // per second: realtime frames read
        InboundBytes, // per second: realtime frame bytes read
        QueuedBytes, // bytes waiting to be sent to a client
        BodyBytes, // request bodies in flight: their declared lengths
        ParseWork, // per second: body bytes parsed
        ServingTime, // per second: microseconds a serving thread spent on the client's requests
    };
    static constexpr int kResources = int(Resource::ServingTime) + 1;

    struct Limit {
        qint64 perAddress = 0; // one address's share
        qint64 process = 0; // the whole process's cap
    };
    enum class Refusal {
        None,
        AddressShare, // the address holds its share
        ProcessCap, // the process is at its cap
    };

    // The ledger of this process.
    static ClientLedger& process();
    // What an address is counted under: an IPv4 address (also one written as
    // an IPv4-mapped IPv6 address) as it is, an IPv6 address as its /64
    // ("2001:db8:1:2::/64"); anything else as given.
    static QString keyOf(const QString& address);
    // The bounds of a resource (a knob: tests lower a field).
    static Limit& limit(Resource resource);
    static bool isRate(Resource resource);
    static const char* nameOf(Resource resource);

    // Takes `amount` of a resource for the address key; nothing is taken when
    // that would pass the address's share or the process's cap.
    bool take(const QString& key, Resource resource, qint64 amount = 1, Refusal* why = nullptr);
    // Gives back what a take of a held resource took (rates: nothing to do).
    void give(const QString& key, Resource resource, qint64 amount = 1);
    // Books `amount` whatever the bounds: for what is spent already (bytes
    // queued to a socket the client must still get).
    void force(const QString& key, Resource resource, qint64 amount);

    // What the address holds (rates: in the current second), and the process.
    qint64 held(const QString& key, Resource resource) const;
    qint64 total(Resource resource) const;

    // A held amount, given back when the Hold goes (or on `release`).
    class Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept { *this = std::move(other); }
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() { release(); }
        explicit operator bool() const { return m_ledger != nullptr; }
        void release();

    private:
        friend class ClientLedger;
        ClientLedger* m_ledger = nullptr;
        QString m_key;
        Resource m_resource = Resource::HttpConnections;
        qint64 m_amount = 0;
    };
    // A Hold of `amount`, empty (false) when the take is refused.
    Hold hold(const QString& key, Resource resource, qint64 amount = 1, Refusal* why = nullptr);

    // A per-second count of one socket or connection, for bounds below the
    // address's share (frames of one socket); not thread-safe: one owner.
    class Window {
    public:
        // Counts `amount` in the current second; false (nothing counted) when
        // that would pass `limit`.
        bool add(qint64 amount, qint64 limit);

    private:
        qint64 m_second = -1;
        qint64 m_count = 0;
    };

    // The current second of the rate windows.
    static qint64 currentSecond();

private:
    struct Count {
        qint64 held = 0; // a held resource's amount, or a rate's count in `second`
        qint64 second = -1; // rates: the second `held` counts
    };
    struct Entry {
        std::array<Count, kResources> counts{};
    };
    // A rate's count in `now` (the window starts again each second).
    static qint64 current(const Count& count, Resource resource, qint64 now);
    void sweep(qint64 now);

    mutable std::mutex m_mutex;
    QHash<QString, Entry> m_entries;
    std::array<Count, kResources> m_totals{};
    qint64 m_sweptSecond = -1;
};
