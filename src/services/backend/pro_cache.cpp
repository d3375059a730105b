/*
 * Holds each cached value as a std::any with the time it was stored, in one process-wide hash
 * shared by all ProCache statics; times come from a replaceable clock.
 */
#include "services/backend/pro_cache.h"

#include <QHash>

namespace {

struct Entry {
    std::any value;
    QDateTime storedAt;
};

QHash<QString, Entry>& store()
{
    static QHash<QString, Entry> entries;
    return entries;
}

ProCache::Clock& clockSlot()
{
    static ProCache::Clock c;
    return c;
}

// A null clock falls back to local wall time.
QDateTime now() { return clockSlot() ? clockSlot()() : QDateTime::currentDateTime(); }

} // namespace

void ProCache::putAny(const QString& key, std::any value) { store().insert(key, Entry{std::move(value), now()}); }

bool ProCache::replaceAny(const QString& key, std::any value)
{
    auto it = store().find(key);
    if (it == store().end())
        return false;
    it->value = std::move(value);
    return true;
}

const std::any* ProCache::find(const QString& key)
{
    auto it = store().constFind(key);
    return it == store().constEnd() ? nullptr : &it->value;
}

bool ProCache::isFresh(const QString& key)
{
    auto it = store().constFind(key);
    if (it == store().constEnd())
        return false;
    // Stored at 10:00:00, the entry is fresh at 10:02:59 (179000 ms) and stale from 10:03:00
    // (180000 ms, not less than kFreshMs).
    return it->storedAt.msecsTo(now()) < kFreshMs;
}

void ProCache::remove(const QString& key) { store().remove(key); }

void ProCache::clear() { store().clear(); }

void ProCache::setClockForTesting(Clock c) { clockSlot() = std::move(c); }
