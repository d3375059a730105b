#pragma once
// The wallet's accounting: every debit, credit and wallet transaction of the
// server goes through apply(). A debit is one conditional UPDATE that changes
// nothing when a balance would fall below 0 (CHECK constraints back it up), so
// credits are never spent twice and never go negative.
#include "json_out.h"

#include <QString>

class Store;

namespace ledger {

struct Entry {
    QString type; // "purchase", "consume", "refund", "edit_fee", "edit_scan_adjust", "system_refund", "bonus"
    qint64 qrDelta = 0; // money is 64-bit end to end
    qint64 scanDelta = 0;
    QString reason; // "tx_reason_…", empty = null
    Json reasonParams = nullptr; // object or null
    QString memberName;
    QString device;
    QString fullCode;
    // An operator's credit or debit: the operator's own notes, member name and
    // masked device (kept for the record, never answered to the organisation).
    QString notes;
    QString operatorName;
    QString operatorDevice;
};

enum class Outcome {
    Done,
    InsufficientQr,
    InsufficientScans,
};

// Applies the deltas to the organisation's wallet and writes the transaction
// row. Nothing changes unless both balances stay at or above 0. A charge that
// brings a balance to its low mark inserts "wallet_low" once per crossing; a
// credit above the mark re-arms it.
Outcome apply(Store& store, qint64 accountId, const Entry& entry);
// apply() in two steps, for a caller that writes other rows in between:
// record() inserts the transaction row and answers its id; settle() changes
// the balances, or removes that row and answers the refusal.
qint64 record(Store& store, qint64 accountId, const Entry& entry);
Outcome settle(Store& store, qint64 accountId, const Entry& entry, qint64 recordId);

struct Balance {
    qint64 qr = 0;
    qint64 scans = 0;
};
// What follows a change of the balances by the entry, now at `now`: the
// "wallet_low" notice of a charge, the re-arming of a credit. For a caller
// that changed the wallet row in a statement of its own.
void settled(Store& store, qint64 accountId, const Entry& entry, const Balance& now);
Balance balance(Store& store, qint64 accountId);

// The failure word of an outcome ("insufficient_qr_balance" / "insufficient_scan_balance").
const char* refusal(Outcome outcome);

// Low marks of "wallet_low".
constexpr qint64 kLowQr = 2;
constexpr qint64 kLowScans = 20;

} // namespace ledger
