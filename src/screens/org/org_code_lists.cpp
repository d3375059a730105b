/*
 * Turns loaded organisation codes into entries that carry a precomputed lowercase type key, label
 * key and creation time, then sorts, filters and counts those entries. sorted builds the entries
 * through entry and orders them with sort; filter returns indices into that ordered list instead
 * of copies, so callers index back into it. pruneSelection drops selected type filters that no
 * loaded code has, and sweepCandidates finds codes past their expiry that are not yet marked
 * expired. expired and applyUpdate each return a changed copy of a code.
 */
#include "screens/org/org_code_lists.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "ui/qr_type_table.h"

namespace OrgCodeLists {

namespace {

// Codes without an expiry sort after every code with one, in both directions.
constexpr qint64 kNoExpiry = std::numeric_limits<qint64>::max();

// An invalid time counts as 0, so such codes sort as the oldest.
qint64 orgMs(const QDateTime& time) { return time.isValid() ? time.toMSecsSinceEpoch() : 0; }

} // namespace

// The code is taken by value and moved into item last, after the keys have been read from it.
OrgEntry entry(OrgCodeModel code)
{
    OrgEntry e;
    e.typeKey = code.dataType.toLower();
    // A code without a label gets an empty label key.
    e.labelKey = code.label.value_or(QString()).toLower();
    e.timeMs = orgMs(code.createdAt);
    e.item = std::move(code);
    return e;
}

const QList<QRSortOrder>& orders()
{
    // These six orders are the only ones sort accepts.
    static const QList<QRSortOrder> list = {QRSortOrder::createdDesc,       QRSortOrder::createdAsc,
                                            QRSortOrder::scansDesc,         QRSortOrder::scansAsc,
                                            QRSortOrder::daysRemainingDesc, QRSortOrder::daysRemainingAsc};
    return list;
}

void sort(QList<OrgEntry>& entries, QRSortOrder order)
{
    // Any other order falls back to newest first.
    if (!orders().contains(order))
        order = QRSortOrder::createdDesc;
    const bool byExpiry = order == QRSortOrder::daysRemainingDesc || order == QRSortOrder::daysRemainingAsc;
    const bool descending =
        order == QRSortOrder::createdDesc || order == QRSortOrder::scansDesc || order == QRSortOrder::daysRemainingDesc;
    // The sort works on (key, original index) pairs, not on the entries. Being stable, it keeps
    // the incoming order for equal keys; the entries are then moved into place once each.
    std::vector<std::pair<qint64, qsizetype>> keys;
    keys.reserve(size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const OrgEntry& e = entries.at(i);
        qint64 key = 0;
        if (byExpiry)
            key = e.item.expiresAt && e.item.expiresAt->isValid() ? e.item.expiresAt->toMSecsSinceEpoch() : kNoExpiry;
        else if (order == QRSortOrder::scansDesc || order == QRSortOrder::scansAsc)
            key = e.item.scanCount;
        else
            key = e.timeMs;
        keys.emplace_back(key, i);
    }
    std::stable_sort(keys.begin(), keys.end(), [descending, byExpiry](const auto& a, const auto& b) {
        // When either side has no expiry, a comes first only if a has one and b does not, so codes
        // without an expiry go last in both directions and keep their order among themselves. For
        // expiries 5, none, 3: descending gives 5, 3, none, and ascending gives 3, 5, none.
        if (byExpiry && (a.first == kNoExpiry || b.first == kNoExpiry))
            return a.first != kNoExpiry && b.first == kNoExpiry;
        return descending ? a.first > b.first : a.first < b.first;
    });
    QList<OrgEntry> out;
    out.reserve(entries.size());
    for (const auto& k : keys)
        out.append(std::move(entries[k.second]));
    entries = std::move(out);
}

QList<OrgEntry> sorted(const QList<OrgCodeModel>& codes, QRSortOrder order)
{
    QList<OrgEntry> out;
    out.reserve(codes.size());
    for (const OrgCodeModel& c : codes)
        out.append(entry(c));
    sort(out, order);
    return out;
}

bool matches(const OrgEntry& e, const QString& q)
{
    const OrgCodeModel& c = e.item;
    // q must already be lowercase, as filter passes it; the stored keys are lowercase too.
    if (e.labelKey.contains(q) || e.typeKey.contains(q) || c.seqPart().toLower().contains(q))
        return true;
    // The sequence number is padded to four digits, so 7 becomes "0007" and the query "007"
    // matches it. Longer numbers are not padded.
    if (QString::number(c.seqNumber).rightJustified(4, QLatin1Char('0')).contains(q))
        return true;
    return !e.isPlaceholder() && c.creatorName && c.creatorName->toLower().contains(q);
}

QList<int> filter(const QList<OrgEntry>& entries, const QSet<QString>& selected, const QString& query)
{
    const QString q = query.toLower();
    QList<int> out;
    out.reserve(entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        const OrgEntry& e = entries.at(i);
        // An empty selection lets every type through.
        if (!selected.isEmpty() && !selected.contains(e.typeKey))
            continue;
        if (!q.isEmpty() && !matches(e, q))
            continue;
        out.append(i);
    }
    return out;
}

QStringList availableTypes(const QList<OrgEntry>& entries)
{
    QSet<QString> seen;
    QStringList keys;
    for (const OrgEntry& e : entries) {
        // Types are kept in first-seen order and placeholders are skipped before the list goes to
        // qrAvailableTypes.
        if (e.isPlaceholder() || seen.contains(e.typeKey))
            continue;
        seen.insert(e.typeKey);
        keys.append(e.typeKey);
    }
    return qrAvailableTypes(keys);
}

int countOf(const QList<OrgEntry>& entries, const QString& typeKey)
{
    // Placeholders are not counted.
    return int(std::count_if(entries.begin(), entries.end(),
                             [&](const OrgEntry& e) { return !e.isPlaceholder() && e.typeKey == typeKey; }));
}

void pruneSelection(QSet<QString>& selected, const QList<OrgCodeModel>& loaded)
{
    QSet<QString> present;
    for (const OrgCodeModel& c : loaded)
        present.insert(c.dataType.toLower());
    for (auto it = selected.begin(); it != selected.end();)
        it = present.contains(*it) ? std::next(it) : selected.erase(it);
}

QList<OrgCodeModel> sweepCandidates(const QList<OrgCodeModel>& codes, const QDateTime& now)
{
    QList<OrgCodeModel> out;
    for (const OrgCodeModel& c : codes)
        if (c.expiresAt && c.expiresAt->isValid() && *c.expiresAt < now && !c.isExpiredStatus())
            out.append(c);
    return out;
}

OrgCodeModel expired(OrgCodeModel code)
{
    code.status = QStringLiteral("expired");
    code.scansRemaining = 0;
    return code;
}

OrgCodeModel applyUpdate(const OrgCodeModel& code, const PendingEditResult& edit)
{
    OrgCodeModel c = code;
    if (edit.maxTotalScans)
        c.maxTotalScans = *edit.maxTotalScans;
    // The remaining count is worked out again from the cap. With a cap of 100 and 30 scans it is
    // 70; with 120 scans it is clamped to 0. A negative cap gives 0.
    if (c.maxTotalScans)
        c.scansRemaining = std::clamp(*c.maxTotalScans - c.scanCount, qint64(0), std::max<qint64>(0, *c.maxTotalScans));
    // clearLabel wins over label, and an empty new label means no label.
    if (edit.clearLabel)
        c.label.reset();
    else if (edit.label)
        c.label = edit.label->isEmpty() ? std::nullopt : edit.label;
    if (edit.dataType)
        c.dataType = *edit.dataType;
    if (edit.data)
        c.data = *edit.data;
    // The request leaves out a per-device limit of 0 or less, so the backend keeps its own.
    if (edit.maxScansPerDevice && *edit.maxScansPerDevice > 0)
        c.maxScansPerDevice = *edit.maxScansPerDevice;
    // clearExpiry wins over a new expiry.
    if (edit.clearExpiry)
        c.expiresAt.reset();
    else if (edit.expiry)
        c.expiresAt = *edit.expiry;
    // Any applied update clears the first-edit flag.
    c.isFirstEdit = false;
    return c;
}

} // namespace OrgCodeLists
