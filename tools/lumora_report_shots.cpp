// Writes every PDF report from sample data, for looking at them:
//   lumora_report_shots OUTPUT_DIR [LANG...]     (languages: en ar fr tr; default en ar)
//
// For each language writes history-all-<lang>.pdf (every sample group),
// history-single-<lang>.pdf (the first group), and the organisation reports
// org-analytics-, org-code-, org-all-, org-device- and org-wallet-<lang>.pdf;
// when pdftoppm is installed, their pages as <name>-<lang>-<n>.png.
// Runs offscreen unless a display platform is chosen.
#include <QApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <exception>
#include <optional>

#include "core/app_localizations.h"
#include "models/qr_scan_record.h"
#include "qr/render/qr_image_service.h"
#include "services/pdf/qr_pdf_service.h"
#include "core/json.h"

#include "support/shot_session.h"

namespace lumora_tool_report_shots {

namespace {

// Builds one scan record; the id is sample-<type>-<n>, so scans of one group differ only in n.
QRScanRecord sampleScan(const QString& raw, const QString& type, const ordered_json& parsed, const QDateTime& time,
                        const std::optional<QByteArray>& image, int n)
{
    QRScanRecord scan;
    scan.id = QStringLiteral("sample-%1-%2").arg(type).arg(n);
    scan.rawData = raw;
    scan.qrType = type;
    scan.parsedData = parsed;
    scan.scanTime = time;
    scan.qrImageBytes = image;
    return scan;
}

// Builds a group of scans of one value: the first at first, scan i at i * stepMinutes minutes plus
// i * 7 seconds later. For wifi with step 95, scan 2 falls 190 minutes and 14 seconds after the
// first.
QRRecordGroup sampleGroup(const QString& raw, const QString& type, const ordered_json& parsed, const QDateTime& first,
                          int scans, int stepMinutes)
{
    // The image is generated once and shared by every scan of the group.
    const std::optional<QByteArray> image = QCoro::waitFor(QRImageService::generateQRImage(raw));
    QRRecordGroup group = QRRecordGroup::fromRecord(sampleScan(raw, type, parsed, first, image, 0));
    for (int i = 1; i < scans; ++i)
        group =
            group.addScan(sampleScan(raw, type, parsed, first.addSecs(qint64(i) * stepMinutes * 60 + i * 7), image, i));
    return group;
}

// Five groups of differing size and content: wifi with 42 scans, contact with 3 scans a day and
// two hours apart, a single long link, two Arabic text scans three minutes apart, and a review
// link with empty parsed data.
QList<QRRecordGroup> sampleGroups()
{
    const QDateTime base(QDate(2026, 3, 1), QTime(9, 15, 30)); // a Sunday
    ordered_json wifi = ordered_json::object();
    wifi["SSID"] = "Lumora Office 5G";
    wifi["Password"] = "correct-horse-battery";
    wifi["Security"] = "WPA";
    wifi["Hidden"] = "No";
    ordered_json contact = ordered_json::object();
    contact["Name"] = "ليلى حسن";
    contact["Organization"] = "Lumora Labs";
    contact["Phone"] = "+20 100 555 0199";
    contact["Address"] = "12 شارع التحرير، القاهرة";
    contact["Email"] = "layla@example.com";
    ordered_json url = ordered_json::object();
    url["URL"] = "https://example.com/a/very/long/path/that/keeps/going/to/show/how/a/link/wraps/inside/its/"
                 "field/row?utm_source=report&utm_medium=pdf&utm_campaign=history";
    ordered_json text = ordered_json::object();
    text["Text"] = "مرحبا بكم في لومورا — نص عربي طويل يلتف على عدة أسطر داخل خلية القيمة ليظهر الاتجاه من "
                   "اليمين إلى اليسار والحروف متصلة.";
    return {
        sampleGroup(QStringLiteral("WIFI:T:WPA;S:Lumora Office 5G;P:correct-horse-battery;;"), QStringLiteral("wifi"),
                    wifi, base, 42, 95),
        sampleGroup(QStringLiteral("BEGIN:VCARD\nVERSION:3.0\nFN:Layla Hassan\nEND:VCARD"), QStringLiteral("contact"),
                    contact, base.addDays(2), 3, 60 * 26),
        sampleGroup(QString::fromStdString(url["URL"].get<std::string>()), QStringLiteral("url"), url, base.addDays(5),
                    1, 0),
        sampleGroup(QString::fromStdString(text["Text"].get<std::string>()), QStringLiteral("text"), text,
                    base.addDays(9), 2, 3),
        sampleGroup(QStringLiteral("https://g.page/r/lumora/review"), QStringLiteral("googleReview"),
                    ordered_json::object(), base.addDays(11), 4, 240),
    };
}

// Builds a JSON object keeping the given order; a repeated key keeps the last value.
ordered_json orgObj(std::initializer_list<std::pair<const char*, ordered_json>> entries)
{
    ordered_json j = ordered_json::object();
    for (const auto& [k, v] : entries)
        j[k] = v;
    return j;
}

// Scans of an organisation code: members, visitors, browsers, one with a
// time that is not a date.
QList<ordered_json> sampleOrgScans(int n)
{
    // Makes n scans 90 minutes apart over nine devices. Every fourth is web, every fifth pairs an
    // empty city with its country, the first two of each four are mobile, and every third carries
    // a member name, null otherwise.
    const QDateTime first(QDate(2026, 3, 1), QTime(9, 5));
    const char* cities[] = {"Cairo", "Amman", "Istanbul", "Lyon", ""};
    const char* countries[] = {"Egypt", "Jordan", "Türkiye", "France", "Saudi Arabia"};
    const char* systems[] = {"Android", "iOS", "Windows", "Web"};
    QList<ordered_json> out;
    for (int i = 0; i < n; ++i) {
        ordered_json scan = orgObj({{"device_code", QStringLiteral("dev-%1").arg(i % 9).toStdString()},
                                    {"method", i % 4 == 3 ? "web" : "app"},
                                    {"scanned_at", first.addSecs(qint64(i) * 5400).toString(Qt::ISODate).toStdString()},
                                    {"country", countries[i % 5]},
                                    {"city", cities[i % 5]},
                                    {"os_name", systems[i % 4]},
                                    {"is_mobile", i % 4 < 2},
                                    {"member_name", i % 3 == 0 ? ordered_json("ليلى حسن") : ordered_json(nullptr)}});
        // Scan 5 gets a time that does not parse as a date.
        if (i == 5)
            scan["scanned_at"] = "unknown";
        out << scan;
    }
    return out;
}

// An organisation code object; a null label gives a JSON null label, and the code is "LUM7-"
// followed by seq.
ordered_json sampleOrgCode(const char* label, const char* seq, const char* type, ordered_json data)
{
    return orgObj({{"label", label ? ordered_json(label) : ordered_json(nullptr)},
                   {"full_code", std::string("LUM7-") + seq},
                   {"data_type", type},
                   {"visibility", "public_tracked"},
                   {"scan_count", 73},
                   {"data", std::move(data)},
                   {"max_total_scans", 500},
                   {"created_at", "2026-02-14T08:30:00.000Z"}});
}

// Awaits the report task, keeps its bytes or the text of a thrown exception, then marks done and
// quits the loop that run() waits in.
QCoro::Task<> runInto(QCoro::Task<QByteArray> task, std::optional<QByteArray>* out, QString* error, bool* done,
                      QEventLoop* loop)
{
    try {
        out->emplace(co_await std::move(task));
    } catch (const std::exception& e) {
        *error = QString::fromUtf8(e.what());
    }
    *done = true;
    loop->quit();
}

// Runs a report task to completion; nullopt and a message when it raised.
std::optional<QByteArray> run(QCoro::Task<QByteArray> task, QString* error)
{
    // out stays nullopt when the task threw, which callers read as a failed report.
    std::optional<QByteArray> out;
    QEventLoop loop;
    bool done = false;
    // runner must outlive the loop, so it is held here until run() returns.
    QCoro::Task<> runner = runInto(std::move(task), &out, error, &done, &loop);
    // When the task finished before this point, quit() already ran with no loop running, so exec()
    // would block; done skips it.
    if (!done)
        loop.exec();
    return out;
}

// Writes <dir>/<name>.pdf and, when pdftoppm is on the path, renders its pages at 80 dpi as PNGs
// named after the same stem. Returns false only when the PDF cannot be fully written; the PNG
// step's result is not checked.
bool writeReport(const QString& dir, const QString& name, const QByteArray& pdf, QTextStream& err)
{
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".pdf");
    QFile file(path);
    // A short write counts as a failure, like a failed open.
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) {
        err << "cannot write " << path << "\n";
        return false;
    }
    file.close();
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) {
        QProcess::execute(
            QStringLiteral("pdftoppm"),
            {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"), path, dir + QLatin1Char('/') + name});
    }
    err << "wrote " << path << "\n";
    return true;
}

} // namespace

// Writes two history reports per language, then five organisation reports per language, counting
// each failed or unwritten report. Returns 2 without an output folder, 1 when any report failed, 0
// otherwise.
int run(int argc, char** argv)
{
    // Set before the QApplication is built.
    shot::useOffscreen();
    QApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc < 2) {
        err << "usage: lumora_report_shots OUTPUT_DIR [LANG...]\n";
        return 2;
    }
    const QString out = shot::outputFolder(argv[1]);
    QStringList langs;
    for (int i = 2; i < argc; ++i)
        langs << QString::fromLocal8Bit(argv[i]);
    // No language arguments means English and Arabic.
    if (langs.isEmpty())
        langs = {QStringLiteral("en"), QStringLiteral("ar")};

    const QList<QRRecordGroup> groups = sampleGroups();
    int failures = 0;
    for (const QString& lang : langs) {
        // Picks the translation table before its reports are built, so AppLocalizations::of()
        // returns that language.
        AppLocalizations::selectTable(lang);
        QString error;
        const auto all = run(QRPdfService::generateAllGroupsPDF(groups, AppLocalizations::of(), lang), &error);
        if (!all || !writeReport(out, QStringLiteral("history-all-") + lang, *all, err)) {
            err << "all-groups report (" << lang << ") failed: " << error << "\n";
            ++failures;
        }
        const auto single =
            run(QRPdfService::generateSingleQRPDF(groups.first(), AppLocalizations::of(), lang), &error);
        if (!single || !writeReport(out, QStringLiteral("history-single-") + lang, *single, err)) {
            err << "single-group report (" << lang << ") failed: " << error << "\n";
            ++failures;
        }
    }
    // The menu code carries an image and the scans; the wifi code below has no label, no image and
    // no scans.
    const ordered_json menu = sampleOrgCode(
        "Spring menu", "000042", "url",
        orgObj({{"url", "https://example.com/menu/spring"}, {"formatted", "hidden"}, {"note", "12 شارع التحرير"}}));
    const ordered_json wifi = sampleOrgCode(nullptr, "000043", "wifi",
                                            orgObj({{"ssid", "Lumora Office"}, {"password", "correct-horse"},
                                                    {"security", "WPA"}}));
    // One image for the menu code, shared by the analytics, code and all-codes reports.
    const std::optional<QByteArray> menuImage =
        QCoro::waitFor(QRImageService::generateQRImage(QStringLiteral("https://example.com/menu/spring")));
    const QList<ordered_json> scans = sampleOrgScans(73);
    const QList<ordered_json> devices = {
        orgObj({{"device_code", "dev-0"}, {"name", "ليلى حسن"}, {"scan_count", 25}, {"last_scan", "2026-03-05T14:05:00"},
                {"os_name", "Android"}, {"is_member", true}}),
        orgObj({{"device_code", "dev-1"}, {"name", "dev-1…"}, {"scan_count", 8}, {"last_scan", "2026-03-04T10:00:00"},
                {"os_name", "iOS"}, {"is_member", false}}),
    };
    const QList<ordered_json> transactions = {
        orgObj({{"type_label", "Purchase"}, {"qr_delta", 50}, {"scan_delta", 1000}, {"who", "—"},
                {"created_at", "2026-03-01T09:05:00.000Z"}}),
        orgObj({{"type_label", "Code created"}, {"qr_delta", -3}, {"scan_delta", 0}, {"who", "ليلى حسن"},
                {"created_at", "2026-03-02T11:20:00.000Z"}}),
        orgObj({{"type_label", "Refund"}, {"qr_delta", 0}, {"scan_delta", 12}, {"who", "Omar · expired code"},
                {"created_at", "2026-03-03T16:45:00.000Z"}}),
    };
    for (const QString& lang : langs) {
        AppLocalizations::selectTable(lang);
        const AppLocalizations loc = AppLocalizations::of();
        // The five organisation reports for this language, each paired with its file stem.
        std::pair<QString, QCoro::Task<QByteArray>> reports[] = {
            {QStringLiteral("org-analytics-"),
             QRPdfService::generateAnalyticsPDF(menu, devices, menuImage, lang, loc, 25, 48, scans, 427, 9)},
            {QStringLiteral("org-code-"), QRPdfService::generateOrgCodePDF(menu, menuImage, lang, loc, scans)},
            {QStringLiteral("org-all-"),
             QRPdfService::generateOrgAllCodesPDF({OrgCodePdfItem{menu, menuImage, scans}, OrgCodePdfItem{wifi, {}, {}}},
                                                  lang, loc, QStringLiteral("LUM7"))},
            {QStringLiteral("org-device-"),
             QRPdfService::generateDeviceScansPDF(QStringLiteral("Spring menu"), QStringLiteral("ليلى حسن"), true,
                                                  false, lang, loc, QStringLiteral("Android 14"), scans.mid(0, 12))},
            {QStringLiteral("org-wallet-"),
             QRPdfService::generateWalletPDF(lang, loc, QStringLiteral("LUM7"), 47, 1012,
                                             {orgObj({{"name", "ليلى حسن"}, {"qr_consumed", 12}}),
                                              orgObj({{"name", "Omar"}, {"qr_consumed", 4}})},
                                             3, 50, 0, 1000, 12, 12.5, transactions)},
        };
        // Each task is moved into run(), so each is awaited once, in array order.
        for (auto& [name, task] : reports) {
            QString error;
            const auto pdf = run(std::move(task), &error);
            if (!pdf || !writeReport(out, name + lang, *pdf, err)) {
                err << name << lang << " failed: " << error << "\n";
                ++failures;
            }
        }
    }
    // Any single failed report makes the tool exit with 1.
    return failures == 0 ? 0 : 1;
}

} // namespace lumora_tool_report_shots
