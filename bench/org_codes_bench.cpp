// The organisation's code list at its sizes.
//
// BM_OrgCodesFirstFrame/1000: a fresh "org_codes" cache entry of 1,000 codes,
// each with an image address; the screen is built and grabbed once. Bound:
// 100 ms. The screen takes the cached list without a request, only the
// visible cards are painted, and their pictures are asked of the loader
// (which answers later) rather than waited for.
//
// BM_OrgCodesFilterSort/10000: one pass of what a change of filter, query or
// order costs: a three-type filter with a query, a sort (alternating
// direction, so no pass meets its own order) and the types on offer with
// their counts. Bound: 8 ms, half a 60 Hz frame.
#include <QApplication>
#include <benchmark/benchmark.h>

#include "screens/org/org_code_lists.h"
#include "screens/org/smart_account_codes_screen.h"
#include "services/backend/pro_cache.h"
#include "services/files/network_image_loader.h"

namespace {

const char* const kOrgTypes[] = {"url", "text",    "wifi",     "phone", "email",
                                 "sms", "contact", "location", "event", "googleReview"};

QList<OrgCodeModel> orgCodes(int count)
{
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    QList<OrgCodeModel> codes;
    codes.reserve(count);
    for (int i = 0; i < count; ++i) {
        OrgCodeModel c;
        c.id = QString::number(i);
        c.seqNumber = i + 1;
        c.orgCode = QStringLiteral("ORG1");
        c.fullCode = QStringLiteral("ORG1-%1").arg(i + 1, 5, 36, QLatin1Char('0')).toUpper();
        c.dataType = QString::fromLatin1(kOrgTypes[i % 10]);
        if (i % 3 == 0)
            c.label = QStringLiteral("Shop window %1").arg(i);
        c.creatorName = QStringLiteral("Member %1").arg(i % 12);
        c.scanCount = (i * 37) % 500;
        if (i % 4 == 0)
            c.maxTotalScans = 400;
        if (i % 5 != 0)
            c.expiresAt = start.addDays(30 + (i * 7919) % 365);
        c.createdAt = start.addSecs(qint64((i * 7919) % 100000) * 60);
        c.status = i % 9 == 0 ? QStringLiteral("paused") : QStringLiteral("active");
        c.visibility = i % 3 == 0 ? QStringLiteral("private_org")
            : i % 3 == 1          ? QStringLiteral("public_direct")
                                  : QStringLiteral("public_tracked");
        // An address that is never reached: the loader only queues it.
        c.imageUrl = QStringLiteral("http://127.0.0.1:9/img/%1.png").arg(i);
        codes.append(std::move(c));
    }
    return codes;
}

void BM_OrgCodesFirstFrame(benchmark::State& state)
{
    const QList<OrgCodeModel> codes = orgCodes(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        ProCache::clear();
        ProCache::put(QStringLiteral("org_codes"), codes);
        NetworkImageLoader::instance().reset();
        state.ResumeTiming();
        auto* screen = new SmartAccountCodesScreen(QStringLiteral("ORG1"), QStringLiteral("dev-bench"), true, true,
                                                   QStringLiteral("token"));
        screen->resize(800, 900);
        const QPixmap frame = screen->grab();
        benchmark::DoNotOptimize(frame.cacheKey());
        state.PauseTiming();
        delete screen;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    ProCache::clear();
    NetworkImageLoader::instance().reset();
}
BENCHMARK(BM_OrgCodesFirstFrame)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OrgCodesFilterSort(benchmark::State& state)
{
    const QList<OrgCodeModel> codes = orgCodes(int(state.range(0)));
    QList<OrgEntry> entries = OrgCodeLists::sorted(codes, QRSortOrder::createdDesc);
    const QSet<QString> selected{QStringLiteral("url"), QStringLiteral("text"), QStringLiteral("wifi")};
    bool flip = false;
    for (auto _ : state) {
        OrgCodeLists::sort(entries, flip ? QRSortOrder::scansAsc : QRSortOrder::scansDesc);
        flip = !flip;
        const QList<int> shown = OrgCodeLists::filter(entries, selected, QStringLiteral("sh"));
        const QStringList types = OrgCodeLists::availableTypes(entries);
        int counted = 0;
        for (const QString& t : types)
            counted += OrgCodeLists::countOf(entries, t);
        benchmark::DoNotOptimize(shown.size() + types.size() + counted);
    }
}
BENCHMARK(BM_OrgCodesFilterSort)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
