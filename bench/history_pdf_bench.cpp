// The all-groups history report of a very heavy history: 1,000 groups of 3
// scans, each group with its own 1,024-px code image (the largest picture the
// history keeps), timed from the groups in memory to the PDF bytes.
//
// Bounds: at most 10 s (past that, a person behind the "Generating..." dialog
// loses the thread) and a peak resident memory growth of at most the PDF's
// size plus 64 MB: holding every decoded image would take 4 GB, so only the
// image being drawn may be held. Counters: pdf_MB, and peak_growth_MB read
// from VmHWM after resetting it through /proc/self/clear_refs.
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "core/app_localizations.h"
#include "qr/render/qr_image_service.h"
#include "services/pdf/qr_pdf_service.h"

namespace {

// kB of a line of /proc/self/status ("VmHWM:", "VmRSS:").
qint64 statusKb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    return -1;
}

// CPU seconds of the whole process (the report runs on a worker thread).
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

const QList<QRRecordGroup>& heavyHistory(int count)
{
    static QList<QRRecordGroup> groups;
    if (groups.size() == count)
        return groups;
    groups.clear();
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0));
    for (int g = 0; g < count; ++g) {
        const QString raw = QStringLiteral("https://example.com/history/item/%1?ref=bench").arg(g);
        const std::optional<QByteArray> image = QCoro::waitFor(QRImageService::generateQRImage(raw));
        ordered_json parsed = ordered_json::object();
        parsed["URL"] = json::toStd(raw);
        QRRecordGroup group;
        for (int s = 0; s < 3; ++s) {
            QRScanRecord scan;
            scan.id = QStringLiteral("%1-%2").arg(g).arg(s);
            scan.rawData = raw;
            scan.qrType = QStringLiteral("url");
            scan.parsedData = parsed;
            scan.scanTime = start.addSecs(qint64(g) * 3600 + s * 600);
            scan.qrImageBytes = image;
            group = s == 0 ? QRRecordGroup::fromRecord(scan) : group.addScan(scan);
        }
        groups.append(group);
    }
    return groups;
}

void BM_HistoryPdfAllGroups(benchmark::State& state)
{
    AppLocalizations::selectTable(QStringLiteral("en"));
    const QList<QRRecordGroup>& groups = heavyHistory(int(state.range(0)));
    double pdfMb = 0;
    double peakGrowthMb = 0;
    double seconds = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        const bool canReset = resetPeak();
        const qint64 before = statusKb("VmRSS:");
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer timer;
        timer.start();
        const QByteArray pdf =
            QCoro::waitFor(QRPdfService::generateAllGroupsPDF(groups, AppLocalizations::of(), QStringLiteral("en")));
        seconds = timer.elapsed() / 1000.0;
        cpuSeconds = processCpuSeconds() - cpuBefore;
        const qint64 peak = statusKb("VmHWM:");
        benchmark::DoNotOptimize(pdf.constData());
        pdfMb = pdf.size() / 1048576.0;
        peakGrowthMb = canReset && before >= 0 && peak >= 0 ? (peak - before) / 1024.0 : -1;
    }
    state.counters["pdf_MB"] = pdfMb;
    state.counters["peak_growth_MB"] = peakGrowthMb;
    state.counters["seconds"] = seconds;
    state.counters["cpu_seconds"] = cpuSeconds;
    if (seconds > 10)
        qWarning("BM_HistoryPdfAllGroups: %.1f s, over the 10 s bound", seconds);
    if (peakGrowthMb > pdfMb + 64)
        qWarning("BM_HistoryPdfAllGroups: peak growth %.0f MB, over the PDF size plus 64 MB", peakGrowthMb);
}
BENCHMARK(BM_HistoryPdfAllGroups)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
