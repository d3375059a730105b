/*
 * Tests CreateChecks::check, which weighs a typed batch count and per-code scan limit against the
 * QR and scan balances. It returns an ok flag, a visibility flag, an error for each field and the
 * count that will be created. Most cases go through org(), which fixes org mode and a
 * public_tracked visibility so only the typed text and balances vary. Further tests check that the
 * scan error agrees with perCodeScanLimit over batchCount, and that the errors read as the field
 * shows them once English strings are loaded.
 */
#include <QCoroTask>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "services/create/create_checks.h"
#include "support/qt_printers.h"

namespace lumora_test_unit_creator_createsteps_create_checks_test {

namespace {

using E = CreateFieldError;

struct CheckCase {
    const char* name;
    CreateCheckInput input;
    CreateCheckResult expected;
};

// Batch size and scan limit are passed as raw typed text, so blanks and non-digits reach check
// unchanged. The last two arguments are the QR balance and the scan balance.
CreateCheckInput org(const char* batch, const char* maxScans, std::optional<qint64> qr, std::optional<qint64> scans)
{
    return CreateCheckInput{
        true, QStringLiteral("public_tracked"), QString::fromUtf8(batch), QString::fromUtf8(maxScans), qr, scans};
}

// Each expected result gives ok, the visibility flag, the batch error, the scan error and the
// count. Three codes with 400 scans each is 1200 against 1000, and 1000 / 3 rounds down to 333. A
// count of 750 is created as 500, so a scan balance of 1000 allows 2 per code. A balance of 0 or
// none skips that check. Zero or unreadable counts fall back to a count of 1.
const CheckCase kCases[] = {
    {"RegularModeChecksNothing", {false, std::nullopt, QStringLiteral("0"), QString(), 1, 1}, {true, false, {}, {}, 1}},
    {"NoVisibilityStopsFirst",
     {true, std::nullopt, QStringLiteral("0"), QString(), 40, 1000},
     {false, true, {}, {}, 1}},
    {"FortyOneAgainstABalanceOfForty", org("41", "10", 40, std::nullopt), {false, false, E::maxAllowed(40), {}, 41}},
    {"FortyAgainstABalanceOfForty", org("40", "10", 40, std::nullopt), {true, false, {}, {}, 40}},
    {"UnknownOrZeroBalanceLeavesItToTheBackend", org("41", "10", 0, 0), {true, false, {}, {}, 41}},
    {"ThreeTimesFourHundredAgainstAThousandScans",
     org("3", "400", std::nullopt, 1000),
     {false, false, {}, E::maxAllowed(333), 3}},
    {"ZeroCodesIsRequiredAndNothingElse", org("0", "400", std::nullopt, 1000), {false, false, E::required(), {}, 1}},
    {"NotANumberIsRequired", org(" x ", "5", 10, 1000), {false, false, E::required(), {}, 1}},
    {"MissingScanLimitIsRequired", org("2", " ", 10, 1000), {false, false, {}, E::required(), 2}},
    {"SevenHundredFiftyCreatesFiveHundred", org("750", "1", 1000, std::nullopt), {true, false, {}, {}, 500}},
    // The balance is weighed against the 500 codes that will be made, not the typed 750.
    {"SevenHundredFiftyFitsABalanceOfSixHundred", org("750", "1", 600, std::nullopt), {true, false, {}, {}, 500}},
    {"ScanLimitUsesTheClampedCount", org("750", "3", std::nullopt, 1000), {false, false, {}, E::maxAllowed(2), 500}},
    {"DigitsBeyondAnIntegerAreAboveAnyBalance",
     org("99999999999999999999", "1", 40, std::nullopt),
     {false, false, E::maxAllowed(40), {}, 500}},
    {"HugeScanLimitDoesNotOverflow",
     org("3", "99999999999999999999", std::nullopt, 1000),
     {false, false, {}, E::maxAllowed(333), 3}},
};

class CreateChecksTest : public ::testing::TestWithParam<CheckCase> { };

TEST_P(CreateChecksTest, Decides) { EXPECT_EQ(CreateChecks::check(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Cases, CreateChecksTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What "Max allowed" says after pressing create equals the line under the
// scans field, which divides the balance by the count that will be created.
TEST(CreateChecksAgree, ScanErrorMatchesTheLineUnderTheField)
{
    // A limit of 99999 exceeds 1000 for every count, so each batch gets a scan error. For "750"
    // and "100000", batchCount gives 500 and the limit is 1000 / 500 = 2.
    for (const char* batch : {"1", "3", "7", "499", "500", "750", "100000"}) {
        const QString text = QString::fromLatin1(batch);
        const CreateCheckResult r = CreateChecks::check(org(batch, "99999", std::nullopt, 1000));
        ASSERT_TRUE(r.maxScansError) << batch;
        EXPECT_EQ(r.maxScansError->limit, CreateChecks::perCodeScanLimit(1000, CreateChecks::batchCount(text)))
            << batch;
    }
}

TEST(CreateChecksText, ErrorsReadAsTheFieldShowsThem)
{
    // The strings must be loaded before text() is called, or the errors would not read as English.
    QCoro::waitFor(AppLocalizations::loadLocalizedStrings(QStringLiteral("en")));
    EXPECT_EQ(E::required().text(), QStringLiteral("This field is required"));
    EXPECT_EQ(E::maxAllowed(333).text(), QStringLiteral("Max allowed: 333"));
}

} // namespace

} // namespace lumora_test_unit_creator_createsteps_create_checks_test
