// The console's "admin_ads" and "admin_templates": house ads with their icon
// files, site settings and ready-made templates, as the public REST reads
// then serve them.
#include "console_fixture.h"
#include "request_limits.h"

#include <QDir>
#include <QFile>

namespace lumora_test_backend_console_content_test {

namespace {

// Tests the console actions for house ads, site settings and ready-made templates, then checks
// their effect through the public REST reads and the media folder. The fixture's helpers turn
// bytes into base64 for icon uploads, map a served media URL back to its file, count the icon
// files on disk, and run the same filtered, ordered reads a public client would. Each test goes
// through the ads() or templates() console calls as a caller with given rights, then reads back
// through getUrl, get or the database. Refused saves must leave no row, no media record and no
// file behind. The suite runs once for SQLite and once for Postgres.
class ConsoleContent : public ConsoleTest {
protected:
    static std::string base64(const QByteArray& bytes) { return bytes.toBase64().toStdString(); }

    // The file behind a media URL of this server.
    QString fileOf(const std::string& url) const
    {
        const QString text = qstr(url);
        return mediaDir() + text.mid(text.indexOf(QStringLiteral("/media/")) + 6);
    }

    qint64 iconFilesOnDisk() const
    {
        // Counts only the files in the ad-icons folder, so leftover or removed icons show up as a
        // change in this number.
        return QDir(mediaDir() + QStringLiteral("/ad-icons")).entryList(QDir::Files).size();
    }

    Json publicAds()
    {
        // The same filter and order a public client uses: active ads only, by sort order and then
        // by creation time.
        return get(QStringLiteral("/rest/v1/admin_ads?active=eq.true&order=sort_order.asc,created_at.asc&select=*"))
            .json();
    }
    Json publishedTemplates()
    {
        return get(QStringLiteral(
                       "/rest/v1/ready_templates?published=eq.true&order=sort_order.asc,created_at.asc&select=*"))
            .json();
    }
};

TEST_P(ConsoleContent, HouseAdIconsAreServedAndReplacedFilesRemoved)
{
    const QByteArray enIcon = png(16, 16);
    const QByteArray arIcon = png(24, 24);
    // English and Arabic get icons, but French has empty text and no icon. The ad is saved
    // inactive.
    const Json created = ads("save", op("none"),
                             Json{{"content",
                                   Json{{"en", Json{{"text", "Visit"}, {"link", "https://shop.example"}}},
                                        {"ar", Json{{"text", "زورونا"}}},
                                        {"fr", Json{{"text", ""}}}}},
                                  {"icons", Json{{"en", base64(enIcon)}, {"ar", base64(arIcon)}}},
                                  {"sort_order", 2},
                                  {"active", false}});
    ASSERT_EQ(verdict(created), "success") << created.dump();
    const Json ad = created["ad"];
    const std::string id = ad["id"].get<std::string>();
    EXPECT_EQ(ad["active"], false);
    EXPECT_EQ(ad["sort_order"], 2);
    // Keys as sent, the icon URLs added to their languages.
    EXPECT_EQ(ad["content"]["en"]["text"], "Visit");
    // A language with no icon keeps exactly the keys that were sent, with no icon key added.
    EXPECT_EQ(ad["content"]["fr"], (Json{{"text", ""}}));
    const std::string enUrl = ad["content"]["en"]["icon"].get<std::string>();
    const std::string arUrl = ad["content"]["ar"]["icon"].get<std::string>();
    EXPECT_EQ(getUrl(qstr(enUrl)).body, enIcon);
    EXPECT_EQ(getUrl(qstr(arUrl)).body, arIcon);
    EXPECT_EQ(ads("list", op("none"))["ads"], Json::array({ad}));
    EXPECT_EQ(publicAds(), Json::array()) << "new ads start inactive";

    // The console sends the stored content back with a new English icon.
    Json content = ad["content"];
    content["en"]["text"] = "Visit now";
    const QByteArray newIcon = png(32, 32);
    const Json updated = ads("save", op("none"),
                             Json{{"id", id},
                                  {"content", content},
                                  {"icons", Json{{"en", base64(newIcon)}}},
                                  {"sort_order", 1},
                                  {"active", false}});
    ASSERT_EQ(verdict(updated), "success") << updated.dump();
    EXPECT_EQ(updated["ad"]["id"], id);
    // An update keeps the ad's id and its creation time.
    EXPECT_EQ(updated["ad"]["created_at"], ad["created_at"]);
    EXPECT_EQ(updated["ad"]["content"]["en"]["text"], "Visit now");
    const std::string newUrl = updated["ad"]["content"]["en"]["icon"].get<std::string>();
    EXPECT_NE(newUrl, enUrl);
    EXPECT_EQ(getUrl(qstr(newUrl)).body, newIcon);
    EXPECT_EQ(getUrl(qstr(enUrl)).status, 404) << "the replaced icon is no longer served";
    EXPECT_FALSE(QFile::exists(fileOf(enUrl)));
    EXPECT_EQ(getUrl(qstr(arUrl)).status, 200) << "the kept icon stays";
    // Two files remain, the new English icon and the untouched Arabic one; the replaced file is
    // gone from disk as well as from the server.
    EXPECT_EQ(iconFilesOnDisk(), 2);

    // Switched on, the ad reaches the public read.
    EXPECT_EQ(verdict(ads("toggle", op("none"), Json{{"id", std::stoll(id)}, {"active", true}})), "success");
    const Json published = publicAds();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0]["id"], id);
    EXPECT_EQ(published[0]["content"], updated["ad"]["content"]);

    EXPECT_EQ(verdict(ads("delete", op("none"), Json{{"id", id}})), "success");
    EXPECT_EQ(getUrl(qstr(newUrl)).status, 404);
    EXPECT_EQ(getUrl(qstr(arUrl)).status, 404);
    // Deleting the ad removes every icon file it had.
    EXPECT_EQ(iconFilesOnDisk(), 0);
    EXPECT_EQ(ads("list", op("none"))["ads"], Json::array());
    EXPECT_EQ(publicAds(), Json::array());

    // After the delete, every action on the old id answers not_found, not success.
    for (const char* action : {"delete", "toggle", "save"}) {
        const Json reply =
            ads(action, op("none"), Json{{"id", id}, {"active", true}, {"content", Json::object()}, {"sort_order", 0}});
        EXPECT_EQ(verdict(reply), "not_found") << action;
    }
}

TEST_P(ConsoleContent, HouseAdSavesRefuseBadContentAndIconsAndKeepNoFile)
{
    // Past the 2 MB icon bound, and still within the bound of a text while the
    // body is read (a larger text is refused there: see the hardening tests).
    QByteArray big = png();
    // Pads a small PNG with zeros to exactly 2 MB plus one byte, one byte past the icon bound.
    big.append(QByteArray(2 * 1024 * 1024 + 1 - big.size(), '\0'));
    // A single icon at 4096 pixels is within bounds, but three of them in one save are refused,
    // while 4097 pixels is refused on its own.
    const std::string fullSize = base64(png(4096, 4096));
    Json seventeen = Json::object();
    // Seventeen language keys are one more than an ad may carry icons for, which is a request
    // error, not an image error.
    for (int i = 0; i < 17; ++i)
        seventeen["l" + std::to_string(i)] = base64(png());
    struct Case {
        const char* name;
        Json extra;
        const char* answer;
    };
    const std::vector<Case> cases{
        {"a number as text", Json{{"content", Json{{"en", Json{{"text", 5}}}}}}, "invalid_request"},
        {"a list as a language", Json{{"content", Json{{"en", Json::array({"x"})}}}}, "invalid_request"},
        {"a NUL in a link", Json{{"content", Json{{"en", Json{{"link", std::string("a\0b", 3)}}}}}}, "invalid_request"},
        {"a text too long", Json{{"content", Json{{"en", Json{{"text", std::string(8001, 't')}}}}}}, "invalid_request"},
        {"an order below the bound", Json{{"sort_order", -limits::kMaxSortOrder - 1}}, "invalid_request"},
        {"an order beyond the bound", Json{{"sort_order", limits::kMaxSortOrder + 1}}, "invalid_request"},
        {"an icon of 2 MB and a byte", Json{{"icons", Json{{"en", base64(big)}}}}, "invalid_image"},
        {"text as an icon", Json{{"icons", Json{{"en", base64("hello, not a picture")}}}}, "invalid_image"},
        {"an icon that is no base64", Json{{"icons", Json{{"en", "@@@"}}}}, "invalid_image"},
        // Sizes are read from the headers before anything is decoded.
        {"an icon wider than 4096 pixels", Json{{"icons", Json{{"en", base64(png(4097, 1))}}}}, "invalid_image"},
        {"three full-size icons", Json{{"icons", Json{{"en", fullSize}, {"ar", fullSize}, {"fr", fullSize}}}},
         "invalid_image"},
        {"17 icons", Json{{"icons", seventeen}}, "invalid_request"},
        // A good icon beside a bad one is not kept either.
        {"a good and a bad icon", Json{{"icons", Json{{"en", base64(png())}, {"ar", base64("GIF89a-but-not")}}}},
         "invalid_image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a valid body and overrides only the keys the case sets, so each case tests
        // one fault.
        Json body{{"content", Json{{"en", Json{{"text", "x"}}}}}, {"sort_order", 0}, {"active", true}};
        for (const auto& [key, value] : c.extra.items())
            body[key] = value;
        EXPECT_EQ(verdict(ads("save", op("none"), body)), c.answer);
    }
    // After all the refusals there is no ad, no ad-icons media row and no icon file, even for the
    // case that had one good icon.
    EXPECT_EQ(ads("list", op("none"))["ads"], Json::array());
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM media WHERE bucket = 'ad-icons'")), 0);
    EXPECT_EQ(iconFilesOnDisk(), 0);
}

TEST_P(ConsoleContent, SiteSettingsAreCheckedAndTheSwitchClosesSignIn)
{
    const auto set = [&](const char* key, const std::string& value) {
        return verdict(ads("set_setting", op("none"), Json{{"key", key}, {"value", value}}));
    };
    // A key is refused if it has a space or uppercase letters, or is empty. The three JSON
    // settings refuse text that does not parse.
    EXPECT_EQ(set("Web Ads", "{}"), "invalid_key");
    EXPECT_EQ(set("", "{}"), "invalid_key");
    for (const char* key : {"pro_section", "web_ads", "web_site"})
        EXPECT_EQ(set(key, "{not json"), "invalid_value") << key;

    // The welcome gift credits every new organisation: it is written with the
    // balance right only, and only with amounts one operation may credit.
    const auto gift = [&](const ConsoleCaller& who, const std::string& value) {
        return verdict(ads("set_setting", who, Json{{"key", "welcome_gift"}, {"value", value}}));
    };
    const auto storedGift = [&] {
        return get(QStringLiteral("/rest/v1/app_settings?key=eq.welcome_gift&select=value")).json()[0]["value"];
    };
    const Json before = storedGift();
    // The gift can be written only by a caller with the balance right; callers with no rights or
    // only the contact right are forbidden.
    EXPECT_EQ(gift(op("none"), R"({"qr":1,"scans":1})"), "forbidden");
    EXPECT_EQ(gift(op("contact"), R"({"qr":1,"scans":1})"), "forbidden");
    EXPECT_EQ(gift(op("balance"), "{not json"), "invalid_value");
    // qr may be at most 1,000,000 and scans at most 100,000,000. Both must be there and must be
    // whole, non-negative numbers in an object; anything else is invalid_amount.
    for (const char* value : {R"({"qr":1000001,"scans":0})", R"({"qr":0,"scans":100000001})", R"({"qr":-1,"scans":5})",
                              R"({"qr":2.5,"scans":5})", R"({"qr":"5","scans":5})", R"({"qr":5})", "[5,5]", "null"})
        EXPECT_EQ(gift(op("balance"), value), "invalid_amount") << value;
    // The command line enforces the same bound on the gift, so an operator cannot get past it
    // there.
    EXPECT_NE(admin({QStringLiteral("--set-setting"), QStringLiteral("welcome_gift"),
                     QStringLiteral(R"({"qr":1000001,"scans":0})")}),
              0);
    EXPECT_EQ(storedGift(), before) << "a refused gift is never stored";
    // The upper bounds themselves are accepted, and a new organisation's wallet is credited with
    // exactly those amounts.
    EXPECT_EQ(gift(op("balance"), R"({"qr":1000000,"scans":100000000})"), "success");
    const OrgSession welcomed = createOrg(QStringLiteral("Welcomed"), QStringLiteral("welcomed-owner"));
    EXPECT_EQ(wallet(welcomed), (WalletFigures{1000000, 100000000}));
    // A value of 8001 characters is refused as a request error before any check on the key's own
    // rules.
    EXPECT_EQ(set("lumorapro_resolver_url", std::string(8001, 'u')), "invalid_request");
    EXPECT_EQ(set("web_site", R"({"enabled":true,"message":"Back soon"})"), "success");
    EXPECT_EQ(set("lumorapro_resolver_url", "https://r.example/q/"), "success");
    const Json site = get(QStringLiteral("/rest/v1/app_settings?key=eq.web_site&select=value")).json();
    EXPECT_EQ(site, (Json::array({Json{{"value", R"({"enabled":true,"message":"Back soon"})"}}})));
    EXPECT_EQ(
        get(QStringLiteral("/rest/v1/app_settings?key=eq.lumorapro_resolver_url&select=value")).json()[0]["value"],
        "https://r.example/q/");

    // Closing the section refuses the next ordinary sign-in at once; the
    // operators keep their console and reopen it there.
    EXPECT_EQ(set("pro_section", R"({"enabled":false})"), "success");
    // The shop and devOrg organisations come from the fixture. While the section is closed, only
    // the developer organisation can still sign in, and it reaches the console.
    EXPECT_EQ(verdict(signIn(shop.code, shop.device, QStringLiteral("pw-shop"))), "pro_closed");
    EXPECT_EQ(verdict(signIn(devOrg.code, devOrg.device, QStringLiteral("pw-dev"))), "admin_login");
    EXPECT_EQ(set("pro_section", R"({"enabled":true})"), "success");
    EXPECT_EQ(verdict(signIn(shop.code, shop.device, QStringLiteral("pw-shop"))), "admin_login");
}

TEST_P(ConsoleContent, ReadyTemplatesDropDeviceImagesKeepKeyOrderAndPublish)
{
    // A template as the console sends it: its own key order, and image
    // handles naming files of the operator's device.
    const Json design = parseJson(R"({"id":"tpl-1","name":"Sunset","description":"d","styleOptions":{"z":1,"a":2},)"
                                  R"("backgroundImagePath":"C:/Users/op/bg.png","previewImagePath":"/home/op/p.png",)"
                                  R"("centerIconPath":"/home/op/c.png","createdAt":"2025-01-01T00:00:00.000",)"
                                  R"("isFavorite":false,"type":"custom","qrX":0.5})");
    // Builds a valid save body, with any extra keys overriding it, so each call can change one
    // field.
    const auto save = [&](Json extra) {
        Json body{{"name", R"({"en":"Sunset","ar":"غروب"})"},
                  {"template", design},
                  {"builtin_icon", nullptr},
                  {"sort_order", 1},
                  {"published", false}};
        for (const auto& [key, value] : extra.items())
            body[key] = value;
        return templates("save", op("none"), body);
    };
    const Json saved = save(Json::object());
    ASSERT_EQ(verdict(saved), "success") << saved.dump();
    const Json row = saved["template"];
    Json expectedDesign = design;
    for (const char* key : {"backgroundImagePath", "previewImagePath", "centerIconPath"})
        expectedDesign[key] = nullptr;
    // Compares the serialised text, not the values, so key order counts; the three image paths
    // come back null and every other field is unchanged.
    EXPECT_EQ(row["template"].dump(), expectedDesign.dump()) << "handles nulled, key order kept";
    EXPECT_TRUE(row["builtin_icon"].is_null());
    EXPECT_EQ(row["published"], false);
    const std::string id = row["id"].get<std::string>();
    EXPECT_EQ(templates("list", op("none"))["templates"], Json::array({row}));
    EXPECT_EQ(publishedTemplates(), Json::array());

    EXPECT_EQ(verdict(templates("publish", op("none"), Json{{"id", id}, {"published", true}})), "success");
    const Json published = publishedTemplates();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0]["template"].dump(), expectedDesign.dump());

    // An update replaces the row and keeps its id and creation time.
    const Json updated =
        save(Json{{"id", id}, {"builtin_icon", "brand:url+logo"}, {"sort_order", 4}, {"published", true}});
    ASSERT_EQ(verdict(updated), "success");
    EXPECT_EQ(updated["template"]["id"], id);
    EXPECT_EQ(updated["template"]["created_at"], row["created_at"]);
    EXPECT_EQ(updated["template"]["builtin_icon"], "brand:url+logo");
    EXPECT_EQ(updated["template"]["sort_order"], 4);
    EXPECT_EQ(publishedTemplates()[0]["builtin_icon"], "brand:url+logo");

    // A name of per-language names may fill 1,000 characters; orders may be negative.
    const std::string longName = R"({"en":")" + std::string(991, 'n') + R"("})";
    const Json renamed = save(Json{{"id", id}, {"name", longName}, {"sort_order", -5}});
    ASSERT_EQ(verdict(renamed), "success") << renamed.dump().substr(0, 200);
    EXPECT_EQ(renamed["template"]["name"], longName);
    EXPECT_EQ(renamed["template"]["sort_order"], -5);

    Json huge = design;
    huge["description"] = std::string(64 * 1024, 'd');
    // A 64 KiB description, a 65-character icon name, an order below the bound, a 1001-character
    // name and a NUL in the name or design are all request errors.
    for (const Json& bad :
         {Json{{"template", huge}}, Json{{"builtin_icon", std::string(65, 'b')}},
          Json{{"sort_order", -limits::kMaxSortOrder - 1}}, Json{{"name", std::string(1001, 'n')}},
          Json{{"name", std::string("a\0b", 3)}}, Json{{"template", Json{{"description", std::string("x\0y", 3)}}}}}) {
        EXPECT_EQ(verdict(save(bad)), "invalid_request") << bad.dump().substr(0, 80);
    }
    // Update, publish and delete of an unknown id answer not_found, whether the id is given as
    // text or as a number.
    EXPECT_EQ(verdict(save(Json{{"id", "12345"}})), "not_found");
    EXPECT_EQ(verdict(templates("publish", op("none"), Json{{"id", "12345"}, {"published", true}})), "not_found");
    EXPECT_EQ(verdict(templates("delete", op("none"), Json{{"id", 12345}})), "not_found");
    EXPECT_EQ(templates("list", op("none"))["templates"].size(), 1u) << "refusals change nothing";

    EXPECT_EQ(verdict(templates("delete", op("none"), Json{{"id", id}})), "success");
    EXPECT_EQ(templates("list", op("none"))["templates"], Json::array());
    EXPECT_EQ(publishedTemplates(), Json::array());
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Drivers, ConsoleContent, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);

} // namespace lumora_test_backend_console_content_test
