// The organisation, device-scan and wallet reports as real PDF files, read
// back with poppler-utils.
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "models/org_code_models.h"
#include "qr/render/qr_image_service.h"
#include "screens/org/org_scan_groups.h"
#include "services/pdf/qr_pdf_service.h"
#include "support/pdf_probe.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"

namespace lumora_test_unit_reports_org_reports {

using pdf_probe::imageSizes;
using pdf_probe::pages;
using pdf_probe::text;
using pdf_probe::Word;
using pdf_probe::words;

// Builds an ordered JSON object from key/value pairs, keeping the given order; a repeated key
// overwrites the earlier value.
ordered_json obj(std::initializer_list<std::pair<const char*, ordered_json>> entries)
{
    ordered_json j = ordered_json::object();
    for (const auto& [k, v] : entries)
        j[k] = v;
    return j;
}

// The time of scan `i`: 61 minutes apart from 1 March 2026 10:00, so that no
// two of the first thousand share their hour and minute.
QDateTime scanTime(int i) { return QDateTime(QDate(2026, 3, 1), QTime(10, 0)).addSecs(qint64(i) * 61 * 60); }

// Scan `i`'s time as a table cell shows it.
QString scanCell(int i) { return scanTime(i).toString(QStringLiteral("dd/MM\nHH:mm")); }

// `n` scans, each by a device of its own.
QList<ordered_json> scans(int n)
{
    // Every scan gets a device code of its own, "dev-0" to "dev-(n-1)", so the unique-device count
    // equals n; member_name is null throughout.
    QList<ordered_json> out;
    for (int i = 0; i < n; ++i)
        out << obj({{"device_code", QStringLiteral("dev-%1").arg(i).toStdString()},
                    {"method", "app"},
                    {"scanned_at", scanTime(i).toString(Qt::ISODate).toStdString()},
                    {"country", "Egypt"},
                    {"city", "Cairo"},
                    {"os_name", "Android"},
                    {"is_mobile", true},
                    {"member_name", nullptr}});
    // Each row is a plain app scan from the same city and OS, differing only in device and time.
    return out;
}

ordered_json code(std::initializer_list<std::pair<const char*, ordered_json>> extra = {})
{
    // The default code has a label, a full code, URL data, a scan count of 80 and a creation time,
    // which the reports print.
    ordered_json c = obj({{"label", "Spring menu"},
                          {"full_code", "ORG1-000042"},
                          {"data_type", "url"},
                          {"visibility", "public_tracked"},
                          {"scan_count", 80},
                          {"data", obj({{"url", "https://example.com/menu"}})},
                          {"created_at", "2026-02-14T08:30:00.000Z"}});
    // A null extra value removes the key, so a case can test a missing label or visibility; any
    // other value replaces or adds the key.
    for (const auto& [k, v] : extra) {
        if (v.is_null())
            c.erase(k);
        else
            c[k] = v;
    }
    return c;
}

class OrgReportsTest : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        // The probes run these tools, so the suite fails at once with an install hint when any is
        // missing.
        for (const char* tool : {"pdftotext", "pdfinfo", "pdfimages"})
            ASSERT_FALSE(QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                << tool << " missing: run scripts/install-deps (poppler-utils)";
    }
    // Resets the language table so a choice made by one test does not carry into the next.
    void TearDown() override { AppLocalizations::resetForTesting(); }

    QString save(const QByteArray& pdf)
    {
        EXPECT_TRUE(pdf.startsWith("%PDF-"));
        // Numbers each file r1.pdf, r2.pdf and so on, so several reports in one test never
        // overwrite each other.
        const QString path = dir.filePath(QStringLiteral("r%1.pdf").arg(++m_files));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pdf);
        return path;
    }
    // The scans (by their time cells) a report lists.
    static QList<int> listedScans(const QString& path, int of)
    {
        // A scan counts as listed when its two-line time cell, day/month over hour:minute, appears
        // in the report text.
        const QString all = text(path);
        QList<int> listed;
        for (int i = 0; i < of; ++i)
            if (all.contains(scanCell(i)))
                listed << i;
        return listed;
    }
    // Both ends are included: range(0, 49) gives the 50 values 0 to 49.
    static QList<int> range(int from, int to)
    {
        QList<int> out;
        for (int i = from; i <= to; ++i)
            out << i;
        return out;
    }
    // Left edges of the first word of each text, in the order given.
    static QList<double> xs(const QList<Word>& all, const QStringList& texts)
    {
        QList<double> out;
        for (const QString& t : texts) {
            // -1 marks a missing text, reported by EXPECT_GE, but still appended so positions stay
            // aligned with the texts given.
            double x = -1;
            for (const Word& w : all)
                if (w.text == t) {
                    x = w.x;
                    break;
                }
            EXPECT_GE(x, 0) << t.toStdString();
            out << x;
        }
        return out;
    }
    static bool strictlyRising(const QList<double>& v)
    {
        // Equal neighbours fail, so two texts at the same x do not count as ordered; lists of zero
        // or one element pass.
        for (qsizetype i = 1; i < v.size(); ++i)
            if (!(v[i - 1] < v[i]))
                return false;
        return true;
    }
    QByteArray analytics(const ordered_json& c, const QList<ordered_json>& scanList, const QString& lang = "en",
                         std::optional<qint64> remaining = std::nullopt, std::optional<QByteArray> image = {},
                         QList<ordered_json> devices = {})
    {
        // 903, 904 and 902 go in as the member, non-member and unique-device figures, distinct
        // numbers that the layout tests can find on the page.
        AppLocalizations::selectTable(lang);
        return waitForTask(QRPdfService::generateAnalyticsPDF(c, devices, image, lang, AppLocalizations::of(), 903, 904,
                                                              scanList, remaining, 902));
    }
    QByteArray oneCode(const ordered_json& c, const QList<ordered_json>& scanList, const QString& lang = "en",
                       std::optional<QByteArray> image = {})
    {
        // The one-code report receives the code, its optional image and the scan rows in the
        // chosen language.
        AppLocalizations::selectTable(lang);
        return waitForTask(QRPdfService::generateOrgCodePDF(c, image, lang, AppLocalizations::of(), scanList));
    }
    QByteArray allCodes(const QList<OrgCodePdfItem>& items, const QString& lang = "en")
    {
        AppLocalizations::selectTable(lang);
        // The all-codes report is generated for the organisation code "ORG1".
        return waitForTask(QRPdfService::generateOrgAllCodesPDF(items, lang, AppLocalizations::of(), "ORG1"));
    }
    QByteArray device(bool member, std::optional<QString> os, const QList<ordered_json>& scanList,
                      const QString& lang = "en")
    {
        AppLocalizations::selectTable(lang);
        // The device report is always for the "Spring menu" code and the "Pixel 8" device; the
        // member flag and OS vary per call.
        return waitForTask(QRPdfService::generateDeviceScansPDF("Spring menu", "Pixel 8", member, false, lang,
                                                                AppLocalizations::of(), os, scanList));
    }
    QByteArray wallet(bool stats, std::optional<double> usd, std::optional<qint64> refunded,
                      const QList<ordered_json>& txs, const QString& lang = "en")
    {
        AppLocalizations::selectTable(lang);
        // figure hides each wallet total when stats is false, so the report gets no statistics at
        // all; refunded and usd are dropped the same way.
        const auto figure = [stats](qint64 v) { return stats ? std::optional<qint64>(v) : std::nullopt; };
        return waitForTask(QRPdfService::generateWalletPDF(
            lang, AppLocalizations::of(), "ORG1", 7301, 7302,
            stats ? QList<ordered_json>{obj({{"name", "Layla"}, {"qr_consumed", 12}})} : QList<ordered_json>{},
            figure(4), figure(40), figure(500), figure(900), stats ? refunded : std::nullopt,
            stats ? usd : std::nullopt, txs));
    }

    QTemporaryDir dir;
    // Counter behind the numbered file names in save.
    int m_files = 0;
};

TEST_F(OrgReportsTest, ScanLogsAreCappedWhileUniqueDevicesCountEveryScan)
{
    // 73 scans by 73 devices: the logs list only some scans, but the device count covers all of
    // them.
    const QList<ordered_json> many = scans(73);
    // The analytics and one-code reports list scans 0–49, the first 50 of the 73.
    EXPECT_EQ(listedScans(save(analytics(code(), many)), 73), range(0, 49));
    const QString one = save(oneCode(code(), many));
    EXPECT_EQ(listedScans(one, 73), range(0, 49));
    // The figure 73 on a line of its own is the unique-device count over every scan, not just the
    // listed ones.
    EXPECT_TRUE(text(one).contains(QStringLiteral("\n73\n")));
    const QString all = save(allCodes({OrgCodePdfItem{code(), std::nullopt, many}}));
    // Each code's section in the all-codes report lists only scans 0–19.
    EXPECT_EQ(listedScans(all, 73), range(0, 19));
    EXPECT_TRUE(text(all).contains(QStringLiteral("\n73\n")));
    // A scan with the same device twice and one without a device code: three devices.
    QList<ordered_json> repeat = scans(2);
    // dev-0 appears twice and one scan has no device code: dev-0, dev-1 and the codeless scan give
    // three devices.
    repeat << repeat.first() << obj({{"scanned_at", "2026-03-02T09:00:00"}});
    EXPECT_TRUE(text(save(oneCode(code(), repeat))).contains(QStringLiteral("Unique Devices")));
    // -layout keeps a row's cells on one line, so the scan total 80, the device count 3 and the
    // creation date can be matched in order.
    const QString counted = text(save(oneCode(code(), repeat)), {QStringLiteral("-layout")});
    EXPECT_TRUE(QRegularExpression(QStringLiteral("80\\s+3\\s+14/02/2026")).match(counted).hasMatch())
        << counted.toStdString();
}

// A log with attempts the backend refused (paused, a device's limit, the total
// limit), turned into report rows and figures as the pages do: every figure
// counts the scans, every log lists each refused attempt with its reason in
// words, never the backend's key.
TEST_F(OrgReportsTest, RefusedAttemptsAreMarkedInEveryLogAndLeftOutOfEveryFigure)
{
    // Builds each log row through ScanLogModel::fromJson, the same parsing the pages use;
    // member_name is set only when a member is given.
    const auto row = [](const char* device, const char* at, const char* result, const char* member = nullptr) {
        ordered_json r = obj({{"device_code", device},
                              {"method", "app"},
                              {"result", result},
                              {"scanned_at", at},
                              {"os_name", "Android"},
                              {"is_org_member", member != nullptr}});
        if (member)
            r["member_name"] = member;
        return ScanLogModel::fromJson(r);
    };
    // Eight attempts, five successful: d1 and d2 with two each, d3 with one and d4 with none, so
    // three devices have counted scans and d1's two are by a member.
    const QList<ScanLogModel> log{
        row("d1", "2026-03-01T09:00:00", "success", "Mona"),
        row("d1", "2026-03-01T10:00:00", "success", "Mona"),
        row("d1", "2026-03-01T10:05:00", "device_limit_reached", "Mona"),
        row("d2", "2026-03-02T10:00:00", "success"),
        row("d2", "2026-03-02T11:00:00", "success"),
        row("d3", "2026-03-03T10:00:00", "success"),
        row("d3", "2026-03-04T10:00:00", "paused"),
        row("d4", "2026-03-05T10:00:00", "limit_reached"),
    };
    // scan_count is set to 5 so the code's own total agrees with the five counted scans.
    const ordered_json c = code({{"scan_count", 5}, {"max_total_scans", 20}, {"max_scans_per_device", 2}});
    // The figures come from ScanStats::calculate over the log, as the pages compute them.
    const std::optional<ScanStats> stats = ScanStats::calculate(log, OrgCodeModel::fromJson(c));
    ASSERT_TRUE(stats);
    // The rows for every report come from OrgScanGroups::pdfScanRows, which turns each attempt
    // into a report row.
    const QList<ordered_json> rows = OrgScanGroups::pdfScanRows(log);
    const QStringList reasons{"Refused: device limit reached", "Refused: code paused", "Refused: scan limit reached"};
    const QStringList rawKeys{"device_limit_reached", "limit_reached"};
    // Collapses any run of whitespace to one space, so a reason wrapped over lines in its cell
    // still matches.
    const auto collapsed = [](QString t) { return t.replace(QRegularExpression(QStringLiteral("\\s+")), " "); };

    AppLocalizations::selectTable("en");
    const QString analyticsPdf = save(waitForTask(QRPdfService::generateAnalyticsPDF(
        c, OrgScanGroups::pdfDeviceSummaries(log), std::nullopt, "en", AppLocalizations::of(), stats->members,
        stats->nonMembers, rows, stats->remaining, stats->uniqueDevices)));
    const QString onePdf = save(oneCode(c, rows));
    const QString allPdf = save(allCodes({OrgCodePdfItem{c, std::nullopt, rows}}));
    for (const QString& path : {analyticsPdf, onePdf, allPdf}) {
        const QString all = collapsed(text(path));
        SCOPED_TRACE(all.toStdString());
        // Five "Counted" results, one per successful attempt; the three refused attempts show
        // their reasons instead.
        EXPECT_EQ(all.count(QStringLiteral("Counted")), 5);
        for (const QString& reason : reasons)
            EXPECT_TRUE(all.contains(reason)) << reason.toStdString();
        // Neither backend key may appear; "limit_reached" is also part of "device_limit_reached",
        // so this catches both keys.
        for (const QString& key : rawKeys)
            EXPECT_FALSE(all.contains(key)) << key.toStdString();
    }
    // Total, devices, members, non-members: 5 scans by 3 devices, 2 of them by a member.
    const QString analyticsLayout = text(analyticsPdf, {QStringLiteral("-layout")});
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\b5\\s+3\\s+2\\s+3\\b")).match(analyticsLayout).hasMatch())
        << analyticsLayout.toStdString();
    // The device list counts each device's scans: the refused one's none.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Mona\\s+2\\s")).match(analyticsLayout).hasMatch());
    // d4 made only a refused attempt, so it is listed with zero scans.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\bd4\\s+0\\s")).match(analyticsLayout).hasMatch());
    // Scans and devices of the one-code and all-codes reports.
    for (const QString& path : {onePdf, allPdf}) {
        const QString layout = text(path, {QStringLiteral("-layout")});
        // In the one-code and all-codes reports the row reads total 5, devices 3, then the
        // creation date.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("\\b5\\s+3\\s+14/02/2026")).match(layout).hasMatch())
            << layout.toStdString();
    }

    // One device's report: its scans counted, every attempt listed in words.
    QList<ScanLogModel> mona = log.mid(0, 3);
    const QString devicePdf = save(device(true, QStringLiteral("Android"), OrgScanGroups::pdfDeviceScanRows(mona)));
    const QString deviceText = collapsed(text(devicePdf));
    EXPECT_EQ(deviceText.count(QStringLiteral("Counted")), 2);
    EXPECT_TRUE(deviceText.contains(QStringLiteral("Refused: device limit reached")));
    EXPECT_FALSE(deviceText.contains(QStringLiteral("device_limit_reached")));
    const QString deviceLayout = text(devicePdf, {QStringLiteral("-layout")});
    // The device's count 2 is followed by its first and last scan dates, both the same day.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\b2\\s+01/03/2026\\s+01/03/2026")).match(deviceLayout).hasMatch())
        << deviceLayout.toStdString();
}

// What a report must show and must not, case by case.
struct ReportCase {
    // Case name, also used as the gtest parameter name.
    const char* name;
    // Builds the PDF bytes through the fixture's helpers, so it runs with the fixture's language
    // handling.
    std::function<QByteArray(OrgReportsTest&)> make;
    // Texts that must appear, checked against both the line-kept and the fully flattened text.
    QStringList shows;
    // Texts that must not appear, checked only against the text with line breaks kept, so a
    // pattern like "\nOS\n" can target a line.
    QStringList hides;
    int pages = 0; // 0: not checked; negative: at least -pages
};

// Each test parameter is an index into cases(), which builds a fresh list on every call.
class OrgReportCases : public OrgReportsTest, public ::testing::WithParamInterface<int> {
public:
    static QList<ReportCase> cases()
    {
        // Three ordinary scans on separate devices, used by the member device case.
        const QList<ordered_json> three = scans(3);
        // Every other cell of its row is filled, so that a dash can only be the date's.
        ordered_json odd = obj({{"device_code", "d"},
                                {"scanned_at", "last tuesday"},
                                {"os_name", "iOS"},
                                {"city", "Giza"},
                                {"method", "app"},
                                {"result", "success"}});
        // A member with city and country, a scan with only a country, and one with no person or
        // place, whose cell should show a dash.
        ordered_json memberScan = obj({{"device_code", "m"},
                                       {"scanned_at", "2026-03-05T18:45:00"},
                                       {"city", "Giza"},
                                       {"country", "Egypt"},
                                       {"member_name", "Omar"}});
        ordered_json countryOnly =
            obj({{"device_code", "c"}, {"scanned_at", "2026-03-05T19:00:00"}, {"country", "Jordan"}});
        ordered_json nobody = obj({{"device_code", "n"}, {"scanned_at", "2026-03-05T20:00:00"}});
        // Holds a "formatted" entry that must be skipped, an empty value that must be left out, an
        // untranslated key "lat" shown as given, and an Arabic street value.
        const ordered_json data = obj({{"formatted", "FORMATTED-TEXT"},
                                       {"SSID", "Lumora Office"},
                                       {"empty", ""},
                                       {"lat", "30.04"},
                                       {"street", "12 شارع التحرير"}});
        // Each entry is {name, builder, shows, hides, pages}, with pages omitted where the count
        // is not checked.
        return {
            {"UntitledCodeUsesItsFullCode",
             [](OrgReportsTest& t) {
                 // With the label removed, the full code stands as the title and the label text
                 // must not appear.
                 return t.oneCode(code({{"label", nullptr}}), {});
             },
             {"ORG1-000042"},
             {"Spring menu"}},
            {"UntitledAnalyticsUsesItsFullCode",
             [](OrgReportsTest& t) {
                 // With no scans the analytics report still shows the total and non-member figure
                 // 904 but leaves out the first-scan, log and device sections.
                 return t.analytics(code({{"label", nullptr}}), {});
             },
             {"ORG1-000042", "Total Scans", "904"},
             {"First Scan", "Scan Log", "Device List"}},
            {"UntitledSectionUsesTheSequence",
             [](OrgReportsTest& t) {
                 // In the all-codes report an untitled section is named by the number part
                 // "000042", never the full code; at least three pages.
                 return t.allCodes({OrgCodePdfItem{code({{"label", nullptr}}), std::nullopt, {}},
                                    OrgCodePdfItem{code({{"label", "Second"}}), std::nullopt, {}}});
             },
             {"000042", "Second", "QR Log", "codes: 2"},
             {"ORG1-000042"},
             -3},
            {"MissingVisibilityIsPrivate",
             [](OrgReportsTest& t) {
                 // A code without visibility is reported as private, never as tracked.
                 return t.oneCode(code({{"visibility", nullptr}}), {});
             },
             {"Private"},
             {"Tracked"}},
            {"DataSectionTranslatesKeysWithoutCaseAndSkipsFormatted",
             [data](OrgReportsTest& t) {
                 // With data type wifi, the SSID key is matched case-insensitively and shown under
                 // its translated label.
                 return t.oneCode(code({{"data_type", "wifi"}, {"data", data}}), {});
             },
             {"WiFi Network", "Network Name", "Lumora Office", "lat", "30.04"},
             {"FORMATTED", "formatted", "empty"}},
            {"ScanCellsJoinMemberAndLocation",
             [=](OrgReportsTest& t) {
                 // [=] copies the three scans into the builder, since cases() returns after they
                 // go out of scope.
                 return t.oneCode(code(), {memberScan, countryOnly, nobody});
             },
             {"Omar\nGiza, Egypt", "Jordan", "—"},
             {}},
            {"RemainingZeroBringsTheSecondRow",
             [](OrgReportsTest& t) {
                 // Remaining scans of zero with a total limit of 80 bring the row with the
                 // remaining and maximum scans.
                 return t.analytics(code({{"max_total_scans", 80}}), {}, "en", 0);
             },
             {"Scans remaining", "Max Scans"},
             {"First Scan"}},
            {"DateThatIsNoDateShowsADash",
             [=](OrgReportsTest& t) {
                 // The device's last scan "soon" cannot be read as a date, so its cell shows a
                 // dash, like the scan's own date.
                 return t.analytics(
                     code(), {odd}, "en", std::nullopt, std::nullopt,
                     {obj({{"name", "Kiosk"}, {"scan_count", 2}, {"os_name", "Linux"}, {"last_scan", "soon"}})});
             },
             {"Scan Log", "Device List", "Kiosk", "iOS", "Linux", "Giza", "—"},
             {"First Scan"}},
            {"MemberDevice",
             [=](OrgReportsTest& t) { return t.device(true, QStringLiteral("Android 14"), three); },
             {"Pixel 8", "Status", "Member", "OS", "Android 14", "Source", "App", "QR Code", "Spring menu",
              "01/03/2026", "Cairo, Egypt"},
             {}},
            {"OtherDeviceWithoutOsOrScans",
             [](OrgReportsTest& t) { return t.device(false, std::nullopt, {}); },
             {"Pixel 8", "Total Scans", "Scan Log", "Date & Time", "Location", "Method", "Result"},
             {"Status", "Member", "\nOS\n", "First Scan"}},
            {"DeviceScanDateMend",
             [=](OrgReportsTest& t) { return t.device(false, std::nullopt, {odd}); },
             {"—", "Scan Log"},
             {}},
            {"WalletSignsAndDollars",
             [](OrgReportsTest& t) {
                 // 12.5 dollars is printed as "$12.50"; a refunded figure of 0 leaves out the
                 // refunded row; deltas get explicit signs, and the null scan delta or unreadable
                 // time gives a dash.
                 return t.wallet(true, 12.5, 0,
                                 {obj({{"type_label", "Purchase"},
                                       {"qr_delta", 5},
                                       {"scan_delta", 0},
                                       {"who", "Layla"},
                                       {"created_at", "2026-03-01T09:05:00Z"}}),
                                  obj({{"type_label", "Code created"},
                                       {"qr_delta", -3},
                                       {"scan_delta", nullptr},
                                       {"created_at", "not a time"}})});
             },
             {"Wallet", "7301", "7302", "Statistics", "$12.50", "USD", "40 QR | 900 Scans", "1. Layla", "12 QR",
              "Transaction History", "+5", "-3", "—", "01/03\n09:05"},
             {"Total Refunded"},
             2},
            {"WalletWithoutUsdOrRefundRows",
             [](OrgReportsTest& t) { return t.wallet(true, 0, 7, {}); },
             {"Total Purchased", "Total Consumed", "Total Refunded", "7 Scans"},
             {"USD", "Transaction History"},
             2},
            {"WalletWithoutStatisticsOrTransactions",
             [](OrgReportsTest& t) { return t.wallet(false, std::nullopt, std::nullopt, {}); },
             {"Wallet", "7301"},
             {"Statistics", "Transaction History"},
             2},
        };
    }
};

TEST_P(OrgReportCases, ShowsWhatItMust)
{
    // Takes a copy of the case so the list returned by cases() can go.
    const ReportCase c = cases()[GetParam()];
    const QString path = save(c.make(*this));
    // Spaces collapsed, so that a cell's text can be found whatever the layout.
    QString all = text(path);
    // Collapses runs of spaces and tabs but keeps line breaks, so multi-line cells like
    // "Omar\nGiza, Egypt" can be matched.
    all.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
    // And with every line break a space too, for labels wrapped in their cell.
    const QString flat = QString(all).replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    // A shown text may match either form, the line-kept or the flattened one.
    for (const QString& s : c.shows)
        EXPECT_TRUE(all.contains(s) || flat.contains(s)) << c.name << ": missing " << s.toStdString() << "\n"
                                                         << all.toStdString();
    for (const QString& s : c.hides)
        EXPECT_FALSE(all.contains(s)) << c.name << ": shows " << s.toStdString();
    // A positive page count is exact, a negative one is a minimum, and zero skips the check.
    if (c.pages > 0) {
        EXPECT_EQ(pages(path), c.pages) << c.name;
    } else if (c.pages < 0) {
        EXPECT_GE(pages(path), -c.pages) << c.name;
    }
}

// Registers one test per case, named after the case, by counting and indexing cases() when the
// tests are registered.
INSTANTIATE_TEST_SUITE_P(Reports, OrgReportCases, ::testing::Range(0, int(OrgReportCases::cases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(OrgReportCases::cases()[info.param].name);
                         });

TEST_F(OrgReportsTest, AMembersStarIsDrawnFromTheIconFont)
{
    // Neither Noto family has "★": the member's banner and status draw it from the embedded
    // Material icon font instead of a placeholder box; a report without a star leaves that font out.
    auto faces = [](const QString& path) {
        // Also checks that each face listed is embedded, while collecting the names.
        QStringList names;
        for (const auto& [name, embedded] : pdf_probe::fonts(path)) {
            EXPECT_EQ(embedded, QStringLiteral("yes")) << name.toStdString();
            names << name;
        }
        return names;
    };
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
        SCOPED_TRACE(lang.toStdString());
        // Only the member device report draws the star, so only it embeds the icon font, in both
        // languages.
        EXPECT_TRUE(faces(save(device(true, std::nullopt, {}, lang))).contains(QStringLiteral("MaterialIcons-Regular")));
        EXPECT_FALSE(faces(save(device(false, std::nullopt, {}, lang))).contains(QStringLiteral("MaterialIcons-Regular")));
    }
}

TEST_F(OrgReportsTest, ArabicReportsMirrorTheirColumnsAsListed)
{
    // One scan with a device, time, OS and city, so each scan-log column holds a distinct word to
    // locate.
    QList<ordered_json> one = {
        obj({{"device_code", "x"}, {"scanned_at", "2026-03-01T10:00:00"}, {"os_name", "Android"}, {"city", "Cairo"}})};
    // Scan log: location, OS, date, "#" from left to right.
    const QString path = save(oneCode(code(), one, "ar"));
    const QList<Word> page = words(path, 1);
    // In Arabic, reading left to right gives location, OS, date and "#", the reverse of the
    // English column order.
    EXPECT_TRUE(strictlyRising(xs(page, {"Cairo", "Android", "01/03", "#"})));
    // The one-code panel keeps total, devices, creation date.
    EXPECT_TRUE(strictlyRising(xs(page, {"80", "14/02/2026"})));

    // Analytics: non-members, members, devices, total.
    const QList<Word> an = words(save(analytics(code(), one, "ar")), 1);
    // 904, 903 and 902 are the non-member, member and device figures the analytics helper passes;
    // Arabic reverses the English order.
    EXPECT_TRUE(strictlyRising(xs(an, {"904", "903", "902", "80"})));
    const QList<Word> en = words(save(analytics(code(), one, "en")), 1);
    EXPECT_TRUE(strictlyRising(xs(en, {"80", "902", "903", "904"})));

    // Devices: last scan, OS, scans, device, "#".
    const QList<Word> dev = words(
        save(analytics(
            code(), one, "ar", std::nullopt, std::nullopt,
            {obj(
                {{"name", "Kiosk"}, {"scan_count", 61}, {"os_name", "Linux"}, {"last_scan", "2026-03-04T08:00:00"}})})),
        1);
    // The device list mirrors too: last scan date, OS, scan count 61, then the device name.
    EXPECT_TRUE(strictlyRising(xs(dev, {"04/03/2026", "Linux", "61", "Kiosk"})));

    // Wallet: the QR card stays at the left; the transactions run date … "#".
    const QString w = save(wallet(true, 1, 0,
                                  {obj({{"type_label", "Gift"},
                                        {"qr_delta", 5},
                                        {"scan_delta", -2},
                                        {"who", "Omar"},
                                        {"created_at", "2026-03-01T09:05:00Z"}})},
                                  "ar"));
    // Page 1 holds the summary cards, where 7301 stays left of 7302 in Arabic.
    EXPECT_TRUE(strictlyRising(xs(words(w, 1), {"7301", "7302"})));
    // Page 2 holds the transactions, running from date through person, deltas and label to "#".
    EXPECT_TRUE(strictlyRising(xs(words(w, 2), {"01/03", "Omar", "-2", "+5", "Gift", "#"})));

    // Device scans: result (in words), method, location, date, "#".
    const QList<Word> ds = words(
        save(device(
            false, std::nullopt,
            {obj({{"scanned_at", "2026-03-01T10:00:00"}, {"city", "Cairo"}, {"method", "web"}, {"result", "success"}})},
            "ar")),
        1);
    // Device scans mirror as method, location, date and "#".
    EXPECT_TRUE(strictlyRising(xs(ds, {"web", "Cairo", "01/03", "#"})));
    const auto method = std::find_if(ds.begin(), ds.end(), [](const Word& w) { return w.text == "web"; });
    ASSERT_NE(method, ds.end());
    // Some Arabic-script word within 4 points of the method's line and left of it must exist: the
    // result printed in words.
    EXPECT_TRUE(std::any_of(ds.begin(), ds.end(), [&](const Word& w) {
        return std::abs(w.y - method->y) < 4 && w.x < method->x && !w.text.isEmpty()
            && w.text.at(0).script() == QChar::Script_Arabic;
    })) << "no result in words left of the method";
}

TEST_F(OrgReportsTest, UndecodableImageLeavesAnEmptyFrame)
{
    // A real code image, to compare the image count with and without one.
    const QByteArray png = waitForTask(QRImageService::generateQRImage(QStringLiteral("https://example.com"))).value();
    const QStringList without = imageSizes(save(oneCode(code(), {})));
    const QStringList with = imageSizes(save(oneCode(code(), {}, "en", png)));
    const QString brokenPath = save(oneCode(code(), {}, "en", QByteArray("\x89PNG broken")));
    // A decodable image adds exactly one embedded image.
    EXPECT_EQ(with.size(), without.size() + 1);
    // The undecodable bytes add none, yet the report is still produced with its title.
    EXPECT_EQ(imageSizes(brokenPath), without);
    EXPECT_TRUE(text(brokenPath).contains(QStringLiteral("Spring menu")));
}

TEST_F(OrgReportsTest, FileNamesFollowTheirReport)
{
    const QDate d(2026, 3, 9);
    // Slashes and backslashes in the name become underscores and the date is appended as digits of
    // year, month and day; dots are kept, as "..\\Pixel" becoming ".._Pixel" shows.
    EXPECT_EQ(QRPdfService::analyticsFileName("Menu/1", d), QStringLiteral("analytics_Menu_1_20260309.pdf"));
    EXPECT_EQ(QRPdfService::orgCodeFileName("Menu", d), QStringLiteral("qr_Menu_20260309.pdf"));
    EXPECT_EQ(QRPdfService::orgAllCodesFileName("ORG1", d), QStringLiteral("account_ORG1_20260309.pdf"));
    EXPECT_EQ(QRPdfService::deviceScansFileName("..\\Pixel", d), QStringLiteral("device_.._Pixel_20260309.pdf"));
    // An empty organisation code leaves only "wallet_report" and the date in the name.
    EXPECT_EQ(QRPdfService::walletFileName("", d), QStringLiteral("wallet_report_20260309.pdf"));
}

} // namespace lumora_test_unit_reports_org_reports
