// Lines that mix Arabic with Latin names, codes, dates and signed amounts: each
// part is isolated, so laid out right to left the parts read in their logical
// order (the first part rightmost) and each keeps its own order inside; the
// left-to-right languages get their texts unchanged. And the reports' scan
// methods in the program's language.
#include <QFile>
#include <QGlyphRun>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QTimeZone>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "models/org_code_models.h"
#include "screens/org/org_scan_groups.h"
#include "services/pdf/qr_pdf_service.h"
#include "support/pdf_probe.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"

namespace lumora_test_unit_l10n_l10n_bidi_isolation_test {

namespace {

using L = AppLocalizations;

const QChar kFsi(0x2068);
const QChar kLri(0x2066);
const QChar kPdi(0x2069);

// Where the middle of `part` (its first occurrence from `from`) is drawn when
// `line` is laid out as a right-to-left paragraph.
double xOf(const QString& line, const QString& part, qsizetype from = 0)
{
    const qsizetype at = line.indexOf(part, from);
    EXPECT_GE(at, 0) << part.toStdString() << " in " << line.toStdString();
    QTextLayout layout(line);
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine row = layout.createLine();
    row.setLineWidth(100000);
    layout.endLayout();
    QRectF drawn;
    for (const QGlyphRun& run : layout.glyphRuns(int(at), int(part.size())))
        drawn |= run.boundingRect();
    return drawn.center().x();
}

class BidiIsolation : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFile::exists(QStringLiteral(":/i18n/ar.json")))
            GTEST_SKIP() << "language tables are not compiled in";
        L::selectTable(QStringLiteral("ar"));
    }
    void TearDown() override { L::resetForTesting(); }
};

// Each case: a composed line and parts that must read in this order from the
// right (each a run that keeps its own order inside).
TEST_F(BidiIsolation, MixedArabicLinesReadTheirPartsInOrder)
{
    struct Case {
        const char* name;
        QString line;
        QStringList partsInOrder;
    };
    const QString date = QStringLiteral("2026/12/16 10:00");
    const QString devBody = L::translateParams(QStringLiteral("notif_dev_balance_added_body"),
                                               {{QStringLiteral("account_name"), QStringLiteral("Acme")},
                                                {QStringLiteral("account_code"), QStringLiteral("LJSA3KAK")},
                                                {QStringLiteral("qr"), 5},
                                                {QStringLiteral("scans"), 0},
                                                {QStringLiteral("at"), date}});
    const Case cases[] = {
        // The analytics row of a device whose system the server could not name.
        {"system then date",
         L::joinIsolated({L::serverText(QStringLiteral("Unknown \u2014 Lumora")), date}, QStringLiteral("  \u00b7  ")),
         {QStringLiteral("Lumora"), QStringLiteral("2026/12/16 10:00")}},
        // An organisation's name, then its code in brackets.
        {"name then code",
         devBody.section(QLatin1Char('\n'), 0, 0),
         {QStringLiteral("Acme"), QStringLiteral("("), QStringLiteral("LJSA3KAK"), QStringLiteral(")")}},
        // A count of codes, then the date.
        {"count then date",
         L::translateParams(QStringLiteral("notif_balance_request_sent_body"),
                            {{QStringLiteral("qr"), 25}, {QStringLiteral("scans"), 0}, {QStringLiteral("at"), date}}),
         {QStringLiteral("25"), QStringLiteral("QR"), QStringLiteral("2026/12")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (qsizetype i = 1; i < c.partsInOrder.size(); ++i)
            EXPECT_GT(xOf(c.line, c.partsInOrder[i - 1]), xOf(c.line, c.partsInOrder[i]))
                << c.partsInOrder[i - 1].toStdString() << " must stand right of " << c.partsInOrder[i].toStdString();
        // A Latin part reads left to right inside.
        const QString latin = c.partsInOrder.first().size() > 2 ? c.partsInOrder.first() : c.partsInOrder.last();
        if (latin.size() > 2 && latin.at(0).isLetter()) {
            EXPECT_LT(xOf(c.line, latin.left(1)), xOf(c.line, latin.right(1)));
        }
    }
    // The values stand isolated in the text itself.
    EXPECT_TRUE(devBody.contains(kFsi + QStringLiteral("Acme") + kPdi + QStringLiteral(" (") + kFsi
                                 + QStringLiteral("LJSA3KAK") + kPdi + QLatin1Char(')')))
        << devBody.toStdString();
}

// A signed amount on a right-to-left page reads with its sign first: "-1 QR", "+10".
TEST_F(BidiIsolation, SignedAmountsKeepTheirSignInFront)
{
    for (const QString& amount : {QStringLiteral("-1 QR"), QStringLiteral("+10"), QStringLiteral("+250 QR")}) {
        SCOPED_TRACE(amount.toStdString());
        const QString shown = L::isolateLeftToRight(amount);
        EXPECT_EQ(shown, kLri + amount + kPdi);
        EXPECT_LT(xOf(shown, amount.left(1)), xOf(shown, amount.mid(1, 1)));
        if (amount.endsWith(QLatin1String("QR"))) {
            EXPECT_LT(xOf(shown, amount.mid(1, 1)), xOf(shown, QStringLiteral("QR")));
        }
    }
}

// A left-to-right language's texts carry no isolates: they are the tables' own.
TEST_F(BidiIsolation, LeftToRightLanguagesGetTheirTextsUnchanged)
{
    L::selectTable(QStringLiteral("en"));
    EXPECT_FALSE(L::isRightToLeft());
    EXPECT_EQ(L::isolate(QStringLiteral("Lumora")), QStringLiteral("Lumora"));
    EXPECT_EQ(L::isolateLeftToRight(QStringLiteral("-1 QR")), QStringLiteral("-1 QR"));
    EXPECT_EQ(L::joinIsolated({QStringLiteral("a"), QString(), QStringLiteral("b")}, QStringLiteral(" - ")),
              QStringLiteral("a - b"));
    const QString body = L::translateParams(QStringLiteral("tx_reason_create"), {{QStringLiteral("code"), "X-1"}});
    EXPECT_EQ(body, QStringLiteral("Created code X-1"));
}

// The device report names every scan method in the program's language, the
// gallery of a phone's scan among them.
TEST_F(BidiIsolation, TheDeviceReportNamesScanMethodsInTheProgramsLanguage)
{
    struct Case {
        const char* method;
        const char* key;
    };
    const Case cases[] = {{"camera", "scanMethodCamera"},
                          {"gallery", "scanMethodGallery"},
                          {"link", "scanMethodLink"},
                          {"app", "scanMethodApp"}};
    QList<ScanLogModel> scans;
    for (const Case& c : cases) {
        ScanLogModel scan;
        scan.deviceCode = QStringLiteral("dev-1");
        scan.scannedAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());
        scan.method = QString::fromLatin1(c.method);
        scans << scan;
    }
    const QList<ordered_json> rows = OrgScanGroups::pdfDeviceScanRows(scans);
    ASSERT_EQ(rows.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString key = QString::fromLatin1(cases[i].key);
        ASSERT_NE(L::translate(key), key) << "no Arabic text for " << cases[i].method;
        EXPECT_EQ(QString::fromStdString(rows[i]["method"].get<std::string>()), L::translate(key)) << cases[i].method;
    }

    const QByteArray pdf = waitForTask(
        QRPdfService::generateDeviceScansPDF(QStringLiteral("Spring menu"), QStringLiteral("Pixel 8"), false, false,
                                             QStringLiteral("ar"), L::of(), QStringLiteral("Android"), rows));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("device.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    file.close();
    const QString text = pdf_probe::text(path);
    for (const char* word : {"camera", "gallery", "link"})
        EXPECT_FALSE(text.contains(QLatin1String(word))) << word << " printed untranslated";
}

} // namespace

} // namespace lumora_test_unit_l10n_l10n_bidi_isolation_test
