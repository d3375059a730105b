#pragma once

#include <QDateTime>
#include <QString>
#include <any>
#include <functional>
#include <optional>

// In-memory cache of the organisation screens' last loaded data, one entry per
// key ("org_codes", "wallet", "wallet_tx", "members", "notifications",
// "dev_accounts", "dev_requests"). An entry is fresh for 180 seconds; a stale
// entry stays readable until replaced or cleared at the end of a session.
class ProCache {
public:
    static constexpr qint64 kFreshMs = 180 * 1000;

    // The keys that more than one place reads, writes or drops.
    static inline const QString codesKey = QStringLiteral("org_codes");
    static inline const QString walletKey = QStringLiteral("wallet");
    static inline const QString walletTxKey = QStringLiteral("wallet_tx");

    // Stores `value` under `key` with the current local time, replacing any earlier entry.
    template <class T>
    static void put(const QString& key, T value)
    {
        putAny(key, std::any(std::move(value)));
    }

    // Replaces the value of an existing entry and keeps the time it was stored,
    // so a page that changes what it loaded does not make the entry look fresh.
    // False (nothing stored) when there is no entry under `key`.
    template <class T>
    static bool replace(const QString& key, T value)
    {
        return replaceAny(key, std::any(std::move(value)));
    }

    // The stored value when an entry exists and holds exactly a T; else null.
    template <class T>
    static std::optional<T> get(const QString& key)
    {
        const std::any* stored = find(key);
        if (!stored)
            return std::nullopt;
        if (const T* value = std::any_cast<T>(stored))
            return *value;
        return std::nullopt;
    }

    // An entry exists and was stored less than 180 seconds ago.
    static bool isFresh(const QString& key);
    // Drops one entry (a page changed what it held), so the next opening loads.
    static void remove(const QString& key);
    static void clear();

    using Clock = std::function<QDateTime()>;
    // Replaces the local clock (null restores it).
    static void setClockForTesting(Clock clock);

private:
    static void putAny(const QString& key, std::any value);
    static bool replaceAny(const QString& key, std::any value);
    static const std::any* find(const QString& key);
};
