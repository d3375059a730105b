#include <QCoroTask>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "screens/org/edit_review_sheet.h"
#include "screens/org/org_code_data_map.h"
#include "screens/org/org_details_sheet.h"

namespace lumora_test_unit_orgscans_details_edit_rules_test {

namespace {

class OrgDetailsRulesTest : public ::testing::Test {
protected:
    void SetUp() override { QCoro::waitFor(AppLocalizations::loadLocalizedStrings(QStringLiteral("en"))); }
};

struct DataMapCase {
    const char* typeId;
    const char* payload;
    const char* expected; // the data map as JSON
};

} // namespace

TEST_F(OrgDetailsRulesTest, PayloadsBecomeTheDataMapOfTheirType)
{
    const DataMapCase cases[] = {
        {"url", "https://example.com/a?b=1", R"({"url":"https://example.com/a?b=1"})"},
        {"text", "hello; world", R"({"text":"hello; world"})"},
        {"phone", "tel: +90 555 ", R"({"phone":"+90 555"})"},
        // An encoded subject, no body: no "body" key.
        {"email", "mailto:ada@example.com?subject=Hello%20there%21",
         R"({"email":"ada@example.com","subject":"Hello there!"})"},
        {"email", "ada@example.com", R"({"email":"ada@example.com"})"},
        {"sms", "smsto:+1555?body=Hi%20you", R"({"phone":"+1555","message":"Hi you"})"},
        // The prefixes are matched as written: a capital one stays in the number.
        {"sms", "SMSTO:+1555?body=x", R"({"phone":"SMSTO:+1555","message":"x"})"},
        {"sms", "sms:+1555", R"({"phone":"+1555"})"},
        {"location", "geo:1.5,2.5?q=Home", R"({"lat":"1.5","lng":"2.5"})"},
        {"location", "geo:1.5", R"({"lat":"1.5"})"},
        // Fields are read where they start: "P:" and an escaped ";" inside the
        // name stay the name; the password comes from its own field.
        {"wifi", R"(WIFI:T:WPA;S:Cafe P:Free\;Net;P:s3cret;H:false;;)",
         R"({"ssid":"Cafe P:Free;Net","password":"s3cret","security":"WPA"})"},
        {"wifi", "WIFI:T:nopass;S:Open;P:;;", R"({"ssid":"Open","security":"nopass"})"},
        // Contact, event, business and social kinds keep the whole payload.
        {"googleReview", "https://g.page/r/abc/review", R"({"text":"https://g.page/r/abc/review"})"},
        {"contact", "BEGIN:VCARD\nEND:VCARD", R"({"text":"BEGIN:VCARD\nEND:VCARD"})"},
    };
    for (const DataMapCase& c : cases) {
        const ordered_json map = parseQrDataGlobal(QString::fromUtf8(c.typeId), QString::fromUtf8(c.payload));
        EXPECT_EQ(map, ordered_json::parse(c.expected)) << c.typeId << " " << c.payload << " -> " << map.dump();
    }
}

TEST_F(OrgDetailsRulesTest, ContentRowsLabelKnownKeysAndSkipFormattedAndEmptyValues)
{
    const ordered_json data = ordered_json::parse(
        R"({"SSID":"Home","formatted":"WIFI:S:Home;;","password":"","Custom_Key":"v","hidden":true,"note":null})");
    const QList<QPair<QString, QString>> rows = OrgDetailsSheet::contentRows(data);
    const QList<QPair<QString, QString>> expected{
        {loc("qrReaderFieldSsid"), "Home"}, {"Custom_Key", "v"}, {loc("qrReaderFieldHidden"), "true"}};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(loc("qrReaderFieldSsid"), "Network Name");
    EXPECT_TRUE(OrgDetailsSheet::contentRows(std::nullopt).isEmpty());
    EXPECT_TRUE(OrgDetailsSheet::contentRows(ordered_json::parse(R"({"formatted":"x","a":""})")).isEmpty());
}

TEST_F(OrgDetailsRulesTest, DaysLeftCountWholeDaysPlusOneAndZeroOncePassed)
{
    const QDateTime now(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);
    EXPECT_EQ(OrgDetailsSheet::daysLeft(now.addSecs(7 * 86400 + 3600), now), 8);
    EXPECT_EQ(OrgDetailsSheet::daysLeft(now.addSecs(6 * 86400 + 3600), now), 7);
    EXPECT_EQ(OrgDetailsSheet::daysLeft(now.addSecs(2 * 3600), now), 1);
    EXPECT_EQ(OrgDetailsSheet::daysLeft(now.addSecs(-60), now), 0);
}

TEST_F(OrgDetailsRulesTest, TheTotalLimitIsCheckedAgainstScansAndAKnownBalance)
{
    const auto needs = [](qint64 needed, qint64 available) {
        return loc("insufficientScanBalance")
            .replace("{needed}", QString::number(needed))
            .replace("{available}", QString::number(available));
    };
    const QString below12 = loc("maxScansBelowCurrent").replace("{scanned}", "12");
    EXPECT_FALSE(below12.contains("{scanned}"));
    struct Case {
        const char* text;
        qint64 scans;
        std::optional<qint64> old;
        std::optional<qint64> balance;
        std::optional<QString> error;
    };
    const Case cases[] = {
        // No limit yet, 0 scans, 20 credits.
        {"25", 0, std::nullopt, 20, needs(25, 20)},
        {"20", 0, std::nullopt, 20, std::nullopt},
        // A limit of 10 with 12 scans.
        {"11", 12, 10, 100, below12},
        {"12", 12, 10, 1, needs(2, 1)},
        {"12", 12, 10, 2, std::nullopt},
        {" 30 ", 12, 10, 19, needs(20, 19)},
        // Lowering costs nothing; empty or non-numeric text asks for no change.
        {"8", 0, 10, 0, std::nullopt},
        {"", 12, 10, 0, std::nullopt},
        {"lots", 12, 10, 0, std::nullopt},
        // The balance not known (not answered yet, or failed): the backend decides.
        {"500", 0, 10, std::nullopt, std::nullopt},
        {"500", 0, std::nullopt, std::nullopt, std::nullopt},
        // ... but the scans already made still bound it.
        {"3", 5, std::nullopt, std::nullopt, loc("maxScansBelowCurrent").replace("{scanned}", "5")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EditReviewSheet::validateTotal(QString::fromUtf8(c.text), c.scans, c.old, c.balance), c.error)
            << c.text << " scans " << c.scans;
}

TEST_F(OrgDetailsRulesTest, TheDatePickerOffersTodayToFiveYearsAndOpensInsideThem)
{
    const QDateTime now(QDate(2026, 5, 1), QTime(9, 30));
    const QDate today = now.date();
    const QDate last = now.addSecs(157680000).date();
    EXPECT_EQ(last, today.addDays(1825));
    struct Case {
        std::optional<QDateTime> expiry;
        QDate initial;
    };
    const Case cases[] = {
        {QDateTime(QDate(2026, 7, 4), QTime(0, 0)), QDate(2026, 7, 4)},
        {std::nullopt, now.addSecs(2592000).date()},
        // Already passed (a code not yet swept): today, not a day it cannot offer.
        {QDateTime(QDate(2026, 3, 1), QTime(0, 0)), today},
        {QDateTime(last.addDays(40), QTime(0, 0)), last},
    };
    for (const Case& c : cases) {
        const EditDateLimits limits = EditDateLimits::at(now, c.expiry);
        EXPECT_EQ(limits.first, today);
        EXPECT_EQ(limits.last, last);
        EXPECT_EQ(limits.initial, c.initial) << (c.expiry ? c.expiry->toString(Qt::ISODate).toStdString() : "none");
    }
}

TEST_F(OrgDetailsRulesTest, TheResultCarriesOnlyWhatChanged)
{
    OrgCodeModel code;
    code.fullCode = "ORG1-0001";
    code.label = "Front door";
    code.maxTotalScans = 10;
    code.maxScansPerDevice = 3;
    code.expiresAt = QDateTime(QDate(2026, 9, 1), QTime(0, 0));

    // Untouched: the same label and expiry again, no limit, no clearing.
    PendingEditResult same = EditReviewSheet::buildResult(code, " Front door ", "10", "3", code.expiresAt, {}, {});
    EXPECT_EQ(same.label, QString("Front door"));
    EXPECT_FALSE(same.clearLabel);
    EXPECT_EQ(same.maxTotalScans, std::nullopt);
    EXPECT_EQ(same.maxScansPerDevice, std::nullopt);
    EXPECT_EQ(same.expiry, code.expiresAt);
    EXPECT_FALSE(same.clearExpiry);
    EXPECT_EQ(same.dataType, std::nullopt);

    // Emptied fields: the label is cleared, the limits stay, the expiry is cleared.
    PendingEditResult emptied = EditReviewSheet::buildResult(code, "  ", "", "", std::nullopt, {}, {});
    EXPECT_EQ(emptied.label, std::nullopt);
    EXPECT_TRUE(emptied.clearLabel);
    EXPECT_EQ(emptied.maxTotalScans, std::nullopt);
    EXPECT_EQ(emptied.maxScansPerDevice, std::nullopt);
    EXPECT_TRUE(emptied.clearExpiry);

    // New values and a new content.
    const ordered_json wifi = parseQrDataGlobal("wifi", "WIFI:T:WPA;S:Lab;P:pw;;");
    PendingEditResult changed = EditReviewSheet::buildResult(code, "Lab", "8", "5", code.expiresAt, "wifi", wifi);
    EXPECT_EQ(changed.maxTotalScans, 8);
    EXPECT_EQ(changed.maxScansPerDevice, 5);
    EXPECT_EQ(changed.dataType, QString("wifi"));
    EXPECT_EQ(changed.data, wifi);

    // A code without a label: an empty label clears nothing.
    code.label.reset();
    EXPECT_FALSE(EditReviewSheet::buildResult(code, "", "", "", std::nullopt, {}, {}).clearLabel);
}

} // namespace lumora_test_unit_orgscans_details_edit_rules_test
