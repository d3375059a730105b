#pragma once
// Organisation code rows shared by "image_codes", "scan_code" and the
// resolver: reading a row, its 22 reply keys, full-code parsing, expiry dates,
// the refunding expiry, and retries of a step that lost a race.
#include "json_out.h"

#include <QString>
#include <functional>
#include <optional>

class QSqlQuery;
class Store;
struct Caller;

namespace codes {

struct CodeRow {
    qint64 id = 0;
    qint64 accountId = 0;
    QString fullCode;
    QString orgCode;
    int seq = 0;
    std::optional<QString> label;
    QString dataType;
    Json data = Json::object();
    std::optional<QString> imageUrl;
    qint64 scanCount = 0;
    QString status;
    QString visibility;
    std::optional<QString> creatorDevice;
    std::optional<QString> creatorName;
    QString createdAt;
    std::optional<qint64> maxTotal;
    std::optional<qint64> maxPerDevice;
    std::optional<qint64> scansRemaining;
    qint64 scanBalanceUsed = 0;
    bool isFirstEdit = true;
    std::optional<QString> expiresAt;
    std::optional<QString> lastScannedAt;
    std::optional<QString> deletionScheduledAt;
    bool notifyOnScan = false;
    bool limitWarned = false;

    // "expires_at" is set and already past.
    bool pastDate() const;
    // The five-digit short id.
    QString shortId() const;
};

// "KX7PQ2MZ" and 42 from "kx7pq2mz-0042": the organisation is the part before
// the last "-" (upper-cased), the part after it one to five digits read as an
// integer. Nothing for any other text.
struct FullCode {
    QString org;
    int seq = 0;
};
std::optional<FullCode> parseFullCode(const QString& text);
QString formatFullCode(const QString& org, int seq);

std::optional<CodeRow> findCode(Store& store, const QString& orgCode, int seq);
// The pieces of a code row's SELECT, for a statement that reads more beside
// it: the column list (rowFrom() reads them as columns 0 to kRowColumnCount - 1)
// and the FROM clause ("c" the code, "a" its account).
constexpr int kRowColumnCount = 25;
const QString& rowColumns();
const QString& rowSource();
CodeRow rowFrom(QSqlQuery& q);
std::optional<CodeRow> findCodeById(Store& store, qint64 id);

// The 22 keys of a code row as `viewer` is answered it: "creator_device_code"
// as identity::shownDevice() shows it.
Json codeJson(const CodeRow& row, const Caller& viewer);

// An "expires_at" text in the stored UTC form: a text without a zone is taken
// as UTC, an offset is converted. Nothing when unreadable.
std::optional<QString> parseExpiry(const QString& text);

// Data values as strings: text stays, numbers and booleans become their JSON
// text, null becomes "".
Json stringValues(const Json& data);

// Marks the code expired once and returns its unused scans to the wallet
// ("refund", "tx_reason_expire") with a "scan_refund" notice when any. The
// conditional UPDATE decides; a code already expired refunds 0.
qint64 expireWithRefund(Store& store, qint64 codeId);

// How retryOnRace undoes an attempt that lost its race.
enum class RaceUndo {
    // A savepoint before each attempt, released as soon as the step answers.
    Savepoint,
    // As Savepoint, but an answered step leaves its savepoint to the
    // transaction's COMMIT, which releases it anyway (one statement less);
    // for a step run once per transaction, so savepoints never pile up.
    SavepointUntilCommit,
    // For a step whose only change before it can lose is one statement run
    // with Store::execAlone: while the transaction has written nothing, that
    // statement is a transaction of its own and undoes itself, so no
    // savepoint is taken (two statements less); once the transaction has
    // begun, as SavepointUntilCommit.
    StatementAlone,
};

// Runs `step` until it answers. A step that answers nothing lost a race to
// another request: its changes are rolled back and it runs again on fresh rows.
Json retryOnRace(Store& store, const char* name, const std::function<std::optional<Json>()>& step,
                 RaceUndo undo = RaceUndo::Savepoint);

} // namespace codes
