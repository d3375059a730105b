#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// A change on the backend that makes entries of the organisation screens'
// cache (ProCache) stale. The organisation client reports each one after a
// successful reply, and the session for each notification that tells of one
// made elsewhere, so that no page shows figures from before it.
enum class OrgChange {
    codeCreated, // a code saved: the code list, and the wallet that paid for it
    codeEdited, // the code list; the edit fee and any change of the scan reserve move the wallet
    codeDeleted, // the code list; the scans it had left go back to the wallet
    codeExpired, // the code list; the scans it had left go back to the wallet
    codeStatusChanged, // paused or resumed: the code list
    codeScanned, // a counted scan: the code list's counts; an unlimited code's scan is paid from the wallet
    balanceMoved, // a top-up, a deduction or a consumption told by a notification: the wallet
};

namespace ProCacheChanges {

// The cache keys a change makes stale.
QStringList keysOf(OrgChange change);
// Drops those entries, so the next opening of their pages loads afresh.
void apply(OrgChange change);

// The change a realtime notification of this type tells of; none for the
// types that change nothing cached ("login_failed", "purchase_request", ...).
std::optional<OrgChange> forNotification(const QString& type);
// The notification moves the wallet's balances: an open wallet reloads on it.
bool isBalanceEvent(const QString& type);
// The same for the change a notification told of (forNotification's answer).
bool movesBalance(OrgChange change);

} // namespace ProCacheChanges
