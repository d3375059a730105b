#pragma once
// Per-client-address limits (sign-ups, guesses, scans, mails): fixed-window
// counters kept in the database's "rate_counters" beside the other limits, so
// that every server process of one database counts against the same figure.
// Address buckets carry the prefix "addr:" ("addr:scan:<address>:<code>",
// "addr:auth_address:<address>", …). A count belongs to the request's
// transaction: it holds once the request commits.
//
// The server runs it with the limits on; `--rate-limits off` lifts them for
// load tests and test fixtures that make many organisations from one address.
#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>

class Store;

class RateLimiter {
public:
    explicit RateLimiter(Store& store, bool enabled = true)
        : m_store(store)
        , m_enabled(enabled)
    {
    }
    bool enabled() const { return m_enabled; }

    // Counts one hit of `bucket` in the current window of `windowSeconds` and
    // tells whether the count stays within `limit`. Always true when off.
    bool allow(const QString& bucket, int limit, int windowSeconds);
    // The hits of the current window, without counting one (0 when off).
    int count(const QString& bucket, int windowSeconds);
    // Adds to the current window's count (for outcomes known only later,
    // such as a wrong password).
    void add(const QString& bucket, int windowSeconds, int delta = 1);

    // Drops the counters of windows that ended (every counter of
    // "rate_counters", the others' too). The server calls it now and then,
    // outside any request's transaction.
    void prune();
    // The longest window any counter of "rate_counters" uses.
    static constexpr int kLongestWindowSeconds = 3600;

private:
    static QString stored(const QString& bucket) { return QStringLiteral("addr:") + bucket; }

    Store& m_store;
    bool m_enabled;
};

// Whether the socket's peer is one of the listed proxies.
bool isTrustedProxy(const QHostAddress& peer, const QStringList& trustedProxies);

// The client address of a request: the socket's peer, or, when the peer is a
// listed proxy, the address the proxy put last into X-Forwarded-For; an
// IPv4-mapped IPv6 address ("::ffff:a.b.c.d") as its IPv4 address. Every
// client address of the server is derived here.
QString clientAddress(const QString& peer, const QByteArray& forwardedFor, const QStringList& trustedProxies);
