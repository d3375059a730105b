// BM_WalletChip/10000: what a change of the wallet's filter chip costs over
// 10,000 transactions and 10,000 balance requests: the request list joined
// from its three status lists, kept to this account and ordered newest first,
// then the transaction tiles' rows (labels, signed deltas, local times).
// Bound: 8 ms, half a 60 Hz frame.
#include <QDateTime>
#include <benchmark/benchmark.h>

#include "screens/org/wallet_view.h"

namespace {

const char* const kTxTypes[] = {"purchase",         "consume",       "refund", "edit_fee",
                                "edit_scan_adjust", "system_refund", "bonus"};
const char* const kStatuses[] = {"pending", "fulfilled", "rejected"};

void BM_WalletChip(benchmark::State& state)
{
    const int n = int(state.range(0));
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    QList<WalletTransactionModel> transactions;
    transactions.reserve(n);
    for (int i = 0; i < n; ++i) {
        ordered_json row{{"type", kTxTypes[i % 7]},
                         {"qr_delta", (i % 5) - 2},
                         {"scan_delta", (i % 11) - 5},
                         {"member_name", "Member " + std::to_string(i % 40)},
                         {"created_at", json::toStd(start.addSecs(qint64(i) * 97).toString(Qt::ISODate))}};
        if (i % 3 == 0) {
            row["reason"] = "tx_reason_create";
            row["reason_params"] = {{"code", "ACME-" + std::to_string(i)}};
        }
        transactions.append(WalletTransactionModel::fromJson(row));
    }
    QList<DeveloperService::RequestsResult> parts(3);
    for (int i = 0; i < n; ++i) {
        // Read as the console's reply is read: request times in local time.
        const PurchaseRequestModel r = PurchaseRequestModel::fromJson(
            {{"id", std::to_string(i)},
             {"account_code", i % 4 == 0 ? "OTHER" : "ACME0001"},
             {"qr_amount", i % 9},
             {"status", kStatuses[i % 3]},
             {"requested_at", json::toStd(start.addSecs(qint64((i * 7919) % n) * 60).toString(Qt::ISODate))}});
        parts[i % 3].ok = true;
        parts[i % 3].rows.append(r);
    }
    const QString org = QStringLiteral("ACME0001");
    for (auto _ : state) {
        const QList<PurchaseRequestModel> requests = WalletView::assembleRequests(parts, org);
        const QList<WalletView::TxRow> rows = WalletView::txRows(transactions);
        benchmark::DoNotOptimize(requests.size());
        benchmark::DoNotOptimize(rows.size());
    }
}
BENCHMARK(BM_WalletChip)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
