// Writes the scan-history PDF reports from sample data, for looking at them:
//   lumora_report_shots OUTPUT_DIR [LANG...]     (languages: en ar fr tr; default en ar)
//
// For each language writes history-all-<lang>.pdf (every sample group) and
// history-single-<lang>.pdf (the first group), and, when pdftoppm is installed,
// their pages as history-all-<lang>-<n>.png and history-single-<lang>-<n>.png.
// Runs offscreen unless a display platform is chosen.
#include <QApplication>
#include <QCoroTask>
#include <QDir>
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

namespace {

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

QRRecordGroup sampleGroup(const QString& raw, const QString& type, const ordered_json& parsed, const QDateTime& first,
                          int scans, int stepMinutes)
{
    const std::optional<QByteArray> image = QCoro::waitFor(QRImageService::generateQRImage(raw));
    QRRecordGroup group = QRRecordGroup::fromRecord(sampleScan(raw, type, parsed, first, image, 0));
    for (int i = 1; i < scans; ++i)
        group =
            group.addScan(sampleScan(raw, type, parsed, first.addSecs(qint64(i) * stepMinutes * 60 + i * 7), image, i));
    return group;
}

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
    std::optional<QByteArray> out;
    QEventLoop loop;
    bool done = false;
    QCoro::Task<> runner = runInto(std::move(task), &out, error, &done, &loop);
    if (!done)
        loop.exec();
    return out;
}

bool writeReport(const QString& dir, const QString& name, const QByteArray& pdf, QTextStream& err)
{
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".pdf");
    QFile file(path);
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

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc < 2) {
        err << "usage: lumora_report_shots OUTPUT_DIR [LANG...]\n";
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QStringList langs;
    for (int i = 2; i < argc; ++i)
        langs << QString::fromLocal8Bit(argv[i]);
    if (langs.isEmpty())
        langs = {QStringLiteral("en"), QStringLiteral("ar")};
    QDir().mkpath(out);

    const QList<QRRecordGroup> groups = sampleGroups();
    int failures = 0;
    for (const QString& lang : langs) {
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
    return failures == 0 ? 0 : 1;
}
