/*
 * Verifies the brand icon lookup: each social or payment kind maps to a code point in one brand
 * font family and to a brand colour. Lookups are exact, case-sensitive string matches, and any
 * other string gets no glyph and a shared fallback colour. A last test loads the embedded fonts
 * and checks that the real font file contains every listed code point.
 */
#include <QFontDatabase>
#include <QRawFont>
#include <gtest/gtest.h>

#include "app/startup.h"
#include "core/brand_icons.h"

namespace lumora_test_gui_uikit_brand_icons_test {

namespace {

// One expected lookup result: the kind string, its glyph code point and its ARGB colour.
struct BrandRow {
    const char* kind;
    char32_t codePoint;
    QRgb color;
};

// Every kind with its glyph and colour.
const BrandRow kRows[] = {
    {"whatsapp", 0xF232, 0xFF25D366},   {"whatsappShop", 0xF232, 0xFF229ED9},
    {"telegram", 0xF2C6, 0xFF229ED9},   {"instagram", 0xF16D, 0xFFE1306C},
    {"facebook", 0xF09A, 0xFF1877F2},   {"snapchat", 0xF2AB, 0xFFE8A200},
    {"tiktok", 0xE07B, 0xFFEE1D52},     {"x", 0xE61B, 0xFF546471},
    {"youtube", 0xF167, 0xFFFF0000},    {"github", 0xF09B, 0xFF333333},
    {"soundcloud", 0xF1BE, 0xFFFF5500}, {"vimeo", 0xF40A, 0xFF1AB7EA},
    {"behance", 0xF1B4, 0xFF1769FF},    {"dribbble", 0xF17D, 0xFFEA4C89},
    {"medium", 0xF23A, 0xFF333333},     {"tumblr", 0xF173, 0xFF36465D},
    {"line", 0xF3C0, 0xFF06C755},       {"signal", 0xE663, 0xFF3A76F0},
    {"linkedin", 0xF08C, 0xFF0A66C2},   {"pinterest", 0xF0D2, 0xFFE60023},
    {"spotify", 0xF1BC, 0xFF1DB954},    {"reddit", 0xF1A1, 0xFFFF4500},
    {"discord", 0xF392, 0xFF5865F2},    {"twitch", 0xF1E8, 0xFF9146FF},
    {"threads", 0xE618, 0xFF3B3B3B},    {"paypal", 0xF1ED, 0xFF003087},
};

TEST(BrandIconsTest, EveryKindHasItsGlyphAndColour)
{
    for (const BrandRow& row : kRows) {
        SCOPED_TRACE(row.kind);
        // Every listed kind must resolve, and in the single brand font family.
        const auto glyph = BrandIcons::byKind(QString::fromLatin1(row.kind));
        ASSERT_TRUE(glyph.has_value());
        EXPECT_EQ(glyph->codePoint, row.codePoint);
        EXPECT_EQ(glyph->fontFamily, BrandIcons::fontFamily());
        EXPECT_EQ(BrandIcons::colorOf(QString::fromLatin1(row.kind)), row.color);
    }
}

TEST(BrandIconsTest, UnknownKindsAndOtherCaseHaveNoGlyphAndTheFallbackColour)
{
    // Matching is exact: a different case, a trailing space, an empty string or an unlisted kind
    // all fail.
    for (const char* kind : {"WhatsApp", "email", "", "X", "github ", "whatsappshop"}) {
        SCOPED_TRACE(kind);
        EXPECT_FALSE(BrandIcons::byKind(QString::fromLatin1(kind)).has_value());
        EXPECT_EQ(BrandIcons::colorOf(QString::fromLatin1(kind)), BrandIcons::kFallbackColor);
    }
    // The fallback is the same ARGB value listed for `telegram` and `whatsappShop`.
    EXPECT_EQ(BrandIcons::kFallbackColor, 0xFF229ED9u);
}

// The glyphs exist in the font the program ships, so they never draw as empty boxes.
TEST(BrandIconsTest, TheEmbeddedBrandFontHoldsEveryGlyph)
{
    // Registers the fonts the program embeds; without it the family check below fails and the
    // message lists the families actually present.
    Startup::loadFonts();
    ASSERT_TRUE(QFontDatabase::families().contains(BrandIcons::fontFamily()))
        << "brand font not registered; families: " << QFontDatabase::families().join(", ").toStdString();
    QFont font(BrandIcons::fontFamily());
    font.setPixelSize(32);
    // Disabling font merging keeps Qt from borrowing glyphs from other fonts, so
    // `supportsCharacter` answers for the brand font alone.
    font.setStyleStrategy(QFont::NoFontMerging);
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_TRUE(raw.isValid());
    // A family mismatch here would mean Qt substituted another font for the requested one.
    EXPECT_EQ(raw.familyName(), BrandIcons::fontFamily());
    for (const BrandRow& row : kRows) {
        SCOPED_TRACE(row.kind);
        EXPECT_TRUE(raw.supportsCharacter(uint(row.codePoint)));
    }
}

} // namespace

} // namespace lumora_test_gui_uikit_brand_icons_test
