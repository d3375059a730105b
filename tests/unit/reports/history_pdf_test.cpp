// The history reports as real PDF files, read back with poppler-utils.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "qr/render/qr_image_service.h"
#include "services/pdf/qr_pdf_service.h"
#include "support/pdf_probe.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"

namespace lumora_test_unit_reports_history_pdf {

using pdf_probe::fonts;
using pdf_probe::imageSizes;
using pdf_probe::pages;
using pdf_probe::text;
using pdf_probe::Word;
using pdf_probe::words;

// A sample group of `scans` scans, one every 25 hours from `first`.
QRRecordGroup makeGroup(const QString& raw, const QString& type, const ordered_json& parsed, const QDateTime& first,
                        int scans, std::optional<QByteArray> image)
{
    // The first scan seeds the group through fromRecord; each later scan is added with addScan,
    // whose result is assigned back to group.
    QRRecordGroup group;
    for (int i = 0; i < scans; ++i) {
        QRScanRecord scan;
        // Type plus index keeps ids distinct within one group, for example "wifi-0", "wifi-1",
        // "wifi-2".
        scan.id = QStringLiteral("%1-%2").arg(type).arg(i);
        scan.rawData = raw;
        scan.qrType = type;
        scan.parsedData = parsed;
        // Scan i lands i × 25 hours after first, so scan 2 is 50 hours later, two days on and two
        // hours later in the day.
        scan.scanTime = first.addSecs(qint64(i) * 25 * 3600);
        scan.qrImageBytes = image;
        group = i == 0 ? QRRecordGroup::fromRecord(scan) : group.addScan(scan);
    }
    return group;
}

// Blocks on the asynchronous image generation and takes the resulting bytes with value().
QByteArray codeImage(const QString& text) { return waitForTask(QRImageService::generateQRImage(text)).value(); }

// Builds an ordered JSON object so the report sees the fields in the order given here; a repeated
// key overwrites the earlier value.
ordered_json fields(std::initializer_list<std::pair<const char*, QString>> entries)
{
    ordered_json j = ordered_json::object();
    for (const auto& [k, v] : entries)
        j[k] = json::toStd(v);
    return j;
}

class HistoryPdfTest : public ::testing::Test {
protected:
    // The pdf_probe helpers run these command-line tools, so the suite fails at once with an
    // install hint when any is missing.
    static void SetUpTestSuite()
    {
        for (const char* tool : {"pdftotext", "pdffonts", "pdfinfo", "pdfimages"})
            ASSERT_FALSE(QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                << tool << " missing: run scripts/install-deps (poppler-utils)";
    }
    // Resets the selected language so that a table chosen by one test does not carry into the
    // next.
    void TearDown() override { AppLocalizations::resetForTesting(); }

    // Writes the report for `lang` and answers its path.
    QString report(const QList<QRRecordGroup>& groups, const QString& lang, const QString& name)
    {
        // Selects the language table first because the service reads its strings from
        // AppLocalizations::of() during generation.
        AppLocalizations::selectTable(lang);
        // The single-group report is produced only when there is exactly one group and the file
        // name starts with "single"; otherwise the all-groups report is made, even for one group.
        const QByteArray pdf = groups.size() == 1 && name.startsWith(QLatin1String("single"))
            ? waitForTask(QRPdfService::generateSingleQRPDF(groups.first(), AppLocalizations::of(), lang))
            : waitForTask(QRPdfService::generateAllGroupsPDF(groups, AppLocalizations::of(), lang));
        // Every generated report must start with the PDF header bytes before it is written out.
        EXPECT_TRUE(pdf.startsWith("%PDF-"));
        // Files go into the fixture's temporary directory, which is removed with the fixture.
        const QString path = dir.filePath(name + QStringLiteral(".pdf"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pdf);
        return path;
    }

    // Answers the first word with exactly this text, in extraction order, or nullopt when none
    // matches.
    static std::optional<Word> firstWord(const QList<Word>& all, const QString& text)
    {
        for (const Word& w : all)
            if (w.text == text)
                return w;
        return std::nullopt;
    }
    // Left-most x of the Arabic letters on the line of `word`.
    static double arabicXOnLineOf(const QList<Word>& all, const Word& word)
    {
        // -1 marks that no Arabic word was found; words within 6 points of the given word's y
        // count as the same line.
        double x = -1;
        for (const Word& w : all)
            if (std::abs(w.y - word.y) < 6 && QRPdfService::_hasArabic(w.text) && (x < 0 || w.x < x))
                x = w.x;
        return x;
    }
    // Arabic text as compared: NFKC, without the vowel marks, whose order text extraction does not keep.
    static QString bare(QString s)
    {
        // NFKC folds the Arabic presentation forms that shaping writes into the PDF back to base
        // letters, so extracted text compares with the translation strings.
        s = s.normalized(QString::NormalizationForm_KC);
        // Drops the Arabic vowel marks U+064B–U+065F and the superscript alef U+0670 from both
        // sides of a comparison.
        s.remove(QRegularExpression(QStringLiteral("[\\x{064B}-\\x{065F}\\x{0670}]")));
        return s;
    }

    QList<QRRecordGroup> threeGroups()
    {
        // The three groups start 0, 3 and 10 days after this Sunday; with the 25-hour step the
        // WiFi scans fall on Sunday, Monday and Tuesday and the link scan on Wednesday, the
        // weekdays the English test looks for.
        const QDateTime sunday(QDate(2026, 3, 1), QTime(9, 15, 30));
        // Only the first two groups carry a code image; the Arabic text group has none, so its
        // page embeds no code.
        return {
            makeGroup(QStringLiteral("WIFI:T:WPA;S:Lumora Office;P:secret;;"), QStringLiteral("wifi"),
                      fields({{"SSID", QStringLiteral("Lumora Office")}, {"Security", QStringLiteral("WPA")}}), sunday,
                      3, codeImage(QStringLiteral("wifi"))),
            makeGroup(QStringLiteral("https://example.com"), QStringLiteral("url"),
                      fields({{"URL", QStringLiteral("https://example.com")}}), sunday.addDays(3), 1,
                      codeImage(QStringLiteral("url"))),
            makeGroup(QStringLiteral("مرحبا"), QStringLiteral("text"), fields({{"Text", QStringLiteral("مرحبا بكم")}}),
                      sunday.addDays(10), 2, std::nullopt),
        };
    }

    // Holds the fixture's report files for the test's lifetime.
    QTemporaryDir dir;
};

TEST_F(HistoryPdfTest, EnglishAllGroupsReportCarriesTitlesFieldsDatesAndDays)
{
    const QString path = report(threeGroups(), QStringLiteral("en"), QStringLiteral("all-en"));
    // At least three pages, because each of the three groups begins on a page of its own.
    EXPECT_GE(pages(path), 3);
    const QString all = text(path);
    for (const char* s : {"WiFi Network", "Network Name", "Lumora Office", "Security Type", "Website Link", "Link",
                          "Total Scans", "First Scan", "Last Scan", "Detailed Scan History", "01/03/2026", "03/03/2026",
                          "09:15:30", "Sunday", "Monday", "Tuesday", "Wednesday", "مرحبا بكم"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(s))) << s;
    // Each group begins on a page of its own.
    EXPECT_TRUE(text(path, 1).contains(QStringLiteral("WiFi Network")));
    EXPECT_FALSE(text(path, 1).contains(QStringLiteral("Website Link")));
    EXPECT_TRUE(text(path, 2).contains(QStringLiteral("Website Link")));
    EXPECT_TRUE(text(path, 3).contains(QStringLiteral("مرحبا بكم")));
    // The logo opens each group; the code images are embedded at 300 dpi of their 140-point frame.
    const QStringList images = imageSizes(path);
    // One logo per group gives three; the third group has no image, so two code images. 140 points
    // at 300 dpi is 140 × 300 / 72 ≈ 583.3 pixels, matching 584 when taken to the next whole
    // pixel.
    EXPECT_EQ(images.count(QStringLiteral("559x169")), 3) << images.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(images.count(QStringLiteral("584x584")), 2) << images.join(QLatin1Char(' ')).toStdString();
}

TEST_F(HistoryPdfTest, ArabicReportIsShapedAndMirrored)
{
    const QString path = report(threeGroups(), QStringLiteral("ar"), QStringLiteral("all-ar"));
    EXPECT_GE(pages(path), 3);
    // The extracted text is passed through bare, as are the translations below, so shaping and
    // mark order do not affect the match.
    const QString all = bare(text(path));
    for (const char* key : {"qrReaderTypeWifi", "qrReaderFieldSsid", "totalScans", "detailedScanHistory", "sunday"})
        EXPECT_TRUE(all.contains(bare(AppLocalizations::translate(QLatin1String(key))))) << key;
    // "#" is the rightmost column, each field label stands right of its value.
    const QList<Word> ar = words(path, 1);
    const auto hash = firstWord(ar, QStringLiteral("#"));
    const auto time = firstWord(ar, QStringLiteral("09:15:30"));
    const auto ssid = firstWord(ar, QStringLiteral("Lumora"));
    ASSERT_TRUE(hash && time && ssid);
    // In the mirrored table the "#" column lies right of the time column, so its x is larger.
    EXPECT_GT(hash->x, time->x);
    // The label's Arabic words on the SSID value's line lie further right than the value itself.
    EXPECT_GT(arabicXOnLineOf(ar, *ssid), ssid->x);

    // The English report keeps the left-to-right order.
    const QList<Word> en = words(report(threeGroups(), QStringLiteral("en"), QStringLiteral("all-en")), 1);
    const auto enHash = firstWord(en, QStringLiteral("#"));
    const auto enTime = firstWord(en, QStringLiteral("09:15:30"));
    const auto enLabel = firstWord(en, QStringLiteral("Security"));
    const auto enSsid = firstWord(en, QStringLiteral("WPA"));
    ASSERT_TRUE(enHash && enTime && enLabel && enSsid);
    // In left-to-right order "#" precedes the time and the label precedes its value.
    EXPECT_LT(enHash->x, enTime->x);
    EXPECT_LT(enLabel->x, enSsid->x);
}

TEST_F(HistoryPdfTest, OnlyTheEmbeddedFacesAreUsed)
{
    // Latin, Arabic, a dash only the Latin family has, characters neither has (placeholder boxes)
    // and a star, which the icon font stands in for.
    const QList<QRRecordGroup> groups = {
        makeGroup(QStringLiteral("x"), QStringLiteral("text"),
                  fields({{"Text", QStringLiteral("Hello — مرحبا ★ 漢字 ✓")}, {"Name", QStringLiteral("Ünïcödé")}}),
                  QDateTime(QDate(2026, 1, 5), QTime(10, 0)), 2, std::nullopt)};
    // The same groups are rendered in both languages, since each picks its own fonts.
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
        const QString path = report(groups, lang, QStringLiteral("fonts-") + lang);
        const auto used = fonts(path);
        ASSERT_FALSE(used.isEmpty());
        // Every font listed by the tool must be one of the five expected faces and marked as
        // embedded.
        for (const auto& [name, embedded] : used) {
            EXPECT_TRUE(QStringList({QStringLiteral("NotoSans-Regular"), QStringLiteral("NotoSans-Bold"),
                                     QStringLiteral("NotoSansArabic-Regular"), QStringLiteral("NotoSansArabic-Bold"),
                                     QStringLiteral("MaterialIcons-Regular")})
                            .contains(name))
                << lang.toStdString() << " " << name.toStdString();
            EXPECT_EQ(embedded, QStringLiteral("yes")) << name.toStdString();
        }
        // The dash must come through text extraction in both languages, so it was drawn from an
        // embedded face rather than dropped.
        EXPECT_TRUE(text(path).contains(QStringLiteral("—"))) << lang.toStdString();
    }
}

TEST_F(HistoryPdfTest, LongScanTableRunsOverPagesWithItsHeaderOnce)
{
    // 300 scans in one group, written as a single-group report because the file name starts with
    // "single".
    const QList<QRRecordGroup> groups = {makeGroup(QStringLiteral("https://example.com/many"), QStringLiteral("url"),
                                                   fields({{"URL", QStringLiteral("https://example.com/many")}}),
                                                   QDateTime(QDate(2025, 1, 1), QTime(8, 0)), 300,
                                                   codeImage(QStringLiteral("many")))};
    const QString path = report(groups, QStringLiteral("en"), QStringLiteral("single-300"));
    const int n = pages(path);
    EXPECT_GE(n, 4);
    // Matches a line that is exactly "Time", the scan table's header cell; MultilineOption lets ^
    // and $ match at each line.
    const QRegularExpression header(QStringLiteral("^Time$"), QRegularExpression::MultilineOption);
    int headers = 0;
    for (int page = 1; page <= n; ++page)
        headers += int(text(path, page).count(header));
    // Across every page the header appears once, so the table is not given a repeated header when
    // it continues.
    EXPECT_EQ(headers, 1);
    const QString last = text(path, n);
    // The last page holds the end of the table, where the count 300 appears.
    EXPECT_TRUE(last.contains(QStringLiteral("300"))) << last.toStdString();
    EXPECT_TRUE(text(path).contains(QStringLiteral("Total Scans")));
}

TEST_F(HistoryPdfTest, UndecodableImageAndHugeFieldStillGiveAReport)
{
    // 20,000 characters, words and one unbroken run, ending in a marker.
    QString huge;
    // Appends the 27-character phrase until at least 15,000 characters: 556 rounds give 15,012.
    while (huge.size() < 15000)
        huge += QStringLiteral("lorem ipsum dolor sit amet ");
    // 4,991 x's plus " ENDMARK" add 4,999, for 20,011 characters in all; the marker checks that
    // the end of the field is still printed.
    huge += QString(5000 - 9, QLatin1Char('x')) + QStringLiteral(" ENDMARK");
    // The first group's image bytes begin like a PNG header but cannot be decoded; the second
    // group is a normal link with a valid code image.
    const QList<QRRecordGroup> groups = {
        makeGroup(QStringLiteral("broken"), QStringLiteral("text"), fields({{"Text", huge}}),
                  QDateTime(QDate(2026, 2, 2), QTime(12, 0)), 2, QByteArray("\x89PNG not really an image")),
        makeGroup(QStringLiteral("ok"), QStringLiteral("url"), fields({{"URL", QStringLiteral("https://ok")}}),
                  QDateTime(QDate(2026, 2, 3), QTime(12, 0)), 1, codeImage(QStringLiteral("ok"))),
    };
    const QString path = report(groups, QStringLiteral("en"), QStringLiteral("broken"));
    // At least four pages, because the huge field runs over several pages before the second group
    // starts.
    EXPECT_GE(pages(path), 4);
    const QString all = text(path);
    EXPECT_TRUE(all.contains(QStringLiteral("ENDMARK")));
    EXPECT_TRUE(all.contains(QStringLiteral("Detailed Scan History")));
    EXPECT_TRUE(all.contains(QStringLiteral("Website Link")));
    // Only the readable code image is embedded; the broken one leaves its frame empty.
    EXPECT_EQ(imageSizes(path).count(QStringLiteral("584x584")), 1);
}

TEST_F(HistoryPdfTest, GroupWithoutFieldsOrImageKeepsTitlePanelAndTable)
{
    // No parsed fields and no image: the raw type key stands as the title, and only the panel and
    // the table are left to print.
    const QList<QRRecordGroup> groups = {makeGroup(QStringLiteral("https://g.page/r"), QStringLiteral("googleReview"),
                                                   ordered_json::object(), QDateTime(QDate(2026, 3, 1), QTime(7, 5, 9)),
                                                   1, std::nullopt)};
    const QString path = report(groups, QStringLiteral("en"), QStringLiteral("single-empty"));
    // The page count is compared exactly: a single scan with nothing else to print fits on one
    // page.
    EXPECT_EQ(pages(path), 1);
    const QString all = text(path);
    for (const char* s : {"googleReview", "Total Scans", "01/03/2026", "07:05:09", "Sunday", "Detailed Scan History"})
        EXPECT_TRUE(all.contains(QLatin1String(s))) << s;
    // With no image given, no code-sized image is embedded.
    EXPECT_EQ(imageSizes(path).count(QStringLiteral("584x584")), 0);
}

} // namespace lumora_test_unit_reports_history_pdf
