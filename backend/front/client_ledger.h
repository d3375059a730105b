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
// A take that would pass the address's share takes nothing.
//
// At a full process cap the ledger shares max-min fairly, not first come
// first served: the cap is divided evenly among the addresses using the
// resource now (`evenShare`: the cap over the addresses that hold some, or
// that counted some this second, the taker included). An address whose take
// keeps it within its even share is still admitted; one that would pass it
// is refused (`Refusal::ProcessCap`, which a client reads as the server's
// state, "server_busy", never as its own excess). For a held resource, the
// ledger then names the address furthest above its even share and asks the
// resource's owners (`addEvictor`) to give back one unit of it: its least
// recently active idle connection, its newest socket or channel, its largest
// backlog, its slowest body. A rate admitted past the cap needs no victim:
// the window starts again within the second. So a client within its even
// share is never refused because others filled the process.
//
// When more addresses use a cap than it has units, the even share is none,
// and the rules above would leave every newcomer out; so a newcomer gets its
// first unit (a connection as soon as another has been idle a while):
// - a held resource: an address that holds none of it is let in (once a
//   round, counted from its last first unit or from when it last gave one
//   way, so one made to give way does not come straight back), and of
//   the addresses holding the most, the least recently active gives a unit
//   back (for connections, only one idle for `idleAfterMs`: its least
//   recently active idle connection); one that holds some is let
//   in when an address at or above its even share whose connections have
//   all been idle for `idleAfterMs` gives one back. Connections are served least recently
//   served first too: an address let in past its share within its last two
//   rounds takes only a unit idle for twice as long, so the units idle
//   between the two are left to addresses not served lately (a new client,
//   an active client's further connection, one whose connection closed a
//   while after it was let in), however fast those served lately come back;
// - a rate is shared over time, least recently served first: when more
//   addresses asked for it this second or the last than the cap serves takes
//   a second, each address earns an even part of the cap a second (the cap
//   over those addresses) and is served while it has earned a take, below
//   the cap as well as at it; it keeps at most a few takes' worth, and one
//   never served (or not for a minute) starts with that much. So those who
//   take every second wait their turn while those who have waited are
//   served, and the first comers of each second do not set the share.
// (Amounts pass the cap only by these admissions, bounded at twice the cap
// for all but an address's first unit.) `shareAtFullCap` is the held rule, for
// any owner that keeps a cap of its own (a serving thread's connections).

#include <QHash>
#include <QString>
#include <algorithm>
#include <array>
#include <functional>
#include <mutex>
#include <vector>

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
        NewConnections, // per second: connections accepted
    };
    static constexpr int kResources = int(Resource::NewConnections) + 1;

    struct Limit {
        qint64 perAddress = 0; // one address's share
        qint64 process = 0; // the whole process's cap
    };
    enum class Refusal {
        None,
        AddressShare, // the address holds its share
        ProcessCap, // the process is at its cap and the address at its even share of it
    };

    // An address none of whose units has been active for this long holds
    // them idle: at a full held cap they give way to an active address that
    // asks for another (a knob).
    static inline qint64 idleAfterMs = 1000;
    // The seconds a credential check the process has no room for this
    // second (a full cap, the address past its even share) waits at most for
    // the next second's turn before it is refused "server_busy": an upload's
    // lead and a realtime join alike (a knob).
    static inline int busyWaitSeconds = 3;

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

    // The even share of a cap among `users` addresses.
    static qint64 evenShare(qint64 cap, qint64 users) { return cap / std::max<qint64>(1, users); }

    // The fair rule at a full cap of a held resource (see above), over what
    // each address holds and when it was last active (a larger number is
    // more recent): whether `key` may take `amount` more, and the address
    // that gives a unit back for it (empty: none).
    struct Holder {
        qint64 held = 0;
        qint64 lastActive = 0;
        bool idle = false; // nothing of it has been active for `idleAfterMs`
    };
    struct Verdict {
        Refusal refusal = Refusal::None;
        QString giveWay;
    };
    // `idleKnown`: the holders' `idle` is known, and past the even share
    // only idle units give way.
    static Verdict shareAtFullCap(const QHash<QString, Holder>& holders, const QString& key, qint64 amount,
                                  qint64 cap, bool idleKnown = false);

    // Takes `amount` of a resource for the address key; nothing is taken when
    // that would pass the address's share, or the process's cap and the
    // address's even share of it (see above: at the cap, a held resource's
    // owners are asked to give back a unit of the address furthest above).
    bool take(const QString& key, Resource resource, qint64 amount = 1, Refusal* why = nullptr);

    // Who gives back a unit of a held resource at a full cap. Called on the
    // thread of the take that found the cap full, with the key of the
    // address furthest above its even share; it must not block: an owner
    // posts to its own thread, and there gives back one unit of that key
    // (ends one connection, socket, channel, backlog or body of it) when it
    // holds one, or calls `next` to ask the resource's next owner. Each
    // serving thread's front and hub register theirs.
    using Evictor = std::function<void(const QString& key, std::function<void()> next)>;
    int addEvictor(Resource resource, Evictor evictor);
    void removeEvictor(int id);
    // Give-backs asked of owners so far (for tests and diagnostics).
    qint64 evictionsAsked() const;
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

    // The current second of the rate windows, and the steady clock in
    // milliseconds that idleness is measured by.
    static qint64 currentSecond();
    static qint64 steadyMs();
    // Tests: when set (not -1), the second every rate window counts in, so a
    // test of a rate's cap never straddles two seconds; and the steady
    // clock's reading, so a test says how long units have been idle.
    static inline qint64 frozenSecond = -1;
    static inline qint64 frozenMs = -1;
    // Tests: starts every rate's window afresh, so that a server started
    // in a process where an earlier one ran begins with nothing counted in
    // this second (held resources stay as they are: they are given back).
    void forgetRates();

    // Memory given back after a burst: once the connections and sockets the
    // process holds fall to a quarter of a peak of at least `trimAfter`, the
    // heap's free pages go back to the system (glibc's malloc_trim) and the
    // ledger's own table is squeezed. A knob tests lower; `memoryTrims`
    // counts the times.
    static inline qint64 trimAfter = 1024;
    qint64 memoryTrims() const;

private:
    struct Count {
        qint64 held = 0; // a held resource's amount, or a rate's count in `second`
        qint64 second = -1; // rates: the second `held` counts
    };
    struct Entry {
        std::array<Count, kResources> counts{};
        // Units owners were asked to give back and have not yet: not counted
        // again when the next victim is named.
        std::array<qint64, kResources> asked{};
        qint64 active = 0; // the ledger's tick at its last booking
        qint64 activeMs = 0; // and the steady clock's milliseconds
    };
    // When an address last was served a rate and last asked for it (the
    // second), kept a while after its entry has gone.
    struct Recent {
        std::array<qint64, kResources> served;
        std::array<qint64, kResources> firstUnit; // when it was last let in past its share
        std::array<qint64, kResources> asked;
        // What the address has earned of a contended rate, and when.
        std::array<double, kResources> credit;
        std::array<qint64, kResources> creditAt;
        Recent()
        {
            served.fill(-1);
            firstUnit.fill(-1);
            asked.fill(-1);
            credit.fill(0);
            creditAt.fill(-1);
        }
    };
    // Rates shared over time (the lock is held): the addresses that asked
    // this second or the one before; whether they outnumber the takes of
    // `amount` the cap serves a second; and what the address has earned.
    qint64 askersLately(size_t r, qint64 now) const;
    bool contended(size_t r, qint64 amount, qint64 cap, qint64 now) const;
    double creditOf(const QString& key, size_t r, qint64 amount, qint64 cap, qint64 now);
    bool neverServed(const QString& key, size_t r, qint64 now) const;
    // Notes that the address asks for rate `r` this second (the lock is held).
    void noteAsking(const QString& key, size_t r, qint64 now);
    // A rate's count in `now` (the window starts again each second).
    static qint64 current(const Count& count, Resource resource, qint64 now);
    // Books `amount` for the key (and the process), counting a new user of
    // the resource; the lock is held.
    void book(Entry& entry, size_t r, qint64 amount, qint64 now);
    // The addresses using a resource now; the lock is held.
    qint64 users(size_t r, qint64 now) const;
    // The fair rule at a full held cap over this ledger's entries (the lock
    // is held); for connections, an address is idle when none of its units
    // has been active for `idleForMs`.
    Verdict fullHeldCap(size_t r, const QString& key, qint64 amount, qint64 cap, qint64 idleForMs) const;
    // Asks the resource's owners, from the `index`th on, for `amount` of
    // `key`; when none gives it, it is no longer counted as asked.
    void askOwners(size_t r, const QString& key, size_t index, qint64 amount);
    void sweep(qint64 now);
    // After a give: whether a burst has passed (memory to give back); the
    // lock is held.
    bool burstPassed();
    qint64 connectionsHeld() const;
    void giveBackMemory();

    mutable std::mutex m_mutex;
    QHash<QString, Entry> m_entries;
    std::array<Count, kResources> m_totals{};
    std::array<Count, kResources> m_users{}; // addresses holding, or counting this second
    QHash<QString, Recent> m_recent; // rates: who was served and who asked, lately
    std::array<Count, kResources> m_askers{}; // rates: addresses asking this second
    std::array<Count, kResources> m_askersBefore{}; // and in the second before it
    qint64 m_tick = 0;
    qint64 m_sweptSecond = -1;
    qint64 m_peakHeld = 0; // connections and sockets at the last peak
    qint64 m_trims = 0;
    qint64 m_asked = 0;

    mutable std::recursive_mutex m_evictorMutex;
    struct Owner {
        int id = 0;
        Evictor evictor;
    };
    std::array<std::vector<Owner>, kResources> m_owners;
    int m_nextOwner = 1;
};
