// The history and my-codes lists at ten times the size the screens are built
// for, and the first frame of the my-codes screen over a full store.
//
// BM_RecordsFilterSort/10000 and BM_MyCodesFilterSort/10000: one pass of what
// a change of filter, query or order costs: a three-type filter (and on my
// codes a query), a sort (alternating direction, so no pass meets its own
// order) and the available types. Bound: 8 ms, half a 60 Hz frame.
//
// BM_MyCodesScreenFirstFrame/1000: a loaded store of 1,000 codes, each with a
// 1,024-px image; the screen is built and grabbed once. Bound: 100 ms, below
// what a person notices; only the visible cards are painted and thumbnails
// are decoded off the UI thread.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>
#include <benchmark/benchmark.h>

#include "core/app_paths.h"
#include "core/file_storage.h"
#include "core/json.h"
#include "core/local_scope.h"
#include "screens/records/qr_my_codes_screen.h"
#include "screens/records/records_lists.h"
#include "services/stores/local_qr_service.h"

namespace {

const char* const kTypes[] = {"url", "text", "wifi", "phone", "email", "sms", "vcard", "geo", "event", "googleReview"};
const QDateTime kStart(QDate(2026, 1, 1), QTime(8, 0));

QList<HistoryEntry> historyEntries(int count)
{
    QList<HistoryEntry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        QRRecordGroup g;
        g.rawData = QStringLiteral("https://example.com/item/%1").arg(i);
        g.qrType = QString::fromLatin1(kTypes[i % 10]);
        QRScanRecord scan;
        scan.id = QString::number(i);
        scan.rawData = g.rawData;
        scan.qrType = g.qrType;
        scan.scanTime = kStart.addSecs(qint64((i * 7919) % count) * 60);
        for (int s = 0; s <= i % 4; ++s)
            g.scans.append(scan);
        g.firstScan = scan.scanTime;
        g.lastScan = scan.scanTime;
        entries.append(RecordsLists::historyEntry(std::move(g)));
    }
    return entries;
}

LocalQRCode makeCode(int i, const QByteArray& image)
{
    LocalQRCode c;
    c.id = QStringLiteral("QR-%1").arg(i);
    c.dataType = QString::fromLatin1(kTypes[i % 10]);
    c.data["text"] = json::toStd(c.id);
    c.displayData = c.id;
    c.createdAt = kStart.addSecs(qint64((i * 7919) % 100000) * 60);
    if (i % 3 == 0)
        c.label = QStringLiteral("Shop window %1").arg(i);
    if (!image.isEmpty())
        c.imageBytes = image;
    c.scanCount = i % 17;
    return c;
}

void BM_RecordsFilterSort(benchmark::State& state)
{
    QList<HistoryEntry> entries = historyEntries(int(state.range(0)));
    const QSet<QString> selected{QStringLiteral("url"), QStringLiteral("wifi"), QStringLiteral("googlereview")};
    bool flip = false;
    for (auto _ : state) {
        RecordsLists::sortGroups(entries, flip ? QRSortOrder::lastScanAsc : QRSortOrder::lastScanDesc);
        flip = !flip;
        const QList<int> shown = RecordsLists::filterGroups(entries, selected);
        const QStringList types = RecordsLists::availableTypes(entries);
        benchmark::DoNotOptimize(shown.size() + types.size());
    }
}
BENCHMARK(BM_RecordsFilterSort)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_MyCodesFilterSort(benchmark::State& state)
{
    QList<CodeEntry> entries;
    for (int i = 0; i < state.range(0); ++i)
        entries.append(RecordsLists::codeEntry(makeCode(i, QByteArray())));
    const QSet<QString> selected{QStringLiteral("url"), QStringLiteral("text"), QStringLiteral("wifi")};
    bool flip = false;
    for (auto _ : state) {
        RecordsLists::sortCodes(entries, flip ? QRSortOrder::createdAsc : QRSortOrder::createdDesc);
        flip = !flip;
        const QList<int> shown = RecordsLists::filterCodes(entries, selected, QStringLiteral("sh"));
        const QStringList types = RecordsLists::availableTypes(entries);
        benchmark::DoNotOptimize(shown.size() + types.size());
    }
}
BENCHMARK(BM_MyCodesFilterSort)->Arg(10000)->Unit(benchmark::kMillisecond);

// A 1,024-px code-like picture: black modules on white.
QByteArray largeImage(int seed)
{
    QImage image(1024, 1024, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (((x * 31 + y * 17 + seed) % 7) < 3)
                p.fillRect(x * 32, y * 32, 32, 32, Qt::black);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void BM_MyCodesScreenFirstFrame(benchmark::State& state)
{
    QTemporaryDir dir;
    AppPaths::setRootForTesting(dir.path());
    LocalScope::resetForTesting();
    LocalQRService::instance().resetForTesting();
    const int count = int(state.range(0));
    QList<QByteArray> images;
    for (int i = 0; i < 8; ++i)
        images.append(largeImage(i));
    ordered_json file = ordered_json::array();
    for (int i = 0; i < count; ++i)
        file.push_back(makeCode(i, images.at(i % images.size())).toJson());
    const QString path = FileStorage::handleFor(LocalScope::fileName(QStringLiteral("local_qr_codes.json")));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(json::dump(file)) < 0) {
        state.SkipWithError("cannot write the codes file");
        return;
    }
    out.close();
    QCoro::waitFor(LocalQRService::instance().load());
    if (LocalQRService::instance().all().size() != count) {
        state.SkipWithError("the store did not load every code");
        return;
    }
    for (auto _ : state) {
        auto* screen = new QRMyCodesScreen();
        screen->resize(800, 900);
        const QPixmap frame = screen->grab();
        benchmark::DoNotOptimize(frame.cacheKey());
        state.PauseTiming();
        delete screen;
        // The thumbnails it started decode off the UI thread; they finish
        // before the next screen is built, so no pass pays for another's.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    LocalQRService::instance().resetForTesting();
    AppPaths::setRootForTesting(QString());
    LocalScope::resetForTesting();
}
BENCHMARK(BM_MyCodesScreenFirstFrame)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
