/*
 * Keeps every wallet change as a transaction row plus one guarded balance UPDATE. apply() calls
 * record() and then settle(). When the guarded UPDATE matches no row, settle() deletes the row
 * that record() wrote and reads the balances to choose the refusal. On success, settled() follows.
 * noteLow sends "wallet_low" for a charged balance at or below its mark, and a credit that lifts a
 * balance above its mark clears that balance's flag. The low_qr_notified and low_scan_notified
 * columns of the wallets row are the state these steps share.
 */
#include "wallet_ledger.h"

#include "identity.h"
#include "store.h"

#include <QSqlQuery>

namespace ledger {

namespace {

// Sends "wallet_low" when a charge left a balance at or below its mark and the
// flag was not set yet; the flag's conditional UPDATE makes it once per crossing.
void noteLow(Store& store, qint64 accountId, const Balance& now, bool qrCharged, bool scansCharged)
{
    // Each balance is paired with its mark, flag column and notice body so both go through one
    // loop. A balance this entry did not charge is skipped even when it is low. Example: scans
    // charged down to 20 with kLowScans 20 gives 20 > 20, which is false, so it goes on to set the
    // flag.
    const struct {
        bool charged;
        qint64 value;
        qint64 mark;
        const char* flag;
        const char* body;
    } checks[] = {
        {qrCharged, now.qr, kLowQr, "low_qr_notified", "notif_balance_low_qr_body"},
        {scansCharged, now.scans, kLowScans, "low_scan_notified", "notif_balance_low_scan_body"},
    };
    for (const auto& check : checks) {
        if (!check.charged || check.value > check.mark)
            continue;
        // The flag name is spliced into the SQL text because a column cannot be bound. It comes
        // only from the table above. "AND %1 = 0" makes the UPDATE match only while the flag is
        // clear, so two charges crossing the mark together raise one notice.
        QSqlQuery& q = store.exec(QStringLiteral("UPDATE wallets SET %1 = 1 WHERE account_id = ? AND %1 = 0")
                                      .arg(QString::fromLatin1(check.flag)),
                                  {qlonglong(accountId)});
        // Zero rows means the flag was already set, or no wallet row exists; either way no notice
        // is inserted.
        if (q.numRowsAffected() > 0) {
            identity::insertNotification(store, accountId, {}, QStringLiteral("wallet_low"),
                                         QStringLiteral("notif_balance_low_title"), QString::fromLatin1(check.body),
                                         Json{{"remaining", check.value}});
        }
    }
}

} // namespace

// The bound list holds one value fewer than the placeholders: the id is left to insertWithNewId,
// which answers it. Empty strings, and reasonParams that is not an object, are written as null,
// and created_at is the time of the insert.
qint64 record(Store& store, qint64 accountId, const Entry& entry)
{
    return store.insertWithNewId(
        QStringLiteral(
            "INSERT INTO wallet_transactions (id, account_id, type, qr_delta, scan_delta, reason, "
            "reason_params, member_name, device_code, full_code, created_at, notes, operator_name, "
            "operator_device) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO NOTHING"),
        {qlonglong(accountId), entry.type, qlonglong(entry.qrDelta), qlonglong(entry.scanDelta),
         entry.reason.isEmpty() ? Store::nullText() : QVariant(entry.reason),
         entry.reasonParams.is_object() ? QVariant(qstr(entry.reasonParams.dump())) : Store::nullText(),
         entry.memberName.isEmpty() ? Store::nullText() : QVariant(entry.memberName),
         entry.device.isEmpty() ? Store::nullText() : QVariant(entry.device),
         entry.fullCode.isEmpty() ? Store::nullText() : QVariant(entry.fullCode), isoNow(),
         entry.notes.isEmpty() ? Store::nullText() : QVariant(entry.notes),
         entry.operatorName.isEmpty() ? Store::nullText() : QVariant(entry.operatorName),
         entry.operatorDevice.isEmpty() ? Store::nullText() : QVariant(entry.operatorDevice)});
}

Outcome apply(Store& store, qint64 accountId, const Entry& entry)
{
    // The transaction row first: a new row nobody else waits for. The wallet
    // row, which every request of the organisation contends for, is locked
    // last, so it is held only from there to the end of the transaction.
    return settle(store, accountId, entry, record(store, accountId, entry));
}

Outcome settle(Store& store, qint64 accountId, const Entry& entry, qint64 recordId)
{
    // Only a debit sets a requirement: qrDelta -3 gives needQr 3, so the UPDATE matches only when
    // qr_balance >= 3. A credit needs 0, so a pure credit matches whenever the wallet row exists.
    const qint64 needQr = entry.qrDelta < 0 ? -entry.qrDelta : 0;
    const qint64 needScans = entry.scanDelta < 0 ? -entry.scanDelta : 0;
    // One statement applies both deltas and checks both balances, so a mixed entry changes both
    // balances or neither. RETURNING gives the new balances without a second read.
    QSqlQuery& q =
        store.exec(QStringLiteral("UPDATE wallets SET qr_balance = qr_balance + ?, scan_balance = scan_balance + ? "
                                  "WHERE account_id = ? AND qr_balance >= ? AND scan_balance >= ? "
                                  "RETURNING qr_balance, scan_balance"),
                   {qlonglong(entry.qrDelta), qlonglong(entry.scanDelta), qlonglong(accountId), qlonglong(needQr),
                    qlonglong(needScans)});
    if (!q.next()) {
        q.finish();
        // The row record() inserted is removed, so a refused entry leaves no transaction behind.
        store.exec(QStringLiteral("DELETE FROM wallet_transactions WHERE id = ?"), {qlonglong(recordId)});
        const Balance now = balance(store, accountId);
        // A short qr balance wins when both are short. A missing wallet row reads as 0/0: with
        // needQr 0 and needScans 5, 0 < 0 is false, so the answer is InsufficientScans.
        return now.qr < needQr ? Outcome::InsufficientQr : Outcome::InsufficientScans;
    }
    const Balance now{q.value(0).toLongLong(), q.value(1).toLongLong()};
    q.finish();
    // Runs with the balances the UPDATE returned, not re-read ones.
    settled(store, accountId, entry, now);
    return Outcome::Done;
}

// Re-arming example: qr credited from 1 to 6, and 6 > kLowQr 2, so low_qr_notified is cleared and
// a later charge down to 2 notifies again. The "= 1" condition skips the write when the flag is
// already clear.
void settled(Store& store, qint64 accountId, const Entry& entry, const Balance& now)
{
    noteLow(store, accountId, now, entry.qrDelta < 0, entry.scanDelta < 0);
    // A credit that lifts a balance above its mark re-arms its notice.
    if (entry.qrDelta > 0 && now.qr > kLowQr)
        store.exec(
            QStringLiteral("UPDATE wallets SET low_qr_notified = 0 WHERE account_id = ? AND low_qr_notified = 1"),
            {qlonglong(accountId)});
    if (entry.scanDelta > 0 && now.scans > kLowScans)
        store.exec(
            QStringLiteral("UPDATE wallets SET low_scan_notified = 0 WHERE account_id = ? AND low_scan_notified = 1"),
            {qlonglong(accountId)});
}

// Answers 0/0 when the account has no wallet row.
Balance balance(Store& store, qint64 accountId)
{
    QSqlQuery& q = store.exec(QStringLiteral("SELECT qr_balance, scan_balance FROM wallets WHERE account_id = ?"),
                              {qlonglong(accountId)});
    Balance b;
    if (q.next()) {
        b.qr = q.value(0).toLongLong();
        b.scans = q.value(1).toLongLong();
    }
    q.finish();
    return b;
}

// Any outcome other than InsufficientQr, Done included, gives the scan word, so call this only
// with a refusal.
const char* refusal(Outcome outcome)
{
    return outcome == Outcome::InsufficientQr ? "insufficient_qr_balance" : "insufficient_scan_balance";
}

} // namespace ledger
