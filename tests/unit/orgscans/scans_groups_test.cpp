// The figures of a code's scans, the device groups with their filter rule, the
// report summaries, the device page's readings and the payload text of an
// e-mail code.
#include <QFile>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "models/iso_date_time.h"
#include "models/org_code_models.h"
#include "screens/org/org_scan_groups.h"
#include "services/scan/qr_scan_service.h"
#include "support/qt_printers.h"

namespace lumora_test_unit_orgscans_scans_groups_test {

namespace {

ScanLogModel orgScansScan(const QString& device, bool member, const char* at,
                          std::optional<QString> name = std::nullopt, std::optional<QString> os = std::nullopt)
{
    ScanLogModel s;
    s.deviceCode = device;
    s.isOrgMember = member;
    s.scannedAt = QDateTime::fromString(QString::fromLatin1(at), Qt::ISODate);
    s.memberName = std::move(name);
    s.osName = std::move(os);
    return s;
}

OrgCodeModel orgScansCode(std::optional<qint64> limit, qint64 scanCount,
                          std::optional<qint64> scansRemaining = std::nullopt)
{
    OrgCodeModel code;
    code.fullCode = QStringLiteral("ACME0001-00001");
    code.maxTotalScans = limit;
    code.scanCount = scanCount;
    code.scansRemaining = scansRemaining;
    return code;
}

} // namespace

// The scans left are the code record's brought up to the log the figures
// count: a record read before scans made elsewhere never shows them as left.
TEST(OrgScansStats, FiguresAndRemainingFromTheLoggedScans)
{
    EXPECT_FALSE(ScanStats::calculate({}, orgScansCode(100, 0)));

    const QList<ScanLogModel> scans{
        orgScansScan("d1", true, "2026-01-01T10:00:00"), orgScansScan("d1", false, "2026-01-01T11:00:00"),
        orgScansScan("", false, "2026-01-01T12:00:00"), orgScansScan("d2", false, "2026-01-01T13:00:00")};
    const struct {
        std::optional<qint64> limit;
        qint64 scanCount;
        std::optional<qint64> scansRemaining;
        std::optional<qint64> remaining;
    } cases[] = {
        {std::nullopt, 4, std::nullopt, std::nullopt}, // no total limit
        {100, 4, 96, 96},
        {100, 0, 100, 96}, // a record read before the four scans
        {6, 1, 5, 2}, // one of them counted when the record was read
        {100, 4, 0, 0}, // an expiry gave the scans back
        {100, 0, 2, 0}, // never below 0
        {3, 0, std::nullopt, 0}, // more scans than the limit
    };
    for (const auto& c : cases) {
        const std::optional<ScanStats> stats =
            ScanStats::calculate(scans, orgScansCode(c.limit, c.scanCount, c.scansRemaining));
        ASSERT_TRUE(stats);
        EXPECT_EQ(stats->total, 4);
        EXPECT_EQ(stats->members, 1);
        EXPECT_EQ(stats->nonMembers, 3);
        EXPECT_EQ(stats->uniqueDevices, 3); // "d1", "d2" and the empty code
        EXPECT_EQ(stats->remaining, c.remaining) << c.scanCount << " " << c.scansRemaining.value_or(-1);
    }
}

// The backend logs refused attempts beside the scans: they are listed, never counted.
TEST(OrgScansStats, RefusedAttemptsAreLoggedButNeverCounted)
{
    const auto attempt = [](const char* device, bool member, const char* at, const char* result) {
        ScanLogModel s = orgScansScan(QString::fromLatin1(device), member, at);
        s.result = QString::fromLatin1(result);
        return s;
    };
    const QList<ScanLogModel> scans{
        attempt("d1", true, "2026-01-01T10:00:00", "success"),
        attempt("d1", false, "2026-01-01T10:05:00", "success"),
        attempt("d1", false, "2026-01-01T10:06:00", "device_limit_reached"),
        attempt("d2", false, "2026-01-01T11:00:00", "paused"),
        attempt("d2", false, "2026-01-01T11:30:00", "limit_reached"),
        attempt("d2", false, "2026-01-01T11:40:00", "rate_limited"),
        attempt("d3", false, "2026-01-01T12:00:00", "success"),
    };
    OrgCodeModel code = orgScansCode(20, 3);
    code.maxScansPerDevice = 2;
    const std::optional<ScanStats> stats = ScanStats::calculate(scans, code);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->total, 3);
    EXPECT_EQ(stats->members, 1);
    EXPECT_EQ(stats->nonMembers, 2);
    EXPECT_EQ(stats->uniqueDevices, 2); // d2 never got through
    EXPECT_EQ(stats->remaining, 17);

    // Device rows count what got through, never above the device's own limit.
    const QList<OrgDeviceGroup> groups = OrgScanGroups::keptGroups(scans, QStringLiteral("all"));
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].deviceCode, "d1");
    EXPECT_EQ(OrgScanGroups::deviceCountText(groups[0].counted(), code.maxScansPerDevice), "2 / 2");
    EXPECT_EQ(groups[0].refused(), 1);
    EXPECT_EQ(groups[1].deviceCode, "d3");
    EXPECT_EQ(groups[2].deviceCode, "d2");
    EXPECT_EQ(groups[2].counted(), 0);
    EXPECT_EQ(groups[2].refused(), 3);

    const QList<ordered_json> summaries = OrgScanGroups::pdfDeviceSummaries(scans);
    ASSERT_EQ(summaries.size(), 3);
    EXPECT_EQ(summaries[0]["scan_count"], 2);
    EXPECT_EQ(summaries[2]["device_code"], "d2");
    EXPECT_EQ(summaries[2]["scan_count"], 0);
    const QList<ordered_json> rows = OrgScanGroups::pdfScanRows(scans);
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows[2]["result"], "device_limit_reached");
    EXPECT_EQ(rows[6]["result"], "success");

    // A result this program does not know is a refusal all the same.
    EXPECT_EQ(ScanLogModel::resultKey(QStringLiteral("something_new")), QStringLiteral("orgScanRefused"));

    // A code expired with a refund has nothing left, whatever its count says.
    code.scansRemaining = 0;
    EXPECT_EQ(ScanStats::calculate(scans, code)->remaining, 0);
}

TEST(OrgScansStats, UsageOfTheTotalLimit)
{
    const struct {
        qint64 total, limit;
        int percent;
        double fraction;
    } cases[] = {
        {0, 100, 0, 0.0}, {120, 100, 100, 1.0}, {1, 3, 33, 1.0 / 3.0}, {2, 3, 67, 2.0 / 3.0}, {5, 0, 100, 1.0}};
    for (const auto& c : cases) {
        EXPECT_EQ(OrgScanGroups::usagePercent(c.total, c.limit), c.percent) << c.total << "/" << c.limit;
        EXPECT_DOUBLE_EQ(OrgScanGroups::usageFraction(c.total, c.limit), c.fraction) << c.total << "/" << c.limit;
    }
    EXPECT_EQ(OrgScanGroups::deviceCountText(3, 5), QStringLiteral("3 / 5"));
    EXPECT_EQ(OrgScanGroups::deviceCountText(3, std::nullopt), QStringLiteral("3"));
}

TEST(OrgScansGroups, FilterKeepsGroupsLargestFirstAndNamesThem)
{
    // "webdevice-0001-x" (14+ chars, no name) 1 scan; "abc" 3 scans, one by a member
    // without a name; "m1" 2 scans by a named member.
    const QList<ScanLogModel> scans{
        orgScansScan("webdevice-0001-x", false, "2026-01-01T09:00:00"),
        orgScansScan("abc", false, "2026-01-01T10:00:00"),
        orgScansScan("m1", true, "2026-01-02T10:00:00", QStringLiteral("Mona")),
        orgScansScan("abc", true, "2026-01-03T10:00:00"),
        orgScansScan("abc", false, "2026-01-01T08:00:00"),
        orgScansScan("m1", true, "2026-01-04T10:00:00", QStringLiteral("Mona")),
    };
    const auto codes = [](const QList<OrgDeviceGroup>& groups) {
        QStringList out;
        for (const OrgDeviceGroup& g : groups)
            out << g.deviceCode;
        return out;
    };
    EXPECT_EQ(codes(OrgScanGroups::groupByDevice(scans)), (QStringList{"webdevice-0001-x", "abc", "m1"}));
    EXPECT_EQ(codes(OrgScanGroups::keptGroups(scans, "all")), (QStringList{"abc", "m1", "webdevice-0001-x"}));
    EXPECT_EQ(codes(OrgScanGroups::keptGroups(scans, "members")), (QStringList{"abc", "m1"}));
    EXPECT_EQ(codes(OrgScanGroups::keptGroups(scans, "non_members")), (QStringList{"webdevice-0001-x"}));

    const QList<OrgDeviceGroup> groups = OrgScanGroups::keptGroups(scans, "all");
    EXPECT_TRUE(groups[0].isMember()); // one member scan of three makes a member device
    EXPECT_EQ(groups[0].name(8), QStringLiteral("abc")); // shorter than 8: the whole code
    EXPECT_EQ(groups[1].name(8), QStringLiteral("Mona"));
    EXPECT_EQ(groups[2].name(8), QStringLiteral("webdevic"));
    EXPECT_EQ(groups[2].name(12), QStringLiteral("webdevice-00"));
    EXPECT_EQ(groups[0].latestScan(), QDateTime::fromString("2026-01-03T10:00:00", Qt::ISODate));
}

TEST(OrgScansGroups, ReportSummariesNewestFirstOverEveryLoadedScan)
{
    const QList<ScanLogModel> scans{
        orgScansScan("solo", false, "2026-01-01T09:00:00"),
        orgScansScan("pair", false, "2026-01-01T10:00:00", std::nullopt, QStringLiteral("old os")),
        orgScansScan("pair", true, "2026-01-05T10:00:00", QStringLiteral("Newest"), QStringLiteral("new os")),
    };
    const QList<ordered_json> devices = OrgScanGroups::pdfDeviceSummaries(scans);
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0]["device_code"], "pair");
    EXPECT_EQ(devices[0]["scan_count"], 2);
    EXPECT_EQ(devices[0]["name"], "Newest");
    EXPECT_EQ(devices[0]["os_name"], "new os");
    EXPECT_EQ(devices[0]["is_member"], true);
    EXPECT_EQ(IsoDateTime::parse(QString::fromStdString(devices[0]["last_scan"].get<std::string>())),
              QDateTime::fromString("2026-01-05T10:00:00", Qt::ISODate));
    EXPECT_TRUE(devices[1]["os_name"].is_null());
    EXPECT_EQ(devices[1]["name"], "solo");

    const QList<ordered_json> rows = OrgScanGroups::pdfScanRows(scans);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2]["member_name"], "Newest");
    EXPECT_EQ(rows[0]["device_code"], "solo");
}

// The reports print the server's fixed words ("Unknown" for a system it could
// not name, "Browser" for a browser) in the program's language, and every
// name the server read from the device as it stands.
TEST(OrgScansGroups, ReportsWriteTheServersFixedWordsInTheProgramsLanguage)
{
    if (!QFile::exists(QStringLiteral(":/i18n/ar.json")))
        GTEST_SKIP() << "language tables are not compiled in";
    AppLocalizations::selectTable(QStringLiteral("ar"));
    QList<ScanLogModel> scans{
        orgScansScan("web_1", false, "2026-01-03T09:00:00", std::nullopt, QStringLiteral("Unknown \u2014 Browser")),
        orgScansScan("app_1", false, "2026-01-02T09:00:00", std::nullopt, QStringLiteral("Unknown \u2014 Lumora")),
        orgScansScan("web_2", false, "2026-01-01T09:00:00", std::nullopt, QStringLiteral("Linux \u2014 Firefox")),
    };
    scans[0].method = QStringLiteral("camera");
    // Each part isolated, so "Lumora" keeps its place after the translated word.
    const std::string unknownBrowser = "\u2068\u063a\u064a\u0631 \u0645\u0639\u0631\u0648\u0641\u2069 \u2014 "
                                       "\u2068\u0645\u062a\u0635\u0641\u0651\u062d\u2069";
    const std::string unknownLumora =
        "\u2068\u063a\u064a\u0631 \u0645\u0639\u0631\u0648\u0641\u2069 \u2014 \u2068Lumora\u2069";
    const QList<ordered_json> rows = OrgScanGroups::pdfScanRows(scans);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]["os_name"], unknownBrowser);
    EXPECT_EQ(rows[1]["os_name"], unknownLumora);
    EXPECT_EQ(rows[2]["os_name"], "\u2068Linux\u2069 \u2014 \u2068Firefox\u2069");
    // The scan's method ("camera" unless the scan said otherwise) in words too.
    EXPECT_EQ(rows[0]["method"], "\u0643\u0627\u0645\u064a\u0631\u0627");
    EXPECT_EQ(OrgScanGroups::pdfDeviceScanRows(scans)[0]["method"], "\u0643\u0627\u0645\u064a\u0631\u0627");
    const QList<ordered_json> devices = OrgScanGroups::pdfDeviceSummaries(scans);
    ASSERT_EQ(devices.size(), 3);
    for (const ordered_json& device : devices) {
        if (device["device_code"] == "web_1") {
            EXPECT_EQ(device["os_name"], unknownBrowser);
        }
    }
    // A name that only looks like a fixed word inside another stays as it is (isolated).
    EXPECT_EQ(AppLocalizations::serverText(QStringLiteral("Unknown OS \u2014 Browser 2")),
              QStringLiteral("\u2068Unknown OS\u2069 \u2014 \u2068Browser 2\u2069"));
    AppLocalizations::resetForTesting();
}

TEST(OrgScansDevice, WebDetectionSourceSplitAndLinkedDevices)
{
    const struct {
        const char* code;
        bool web;
    } devices[] = {{"web_123", true}, {"wfp_ab", true},   {"hwfp_ab", true},
                   {"aa:bb", true},   {"win_123", false}, {"xweb_1", false}};
    for (const auto& d : devices)
        EXPECT_EQ(OrgScanGroups::isWebDevice(QString::fromLatin1(d.code)), d.web) << d.code;

    using Kind = OrgScanGroups::OrgScanSource::Kind;
    const struct {
        std::optional<QString> os;
        bool web;
        QString device;
        std::optional<QString> source;
        Kind kind;
    } sources[] = {
        {QStringLiteral("Windows 11 \u2014 Lumora 3.2"), false, "Windows 11", QStringLiteral("Lumora 3.2"),
         Kind::ownApp},
        {QStringLiteral("Android \u2014 Chrome 120"), true, "Android", QStringLiteral("Chrome 120"), Kind::web},
        {QStringLiteral("Android \u2014 Chrome 120"), false, "Android", QStringLiteral("Chrome 120"), Kind::other},
        {QStringLiteral("Linux"), false, "Linux", std::nullopt, Kind::other},
        {QStringLiteral("iOS - Lumora"), true, "iOS - Lumora", std::nullopt, Kind::web}, // a plain dash is no separator
        {std::nullopt, false, "", std::nullopt, Kind::other},
        {QStringLiteral("A \u2014 B \u2014 Lumora"), false, "A", QStringLiteral("B \u2014 Lumora"), Kind::ownApp},
    };
    for (const auto& s : sources) {
        const OrgScanGroups::OrgScanSource got = OrgScanGroups::scanSource(s.os, s.web);
        EXPECT_EQ(got.devicePart, s.device) << s.os.value_or("<none>").toStdString();
        EXPECT_EQ(got.sourceText, s.source) << s.os.value_or("<none>").toStdString();
        EXPECT_EQ(got.kind, s.kind) << s.os.value_or("<none>").toStdString();
    }

    ScanLogModel a = orgScansScan("d", false, "2026-01-01T09:00:00");
    a.sameDeviceCodes = {"x", "y"};
    ScanLogModel b = orgScansScan("d", false, "2026-01-01T10:00:00");
    b.sameDeviceCodes = {"y", "z", "x"};
    EXPECT_EQ(OrgScanGroups::linkedDevices({a, b}), (QStringList{"x", "y", "z"}));
    EXPECT_TRUE(OrgScanGroups::linkedDevices({orgScansScan("d", false, "2026-01-01T09:00:00")}).isEmpty());
}

TEST(OrgScansMailLinks, OnlyAPlainAddressBecomesAMailLink)
{
    // A second address with a header in the query stays plain text: nothing of
    // the backend's data adds a recipient.
    EXPECT_EQ(QRScanService::extractText(ordered_json{{"email", "a@b.c?bcc=x@y.z"}}),
              QStringLiteral("a@b.c?bcc=x@y.z"));
    EXPECT_EQ(QRScanService::extractText(ordered_json{{"email", "a@b.c"}, {"subject", "Hi&bcc=x"}}),
              QStringLiteral("mailto:a@b.c?subject=Hi%26bcc%3Dx"));
    EXPECT_EQ(QRScanService::extractText(ordered_json{{"email", "not an address"}}), QStringLiteral("not an address"));
}

} // namespace lumora_test_unit_orgscans_scans_groups_test
