/*
 * Builds the history and created-code entries from their stored items, keeping a lower-cased type
 * key, a lower-cased label and a millisecond time beside each item so that sorting and filtering
 * never reread the items. Sorting reorders the entry list in place, while filtering returns
 * positions into that list, so positions taken before a sort no longer match after it and the
 * filter has to run again. The type list and the counts skip placeholders, and pruneSelection
 * keeps a type selection within the keys that list gives. extractText turns a created code into
 * the text its payload writers produce.
 */
#include "screens/records/records_lists.h"

#include <algorithm>
#include <vector>

#include "qr/payload/link_payloads.h"
#include "qr/payload/wifi_payload.h"
#include "ui/qr_type_table.h"

namespace RecordsLists {

namespace {

// Orders the entries by a key computed once per entry; `descending` puts the
// largest first. Stable.
template <typename Entry, typename KeyOf>
void sortByKey(QList<Entry>& entries, bool descending, KeyOf keyOf)
{
    // Each key is paired with the entry's position, so keyOf runs once per entry rather than once
    // per comparison.
    std::vector<std::pair<qint64, qsizetype>> keys;
    keys.reserve(size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i)
        keys.emplace_back(keyOf(entries.at(i)), i);
    // Equal keys compare neither way, so stable_sort keeps their original positions. For keys 5,
    // 3, 5 in ascending order the result is positions 1, 0, 2.
    std::stable_sort(keys.begin(), keys.end(), [descending](const auto& a, const auto& b) {
        return descending ? a.first > b.first : a.first < b.first;
    });
    QList<Entry> sorted;
    sorted.reserve(entries.size());
    // Entries are moved out in key order. The old list is left holding moved-from entries until it
    // is replaced wholesale below.
    for (const auto& k : keys)
        sorted.append(std::move(entries[k.second]));
    entries = std::move(sorted);
}

// Placeholders are skipped and each key is kept once, in first-seen order, before qrAvailableTypes
// gives the final order.
template <typename Entry>
QStringList distinctTypes(const QList<Entry>& entries)
{
    QSet<QString> seen;
    QStringList keys;
    for (const Entry& e : entries) {
        if (e.isPlaceholder() || seen.contains(e.typeKey))
            continue;
        seen.insert(e.typeKey);
        keys.append(e.typeKey);
    }
    return qrAvailableTypes(keys);
}

// A placeholder whose type key matches is still not counted.
template <typename Entry>
int countType(const QList<Entry>& entries, const QString& typeKey)
{
    return int(std::count_if(entries.begin(), entries.end(),
                             [&](const Entry& e) { return !e.isPlaceholder() && e.typeKey == typeKey; }));
}

// An invalid time maps to 0, so such an entry sorts last under newest-first orders and first under
// oldest-first orders.
qint64 msOf(const QDateTime& time) { return time.isValid() ? time.toMSecsSinceEpoch() : 0; }

// A value of the map as text: strings as they stand, numbers and flags written
// out; absent, null and other kinds give nothing.
std::optional<QString> textAt(const ordered_json& data, const char* key)
{
    // A missing member and a JSON null both give no value, so the caller moves on to its next
    // field.
    const ordered_json* v = json::member(data, key);
    if (!v || v->is_null())
        return std::nullopt;
    if (v->is_string())
        return json::toQString(v->get<std::string>());
    // Numbers and booleans are written out through json::dump, so a numeric coordinate still
    // yields text.
    if (v->is_number() || v->is_boolean())
        return QString::fromUtf8(json::dump(*v));
    // Arrays and objects also give no value.
    return std::nullopt;
}

} // namespace

// The type key and time are read from the group before it is moved into the entry, because the
// moved-from group would no longer hold them.
HistoryEntry historyEntry(QRRecordGroup group)
{
    HistoryEntry e;
    e.typeKey = group.qrType.toLower();
    e.timeMs = msOf(group.lastScan);
    e.item = std::move(group);
    return e;
}

CodeEntry codeEntry(LocalQRCode code)
{
    CodeEntry e;
    e.typeKey = code.dataType.toLower();
    // A code without a label gets an empty label key. A non-empty query can then match only its
    // type key.
    e.labelKey = code.label ? code.label->toLower() : QString();
    e.timeMs = msOf(code.createdAt);
    e.item = std::move(code);
    return e;
}

// Any order not named here, including the created and days-remaining orders, falls to the default
// of newest last scan first.
void sortGroups(QList<HistoryEntry>& entries, QRSortOrder order)
{
    switch (order) {
    case QRSortOrder::lastScanAsc:
        sortByKey(entries, false, [](const HistoryEntry& e) { return e.timeMs; });
        return;
    case QRSortOrder::scansDesc:
    case QRSortOrder::scansAsc:
        // Only scansDesc makes the sort descending, so scansAsc puts the fewest scans first.
        sortByKey(entries, order == QRSortOrder::scansDesc,
                  [](const HistoryEntry& e) { return qint64(e.item.scans.size()); });
        return;
    default:
        sortByKey(entries, true, [](const HistoryEntry& e) { return e.timeMs; });
        return;
    }
}

void sortCodes(QList<CodeEntry>& entries, QRSortOrder order)
{
    switch (order) {
    case QRSortOrder::createdAsc:
        sortByKey(entries, false, [](const CodeEntry& e) { return e.timeMs; });
        return;
    case QRSortOrder::scansDesc:
    case QRSortOrder::scansAsc:
        // The scan count is stored in the qint64 key that sortByKey pairs with each position.
        sortByKey(entries, order == QRSortOrder::scansDesc, [](const CodeEntry& e) { return e.item.scanCount; });
        return;
    default:
        // Created codes never expire: the days-remaining orders keep the newest first.
        sortByKey(entries, true, [](const CodeEntry& e) { return e.timeMs; });
        return;
    }
}

// Positions are returned as int. An empty selection keeps every position, placeholders included.
QList<int> filterGroups(const QList<HistoryEntry>& entries, const QSet<QString>& selected)
{
    QList<int> shown;
    shown.reserve(entries.size());
    for (int i = 0; i < entries.size(); ++i)
        if (selected.isEmpty() || selected.contains(entries.at(i).typeKey))
            shown.append(i);
    return shown;
}

QList<int> filterCodes(const QList<CodeEntry>& entries, const QSet<QString>& selected, const QString& query)
{
    // The query is lowered once. Both keys were stored lowered, so the match ignores case: "WiFi"
    // becomes "wifi" and matches a type key "wifi".
    const QString needle = query.toLower();
    QList<int> shown;
    shown.reserve(entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        const CodeEntry& e = entries.at(i);
        if (!selected.isEmpty() && !selected.contains(e.typeKey))
            continue;
        // An empty query lets every entry through that passed the type check.
        if (!needle.isEmpty() && !e.labelKey.contains(needle) && !e.typeKey.contains(needle))
            continue;
        shown.append(i);
    }
    return shown;
}

QStringList availableTypes(const QList<HistoryEntry>& entries) { return distinctTypes(entries); }
QStringList availableTypes(const QList<CodeEntry>& entries) { return distinctTypes(entries); }
int countOf(const QList<HistoryEntry>& entries, const QString& typeKey) { return countType(entries, typeKey); }
int countOf(const QList<CodeEntry>& entries, const QString& typeKey) { return countType(entries, typeKey); }

// erase returns the next element, so the loop advances without touching an erased iterator.
void pruneSelection(QSet<QString>& selected, const QStringList& available)
{
    for (auto it = selected.begin(); it != selected.end();)
        it = available.contains(*it) ? std::next(it) : selected.erase(it);
}

// The first field present wins. A map with both url and text gives the url, and lat without lng
// falls through to the ssid check. A missing security defaults to "WPA" and a missing password to
// empty.
QString extractText(const ordered_json& data)
{
    if (const auto url = textAt(data, "url"))
        return *url;
    if (const auto phone = textAt(data, "phone"))
        return TelPayload::uri(*phone);
    if (const auto email = textAt(data, "email"))
        return MailtoPayload::buildRecord(*email, textAt(data, "subject"));
    if (const auto sms = textAt(data, "sms"))
        return SmsPayload::uri(*sms);
    const auto lat = textAt(data, "lat");
    const auto lng = textAt(data, "lng");
    if (lat && lng)
        return GeoPayload::build(*lat, *lng);
    if (const auto ssid = textAt(data, "ssid"))
        return WifiPayload::buildRecord(*ssid, textAt(data, "security").value_or(QStringLiteral("WPA")),
                                        textAt(data, "password").value_or(QString()));
    if (const auto text = textAt(data, "text"))
        return *text;
    // As a last resort, the first string member is used in the map's stored order. A non-object,
    // or an object with no string member, gives an empty string.
    if (data.is_object())
        for (auto it = data.begin(); it != data.end(); ++it)
            if (it.value().is_string())
                return json::toQString(it.value().get<std::string>());
    return QString();
}

QString extractText(const LocalQRCode& code)
{
    // Only a public code with non-empty display data uses that data verbatim. Every other code
    // reads its data map.
    if (code.visibility == QRVisibility::public_ && !code.displayData.isEmpty())
        return code.displayData;
    return extractText(code.data);
}

} // namespace RecordsLists
