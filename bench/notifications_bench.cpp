// BM_NotificationsGroup/1000: what the notifications page computes for its
// list on every rebuild, over 1,000 notifications: the day groups and their
// header labels, and each tile's time label, title and body with their
// parameters shown in local time. Bound: 5 ms.
#include <benchmark/benchmark.h>

#include "core/app_localizations.h"
#include "screens/org/notification_view.h"

namespace {

// Each notification is 37 minutes older than the one before, so 1,000 span about 25.7 days (999 ×
// 37 min) and fall into many day groups. Types cycle through four, and every third is read. All
// carry the login-failed title and body with real timestamps in their parameters, so the tile
// texts go through the local-time formatting.
QList<OrgNotificationModel> notificationsForBench(int count)
{
    const char* const types[] = {"balance_added", "login_failed", "purchase_request", "qr_expiry_warning"};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<OrgNotificationModel> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QDateTime at = now.addSecs(-qint64(i) * 37 * 60);
        ordered_json row{{"id", std::to_string(i)},
                         {"type", types[i % 4]},
                         {"title", "notif_login_failed_title"},
                         {"body", "notif_login_failed_body"},
                         {"params",
                          {{"count", 2},
                           {"times", {at.toString(Qt::ISODateWithMs).toStdString(), "x"}},
                           {"device", "ABC"},
                           {"at", at.toString(Qt::ISODateWithMs).toStdString()}}},
                         {"is_read", i % 3 == 0},
                         {"created_at", at.toString(Qt::ISODateWithMs).toStdString()}};
        list.append(OrgNotificationModel::fromJson(row));
    }
    return list;
}

void BM_NotificationsGroup(benchmark::State& state)
{
    AppLocalizations::selectTable(QStringLiteral("en"));
    // Built once outside the loop; only grouping and text building are timed.
    const QList<OrgNotificationModel> list = notificationsForBench(int(state.range(0)));
    for (auto _ : state) {
        // Taken on each pass, as a rebuild would. The total of the label lengths goes to
        // DoNotOptimize so that none of the work can be dropped.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        qsizetype chars = 0;
        for (const NotificationView::Group& group : NotificationView::grouped(list, now)) {
            chars += NotificationView::headerLabel(group.labelCode).size();
            for (const OrgNotificationModel& n : group.items) {
                chars += NotificationView::formatTime(n.createdAt, now).size();
                const NotificationView::TileTexts texts = NotificationView::tileTexts(n);
                chars += texts.title.size() + texts.body.size();
            }
        }
        benchmark::DoNotOptimize(chars);
    }
}
BENCHMARK(BM_NotificationsGroup)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
