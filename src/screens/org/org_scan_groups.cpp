#include "screens/org/org_scan_groups.h"

#include <QHash>
#include <QSet>
#include <algorithm>

#include "models/iso_date_time.h"

namespace {

ordered_json optionalText(const std::optional<QString>& text)
{
    return text ? ordered_json(json::toStd(*text)) : ordered_json(nullptr);
}

// Largest group first; a stable sort keeps groups of one size in the order of
// their first scan.
void sortLargestFirst(QList<OrgDeviceGroup>& groups)
{
    std::stable_sort(groups.begin(), groups.end(),
                     [](const OrgDeviceGroup& a, const OrgDeviceGroup& b) { return a.scans.size() > b.scans.size(); });
}

} // namespace

bool OrgDeviceGroup::isMember() const
{
    return std::any_of(scans.cbegin(), scans.cend(), [](const ScanLogModel& s) { return s.isOrgMember; });
}

QString OrgDeviceGroup::name(int codeChars) const
{
    for (const ScanLogModel& scan : scans)
        if (scan.memberName && !scan.memberName->isEmpty())
            return *scan.memberName;
    return deviceCode.left(codeChars);
}

QDateTime OrgDeviceGroup::latestScan() const
{
    QDateTime latest;
    for (const ScanLogModel& scan : scans)
        if (!latest.isValid() || scan.scannedAt > latest)
            latest = scan.scannedAt;
    return latest;
}

namespace OrgScanGroups {

const QStringList& filterKeys()
{
    static const QStringList keys{QStringLiteral("all"), QStringLiteral("members"), QStringLiteral("non_members")};
    return keys;
}

QList<OrgDeviceGroup> groupByDevice(const QList<ScanLogModel>& scans)
{
    QList<OrgDeviceGroup> groups;
    QHash<QString, qsizetype> index;
    for (const ScanLogModel& scan : scans) {
        auto it = index.find(scan.deviceCode);
        if (it == index.end()) {
            it = index.insert(scan.deviceCode, groups.size());
            groups.append(OrgDeviceGroup{scan.deviceCode, {}});
        }
        groups[*it].scans.append(scan);
    }
    return groups;
}

QList<OrgDeviceGroup> keptGroups(const QList<ScanLogModel>& scans, const QString& filter)
{
    QList<OrgDeviceGroup> groups = groupByDevice(scans);
    if (filter == QLatin1String("members") || filter == QLatin1String("non_members")) {
        const bool wantMembers = filter == QLatin1String("members");
        groups.removeIf([wantMembers](const OrgDeviceGroup& g) { return g.isMember() != wantMembers; });
    }
    sortLargestFirst(groups);
    return groups;
}

int usagePercent(qint64 total, qint64 limit) { return qRound(usageFraction(total, limit) * 100.0); }

double usageFraction(qint64 total, qint64 limit)
{
    if (limit <= 0)
        return total > 0 ? 1.0 : 0.0;
    return std::clamp(static_cast<double>(total) / static_cast<double>(limit), 0.0, 1.0);
}

QString deviceCountText(qsizetype scans, const std::optional<qint64>& perDeviceLimit)
{
    if (!perDeviceLimit)
        return QString::number(scans);
    return QString::number(scans) + QStringLiteral(" / ") + QString::number(*perDeviceLimit);
}

QList<ordered_json> pdfDeviceSummaries(const QList<ScanLogModel>& scans)
{
    QList<OrgDeviceGroup> groups = groupByDevice(scans);
    QList<ordered_json> summaries;
    summaries.reserve(groups.size());
    sortLargestFirst(groups);
    for (OrgDeviceGroup& group : groups) {
        std::stable_sort(group.scans.begin(), group.scans.end(),
                         [](const ScanLogModel& a, const ScanLogModel& b) { return a.scannedAt > b.scannedAt; });
        const ScanLogModel& newest = group.scans.first();
        summaries.append(ordered_json{{"device_code", json::toStd(group.deviceCode)},
                                      {"name", json::toStd(group.name(8))},
                                      {"scan_count", group.scans.size()},
                                      {"last_scan", json::toStd(IsoDateTime::toLocalString(newest.scannedAt))},
                                      {"os_name", optionalText(newest.osName)},
                                      {"is_member", group.isMember()}});
    }
    return summaries;
}

QList<ordered_json> pdfScanRows(const QList<ScanLogModel>& scans)
{
    QList<ordered_json> rows;
    rows.reserve(scans.size());
    for (const ScanLogModel& scan : scans)
        rows.append(ordered_json{{"device_code", json::toStd(scan.deviceCode)},
                                 {"method", json::toStd(scan.method)},
                                 {"scanned_at", json::toStd(IsoDateTime::toLocalString(scan.scannedAt))},
                                 {"country", optionalText(scan.country)},
                                 {"city", optionalText(scan.city)},
                                 {"os_name", optionalText(scan.osName)},
                                 {"is_mobile", scan.isMobile},
                                 {"member_name", optionalText(scan.memberName)}});
    return rows;
}

bool isWebDevice(const QString& deviceCode)
{
    return deviceCode.startsWith(QLatin1String("web_")) || deviceCode.startsWith(QLatin1String("wfp_"))
        || deviceCode.startsWith(QLatin1String("hwfp_")) || deviceCode.contains(QLatin1Char(':'));
}

OrgScanSource scanSource(const std::optional<QString>& osName, bool webDevice)
{
    static const QString kSeparator = QStringLiteral(" \u2014 ");
    OrgScanSource source;
    const QString os = osName.value_or(QString());
    const qsizetype at = os.indexOf(kSeparator);
    if (at < 0) {
        source.devicePart = os;
    } else {
        source.devicePart = os.left(at);
        source.sourceText = os.mid(at + kSeparator.size());
    }
    if (source.sourceText && source.sourceText->contains(QLatin1String("Lumora")))
        source.kind = OrgScanSource::Kind::ownApp;
    else if (webDevice)
        source.kind = OrgScanSource::Kind::web;
    return source;
}

QStringList linkedDevices(const QList<ScanLogModel>& scans)
{
    QStringList linked;
    QSet<QString> seen;
    for (const ScanLogModel& scan : scans)
        for (const QString& code : scan.sameDeviceCodes)
            if (!seen.contains(code)) {
                seen.insert(code);
                linked.append(code);
            }
    return linked;
}

QList<ordered_json> pdfDeviceScanRows(const QList<ScanLogModel>& scans)
{
    QList<ordered_json> rows;
    rows.reserve(scans.size());
    for (const ScanLogModel& scan : scans)
        rows.append(ordered_json{{"scanned_at", json::toStd(IsoDateTime::toLocalString(scan.scannedAt))},
                                 {"country", optionalText(scan.country)},
                                 {"city", optionalText(scan.city)},
                                 {"method", json::toStd(scan.method)},
                                 {"result", json::toStd(scan.result)}});
    return rows;
}

} // namespace OrgScanGroups
