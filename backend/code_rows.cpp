/*
 * Turns rows of image_codes joined to their account into CodeRow values and JSON, parses and
 * formats full codes, normalises expiry text, and runs steps that can lose a race under retries.
 * findCode and findCodeById share one SELECT built from kColumnList and kFrom, and rowFrom reads
 * its columns by position. expireWithRefund runs its step inside retryOnRace: a conditional UPDATE
 * wins only if the row still matches what was read; otherwise the attempt is undone and retried.
 * savepointDepth is per thread, so nested retryOnRace calls get distinct savepoint names.
 */
#include "code_rows.h"

#include "identity.h"
#include "store.h"
#include "wallet_ledger.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace codes {

namespace {

// rowFrom reads these by index, so the order here must match it. A new column goes at the end with
// its own index there. The trailing space lets kFrom be appended directly.
const QString kColumnList = QStringLiteral(
    "c.id, c.account_id, c.full_code, a.code, c.seq_number, c.label, c.data_type, c.data, c.image_url, c.scan_count, "
    "c.status, c.visibility, c.creator_device_code, c.creator_name, c.created_at, c.max_total_scans, "
    "c.max_scans_per_device, c.scans_remaining, c.scan_balance_used, c.is_first_edit, c.expires_at, "
    "c.last_scanned_at, c.deletion_scheduled_at, c.notify_on_scan, c.limit_warned ");
const QString kFrom = QStringLiteral("FROM image_codes c JOIN accounts a ON a.id = c.account_id ");
const QString kColumns = kColumnList + kFrom;

// A null column becomes nullopt, so a missing value stays distinct from an empty string.
std::optional<QString> optText(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toString();
}

std::optional<qint64> optInt(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toLongLong();
}

} // namespace

const QString& rowColumns() { return kColumnList; }

const QString& rowSource() { return kFrom; }

// The query must sit on a row selected with rowColumns() in this order. Data that fails to parse,
// or is not a JSON object, becomes an empty object. The three flags are true only for the value 1.
CodeRow rowFrom(QSqlQuery& q)
{
    CodeRow row;
    row.id = q.value(0).toLongLong();
    row.accountId = q.value(1).toLongLong();
    row.fullCode = q.value(2).toString();
    row.orgCode = q.value(3).toString();
    row.seq = q.value(4).toInt();
    row.label = optText(q.value(5));
    row.dataType = q.value(6).toString();
    row.data = parseJson(q.value(7).toString().toUtf8());
    if (!row.data.is_object())
        row.data = Json::object();
    row.imageUrl = optText(q.value(8));
    row.scanCount = q.value(9).toLongLong();
    row.status = q.value(10).toString();
    row.visibility = q.value(11).toString();
    row.creatorDevice = optText(q.value(12));
    row.creatorName = optText(q.value(13));
    row.createdAt = q.value(14).toString();
    row.maxTotal = optInt(q.value(15));
    row.maxPerDevice = optInt(q.value(16));
    row.scansRemaining = optInt(q.value(17));
    row.scanBalanceUsed = q.value(18).toLongLong();
    row.isFirstEdit = q.value(19).toInt() == 1;
    row.expiresAt = optText(q.value(20));
    row.lastScannedAt = optText(q.value(21));
    row.deletionScheduledAt = optText(q.value(22));
    row.notifyOnScan = q.value(23).toInt() == 1;
    row.limitWarned = q.value(24).toInt() == 1;
    return row;
}

namespace {

// Only the first matching row is read; an empty result gives nothing.
std::optional<CodeRow> findOne(Store& store, const QString& where, const QVariantList& values)
{
    QSqlQuery& q = store.exec(QStringLiteral("SELECT ") + kColumns + where, values);
    if (!q.next())
        return std::nullopt;
    CodeRow row = rowFrom(q);
    q.finish();
    return row;
}

Json nullable(const std::optional<QString>& text) { return text ? Json(utf8(*text)) : Json(nullptr); }
Json nullable(const std::optional<qint64>& value) { return value ? Json(*value) : Json(nullptr); }

// Counts the nested retryOnRace calls active on this thread.
thread_local int savepointDepth = 0;

} // namespace

// The expiry is compared as text against isoNow(), which orders like time only when both strings
// share one format. A missing or empty expiry is never past.
bool CodeRow::pastDate() const { return expiresAt && !expiresAt->isEmpty() && *expiresAt < isoNow(); }

// Pads to at least five digits, e.g. seq 42 gives "00042"; larger numbers print in full.
QString CodeRow::shortId() const { return QStringLiteral("%1").arg(seq, 5, 10, QLatin1Char('0')); }

// Splits at the last dash, so the organisation part may itself hold dashes: " ab-c-042 " gives org
// "AB-C", seq 42. A dash at position 0 or no dash is rejected, as is a number of more than five
// digits.
std::optional<FullCode> parseFullCode(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    const QString trimmed = text.trimmed();
    const qsizetype dash = trimmed.lastIndexOf(QLatin1Char('-'));
    if (dash <= 0)
        return std::nullopt;
    const QString number = trimmed.mid(dash + 1);
    if (!digits.match(number).hasMatch())
        return std::nullopt;
    return FullCode{trimmed.left(dash).toUpper(), number.toInt()};
}

// formatFullCode("AB", 42) gives "AB-00042"; the organisation is not upper-cased here.
QString formatFullCode(const QString& org, int seq)
{
    return org + QStringLiteral("-%1").arg(seq, 5, 10, QLatin1Char('0'));
}

std::optional<CodeRow> findCode(Store& store, const QString& orgCode, int seq)
{
    return findOne(store, QStringLiteral("WHERE a.code = ? AND c.seq_number = ?"), {orgCode, seq});
}

std::optional<CodeRow> findCodeById(Store& store, qint64 id)
{
    return findOne(store, QStringLiteral("WHERE c.id = ?"), {qlonglong(id)});
}

// The creator device is shown through identity::shownDevice for this viewer. notify_on_scan and
// limit_warned are not included.
Json codeJson(const CodeRow& row, const Caller& viewer)
{
    return Json{{"id", jsonId(row.id)},
                {"full_code", utf8(row.fullCode)},
                {"org_code", utf8(row.orgCode)},
                {"seq_number", row.seq},
                {"label", nullable(row.label)},
                {"data_type", utf8(row.dataType)},
                {"data", row.data},
                {"image_url", nullable(row.imageUrl)},
                {"scan_count", row.scanCount},
                {"status", utf8(row.status)},
                {"visibility", utf8(row.visibility)},
                {"creator_device_code",
                 row.creatorDevice ? nullable(identity::shownDevice(viewer, *row.creatorDevice)) : Json(nullptr)},
                {"creator_name", nullable(row.creatorName)},
                {"created_at", utf8(row.createdAt)},
                {"max_total_scans", nullable(row.maxTotal)},
                {"max_scans_per_device", nullable(row.maxPerDevice)},
                {"scans_remaining", nullable(row.scansRemaining)},
                {"scan_balance_used", row.scanBalanceUsed},
                {"is_first_edit", row.isFirstEdit},
                {"expires_at", nullable(row.expiresAt)},
                {"last_scanned_at", nullable(row.lastScannedAt)},
                {"deletion_scheduled_at", nullable(row.deletionScheduledAt)}};
}

// Tries ISO with milliseconds first, then plain ISO; text that fits neither gives nothing.
std::optional<QString> parseExpiry(const QString& text)
{
    QDateTime at = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    if (!at.isValid())
        return std::nullopt;
    // A date-time without a zone is UTC, never the server's local time.
    if (at.timeSpec() == Qt::LocalTime)
        at.setTimeSpec(Qt::UTC);
    return serverclock::iso(at);
}

// Every value becomes a string: {"a":"x","b":null,"c":3,"d":[1]} gives
// {"a":"x","b":"","c":"3","d":"[1]"}.
Json stringValues(const Json& data)
{
    Json out = Json::object();
    for (const auto& [key, value] : data.items()) {
        if (value.is_string())
            out[key] = value;
        else if (value.is_null())
            out[key] = "";
        else
            out[key] = value.dump();
    }
    return out;
}

// Answers the scans refunded: 0 when the code is missing, already expired, or has no positive
// scans left. A null scans_remaining refunds nothing and stays null.
qint64 expireWithRefund(Store& store, qint64 codeId)
{
    const Json done = retryOnRace(store, "code_expiry", [&]() -> std::optional<Json> {
        const std::optional<CodeRow> row = findCodeById(store, codeId);
        if (!row || row->status == QLatin1String("expired"))
            return Json(0);
        const qint64 left = std::max<qint64>(0, row->scansRemaining.value_or(0));
        // Only the request that sees the code unexpired with these scans left
        // turns it expired; any other retries from the fresh row.
        QSqlQuery& q = store.exec(
            QStringLiteral("UPDATE image_codes SET status = 'expired', scan_balance_used = scan_balance_used - ?, "
                           "scans_remaining = CASE WHEN scans_remaining IS NULL THEN NULL ELSE 0 END "
                           "WHERE id = ? AND status <> 'expired' AND COALESCE(scans_remaining, -1) = ?"),
            {qlonglong(left), qlonglong(codeId), qlonglong(row->scansRemaining.value_or(-1))});
        // No row changed means another request got there first; returning nothing makes
        // retryOnRace undo and rerun the step.
        if (q.numRowsAffected() <= 0)
            return std::nullopt;
        if (left > 0) {
            ledger::apply(store, row->accountId,
                          {QStringLiteral("refund"),
                           0,
                           left,
                           QStringLiteral("tx_reason_expire"),
                           Json{{"code", utf8(row->fullCode)}, {"scans", left}},
                           {},
                           {},
                           row->fullCode});
            identity::insertNotification(
                store, row->accountId, {}, QStringLiteral("scan_refund"), QStringLiteral("notif_scan_refund_title"),
                QStringLiteral("notif_scan_refund_body"), Json{{"scans", left}}, row->fullCode, row->id);
        }
        return Json(left);
    });
    return done.get<qint64>();
}

// The savepoint is named after the step and its nesting depth, e.g. "code_expiry_1". The step is
// tried up to 50 times. The Depth guard restores the depth on every exit, including throws.
Json retryOnRace(Store& store, const char* name, const std::function<std::optional<Json>()>& step, RaceUndo undo)
{
    const QString savepoint = QString::fromLatin1(name) + QLatin1Char('_') + QString::number(++savepointDepth);
    struct Depth {
        ~Depth() { --savepointDepth; }
    } depth;
    for (int attempt = 0; attempt < 50; ++attempt) {
        // A savepoint is taken unless the mode is StatementAlone and no transaction has begun yet.
        const bool saved = undo != RaceUndo::StatementAlone || store.hasBegun();
        if (saved)
            store.execDirect(QStringLiteral("SAVEPOINT ") + savepoint);
        std::optional<Json> result;
        try {
            result = step();
        } catch (const DbError& e) {
            // A row this step refers to was deleted by a request that
            // committed after this one read it: a lost race like any other,
            // and the next attempt reads the rows afresh.
            if (!e.rowVanished())
                throw;
        }
        if (result) {
            // Only the Savepoint mode releases the savepoint on success; in other modes it stays
            // open inside the transaction.
            if (saved && undo == RaceUndo::Savepoint)
                store.execDirect(QStringLiteral("RELEASE SAVEPOINT ") + savepoint);
            return *result;
        }
        // A lost attempt is rolled back to the savepoint and released, so the next attempt opens a
        // fresh one with the same name.
        if (saved) {
            store.execDirect(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint);
            store.execDirect(QStringLiteral("RELEASE SAVEPOINT ") + savepoint);
        } else if (store.hasBegun()) {
            // The attempt began the transaction and then lost: with no
            // savepoint its changes cannot be undone alone.
            throw DbError("a step lost its race after its transaction began");
        }
    }
    // Reached after 50 lost attempts.
    throw DbError("a step kept losing its race");
}

} // namespace codes
