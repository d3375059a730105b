// Rules of the PDF frame that need no document: directions, the Arabic ranges,
// the label tables, day names and report file names.
#include <QDate>
#include <QDateTime>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "services/pdf/qr_pdf_service.h"
#include "support/qt_printers.h"

namespace lumora_test_unit_reports_pdf_frame_rules {

// Fixture that selects the English table before each test and resets the localization state after
// it, so a test that switches to Arabic cannot leak its table into the next test.
class PdfFrameRulesTest : public ::testing::Test {
protected:
    void SetUp() override { AppLocalizations::selectTable(QStringLiteral("en")); }
    void TearDown() override { AppLocalizations::resetForTesting(); }

    // Captures labels from whichever table is selected at call time, using the service's own label
    // keys plus any extra keys a test asks for; it must be called again after selectTable for a
    // switch to take effect.
    static PdfTexts texts(const QStringList& extra = {})
    {
        return PdfTexts::capture(AppLocalizations::of(), QRPdfService::labelKeys() + extra);
    }
};

TEST_F(PdfFrameRulesTest, ArabicRangesIncludeBothEnds)
{
    struct Case {
        char32_t cp;
        bool arabic;
    };
    // Each Arabic range is checked at both edges and one code point outside them: 0600–06FF,
    // 0750–077F, FB50–FDFF and FE70–FEFF. The gap 0700–074F is expected to be non-Arabic.
    const Case cases[] = {
        {0x05FF, false}, {0x0600, true},  {0x06FF, true},  {0x0700, false}, {0x074F, false}, {0x0750, true},
        {0x077F, true},  {0x0780, false}, {0xFB4F, false}, {0xFB50, true},  {0xFDFF, true},  {0xFE00, false},
        {0xFE6F, false}, {0xFE70, true},  {0xFEFF, true},  {0xFF00, false}, {U'A', false},   {0x0644, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QRPdfService::_isArabicChar(c.cp), c.arabic) << std::hex << uint32_t(c.cp);
    // One Arabic letter anywhere is enough, even when digits come first.
    EXPECT_TRUE(QRPdfService::_hasArabic(QStringLiteral("12 شارع")));
    EXPECT_FALSE(QRPdfService::_hasArabic(QStringLiteral("Lumora 12")));
}

TEST_F(PdfFrameRulesTest, ValueDirectionFollowsTheFirstCharacterAndFamilyAnyArabic)
{
    struct Case {
        QString text;
        Qt::LayoutDirection dir;
        bool arabicFamily;
    };
    // Direction comes from the first non-whitespace character, while the Arabic family is chosen
    // if any Arabic appears. A line starting with digits therefore stays left to right but still
    // uses the Arabic face. Empty and blank text give left to right.
    const Case cases[] = {
        {QStringLiteral("   مرحبا"), Qt::RightToLeft, true}, {QString(), Qt::LeftToRight, false},
        {QStringLiteral("   "), Qt::LeftToRight, false},     {QStringLiteral("12 شارع التحرير"), Qt::LeftToRight, true},
        {QStringLiteral("Hello"), Qt::LeftToRight, false},   {QStringLiteral("\t\nسلام world"), Qt::RightToLeft, true},
    };
    // PdfFonts::load hands back a reference that is shared across tests.
    const PdfFonts& fonts = PdfFonts::load();
    for (const Case& c : cases) {
        EXPECT_EQ(QRPdfService::_valDir(c.text), c.dir) << c.text.toStdString();
        EXPECT_EQ(QRPdfService::_val(fonts, c.text, 10).arabicFamily, c.arabicFamily) << c.text.toStdString();
    }
}

TEST_F(PdfFrameRulesTest, InterfaceDirectionIsLeftToRightOutsideArabic)
{
    // Right to left needs both Arabic text and the Arabic interface flag.
    EXPECT_EQ(QRPdfService::_uiDir(QStringLiteral("مرحبا"), false), Qt::LeftToRight);
    EXPECT_EQ(QRPdfService::_uiDir(QStringLiteral("مرحبا"), true), Qt::RightToLeft);
    // Even with the flag set, a neutral symbol such as '#' gives left to right.
    EXPECT_EQ(QRPdfService::_uiDir(QStringLiteral("#"), true), Qt::LeftToRight);
    // The interface family follows the language, whatever the text.
    const PdfFonts& fonts = PdfFonts::load();
    EXPECT_TRUE(QRPdfService::_ui(fonts, true, 10).arabicFamily);
    EXPECT_FALSE(QRPdfService::_ui(fonts, false, 10).arabicFamily);
    // Without an alignment a line follows its direction; the statistic value is always left to right at 16.
    EXPECT_EQ(QRPdfService::_uiText(QStringLiteral("سجل"), fonts, true, 14).align, Qt::AlignRight);
    EXPECT_EQ(QRPdfService::_uiText(QStringLiteral("Log"), fonts, true, 14).align, Qt::AlignLeft);
    // The value uses Eastern Arabic digits and the label is Arabic. The label turns right to left,
    // but the number is still laid out left to right.
    const PdfStatCol stat = QRPdfService::_statCol(QStringLiteral("٣"), QStringLiteral("المجموع"), fonts, true);
    EXPECT_EQ(stat.value.style.size, 16);
    EXPECT_EQ(stat.value.direction, Qt::LeftToRight);
    EXPECT_EQ(stat.label.direction, Qt::RightToLeft);
}

TEST_F(PdfFrameRulesTest, LabelTablesTranslateKnownNamesAndKeepOthers)
{
    // The extra keys are captured alongside the service's own label keys.
    const PdfTexts t = texts({QStringLiteral("medium"), QStringLiteral("instagram"), QStringLiteral("googleReview")});
    // Known type keys map to their English labels. Among the extras, medium gets the table's
    // translation, while instagram and googleReview come back unchanged.
    EXPECT_EQ(QRPdfService::_typeLabel(QStringLiteral("wifi"), t), QStringLiteral("WiFi Network"));
    EXPECT_EQ(QRPdfService::_typeLabel(QStringLiteral("url"), t), QStringLiteral("Website Link"));
    EXPECT_EQ(QRPdfService::_typeLabel(QStringLiteral("medium"), t),
              AppLocalizations::translate(QStringLiteral("medium")));
    EXPECT_EQ(QRPdfService::_typeLabel(QStringLiteral("instagram"), t), QStringLiteral("instagram"));
    EXPECT_EQ(QRPdfService::_typeLabel(QStringLiteral("googleReview"), t), QStringLiteral("googleReview"));

    // Field labels match case-sensitively: 'SSID' is translated but 'ssid' is not. An unknown
    // label such as 'Color' passes through as given.
    EXPECT_EQ(QRPdfService::_translateLabel(QStringLiteral("SSID"), t), QStringLiteral("Network Name"));
    EXPECT_EQ(QRPdfService::_translateLabel(QStringLiteral("Security"), t), QStringLiteral("Security Type"));
    EXPECT_EQ(QRPdfService::_translateLabel(QStringLiteral("Body"), t), QStringLiteral("Message"));
    EXPECT_EQ(QRPdfService::_translateLabel(QStringLiteral("ssid"), t), QStringLiteral("ssid"));
    EXPECT_EQ(QRPdfService::_translateLabel(QStringLiteral("Color"), t), QStringLiteral("Color"));
}

TEST_F(PdfFrameRulesTest, DayNamesStartOnMonday)
{
    const PdfTexts t = texts();
    const QDate monday(2026, 3, 2);
    const QStringList names = {QStringLiteral("Monday"),   QStringLiteral("Tuesday"), QStringLiteral("Wednesday"),
                               QStringLiteral("Thursday"), QStringLiteral("Friday"),  QStringLiteral("Saturday"),
                               QStringLiteral("Sunday")};
    // Starting from a Monday, i = 0 to 6 walks Monday to Sunday. The last second of each day
    // checks that the name does not roll over to the following day.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(QRPdfService::_dayOfWeek(QDateTime(monday.addDays(i), QTime(23, 59, 59)), t), names[i]);

    // After switching to Arabic, texts() is called again so the snapshot holds the Arabic table.
    // The day before that Monday is a Sunday.
    AppLocalizations::selectTable(QStringLiteral("ar"));
    EXPECT_EQ(QRPdfService::_dayOfWeek(QDateTime(QDate(2026, 3, 1), QTime(8, 0)), texts()),
              AppLocalizations::translate(QStringLiteral("sunday")));
}

TEST_F(PdfFrameRulesTest, FileNamesNeverLeaveTheirFolder)
{
    const QDate date(2026, 3, 1);
    // Plain names are a prefix, then the type key if there is one, then the date as yyyyMMdd and
    // ".pdf".
    EXPECT_EQ(QRPdfService::allGroupsFileName(date), QStringLiteral("qr_records_20260301.pdf"));
    QRRecordGroup group;
    group.qrType = QStringLiteral("wifi");
    EXPECT_EQ(QRPdfService::singleGroupFileName(group, date), QStringLiteral("qr_wifi_20260301.pdf"));
    struct Case {
        QString name;
        QString expected;
    };
    // Slashes, backslashes, colons, wildcards, quotes, angle brackets, pipes and tabs each become
    // one underscore. Dots and spaces are kept, including in Arabic text, so ".." survives but has
    // no separator left to climb with.
    const Case cases[] = {
        {QStringLiteral("../etc/passwd"), QStringLiteral("device_.._etc_passwd_20260301.pdf")},
        {QStringLiteral("C:\\Users\\a"), QStringLiteral("device_C__Users_a_20260301.pdf")},
        {QStringLiteral("a/b:c*d?e\"f<g>h|i"), QStringLiteral("device_a_b_c_d_e_f_g_h_i_20260301.pdf")},
        {QStringLiteral("tab\there"), QStringLiteral("device_tab_here_20260301.pdf")},
        {QStringLiteral("جهاز ليلى"), QStringLiteral("device_جهاز ليلى_20260301.pdf")},
    };
    for (const Case& c : cases) {
        const QString name = QRPdfService::reportFileName(QStringLiteral("device_"), c.name, date);
        EXPECT_EQ(name, c.expected);
        // Beyond the exact match, every result must be free of forward and back slashes.
        EXPECT_FALSE(name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) << name.toStdString();
    }
}

TEST_F(PdfFrameRulesTest, AllFourFacesAreCompiledIn)
{
    const PdfFonts& fonts = PdfFonts::load();
    // All four bundled faces must be registered. QFontInfo reports the family and weight that were
    // actually resolved, so a missing face would show up as a substituted family.
    EXPECT_TRUE(PdfFonts::allRegistered());
    EXPECT_EQ(PdfFonts::resourcePaths().size(), 4);
    struct Case {
        QFont font;
        QString family;
        bool bold;
    };
    const Case cases[] = {
        {fonts.arabicRegular, QStringLiteral("Noto Sans Arabic"), false},
        {fonts.arabicBold, QStringLiteral("Noto Sans Arabic"), true},
        {fonts.latinRegular, QStringLiteral("Noto Sans"), false},
        {fonts.latinBold, QStringLiteral("Noto Sans"), true},
    };
    for (const Case& c : cases) {
        const QFontInfo info(c.font);
        EXPECT_EQ(info.family(), c.family);
        EXPECT_EQ(info.bold(), c.bold) << c.family.toStdString();
    }
}

} // namespace lumora_test_unit_reports_pdf_frame_rules
