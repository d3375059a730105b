// BM_ScanStatsAndDevices/10000: what one load of a code's analytics costs over
// 10,000 scans made by 500 devices: the figures, the device groups kept by the
// "members" rule and ordered largest first, and the report's device summaries.
// Bound: 10 ms.
#include <QDateTime>
#include <benchmark/benchmark.h>

#include "models/org_code_models.h"
#include "screens/org/org_scan_groups.h"

namespace {

void BM_ScanStatsAndDevices(benchmark::State& state)
{
    const int n = int(state.range(0));
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0));
    QList<ScanLogModel> scans;
    scans.reserve(n);
    for (int i = 0; i < n; ++i) {
        ScanLogModel s;
        // Uneven groups: device k scans about in proportion to k.
        s.deviceCode = QStringLiteral("device-%1").arg((i * 7919) % 500 * (i % 3 + 1) % 500);
        s.isOrgMember = (i % 5) == 0;
        s.scannedAt = start.addSecs(qint64(i) * 61);
        if (s.isOrgMember)
            s.memberName = QStringLiteral("Member %1").arg(i % 40);
        s.osName = QStringLiteral("Windows 11 \u2014 Lumora 3.2");
        s.country = QStringLiteral("FR");
        s.city = QStringLiteral("Lyon");
        scans.append(s);
    }
    OrgCodeModel code;
    code.maxTotalScans = 20000;
    code.scanCount = n;
    for (auto _ : state) {
        const std::optional<ScanStats> stats = ScanStats::calculate(scans, code);
        const QList<OrgDeviceGroup> groups = OrgScanGroups::keptGroups(scans, QStringLiteral("members"));
        const QList<ordered_json> devices = OrgScanGroups::pdfDeviceSummaries(scans);
        benchmark::DoNotOptimize(stats);
        benchmark::DoNotOptimize(groups.size());
        benchmark::DoNotOptimize(devices.size());
    }
}

} // namespace

BENCHMARK(BM_ScanStatsAndDevices)->Arg(10000)->Unit(benchmark::kMillisecond);
