// Pure arithmetic of the style sheet: grid layout, colour conversions and hex text,
// slider step grids and the sheet's edit operations.
#include <QFile>
#include <gtest/gtest.h>

#include <cmath>

#include "core/json.h"
#include "models/qr_shapes.h"
#include "widgets/design/color_picker_math.h"
#include "widgets/design/paged_grid_layout.h"
#include "widgets/design/shape_sheet_edits.h"

namespace lumora_test_unit_design_math {

using namespace ColorPickerMath;
using namespace ShapeSheetEdits;

struct GridCase {
    double width;
    int items;
    int maxRows;
    int cols, rows, perPage, pages;
    double areaHeight;
    int lastPageCount;
};

TEST(PagedGridLayoutTest, ColumnsRowsPagesFromWidthAndCount)
{
    const GridCase cases[] = {
        // width 500: 8 columns; 22 cells give 4 rows (one more than they fill), one page, 223 px
        {500, 22, 5, 8, 4, 32, 1, 223, 22},
        {400, 22, 5, 7, 4, 28, 1, 223, 22},
        {40, 22, 5, 1, 5, 5, 5, 280, 2},
        {2000, 22, 5, 8, 4, 32, 1, 223, 22},
        // 11 and 15 cells at 8 columns take 3 rows, not 2
        {500, 11, 5, 8, 3, 24, 1, 166, 11},
        {500, 15, 5, 8, 3, 24, 1, 166, 15},
        // 4 columns (223..279 px): 20 per page, 2 pages, the second holds 2
        {223, 22, 5, 4, 5, 20, 2, 280, 2},
        {279, 22, 5, 4, 5, 20, 2, 280, 2},
        // 12 halo cells at 2 columns and at most 4 rows: 8 per page, 2 pages
        {120, 12, 4, 2, 4, 8, 2, 223, 4},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << ", " << c.items << " cells");
        const PagedGridLayout::Metrics m = PagedGridLayout::metrics(c.width, c.items, c.maxRows);
        EXPECT_EQ(m.cols, c.cols);
        EXPECT_EQ(m.rows, c.rows);
        EXPECT_EQ(m.perPage, c.perPage);
        EXPECT_EQ(m.pages, c.pages);
        EXPECT_DOUBLE_EQ(m.areaHeight, c.areaHeight);
        const QPair<int, int> last = PagedGridLayout::pageRange(m.pages - 1, m.perPage, c.items);
        EXPECT_EQ(last.second - last.first, c.lastPageCount);
        EXPECT_EQ(last.second, c.items);
    }
    EXPECT_DOUBLE_EQ(PagedGridLayout::cellSide(500, 8), (500 - 48 - 35) / 8.0);
    // A page past the end holds nothing.
    const QPair<int, int> beyond = PagedGridLayout::pageRange(3, 20, 22);
    EXPECT_EQ(beyond.second - beyond.first, 0);
}

TEST(ColorPickerMathTest, HexParsingAndWriting)
{
    struct HexCase {
        const char* typed;
        HexParse::Kind kind;
        QRgb color;
    };
    const HexCase cases[] = {
        {"ff8800", HexParse::Colour, 0xFFFF8800},
        {"#80ff8800", HexParse::Colour, 0x80FF8800},
        {"  #FF8800 ", HexParse::Colour, 0xFFFF8800},
        {"#12#3456", HexParse::Colour, 0xFF123456}, // every "#" goes, wherever it is
        {"ff880", HexParse::Invalid, 0}, // 5
        {"ff88000", HexParse::Invalid, 0}, // 7
        {"ff8800001", HexParse::Invalid, 0}, // 9
        {"ff88zz", HexParse::Invalid, 0},
        {"ff 8800", HexParse::Invalid, 0},
        {"", HexParse::Empty, 0},
        {" # ", HexParse::Empty, 0},
    };
    for (const HexCase& c : cases) {
        SCOPED_TRACE(c.typed);
        const HexParse parsed = parseHex(QString::fromLatin1(c.typed));
        EXPECT_EQ(parsed.kind, c.kind);
        if (c.kind == HexParse::Colour) {
            EXPECT_EQ(parsed.color, c.color);
        }
    }
    // Six digits when opaque, eight otherwise; upper case, zero-filled.
    EXPECT_EQ(toHex(0xFFFF8800), QStringLiteral("FF8800"));
    EXPECT_EQ(toHex(0xFF000A0B), QStringLiteral("000A0B"));
    EXPECT_EQ(toHex(0x80FF8800), QStringLiteral("80FF8800"));
    EXPECT_EQ(toHex(0x00000000), QStringLiteral("00000000"));
    // The background row's text drops the alpha digits.
    EXPECT_EQ(rowHexText(0x00000000), QStringLiteral("#000000"));
    EXPECT_EQ(rowHexText(0x80AB12CD), QStringLiteral("#AB12CD"));
}

TEST(ColorPickerMathTest, HsvConversions)
{
    const Hsva white = fromColor(0xFFFFFFFF);
    EXPECT_DOUBLE_EQ(white.h, 0);
    EXPECT_DOUBLE_EQ(white.s, 0);
    EXPECT_DOUBLE_EQ(white.v, 1);
    EXPECT_DOUBLE_EQ(white.a, 1);
    // Hue 360 gives the same red as 0.
    EXPECT_EQ(toColor({360, 1, 1, 1}), 0xFFFF0000u);
    EXPECT_EQ(toColor({0, 1, 1, 1}), 0xFFFF0000u);
    // Red's hue below zero is brought into 0..360 (magenta-ish red).
    EXPECT_NEAR(fromColor(0xFFFF0080).h, 330, 0.5);
    EXPECT_DOUBLE_EQ(fromColor(0xFF00FF00).h, 120);
    EXPECT_DOUBLE_EQ(fromColor(0xFF0000FF).h, 240);
    EXPECT_DOUBLE_EQ(fromColor(0xFF000000).s, 0);
    // Halves round away from zero: v = 0.5 of white is 127.5 -> 128.
    EXPECT_EQ(qRed(toColor({0, 0, 0.5, 1})), 128);
    EXPECT_EQ(qAlpha(toColor({0, 0, 1, 0.5})), 128);
    // With saturation 0 any hue is the same grey.
    EXPECT_EQ(toColor({200, 0, 0.4, 1}), toColor({20, 0, 0.4, 1}));
    // Every preset and a few others come back unchanged.
    for (QRgb c : {0xFFE53935u, 0xFF3F51B5u, 0x80FF8800u, 0xFF795548u, 0x01020304u, 0xFF000000u})
        EXPECT_EQ(toColor(fromColor(c)), c) << std::hex << c;
    EXPECT_EQ(fromColor(0x80FF8800).a, 128 / 255.0);
}

TEST(ColorPickerMathTest, PickerHeightsAreBounded)
{
    EXPECT_DOUBLE_EQ(boxHeight(100), 70);
    EXPECT_DOUBLE_EQ(stripHeight(100), 12);
    EXPECT_DOUBLE_EQ(boxHeight(1000), 110);
    EXPECT_DOUBLE_EQ(stripHeight(1000), 18);
    EXPECT_DOUBLE_EQ(boxHeight(200), 84);
}

TEST(ShapeSheetEditsTest, SliderValuesLieOnTheStepGrid)
{
    for (SliderField field :
         {SliderField::scale, SliderField::eyeScale, SliderField::canvasPadding, SliderField::overlayScale}) {
        const SliderSpec spec = sliderSpec(field);
        for (int k = 0; k <= spec.divisions; ++k) {
            const double v = spec.valueAt(k);
            // The nearest double to the decimal value: printing and reading gives it back.
            EXPECT_EQ(QString::number(v, 'g', 12).toDouble(), v);
            EXPECT_NEAR(v, spec.min + k * (spec.max - spec.min) / spec.divisions, 1e-12);
            EXPECT_EQ(spec.stepOf(v), k);
        }
        EXPECT_EQ(spec.stepOf(spec.max + 5), spec.divisions);
        EXPECT_EQ(spec.stepOf(spec.min - 5), 0);
    }
    EXPECT_EQ(sliderSpec(SliderField::scale).valueAt(3), 0.55);
}

TEST(ShapeSheetEditsTest, ChipTexts)
{
    struct ChipCase {
        SliderField field;
        double value;
        const char* text;
        double shown;
    };
    const ChipCase cases[] = {
        {SliderField::canvasPadding, 0.25, "50%", 0.25}, {SliderField::canvasPadding, 0.0, "100%", 0.0},
        {SliderField::canvasPadding, 0.4, "20%", 0.4},   {SliderField::canvasPadding, 0.5, "20%", 0.4},
        {SliderField::scale, 0.55, "55%", 0.55},         {SliderField::scale, 1.3, "130%", 1.3},
        {SliderField::eyeScale, 0.005, "1%", 0.005},     {SliderField::overlayScale, 1.2, "120%", 1.2},
    };
    for (const ChipCase& c : cases) {
        SCOPED_TRACE(c.text);
        const QRStyleOptions style = setSliderField(QRStyleOptions(), c.field, c.value);
        EXPECT_EQ(sliderValueText(style, c.field), QString::fromLatin1(c.text));
        EXPECT_DOUBLE_EQ(sliderShownValue(style, c.field), c.shown);
        // Showing never changes the field.
        EXPECT_DOUBLE_EQ(sliderFieldValue(style, c.field), c.value);
    }
}

TEST(ShapeSheetEditsTest, ColourEditsFollowTheCopyRules)
{
    QRStyleOptions style;
    style.colors =
        style.colors.copyWith({.dark = 0xFF112233, .overlay = 0xFF445566, .overlayShape = QROverlayShape::heart});
    const QRStyleOptions framed = applyShapeColor(style, ShapePart::frame, 0xFFAA0000);
    EXPECT_EQ(framed.colors.frameColor, 0xFFAA0000u);
    EXPECT_FALSE(framed.colors.ballColor.has_value());
    EXPECT_FALSE(unlinkColor(framed, ShapePart::frame).colors.frameColor.has_value());
    EXPECT_EQ(unlinkColor(applyShapeColor(style, ShapePart::ball, 1u), ShapePart::ball), style);

    const QRStyleOptions cleared = clearOverlay(framed);
    EXPECT_FALSE(cleared.colors.overlay.has_value());
    QRColors expected = framed.colors;
    expected.overlay.reset();
    EXPECT_EQ(cleared.colors, expected); // nothing else changes, halo shape kept

    EXPECT_EQ(bgColor(cleared, BgTarget::overlay), 0x00000000u);
    EXPECT_EQ(bgLive(cleared, BgTarget::overlay, 0x00000000u).colors.overlay, 0x00000000u);
    EXPECT_EQ(bgLive(style, BgTarget::bg, 0xFF00FF00).colors.light, 0xFF00FF00u);
    EXPECT_EQ(clearLight(bgLive(style, BgTarget::light, 0xFF00FF00)).colors.light, 0xFFFFFFFFu);
    EXPECT_EQ(bgPickerLabelKey(BgTarget::overlay), QStringLiteral("overlayColor"));
    EXPECT_EQ(bgPickerLabelKey(BgTarget::bg), QStringLiteral("qrLightColor"));
}

// The texts of one language table, as the program ships it.
ordered_json languageTable(const char* code)
{
    QFile file(QStringLiteral(":/i18n/%1.json").arg(QLatin1String(code)));
    if (!file.open(QIODevice::ReadOnly))
        return ordered_json();
    return json::parse(file.readAll()).value_or(ordered_json());
}

template <typename E>
void expectTitled(const ordered_json& table, const char* language)
{
    for (size_t i = 0; i < QRShapeNames<E>::names.size(); ++i) {
        const QString name = shapeName(E(i));
        const std::string key = shapeKey(name).toStdString();
        const auto text = table.find(key);
        EXPECT_TRUE(text != table.end() && text->is_string() && !text->get<std::string>().empty())
            << QRShapeNames<E>::typeName << "." << name.toStdString() << " has no title in " << language;
    }
}

// Every shape the pickers offer has a title in every language: no picker
// shows a bare value name such as "smallSquare".
TEST(ShapeSheetEditsTest, EveryShapeHasATitleInEveryLanguage)
{
    EXPECT_EQ(shapeKey(QStringLiteral("rounded2")), QStringLiteral("shapeRounded2"));
    EXPECT_EQ(shapeKey(QStringLiteral("smallSquare")), QStringLiteral("shapeSmallSquare"));
    for (const char* language : {"en", "fr", "tr", "ar"}) {
        const ordered_json table = languageTable(language);
        ASSERT_TRUE(table.is_object()) << language;
        expectTitled<QRBoxShape>(table, language);
        expectTitled<QREyeFrameShape>(table, language);
        expectTitled<QREyeBallShape>(table, language);
    }
}

} // namespace lumora_test_unit_design_math
