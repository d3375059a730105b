// The site settings' and contact settings' plain rules: how a setting value
// is read and written, how a per-language text fills four fields and is
// stored again, where a variable goes, and what a setting read answers.
#include <gtest/gtest.h>

#include "config/backend_config.h"
#include "models/wallet_models.h"
#include "screens/console/contact_settings_page.h"
#include "screens/console/dev_general_settings_tab.h"
#include "screens/console/web_ads_panel.h"
#include "services/backend/admin_ads_service.h"
#include "support/backend_client_test.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"

namespace lumora_test_unit_console_consolesite_settings_rules_test {

namespace {

using Reply = TestHttpServer::Reply;
using Texts = ContactSettingsPage::LangTexts;

// Arguments follow the LangTexts field order: Arabic, English, French, Turkish.
Texts texts(const char* ar, const char* en, const char* fr, const char* tr)
{
    return {QString::fromUtf8(ar), QString::fromUtf8(en), QString::fromUtf8(fr), QString::fromUtf8(tr)};
}

} // namespace

TEST(ConsoleSiteLangTexts, StoredFormsFillFourFieldsAndFieldsStoreBack)
{
    struct Case {
        const char* stored;
        Texts fields;
    };
    // Empty gives four empty fields, and plain text fills all four; a JSON map fills only the
    // languages it names, and "_default" fills all four only when it is the sole entry.
    const Case reads[] = {
        {"", texts("", "", "", "")},
        {"Write to us", texts("Write to us", "Write to us", "Write to us", "Write to us")},
        {R"({"en":"Hello","fr":"Bonjour"})", texts("", "Hello", "Bonjour", "")},
        {R"({"_default":"Any"})", texts("Any", "Any", "Any", "Any")},
        // "_default" among other entries fills nothing of its own.
        {R"({"_default":"Any","tr":"Merhaba"})", texts("", "", "", "Merhaba")},
    };
    for (const Case& c : reads)
        EXPECT_EQ(ContactSettingsPage::fillLangTexts(ContactSettings::parseLangMap(QString::fromUtf8(c.stored))),
                  c.fields)
            << c.stored;

    // Each field is trimmed first; all blank gives the empty string, exactly one text is stored as
    // plain text, and two or more make a JSON object in ar, en, fr, tr order.
    const std::pair<Texts, const char*> writes[] = {
        {texts("", " ", "", "\n"), ""},
        {texts("", "  only English ", "", ""), "only English"},
        {texts("عربي", "", "", "Türkçe"), R"({"ar":"عربي","tr":"Türkçe"})"},
        {texts(" a ", "b", "c", "d"), R"({"ar":"a","en":"b","fr":"c","tr":"d"})"},
    };
    for (const auto& [fields, stored] : writes)
        EXPECT_EQ(ContactSettingsPage::buildLangJson(fields), QString::fromUtf8(stored)) << stored;

    // A text saved for one language comes back in all four.
    const QString one = ContactSettingsPage::buildLangJson(texts("", "Hi", "", ""));
    EXPECT_EQ(ContactSettingsPage::fillLangTexts(ContactSettings::parseLangMap(one)), texts("Hi", "Hi", "Hi", "Hi"));
}

// Every built-in template in every language must be non-empty, contain *NAME* and hold no real
// line feed (0x0a).
TEST(ConsoleSiteLangTexts, BuiltInTemplatesCoverEveryTemplateAndLanguage)
{
    for (const QString& key : ContactSettingsPage::templateKeys())
        for (const QString& lang : ContactSettingsPage::languages()) {
            const QString text = ContactSettingsPage::defaultTemplate(key, lang);
            EXPECT_FALSE(text.isEmpty()) << key.toStdString() << lang.toStdString();
            // Line breaks stay the stored pair backslash-n.
            EXPECT_FALSE(text.contains(QLatin1Char(0x0a))) << key.toStdString() << lang.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("*NAME*"))) << key.toStdString() << lang.toStdString();
        }
    // The Arabic recovery e-mail names the account in Arabic letters only.
    const QString body = ContactSettingsPage::defaultTemplate("recovery_email_body", "ar");
    EXPECT_TRUE(body.contains(QString::fromUtf8("\\nاسم الحساب: *NAME*"))) << body.toStdString();
    // Before *NAME* the Arabic body may hold no ASCII letter other than 'n', which each
    // backslash-n pair contains.
    for (QChar c : body.section(QStringLiteral("*NAME*"), 0, 0))
        EXPECT_FALSE(c.isLetter() && c.unicode() < 0x80 && c != QLatin1Char('n')) << body.toStdString();
}

TEST(ConsoleSiteInsertVar, TokenReplacesTheSelectionOrGoesAtTheCursor)
{
    struct Case {
        const char* text;
        std::optional<int> start, end;
        const char* result;
        int cursor;
    };
    // Trace "ab" with 40..50: both ends clamp to length 2, so the token is appended and the cursor
    // lands at 2 + 6 = 8; a backward selection from 11 to 6 is swapped and replaces "world".
    const Case cases[] = {
        {"Hello ", std::nullopt, std::nullopt, "Hello *NAME*", 12}, // never focused: at the end
        {"Hello world", 6, 6, "Hello *NAME*world", 12},
        {"Hello world", 6, 11, "Hello *NAME*", 12},
        {"Hello world", 11, 6, "Hello *NAME*", 12}, // a selection made backwards
        {"", 0, 0, "*NAME*", 6},
        {"ab", 40, 50, "ab*NAME*", 8}, // out of range: clamped to the end
    };
    for (const Case& c : cases) {
        int cursor = -1;
        EXPECT_EQ(ContactSettingsPage::insertVar(QString::fromUtf8(c.text), c.start, c.end, QStringLiteral("*NAME*"),
                                                 &cursor),
                  QString::fromUtf8(c.result))
            << c.text;
        EXPECT_EQ(cursor, c.cursor) << c.text;
    }
}

TEST(ConsoleSiteWebRules, ReadRulesAndWrittenValues)
{
    using Flags = WebAdsPanel::AdsFlags;
    // Flags run master, bottom, sides. All default to true, and only a real boolean overrides one;
    // text, numbers, null, a non-object or broken JSON leave the defaults.
    const std::pair<const char*, Flags> ads[] = {
        {R"({"master":false})", {false, true, true}},
        {R"({"master":"no","bottom":0,"sides":null})", {true, true, true}},
        {R"({"master":true,"bottom":false,"sides":false})", {true, false, false}},
        {"not json", {true, true, true}},
        {"[false]", {true, true, true}},
        {"", {true, true, true}},
    };
    for (const auto& [value, flags] : ads)
        EXPECT_EQ(WebAdsPanel::readAds(QString::fromUtf8(value)), flags) << value;

    using Site = WebAdsPanel::SiteState;
    // Only a real false disables the site; a number under message becomes its text, and missing or
    // unreadable input gives enabled with an empty message.
    const std::pair<const char*, Site> sites[] = {
        {R"({"enabled":false,"message":"Back soon"})", {false, "Back soon"}},
        {R"({"enabled":"false","message":5})", {true, "5"}},
        {R"({"enabled":false})", {false, ""}},
        {"", {true, ""}},
        {"{", {true, ""}},
    };
    for (const auto& [value, site] : sites)
        EXPECT_EQ(WebAdsPanel::readSite(QString::fromUtf8(value)), site) << value;

    EXPECT_EQ(WebAdsPanel::adsValue({false, true, true}),
              QStringLiteral(R"({"master":false,"bottom":true,"sides":true})"));
    // The message is trimmed, so whitespace alone is stored as "".
    EXPECT_EQ(WebAdsPanel::siteValue(false, QStringLiteral("  \n ")),
              QStringLiteral(R"({"enabled":false,"message":""})"));
    EXPECT_EQ(WebAdsPanel::siteValue(true, QStringLiteral(" Soon ")),
              QStringLiteral(R"({"enabled":true,"message":"Soon"})"));
}

TEST(ConsoleSiteGiftRules, StoredGiftAndTypedFields)
{
    using Gift = DevGeneralSettingsTab::Gift;
    // Defaults are qr 1 and scans 10, each replaced only by a whole number or integer text; a bad
    // value reverts just its own field (scans "x" gives 10), zeros are kept, and a non-object
    // gives both defaults.
    const std::pair<const char*, Gift> stored[] = {
        {R"({"qr":"5","scans":20})", {5, 20}},
        {R"({"qr":2.5})", {1, 10}},
        {R"({"qr":3,"scans":"x"})", {3, 10}},
        {R"({"qr":0,"scans":0})", {0, 0}},
        {"", {1, 10}},
        {"[3,7]", {1, 10}},
        {"nonsense", {1, 10}},
    };
    for (const auto& [value, gift] : stored) {
        const Gift read = DevGeneralSettingsTab::readGift(QString::fromUtf8(value));
        EXPECT_EQ(read.qr, gift.qr) << value;
        EXPECT_EQ(read.scans, gift.scans) << value;
    }

    // Only non-negative whole numbers are accepted after trimming; blank, negative and decimal
    // text give nullopt.
    const std::pair<const char*, std::optional<qint64>> fields[] = {
        {"0", 0}, {" 12 ", 12}, {"", std::nullopt}, {"  ", std::nullopt}, {"-1", std::nullopt}, {"2.5", std::nullopt},
    };
    for (const auto& [text, value] : fields)
        EXPECT_EQ(DevGeneralSettingsTab::parseGiftField(QString::fromUtf8(text)), value) << text;

    EXPECT_EQ(DevGeneralSettingsTab::giftValue(0, 0), QStringLiteral(R"({"qr":0,"scans":0})"));
    EXPECT_FALSE(DevGeneralSettingsTab::readSectionOpen(QStringLiteral(R"({"enabled":false})")));
    // Only a real boolean false closes the section, so the text "false" leaves it open.
    EXPECT_TRUE(DevGeneralSettingsTab::readSectionOpen(QStringLiteral(R"({"enabled":"false"})")));
}

class ConsoleSiteReadSetting : public BackendClientTest {
protected:
    // Waits on the service call against the test server the fixture provides.
    std::optional<QString> read(const QString& key) { return waitForTask(AdminAdsService::readSetting(key)); }
};

TEST_F(ConsoleSiteReadSetting, FailureIsNullAndAnEmptyRowIsRead)
{
    struct Case {
        const char* name;
        Reply reply;
        std::optional<QString> expected;
    };
    // An HTTP error, a non-array or non-JSON reply gives nullopt; an empty array gives an empty,
    // non-null string; a text value comes back as it is and an object value as compact JSON.
    const Case cases[] = {
        {"server error", Reply::json(ordered_json::array({{{"value", "{}"}}}), 500), std::nullopt},
        {"not an array", Reply::json({{"value", "{}"}}), std::nullopt},
        {"not JSON", Reply::text("<html>"), std::nullopt},
        {"no row", Reply::json(ordered_json::array()), QString()},
        {"text value", Reply::json(ordered_json::array({{{"value", R"({"master":false})"}}})),
         QStringLiteral(R"({"master":false})")},
        {"object value", Reply::json(ordered_json::array({{{"value", {{"qr", 3}}}}})), QStringLiteral(R"({"qr":3})")},
    };
    for (const Case& c : cases) {
        // Each call consumes one queued reply, so the same reply is queued again before
        // getSetting, which answers the empty string where readSetting answers nullopt.
        server.enqueue("/rest/v1/app_settings", c.reply);
        EXPECT_EQ(read(QStringLiteral("web_ads")), c.expected) << c.name;
        server.enqueue("/rest/v1/app_settings", c.reply);
        EXPECT_EQ(waitForTask(AdminAdsService::getSetting(QStringLiteral("web_ads"))), c.expected.value_or(QString()))
            << c.name;
    }
    // The query filters on the key and asks for the value column only.
    EXPECT_EQ(server.lastRequest().query, QStringLiteral("key=eq.web_ads&select=value"));
}

TEST_F(ConsoleSiteReadSetting, NoServerIsAFailure)
{
    // A port nothing listens on: the request fails without a reply.
    BackendConfig config = BackendConfig::current();
    // Port 1 on the loopback address, so the request fails with no HTTP reply, and readSetting
    // answers nullopt.
    config.baseUrl = QStringLiteral("http://127.0.0.1:1");
    BackendConfig::setCurrent(config);
    EXPECT_EQ(read(QStringLiteral("pro_section")), std::nullopt);
}

} // namespace lumora_test_unit_console_consolesite_settings_rules_test
