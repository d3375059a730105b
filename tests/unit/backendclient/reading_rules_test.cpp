// The reading rules the backend records share, and the records read through them.
#include <QTimeZone>
#include <gtest/gtest.h>

#include "models/account_models.h"
#include "models/record_fields.h"
#include "models/wallet_models.h"
#include "support/qt_printers.h"

namespace lumora_test_unit_backendclient_reading_rules_test {

namespace {

namespace RF = RecordFields;

// Parses with ordered_json so keys keep the order they were written in. The dump comparison of an
// account entry and the language-map order checks below depend on that.
ordered_json parse(const char* text) { return ordered_json::parse(text); }

// Fractions are cut toward zero, not floored: 12.9 gives 12 and -3.7 gives -3. A null or missing
// key yields the default passed as the third argument. A string, 1e300 or -1e300, or the 20-digit
// unsigned integer h throws RecordError instead of being clamped.
TEST(ReadingRules, IntegersDropTheFractionAndRefuseWhatHasNoIntegerInRange)
{
    const ordered_json obj = parse(R"({"a":12.9,"b":3.0,"c":-3.7,"d":7,"e":1e300,"f":"5","g":null,
                                      "h":18446744073709551615,"i":-1e300})");
    EXPECT_EQ(RF::integer(obj, "a"), 12);
    EXPECT_EQ(RF::integer(obj, "b"), 3);
    EXPECT_EQ(RF::integer(obj, "c"), -3);
    EXPECT_EQ(RF::integer(obj, "d"), 7);
    EXPECT_EQ(RF::integer(obj, "g", 4), 4);
    EXPECT_EQ(RF::integer(obj, "missing", 9), 9);
    // Each of these is the wrong kind or has no integer in the reader's range; the streamed key
    // labels which one failed.
    for (const char* key : {"e", "f", "h", "i"})
        EXPECT_THROW(RF::integer(obj, key), RecordError) << key;
    // A balance of 1e300 fails the wallet like a wrong kind.
    EXPECT_THROW(WalletModel::fromJson(parse(R"({"qr_balance":1e300})")), RecordError);
    // Wallet balances go through the same integer rule, so 12.9 is stored as 12 and 3.0 as 3.
    const WalletModel w = WalletModel::fromJson(parse(R"({"qr_balance":12.9,"scan_balance":3.0})"));
    EXPECT_EQ(w.qrBalance, 12);
    EXPECT_EQ(w.scanBalance, 3);
}

// flag is the forgiving reader: only a real JSON true gives true, and a string, a number, null or
// a missing key all give false without error. boolean is stricter: null or missing falls back to
// the given default, but a string or number throws, as does optText handed a number.
TEST(ReadingRules, FlagsAndBooleans)
{
    const ordered_json obj = parse(R"({"t":true,"f":false,"s":"true","one":1,"n":null})");
    EXPECT_TRUE(RF::flag(obj, "t"));
    for (const char* key : {"f", "s", "one", "n", "missing"})
        EXPECT_FALSE(RF::flag(obj, key)) << key;
    EXPECT_TRUE(RF::boolean(obj, "t", false));
    EXPECT_TRUE(RF::boolean(obj, "n", true));
    EXPECT_FALSE(RF::boolean(obj, "missing", false));
    EXPECT_THROW(RF::boolean(obj, "s", false), RecordError);
    EXPECT_THROW(RF::boolean(obj, "one", false), RecordError);
    EXPECT_THROW(RF::optText(obj, "one"), RecordError);
}

// strictDate with AsSent keeps the zone the text carried. A Z time stays UTC with its
// milliseconds, and a +03:00 time keeps a 10800-second offset and its wall clock of 13:20:30.
TEST(ReadingRules, DatesStrictLenientAsSentOrLocal)
{
    const ordered_json obj =
        parse(R"({"utc":"2026-03-01T10:20:30.456Z","plus":"2026-03-01T13:20:30+03:00","bad":"yesterday","num":5})");
    const QDateTime fallback(QDate(2000, 1, 1), QTime(0, 0));
    const QDateTime utc = RF::strictDate(obj, "utc", RF::DateForm::AsSent, fallback);
    EXPECT_EQ(utc.timeSpec(), Qt::UTC);
    EXPECT_EQ(utc.time(), QTime(10, 20, 30, 456));
    const QDateTime plus = RF::strictDate(obj, "plus", RF::DateForm::AsSent, fallback);
    EXPECT_EQ(plus.offsetFromUtc(), 3 * 3600);
    EXPECT_EQ(plus.time(), QTime(13, 20, 30));
    // Local converts to local time; QDateTime equality compares instants, so the result still
    // equals the offset value.
    const QDateTime local = RF::strictDate(obj, "plus", RF::DateForm::Local, fallback);
    EXPECT_EQ(local.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(local, plus);
    // A missing key returns the fallback, while text that is not a date, or a number, throws.
    // lenientDate reads the same two cases as an empty result instead of throwing.
    EXPECT_EQ(RF::strictDate(obj, "missing", RF::DateForm::AsSent, fallback), fallback);
    EXPECT_THROW(RF::strictDate(obj, "bad", RF::DateForm::AsSent, fallback), RecordError);
    EXPECT_THROW(RF::strictDate(obj, "num", RF::DateForm::AsSent, fallback), RecordError);
    EXPECT_FALSE(RF::lenientDate(obj, "bad", RF::DateForm::AsSent));
    EXPECT_FALSE(RF::lenientDate(obj, "num", RF::DateForm::AsSent));
    EXPECT_EQ(RF::lenientDate(obj, "utc", RF::DateForm::AsSent), utc);
}

// wireDate writes UTC and offset times as UTC with three fraction digits and a Z, so 18:00 at
// +03:00 becomes 15:00:00.000Z. A LocalTime value is written as its own wall clock with no Z, and
// 25 ms is padded to .025.
TEST(ReadingRules, DatesAreWrittenWithMillisecondsAndZForUtc)
{
    const QDateTime utc(QDate(2026, 3, 1), QTime(10, 20, 30, 456), Qt::UTC);
    EXPECT_EQ(RF::wireDate(utc), QStringLiteral("2026-03-01T10:20:30.456Z"));
    EXPECT_EQ(RF::wireDate(QDateTime(QDate(2026, 3, 1), QTime(18, 0), Qt::OffsetFromUTC, 3 * 3600)),
              QStringLiteral("2026-03-01T15:00:00.000Z"));
    EXPECT_EQ(RF::wireDate(QDateTime(QDate(2026, 3, 1), QTime(9, 5, 7, 25), Qt::LocalTime)),
              QStringLiteral("2026-03-01T09:05:07.025"));
    // Microseconds sent by the server are read; only milliseconds are kept.
    const ordered_json obj = parse(R"({"d":"2026-03-01T10:20:30.123456Z"})");
    EXPECT_EQ(RF::wireDate(RF::strictDate(obj, "d", RF::DateForm::AsSent, {})),
              QStringLiteral("2026-03-01T10:20:30.123Z"));
}

// A bare step leaves every optional field empty and both permission flags false.
TEST(AccountRecords, AuthResultReading)
{
    const AuthResult need = AuthResult::fromJson(parse(R"({"step":"need_password"})"));
    EXPECT_EQ(need.step, QStringLiteral("need_password"));
    EXPECT_FALSE(need.orgCode || need.message || need.sessionToken || need.accounts);
    EXPECT_FALSE(need.isDeveloper || need.canViewAccount);

    // Without a step the result reads as error. can_view_account sent as the string true is read
    // as false without throwing, unlike is_developer below, which throws on a string.
    const AuthResult noStep = AuthResult::fromJson(parse(R"({"can_view_account":"true"})"));
    EXPECT_EQ(noStep.step, QStringLiteral("error"));
    EXPECT_FALSE(noStep.canViewAccount);

    const AuthResult multi =
        AuthResult::fromJson(parse(R"({"step":"multi_account","accounts":[{"code":"A","is_developer":false},{}]})"));
    // accounts is kept as raw JSON objects, and an empty object still counts as an entry. dump
    // shows the keys in sent order.
    ASSERT_TRUE(multi.accounts);
    ASSERT_EQ(multi.accounts->size(), 2);
    EXPECT_EQ(multi.accounts->at(0).dump(), R"({"code":"A","is_developer":false})");

    // A non-object account entry, accounts sent as an object, or a top-level array instead of an
    // object each throw.
    for (const char* bad :
         {R"({"is_developer":"yes"})", R"({"message":5})", R"({"accounts":[1]})", R"({"accounts":{"a":1}})", R"([1])"})
        EXPECT_THROW(AuthResult::fromJson(parse(bad)), RecordError) << bad;
}

// developer_permissions is accepted either as a real array or as a string holding a JSON array,
// and both give the same list. role defaults to read when absent.
TEST(AccountRecords, MemberPermissionsInBothFormsAndCopyWith)
{
    const MemberModel asText =
        MemberModel::fromJson(parse(R"({"id":"1","developer_permissions":"[\"wallet\",\"ads\"]"})"));
    const MemberModel asList = MemberModel::fromJson(parse(R"({"id":"1","developer_permissions":["wallet","ads"]})"));
    EXPECT_EQ(asText.developerPermissions, (QStringList{"wallet", "ads"}));
    EXPECT_EQ(asList.developerPermissions, asText.developerPermissions);
    EXPECT_EQ(asText.role, QStringLiteral("read"));
    // A string that is not a JSON array of strings, such as a comma list or [1], quietly gives an
    // empty list. A real array with a non-string element throws instead.
    EXPECT_TRUE(
        MemberModel::fromJson(parse(R"({"developer_permissions":"wallet,ads"})")).developerPermissions.isEmpty());
    EXPECT_TRUE(MemberModel::fromJson(parse(R"({"developer_permissions":"[1]"})")).developerPermissions.isEmpty());
    EXPECT_THROW(MemberModel::fromJson(parse(R"({"developer_permissions":["a",1]})")), RecordError);

    const MemberModel m = MemberModel::fromJson(
        parse(R"({"id":"7","device_code":"d","name":"Ann","role":"both","added_at":"x","can_view_account":true,
                  "developer_permissions":["p"]})"));
    // copyWith replaces only the fields set in the designated initializer. Every other field,
    // including the permission list and can_view_account, is carried over from m.
    const MemberModel changed = m.copyWith({.role = QStringLiteral("admin")});
    EXPECT_EQ(changed.role, QStringLiteral("admin"));
    EXPECT_EQ(changed.name, m.name);
    EXPECT_EQ(changed.developerPermissions, m.developerPermissions);
    EXPECT_TRUE(changed.canViewAccount);
    EXPECT_EQ(changed.id, m.id);
}

TEST(AccountRecords, Notifications)
{
    // fromString matches exactly and is case-sensitive; any other text, including empty, maps to
    // unknown.
    EXPECT_EQ(OrgNotificationTypeExt::fromString("qr_deleted"), OrgNotificationType::qrDeleted);
    EXPECT_EQ(OrgNotificationTypeExt::fromString("QR_DELETED"), OrgNotificationType::unknown);
    EXPECT_EQ(OrgNotificationTypeExt::fromString(""), OrgNotificationType::unknown);
    // A notification without created_at gets a current time, so it is no earlier than the time
    // taken just before reading.
    const QDateTime before = QDateTime::currentDateTime();
    const OrgNotificationModel undated = OrgNotificationModel::fromJson(parse(R"({"type":"balance_added"})"));
    EXPECT_GE(undated.createdAt, before);
    EXPECT_EQ(undated.type, OrgNotificationType::balanceAdded);
    // A Z-suffixed created_at stays UTC here. A string is_read, an array params or an unreadable
    // date each throw.
    const OrgNotificationModel n = OrgNotificationModel::fromJson(
        parse(R"({"id":"3","is_read":true,"params":{"qr":1},"created_at":"2026-01-02T03:04:05.006Z"})"));
    EXPECT_TRUE(n.isRead);
    EXPECT_EQ(n.createdAt.timeSpec(), Qt::UTC);
    for (const char* bad : {R"({"is_read":"yes"})", R"({"params":[1]})", R"({"created_at":"soon"})"})
        EXPECT_THROW(OrgNotificationModel::fromJson(parse(bad)), RecordError) << bad;
}

TEST(WalletRecords, RowsAndDefaults)
{
    // An unrecognised transaction type falls back to consume rather than throwing, while a bad
    // created_at does throw.
    EXPECT_EQ(WalletTransactionModel::fromJson(parse(R"({"type":"gift"})")).type, WalletTxType::consume);
    EXPECT_EQ(WalletTransactionModel::fromJson(parse(R"({"type":"edit_scan_adjust"})")).type,
              WalletTxType::editScanAdjust);
    EXPECT_THROW(WalletTransactionModel::fromJson(parse(R"({"created_at":"no"})")), RecordError);
    // qr_amount 2.5 is cut to 2, and requested_at is converted to local time. With no status field
    // the request counts as pending, and the absent USD amount stays empty.
    const PurchaseRequestModel p =
        PurchaseRequestModel::fromJson(parse(R"({"qr_amount":2.5,"requested_at":"2026-01-02T03:04:05Z"})"));
    EXPECT_TRUE(p.isPending());
    EXPECT_EQ(p.qrAmount, 2);
    EXPECT_EQ(p.requestedAt.timeSpec(), Qt::LocalTime);
    EXPECT_FALSE(p.purchaseAmountUsd);
    // Stats read nested totals: total_purchased.qr and .usd fill purchasedQr and purchasedUsd. An
    // absent total_consumed leaves consumedQr at 0, and a non-object top_members entry throws.
    const WalletStats s = WalletStats::fromJson(
        parse(R"({"total_purchased":{"qr":3,"usd":9.5},"top_members":[{"name":"A","qr_consumed":2}]})"));
    EXPECT_EQ(s.purchasedQr, 3);
    EXPECT_DOUBLE_EQ(s.purchasedUsd, 9.5);
    EXPECT_EQ(s.consumedQr, 0);
    ASSERT_EQ(s.topMembers.size(), 1);
    EXPECT_EQ(s.topMembers[0].qrConsumed, 2);
    EXPECT_THROW(WalletStats::fromJson(parse(R"({"top_members":[1]})")), RecordError);
    // Contact settings refuse a string where a boolean belongs, and whatsappEnabled defaults to
    // true for an empty object.
    EXPECT_THROW(ContactSettings::fromJson(parse(R"({"email_enabled":"yes"})")), RecordError);
    EXPECT_TRUE(ContactSettings::fromJson(parse("{}")).whatsappEnabled);
}

// parseLangMap gives an empty map for empty text. A JSON object becomes entries in sent order,
// with non-string values written as JSON text, so 5 becomes "5" and null becomes "null". Any other
// text, even a valid JSON number or array, becomes one _default entry holding the raw text.
TEST(ContactSettingsLanguages, LangMapKeepsOrderAndTurnsValuesToText)
{
    using Map = ContactSettings::LangMap;
    EXPECT_EQ(ContactSettings::parseLangMap(""), Map{});
    EXPECT_EQ(ContactSettings::parseLangMap(R"({"tr":"x","ar":5,"en":null})"),
              (Map{{"tr", "x"}, {"ar", "5"}, {"en", "null"}}));
    EXPECT_EQ(ContactSettings::parseLangMap("905551112233"), (Map{{"_default", "905551112233"}}));
    EXPECT_EQ(ContactSettings::parseLangMap("+90 555"), (Map{{"_default", "+90 555"}}));
    EXPECT_EQ(ContactSettings::parseLangMap("[1]"), (Map{{"_default", "[1]"}}));
}

TEST(ContactSettingsLanguages, LookupsFollowTheLanguageOrderAndStopAtABlankEntry)
{
    // The language's own entry in whatsappNumbers is tried first, then en, then the single
    // whatsappNumber field, and results are trimmed. So en falls through its blank entry to +1
    // 999, and ar gives +966 5.
    ContactSettings c;
    c.whatsappNumbers = QStringLiteral(R"({"ar":"  +966 5 ","en":"  "})");
    c.whatsappNumber = QStringLiteral(" +1 999 ");
    EXPECT_EQ(c.getWhatsappNumberForLang("en"), QStringLiteral("+1 999"));
    EXPECT_EQ(c.getWhatsappNumberForLang("ar"), QStringLiteral("+966 5"));
    // "tr" is absent: the blank English entry ends the search.
    EXPECT_EQ(c.getWhatsappNumberForLang("tr"), QStringLiteral("+1 999"));

    // Raw non-object text acts as the _default entry for any language. With neither the asked
    // language nor en present, the remaining entry D is used.
    c.whatsappNumbers = QStringLiteral("905551112233");
    EXPECT_EQ(c.getWhatsappNumberForLang("fr"), QStringLiteral("905551112233"));
    c.whatsappNumbers = QStringLiteral(R"({"en":"E","ar":"A"})");
    EXPECT_EQ(c.getWhatsappNumberForLang("tr"), QStringLiteral("E"));
    c.whatsappNumbers = QStringLiteral(R"({"de":"D"})");
    EXPECT_EQ(c.getWhatsappNumberForLang("tr"), QStringLiteral("D"));
    // With the map empty and the single number blank, there is no number at all.
    c.whatsappNumbers.clear();
    c.whatsappNumber = QStringLiteral("  ");
    EXPECT_FALSE(c.getWhatsappNumberForLang("en"));

    // Recovery WhatsApp falls back to whatsappNumber when its own map is empty. A map with any
    // entry, even in another language, wins over that fallback.
    c.recoveryWaNumbers.clear();
    c.whatsappNumber = QStringLiteral("W");
    EXPECT_EQ(c.getRecoveryWaNumberForLang("en"), QStringLiteral("W"));
    c.recoveryWaNumbers = QStringLiteral(R"({"fr":"R"})");
    EXPECT_EQ(c.getRecoveryWaNumberForLang("en"), QStringLiteral("R"));

    // The recovery e-mail falls back to the trimmed emailAddress. Once recoveryEmailAddress holds
    // a map, its en entry serves ar.
    c.emailAddress = QStringLiteral(" ops@x.y ");
    EXPECT_EQ(c.getRecoveryEmailForLang("en"), QStringLiteral("ops@x.y"));
    c.recoveryEmailAddress = QStringLiteral(R"({"en":"rec@x.y"})");
    EXPECT_EQ(c.getRecoveryEmailForLang("ar"), QStringLiteral("rec@x.y"));

    // An empty object behaves differently per field: the subject lookup returns the text {} as it
    // stands, while the body lookup returns an empty string.
    c.emailSubject = QStringLiteral("{}");
    c.emailBody = QStringLiteral("{}");
    EXPECT_EQ(c.getEmailSubjectForLang("en"), QStringLiteral("{}"));
    EXPECT_EQ(c.getEmailBodyForLang("en"), QString());
    // Neither tr nor en is present, so the first entry ar wins over the later _default, and its
    // spaces are kept.
    c.emailSubject = QStringLiteral(R"({"ar":" S ","_default":"D"})");
    EXPECT_EQ(c.getEmailSubjectForLang("tr"), QStringLiteral(" S "));
    // Plain message text is returned unchanged for any language.
    c.contactMessage = QStringLiteral("plain *QR*");
    EXPECT_EQ(c.getMessageForLang("ar"), QStringLiteral("plain *QR*"));
}

// resolve takes the template, code, name, QR count and scan count. Every *QR* is replaced,
// *DEVICE_CODE* and *PERMISSIONS* are removed, and a literal backslash-n becomes a newline. With
// 50 and 200 the template gives 50/50 200 a, a newline, then b.
TEST(ContactSettingsLanguages, ResolveReplacesInOrder)
{
    EXPECT_EQ(
        ContactSettings::resolve(QStringLiteral("*QR*/*QR* *SCAN* *DEVICE_CODE**PERMISSIONS*a\\nb"), "C", "N", 50, 200),
        QStringLiteral("50/50 200 a\nb"));
    // A name holding a later placeholder gets it filled by the later step.
    EXPECT_EQ(ContactSettings::resolve(QStringLiteral("*NAME*"), "ORG1", "Team *CODE*", 1, 2),
              QStringLiteral("Team ORG1"));
    // An earlier placeholder inside the name stays as it is.
    EXPECT_EQ(ContactSettings::resolve(QStringLiteral("*NAME*"), "ORG1", "*QR*", 1, 2), QStringLiteral("*QR*"));
    // resolveForLang picks the contact message for the language, here falling back from fr to the
    // en entry, then fills it. The e-mail body variant does the same for a plain-text body.
    ContactSettings c;
    c.contactMessage = QStringLiteral(R"({"en":"*CODE* wants *QR*"})");
    c.emailBody = QStringLiteral("*NAME*: *SCAN*");
    EXPECT_EQ(c.resolveForLang("fr", "ORG1", "Acme", 3, 4), QStringLiteral("ORG1 wants 3"));
    EXPECT_EQ(c.resolveEmailBodyForLang("fr", "ORG1", "Acme", 3, 4), QStringLiteral("Acme: 4"));
}

} // namespace

} // namespace lumora_test_unit_backendclient_reading_rules_test
