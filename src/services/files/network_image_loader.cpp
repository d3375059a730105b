/*
 * Fetches pictures over HTTP for the single shared loader, sharing one request per address,
 * capping how many run at once, and caching what decodes. request and fetchBytes both go through
 * fetchFor, which returns the Fetch already registered for an address or queues a new one. pump
 * starts queued fetches, and run awaits the reply, decodes it, then either caches it or records
 * the failure, and finishes the Fetch's promise so every waiter resumes. A generation counter,
 * raised by reset, lets fetches begun before a reset finish for their callers without touching the
 * newer state.
 */
#include "services/files/network_image_loader.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QFuture>
#include <QImageReader>
#include <QPromise>
#include <QUrl>

#include "core/http_client.h"
#include "core/log.h"

// Held by m_fetches, the queue, run and every waiting caller at once; `finished` is taken from
// `done` once, so a caller can await a copy even after the Fetch leaves m_fetches.
struct NetworkImageLoader::Fetch {
    QString url;
    quint64 generation = 0;
    std::optional<QByteArray> bytes; // set when the fetch gave a picture
    QPromise<void> done;
    QFuture<void> finished;
};

namespace {

// The picture in a body, or a null image when it holds none.
QImage decodePicture(const QByteArray& body)
{
    QBuffer buffer;
    buffer.setData(body);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    // A buffer gives no file name, so the format is found from the bytes themselves; an empty or
    // unreadable body yields a null image.
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

} // namespace

NetworkImageLoader& NetworkImageLoader::instance()
{
    // Created on first use and never deleted, so the reference stays valid until the process ends.
    static NetworkImageLoader* loader = new NetworkImageLoader();
    return *loader;
}

bool NetworkImageLoader::isFetchable(const QString& url)
{
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    const QString scheme = parsed.scheme();
    return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
        || scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

bool NetworkImageLoader::hasFailed(const QString& url) const
{
    if (!isFetchable(url))
        return true;
    const auto it = m_failedAt.constFind(url);
    // With failureRest at 60000 ms, a failure 59 s ago still blocks the address and one 60 s ago
    // does not; the entry stays in m_failedAt until a success or reset.
    return it != m_failedAt.constEnd() && it->msecsTo(QDateTime::currentDateTimeUtc()) < qint64(failureRest.count());
}

QImage NetworkImageLoader::cached(const QString& url)
{
    auto it = m_cache.find(url);
    if (it == m_cache.end())
        return {};
    // Raising the use stamp marks this entry most recent, so evict drops it last.
    it->used = ++m_useClock;
    return it->image;
}

void NetworkImageLoader::request(const QString& url)
{
    // An address already on its way is not skipped here; fetchFor hands back its existing Fetch
    // instead of starting a second request.
    if (m_cache.contains(url) || hasFailed(url))
        return;
    fetchFor(url);
}

QCoro::Task<std::optional<QByteArray>> NetworkImageLoader::fetchBytes(QString url)
{
    // Copies first: a member named in co_return is moved from by GCC 12,
    // which would empty what the cache and the other callers hold.
    if (auto it = m_cache.find(url); it != m_cache.end()) {
        it->used = ++m_useClock;
        const std::optional<QByteArray> kept = it->bytes;
        co_return kept;
    }
    if (hasFailed(url))
        co_return std::nullopt;
    std::shared_ptr<Fetch> fetch = fetchFor(url);
    // The coroutine's shared_ptr keeps the Fetch alive across the wait; bytes are set only on
    // success, so a failed fetch, or one cleared from the queue by reset, answers none.
    QFuture<void> finished = fetch->finished;
    co_await finished;
    const std::optional<QByteArray> shared = fetch->bytes;
    co_return shared;
}

std::shared_ptr<NetworkImageLoader::Fetch> NetworkImageLoader::fetchFor(const QString& url)
{
    if (auto it = m_fetches.constFind(url); it != m_fetches.constEnd())
        return *it;
    auto fetch = std::make_shared<Fetch>();
    fetch->url = url;
    fetch->generation = m_generation;
    fetch->finished = fetch->done.future();
    // The promise is finished either in run or in reset; a caller awaiting `finished` resumes only
    // then.
    fetch->done.start();
    m_fetches.insert(url, fetch);
    m_queue.append(fetch);
    pump();
    return fetch;
}

void NetworkImageLoader::pump()
{
    // With kMaxInFlight at 4 and four running, a fifth fetch waits in m_queue until a run ends and
    // calls pump again.
    while (m_inFlight < kMaxInFlight && !m_queue.isEmpty()) {
        ++m_inFlight;
        // The run task is not awaited; it reports through the Fetch and imageReady.
        run(m_queue.takeFirst());
    }
}

QCoro::Task<> NetworkImageLoader::run(std::shared_ptr<Fetch> fetch)
{
    ++m_requestCount;
    QCoro::Task<HttpResponse> getting = HttpClient::get(QUrl(fetch->url), {}, timeout);
    const HttpResponse response = co_await std::move(getting);
    QImage image;
    // A non-2xx reply or a body over kMaxBodyBytes is never decoded, so it counts as a failure.
    const bool ok2xx = response.hasReply() && response.status >= 200 && response.status < 300;
    if (ok2xx && response.body.size() <= kMaxBodyBytes)
        image = decodePicture(response.body);
    const bool ok = !image.isNull();
    // After a reset the generations differ: a stale run leaves m_inFlight (already zeroed) alone
    // and cannot remove a newer Fetch for the same address from m_fetches.
    const bool current = fetch->generation == m_generation;
    if (current) {
        m_fetches.remove(fetch->url);
        --m_inFlight;
        if (ok) {
            m_failedAt.remove(fetch->url);
            store(fetch->url, image, response.body);
        } else {
            qCWarning(lcBackendClient) << "picture not fetched, status" << response.status
                                       << (response.timedOut ? "(time limit)" : "");
            m_failedAt.insert(fetch->url, QDateTime::currentDateTimeUtc());
        }
    }
    // Waiters of a stale fetch still receive its bytes, even though nothing is cached.
    if (ok)
        fetch->bytes = response.body;
    fetch->done.finish();
    if (current) {
        Q_EMIT imageReady(fetch->url, ok);
        // Called after m_inFlight was lowered, so the next queued fetch can take the freed place.
        pump();
    }
}

void NetworkImageLoader::store(const QString& url, QImage image, QByteArray bytes)
{
    // Subtracting the replaced entry's cost keeps m_cachedBytes equal to the sum of all entries'
    // costs.
    if (auto old = m_cache.constFind(url); old != m_cache.constEnd())
        m_cachedBytes -= old->cost;
    CacheEntry entry;
    // A 100×100 ARGB32 image is 40000 bytes; with a 5000-byte body the cost is 45000.
    entry.cost = image.sizeInBytes() + bytes.size();
    entry.image = std::move(image);
    entry.bytes = std::move(bytes);
    entry.used = ++m_useClock;
    m_cachedBytes += entry.cost;
    m_cache.insert(url, std::move(entry));
    evict();
}

void NetworkImageLoader::evict()
{
    // At least one entry is always kept, so a single picture larger than cacheBytes stays cached;
    // the oldest is found by a full scan of the use stamps.
    while (m_cachedBytes > cacheBytes && m_cache.size() > 1) {
        auto oldest = m_cache.begin();
        for (auto it = m_cache.begin(); it != m_cache.end(); ++it)
            if (it->used < oldest->used)
                oldest = it;
        m_cachedBytes -= oldest->cost;
        m_cache.erase(oldest);
    }
}

void NetworkImageLoader::reset()
{
    // Fetches on their way finish for their callers but no longer touch the state.
    ++m_generation;
    m_fetches.clear();
    // Queued fetches never started, so they are finished here with no bytes; fetches already in
    // flight finish later in run.
    for (const std::shared_ptr<Fetch>& waiting : std::exchange(m_queue, {}))
        waiting->done.finish();
    // Zeroed because runs from the old generation no longer lower it.
    m_inFlight = 0;
    m_cache.clear();
    m_cachedBytes = 0;
    m_failedAt.clear();
    m_requestCount = 0;
}
