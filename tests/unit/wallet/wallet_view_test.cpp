// The wallet page's plain rules: transaction tiles, the organisation's
// request list, typed amounts and contact patterns, the money texts and the
// contact links the pending banner offers.
#include <gtest/gtest.h>

#include <QTimeZone>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "core/app_localizations.h"
#include "screens/org/wallet_screen.h"
#include "screens/org/wallet_view.h"
#include "support/qt_printers.h"

namespace lumora_test_unit_wallet_wallet_view_test {

namespace {

using WalletView::Tone;

// Turns a UTF-8 literal into a QString, so every expected text below is written as a plain C
// string and compared against the QString results.
QString q(const char* s) { return QString::fromUtf8(s); }

class WalletViewTest : public ::testing::Test {
protected:
    // Each test starts on the English table, so the expected labels, reasons and error keys below
    // are the English ones.
    void SetUp() override { AppLocalizations::selectTable(QStringLiteral("en")); }
};

// Builds a transaction through fromJson, the same path a server row takes; each key in extra is
// copied over the base row, so a caller can add reason, reason_params or member_name, or override
// a base key.
WalletTransactionModel tx(const char* type, qint64 qr, qint64 scan, ordered_json extra = ordered_json::object())
{
    // The timestamp has no offset, so its wall-clock time is shown as it stands; that is why every
    // tile in the type table reads 03/01 10:05 on any machine zone.
    ordered_json row{{"type", type}, {"qr_delta", qr}, {"scan_delta", scan}, {"created_at", "2026-03-01T10:05:00"}};
    for (auto& [k, v] : extra.items())
        row[k] = v;
    return WalletTransactionModel::fromJson(row);
}

// Each case pairs a stored type and its two deltas with the label, tone and delta texts the tile
// must show; the table covers every known type, an unknown type and all-zero deltas.
TEST_F(WalletViewTest, TransactionTilesFollowTheTypeTable)
{
    struct Case {
        const char* type;
        qint64 qr, scan;
        const char* label;
        Tone tone;
        // An empty expected text means that delta is hidden; QR deltas carry a " QR" suffix, scan
        // deltas are a bare signed number.
        const char* qrText;
        const char* scanText;
    };
    const Case cases[] = {
        {"purchase", 3, 0, "Purchase", Tone::gain, "+3 QR", ""},
        {"consume", -1, 0, "Consumed", Tone::loss, "-1 QR", ""},
        {"refund", 0, 25, "Refunded", Tone::gain, "", "+25"},
        {"edit_fee", -1, -5, "Edit Fee", Tone::loss, "-1 QR", "-5"},
        {"edit_scan_adjust", 0, -1, "Edit Fee", Tone::loss, "", "-1"},
        {"system_refund", 1, 10, "Refunded", Tone::gain, "+1 QR", "+10"},
        {"bonus", 1, 10, "Bonus", Tone::gain, "+1 QR", "+10"},
        {"mystery", -2, 0, "Consumed", Tone::loss, "-2 QR", ""}, // unknown types read as consume
        {"purchase", 0, 0, "Purchase", Tone::gain, "", ""}, // zero deltas are hidden
    };
    for (const Case& c : cases) {
        const WalletView::TxRow row = WalletView::txRow(tx(c.type, c.qr, c.scan));
        EXPECT_EQ(row.label, q(c.label)) << c.type;
        EXPECT_EQ(row.tone, c.tone) << c.type;
        EXPECT_EQ(row.qrText, q(c.qrText)) << c.type;
        EXPECT_EQ(row.scanText, q(c.scanText)) << c.type;
        // Without a reason the second line repeats the label.
        EXPECT_EQ(row.detail, q(c.label)) << c.type;
        // No member_name is in the row, so the member line stays empty.
        EXPECT_EQ(row.member, QString()) << c.type;
        EXPECT_EQ(row.time, q("03/01 10:05")) << c.type;
    }
}

// The reason is a table key filled from reason_params: tx_reason_create with code ACME-0042 gives
// "Created code ACME-0042", while the label still comes from the type.
TEST_F(WalletViewTest, ReasonIsTranslatedWithItsParametersAndTheMemberShown)
{
    const WalletView::TxRow row = WalletView::txRow(
        tx("consume", -1, 0,
           {{"reason", "tx_reason_create"}, {"reason_params", {{"code", "ACME-0042"}}}, {"member_name", "Lina"}}));
    EXPECT_EQ(row.label, q("Consumed"));
    EXPECT_EQ(row.detail, q("Created code ACME-0042"));
    EXPECT_EQ(row.member, q("Lina"));

    // The report's row carries the same words.
    const ordered_json pdf = WalletView::pdfTransaction(
        tx("consume", -1, 0,
           {{"reason", "tx_reason_create"}, {"reason_params", {{"code", "ACME-0042"}}}, {"member_name", "Lina"}}));
    EXPECT_EQ(pdf.value("type_label", ""), "Consumed");
    // The report's who field joins the member and the translated reason with an em dash.
    EXPECT_EQ(pdf.value("who", ""), "Lina — Created code ACME-0042");
    EXPECT_EQ(pdf.value("qr_delta", 0), -1);
    // With neither member nor reason, who is a bare dash; unlike the tile's detail line, it does
    // not repeat the type label.
    EXPECT_EQ(WalletView::pdfTransaction(tx("bonus", 1, 0)).value("who", ""), "—");
}

// Sets the process's time zone for one test and restores it.
class ScopedTimeZone {
public:
    // Whether TZ was set at all is kept apart from its value, so the destructor can tell an unset
    // variable from an empty one.
    explicit ScopedTimeZone(const char* zone)
        : m_old(qgetenv("TZ"))
        , m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // tzset makes the C runtime reread TZ, so local-time conversions after this point use the
        // new zone.
        tzset();
    }
    ~ScopedTimeZone()
    {
        // Puts back the old value or removes the variable, then rereads it, so later tests run in
        // the original zone even when an assertion ends this test early.
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

// Tokyo is UTC+9 all year, so each expected value is the instant plus nine hours; a time without
// an offset is not converted.
TEST_F(WalletViewTest, UtcTimesAreShownInLocalTimeAndTimesWithoutOffsetAsTheyStand)
{
    ScopedTimeZone tokyo("Asia/Tokyo"); // UTC+9, no daylight saving
    const auto at = [](const char* text) {
        return WalletView::txRow(WalletTransactionModel::fromJson({{"type", "bonus"}, {"created_at", text}})).time;
    };
    EXPECT_EQ(at("2026-03-01T10:05:00Z"), q("03/01 19:05"));
    // 20:30 UTC on 31 December plus nine hours crosses into 1 January; the shown text drops the
    // year.
    EXPECT_EQ(at("2026-12-31T20:30:00+00:00"), q("01/01 05:30"));
    // 10:05 at +03:00 is 07:05 UTC; plus nine hours gives 16:05.
    EXPECT_EQ(at("2026-03-01T10:05:00+03:00"), q("03/01 16:05"));
    EXPECT_EQ(at("2026-03-01T10:05:00"), q("03/01 10:05"));
}

// txRows converts each time by the offset of its own instant, not by one offset for the whole
// list.
TEST_F(WalletViewTest, ListTimesFollowDaylightSavingLikeSingleTiles)
{
    ScopedTimeZone berlin("Europe/Berlin"); // +1, then +2 from 2026-03-29 01:00 UTC
    QList<WalletTransactionModel> list;
    // In March, 00:59Z is still +1 and shows 01:59, 01:00Z is +2 and shows 03:00, and 00:30Z after
    // it is again +1, so list order does not matter. In October, 00:59Z at +2 shows 02:59, then
    // 01:00Z at +1 shows 02:00, so the wall clock repeats.
    for (const char* at : {"2026-03-29T00:59:00Z", "2026-03-29T01:00:00Z", "2026-03-29T00:30:00Z",
                           "2026-10-25T00:59:00Z", "2026-10-25T01:00:00Z", "2026-10-25T01:15:00Z"})
        list << WalletTransactionModel::fromJson({{"type", "bonus"}, {"created_at", at}});
    QStringList batch;
    for (const WalletView::TxRow& row : WalletView::txRows(list))
        batch << row.time;
    EXPECT_EQ(batch,
              (QStringList{"03/29 01:59", "03/29 03:00", "03/29 01:30", "10/25 02:59", "10/25 02:00", "10/25 02:15"}));
}

// Every request asks for 1 QR and defaults to pending; only its id, account, time and status vary.
PurchaseRequestModel request(const char* id, const char* account, const char* at, const char* status = "pending")
{
    return PurchaseRequestModel::fromJson(
        {{"id", id}, {"account_code", account}, {"status", status}, {"requested_at", at}, {"qr_amount", 1}});
}

// Ids are collected in list order, so the comparisons check order as well as membership.
QStringList ids(const QList<PurchaseRequestModel>& list)
{
    QStringList out;
    for (const PurchaseRequestModel& r : list)
        out << r.id;
    return out;
}

// assembleRequests keeps only rows whose account_code equals the code exactly, so x1 (OTHER) and
// x2 (lowercase acme) are dropped. It sorts the rest newest first: f2 on 03-07, r1 on 03-06, p1 on
// 03-05, f1 on 03-01.
TEST_F(WalletViewTest, RequestListKeepsThisAccountNewestFirstAndSkipsAFailedStatus)
{
    using Result = DeveloperService::RequestsResult;
    const Result pending{
        true, {}, {request("p1", "ACME", "2026-03-05T09:00:00"), request("x1", "OTHER", "2026-03-09T09:00:00")}};
    const Result fulfilled{true,
                           {},
                           {request("f1", "ACME", "2026-03-01T09:00:00", "fulfilled"),
                            request("f2", "ACME", "2026-03-07T09:00:00", "fulfilled"),
                            request("x2", "acme", "2026-03-08T09:00:00", "fulfilled")}};
    const Result rejected{true, {}, {request("r1", "ACME", "2026-03-06T09:00:00", "rejected")}};
    // A failed result has success false, an error key and no rows.
    const Result failed{false, QStringLiteral("no_internet"), {}};

    EXPECT_EQ(ids(WalletView::assembleRequests({pending, fulfilled, rejected}, q("ACME"))),
              (QStringList{"f2", "r1", "p1", "f1"}));
    // A failed status is an empty part; the others still show.
    EXPECT_EQ(ids(WalletView::assembleRequests({pending, failed, rejected}, q("ACME"))), (QStringList{"r1", "p1"}));
    EXPECT_EQ(ids(WalletView::assembleRequests({failed, failed, failed}, q("ACME"))), QStringList());
    // The same time keeps the lists' order: pending before fulfilled.
    const Result same1{true, {}, {request("a", "ACME", "2026-03-05T09:00:00")}};
    const Result same2{true, {}, {request("b", "ACME", "2026-03-05T09:00:00", "fulfilled")}};
    // Both requests share one time, so only their list order decides: a, from the first list,
    // stays ahead of b.
    EXPECT_EQ(ids(WalletView::assembleRequests({same1, same2, Result{true, {}, {}}}, q("ACME"))),
              (QStringList{"a", "b"}));

    // The "request" filter: the list when there is one, else the pending request alone.
    EXPECT_EQ(ids(WalletView::requestFilterList({}, request("p9", "ACME", "2026-03-05T09:00:00"))), QStringList{"p9"});
    // A non-empty list wins, and the pending request is not added to it.
    EXPECT_EQ(ids(WalletView::requestFilterList({request("f1", "ACME", "2026-03-05T09:00:00")},
                                                request("p9", "ACME", "2026-03-05T09:00:00"))),
              QStringList{"f1"});
    EXPECT_EQ(ids(WalletView::requestFilterList({}, std::nullopt)), QStringList());
}

// readAmount trims spaces and accepts only whole, non-negative numbers that fit in qint64.
// Negative, fractional, non-numeric, empty and overflowing text all read as 0; the qint64 maximum
// is still accepted.
TEST_F(WalletViewTest, TypedAmountsBelowOneCountAsZero)
{
    const std::pair<const char*, qint64> cases[] = {
        {"5", 5},
        {"", 0},
        {" 7 ", 7},
        {"abc", 0},
        {"-5", 0},
        {"2.5", 0},
        {"0", 0},
        {"12345678901234567890", 0}, // out of range
        {"9223372036854775807", 9223372036854775807LL},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(WalletView::readAmount(q(text)), value) << text;
}

// checkRequest returns nullopt when the request passes, else a table key; check maps nullopt to
// "ok". A contact given as nullopt stands for a field that was not shown.
TEST_F(WalletViewTest, RequestDialogChecksAmountsThenContacts)
{
    using Road = WalletScreen::Road;
    const auto check = [](Road road, const char* qr, const char* scan, std::optional<QString> phone = {},
                          std::optional<QString> email = {}) {
        return WalletScreen::checkRequest(road, q(qr), q(scan), phone, email).value_or(QStringLiteral("ok"));
    };
    // Amounts come first: if both read as zero, the result is fieldRequired on every road.
    EXPECT_EQ(check(Road::whatsapp, "", ""), q("fieldRequired"));
    EXPECT_EQ(check(Road::email, "-5", ""), q("fieldRequired"));
    EXPECT_EQ(check(Road::direct, "-5", "-1"), q("fieldRequired"));
    EXPECT_EQ(check(Road::whatsapp, "5", ""), q("ok"));
    EXPECT_EQ(check(Road::direct, "", "10"), q("ok"));
    // Contacts are checked only on the direct road, and only when their field was shown.
    EXPECT_EQ(check(Road::whatsapp, "5", "", q("bad"), q("bad")), q("ok"));
    // An empty phone that was shown fails; the email, not given, is never reached.
    EXPECT_EQ(check(Road::direct, "5", "", q("")), q("directRequestPhoneInvalid"));
    // The phone passes, so the email is checked next; "a@b" has no dot in its domain, so it fails.
    EXPECT_EQ(check(Road::direct, "5", "", q("+90 555 123 45 67"), q("a@b")), q("directRequestEmailInvalid"));
    EXPECT_EQ(check(Road::direct, "5", "", q("+90 555 123 45 67"), q("ops@acme.io")), q("ok"));
}

// A phone must start with + followed directly by a digit, and hold only digits, spaces or hyphens;
// six digits are too few, seven are enough. An email needs exactly one @, no spaces, a non-empty
// name, and a domain with a dot whose first label is not empty.
TEST_F(WalletViewTest, ContactPatterns)
{
    const std::pair<const char*, bool> phones[] = {
        {"+90 555 123 45 67", true}, {"+905551234567", true},  {"+1-555-0100", true},       {"+1234567", true},
        {"+123456", false}, // a digit and five more
        {"905551234567", false},     {"+ 90555123456", false}, {"+90 555 abc 4567", false}, {"", false},
    };
    for (const auto& [phone, ok] : phones)
        EXPECT_EQ(WalletView::isContactPhone(q(phone)), ok) << phone;
    const std::pair<const char*, bool> emails[] = {
        {"ops@acme.io", true}, {"a.b@c.d.e", true}, {"a@b", false},  {"a@b@c.d", false},
        {"a b@c.d", false},    {"@c.d", false},     {"a@.d", false}, {"", false},
    };
    for (const auto& [email, ok] : emails)
        EXPECT_EQ(WalletView::isContactEmail(q(email)), ok) << email;
}

// The qint64 minimum, which has no positive counterpart, still prints in full. usdWhole rounds to
// the nearest dollar (12.4 to $12, 12.6 to $13); usdCents always shows two decimals.
TEST_F(WalletViewTest, MoneyTexts)
{
    EXPECT_EQ(WalletView::signedAmount(0), q("0"));
    EXPECT_EQ(WalletView::signedAmount(7), q("+7"));
    EXPECT_EQ(WalletView::signedAmount(-120), q("-120"));
    EXPECT_EQ(WalletView::signedAmount(std::numeric_limits<qint64>::min()), q("-9223372036854775808"));
    EXPECT_EQ(WalletView::usdWhole(12.4), q("$12"));
    EXPECT_EQ(WalletView::usdCents(12.4), q("$12.40"));
    EXPECT_EQ(WalletView::usdWhole(12.6), q("$13"));
    EXPECT_EQ(WalletView::usdCents(0.5), q("$0.50"));
}

ContactSettings settings(ordered_json row) { return ContactSettings::fromJson(row); }

// bannerOffers returns an optional link for WhatsApp and one for email; any() is true when either
// is present.
TEST_F(WalletViewTest, BannerOffersOnlyLinksThatCanReachTheOperators)
{
    const PurchaseRequestModel req = PurchaseRequestModel::fromJson(
        {{"id", "1"}, {"account_code", "ACME"}, {"qr_amount", 5}, {"scan_amount", 0}, {"status", "pending"}});
    // Every call uses the same pending request for 5 QR on account ACME, with organisation name
    // "Acme Ltd".
    const auto offers = [&](ordered_json row, const char* lang = "en") {
        return WalletView::bannerOffers(settings(std::move(row)), req, q(lang), q("ACME"), q("Acme Ltd"));
    };

    // WhatsApp on with per-language numbers but an empty main number: no button.
    EXPECT_FALSE(
        offers({{"whatsapp_enabled", true}, {"whatsapp_number", ""}, {"whatsapp_numbers", R"({"en":"+1 555"})"}})
            .whatsapp);
    // A switched-off channel offers nothing, even with a number filled in.
    EXPECT_FALSE(offers({{"whatsapp_enabled", false}, {"whatsapp_number", "+90 555"}}).any());
    // The main number's digits, and the language's message filled in.
    const WalletView::BannerOffers wa = offers({{"whatsapp_enabled", true},
                                                {"whatsapp_number", "+90 (555) 123-45"},
                                                {"contact_message", R"({"en":"Hi *NAME* *CODE* *QR*","ar":"x"})"}});
    ASSERT_TRUE(wa.whatsapp);
    // Only the main number's digits are kept: "+90 (555) 123-45" becomes /9055512345.
    EXPECT_EQ(wa.whatsapp->path(), q("/9055512345"));
    // *NAME*, *CODE* and *QR* are filled with the organisation's name, the account code and the
    // request's QR amount.
    EXPECT_EQ(wa.whatsapp->query(QUrl::FullyDecoded), q("text=Hi Acme Ltd ACME 5"));

    // The address is chosen for the language, like the subject.
    const ordered_json mail{{"whatsapp_enabled", false},
                            {"email_enabled", true},
                            {"email_address", R"({"en":"en-ops@acme.io","tr":"tr-ops@acme.io"})"},
                            {"email_subject", R"({"en":"Top-up *CODE*","tr":"Yukleme *CODE*"})"}};
    // The address and the subject are JSON objects keyed by language and stored as strings.
    const WalletView::BannerOffers en = offers(mail, "en");
    ASSERT_TRUE(en.email);
    EXPECT_EQ(en.email->path(), q("en-ops@acme.io"));
    EXPECT_TRUE(en.email->query(QUrl::FullyDecoded).contains(q("subject=Top-up ACME")));
    const WalletView::BannerOffers tr = offers(mail, "tr");
    ASSERT_TRUE(tr.email);
    EXPECT_EQ(tr.email->path(), q("tr-ops@acme.io"));
    // WhatsApp is switched off in this row, so no language gets that button.
    EXPECT_FALSE(tr.whatsapp);
    // A plain address serves every language; an invalid one offers no button.
    EXPECT_TRUE(offers({{"whatsapp_enabled", false}, {"email_enabled", true}, {"email_address", "ops@acme.io"}}).email);
    // An address with a query part fails validation, so no email link is made at all.
    EXPECT_FALSE(
        offers({{"whatsapp_enabled", false}, {"email_enabled", true}, {"email_address", "x@y.z?bcc=q@r.s"}}).any());
    EXPECT_FALSE(
        offers({{"whatsapp_enabled", false}, {"email_enabled", false}, {"email_address", "ops@acme.io"}}).any());
}

// getEmailAddressForLang takes the language's entry, trimmed, and falls back to the en entry for a
// missing language. A plain string serves every language, and a blank or missing address gives
// nullopt.
TEST_F(WalletViewTest, EmailAddressIsChosenPerLanguage)
{
    const ContactSettings s = settings({{"email_address", R"({"en":" en@acme.io ","ar":"ar@acme.io"})"}});
    EXPECT_EQ(s.getEmailAddressForLang(q("ar")), q("ar@acme.io"));
    EXPECT_EQ(s.getEmailAddressForLang(q("fr")), q("en@acme.io"));
    EXPECT_EQ(settings({{"email_address", "ops@acme.io"}}).getEmailAddressForLang(q("tr")), q("ops@acme.io"));
    EXPECT_EQ(settings({{"email_address", "  "}}).getEmailAddressForLang(q("en")), std::nullopt);
    EXPECT_EQ(settings(ordered_json::object()).getEmailAddressForLang(q("en")), std::nullopt);
}

} // namespace

} // namespace lumora_test_unit_wallet_wallet_view_test
