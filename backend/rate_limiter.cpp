#include "rate_limiter.h"

#include "server_clock.h"

#include <QHostAddress>
#include <QStringList>

namespace {

// Expired windows are dropped at most this often, and at once when the map
// grows past the cap.
constexpr qint64 kPruneSeconds = 10;
constexpr qsizetype kPruneAbove = 200000;

} // namespace

RateLimiter::Window& RateLimiter::current(const QString& bucket, int windowSeconds)
{
    const qint64 now = serverclock::now().toSecsSinceEpoch();
    if (now - m_lastPrune >= kPruneSeconds || m_windows.size() > kPruneAbove)
        prune(now);
    Window& w = m_windows[bucket];
    const qint64 start = now - now % windowSeconds;
    if (w.start != start) {
        w.start = start;
        w.end = start + windowSeconds;
        w.hits = 0;
    }
    return w;
}

void RateLimiter::prune(qint64 nowSecs)
{
    m_lastPrune = nowSecs;
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        if (it->end <= nowSecs)
            it = m_windows.erase(it);
        else
            ++it;
    }
}

bool RateLimiter::allow(const QString& bucket, int limit, int windowSeconds)
{
    if (!m_enabled)
        return true;
    Window& w = current(bucket, windowSeconds);
    ++w.hits;
    return w.hits <= limit;
}

int RateLimiter::count(const QString& bucket, int windowSeconds) const
{
    if (!m_enabled)
        return 0;
    const auto it = m_windows.constFind(bucket);
    const qint64 now = serverclock::now().toSecsSinceEpoch();
    if (it == m_windows.cend() || it->start != now - now % windowSeconds)
        return 0;
    return it->hits;
}

void RateLimiter::add(const QString& bucket, int windowSeconds, int delta)
{
    if (!m_enabled)
        return;
    current(bucket, windowSeconds).hits += delta;
}

QString clientAddress(const QString& peer, const QByteArray& forwardedFor, const QStringList& trustedProxies)
{
    const QHostAddress peerAddress(peer);
    bool trusted = false;
    for (const QString& proxy : trustedProxies) {
        if (peerAddress.isEqual(QHostAddress(proxy), QHostAddress::TolerantConversion))
            trusted = true;
    }
    if (!trusted || forwardedFor.trimmed().isEmpty())
        return peerAddress.isNull() ? peer : peerAddress.toString();
    // The proxy appends the address it saw; anything before it came from the client.
    const QString last = QString::fromLatin1(forwardedFor.split(',').last().trimmed());
    const QHostAddress forwarded(last);
    return forwarded.isNull() ? peerAddress.toString() : forwarded.toString();
}
