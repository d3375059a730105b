/*
 * Holds the scan history: a QRScanRecord is one scan, and a QRRecordGroup collects the scans of
 * one raw text with its earliest and latest scan times. Group operations return changed copies and
 * leave the receiver as it was. toJson and fromJson define the stored form. Reading a record gives
 * std::nullopt when a required member is missing or has the wrong type. Reading a group skips
 * unreadable scans, counts them, and refuses the group only when skipping empties it.
 */
#include "models/qr_scan_record.h"

#include "models/iso_date_time.h"

namespace {

std::optional<QString> stringMember(const ordered_json& j, const char* key)
{
    auto it = j.find(key);
    // A key holding a number or null counts the same as a missing one.
    if (it == j.end() || !it->is_string())
        return std::nullopt;
    return json::toQString(it->get_ref<const std::string&>());
}

// An object whose values are all strings.
std::optional<ordered_json> stringMap(const ordered_json& j, const char* key)
{
    auto it = j.find(key);
    if (it == j.end() || !it->is_object())
        return std::nullopt;
    // One non-string value rejects the whole map; an empty object passes.
    for (const auto& [k, v] : it->items()) {
        Q_UNUSED(k);
        if (!v.is_string())
            return std::nullopt;
    }
    return *it;
}

std::optional<QDateTime> timeMember(const ordered_json& j, const char* key)
{
    const std::optional<QString> s = stringMember(j, key);
    // A missing string and one that IsoDateTime::parse gives no value for both end as
    // std::nullopt.
    return s ? IsoDateTime::parse(*s) : std::nullopt;
}

QString parsedValue(const ordered_json& map, const QString& label)
{
    // An absent label, a non-string value and a non-object map all give an empty QString, so each
    // reads the same as an empty field.
    if (!map.is_object())
        return {};
    auto it = map.find(json::toStd(label));
    if (it == map.end() || !it->is_string())
        return {};
    return json::toQString(it->get_ref<const std::string&>());
}

} // namespace

QString QRScanRecord::parsed(const QString& label) const { return parsedValue(parsedData, label); }

QRScanRecord QRScanRecord::copyWith(const Changes& changes) const
{
    // Only the picture can change, and an absent value keeps the old one, so a picture cannot be
    // cleared here.
    QRScanRecord copy = *this;
    if (changes.qrImageBytes)
        copy.qrImageBytes = changes.qrImageBytes;
    return copy;
}

ordered_json QRScanRecord::toJson() const
{
    ordered_json j = ordered_json::object();
    j["id"] = json::toStd(id);
    j["rawData"] = json::toStd(rawData);
    j["qrType"] = json::toStd(qrType);
    j["parsedData"] = parsedData.is_object() ? parsedData : ordered_json::object();
    j["scanTime"] = json::toStd(IsoDateTime::toLocalString(scanTime));
    // Unset optionals are written as JSON null, which fromJson reads back as unset.
    j["location"] = location ? ordered_json(json::toStd(*location)) : ordered_json(nullptr);
    j["qrImageBytes"] = qrImageBytes ? ordered_json(Base64Field::encode(*qrImageBytes)) : ordered_json(nullptr);
    return j;
}

std::optional<QRScanRecord> QRScanRecord::fromJson(const ordered_json& j)
{
    if (!j.is_object())
        return std::nullopt;
    QRScanRecord r;
    const std::optional<QString> id = stringMember(j, "id");
    const std::optional<QString> raw = stringMember(j, "rawData");
    const std::optional<QString> type = stringMember(j, "qrType");
    const std::optional<ordered_json> parsed = stringMap(j, "parsedData");
    const std::optional<QDateTime> time = timeMember(j, "scanTime");
    // One unreadable required member discards the whole record; no default is filled in.
    if (!id || !raw || !type || !parsed || !time)
        return std::nullopt;
    r.id = *id;
    r.rawData = *raw;
    r.qrType = *type;
    r.parsedData = *parsed;
    r.scanTime = *time;
    // Absent or null leaves location unset; any other non-string value rejects the record.
    if (auto it = j.find("location"); it != j.end() && !it->is_null()) {
        if (!it->is_string())
            return std::nullopt;
        r.location = json::toQString(it->get_ref<const std::string&>());
    }
    if (auto it = j.find("qrImageBytes"); it != j.end() && !it->is_null()) {
        if (!it->is_string())
            return std::nullopt;
        // Undecodable text rejects the whole record rather than just dropping the picture.
        std::optional<QByteArray> bytes = Base64Field::decode(it->get_ref<const std::string&>());
        if (!bytes)
            return std::nullopt;
        r.qrImageBytes = std::move(*bytes);
    }
    return r;
}

QString QRRecordGroup::parsed(const QString& label) const { return parsedValue(parsedData, label); }

QRRecordGroup QRRecordGroup::fromRecord(const QRScanRecord& scan)
{
    QRRecordGroup g;
    g.rawData = scan.rawData;
    g.qrType = scan.qrType;
    g.parsedData = scan.parsedData;
    g.scans = {scan};
    g.firstScan = scan.scanTime;
    g.lastScan = scan.scanTime;
    return g;
}

QRRecordGroup QRRecordGroup::addScan(const QRScanRecord& scan) const
{
    QRRecordGroup g = *this;
    g.scans.append(scan);
    // Only lastScan moves; firstScan is kept even when the added scan is older.
    if (scan.scanTime > g.lastScan)
        g.lastScan = scan.scanTime;
    return g;
}

QRRecordGroup QRRecordGroup::updateImage(const QByteArray& bytes) const
{
    QRRecordGroup g = *this;
    for (QRScanRecord& s : g.scans)
        s.qrImageBytes = bytes;
    return g;
}

std::optional<QRRecordGroup> QRRecordGroup::removeScan(const QString& scanId) const
{
    QRRecordGroup g = *this;
    // Every scan with that id goes, duplicates included.
    g.scans.removeIf([&](const QRScanRecord& s) { return s.id == scanId; });
    if (g.scans.isEmpty())
        return std::nullopt;
    // Both ends are recomputed from what remains: scans at 10:00, 12:00 and 11:00, minus the 12:00
    // one, give 10:00 and 11:00.
    g.firstScan = g.scans.first().scanTime;
    g.lastScan = g.scans.first().scanTime;
    for (const QRScanRecord& s : g.scans) {
        if (s.scanTime < g.firstScan)
            g.firstScan = s.scanTime;
        if (s.scanTime > g.lastScan)
            g.lastScan = s.scanTime;
    }
    return g;
}

ordered_json QRRecordGroup::toJson() const
{
    ordered_json j = ordered_json::object();
    j["rawData"] = json::toStd(rawData);
    j["qrType"] = json::toStd(qrType);
    j["parsedData"] = parsedData.is_object() ? parsedData : ordered_json::object();
    ordered_json arr = ordered_json::array();
    for (const QRScanRecord& s : scans)
        arr.push_back(s.toJson());
    j["scans"] = std::move(arr);
    j["firstScan"] = json::toStd(IsoDateTime::toLocalString(firstScan));
    j["lastScan"] = json::toStd(IsoDateTime::toLocalString(lastScan));
    return j;
}

std::optional<QRRecordGroup> QRRecordGroup::fromJson(const ordered_json& j, int* droppedScans)
{
    if (!j.is_object())
        return std::nullopt;
    const std::optional<QString> raw = stringMember(j, "rawData");
    const std::optional<QString> type = stringMember(j, "qrType");
    const std::optional<ordered_json> parsed = stringMap(j, "parsedData");
    const std::optional<QDateTime> first = timeMember(j, "firstScan");
    const std::optional<QDateTime> last = timeMember(j, "lastScan");
    auto scans = j.find("scans");
    if (!raw || !type || !parsed || !first || !last || scans == j.end() || !scans->is_array())
        return std::nullopt;
    QRRecordGroup g;
    g.rawData = *raw;
    g.qrType = *type;
    g.parsedData = *parsed;
    // Stored times are kept as read, not recomputed from the scans that survive.
    g.firstScan = *first;
    g.lastScan = *last;
    int dropped = 0;
    for (const ordered_json& s : *scans) {
        if (std::optional<QRScanRecord> scan = QRScanRecord::fromJson(s))
            g.scans.append(std::move(*scan));
        else
            ++dropped;
    }
    // Adds to the caller's counter rather than setting it, so one counter can total drops across
    // many groups and must start at zero.
    if (droppedScans)
        *droppedScans += dropped;
    // An empty stored array with nothing dropped still gives a group without scans.
    if (dropped > 0 && g.scans.isEmpty())
        return std::nullopt;
    return g;
}
