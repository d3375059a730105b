#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <gtest/gtest.h>

#include "core/material_icon.h"

namespace lumora_test_gui_uikit_material_icon_test {

namespace {

struct IconRow {
    const char* name;
    char32_t codePoint;
};

// The table as the header declares it.
#define LUMORA_TEST_ICON_ROW(name, codePoint) {#name, MaterialIcon::name},
const IconRow kIcons[] = {LUMORA_MATERIAL_ICONS(LUMORA_TEST_ICON_ROW)};
#undef LUMORA_TEST_ICON_ROW

// "arrowBack" -> "arrow_back", "qrCode2" -> "qr_code_2": the icon's name in the font.
QString fontName(const char* camelCase)
{
    QString out;
    const QString name = QString::fromLatin1(camelCase);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool digitAfterLetter = c.isDigit() && i > 0 && !name[i - 1].isDigit();
        if (c.isUpper() || digitAfterLetter)
            out += QLatin1Char('_');
        out += c.toLower();
    }
    return out;
}

// The glyphs the font shapes `text` into (its ligatures turn an icon's name into the icon).
QList<quint32> shaped(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QList<quint32> glyphs;
    for (const QGlyphRun& run : layout.glyphRuns())
        glyphs += run.glyphIndexes();
    return glyphs;
}

} // namespace

// Every code point is a glyph of the embedded font, and every name is the
// font's own name of that glyph: the name shaped through the font's ligatures
// gives the same glyph as the code point.
TEST(MaterialIconTest, EveryNameIsTheFontsNameOfItsGlyph)
{
    const QFont font = MaterialIcon::font(32);
    ASSERT_TRUE(QFontDatabase::families().contains(MaterialIcon::family()));
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_TRUE(raw.isValid());
    ASSERT_EQ(raw.familyName(), MaterialIcon::family());
    for (const IconRow& icon : kIcons) {
        SCOPED_TRACE(icon.name);
        ASSERT_TRUE(raw.supportsCharacter(uint(icon.codePoint)));
        const QList<quint32> byCodePoint = raw.glyphIndexesForString(MaterialIcon::text(icon.codePoint));
        ASSERT_EQ(byCodePoint.size(), 1);
        EXPECT_EQ(shaped(fontName(icon.name), font), byCodePoint) << fontName(icon.name).toStdString();
    }
}

// Code points are not listed twice under different names.
TEST(MaterialIconTest, EachCodePointHasOneName)
{
    for (size_t i = 0; i < std::size(kIcons); ++i)
        for (size_t j = i + 1; j < std::size(kIcons); ++j)
            EXPECT_NE(kIcons[i].codePoint, kIcons[j].codePoint) << kIcons[i].name << " " << kIcons[j].name;
}

} // namespace lumora_test_gui_uikit_material_icon_test
