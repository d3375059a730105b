#include "rate_limiter.h"

#include <algorithm>

#include "identity.h"
#include "server_clock.h"
#include "store.h"

#include <QHostAddress>
#include <QStringList>

void RateLimiter::prune()
{
    // Every window that may still be counted started at most the longest
    // window's length ago.
    const qint64 before = serverclock::now().toSecsSinceEpoch() - kLongestWindowSeconds;
    m_store.exec(QStringLiteral("DELETE FROM rate_counters WHERE window_start < ?"),
                 {serverclock::iso(QDateTime::fromSecsSinceEpoch(before, Qt::UTC))});
}

bool RateLimiter::allow(const QString& bucket, int limit, int windowSeconds)
{
    if (!m_enabled)
        return true;
    return identity::countHit(m_store, stored(bucket), windowSeconds) <= limit;
}

int RateLimiter::count(const QString& bucket, int windowSeconds)
{
    if (!m_enabled)
        return 0;
    const qint64 now = serverclock::now().toSecsSinceEpoch();
    const QString window = serverclock::iso(QDateTime::fromSecsSinceEpoch(now - now % windowSeconds, Qt::UTC));
    QSqlQuery& q = m_store.exec(QStringLiteral("SELECT hits FROM rate_counters WHERE bucket = ? AND window_start = ?"),
                                {stored(bucket), window});
    const int hits = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return hits;
}

void RateLimiter::add(const QString& bucket, int windowSeconds, int delta)
{
    if (!m_enabled)
        return;
    identity::countHit(m_store, stored(bucket), windowSeconds, delta);
}

bool isTrustedProxy(const QHostAddress& peer, const QStringList& trustedProxies)
{
    return std::any_of(trustedProxies.begin(), trustedProxies.end(), [&](const QString& proxy) {
        return peer.isEqual(QHostAddress(proxy), QHostAddress::TolerantConversion);
    });
}

QString clientAddress(const QString& peer, const QByteArray& forwardedFor, const QStringList& trustedProxies)
{
    // An IPv4 address written as an IPv4-mapped IPv6 one (a dual-stack
    // socket's peer, or what a proxy forwards) is the IPv4 address.
    const auto plain = [](const QHostAddress& address) {
        bool mapped = false;
        const quint32 v4 = address.toIPv4Address(&mapped);
        return mapped && address.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress(v4).toString()
                                                                             : address.toString();
    };
    const QHostAddress peerAddress(peer);
    if (!isTrustedProxy(peerAddress, trustedProxies) || forwardedFor.trimmed().isEmpty())
        return peerAddress.isNull() ? peer : plain(peerAddress);
    // The proxy appends the address it saw; anything before it came from the client.
    const QString last = QString::fromLatin1(forwardedFor.split(',').last().trimmed());
    const QHostAddress forwarded(last);
    return forwarded.isNull() ? plain(peerAddress) : plain(forwarded);
}
