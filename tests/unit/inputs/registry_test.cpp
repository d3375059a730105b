/*
 * Tests the QR type registry returned by QRTypes::getAvailableTypes. It must hold 39 entries in
 * menu order, split into own, business and social groups, each with a builder and a case-sensitive
 * id. Each title key must appear in every bundled language table, and each icon must be a glyph
 * its font contains. Titles are read when asked for, so they follow AppLocalizations::selectTable.
 * The fixture resets the global table to English before and after each test, so that a language
 * switch cannot leak into later tests.
 */
#include <QFile>
#include <QFontMetrics>
#include <QRawFont>
#include <gtest/gtest.h>

#include <set>

#include "app/startup.h"
#include "core/app_localizations.h"
#include "core/brand_icons.h"
#include "core/json.h"
#include "core/material_icon.h"
#include "screens/create/types/qr_types.h"

namespace lumora_test_unit_inputs_registry_test {

namespace {

// The menu order the registry must return. The first nine entries are own types, the next four
// business types, and the rest social types.
const QStringList kExpectedIds = {
    "text",     "url",          "email",        "phone",   "sms",     "wifi",     "contact",    "location",
    "event",    "googleReview", "whatsappShop", "payment", "wallet",  "whatsapp", "telegram",   "instagram",
    "facebook", "snapchat",     "tiktok",       "x",       "youtube", "linkedin", "pinterest",  "spotify",
    "reddit",   "discord",      "twitch",       "threads", "paypal",  "github",   "soundcloud", "vimeo",
    "behance",  "dribbble",     "medium",       "tumblr",  "line",    "signal",   "app",
};

QStringList idsOf(const QList<QRTypeInfo>& types)
{
    QStringList ids;
    for (const QRTypeInfo& t : types)
        ids << t.id;
    return ids;
}

// Returns a pointer into the given list. It is valid only while that list lives unchanged.
const QRTypeInfo* find(const QList<QRTypeInfo>& types, const QString& id)
{
    for (const QRTypeInfo& t : types)
        if (t.id == id)
            return &t;
    return nullptr;
}

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { AppLocalizations::selectTable(QStringLiteral("en")); }
    void TearDown() override { AppLocalizations::selectTable(QStringLiteral("en")); }
};

TEST_F(RegistryTest, ListsTheThirtyNineTypesInMenuOrderWithTheirGroups)
{
    const QList<QRTypeInfo> types = QRTypes::getAvailableTypes();
    ASSERT_EQ(types.size(), QRTypes::kCount);
    EXPECT_EQ(idsOf(types), kExpectedIds);
    const QStringList ids = idsOf(types);
    // Turning the ids into a set shows that all 39 are distinct.
    EXPECT_EQ(std::set<QString>(ids.begin(), ids.end()).size(), size_t(39));
    for (int i = 0; i < types.size(); ++i) {
        // Indexes 0 to 8 are own types, 9 to 12 (googleReview to wallet) are business types, and
        // 13 onwards are social types.
        const QRTypeGroup expected = i < 9 ? QRTypeGroup::own : i < 13 ? QRTypeGroup::business : QRTypeGroup::social;
        EXPECT_EQ(types[i].group, expected) << types[i].id.toStdString();
        EXPECT_TRUE(bool(types[i].builder)) << types[i].id.toStdString();
    }
}

TEST_F(RegistryTest, EveryCallMakesAFreshListWithEqualContents)
{
    QList<QRTypeInfo> first = QRTypes::getAvailableTypes();
    const QList<QRTypeInfo> second = QRTypes::getAvailableTypes();
    EXPECT_EQ(idsOf(first), idsOf(second));
    // Changing one copy must not reach later calls or the other copy, so each call returns its own
    // list.
    first.removeFirst();
    first[0].id = QStringLiteral("changed");
    EXPECT_EQ(idsOf(QRTypes::getAvailableTypes()), kExpectedIds);
    EXPECT_EQ(idsOf(second), kExpectedIds);
}

TEST_F(RegistryTest, LookupByIdIsExactAndCaseSensitive)
{
    const QList<QRTypeInfo> types = QRTypes::getAvailableTypes();
    ASSERT_NE(find(types, QStringLiteral("googleReview")), nullptr);
    EXPECT_EQ(find(types, QStringLiteral("googleReview"))->titleKey, QStringLiteral("qrTypeGoogleReview"));
    // Lookup is exact, so a different case or a leading space finds nothing.
    EXPECT_EQ(find(types, QStringLiteral("googlereview")), nullptr);
    EXPECT_EQ(find(types, QStringLiteral("URL")), nullptr);
    EXPECT_EQ(find(types, QStringLiteral(" url")), nullptr);
}

TEST_F(RegistryTest, TitlesComeFromTheirKeysInTheCurrentLanguage)
{
    const QList<QRTypeInfo> types = QRTypes::getAvailableTypes();
    const std::vector<std::pair<QString, QString>> english = {
        {"text", "Text"},
        {"url", "URL"},
        {"email", "Email"},
        {"wifi", "WiFi"},
        {"contact", "Contact"},
        {"googleReview", "Google review"},
        {"whatsappShop", "WhatsApp catalogue"},
        {"payment", "Payment link"},
        {"wallet", "Digital wallet"},
        {"x", "X (Twitter)"},
        {"line", "LINE"},
        {"app", "App link"},
    };
    for (const auto& [id, title] : english) {
        const QRTypeInfo* t = find(types, id);
        ASSERT_NE(t, nullptr) << id.toStdString();
        EXPECT_EQ(t->title(), title) << id.toStdString();
    }
    // The same entry read after a switch of language gives the new language's text.
    const QRTypeInfo* wifi = find(types, QStringLiteral("wifi"));
    const QRTypeInfo* email = find(types, QStringLiteral("email"));
    AppLocalizations::selectTable(QStringLiteral("ar"));
    EXPECT_NE(email->title(), QStringLiteral("Email"));
    EXPECT_EQ(email->title(), AppLocalizations::translate(QStringLiteral("qrTypeEmailTitle")));
    EXPECT_EQ(wifi->title(), AppLocalizations::translate(QStringLiteral("qrTypeWifiTitle")));
    AppLocalizations::selectTable(QStringLiteral("fr"));
    EXPECT_EQ(email->title(), AppLocalizations::translate(QStringLiteral("qrTypeEmailTitle")));
}

TEST_F(RegistryTest, EveryTitleKeyIsInEveryLanguageTable)
{
    for (const char* code : {"en", "fr", "tr", "ar"}) {
        // The tables are read from the Qt resources at ":/i18n/<code>.json".
        QFile file(QStringLiteral(":/i18n/%1.json").arg(QLatin1String(code)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << code;
        const auto table = json::parse(file.readAll());
        ASSERT_TRUE(table && table->is_object()) << code;
        for (const QRTypeInfo& t : QRTypes::getAvailableTypes()) {
            const auto it = table->find(t.titleKey.toStdString());
            ASSERT_NE(it, table->end()) << code << " lacks " << t.titleKey.toStdString();
            // A key present with an empty string would still show a blank title, so the value is
            // checked as well.
            EXPECT_FALSE(it->get<std::string>().empty()) << code << " " << t.titleKey.toStdString();
        }
    }
}

TEST_F(RegistryTest, SocialAndWhatsappShopEntriesCarryTheBrandMarks)
{
    const QList<QRTypeInfo> types = QRTypes::getAvailableTypes();
    for (const QRTypeInfo& t : types) {
        // "app" is social but uses a Material icon, so it is skipped here and checked below.
        if (t.group != QRTypeGroup::social || t.id == QLatin1String("app"))
            continue;
        const std::optional<IconGlyph> brand = BrandIcons::byKind(t.id);
        ASSERT_TRUE(brand.has_value()) << t.id.toStdString();
        EXPECT_EQ(t.icon, *brand) << t.id.toStdString();
    }
    // whatsappShop reuses the whatsapp brand mark.
    EXPECT_EQ(find(types, QStringLiteral("whatsappShop"))->icon, *BrandIcons::byKind(QStringLiteral("whatsapp")));
    EXPECT_EQ(find(types, QStringLiteral("app"))->icon.fontFamily, MaterialIcon::family());
    for (const char* id : {"text", "url", "email", "phone", "sms", "wifi", "contact", "location", "event",
                           "googleReview", "payment", "wallet"})
        EXPECT_EQ(find(types, QString::fromLatin1(id))->icon.fontFamily, MaterialIcon::family()) << id;
}

TEST_F(RegistryTest, EveryIconIsAGlyphOfItsFont)
{
    // The fonts are registered first so that QRawFont can resolve each family. Comparing
    // familyName keeps a substituted fallback font from passing.
    Startup::loadFonts();
    MaterialIcon::font(24); // registers the embedded icon font
    for (const QRTypeInfo& t : QRTypes::getAvailableTypes()) {
        QFont font(t.icon.fontFamily);
        font.setPixelSize(24);
        const QRawFont raw = QRawFont::fromFont(font);
        ASSERT_TRUE(raw.isValid()) << t.icon.fontFamily.toStdString();
        EXPECT_EQ(raw.familyName(), t.icon.fontFamily) << t.id.toStdString();
        EXPECT_TRUE(raw.supportsCharacter(uint(t.icon.codePoint)))
            << t.id.toStdString() << " U+" << QString::number(uint(t.icon.codePoint), 16).toStdString();
    }
}

} // namespace

} // namespace lumora_test_unit_inputs_registry_test
