// Texts with a count as the compiled tables write them: each count in the form
// of its plural class (French zero and one singular, Arabic's six classes), and
// the words around it with their letters and accents.
#include <QFile>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "support/qt_printers.h"

namespace lumora_test_unit_l10n_l10n_counted_texts_test {

namespace {

using L = AppLocalizations;

struct Case {
    const char* code;
    const char* key;
    const char* param;
    qint64 n;
    QString expected;
};

// The text as read, without the marks that isolate an inserted value in a
// right-to-left language (l10n_bidi_isolation_test checks those).
QString withoutIsolates(QString text)
{
    text.remove(QChar(0x2066)).remove(QChar(0x2068)).remove(QChar(0x2069));
    return text;
}

void expectTexts(const std::vector<Case>& cases)
{
    L::resetForTesting();
    for (const Case& c : cases) {
        L::selectTable(QLatin1String(c.code));
        EXPECT_EQ(withoutIsolates(L::translateNotification(QLatin1String(c.key), {{QLatin1String(c.param), c.n}})),
                  c.expected)
            << c.code << " " << c.key << " " << c.n;
    }
    L::resetForTesting();
}

} // namespace

// The low-balance notices say how many credits are left in the count's form:
// "Il reste 0 crédit QR", never "0 crédits"; "1 QR credit left".
TEST(L10nCountedTexts, LowBalanceNoticesWriteTheCreditsLeftInTheirCountsForm)
{
    if (!QFile::exists(QStringLiteral(":/i18n/en.json")))
        GTEST_SKIP() << "language tables are not compiled in";
    const char* qr = "notif_balance_low_qr_body";
    const char* scan = "notif_balance_low_scan_body";
    const QString frQr = QStringLiteral(". Rechargez avant que la création de codes ne s'arrête.");
    const QString frScan = QStringLiteral(". Rechargez avant que vos codes ne deviennent illisibles.");
    const QString enQr = QStringLiteral(". Top up before new codes stop being created.");
    const QString arQr = QStringLiteral(". اشحن قبل أن يتوقّف إنشاء رموز جديدة.");
    expectTexts({
        {"fr", qr, "remaining", 0, QStringLiteral("Il reste 0 crédit QR") + frQr},
        {"fr", qr, "remaining", 1, QStringLiteral("Il reste 1 crédit QR") + frQr},
        {"fr", qr, "remaining", 2, QStringLiteral("Il reste 2 crédits QR") + frQr},
        {"fr", scan, "remaining", 0, QStringLiteral("Il reste 0 crédit de scan") + frScan},
        {"fr", scan, "remaining", 40, QStringLiteral("Il reste 40 crédits de scan") + frScan},
        {"en", qr, "remaining", 1, QStringLiteral("1 QR credit left") + enQr},
        {"en", qr, "remaining", 0, QStringLiteral("0 QR credits left") + enQr},
        {"en", scan, "remaining", 1,
         QStringLiteral("1 scan credit left. Top up before your codes stop being readable.")},
        {"tr", qr, "remaining", 3, QStringLiteral("3 QR kredisi kaldı. Yeni kod oluşturma durmadan yükleyin.")},
        {"ar", qr, "remaining", 1, QStringLiteral("بقي رصيد رمز واحد") + arQr},
        {"ar", qr, "remaining", 2, QStringLiteral("بقي رصيد رمزين") + arQr},
        {"ar", qr, "remaining", 5, QStringLiteral("بقي رصيد 5 رموز") + arQr},
        {"ar", qr, "remaining", 20, QStringLiteral("بقي رصيد 20 رمزاً") + arQr},
    });
}

// Counts written through a plural text of their own: the creator's wallet
// strip's captions beside each balance ("1 scan remaining", "0 QR restant")
// and the count of selected items ("3 sélectionnés").
TEST(L10nCountedTexts, WalletCaptionsAndSelectionCountsTakeTheirCountsForm)
{
    if (!QFile::exists(QStringLiteral(":/i18n/en.json")))
        GTEST_SKIP() << "language tables are not compiled in";
    const struct {
        const char* code;
        const char* key;
        qint64 n;
        QString expected;
    } cases[] = {
        {"en", "walletScansRemaining", 1, QStringLiteral("scan remaining")},
        {"en", "walletScansRemaining", 250, QStringLiteral("scans remaining")},
        {"en", "walletQrRemaining", 1, QStringLiteral("QR remaining")},
        {"fr", "walletQrRemaining", 0, QStringLiteral("QR restant")},
        {"fr", "walletQrRemaining", 1, QStringLiteral("QR restant")},
        {"fr", "walletScansRemaining", 2, QStringLiteral("scans restants")},
        {"fr", "selected", 1, QStringLiteral("1 sélectionné")},
        {"fr", "selected", 3, QStringLiteral("3 sélectionnés")},
        {"en", "selected", 2, QStringLiteral("2 selected")},
        {"ar", "walletQrRemaining", 2, QStringLiteral("رمزان متبقيان")},
        {"ar", "walletQrRemaining", 5, QStringLiteral("رموز متبقية")},
    };
    L::resetForTesting();
    for (const auto& c : cases) {
        L::selectTable(QLatin1String(c.code));
        EXPECT_EQ(L::countText(QLatin1String(c.key), c.n), c.expected) << c.code << " " << c.key << " " << c.n;
    }
    L::resetForTesting();
}

// A count of failed sign-ins and of refused scans takes its form too: "1 time",
// "1 refusé", "2 refusés".
TEST(L10nCountedTexts, FailedSignInsAndRefusedScansWriteTheirCountsForm)
{
    if (!QFile::exists(QStringLiteral(":/i18n/en.json")))
        GTEST_SKIP() << "language tables are not compiled in";
    expectTexts({
        {"en", "orgScanRefusedCount", "n", 1, QStringLiteral("1 refused")},
        {"fr", "orgScanRefusedCount", "n", 1, QStringLiteral("1 refusé")},
        {"fr", "orgScanRefusedCount", "n", 3, QStringLiteral("3 refusés")},
    });
    L::resetForTesting();
    L::selectTable(QStringLiteral("en"));
    const TranslationParams params = {{QStringLiteral("count"), 1},
                                      {QStringLiteral("times"), QStringLiteral("10:00")},
                                      {QStringLiteral("device"), QStringLiteral("ab12")}};
    EXPECT_EQ(L::translateNotification(QStringLiteral("notif_login_failed_body"), params),
              QStringLiteral("A wrong password was entered 1 time. Times: 10:00 — from device ab12."));
    L::selectTable(QStringLiteral("ar"));
    // Each inserted value isolated, so "10:00" and "ab12" keep their places in the sentence.
    const auto iso = [](const QString& value) { return QChar(0x2068) + value + QChar(0x2069); };
    EXPECT_EQ(L::translateNotification(QStringLiteral("notif_login_failed_body"), params),
              QStringLiteral("أُدخِلت كلمة سر خاطئة ") + iso(QStringLiteral("مرة واحدة")) + QStringLiteral(". الأوقات: ")
                  + iso(QStringLiteral("10:00")) + QStringLiteral(" — من الجهاز ") + iso(QStringLiteral("ab12"))
                  + QLatin1Char('.'));
    L::resetForTesting();
}

// Templates received from a phone and sent to a computer: the count's form in
// each language, with the accents and letters of the language.
TEST(L10nCountedTexts, TemplateSyncTextsWriteTheirCountsFormWithTheLanguagesLetters)
{
    if (!QFile::exists(QStringLiteral(":/i18n/en.json")))
        GTEST_SKIP() << "language tables are not compiled in";
    const char* received = "syncReceived";
    const char* paired = "pairDone";
    expectTexts({
        {"en", received, "n", 1, QStringLiteral("1 template received")},
        {"en", received, "n", 0, QStringLiteral("0 templates received")},
        {"en", paired, "n", 2, QStringLiteral("Paired — and 2 templates sent")},
        {"fr", received, "n", 0, QStringLiteral("0 modèle reçu")},
        {"fr", received, "n", 1, QStringLiteral("1 modèle reçu")},
        {"fr", received, "n", 3, QStringLiteral("3 modèles reçus")},
        {"fr", paired, "n", 1, QStringLiteral("Associé — et 1 modèle envoyé")},
        {"fr", paired, "n", 4, QStringLiteral("Associé — et 4 modèles envoyés")},
        {"tr", received, "n", 1, QStringLiteral("1 şablon alındı")},
        {"tr", received, "n", 6, QStringLiteral("6 şablon alındı")},
        {"tr", paired, "n", 2, QStringLiteral("Eşleşti — ve 2 şablon gönderildi")},
        {"ar", received, "n", 0, QStringLiteral("لم يصل أي قالب")},
        {"ar", received, "n", 1, QStringLiteral("وصل قالب واحد")},
        {"ar", received, "n", 2, QStringLiteral("وصل قالبان")},
        {"ar", received, "n", 3, QStringLiteral("وصلت 3 قوالب")},
        {"ar", received, "n", 10, QStringLiteral("وصلت 10 قوالب")},
        {"ar", received, "n", 11, QStringLiteral("وصل 11 قالباً")},
        {"ar", received, "n", 100, QStringLiteral("وصل 100 قالب")},
        {"ar", paired, "n", 1, QStringLiteral("تمّ الاقتران — وأُرسل قالب واحد")},
        {"ar", paired, "n", 7, QStringLiteral("تمّ الاقتران — وأُرسلت 7 قوالب")},
    });
}

} // namespace lumora_test_unit_l10n_l10n_counted_texts_test
