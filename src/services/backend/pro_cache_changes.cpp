#include "services/backend/pro_cache_changes.h"

#include "services/backend/pro_cache.h"

namespace {

const QString kCodesKey = QStringLiteral("org_codes");
const QString kWalletKey = QStringLiteral("wallet");
const QString kWalletTxKey = QStringLiteral("wallet_tx");

} // namespace

namespace ProCacheChanges {

QStringList keysOf(OrgChange change)
{
    switch (change) {
    case OrgChange::codeCreated:
    case OrgChange::codeEdited:
    case OrgChange::codeDeleted:
    case OrgChange::codeExpired:
    case OrgChange::codeScanned:
        return {kCodesKey, kWalletKey, kWalletTxKey};
    case OrgChange::codeStatusChanged:
        return {kCodesKey};
    case OrgChange::balanceMoved:
        return {kWalletKey, kWalletTxKey};
    }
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
    for (const Row& row : kRows)
        if (type == QLatin1String(row.type))
            return row.change;
    return std::nullopt;
}

bool isBalanceEvent(const QString& type)
{
    // A scan notification may come from a code with a limit, which moves no
    // balance; the others always tell of a balance that moved (or may have).
    const std::optional<OrgChange> change = forNotification(type);
    return change && *change != OrgChange::codeScanned;
}

} // namespace ProCacheChanges
