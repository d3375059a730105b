#pragma once
// Per-client-address limits of one server process, kept in memory: a fixed
// window counter per bucket ("scan:<address>:<code>", "auth_wrong:<address>",
// …). Limits that must hold across processes (per organisation, device or
// e-mail) stay in the database's "rate_counters".
//
// The server runs it with the limits on; `--rate-limits off` lifts them for
// load tests and test fixtures that make many organisations from one address.
#include <QHash>
#include <QString>

class RateLimiter {
public:
    explicit RateLimiter(bool enabled = true)
        : m_enabled(enabled)
    {
    }
    bool enabled() const { return m_enabled; }

    // Counts one hit of `bucket` in the current window of `windowSeconds` and
    // tells whether the count stays within `limit`. Always true when off.
    bool allow(const QString& bucket, int limit, int windowSeconds);
    // The hits of the current window, without counting one (0 when off).
    int count(const QString& bucket, int windowSeconds) const;
    // Adds to the current window's count (for outcomes known only later,
    // such as a wrong password).
    void add(const QString& bucket, int windowSeconds, int delta = 1);

private:
    struct Window {
        qint64 start = 0; // seconds since the epoch
        qint64 end = 0;
        int hits = 0;
    };
    Window& current(const QString& bucket, int windowSeconds);
    void prune(qint64 nowSecs);

    bool m_enabled;
    QHash<QString, Window> m_windows;
    qint64 m_lastPrune = 0;
};

// The client address of a request: the socket's peer, or, when the peer is a
// listed proxy, the address the proxy put last into X-Forwarded-For.
QString clientAddress(const QString& peer, const QByteArray& forwardedFor, const QStringList& trustedProxies);
