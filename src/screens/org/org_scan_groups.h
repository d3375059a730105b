#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/json.h"
#include "models/org_code_models.h"

// The scans of one code grouped by the device that made them, and the rules
// the analytics and device pages read them by. Plain functions, no widgets.

// The scans of one device code, in the order they were loaded.
struct OrgDeviceGroup {
    QString deviceCode;
    QList<ScanLogModel> scans;
    // How many of `scans` counted, counted once by OrgScanGroups::groupByDevice
    // (the sorts and rows read it many times).
    qsizetype countedScans = 0;

    // At least one scan by a member of the organisation.
    bool isMember() const;
    // The member name of the first scan that has one; else the first
    // `codeChars` characters of the device code (all of it when shorter).
    QString name(int codeChars) const;
    // The greatest scan time of the group.
    QDateTime latestScan() const;
    // The group's counted scans; its other attempts were refused.
    qsizetype counted() const { return countedScans; }
    qsizetype refused() const { return scans.size() - countedScans; }
};

namespace OrgScanGroups {

// The three filters of the analytics page, in chip order: "all", "members", "non_members".
const QStringList& filterKeys();

// One group per device code, in the order of each device's first scan.
QList<OrgDeviceGroup> groupByDevice(const QList<ScanLogModel>& scans);

// The groups the analytics list shows: all of them for "all"; for "members"
// those with a member scan; for "non_members" those without one; the most
// counted scans first (groups of one count keep the order of their first scan).
QList<OrgDeviceGroup> keptGroups(const QList<ScanLogModel>& scans, const QString& filter);

// The usage of a total limit: total ÷ limit as a whole percentage and as a
// fraction, each kept within 0 … 100 (0 … 1). A limit below 1 reads as full
// when anything was scanned, else empty.
int usagePercent(qint64 total, qint64 limit);
double usageFraction(qint64 total, qint64 limit);

// A device row's count: the number of counted scans, with " / " and the
// per-device limit when the code has one.
QString deviceCountText(qsizetype scans, const std::optional<qint64>& perDeviceLimit);

// The device summaries of the analytics report: every loaded scan grouped by
// device, each group newest first, with "device_code", "name", "scan_count"
// (its counted scans), "last_scan", "os_name" and "is_member"; the group with
// the most counted scans first. A report's "os_name" and "method" are as
// shown (AppLocalizations::serverText), here and in the scan rows.
QList<ordered_json> pdfDeviceSummaries(const QList<ScanLogModel>& scans);
// Each scan for the code reports, in loaded order: "device_code", "method",
// "scanned_at", "country", "city", "os_name", "is_mobile", "member_name" and
// "result", by which the reports mark a refused attempt.
QList<ordered_json> pdfScanRows(const QList<ScanLogModel>& scans);

// ---- One device --------------------------------------------------------------

// A device that scanned through a web browser: its code begins with "web_",
// "wfp_" or "hwfp_", or contains ":".
bool isWebDevice(const QString& deviceCode);

// Where one scan came from, read from its OS name.
struct OrgScanSource {
    enum class Kind {
        ownApp, // this program's app (the source names it)
        web, // a web device
        other, // another app
    };
    QString devicePart; // the OS name before " — ", or the whole OS name
    // The text after " — "; none when the OS name has no separator (the page
    // then names the source "orgScanSourceWeb" or "orgScanSourceApp").
    std::optional<QString> sourceText;
    Kind kind = Kind::other;
};
OrgScanSource scanSource(const std::optional<QString>& osName, bool webDevice);
// A member's role as shown: its name in the current language, an unknown role as it stands.
QString shownRole(const QString& role);

// The device codes the backend links to the same physical device, each once,
// in the order first met.
QStringList linkedDevices(const QList<ScanLogModel>& scans);

// Each scan for the device report, in page order: "scanned_at", "country",
// "city", "method" and "result".
QList<ordered_json> pdfDeviceScanRows(const QList<ScanLogModel>& scans);

} // namespace OrgScanGroups
