/*
 * Maps backend changes and notification types to the ProCache keys they make stale and drops those
 * entries; forNotification feeds keysOf and apply, and movesBalance filters which notifications
 * reload the wallet.
 */
#include "services/backend/pro_cache_changes.h"

#include "services/backend/pro_cache.h"

namespace ProCacheChanges {

QStringList keysOf(OrgChange change)
{
    switch (change) {
    case OrgChange::codeCreated:
    case OrgChange::codeEdited:
    case OrgChange::codeDeleted:
    case OrgChange::codeExpired:
    case OrgChange::codeScanned:
        // Any of these code changes may move wallet funds, so the wallet and its transactions go
        // stale along with the code list.
        return {ProCache::codesKey, ProCache::walletKey, ProCache::walletTxKey};
    case OrgChange::codeStatusChanged:
        return {ProCache::codesKey};
    case OrgChange::balanceMoved:
        return {ProCache::walletKey, ProCache::walletTxKey};
    }
    // Reached only for a value outside the enumerators; nothing is dropped.
    return {};
}

void apply(OrgChange change)
{
    for (const QString& key : keysOf(change))
        ProCache::remove(key);
}

std::optional<OrgChange> forNotification(const QString& type)
{
    struct Row {
        const char* type;
        OrgChange change;
    };
    static constexpr Row kRows[] = {
        {"balance_added", OrgChange::balanceMoved},   {"balance_deducted", OrgChange::balanceMoved},
        {"wallet_low", OrgChange::balanceMoved},      {"scan_refund", OrgChange::codeExpired},
        {"qr_deleted", OrgChange::codeDeleted},       {"qr_scanned", OrgChange::codeScanned},
        {"qr_limit_warning", OrgChange::codeScanned}, {"qr_limit_reached", OrgChange::codeScanned},
    };
    // Exact, case-sensitive comparison in table order; for example "qr_limit_reached" gives
    // codeScanned, which isBalanceEvent then reports as false.
    for (const Row& row : kRows)
        if (type == QLatin1String(row.type))
            return row.change;
    return std::nullopt;
}

bool isBalanceEvent(const QString& type)
{
    const std::optional<OrgChange> change = forNotification(type);
    return change && movesBalance(*change);
}

bool movesBalance(OrgChange change)
{
    // A scan notification may come from a code with a limit, which moves no
    // balance; the others always tell of a balance that moved (or may have).
    return change != OrgChange::codeScanned;
}

} // namespace ProCacheChanges
