/*
 * Checks the QR type table: a key of any case maps to one glyph, opaque colour and string key, and
 * anything unlisted maps to the text row. It also checks that the 39 keys of the fixed order each
 * have their own translated name and a glyph present in its font, and that qrAvailableTypes
 * lowercases, dedups and orders raw entries. The three helpers build expected IconGlyph values.
 * Only the second test loads fonts and English strings, because its glyph and name checks rely on
 * them.
 */
#include <QFontMetrics>
#include <QSet>
#include <gtest/gtest.h>

#include "app/startup.h"
#include "core/app_localizations.h"
#include "core/brand_icons.h"
#include "core/material_icon.h"
#include "support/qt_printers.h"
#include "ui/qr_type_table.h"

namespace lumora_test_unit_records_qr_type_table_test {

namespace {

// Pairs the glyph with the outlined Material family, so the same code point in the rounded style
// still compares unequal.
IconGlyph outlined(char32_t glyph) { return IconGlyph{glyph, materialOutlinedFamily()}; }
IconGlyph rounded(char32_t glyph) { return IconGlyph{glyph, materialRoundFamily()}; }
// The expected brand glyph is whatever the brand table holds for that kind, family included.
IconGlyph brand(const char* kind) { return *BrandIcons::byKind(QString::fromLatin1(kind)); }

TEST(QrTypeTableTest, KeysOfAnyCaseFindTheirRowAndEverythingElseIsText)
{
    // The three wifi spellings show that lookup ignores case. The empty and unknown inputs show
    // the fallback to the text row with its grey 0xFF9E9E9E.
    const struct {
        QString input;
        IconGlyph icon;
        QRgb color;
        QString key;
    } cases[] = {
        {QStringLiteral("WIFI"), rounded(MaterialIcon::wifi), 0xFF3F51B5, QStringLiteral("qrTypeWifiTitle")},
        {QStringLiteral("Wifi"), rounded(MaterialIcon::wifi), 0xFF3F51B5, QStringLiteral("qrTypeWifiTitle")},
        {QStringLiteral("wifi"), rounded(MaterialIcon::wifi), 0xFF3F51B5, QStringLiteral("qrTypeWifiTitle")},
        {QStringLiteral("text"), outlined(MaterialIcon::textSnippet), 0xFF9E9E9E, QStringLiteral("qrTypeText")},
        {QString(), outlined(MaterialIcon::textSnippet), 0xFF9E9E9E, QStringLiteral("qrTypeText")},
        {QStringLiteral("unknown"), outlined(MaterialIcon::textSnippet), 0xFF9E9E9E, QStringLiteral("qrTypeText")},
        {QStringLiteral("googleReview"), rounded(MaterialIcon::starRate), 0xFFFFC107,
         QStringLiteral("qrTypeGoogleReview")},
        // The catalogue wears the chat glyph and green but has its own name.
        {QStringLiteral("whatsappShop"), brand("whatsapp"), 0xFF25D366, QStringLiteral("qrTypeWhatsappShop")},
        {QStringLiteral("whatsapp"), brand("whatsapp"), 0xFF25D366, QStringLiteral("qrTypeWhatsapp")},
        {QStringLiteral("X"), brand("x"), 0xFF546471, QStringLiteral("qrTypeX")},
        {QStringLiteral("location"), outlined(MaterialIcon::locationOn), 0xFFE53935, QStringLiteral("qrTypeLocation")},
        {QStringLiteral("contact"), outlined(MaterialIcon::contactPage), 0xFFFF9800,
         QStringLiteral("qrTypeContactTitle")},
        {QStringLiteral("app"), rounded(MaterialIcon::apps), 0xFF4CAF50, QStringLiteral("qrTypeAppLink")},
        {QStringLiteral("wallet"), rounded(MaterialIcon::accountBalanceWallet), 0xFFFF9800,
         QStringLiteral("qrTypeWallet")},
    };
    for (const auto& c : cases) {
        // Several rows share the same expectations, so the input labels each failure.
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(qrTypeIcon(c.input), c.icon);
        EXPECT_EQ(qrTypeColor(c.input).rgba(), c.color);
        EXPECT_EQ(qrTypeKey(c.input), c.key);
    }
}

TEST(QrTypeTableTest, EveryKeyOfTheOrderHasItsOwnNamedRowAndAGlyph)
{
    // Fonts must be registered before inFontUcs4 can find glyphs, and strings loaded before
    // translate can differ from its argument.
    Startup::loadFonts();
    QCoro::waitFor(AppLocalizations::loadLocalizedStrings(QStringLiteral("en")));
    const QStringList& order = qrTypeOrder();
    // The later check for 39 distinct names relies on this count.
    ASSERT_EQ(order.size(), 39);
    QSet<QString> names;
    for (const QString& key : order) {
        SCOPED_TRACE(key.toStdString());
        // Keys in the order are lowercase, the same form qrAvailableTypes returns.
        EXPECT_EQ(key, key.toLower());
        const QString name = qrTypeKey(key);
        // Each name is in the language tables and belongs to one key only.
        EXPECT_NE(AppLocalizations::translate(name), name);
        names.insert(name);
        // The glyph is in the font the icon names.
        const IconGlyph icon = qrTypeIcon(key);
        QFont font(icon.fontFamily);
        // Without NoFontMerging, Qt could fall back to another font and report a glyph the named
        // family lacks.
        font.setStyleStrategy(QFont::NoFontMerging);
        EXPECT_TRUE(QFontMetrics(font).inFontUcs4(uint(icon.codePoint))) << icon.fontFamily.toStdString();
        EXPECT_EQ(qrTypeColor(key).alpha(), 255);
    }
    // Thirty-nine distinct names for 39 keys means no two keys share a name.
    EXPECT_EQ(names.size(), 39);
    // The outlined and rounded styles come from their own fonts.
    EXPECT_EQ(materialOutlinedFamily(), QStringLiteral("Material Icons Outlined"));
    EXPECT_EQ(materialRoundFamily(), QStringLiteral("Material Icons Round"));
}

TEST(QrTypeTableTest, AvailableTypesFollowTheFixedOrderWithUnknownKeysFirst)
{
    // Output keys are lowercased, as googleReview becomes googlereview. Listed keys follow the
    // fixed order whatever their input order: url before wifi before app, and text before
    // googlereview before whatsappshop.
    const struct {
        QStringList entries;
        QStringList expected;
    } cases[] = {
        {{QStringLiteral("wifi"), QStringLiteral("url"), QStringLiteral("app")},
         {QStringLiteral("url"), QStringLiteral("wifi"), QStringLiteral("app")}},
        {{QStringLiteral("whatsappShop"), QStringLiteral("googleReview"), QStringLiteral("text")},
         {QStringLiteral("text"), QStringLiteral("googlereview"), QStringLiteral("whatsappshop")}},
        // Each key once, whatever its case; keys outside the order lead, as met.
        {{QStringLiteral("URL"), QStringLiteral("zeta"), QStringLiteral("url"), QStringLiteral("alpha"),
          QStringLiteral("Zeta")},
         {QStringLiteral("zeta"), QStringLiteral("alpha"), QStringLiteral("url")}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries.join(QLatin1Char(',')).toStdString());
        EXPECT_EQ(qrAvailableTypes(c.entries), c.expected);
    }
    // The index lookup ignores case; a key outside the order gives -1.
    EXPECT_EQ(qrTypeOrderIndex(QStringLiteral("GoogleReview")), 9);
    EXPECT_EQ(qrTypeOrderIndex(QStringLiteral("nothing")), -1);
}

} // namespace

} // namespace lumora_test_unit_records_qr_type_table_test
