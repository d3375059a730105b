/*
 * Groups the scan log of one code by device code and derives from those groups what the analytics
 * and device pages show and what the PDF reports receive. groupByDevice is the single pass the
 * other group functions start from: it keeps groups in first-scan order and counts each group's
 * counted scans once, and keptGroups and pdfDeviceSummaries then filter and stable-sort that list.
 * Scan times go through two helpers, one giving the report text and one an integer ordering key,
 * both in local wall-clock time. The remaining functions are standalone rules for one device: web
 * detection, scan-source parsing, role labels and linked device codes.
 */
#include "screens/org/org_scan_groups.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cstdio>
#include <limits>

#include "core/app_localizations.h"
#include "screens/org/members_view.h"

namespace {

ordered_json optionalText(const std::optional<QString>& text)
{
    // An absent text is written as JSON null, not as an empty string.
    return text ? ordered_json(json::toStd(*text)) : ordered_json(nullptr);
}

// The scan time as the reports read it: local time in extended ISO-8601 form
// with milliseconds ("2024-01-31T09:05:07.250"), written without a format
// parse per call (the reports convert thousands of scans).
QString orgScanTimeText(const QDateTime& at)
{
    if (!at.isValid())
        return {};
    // A time already in local time is used as it is; any other spec is converted once.
    const QDateTime local = at.timeSpec() == Qt::LocalTime ? at : at.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    char text[40];
    // The fields are zero-padded to fixed widths, so for four-digit years comparing the texts as
    // strings orders them by time.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", d.year(), d.month(), d.day(), t.hour(),
                  t.minute(), t.second(), t.msec());
    return QString::fromLatin1(text);
}

// An ordering key of a scan time in local wall-clock milliseconds: scan times
// are read as local time, whose date and time are at hand, while the instant
// since the epoch costs a time-zone look-up per call.
qint64 orgScanTimeKey(const QDateTime& at)
{
    if (!at.isValid())
        return std::numeric_limits<qint64>::min();
    const QDateTime local = at.timeSpec() == Qt::LocalTime ? at : at.toLocalTime();
    // Julian day × 86 400 000 ms plus milliseconds since midnight: 23:59:59.999 on one day gives
    // 86 399 999 more than that day's midnight, one below the next day's 00:00.
    return local.date().toJulianDay() * 86400000LL + local.time().msecsSinceStartOfDay();
}

// Most counted scans first; a stable sort keeps groups of one count in the
// order of their first scan.
void sortLargestFirst(QList<OrgDeviceGroup>& groups)
{
    // Ordered by counted(), descending, which reads the count groupByDevice stored rather than
    // recounting.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const OrgDeviceGroup& a, const OrgDeviceGroup& b) { return a.counted() > b.counted(); });
}

} // namespace

bool OrgDeviceGroup::isMember() const
{
    // One flagged scan is enough to make the whole group a member's.
    return std::any_of(scans.cbegin(), scans.cend(), [](const ScanLogModel& s) { return s.isOrgMember; });
}

QString OrgDeviceGroup::name(int codeChars) const
{
    // The first non-empty name in loaded order is used, not the newest one.
    for (const ScanLogModel& scan : scans)
        if (scan.memberName && !scan.memberName->isEmpty())
            return *scan.memberName;
    return deviceCode.left(codeChars);
}

QDateTime OrgDeviceGroup::latestScan() const
{
    QDateTime latest;
    // The isValid test lets the first scan win even when its key equals the minimum; a later valid
    // scan then replaces an invalid one. Strict > keeps the earliest loaded among equal times, and
    // an empty group returns an invalid time.
    qint64 latestAt = std::numeric_limits<qint64>::min();
    for (const ScanLogModel& scan : scans) {
        const qint64 at = orgScanTimeKey(scan.scannedAt);
        if (!latest.isValid() || at > latestAt) {
            latest = scan.scannedAt;
            latestAt = at;
        }
    }
    return latest;
}

namespace OrgScanGroups {

const QStringList& filterKeys()
{
    // The filter values the backend knows (not text keys).
    static const QStringList filters{QStringLiteral("all"), QStringLiteral("members"), QStringLiteral("non_members")};
    return filters;
}

QList<OrgDeviceGroup> groupByDevice(const QList<ScanLogModel>& scans)
{
    QList<OrgDeviceGroup> groups;
    // The hash maps a device code to its group's position, so each scan costs one lookup;
    // positions stay valid because groups are only appended.
    QHash<QString, qsizetype> index;
    for (const ScanLogModel& scan : scans) {
        auto it = index.find(scan.deviceCode);
        if (it == index.end()) {
            it = index.insert(scan.deviceCode, groups.size());
            groups.append(OrgDeviceGroup{scan.deviceCode, {}, 0});
        }
        // The reference is taken after any append in this iteration, so that append cannot leave
        // it dangling.
        OrgDeviceGroup& group = groups[*it];
        group.scans.append(scan);
        if (scan.isCounted())
            ++group.countedScans;
    }
    return groups;
}

QList<OrgDeviceGroup> keptGroups(const QList<ScanLogModel>& scans, const QString& filter)
{
    QList<OrgDeviceGroup> groups = groupByDevice(scans);
    // Any other value, "all" included, keeps every group.
    if (filter == QLatin1String("members") || filter == QLatin1String("non_members")) {
        const bool wantMembers = filter == QLatin1String("members");
        groups.removeIf([wantMembers](const OrgDeviceGroup& g) { return g.isMember() != wantMembers; });
    }
    sortLargestFirst(groups);
    return groups;
}

// For example, total 45 and limit 60 give 0.75 and so 75; total 1 and limit 3 give 33.3, rounded
// to 33.
int usagePercent(qint64 total, qint64 limit) { return qRound(usageFraction(total, limit) * 100.0); }

double usageFraction(qint64 total, qint64 limit)
{
    // With limit 0, total 5 reads as 1.0 (100 %) and total 0 as 0.0; a negative ratio clamps to 0
    // and one above 1 clamps to 1.
    if (limit <= 0)
        return total > 0 ? 1.0 : 0.0;
    return std::clamp(static_cast<double>(total) / static_cast<double>(limit), 0.0, 1.0);
}

QString deviceCountText(qsizetype scans, const std::optional<qint64>& perDeviceLimit)
{
    if (!perDeviceLimit)
        return QString::number(scans);
    // For example, 12 scans with a limit of 50 give "12 / 50".
    return QString::number(scans) + QStringLiteral(" / ") + QString::number(*perDeviceLimit);
}

QList<ordered_json> pdfDeviceSummaries(const QList<ScanLogModel>& scans)
{
    QList<OrgDeviceGroup> groups = groupByDevice(scans);
    QList<ordered_json> summaries;
    summaries.reserve(groups.size());
    // Sorting before the loop is what puts the summaries largest group first.
    sortLargestFirst(groups);
    for (const OrgDeviceGroup& group : groups) {
        // Newest first, loaded order among equal times: the newest scan, and
        // the newest one with a member name.
        qsizetype newest = 0;
        qsizetype named = -1;
        qint64 newestAt = std::numeric_limits<qint64>::min();
        qint64 namedAt = std::numeric_limits<qint64>::min();
        for (qsizetype i = 0; i < group.scans.size(); ++i) {
            const ScanLogModel& scan = group.scans[i];
            const qint64 at = orgScanTimeKey(scan.scannedAt);
            // i == 0 picks the first scan even when its key is the minimum; strict > keeps the
            // earliest loaded among equal times.
            if (at > newestAt || i == 0) {
                newest = i;
                newestAt = at;
            }
            if (scan.memberName && !scan.memberName->isEmpty() && (named < 0 || at > namedAt)) {
                named = i;
                namedAt = at;
            }
        }
        const ScanLogModel& last = group.scans[newest];
        // Unlike OrgDeviceGroup::name, this takes the newest named scan; with none, it takes the
        // first 8 characters of the device code.
        const QString name = named >= 0 ? *group.scans[named].memberName : group.deviceCode.left(8);
        summaries.append(ordered_json{{"device_code", json::toStd(group.deviceCode)},
                                      {"name", json::toStd(name)},
                                      {"scan_count", group.counted()},
                                      {"last_scan", json::toStd(orgScanTimeText(last.scannedAt))},
                                      {"os_name", optionalText(AppLocalizations::serverText(last.osName))},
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
                                 {"method", json::toStd(AppLocalizations::serverText(scan.method))},
                                 {"scanned_at", json::toStd(orgScanTimeText(scan.scannedAt))},
                                 {"country", optionalText(scan.country)},
                                 {"city", optionalText(scan.city)},
                                 {"os_name", optionalText(AppLocalizations::serverText(scan.osName))},
                                 {"is_mobile", scan.isMobile},
                                 {"member_name", optionalText(scan.memberName)},
                                 {"result", json::toStd(scan.result)}});
    return rows;
}

bool isWebDevice(const QString& deviceCode)
{
    // For example, "wfp_x1" and "ab:cd" are web devices, but "web" without the underscore is not.
    return deviceCode.startsWith(QLatin1String("web_")) || deviceCode.startsWith(QLatin1String("wfp_"))
        || deviceCode.startsWith(QLatin1String("hwfp_")) || deviceCode.contains(QLatin1Char(':'));
}

OrgScanSource scanSource(const std::optional<QString>& osName, bool webDevice)
{
    static const QString kSeparator = QStringLiteral(" \u2014 ");
    OrgScanSource source;
    const QString os = osName.value_or(QString());
    // Only the first " — " splits: "Android 14 — X — Y" gives devicePart "Android 14" and
    // sourceText "X — Y".
    const qsizetype at = os.indexOf(kSeparator);
    if (at < 0) {
        source.devicePart = os;
    } else {
        source.devicePart = os.left(at);
        source.sourceText = os.mid(at + kSeparator.size());
    }
    // The own-app check comes before the web flag; with no separator there is no sourceText, so
    // the kind is web or other from webDevice alone.
    if (source.sourceText && source.sourceText->contains(QLatin1String("Lumora")))
        source.kind = OrgScanSource::Kind::ownApp;
    else if (webDevice)
        source.kind = OrgScanSource::Kind::web;
    return source;
}

QString shownRole(const QString& role)
{
    static const QStringList known = {QStringLiteral("read"), QStringLiteral("create"), QStringLiteral("both"),
                                      QStringLiteral("admin")};
    // A known role is mapped to its localized label; any other string, for example "owner", is
    // shown as it is.
    return known.contains(role) ? loc(MembersView::roleLabelKey(role)) : role;
}

QStringList linkedDevices(const QList<ScanLogModel>& scans)
{
    QStringList linked;
    // The set makes each duplicate check a hash lookup, while the list keeps the order in which
    // codes were first met.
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
        rows.append(ordered_json{{"scanned_at", json::toStd(orgScanTimeText(scan.scannedAt))},
                                 {"country", optionalText(scan.country)},
                                 {"city", optionalText(scan.city)},
                                 {"method", json::toStd(AppLocalizations::serverText(scan.method))},
                                 {"result", json::toStd(scan.result)}});
    return rows;
}

} // namespace OrgScanGroups
