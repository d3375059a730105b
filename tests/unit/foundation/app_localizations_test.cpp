/*
 * Tests AppLocalizations, whose string tables and current selection are shared process-wide state
 * reached only through static calls. Tables are either injected with setTableForTesting or read
 * from a directory or the compiled resources. selectTable makes one of them current, falling back
 * to English, and every lookup answers from that one table, returning the key itself when an entry
 * is missing. translateParams fills {name} placeholders in a single pass. translateNotification
 * also rewrites the "at" value as local time, and translateTxReason adds plural forms. Each test
 * has to start from resetForTesting, otherwise one test's tables and selection leak into the next.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <ctime>

#include "core/app_localizations.h"

namespace lumora_test_unit_foundation_app_localizations_test {

namespace {

using L = AppLocalizations;

// Holds only the keys these tests look up. Placeholders are brace-wrapped names, and
// maxScansBelowCurrent repeats one of them three times.
const QHash<QString, QString> kEnglish = {
    {QStringLiteral("settings"), QStringLiteral("Settings")},
    {QStringLiteral("delete"), QStringLiteral("Delete")},
    {QStringLiteral("onlyInEnglish"), QStringLiteral("English only")},
    {QStringLiteral("multiQrFoundDesc"),
     QStringLiteral("Found {count} QR codes in this image — pick the one you want to read.")},
    {QStringLiteral("maxScansBelowCurrent"),
     QStringLiteral("Cannot set max scans below the number already scanned ({scanned}). Current scans: "
                    "{scanned}, minimum allowed: {scanned}.")},
    {QStringLiteral("notif_balance_request_sent_body"),
     QStringLiteral("You requested {qr} codes and {scans} scans — {at}.")},
    {QStringLiteral("tx_reason_delete"), QStringLiteral("Deleted code {code} — {scans} scans refunded")},
    {QStringLiteral("chain"), QStringLiteral("{a}-{b}")},
    {QStringLiteral("themeBlue"), QStringLiteral("Blue")},
    {QStringLiteral("themeGreen"), QStringLiteral("Green")},
    {QStringLiteral("themeOrange"), QStringLiteral("Orange")},
    {QStringLiteral("themePurple"), QStringLiteral("Purple")},
    {QStringLiteral("themeRed"), QStringLiteral("Red")},
    {QStringLiteral("themeCustom"), QStringLiteral("Custom")},
    {QStringLiteral("languageArabic"), QStringLiteral("Arabic")},
    {QStringLiteral("languageEnglish"), QStringLiteral("English")},
    {QStringLiteral("languageTurkish"), QStringLiteral("Turkish")},
    {QStringLiteral("languageFrench"), QStringLiteral("French")},
};
// The Arabic, French and Turkish tables hold only "settings", so any other key looked up in them
// shows whether a lookup falls back to English.
const QHash<QString, QString> kArabic = {
    {QStringLiteral("settings"), QStringLiteral("الإعدادات")},
};
const QHash<QString, QString> kFrench = {
    {QStringLiteral("settings"), QStringLiteral("Paramètres")},
};
const QHash<QString, QString> kTurkish = {
    {QStringLiteral("settings"), QStringLiteral("Ayarlar")},
};

class AppLocalizationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resetting installs no table as current, which is why the first test sees an empty
        // currentTableCode until selectTable or loadLocalizedStrings runs.
        L::resetForTesting();
        L::setTableForTesting(QStringLiteral("en"), kEnglish);
        L::setTableForTesting(QStringLiteral("ar"), kArabic);
        L::setTableForTesting(QStringLiteral("fr"), kFrench);
        L::setTableForTesting(QStringLiteral("tr"), kTurkish);
    }
    void TearDown() override { L::resetForTesting(); }
};

TEST_F(AppLocalizationsTest, LookupAnswersTheKeyUntilATableIsSelectedAndForMissingKeys)
{
    // With no table selected, currentTableCode is empty and every lookup, including named
    // accessors, returns the key unchanged.
    EXPECT_EQ(L::currentTableCode(), QString());
    EXPECT_EQ(L::translate(QStringLiteral("settings")), QStringLiteral("settings"));
    EXPECT_EQ(L::settings(), QStringLiteral("settings"));

    L::selectTable(QStringLiteral("en"));
    EXPECT_EQ(L::translate(QStringLiteral("settings")), QStringLiteral("Settings"));
    EXPECT_EQ(L::translate(QStringLiteral("notif_unknown_from_backend")), QStringLiteral("notif_unknown_from_backend"));

    // loadLocalizedStrings is awaitable; waitFor blocks the test until it completes and Arabic is
    // current.
    QCoro::waitFor(L::loadLocalizedStrings(QStringLiteral("ar")));
    EXPECT_EQ(L::translate(QStringLiteral("settings")), QStringLiteral("الإعدادات"));
    // No fall-back to English for a key the Arabic table lacks.
    EXPECT_EQ(L::translate(QStringLiteral("onlyInEnglish")), QStringLiteral("onlyInEnglish"));
    // Every handle answers from the one current table.
    EXPECT_EQ(L::of(nullptr).settings(), QStringLiteral("الإعدادات"));
}

TEST_F(AppLocalizationsTest, SelectingATableByCode)
{
    // Each pair is a requested code and the table expected to become current. Matching is exact
    // and case-sensitive, so "AR", "fr_FR", "de" and the empty code all end on English.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("ar"), QStringLiteral("ar")}, {QStringLiteral("tr"), QStringLiteral("tr")},
        {QStringLiteral("fr"), QStringLiteral("fr")}, {QStringLiteral("en"), QStringLiteral("en")},
        {QStringLiteral("de"), QStringLiteral("en")}, {QString(), QStringLiteral("en")},
        {QStringLiteral("AR"), QStringLiteral("en")}, {QStringLiteral("fr_FR"), QStringLiteral("en")},
    };
    for (const auto& [code, table] : cases) {
        // Turkish is selected first so that every case starts from a non-English table, and a
        // fall-back to English shows as a real change.
        L::selectTable(QStringLiteral("tr"));
        L::selectTable(code);
        EXPECT_EQ(L::currentTableCode(), table) << code.toStdString();
    }
    L::selectTable(QStringLiteral("de"));
    EXPECT_EQ(L::settings(), QStringLiteral("Settings"));
}

TEST_F(AppLocalizationsTest, TablesAreReadOnceAndUnreadableOnesFallBackToEnglish)
{
    QTemporaryDir dir;
    // The ASSERT inside the lambda returns only from the lambda, not from the test. The file is
    // closed when f goes out of scope.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(QStringLiteral("en.json"), R"({"settings": "Settings", "count": 5})");
    // The escaped bytes are the UTF-8 encoding of "è", so reading the file must decode it as UTF-8
    // to produce "Paramètres".
    write(QStringLiteral("fr.json"), "{\"settings\": \"Param\xc3\xa8tres\"}");
    // The string is never closed, so the file is not valid JSON.
    write(QStringLiteral("ar.json"), R"({"settings": "broken)");
    L::resetForTesting();
    // From here on, tables are read from the temporary directory instead of the injected hashes.
    // There is no tr.json there.
    L::setTableSourceForTesting(dir.path());

    L::selectTable(QStringLiteral("fr"));
    EXPECT_EQ(L::currentTableCode(), QStringLiteral("fr"));
    EXPECT_EQ(L::settings(), QStringLiteral("Paramètres"));

    // Broken JSON, and a table that is not there at all, select English.
    L::selectTable(QStringLiteral("ar"));
    EXPECT_EQ(L::currentTableCode(), QStringLiteral("en"));
    EXPECT_EQ(L::settings(), QStringLiteral("Settings"));
    L::selectTable(QStringLiteral("tr"));
    EXPECT_EQ(L::currentTableCode(), QStringLiteral("en"));
    // A member that is not a text is no entry.
    EXPECT_EQ(L::translate(QStringLiteral("count")), QStringLiteral("count"));

    // A table once read is kept: changing the file later changes nothing.
    write(QStringLiteral("fr.json"), R"({"settings": "changed"})");
    // The table was cached on its first read, so the rewritten file is never consulted.
    L::selectTable(QStringLiteral("fr"));
    EXPECT_EQ(L::settings(), QStringLiteral("Paramètres"));

    // Without even an English table every key shows as itself.
    QTemporaryDir empty;
    // Resetting also drops the cached tables, so the empty directory is really read.
    L::resetForTesting();
    L::setTableSourceForTesting(empty.path());
    L::selectTable(QStringLiteral("fr"));
    // Even with no English file, the current code reports "en", and lookups fall to the key.
    EXPECT_EQ(L::currentTableCode(), QStringLiteral("en"));
    EXPECT_EQ(L::settings(), QStringLiteral("settings"));
}

TEST_F(AppLocalizationsTest, TranslateParamsSubstitutesInOnePass)
{
    L::selectTable(QStringLiteral("en"));
    const QString multi = QStringLiteral("multiQrFoundDesc");
    struct Case {
        const char* name;
        QString key;
        TranslationParams params;
        QString expected;
    };
    // Worked cases for one-pass substitution. In "chain" with a = "{a}{" and b = "}", the result
    // is "{a}{-}": inserted text is never rescanned, so the "{" from a and the "}" from b never
    // join into a new placeholder. Both a null QVariant and nullptr print "null". A qint64 above
    // int range prints in full, 10.0 prints as "10", and an empty QString prints as nothing.
    const Case cases[] = {
        {"count",
         multi,
         {{QStringLiteral("count"), 3}},
         QStringLiteral("Found 3 QR codes in this image — pick the one you want to read.")},
        {"no params", multi, {}, kEnglish.value(multi)},
        {"unknown name", multi, {{QStringLiteral("other"), 9}}, kEnglish.value(multi)},
        {"repeated placeholder",
         QStringLiteral("maxScansBelowCurrent"),
         {{QStringLiteral("scanned"), 7}},
         QStringLiteral(
             "Cannot set max scans below the number already scanned (7). Current scans: 7, minimum allowed: 7.")},
        {"missing placeholder stays",
         QStringLiteral("tx_reason_delete"),
         {{QStringLiteral("code"), QStringLiteral("AB12")}},
         QStringLiteral("Deleted code AB12 — {scans} scans refunded")},
        // One pass: a value is shown as typed, whatever braces it holds.
        {"value holding a later placeholder",
         QStringLiteral("chain"),
         {{QStringLiteral("a"), QStringLiteral("{b}")}, {QStringLiteral("b"), QStringLiteral("X")}},
         QStringLiteral("{b}-X")},
        {"value holding its own placeholder",
         QStringLiteral("chain"),
         {{QStringLiteral("a"), QStringLiteral("{a}{")}, {QStringLiteral("b"), QStringLiteral("}")}},
         QStringLiteral("{a}{-}")},
        {"value holding an earlier placeholder",
         QStringLiteral("chain"),
         {{QStringLiteral("b"), QStringLiteral("X")}, {QStringLiteral("a"), QStringLiteral("{b}")}},
         QStringLiteral("{b}-X")},
        {"null",
         QStringLiteral("chain"),
         {{QStringLiteral("a"), QVariant()}, {QStringLiteral("b"), QVariant::fromValue(nullptr)}},
         QStringLiteral("null-null")},
        {"numbers",
         QStringLiteral("chain"),
         {{QStringLiteral("a"), QVariant::fromValue<qint64>(12345678901LL)}, {QStringLiteral("b"), 2.5}},
         QStringLiteral("12345678901-2.5")},
        {"whole double and bool",
         QStringLiteral("chain"),
         {{QStringLiteral("a"), 10.0}, {QStringLiteral("b"), true}},
         QStringLiteral("10-true")},
        {"empty text is not null",
         QStringLiteral("chain"),
         {{QStringLiteral("a"), QString()}, {QStringLiteral("b"), QStringLiteral("y")}},
         QStringLiteral("-y")},
        {"key not in table", QStringLiteral("no_such_{n}"), {{QStringLiteral("n"), 1}}, QStringLiteral("no_such_1")},
    };
    // A key missing from the table is itself used as the template, which is why "no_such_{n}"
    // becomes "no_such_1".
    for (const Case& c : cases)
        EXPECT_EQ(L::translateParams(c.key, c.params), c.expected) << c.name;
}

// Runs the body with the process in a fixed time zone three hours ahead of UTC.
class FixedTimeZone {
public:
    // Both the old value and whether TZ was set are saved, so the destructor can restore an unset
    // variable as unset instead of as empty.
    FixedTimeZone()
        : m_old(qgetenv("TZ"))
        , m_had(qEnvironmentVariableIsSet("TZ"))
    {
        // In a POSIX TZ string the offset sign is inverted, so "LUM-3" means local time is UTC+3.
        // tzset makes the C runtime reread TZ; without it, local-time conversions could keep the
        // old zone.
        qputenv("TZ", "LUM-3");
        tzset();
    }
    ~FixedTimeZone()
    {
        // Restoring TZ and calling tzset again stops the fixed zone from affecting later tests.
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

TEST_F(AppLocalizationsTest, NotificationTimeIsShownInLocalTime)
{
    L::selectTable(QStringLiteral("en"));
    const QString key = QStringLiteral("notif_balance_request_sent_body");
    // Builds the notification with qr 10 and scans 500, varying only "at".
    const auto body = [&](const QVariant& at) {
        return L::translateNotification(
            key, {{QStringLiteral("qr"), 10}, {QStringLiteral("scans"), 500}, {QStringLiteral("at"), at}});
    };
    const auto expect = [](const char* at) {
        return QStringLiteral("You requested 10 codes and 500 scans — %1.").arg(QLatin1String(at));
    };

    {
        FixedTimeZone zone;
        // Guard step: it checks that Qt's local time really follows the fixed zone (21:30 UTC
        // becomes 00:30 the next day) before any text is compared.
        ASSERT_EQ(QDateTime(QDate(2024, 5, 1), QTime(21, 30), QTimeZone::utc()).toLocalTime().time(), QTime(0, 30));
        // At UTC+3, 21:30Z becomes 2024/05/02 00:30. Fractional seconds and a "+00:00" offset give
        // the same result.
        EXPECT_EQ(body(QStringLiteral("2024-05-01T21:30:00Z")), expect("2024/05/02 00:30"));
        EXPECT_EQ(body(QStringLiteral("2024-05-01T21:30:00.123456+00:00")), expect("2024/05/02 00:30"));
        // 21:30 at +02:00 is 19:30 UTC, which is 22:30 at UTC+3.
        EXPECT_EQ(body(QStringLiteral("2024-05-01T21:30:00+02:00")), expect("2024/05/01 22:30"));
        // 21:30 at -01:30 is 23:00 UTC, which is 02:00 the next day at UTC+3. A space instead of
        // "T" is accepted, and the 59 seconds are dropped rather than rounded up.
        EXPECT_EQ(body(QStringLiteral("2024-05-01 21:30:59-0130")), expect("2024/05/02 02:00"));
        // Without an offset the time already is local time.
        EXPECT_EQ(body(QStringLiteral("2024-05-01T08:05:00")), expect("2024/05/01 08:05"));
        // A bare date is read as local midnight.
        EXPECT_EQ(body(QStringLiteral("2024-12-31")), expect("2024/12/31 00:00"));
    }
    // Independent of the zone: the same instant formatted through Qt's local time.
    const QDateTime instant(QDate(2023, 1, 9), QTime(3, 4, 5), QTimeZone::utc());
    // Outside the fixed zone, the expected text is computed through Qt's own local-time conversion
    // with the same yyyy/MM/dd HH:mm format, so the check holds in any zone.
    EXPECT_EQ(body(QStringLiteral("2023-01-09T03:04:05Z")),
              expect(qPrintable(instant.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm")))));

    // Anything that is not a date-time text is inserted as it is.
    EXPECT_EQ(body(QStringLiteral("yesterday")), expect("yesterday"));
    // Month 13 fails to parse, so the text is inserted unchanged.
    EXPECT_EQ(body(QStringLiteral("2024-13-01T10:00:00Z")), expect("2024-13-01T10:00:00Z"));
    // An integer is not treated as a timestamp; it is printed as a number.
    EXPECT_EQ(body(1714598400), expect("1714598400"));
    // A null "at" prints as "null", as in translateParams.
    EXPECT_EQ(body(QVariant()), expect("null"));
    // Only "at" is reformatted.
    EXPECT_EQ(L::translateNotification(key, {{QStringLiteral("qr"), QStringLiteral("2024-05-01T21:30:00Z")}}),
              QStringLiteral("You requested 2024-05-01T21:30:00Z codes and {scans} scans — {at}."));
    // No parameters: the bare text.
    EXPECT_EQ(L::translateNotification(key, {}), kEnglish.value(key));
}

TEST_F(AppLocalizationsTest, TransactionReasons)
{
    L::selectTable(QStringLiteral("en"));
    const QString key = QStringLiteral("tx_reason_delete");
    // Reasons fill their placeholders the same way as translateParams.
    EXPECT_EQ(
        L::translateTxReason(key, {{QStringLiteral("code"), QStringLiteral("X9")}, {QStringLiteral("scans"), 40}}),
        QStringLiteral("Deleted code X9 — 40 scans refunded"));
    // With no parameters, the placeholders stay as written in the table.
    EXPECT_EQ(L::translateTxReason(key, {}), QStringLiteral("Deleted code {code} — {scans} scans refunded"));
    // A reason key missing from the table comes back as the key itself.
    EXPECT_EQ(L::translateTxReason(QStringLiteral("tx_reason_new_kind"), {{QStringLiteral("code"), 1}}),
              QStringLiteral("tx_reason_new_kind"));
}

TEST_F(AppLocalizationsTest, BackendParametersKeepTheirTextForm)
{
    L::selectTable(QStringLiteral("en"));
    // json::parse returns an empty optional on invalid input, hence the ASSERT that follows.
    const std::optional<ordered_json> stored = json::parse(
        R"({"qr": 10, "scans": 500, "at": "2024-05-01T21:30:00Z", "x": null, "r": 2.5, "ok": false, "o": {"k": 1}})");
    ASSERT_TRUE(stored);
    // The expected list below is in the order of the JSON text, so parameters keep member order.
    // valueText prints strings without quotes, null as "null", numbers and booleans as JSON writes
    // them, and objects as compact JSON.
    const TranslationParams params = L::paramsFromJson(*stored);
    ASSERT_EQ(params.size(), 7);
    QStringList texts;
    for (const auto& [name, value] : params)
        texts << name + QLatin1Char('=') + L::valueText(value);
    EXPECT_EQ(texts,
              QStringList({QStringLiteral("qr=10"), QStringLiteral("scans=500"),
                           QStringLiteral("at=2024-05-01T21:30:00Z"), QStringLiteral("x=null"), QStringLiteral("r=2.5"),
                           QStringLiteral("ok=false"), QStringLiteral("o={\"k\":1}")}));
    // Only the members of an object become parameters. An array or a null value yields none.
    EXPECT_TRUE(L::paramsFromJson(ordered_json::array({1, 2})).isEmpty());
    EXPECT_TRUE(L::paramsFromJson(ordered_json()).isEmpty());
}

TEST_F(AppLocalizationsTest, ThemeAndLanguageNames)
{
    L::selectTable(QStringLiteral("en"));
    // Unknown, empty and wrongly cased theme names all give the Blue title, so matching is exact
    // and Blue is the default.
    const std::pair<const char*, const char*> themes[] = {
        {"blue", "Blue"},     {"green", "Green"}, {"orange", "Orange"}, {"purple", "Purple"}, {"red", "Red"},
        {"custom", "Custom"}, {"pink", "Blue"},   {"", "Blue"},         {"Blue", "Blue"},
    };
    for (const auto& [name, shown] : themes)
        EXPECT_EQ(L::getTranslatedThemeName(QLatin1String(name)), QLatin1String(shown)) << name;
    // Any code other than the four known ones, including the empty code, gives the English title.
    const std::pair<const char*, const char*> languages[] = {
        {"ar", "Arabic"}, {"en", "English"}, {"tr", "Turkish"}, {"fr", "French"}, {"de", "English"}, {"", "English"},
    };
    for (const auto& [code, shown] : languages)
        EXPECT_EQ(L::getTranslatedLanguageName(QLatin1String(code)), QLatin1String(shown)) << code;
}

TEST_F(AppLocalizationsTest, EveryNamedAccessorReadsItsOwnKey)
{
    // A table whose text for each key is distinct, so a mix-up of accessor and key shows.
    QHash<QString, QString> marked;
    // Every key that has a named accessor gets a distinct marked text such as "<settings>".
    for (const QString& key : L::namedKeys())
        marked.insert(key, QStringLiteral("<%1>").arg(key));
    L::setTableForTesting(QStringLiteral("en"), marked);
    L::selectTable(QStringLiteral("en"));
// The LUMORA_L10N_NAMED_KEYS list passes each identifier and key pair to CHECK_ACCESSOR, producing
// one check per accessor.
#define CHECK_ACCESSOR(ident, key) EXPECT_EQ(L::ident(), QStringLiteral("<" key ">")) << key;
    LUMORA_L10N_NAMED_KEYS(CHECK_ACCESSOR)
#undef CHECK_ACCESSOR
    EXPECT_EQ(L::delete_(), QStringLiteral("<delete>"));
    const QStringList keys = L::namedKeys();
    // The set and the list have the same size only if no key is listed twice.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
}

TEST_F(AppLocalizationsTest, DelegateSupportsTheFourLanguagesOfAnyCountry)
{
    // Support depends only on the language part of the locale. The country is ignored, so fr_CA
    // and en_GB count like fr_FR and en_US.
    const std::pair<const char*, bool> cases[] = {
        {"fr_FR", true}, {"fr_CA", true}, {"en_US", true},  {"en_GB", true},
        {"ar_SA", true}, {"tr_TR", true}, {"de_DE", false}, {"es_ES", false},
    };
    for (const auto& [name, supported] : cases)
        EXPECT_EQ(AppLocalizationsDelegate::isSupported(QLocale(QLatin1String(name))), supported) << name;
    EXPECT_TRUE(AppLocalizationsDelegate::shouldReload());

    // load selects the table for the locale's language. A German locale ends on English.
    QCoro::waitFor(AppLocalizationsDelegate::load(QLocale(QStringLiteral("tr_TR"))));
    EXPECT_EQ(L::currentTableCode(), QStringLiteral("tr"));
    EXPECT_EQ(L::settings(), QStringLiteral("Ayarlar"));
    QCoro::waitFor(AppLocalizationsDelegate::load(QLocale(QStringLiteral("de_DE"))));
    EXPECT_EQ(L::currentTableCode(), QStringLiteral("en"));
}

// The compiled-in tables, once they are part of the build.
TEST(AppLocalizationsResources, CompiledTablesHoldEveryNamedKey)
{
    // Without the compiled-in resources there is nothing to check, so the test is skipped instead
    // of failing.
    if (!QFile::exists(QStringLiteral(":/i18n/en.json")))
        GTEST_SKIP() << "language tables are not compiled in";
    // This test has no fixture, so it resets the shared state itself. That way the tables come
    // from the compiled resources and not from injected hashes.
    L::resetForTesting();
    for (const char* code : {"en", "fr", "tr", "ar"}) {
        L::selectTable(QLatin1String(code));
        EXPECT_EQ(L::currentTableCode(), QLatin1String(code));
        // A named key whose text equals the key itself is missing from that language's table.
        for (const QString& key : L::namedKeys())
            EXPECT_NE(L::translate(key), key) << code << " lacks " << key.toStdString();
    }
    L::selectTable(QStringLiteral("en"));
    EXPECT_EQ(L::settings(), QStringLiteral("Settings"));
    L::selectTable(QStringLiteral("ar"));
    EXPECT_EQ(L::settings(), QStringLiteral("الإعدادات"));
    // Resetting again keeps the resource tables from leaking into later tests.
    L::resetForTesting();
}

// A count takes the form of its plural class: Arabic has six, French puts
// zero with one, English and Turkish set one apart.
TEST(AppLocalizationsPlurals, EachLanguageChoosesItsPluralClass)
{
    // Worked cases. English and Turkish give form 0 only for a count of ±1, while French also puts
    // 0 in form 0. Arabic chooses among six forms: 0, 1 and 2 have forms of their own; 3..10 give
    // form 3; 11..99 give form 4; 100 and 102 give form 5; and 103 and 111 return to forms 3 and
    // 4, so the choice follows the last two digits.
    const struct {
        const char* code;
        qint64 n;
        int form;
    } cases[] = {
        {"en", 0, 1},  {"en", 1, 0},  {"en", 2, 1},   {"en", -1, 0},  {"tr", 1, 0},   {"tr", 7, 1},   {"fr", 0, 0},
        {"fr", 1, 0},  {"fr", 2, 1},  {"ar", 0, 0},   {"ar", 1, 1},   {"ar", 2, 2},   {"ar", 3, 3},   {"ar", 10, 3},
        {"ar", 11, 4}, {"ar", 99, 4}, {"ar", 100, 5}, {"ar", 102, 5}, {"ar", 103, 3}, {"ar", 111, 4}, {"ar", 1000, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(L::pluralForm(QLatin1String(c.code), c.n), c.form) << c.code << " " << c.n;
}

// The counts of the balance notices and wallet lines as the compiled tables
// write them: one thing in the singular, a count of zero left out.
TEST(AppLocalizationsPlurals, BalanceTextsWriteEachCountInItsFormAndLeaveOutZero)
{
    if (!QFile::exists(QStringLiteral(":/i18n/en.json")))
        GTEST_SKIP() << "language tables are not compiled in";
    const QString purchase = QStringLiteral("tx_reason_purchase");
    const struct {
        const char* code;
        QString key;
        qint64 qr;
        qint64 scans;
        QString expected;
    } cases[] = {
        {"en", purchase, 1, 0, QStringLiteral("Purchased 1 QR code")},
        {"en", purchase, 0, 2, QStringLiteral("Purchased 2 scans")},
        {"en", purchase, 3, 1, QStringLiteral("Purchased 3 QR codes and 1 scan")},
        {"en", purchase, 0, 0, QStringLiteral("Purchased 0 QR codes")},
        {"en", QStringLiteral("tx_reason_delete"), 0, 1, QStringLiteral("Deleted code X9 — 1 scan refunded")},
        {"fr", purchase, 1, 2, QStringLiteral("Achat de 1 code QR et 2 scans")},
        {"fr", purchase, 0, 1, QStringLiteral("Achat de 1 scan")},
        {"tr", purchase, 5, 0, QStringLiteral("5 QR kodu satın alındı")},
        // In Arabic the counts stand isolated in the sentence (FSI … PDI).
        {"ar", purchase, 1, 0, QStringLiteral("شراء: \u2068رمز QR واحد\u2069")},
        {"ar", purchase, 2, 3, QStringLiteral("شراء: \u2068رمزا QR و3 مسحات\u2069")},
        {"ar", purchase, 0, 11, QStringLiteral("شراء: \u206811 مسحة\u2069")},
        {"ar", QStringLiteral("notif_balance_added_body"), 0, 1,
         QStringLiteral("أُضيف إلى محفظتك: \u2068مسحة واحدة\u2069")},
    };
    // The fixture is not used here, so resetting makes the lookups read the compiled tables.
    L::resetForTesting();
    for (const auto& c : cases) {
        L::selectTable(QLatin1String(c.code));
        // "code" is used only by the delete reason; purchase texts ignore it.
        const TranslationParams params = {{QStringLiteral("code"), QStringLiteral("X9")},
                                          {QStringLiteral("qr"), c.qr},
                                          {QStringLiteral("scans"), c.scans}};
        EXPECT_EQ(L::translateTxReason(c.key, params), c.expected) << c.code << " " << c.qr << "/" << c.scans;
    }
    // A count whose parameter is missing leaves its placeholder as it stands.
    L::selectTable(QStringLiteral("en"));
    EXPECT_EQ(L::translateParams(purchase, {{QStringLiteral("qr"), 1}}), L::translate(purchase));
    // Reset so the compiled tables and the final English selection do not reach later tests.
    L::resetForTesting();
}

} // namespace

} // namespace lumora_test_unit_foundation_app_localizations_test
