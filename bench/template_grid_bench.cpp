// Opening the template selection with N stored templates: the list read
// through the template store and the grid model built over it, without
// thumbnails (those are asked for only as cards scroll into view). Target: at
// most 50 ms for 500 templates.
#include <QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "core/app_paths.h"
#include "core/json.h"
#include "core/local_scope.h"
#include "core/preferences.h"
#include "screens/templates/template_grid_model.h"
#include "services/stores/qr_template_service.h"

namespace {

void BM_TemplateGridModel(benchmark::State& state)
{
    const int count = int(state.range(0));
    QTemporaryDir root;
    AppPaths::setRootForTesting(root.path());
    Preferences::instance().reload();
    LocalScope::resetForTesting();
    QDir().mkpath(AppPaths::documentsDir());

    // Stored templates as the store keeps them: styled, named, half with pictures.
    QStringList entries;
    for (int i = 0; i < count; ++i) {
        QRTemplate t;
        t.id = QString::number(1700000000000LL + i);
        t.name = QStringLiteral("Design %1").arg(i);
        t.description = QStringLiteral("Seasonal campaign, variant %1").arg(i % 7);
        t.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000000LL + i);
        t.styleOptions.colors.dark = 0xFF000000u | ((quint32(i) * 2654435761u) & 0x7F7F7Fu);
        t.styleOptions.colors.frameColor = 0xFFE53935;
        t.isFavorite = i % 5 == 0;
        if (i % 2 == 0) {
            t.previewImagePath = AppPaths::documentsDir() + QStringLiteral("/templates/preview_%1.png").arg(t.id);
            t.backgroundImagePath = AppPaths::documentsDir() + QStringLiteral("/templates/bg_%1.png").arg(t.id);
        }
        entries << QString::fromUtf8(json::dump(t.toJson()));
    }
    Preferences::instance().setStringList(QRTemplateService::listKey(), entries);

    TemplateGridModel model;
    for (auto _ : state) {
        QList<QRTemplate> list = QCoro::waitFor(QRTemplateService::getTemplatesByType(QRTemplateType::custom));
        if (list.size() != count)
            state.SkipWithError("templates missing");
        model.setTemplates(std::move(list));
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["templates"] = count;
    AppPaths::setRootForTesting(QString());
    Preferences::instance().reload();
}
BENCHMARK(BM_TemplateGridModel)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
