#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Pictures fetched from web addresses: code images of the organisation's list
// (painted, saved, put into reports) and house-ad icons.
//
// Rules every fetch follows: only http and https addresses with a host are
// requested (a file:, qrc: or data: address is never read); only a 2xx reply
// whose body decodes as an image counts, so an error page is never saved or
// embedded; a fetch ends after `timeout`; a body over kMaxBodyBytes is
// refused. One request per address is in flight at a time (callers share it),
// at most kMaxInFlight at once (the rest wait their turn). Decoded pictures
// are cached by address, the least recently used dropped past `cacheBytes`;
// an address that failed rests for `failureRest` before it is asked again.
class NetworkImageLoader : public QObject {
    Q_OBJECT
public:
    using Limit = std::chrono::milliseconds;
    static inline Limit timeout{20000};
    static inline Limit failureRest{60000};
    static inline qint64 cacheBytes = 32LL * 1024 * 1024;
    static constexpr qint64 kMaxBodyBytes = 16LL * 1024 * 1024;
    static constexpr int kMaxInFlight = 4;

    static NetworkImageLoader& instance();

    // http or https with a host.
    static bool isFetchable(const QString& url);

    // The bytes of the picture at the address (as served), or none.
    QCoro::Task<std::optional<QByteArray>> fetchBytes(QString url);

    // The cached picture of an address, null when not cached. Counts as a use.
    QImage cached(const QString& url);
    bool hasFailed(const QString& url) const;
    // Starts fetching the picture unless it is cached, resting after a
    // failure or already on its way; imageReady tells when it is done.
    void request(const QString& url);

    // Empties the cache, the failure list and the queue (tests).
    void reset();
    // Requests sent to the network so far (tests count them).
    int requestCount() const { return m_requestCount; }
    qint64 cachedBytes() const { return m_cachedBytes; }
    int cachedCount() const { return int(m_cache.size()); }
    int inFlightCount() const { return m_inFlight; }
    int queuedCount() const { return int(m_queue.size()); }

Q_SIGNALS:
    // A fetch for the address ended (`ok` when a picture is now cached).
    void imageReady(const QString& url, bool ok);

private:
    struct Fetch; // one address's request, shared by every caller waiting on it
    struct CacheEntry {
        QImage image;
        QByteArray bytes;
        qint64 cost = 0;
        quint64 used = 0;
    };

    NetworkImageLoader() = default;
    std::shared_ptr<Fetch> fetchFor(const QString& url);
    void pump();
    QCoro::Task<> run(std::shared_ptr<Fetch> fetch);
    void store(const QString& url, QImage image, QByteArray bytes);
    void evict();

    QHash<QString, std::shared_ptr<Fetch>> m_fetches; // waiting or in flight
    QList<std::shared_ptr<Fetch>> m_queue;
    int m_inFlight = 0;
    QHash<QString, CacheEntry> m_cache;
    qint64 m_cachedBytes = 0;
    quint64 m_useClock = 0;
    QHash<QString, QDateTime> m_failedAt;
    int m_requestCount = 0;
    quint64 m_generation = 0;
};
