// A wallet transaction's reason names the code it is about in the code face:
// the row carries the code's place in its text, in every language, and in
// Arabic the code stays isolated inside the sentence.
#include <QFile>
#include <QTimeZone>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "screens/org/wallet_view.h"
#include "support/qt_printers.h"

namespace lumora_test_unit_wallet_wallet_reason_codes_test {

namespace {

TEST(WalletReasonCodes, AReasonsCodeIsMarkedForTheCodeFace)
{
    if (!QFile::exists(QStringLiteral(":/i18n/ar.json")))
        GTEST_SKIP() << "language tables are not compiled in";
    WalletTransactionModel tx;
    tx.type = WalletTxType::consume;
    tx.qrDelta = -1;
    tx.reason = QStringLiteral("tx_reason_delete");
    tx.reasonParams = ordered_json{{"code", "KX7PQ2MZ-00042"}, {"scans", 3}};
    tx.createdAt = QDateTime(QDate(2026, 4, 1), QTime(8, 0), QTimeZone::utc());
    for (const char* language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        AppLocalizations::selectTable(QLatin1String(language));
        const WalletView::TxRow row = WalletView::txRow(tx);
        ASSERT_EQ(row.detailCodes.size(), 1) << row.detail.toStdString();
        const CodeText::Span span = row.detailCodes.first();
        EXPECT_EQ(row.detail.mid(span.start, span.length), QStringLiteral("KX7PQ2MZ-00042"));
        // The rest of the sentence is the language's own.
        EXPECT_NE(row.detail, QStringLiteral("KX7PQ2MZ-00042"));
    }
    // A reason without codes marks none.
    tx.reason = QStringLiteral("tx_reason_purchase");
    tx.reasonParams = ordered_json{{"qr", 2}, {"scans", 0}};
    EXPECT_TRUE(WalletView::txRow(tx).detailCodes.isEmpty());
    AppLocalizations::resetForTesting();
}

} // namespace

} // namespace lumora_test_unit_wallet_wallet_reason_codes_test
