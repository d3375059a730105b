#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/json.h"
#include "models/org_code_models.h"
#include "widgets/records/qr_sort_order.h"
#include "widgets/records/records_entry.h"

using OrgEntry = RecordsEntry<OrgCodeModel>;

// What the edit sheet hands back for one code: each value is left out when
// unchanged.
struct PendingEditResult {
    std::optional<QString> label; // trimmed; none when empty
    bool clearLabel = false;
    std::optional<qint64> maxTotalScans;
    std::optional<qint64> maxScansPerDevice;
    std::optional<QDateTime> expiry;
    bool clearExpiry = false;
    std::optional<QString> dataType;
    std::optional<ordered_json> data;
};

// The ordering, filtering, type lists and expiry sweep of the organisation's
// code list: plain functions over the loaded entries, so typing re-filters at
// once.
namespace OrgCodeLists {

OrgEntry entry(OrgCodeModel code);

// The six orders the list offers.
const QList<QRSortOrder>& orders();

// The entries of the codes in the order: creation (newest or oldest first),
// scans (most or fewest first) or expiry (latest or earliest first, codes
// without expiry last both ways). Any other order sorts as createdDesc.
QList<OrgEntry> sorted(const QList<OrgCodeModel>& codes, QRSortOrder order);
// The same order over entries already made, in place.
void sort(QList<OrgEntry>& entries, QRSortOrder order);

// The positions of the entries to show: first the type filter (a placeholder
// by its code's type), then, for a query that is not empty, the entries whose
// label, type, short id, sequence number padded to four digits or creator name
// contains the query lower-cased (not trimmed); placeholders are not matched
// by their creator's name.
QList<int> filter(const QList<OrgEntry>& entries, const QSet<QString>& selected, const QString& query);
bool matches(const OrgEntry& entry, const QString& lowerQuery);

// The distinct type keys of the codes (not placeholders), in the type order,
// keys the order does not hold first.
QStringList availableTypes(const QList<OrgEntry>& entries);
// The number of codes (not placeholders) of a type key.
int countOf(const QList<OrgEntry>& entries, const QString& typeKey);
// Drops from the selection every key no loaded code has.
void pruneSelection(QSet<QString>& selected, const QList<OrgCodeModel>& loaded);

// The codes the sweep expires: an expiry strictly before `now` and a status
// other than "expired".
QList<OrgCodeModel> sweepCandidates(const QList<OrgCodeModel>& codes, const QDateTime& now);
// The code as expired on the list: status "expired", no scans remaining.
OrgCodeModel expired(OrgCodeModel code);

// The copy of a code after an edit: the total limit given or kept; remaining
// scans from a set total limit (limit minus scans, within 0 .. limit), else
// kept; label kept when none given, cleared when cleared, else the new one;
// content, per-device limit (only above 0, as the request sends it) and
// expiry likewise; no longer a first edit.
OrgCodeModel applyUpdate(const OrgCodeModel& code, const PendingEditResult& edit);

} // namespace OrgCodeLists
