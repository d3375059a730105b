// The console's ready-template grid fed N rows by a stand-in list call: distinct
// styles, 40 rows with a kind glyph, 5 with glyph and logo, 5 with the app logo
// (their badge files already on disk, as after a first visit). Timed: from the
// list's answer to the N cards shown (previews may still be placeholders).
// Target: at most 100 ms for 100 rows, the previews rendering off the UI
// thread. Also reported: the time until every preview shows, and the longest
// stall of the UI thread meanwhile.
#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include "core/app_paths.h"
#include "core/local_scope.h"
#include "core/next_emission.h"
#include "core/preferences.h"
#include "screens/console/admin_templates_tab.h"
#include "screens/console/console_grid.h"
#include "services/templates/ready_templates_service.h"
#include "services/templates/template_randomizer.h"
#include "widgets/common/qr_template_preview.h"

namespace {

QList<ReadyTemplate> readyGridRows(int count)
{
    const QStringList& kinds = TemplateRandomizer::kinds();
    QList<ReadyTemplate> rows;
    for (int i = 0; i < count; ++i) {
        ReadyTemplate r;
        r.id = QStringLiteral("row%1").arg(i);
        r.name = QStringLiteral("Design %1").arg(i);
        r.published = i % 3 != 0;
        r.sortOrder = i;
        r.design.id = QStringLiteral("tpl_%1").arg(i);
        r.design.name = r.name;
        r.design.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000000LL + i);
        r.design.type = QRTemplateType::premium;
        r.design.styleOptions.colors.dark = 0xFF000000u | ((quint32(i + 1) * 2654435761u) & 0x5F5F5Fu);
        r.design.styleOptions.size.boxShape = QRBoxShape(i % 3);
        if (i < 40)
            r.builtinIcon = QStringLiteral("brand:") + kinds.at(i % kinds.size());
        else if (i < 45)
            r.builtinIcon = QStringLiteral("brand:") + kinds.at(i % kinds.size()) + QStringLiteral("+logo");
        else if (i < 50)
            r.builtinIcon = QStringLiteral("app_logo");
        rows << r;
    }
    return rows;
}

bool readyGridAllPreviewsShown(const AdminTemplatesTab& tab)
{
    for (QWidget* card : tab.grid()->cards()) {
        auto* preview = card->findChild<QRTemplatePreview*>();
        if (!preview || preview->showing() == QRTemplatePreview::Showing::placeholder)
            return false;
    }
    return true;
}

void BM_ReadyTemplatesGrid(benchmark::State& state)
{
    const int count = int(state.range(0));
    QTemporaryDir root;
    AppPaths::setRootForTesting(root.path());
    Preferences::instance().reload();
    LocalScope::resetForTesting();
    QDir().mkpath(AppPaths::documentsDir());

    const QList<ReadyTemplate> rows = readyGridRows(count);
    // The badge files, written once as a first visit would.
    for (const ReadyTemplate& r : rows)
        QCoro::waitFor(ReadyTemplatesService::materialize(r, false));

    QElapsedTimer clock;
    const AdminTemplatesTab::ListSource saved = AdminTemplatesTab::listSource;
    AdminTemplatesTab::listSource =
        [&rows, &clock](QString, QString, std::optional<QString>) -> QCoro::Task<std::optional<QList<ReadyTemplate>>> {
        clock.start();
        co_return rows;
    };
    double allShownMs = 0;
    qint64 longestStallMs = 0;
    int iterations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QRTemplatePreview::clearLiveCacheForTesting();
        QWidget window;
        window.resize(1280, 800);
        window.show();
        state.ResumeTiming();

        auto* tab = new AdminTemplatesTab(QStringLiteral("ORG"), QStringLiteral("DEV"), QString(), {}, &window);
        tab->resize(1280, 800);
        tab->show();
        // The answer may already be shown when the tab's construction returns.
        if (tab->isLoading())
            QCoro::waitFor(nextEmission(tab, &AdminTemplatesTab::loaded));
        const qint64 shownNs = clock.nsecsElapsed();
        state.SetIterationTime(double(shownNs) / 1e9);
        if (int(tab->grid()->cards().size()) != count)
            state.SkipWithError("cards missing");

        state.PauseTiming();
        // The UI thread's longest gap between 1 ms ticks while previews render.
        QElapsedTimer tick;
        tick.start();
        qint64 stall = 0;
        QTimer probe;
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] { stall = std::max(stall, tick.restart()); });
        probe.start();
        QElapsedTimer limit;
        limit.start();
        while (!readyGridAllPreviewsShown(*tab) && limit.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        allShownMs += double(clock.nsecsElapsed()) / 1e6;
        longestStallMs = std::max(longestStallMs, stall);
        ++iterations;
        delete tab;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    AdminTemplatesTab::listSource = saved;
    state.counters["rows"] = count;
    state.counters["all_previews_ms"] = iterations ? allShownMs / iterations : 0;
    state.counters["longest_ui_stall_ms"] = double(longestStallMs);
    AppPaths::setRootForTesting(QString());
    Preferences::instance().reload();
}
BENCHMARK(BM_ReadyTemplatesGrid)->Arg(100)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
