#include "scan_engine.h"

#include "code_rows.h"
#include "identity.h"
#include "store.h"
#include "wallet_ledger.h"

#include <QSqlQuery>
#include <utility>

namespace scans {

namespace {

// A device's membership of a code's organisation: its member row, or in an
// ordinary organisation also a live owner session on the device. A developer
// organisation's operators are its member devices only: every one of them
// holds the owner password, so a session on any other device is no member.
struct Membership {
    bool member = false;
    QString name;
    QString role;
};

Membership membershipOf(Store& store, qint64 accountId, const QString& device)
{
    Membership m;
    if (device.isEmpty())
        return m;
    // One round trip: the member row if there is one, else a live owner
    // session of the device in an ordinary organisation.
    QSqlQuery& q = store.exec(
        QStringLiteral("SELECT name, role, 0 FROM members WHERE account_id = ? AND device_code = ? "
                       "UNION ALL SELECT NULL, NULL, 1 FROM owner_sessions s JOIN accounts a ON a.id = s.account_id "
                       "WHERE s.account_id = ? AND s.device_code = ? AND a.is_developer = 0 "
                       "AND s.revoked_at IS NULL AND s.expires_at > ? ORDER BY 3 LIMIT 1"),
        {qlonglong(accountId), device, qlonglong(accountId), device, isoNow()});
    if (q.next()) {
        m.member = true;
        if (q.value(2).toInt() == 0) {
            m.name = q.value(0).toString();
            m.role = q.value(1).toString();
        }
    }
    q.finish();
    return m;
}

// A code row with what a scan checks beside it, read in one statement: the
// scanning device's membership of the code's organisation and the
// organisation's scan balance.
struct ScanRow {
    codes::CodeRow code;
    Membership membership;
    qint64 scanBalance = 0;
    qint64 deviceSuccesses = 0; // the scanning device's successes with the code so far
};

std::optional<ScanRow> readScanRow(Store& store, const ScanRequest& request, const QString& where,
                                   const QVariantList& whereValues)
{
    // The member row if there is one, else (ordinary organisations only) a
    // live owner session of the device; a scan without a device code is
    // nobody's.
    QVariantList values{request.device, request.device, isoNow(), request.device, request.device};
    values += whereValues;
    QSqlQuery& q = store.exec(
        QStringLiteral("SELECT ") + codes::rowColumns()
            + QStringLiteral(
                ", m.name, m.role, CASE WHEN ? = '' THEN 0 WHEN m.account_id IS NOT NULL THEN 1 "
                "WHEN a.is_developer = 0 AND EXISTS (SELECT 1 FROM owner_sessions s WHERE s.account_id = c.account_id "
                "AND s.device_code = ? AND s.revoked_at IS NULL AND s.expires_at > ?) THEN 1 ELSE 0 END, "
                "w.scan_balance, ds.successes ")
            + codes::rowSource()
            + QStringLiteral("LEFT JOIN members m ON m.account_id = c.account_id AND m.device_code = ? "
                             "LEFT JOIN wallets w ON w.account_id = c.account_id "
                             "LEFT JOIN code_device_scans ds ON ds.image_code_id = c.id AND ds.device_code = ? ")
            + where,
        values);
    if (!q.next())
        return std::nullopt;
    ScanRow row{codes::rowFrom(q), {}, 0};
    constexpr int n = codes::kRowColumnCount;
    row.membership.member = q.value(n + 2).toInt() == 1;
    if (row.membership.member && !q.value(n).isNull()) {
        row.membership.name = q.value(n).toString();
        row.membership.role = q.value(n + 1).toString();
    }
    row.scanBalance = q.value(n + 3).toLongLong();
    row.deviceSuccesses = q.value(n + 4).toLongLong();
    q.finish();
    return row;
}

void logAttempt(Store& store, const codes::CodeRow& code, const ScanRequest& request, const QString& result,
                bool newDevice, const Membership& membership)
{
    // PostgreSQL numbers "seq" from the column's sequence. SQLite's trigger
    // would number a row written without it by updating the row just
    // inserted (the row and its index written twice): the number the trigger
    // would give, one above every other, is written with the row instead.
    static const QString postgresql = QStringLiteral(
        "INSERT INTO scan_logs (id, image_code_id, account_id, device_code, fingerprint, method, result, "
        "scanned_at, country, city, os_name, is_mobile, is_new_device, is_proxy, is_org_member, "
        "member_name, member_role, platform, source) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, NULL, NULL, ?, ?, ?, 0, ?, ?, ?, ?, ?) ON CONFLICT (id) DO NOTHING");
    static const QString sqlite = QStringLiteral(
        "INSERT INTO scan_logs (id, image_code_id, account_id, device_code, fingerprint, method, result, "
        "scanned_at, country, city, os_name, is_mobile, is_new_device, is_proxy, is_org_member, "
        "member_name, member_role, platform, source, seq) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, NULL, NULL, ?, ?, ?, 0, ?, ?, ?, ?, ?, "
        "(SELECT COALESCE(MAX(seq), 0) + 1 FROM scan_logs)) ON CONFLICT (id) DO NOTHING");
    store.insertWithNewId(store.isSqlite() ? sqlite : postgresql,
                          {qlonglong(code.id), qlonglong(code.accountId), request.device,
                           request.fingerprint.isEmpty() ? Store::nullText() : QVariant(request.fingerprint),
                           request.method, result, isoNow(), request.osName, request.isMobile ? 1 : 0,
                           newDevice ? 1 : 0, membership.member ? 1 : 0,
                           membership.name.isEmpty() ? Store::nullText() : QVariant(membership.name),
                           membership.role.isEmpty() ? Store::nullText() : QVariant(membership.role),
                           request.platform.isEmpty() ? Store::nullText() : QVariant(request.platform),
                           request.source.isEmpty() ? Store::nullText() : QVariant(request.source)});
}

// The wallet transaction of a scan of an unlimited code.
ledger::Entry consume(const codes::CodeRow& code, const ScanRequest& request)
{
    return {QStringLiteral("consume"), 0, -1, {}, nullptr, {}, request.device, code.fullCode};
}

// A success on PostgreSQL in one statement (one round trip instead of six):
// the device's count (its row made on its first scan of the code), the
// code's count and, for an unlimited code, the wallet's scan credit, then the
// scan log row and the wallet transaction row. Each update takes its row from
// the one before it, so the rows are locked in the order every writer takes
// them: device, code, wallet. Unless every part succeeded (a lost race, or an
// id already taken) the statement fails as a whole ("all_or_nothing" raises
// SQLSTATE LR001) and nothing comes back. It runs alone (Store::execAlone):
// unless the request's transaction has begun (a rate-limit counter, or a
// success that writes notices too) it commits by itself, so the code's and
// the wallet's rows are held only while it runs. Answers the
// code's new count, whether the device scanned the code for the first time,
// and the wallet's balances after the charge (unlimited codes).
struct Counted {
    qint64 count = 0;
    bool newDevice = false;
    ledger::Balance wallet;
};

std::optional<Counted> countSuccessAtOnce(Store& store, const codes::CodeRow& code, const ScanRequest& request,
                                          const Membership& membership)
{
    const bool unlimited = !code.maxTotal;
    static const QString head = QStringLiteral(
        "WITH d AS (INSERT INTO code_device_scans (image_code_id, device_code, successes, first_at) "
        "VALUES (CAST(? AS BIGINT), CAST(? AS TEXT), 1, CAST(? AS TEXT)) "
        "ON CONFLICT (image_code_id, device_code) DO UPDATE SET successes = code_device_scans.successes + 1 "
        "WHERE CAST(? AS INTEGER) = 0 OR code_device_scans.successes < CAST(? AS INTEGER) "
        "RETURNING image_code_id, CASE WHEN xmax = 0 THEN 1 ELSE 0 END AS is_new), "
        "c AS (UPDATE image_codes SET scan_count = scan_count + 1, "
        "scans_remaining = CASE WHEN scans_remaining IS NULL THEN NULL ELSE scans_remaining - 1 END, "
        "scan_balance_used = scan_balance_used + CAST(? AS INTEGER), last_scanned_at = CAST(? AS TEXT) FROM d "
        "WHERE image_codes.id = d.image_code_id AND status = 'active' "
        "AND (expires_at IS NULL OR expires_at >= CAST(? AS TEXT)) "
        "AND (max_total_scans IS NULL OR scan_count < max_total_scans) "
        "RETURNING image_codes.scan_count, image_codes.account_id), ");
    // The log row is written from the last update that had to succeed.
    static const QString log = QStringLiteral(
        "l AS (INSERT INTO scan_logs (id, image_code_id, account_id, device_code, fingerprint, method, result, "
        "scanned_at, country, city, os_name, is_mobile, is_new_device, is_proxy, is_org_member, member_name, "
        "member_role, platform, source) SELECT CAST(? AS BIGINT), CAST(? AS BIGINT), CAST(? AS BIGINT), "
        "CAST(? AS TEXT), CAST(? AS TEXT), CAST(? AS TEXT), 'success', CAST(? AS TEXT), NULL, NULL, CAST(? AS TEXT), "
        "CAST(? AS INTEGER), d.is_new, 0, CAST(? AS INTEGER), CAST(? AS TEXT), CAST(? AS TEXT), "
        "CAST(? AS TEXT), CAST(? AS TEXT) FROM %1 CROSS JOIN d ON CONFLICT (id) DO NOTHING RETURNING 1) ");
    // The last SELECT always has one row to check: "all_or_nothing" sees
    // whether the log row (and the wallet transaction row) was written, which
    // only happens when every update before it found its row.
    static const QString limited = head + log.arg(QStringLiteral("c"))
        + QStringLiteral("SELECT r.scan_count, 0, 0, r.is_new FROM (SELECT 1) AS one LEFT JOIN "
                         "(SELECT c.scan_count, d.is_new FROM c CROSS JOIN d) AS r ON TRUE "
                         "WHERE all_or_nothing(r.scan_count IS NOT NULL AND (SELECT COUNT(*) FROM l) = 1)");
    static const QString charged = head
        + QStringLiteral("w AS (UPDATE wallets SET scan_balance = scan_balance - 1 FROM c "
                         "WHERE wallets.account_id = c.account_id AND wallets.scan_balance >= 1 "
                         "RETURNING wallets.qr_balance, wallets.scan_balance), ")
        + log.arg(QStringLiteral("w")).chopped(1)
        + QStringLiteral(", t AS (INSERT INTO wallet_transactions (id, account_id, type, qr_delta, scan_delta, reason, "
                         "reason_params, member_name, device_code, full_code, created_at) SELECT CAST(? AS BIGINT), "
                         "CAST(? AS BIGINT), 'consume', 0, -1, NULL, NULL, NULL, CAST(? AS TEXT), CAST(? AS TEXT), "
                         "CAST(? AS TEXT) FROM w ON CONFLICT (id) DO NOTHING RETURNING 1) "
                         "SELECT r.scan_count, r.qr_balance, r.scan_balance, r.is_new FROM (SELECT 1) AS one "
                         "LEFT JOIN (SELECT c.scan_count, w.qr_balance, w.scan_balance, d.is_new "
                         "FROM c CROSS JOIN w CROSS JOIN d) AS r ON TRUE WHERE all_or_nothing(r.scan_count IS NOT NULL "
                         "AND (SELECT COUNT(*) FROM l) = 1 AND (SELECT COUNT(*) FROM t) = 1)");

    const QString now = isoNow();
    const auto orNull = [](const QString& text) { return text.isEmpty() ? Store::nullText() : QVariant(text); };
    QVariantList values{qlonglong(code.id),
                        request.device,
                        now,
                        code.maxPerDevice ? 1 : 0,
                        qlonglong(code.maxPerDevice.value_or(0)),
                        unlimited ? 1 : 0,
                        now,
                        now,
                        qlonglong(Store::newId()),
                        qlonglong(code.id),
                        qlonglong(code.accountId),
                        request.device,
                        orNull(request.fingerprint),
                        request.method,
                        now,
                        request.osName,
                        request.isMobile ? 1 : 0,
                        membership.member ? 1 : 0,
                        orNull(membership.name),
                        orNull(membership.role),
                        orNull(request.platform),
                        orNull(request.source)};
    if (unlimited)
        values += QVariantList{qlonglong(Store::newId()), qlonglong(code.accountId), orNull(request.device),
                               orNull(code.fullCode), now};
    try {
        QSqlQuery& q = store.execAlone(unlimited ? charged : limited, values);
        if (!q.next())
            return std::nullopt;
        Counted counted{
            q.value(0).toLongLong(), q.value(3).toInt() == 1, {q.value(1).toLongLong(), q.value(2).toLongLong()}};
        q.finish();
        return counted;
    } catch (const DbError& e) {
        if (e.nativeCode() == QLatin1String("LR001"))
            return std::nullopt; // the next attempt reads the rows afresh and draws new ids
        throw;
    }
}

// The notices of a success: every scan of a code that asks for them, the
// 80 % mark once per code, and the limit reached.
void notifySuccess(Store& store, const codes::CodeRow& code, qint64 count)
{
    const QString label = code.label && !code.label->isEmpty() ? *code.label : code.shortId();
    if (code.notifyOnScan) {
        identity::insertNotification(store, code.accountId, {}, QStringLiteral("qr_scanned"),
                                     QStringLiteral("notif_qr_scanned_title"), QStringLiteral("notif_qr_scanned_body"),
                                     Json{{"label", utf8(label)}, {"code", utf8(code.fullCode)}, {"count", count}},
                                     code.fullCode, code.id);
    }
    if (!code.maxTotal || *code.maxTotal <= 0)
        return;
    const qint64 max = *code.maxTotal;
    if (count * 100 >= max * 80) {
        QSqlQuery& q =
            store.exec(QStringLiteral("UPDATE image_codes SET limit_warned = 1 WHERE id = ? AND limit_warned = 0"),
                       {qlonglong(code.id)});
        if (q.numRowsAffected() > 0) {
            identity::insertNotification(
                store, code.accountId, {}, QStringLiteral("qr_limit_warning"),
                QStringLiteral("notif_qr_limit_warning_title"), QStringLiteral("notif_qr_limit_warning_body"),
                Json{{"code", utf8(code.fullCode)}, {"used", count}, {"max", max}, {"percent", count * 100 / max}},
                code.fullCode, code.id);
        }
    }
    if (count == max) {
        identity::insertNotification(store, code.accountId, {}, QStringLiteral("qr_limit_reached"),
                                     QStringLiteral("notif_qr_limit_reached_title"),
                                     QStringLiteral("notif_qr_limit_reached_body"), Json{{"code", utf8(code.fullCode)}},
                                     code.fullCode, code.id);
    }
}

// Whether a success of this code would write more than its one statement: a
// notice of every scan, the code's 80 % mark or limit, or a wallet at its
// low mark. Such a success keeps its notices in one transaction with its
// count; any other commits on its own (the guess is made from the rows read
// before: a success that turns out to need a notice writes it right after).
bool successWritesMore(const codes::CodeRow& code, qint64 scanBalance)
{
    if (code.notifyOnScan)
        return true;
    if (code.maxTotal)
        return *code.maxTotal > 0 && (code.scanCount + 1) * 100 >= *code.maxTotal * 80;
    return scanBalance - 1 <= ledger::kLowScans;
}

} // namespace

QString osFromPlatform(const QString& platform)
{
    const QString p = platform.trimmed().toLower();
    if (p == QLatin1String("windows"))
        return QStringLiteral("Windows");
    if (p == QLatin1String("macos") || p == QLatin1String("darwin"))
        return QStringLiteral("macOS");
    if (p == QLatin1String("linux"))
        return QStringLiteral("Linux");
    if (p == QLatin1String("android"))
        return QStringLiteral("Android");
    if (p == QLatin1String("ios"))
        return QStringLiteral("iOS");
    return platform.trimmed().isEmpty() ? QStringLiteral("Unknown") : platform.trimmed().left(32);
}

bool mobilePlatform(const QString& platform)
{
    const QString p = platform.trimmed().toLower();
    return p == QLatin1String("android") || p == QLatin1String("ios");
}

ScanVerdict scan(Store& store, const ScanRequest& request)
{
    ScanVerdict verdict;
    const std::optional<codes::FullCode> parsed = codes::parseFullCode(request.fullCode);
    std::optional<ScanRow> read = parsed
        ? readScanRow(store, request, QStringLiteral("WHERE a.code = ? AND c.seq_number = ?"),
                      {parsed->org, parsed->seq})
        : std::nullopt;
    if (!read || (request.trackedOnly && read->code.visibility != QLatin1String("public_tracked"))) {
        verdict.result = QStringLiteral("not_found");
        return verdict;
    }
    std::optional<codes::CodeRow> code = read->code;
    const Membership membership = read->membership;
    qint64 scanBalance = read->scanBalance;
    if (!request.trackedOnly && code->visibility == QLatin1String("private_org") && !membership.member) {
        verdict.result = QStringLiteral("not_member");
        return verdict;
    }

    bool newDevice = false;
    bool retry = false;
    const codes::RaceUndo undo =
        successWritesMore(*code, scanBalance) ? codes::RaceUndo::SavepointUntilCommit : codes::RaceUndo::StatementAlone;
    const Json outcome = codes::retryOnRace(
        store, "scan",
        [&]() -> std::optional<Json> {
            // A retry reads fresh rows: it sees what the winner changed.
            if (std::exchange(retry, true)) {
                read = readScanRow(store, request, QStringLiteral("WHERE c.id = ?"), {qlonglong(code->id)});
                if (!read)
                    return Json("not_found");
                code = read->code;
                scanBalance = read->scanBalance;
            }
            const bool unlimited = !code->maxTotal;
            const QString refusal = [&]() -> QString {
                if (code->status == QLatin1String("expired") || code->pastDate())
                    return QStringLiteral("expired");
                if (code->status == QLatin1String("paused"))
                    return QStringLiteral("paused");
                if (code->maxTotal && code->scanCount >= *code->maxTotal)
                    return QStringLiteral("limit_reached");
                if (code->maxPerDevice && read->deviceSuccesses >= *code->maxPerDevice)
                    return QStringLiteral("device_limit_reached");
                if (unlimited && scanBalance <= 0)
                    return QStringLiteral("disabled");
                return {};
            }();
            // Every attempt that gets this far makes the device's row with the
            // code (a success on PostgreSQL makes it in its one statement).
            // Alone, like that statement: a retry needs no savepoint.
            if (!refusal.isEmpty() || store.isSqlite()) {
                QSqlQuery& first = store.execAlone(
                    QStringLiteral("INSERT INTO code_device_scans (image_code_id, device_code, successes, first_at) "
                                   "VALUES (?, ?, 0, ?) ON CONFLICT (image_code_id, device_code) DO NOTHING"),
                    {qlonglong(code->id), request.device, isoNow()});
                newDevice = first.numRowsAffected() > 0;
            }
            if (!refusal.isEmpty()) {
                if (refusal == QLatin1String("expired") && code->status != QLatin1String("expired"))
                    codes::expireWithRefund(store, code->id);
                return Json(utf8(refusal));
            }

            if (!store.isSqlite()) {
                const std::optional<Counted> counted = countSuccessAtOnce(store, *code, request, membership);
                if (!counted)
                    return std::nullopt;
                newDevice = counted->newDevice;
                if (unlimited)
                    ledger::settled(store, code->accountId, consume(*code, request), counted->wallet);
                code->scanCount = counted->count;
                return Json("success");
            }

            // Success, unless another request gets there first. The scan log row
            // and the wallet transaction row are written before the rows every
            // scan of this code contends for (a lost race rolls them back with
            // the rest); those are then changed
            // last and back to back: the device's count, the code's count, and
            // for an unlimited code the wallet (code before wallet, the order
            // every other writer of both takes).
            logAttempt(store, *code, request, QStringLiteral("success"), newDevice, membership);
            const ledger::Entry charge = consume(*code, request);
            const qint64 chargeId = unlimited ? ledger::record(store, code->accountId, charge) : 0;
            QSqlQuery& device = store.exec(
                QStringLiteral("UPDATE code_device_scans SET successes = successes + 1 WHERE image_code_id = ? "
                               "AND device_code = ? AND (? = 0 OR successes < ?)"),
                {qlonglong(code->id), request.device, code->maxPerDevice ? 1 : 0,
                 qlonglong(code->maxPerDevice.value_or(0))});
            if (device.numRowsAffected() <= 0)
                return std::nullopt;
            const QString now = isoNow();
            QSqlQuery& counted = store.exec(
                QStringLiteral(
                    "UPDATE image_codes SET scan_count = scan_count + 1, "
                    "scans_remaining = CASE WHEN scans_remaining IS NULL THEN NULL ELSE scans_remaining - 1 END, "
                    "scan_balance_used = scan_balance_used + ?, last_scanned_at = ? "
                    "WHERE id = ? AND status = 'active' AND (expires_at IS NULL OR expires_at >= ?) "
                    "AND (max_total_scans IS NULL OR scan_count < max_total_scans) RETURNING scan_count"),
                {unlimited ? 1 : 0, now, qlonglong(code->id), now});
            if (!counted.next())
                return std::nullopt;
            const qint64 count = counted.value(0).toLongLong();
            counted.finish();
            if (unlimited) {
                if (ledger::settle(store, code->accountId, charge, chargeId) != ledger::Outcome::Done)
                    return std::nullopt;
            }
            code->scanCount = count;
            return Json("success");
        },
        undo);

    verdict.result = qstr(outcome.get<std::string>());
    if (verdict.result == QLatin1String("not_found"))
        return verdict;
    if (verdict.result != QLatin1String("success")) {
        logAttempt(store, *code, request, verdict.result, newDevice, membership);
        return verdict;
    }
    notifySuccess(store, *code, code->scanCount);
    verdict.dataType = code->dataType;
    verdict.data = code->data;
    verdict.label = code->label ? Json(utf8(*code->label)) : Json(nullptr);
    verdict.scanCount = code->scanCount;
    verdict.visibility = code->visibility;
    return verdict;
}

QString limitKey(const QString& fullCode)
{
    const std::optional<codes::FullCode> parsed = codes::parseFullCode(fullCode);
    return parsed ? codes::formatFullCode(parsed->org, parsed->seq) : fullCode.left(64);
}

void noteRateLimited(Store& store, const ScanRequest& request, bool logRow)
{
    const std::optional<codes::FullCode> parsed = codes::parseFullCode(request.fullCode);
    const std::optional<codes::CodeRow> code = parsed ? codes::findCode(store, parsed->org, parsed->seq) : std::nullopt;
    if (!code || (request.trackedOnly && code->visibility != QLatin1String("public_tracked")))
        return;
    if (!logRow) {
        identity::countHit(store, QStringLiteral("scan_refused:%1").arg(code->id), 60);
        return;
    }
    logAttempt(store, *code, request, QStringLiteral("rate_limited"), false,
               membershipOf(store, code->accountId, request.device));
}

} // namespace scans
