/*
 * Checks the width-based scale factors for font size, element size and padding. It also checks
 * that styles, sizes and padding use the width of the widget's window, not of the widget. Further
 * cases cover each style's default font weight and the keeping of fractional pixel sizes in a
 * built QFont.
 */
#include "core/responsive_text.h"

#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

namespace lumora_test_gui_uikit_responsive_text_test {

namespace {

// One expected row for each width, holding the font, size and padding factors.
struct FactorRow {
    int width;
    double font;
    double size;
    double padding;
};

} // namespace

TEST(ResponsiveText, FactorsAtEveryBound)
{
    // Both ends of each band are listed, so an off-by-one shows: 599 gives 1.0 for all three,
    // while 600 gives 1.05, 1.1 and 1.05.
    const FactorRow rows[] = {
        {0, 0.9, 0.9, 1.0},     {359, 0.9, 0.9, 1.0},   {360, 0.95, 1.0, 1.0},   {479, 0.95, 1.0, 1.0},
        {480, 1.0, 1.0, 1.0},   {599, 1.0, 1.0, 1.0},   {600, 1.05, 1.1, 1.05},  {767, 1.05, 1.1, 1.05},
        {768, 1.1, 1.1, 1.05},  {1023, 1.1, 1.1, 1.05}, {1024, 1.15, 1.15, 1.1}, {1279, 1.15, 1.15, 1.1},
        {1280, 1.2, 1.15, 1.1}, {1599, 1.2, 1.15, 1.1}, {1600, 1.25, 1.2, 1.1},  {4000, 1.25, 1.2, 1.1},
    };
    for (const FactorRow& r : rows) {
        SCOPED_TRACE(r.width);
        EXPECT_DOUBLE_EQ(ResponsiveText::fontFactor(r.width), r.font);
        EXPECT_DOUBLE_EQ(ResponsiveText::sizeFactor(r.width), r.size);
        EXPECT_DOUBLE_EQ(ResponsiveText::paddingFactor(r.width), r.padding);
    }
}

TEST(ResponsiveText, StylesFollowTheWidthOfTheWindowNotOfTheWidget)
{
    QWidget window;
    window.resize(1280, 700);
    auto* label = new QLabel(&window);
    label->resize(100, 20);

    // The label is only 100 wide, but the 1280 window selects its band: 12 × 1.2 = 14.4, 24 × 1.15
    // = 27.6, 20 × 1.1 = 22 and 10 × 1.1 = 11.
    EXPECT_NEAR(ResponsiveText::bodyMedium(label).fontSize, 14.4, 1e-9);
    EXPECT_NEAR(ResponsiveText::getResponsiveSize(label, 24), 27.6, 1e-9);
    EXPECT_EQ(ResponsiveText::getResponsivePadding(label, 20, 10), QMargins(22, 11, 22, 11));

    window.resize(600, 700);
    // After the resize the new window width is used at once: 14 × 1.05 = 14.7 and 10 × 1.1 = 11.0.
    EXPECT_NEAR(ResponsiveText::bodyLarge(label).fontSize, 14.7, 1e-9);
    EXPECT_NEAR(ResponsiveText::getResponsiveSize(label, 10), 11.0, 1e-9);
}

TEST(ResponsiveText, DefaultWeightsAndGivenOnesWin)
{
    QWidget window;
    window.resize(500, 500);
    struct Case {
        TextStyle style;
        double size;
        std::optional<int> weight;
    };
    // At width 500 every factor is 1.0, so the expected sizes are the base sizes. A weight given
    // as an argument replaces the style's default.
    const Case cases[] = {
        {ResponsiveText::labelSmall(&window), 9, 500},
        {ResponsiveText::bodySmall(&window), 10, std::nullopt},
        {ResponsiveText::labelMedium(&window), 10, 500},
        {ResponsiveText::bodyMedium(&window), 12, std::nullopt},
        {ResponsiveText::bodyLarge(&window), 14, std::nullopt},
        {ResponsiveText::headlineSmall(&window), 16, 600},
        {ResponsiveText::headline3(&window), 18, 700},
        {ResponsiveText::headlineMedium(&window), 20, std::nullopt},
        {ResponsiveText::labelSmall(&window, Qt::red, 800), 9, 800},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(c.style.fontSize, c.size);
        EXPECT_EQ(c.style.fontWeight, c.weight);
    }
    EXPECT_EQ(cases[8].style.color, QColor(Qt::red));
    EXPECT_FALSE(cases[0].style.color.has_value());
}

TEST(ResponsiveText, AppliedFontKeepsFractionalPixelSize)
{
    QWidget window;
    window.resize(1280, 500);
    const QFont f = ResponsiveText::bodyMedium(&window).font(QFont(), 96.0);
    // At 96 dpi, px = pt × 96 / 72, so 14.4 px must come back as 10.8 pt and not be rounded to a
    // whole pixel size.
    EXPECT_NEAR(f.pointSizeF() * 96.0 / 72.0, 14.4, 1e-6);
}

} // namespace lumora_test_gui_uikit_responsive_text_test
