/*
 * Reads and writes organisation code records and their scan logs, and derives figures from them.
 * Each fromJson reads its members through RecordFields and raises RecordError on a wrong kind.
 * Zoned code dates are held in UTC and unzoned ones in local time, and toJson writes them back
 * with RecordFields::wireDate. ScanStats::calculate counts only successful scans and feeds that
 * count through withCountedScans into remainingScans. A fixed table maps scan results to the text
 * keys that name them.
 */
#include "models/org_code_models.h"

#include <QSet>
#include <algorithm>

#include "models/record_fields.h"

namespace {

// A date with a zone is held in UTC, one without in local time.
QDateTime heldInUtcWhenZoned(const QDateTime& dt) { return dt.timeSpec() == Qt::LocalTime ? dt : dt.toUTC(); }

// The date RecordFields::lenientDate reads as sent, normalised like createdAt; none when it gives
// none.
std::optional<QDateTime> lenientCodeDate(const ordered_json& obj, const char* key)
{
    const std::optional<QDateTime> dt = RecordFields::lenientDate(obj, key, RecordFields::DateForm::AsSent);
    return dt ? std::optional<QDateTime>(heldInUtcWhenZoned(*dt)) : std::nullopt;
}

// These helpers turn an absent value into JSON null, so toJson writes every key.
ordered_json codeText(const std::optional<QString>& text)
{
    return text ? ordered_json(json::toStd(*text)) : ordered_json(nullptr);
}

ordered_json codeInteger(const std::optional<qint64>& value)
{
    return value ? ordered_json(*value) : ordered_json(nullptr);
}

ordered_json codeDate(const std::optional<QDateTime>& dt)
{
    return dt ? ordered_json(json::toStd(RecordFields::wireDate(*dt))) : ordered_json(nullptr);
}

} // namespace

OrgCodeModel OrgCodeModel::fromJson(const ordered_json& value)
{
    namespace RF = RecordFields;
    const ordered_json& obj = RF::object(value, "code row");
    OrgCodeModel c;
    c.id = RF::text(obj, "id");
    c.fullCode = RF::text(obj, "full_code");
    c.orgCode = RF::text(obj, "org_code");
    c.seqNumber = RF::integer(obj, "seq_number");
    c.label = RF::optText(obj, "label");
    c.dataType = RF::text(obj, "data_type");
    c.data = RF::optObject(obj, "data");
    c.imageUrl = RF::optText(obj, "image_url");
    c.scanCount = RF::integer(obj, "scan_count");
    c.status = RF::text(obj, "status", QStringLiteral("active"));
    c.visibility = RF::text(obj, "visibility", QStringLiteral("private_org"));
    c.creatorDeviceCode = RF::optText(obj, "creator_device_code");
    c.creatorName = RF::optText(obj, "creator_name");
    // A missing created_at gives the current local time. heldInUtcWhenZoned leaves that local
    // fallback as it is.
    c.createdAt =
        heldInUtcWhenZoned(RF::strictDate(obj, "created_at", RF::DateForm::AsSent, QDateTime::currentDateTime()));
    c.maxTotalScans = RF::optInteger(obj, "max_total_scans");
    c.maxScansPerDevice = RF::optInteger(obj, "max_scans_per_device");
    c.scansRemaining = RF::optInteger(obj, "scans_remaining");
    c.scanBalanceUsed = RF::integer(obj, "scan_balance_used");
    c.isFirstEdit = RF::boolean(obj, "is_first_edit", true);
    c.expiresAt = lenientCodeDate(obj, "expires_at");
    c.lastScannedAt = lenientCodeDate(obj, "last_scanned_at");
    c.deletionScheduledAt = lenientCodeDate(obj, "deletion_scheduled_at");
    return c;
}

ordered_json OrgCodeModel::toJson() const
{
    ordered_json o = ordered_json::object();
    o["id"] = json::toStd(id);
    o["full_code"] = json::toStd(fullCode);
    o["org_code"] = json::toStd(orgCode);
    o["seq_number"] = seqNumber;
    o["label"] = codeText(label);
    o["data_type"] = json::toStd(dataType);
    o["data"] = data ? *data : ordered_json(nullptr);
    o["image_url"] = codeText(imageUrl);
    o["scan_count"] = scanCount;
    o["status"] = json::toStd(status);
    o["visibility"] = json::toStd(visibility);
    o["creator_device_code"] = codeText(creatorDeviceCode);
    o["creator_name"] = codeText(creatorName);
    o["created_at"] = json::toStd(RecordFields::wireDate(createdAt));
    o["max_total_scans"] = codeInteger(maxTotalScans);
    o["max_scans_per_device"] = codeInteger(maxScansPerDevice);
    o["scans_remaining"] = codeInteger(scansRemaining);
    o["scan_balance_used"] = scanBalanceUsed;
    o["is_first_edit"] = isFirstEdit;
    o["expires_at"] = codeDate(expiresAt);
    o["last_scanned_at"] = codeDate(lastScannedAt);
    o["deletion_scheduled_at"] = codeDate(deletionScheduledAt);
    return o;
}

// A code without an expiry is never expired. QDateTime compares instants, so a UTC-held expiry
// compares correctly with local now.
bool OrgCodeModel::isExpired() const { return expiresAt && *expiresAt < QDateTime::currentDateTime(); }

QString OrgCodeModel::seqPart() const
{
    // Example: "ORG7-0042" gives "0042", and a full code ending in "-" gives an empty short id.
    const qsizetype dash = fullCode.lastIndexOf(QLatin1Char('-'));
    if (dash >= 0)
        return fullCode.mid(dash + 1);
    if (!fullCode.isEmpty())
        return fullCode;
    // seqNumber is reached only when fullCode is empty. 7 gives "0007", and 12345 gives "12345"
    // because padding never truncates.
    if (seqNumber < 1)
        return {};
    return QStringLiteral("%1").arg(seqNumber, 4, 10, QLatin1Char('0'));
}

QString OrgCodeModel::displayName() const { return label && !label->isEmpty() ? *label : seqPart(); }

ScanLogModel ScanLogModel::fromJson(const ordered_json& value)
{
    namespace RF = RecordFields;
    const ordered_json& obj = RF::object(value, "scan row");
    ScanLogModel s;
    s.deviceCode = RF::text(obj, "device_code");
    s.method = RF::text(obj, "method", QStringLiteral("app"));
    s.result = RF::text(obj, "result", QStringLiteral("success"));
    // Read in the Local form, unlike the code's dates, which are read as sent.
    s.scannedAt = RF::strictDate(obj, "scanned_at", RF::DateForm::Local, QDateTime::currentDateTime());
    s.country = RF::optText(obj, "country");
    s.city = RF::optText(obj, "city");
    s.osName = RF::optText(obj, "os_name");
    s.isMobile = RF::boolean(obj, "is_mobile", false);
    s.isNewDevice = RF::boolean(obj, "is_new_device", false);
    s.isProxy = RF::boolean(obj, "is_proxy", false);
    s.isOrgMember = RF::boolean(obj, "is_org_member", false);
    s.memberName = RF::optText(obj, "member_name");
    s.memberRole = RF::optText(obj, "member_role");
    // When the key is not found, the list stays empty. A value that is not a list, or a single
    // entry that is not a string, raises RecordError for the whole row.
    if (const ordered_json* list = json::member(obj, "same_device_codes")) {
        if (!list->is_array())
            throw RecordError("record: \"same_device_codes\" is not a list");
        for (const ordered_json& e : *list) {
            if (!e.is_string())
                throw RecordError("record: an entry of \"same_device_codes\" is not a string");
            s.sameDeviceCodes.append(json::toQString(e.get_ref<const std::string&>()));
        }
    }
    return s;
}

QString ScanLogModel::locationDisplay() const
{
    QStringList parts;
    // An empty text counts as absent, so a scan with only a country shows the country with no
    // comma.
    if (city && !city->isEmpty())
        parts << *city;
    if (country && !country->isEmpty())
        parts << *country;
    return parts.join(QStringLiteral(", "));
}

namespace {

// The backend's scan results and the keys that say them in words; any other
// result reads "orgScanRefused".
struct ScanResultRow {
    const char* result;
    const char* key;
};
// A row added here extends both resultKey and resultKeys. resultKeys lists the rows in order and
// then the fallback key.
constexpr ScanResultRow kScanResultRows[] = {
    {"success", "orgScanResultCounted"},
    {"paused", "orgScanRefusedPaused"},
    {"expired", "orgScanRefusedExpired"},
    {"limit_reached", "orgScanRefusedLimit"},
    {"device_limit_reached", "orgScanRefusedDeviceLimit"},
    {"disabled", "orgScanRefusedNoBalance"},
    {"rate_limited", "orgScanRefusedTooFast"},
};
const char* const kScanRefusedKey = "orgScanRefused";

} // namespace

QString ScanLogModel::resultKey(const QString& result)
{
    // The first matching row wins. Any unlisted result, including an empty one, maps to
    // kScanRefusedKey.
    for (const ScanResultRow& row : kScanResultRows)
        if (result == QLatin1String(row.result))
            return QString::fromLatin1(row.key);
    return QString::fromLatin1(kScanRefusedKey);
}

QStringList ScanLogModel::resultKeys()
{
    QStringList keys;
    for (const ScanResultRow& row : kScanResultRows)
        keys << QString::fromLatin1(row.key);
    keys << QString::fromLatin1(kScanRefusedKey);
    return keys;
}

std::optional<qint64> OrgCodeModel::remainingScans() const
{
    // Example: a limit of 100, 30 scans and scans_remaining 50 give min(70, 50) = 50. With 120
    // scans the result is -20, which is clamped to 0, and a negative limit clamps everything to 0.
    if (!maxTotalScans)
        return std::nullopt;
    const qint64 limit = std::max<qint64>(0, *maxTotalScans);
    qint64 left = *maxTotalScans - scanCount;
    if (scansRemaining)
        left = std::min(left, *scansRemaining);
    return std::clamp<qint64>(left, 0, limit);
}

OrgCodeModel OrgCodeModel::withCountedScans(qint64 counted) const
{
    OrgCodeModel code = *this;
    code.scanCount = counted;
    if (code.scansRemaining)
        code.scansRemaining = std::max<qint64>(0, *scansRemaining - std::max<qint64>(0, counted - scanCount));
    return code;
}

qint64 ScanStats::countedIn(const QList<ScanLogModel>& scans)
{
    return std::count_if(scans.begin(), scans.end(), [](const ScanLogModel& scan) { return scan.isCounted(); });
}

std::optional<ScanStats> ScanStats::calculate(const QList<ScanLogModel>& scans, const OrgCodeModel& code)
{
    // An empty log gives no figures. A log of only refused attempts gives figures whose counts are
    // all zero.
    if (scans.isEmpty())
        return std::nullopt;
    ScanStats stats;
    QSet<QString> devices;
    for (const ScanLogModel& scan : scans) {
        if (!scan.isCounted())
            continue;
        ++stats.total;
        if (scan.isOrgMember)
            ++stats.members;
        devices.insert(scan.deviceCode);
    }
    stats.nonMembers = stats.total - stats.members;
    stats.uniqueDevices = devices.size();
    // The total counted here replaces the record's scanCount before the remainder is worked out,
    // so a log newer than the record is reflected.
    stats.remaining = code.withCountedScans(stats.total).remainingScans();
    return stats;
}
