// The plain rules of the account details page and the request-code scanner:
// dates, role labels and device codes as the details page shows them; the
// balance action, the card entries and the failure texts of a redeem.
#include <QDateTime>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "models/developer_models.h"
#include "screens/console/dev_account_details_screen.h"
#include "screens/console/qr_request_balance_action.h"
#include "screens/console/qr_request_scanner_screen.h"
#include "support/qt_printers.h"

namespace lumora_test_unit_console_consolepages_values_test {

namespace {

using Details = DevAccountDetailsScreen;
using Scanner = QrRequestScannerScreen;

// A balance_request success reply with fixed account code, name and device code around the given
// payload, parsed the way the scanner parses one.
QrRequestResult consolePagesBalanceResult(ordered_json payload)
{
    ordered_json reply{{"success", true},        {"type", "balance_request"}, {"account_code", "ACME0001"},
                       {"account_name", "Acme"}, {"device_code", "dev-1"},    {"payload", std::move(payload)}};
    return QrRequestResult::fromSuccessReply(reply);
}

// Absent or empty gives a dash, and text that is not a date comes back as it is. The expected
// value is derived through toLocalTime, so the check holds in any time zone.
TEST(ConsolePagesValues, DatesShowLocalTimeDashOrTheTextAsReceived)
{
    AppLocalizations::selectTable(QStringLiteral("en"));
    EXPECT_EQ(Details::formatDate(std::nullopt), QStringLiteral("—"));
    EXPECT_EQ(Details::formatDate(QString()), QStringLiteral("—"));
    EXPECT_EQ(Details::formatDate(QStringLiteral("last tuesday")), QStringLiteral("last tuesday"));
    // A UTC instant is shown in the viewer's zone, two spaces between date and time.
    const QDateTime utc(QDate(2026, 3, 2), QTime(10, 5, 0), Qt::UTC);
    const QString expected = utc.toLocalTime().toString(QStringLiteral("yyyy/MM/dd  HH:mm"));
    // Trailing milliseconds and their absence both parse to the same minute.
    EXPECT_EQ(Details::formatDate(QStringLiteral("2026-03-02T10:05:00.123Z")), expected);
    EXPECT_EQ(Details::formatDate(QStringLiteral("2026-03-02T10:05:00Z")), expected);
}

TEST(ConsolePagesValues, RolesAndDeviceCodesAsTheMemberRowShowsThem)
{
    AppLocalizations::selectTable(QStringLiteral("en"));
    EXPECT_EQ(Details::roleLabel(QStringLiteral("admin")), loc("roleAdmin"));
    EXPECT_EQ(Details::roleLabel(QStringLiteral("both")), loc("roleBoth"));
    EXPECT_EQ(Details::roleLabel(QStringLiteral("create")), loc("roleCreate"));
    EXPECT_EQ(Details::roleLabel(QStringLiteral("read")), loc("roleRead"));
    // A role outside the four known ones falls back to the read label.
    EXPECT_EQ(Details::roleLabel(QStringLiteral("owner")), loc("roleRead"));
    EXPECT_EQ(Details::shownDeviceCode(QStringLiteral("ABCDEFGHIJKL")), QStringLiteral("ABCDEFGHIJKL"));
    // Twelve characters are shown whole; thirteen are cut to twelve and followed by "...".
    EXPECT_EQ(Details::shownDeviceCode(QStringLiteral("ABCDEFGHIJKLM")), QStringLiteral("ABCDEFGHIJKL..."));
}

// Numbers are truncated toward the integer (5.9 → 5), and text counts only as a plain integer;
// "5.9", other text, null and booleans give 0, negatives stay, and 1e300, beyond qint64, gives 0.
TEST(ConsolePagesValues, AmountsAreTruncatedParsedOrZero)
{
    struct Case {
        ordered_json value;
        qint64 expected;
    };
    const Case cases[] = {
        {5, 5}, {"5", 5}, {5.9, 5}, {"x", 0}, {"5.9", 0}, {nullptr, 0}, {true, 0}, {-3, -3}, {1e300, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QrRequestBalanceAction::readAmount(&c.value), c.expected) << c.value.dump();
    }
    // A missing value, passed as a null pointer, also reads as 0.
    EXPECT_EQ(QrRequestBalanceAction::readAmount(nullptr), 0);
}

TEST(ConsolePagesValues, BalanceActionJoinsMemberAndNote)
{
    struct Case {
        ordered_json payload;
        const char* note;
    };
    // member_name and note are joined with " — "; an empty or null part drops both itself and the
    // separator, and no parts give an empty note.
    const Case cases[] = {
        {{{"qr_amount", 5}, {"scan_amount", "20"}}, ""},
        {{{"member_name", "Mia"}, {"note", "for the fair"}}, "Mia — for the fair"},
        {{{"member_name", ""}, {"note", "for the fair"}}, "for the fair"},
        {{{"member_name", "Mia"}, {"note", nullptr}}, "Mia"},
    };
    for (const Case& c : cases) {
        const QrRequestBalanceAction action = QrRequestBalanceAction::fromResult(consolePagesBalanceResult(c.payload));
        EXPECT_EQ(action.note, QString::fromUtf8(c.note)) << c.payload.dump();
        EXPECT_EQ(action.accountCode, QStringLiteral("ACME0001"));
    }
    const QrRequestBalanceAction amounts =
        QrRequestBalanceAction::fromResult(consolePagesBalanceResult({{"qr_amount", 5.9}, {"scan_amount", "20"}}));
    // The amounts follow readAmount: 5.9 truncates to 5 and the text "20" parses to 20.
    EXPECT_EQ(amounts.qrAmount, 5);
    EXPECT_EQ(amounts.scanAmount, 20);
}

TEST(ConsolePagesValues, CardEntriesFollowTheRequestType)
{
    AppLocalizations::selectTable(QStringLiteral("en"));
    const auto keys = [](const QList<Scanner::Field>& fields) {
        QStringList out;
        for (const Scanner::Field& f : fields)
            out << f.labelKey;
        return out;
    };
    // A zero scan amount still gets its entry while the empty member_name gets none, so an entry's
    // presence does not depend on the amount.
    const QrRequestResult balance = consolePagesBalanceResult(
        {{"qr_amount", 5}, {"scan_amount", 0}, {"member_name", ""}, {"role", "admin"}, {"note", "soon"}});
    EXPECT_EQ(keys(Scanner::fieldsOf(balance)),
              (QStringList{"accountCode", "accountName", "qrRequestedAmount", "scanRequestedAmount", "deviceCode",
                           "role", "notes"}));
    ordered_json reply{{"success", true},
                       {"type", "password_recovery"},
                       {"account_code", "ACME0001"},
                       {"account_name", "Acme"},
                       {"device_code", "dev-1"},
                       {"payload", {{"email", "owner@acme.io"}, {"role", "admin"}, {"qr_amount", 9}}}};
    const QList<Scanner::Field> recovery = Scanner::fieldsOf(QrRequestResult::fromSuccessReply(reply));
    // The recovery card shows the email and role but no amount, though the payload carries
    // qr_amount.
    EXPECT_EQ(keys(recovery), (QStringList{"accountCode", "accountName", "accountEmail", "role"}));
    // Each entry becomes "label: value", and the entries are joined with line feeds; the role
    // value appears raw, not as a role label.
    EXPECT_EQ(Scanner::copyAllText(recovery),
              loc("accountCode") + ": ACME0001\n" + loc("accountName") + ": Acme\n" + loc("accountEmail")
                  + ": owner@acme.io\n" + loc("role") + ": admin");
}

// Refusals map known codes to their own texts, and an empty or unknown one to not found; local
// failures give the no-internet text only for no_internet, and the network error text for anything
// else.
TEST(ConsolePagesValues, RedeemFailuresTellRefusalsFromLocalFailures)
{
    using F = QrRequestResult::Failure;
    struct Case {
        F why;
        const char* message;
        const char* key;
    };
    const Case cases[] = {
        {F::refused, "already_redeemed", "qrRequestAlreadyUsed"}, {F::refused, "expired", "qrRequestExpired"},
        {F::refused, "not_found", "qrRequestNotFound"},           {F::refused, "", "qrRequestNotFound"},
        {F::local, "no_internet", "noInternetConnection"},        {F::local, "unexpected_response", "networkError"},
        {F::local, "Operation timed out", "networkError"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Scanner::failureKey(QrRequestResult::failed(c.why, QString::fromLatin1(c.message))),
                  QString::fromLatin1(c.key))
            << c.message;
    }
}

} // namespace

} // namespace lumora_test_unit_console_consolepages_values_test
