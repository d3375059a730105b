/*
 * Tests the colour pipeline from ARGB values through the CAM16 and HCT maths, then up to light and
 * dark ColorSchemes, ThemeData components and the application-wide style. The low-level cases
 * compare appearance values, tone and round trips with fixed expectations, and check that the HCT
 * solver stays inside sRGB. The scheme cases build both variants from each seed and measure the
 * results back through HCT, checking tones, hues and contrast ratios. The theme cases check
 * BaseTheme::buildTheme and SmartManager::getThemeData, and that AppStyle::applyTheme installs a
 * Fusion-based proxy style and the theme's palette on QApplication.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QProxyStyle>
#include <QStyle>
#include <cmath>

#include "services/appearance/smart_manager.h"
#include "core/theme/base_theme.h"
#include "core/theme/color_scheme.h"
#include "core/theme/hct.h"
#include "core/theme/tonal_palette.h"
#include "ui/app_style.h"

namespace lumora_test_unit_foundation_color_scheme_test {

namespace {

using color::Cam16;
using color::Hct;

// Gives the shortest angular distance in degrees, from 0 to 180. For 350 and 10, fmod gives 340
// and min(340, 20) gives 20. Because fmod wraps the difference, b may lie outside 0..360, as with
// the seedHct.hue() + 60.0 passed later.
double hueDistance(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

// WCAG contrast ratio of two opaque colours.
double contrast(const QColor& a, const QColor& b)
{
    // Each colour goes through its L* back to relative luminance, scaled to 0..1. The 0.05 offsets
    // keep black on black at a ratio of 1 instead of dividing by zero; white against black gives
    // (1 + 0.05) / (0 + 0.05) = 21.
    const double ya = color::yFromLstar(color::lstarFromArgb(a.rgb())) / 100.0;
    const double yb = color::yFromLstar(color::lstarFromArgb(b.rgb())) / 100.0;
    return (std::max(ya, yb) + 0.05) / (std::min(ya, yb) + 0.05);
}

// The solver and scheme tests loop over these seeds, so each of their expectations has to hold for
// every entry.
const QRgb kSeeds[] = {0xFF2196F3, 0xFF4CAF50, 0xFFFF9800, 0xFF9C27B0, 0xFFF44336};

TEST(ColorScience, Cam16OfPrimariesMatchesPublishedValues)
{
    struct Case {
        QRgb argb;
        double j, chroma, hue;
    };
    // CAM16 under the standard viewing conditions (D65, L_A = 11.72, Y_b = 20 %, average surround).
    const Case cases[] = {
        {0xFFFF0000, 46.445, 113.357, 27.408},
        {0xFF00FF00, 79.331, 108.410, 142.139},
        {0xFF0000FF, 25.465, 87.230, 282.788},
        {0xFFFFFFFF, 100.0, 2.869, 209.492},
    };
    // J, chroma and hue each get a tolerance of 0.01. Streaming the ARGB in hex names the failing
    // case.
    for (const Case& c : cases) {
        const Cam16 cam = Cam16::fromArgb(c.argb);
        EXPECT_NEAR(cam.j, c.j, 0.01) << std::hex << c.argb;
        EXPECT_NEAR(cam.chroma, c.chroma, 0.01) << std::hex << c.argb;
        EXPECT_NEAR(cam.hue, c.hue, 0.01) << std::hex << c.argb;
    }
    // Black is checked apart from the table and its hue is not compared, because at zero chroma
    // the hue carries no meaning.
    const Cam16 black = Cam16::fromArgb(0xFF000000);
    EXPECT_NEAR(black.j, 0.0, 1e-9);
    EXPECT_NEAR(black.chroma, 0.0, 1e-9);
}

TEST(ColorScience, ToneIsCieLightness)
{
    const std::pair<QRgb, double> cases[] = {
        {0xFFFF0000, 53.2329}, {0xFF00FF00, 87.7370}, {0xFF0000FF, 32.3026}, {0xFF2196F3, 60.4333},
        {0xFF9C27B0, 40.6601}, {0xFFFFFFFF, 100.0},   {0xFF000000, 0.0},
    };
    for (const auto& [argb, lstar] : cases)
        EXPECT_NEAR(Hct::fromArgb(argb).tone(), lstar, 1e-3) << std::hex << argb;
    // This loop checks that yFromLstar and lstarFromY invert each other at every fifth tone from 0
    // to 100, within 1e-9.
    for (int tone = 0; tone <= 100; tone += 5)
        EXPECT_NEAR(color::lstarFromY(color::yFromLstar(tone)), tone, 1e-9);
}

TEST(ColorScience, Cam16RoundTripsThroughJch)
{
    const QRgb colors[] = {0xFF2196F3, 0xFF4CAF50, 0xFFFF9800, 0xFF9C27B0, 0xFFF44336,
                           0xFF123456, 0xFFFEDCBA, 0xFF808080, 0xFF00FFFF, 0xFFFFFF00};
    for (QRgb argb : colors) {
        const Cam16 cam = Cam16::fromArgb(argb);
        // The comparison is exact, so fromJch has to reproduce the same 8-bit channels. Any drift
        // in the inverse model larger than half a channel step fails.
        EXPECT_EQ(Cam16::fromJch(cam.j, cam.chroma, cam.hue).toArgb(), argb) << std::hex << argb;
    }
}

TEST(ColorScience, SolverKeepsToneAndHueAndStaysInsideSrgb)
{
    for (QRgb seed : kSeeds) {
        const double hue = Hct::fromArgb(seed).hue();
        for (int tone = 5; tone <= 95; tone += 5) {
            for (double chroma : {16.0, 48.0, 150.0}) {
                // Chroma 150 is more than sRGB holds at most hues and tones. The check is
                // therefore only that the result does not exceed the request by more than 1.5, not
                // that it matches.
                const Hct got = Hct::from(hue, chroma, tone);
                EXPECT_NEAR(got.tone(), tone, 0.5) << std::hex << seed << " tone " << tone;
                EXPECT_LE(got.chroma(), chroma + 1.5) << std::hex << seed << " tone " << tone;
                // The solved colour has the exact hue; rounding to 8-bit channels
                // moves it by up to a few degrees at low chroma, less at high chroma.
                if (got.chroma() > 8.0) {
                    // The hue tolerance widens as chroma falls: 48 / 16 gives 3 degrees at chroma
                    // 16, while 48 / 48 gives 1, which is raised to the 1.5 floor. Below chroma 8
                    // the hue is not checked.
                    EXPECT_LT(hueDistance(got.hue(), hue), std::max(1.5, 48.0 / got.chroma()))
                        << std::hex << seed << std::dec << " tone " << tone << " chroma " << got.chroma();
                }
            }
        }
    }
    // Asking for more chroma than sRGB has gives the most there is: the red
    // primary at its own hue and tone.
    const Hct red = Hct::fromArgb(0xFFFF0000);
    // Requesting chroma 200 has to come back clamped to red's own chroma within 1.5. The red
    // channel staying at 250 or above shows the result is still that primary.
    const Hct maxRed = Hct::from(red.hue(), 200.0, red.tone());
    EXPECT_NEAR(maxRed.chroma(), red.chroma(), 1.5);
    EXPECT_GE(qRed(maxRed.toArgb()), 250);
    // Tones 0 and 100 are black and white whatever the chroma.
    EXPECT_EQ(Hct::from(120.0, 60.0, 0.0).toArgb(), 0xFF000000u);
    EXPECT_EQ(Hct::from(120.0, 60.0, 100.0).toArgb(), 0xFFFFFFFFu);
}

TEST(ColorScheme, RolesComeFromTheSeedsPalettes)
{
    for (QRgb seed : kSeeds) {
        const Hct seedHct = Hct::fromArgb(seed);
        // The second argument selects the dark variant.
        const ColorScheme light = ColorScheme::fromSeed(seed, false);
        const ColorScheme dark = ColorScheme::fromSeed(seed, true);
        const Hct lightPrimary = Hct::fromArgb(light.primary.rgb());
        const Hct darkPrimary = Hct::fromArgb(dark.primary.rgb());

        // Roles are read back through HCT from the stored QColor, so tolerances of 0.5 tone and 2
        // degrees hue cover the 8-bit rounding.
        EXPECT_NEAR(lightPrimary.tone(), 40.0, 0.5) << std::hex << seed;
        EXPECT_NEAR(darkPrimary.tone(), 80.0, 0.5) << std::hex << seed;
        EXPECT_LT(hueDistance(lightPrimary.hue(), seedHct.hue()), 2.0) << std::hex << seed;
        EXPECT_LT(hueDistance(darkPrimary.hue(), seedHct.hue()), 2.0) << std::hex << seed;
        // Tertiary is the seed's hue turned by 60 degrees.
        EXPECT_LT(hueDistance(Hct::fromArgb(light.tertiary.rgb()).hue(), seedHct.hue() + 60.0), 3.0)
            << std::hex << seed;
        // Neutral surfaces carry little chroma.
        EXPECT_LT(Hct::fromArgb(light.surface.rgb()).chroma(), 6.0);
        EXPECT_NEAR(Hct::fromArgb(light.surface.rgb()).tone(), 98.0, 0.5);
        EXPECT_NEAR(Hct::fromArgb(dark.surface.rgb()).tone(), 6.0, 0.5);

        EXPECT_FALSE(light.dark);
        EXPECT_TRUE(dark.dark);
        EXPECT_EQ(light.onPrimary, QColor(Qt::white));
        // inversePrimary of the light scheme must equal the dark scheme's primary, so both
        // variants have to come from the same seed's palettes.
        EXPECT_EQ(light.surfaceTint, light.primary);
        EXPECT_EQ(light.inversePrimary, dark.primary);

        // Text roles are readable on their backgrounds in both variants.
        for (const ColorScheme* s : {&light, &dark}) {
            // Text roles need a ratio of 4.5; onSurface and onInverseSurface need 7.0 on their
            // surfaces.
            EXPECT_GE(contrast(s->primary, s->onPrimary), 4.5);
            EXPECT_GE(contrast(s->primaryContainer, s->onPrimaryContainer), 4.5);
            EXPECT_GE(contrast(s->secondaryContainer, s->onSecondaryContainer), 4.5);
            EXPECT_GE(contrast(s->error, s->onError), 4.5);
            EXPECT_GE(contrast(s->surface, s->onSurface), 7.0);
            EXPECT_GE(contrast(s->surface, s->onSurfaceVariant), 4.5);
            EXPECT_GE(contrast(s->inverseSurface, s->onInverseSurface), 7.0);
        }
        // Surface containers step monotonically away from the page colour.
        const double lightSteps[] = {Hct::fromArgb(light.surfaceContainerLowest.rgb()).tone(),
                                     Hct::fromArgb(light.surfaceContainerLow.rgb()).tone(),
                                     Hct::fromArgb(light.surfaceContainer.rgb()).tone(),
                                     Hct::fromArgb(light.surfaceContainerHigh.rgb()).tone(),
                                     Hct::fromArgb(light.surfaceContainerHighest.rgb()).tone()};
        // The tones must strictly decrease from lowest to highest. Only the light variant is
        // checked.
        for (size_t i = 1; i < std::size(lightSteps); ++i)
            EXPECT_GT(lightSteps[i - 1], lightSteps[i]);
    }
    // Error is a fixed red whatever the seed.
    EXPECT_EQ(ColorScheme::fromSeed(0xFF2196F3, false).error, ColorScheme::fromSeed(0xFF4CAF50, false).error);
    // Besides being the same for two seeds, the error colour's hue must sit within 2 degrees of
    // 25.
    EXPECT_LT(hueDistance(Hct::fromArgb(ColorScheme::fromSeed(0xFF2196F3, false).error.rgb()).hue(), 25.0), 2.0);
}

TEST(ColorScheme, SeedWithLittleChromaStillGetsAColourfulPrimary)
{
    // A greyish seed: primary keeps its hue but at least chroma 48 where sRGB allows.
    const Hct seed = Hct::fromArgb(0xFF7A8290);
    // ASSERT stops the test if the seed is not greyish, since a colourful seed would not exercise
    // the chroma raise.
    ASSERT_LT(seed.chroma(), 15.0);
    const Hct primary = Hct::fromArgb(ColorScheme::fromSeed(0xFF7A8290, false).primary.rgb());
    // The bound is 40 rather than the 48 named above, which leaves room for rounding and the sRGB
    // limit.
    EXPECT_GT(primary.chroma(), 40.0);
    EXPECT_LT(hueDistance(primary.hue(), seed.hue()), 2.0);
}

TEST(BaseTheme, ComponentsFollowTheScheme)
{
    const ColorScheme scheme = ColorScheme::fromSeed(0xFF4CAF50, true);
    const ThemeData t = BaseTheme::buildTheme(scheme);
    EXPECT_TRUE(t.isDark());
    EXPECT_EQ(t.textColor, scheme.onSurface);
    // The app bar uses the surface RGB with alpha 0, so it is fully transparent rather than a
    // different colour.
    EXPECT_EQ(t.appBar.background.alpha(), 0);
    EXPECT_EQ(t.appBar.background.rgb(), scheme.surface.rgb());
    EXPECT_EQ(t.appBar.foreground, scheme.onSurface);
    EXPECT_TRUE(t.appBar.centerTitle);
    EXPECT_EQ(t.elevatedButton.background, scheme.primary);
    EXPECT_EQ(t.elevatedButton.foreground, scheme.onPrimary);
    EXPECT_EQ(t.card.color, scheme.surface);
    // Corner radius and elevation are fixed values that the scheme does not supply.
    EXPECT_EQ(t.card.cornerRadius, 16.0);
    EXPECT_EQ(t.card.elevation, 4.0);
    EXPECT_EQ(t.bottomNavigation.selectedItem, scheme.primary);
    // 60 % opacity is alpha 153 of 255, colour unchanged.
    EXPECT_EQ(t.bottomNavigation.unselectedItem.alpha(), 153);
    EXPECT_EQ(t.bottomNavigation.unselectedItem.rgb(), scheme.onSurface.rgb());

    const QPalette p = t.palette();
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Window), t.scaffoldBackground);
    EXPECT_EQ(p.color(QPalette::Active, QPalette::WindowText), scheme.onSurface);
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Highlight), scheme.primary);
    EXPECT_EQ(p.color(QPalette::Active, QPalette::HighlightedText), scheme.onPrimary);
    // 38 % of 255 is 96.9, which rounds to alpha 97.
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Text).alpha(), 97); // 38 %
}

TEST(BaseTheme, NeutralSurfacesReplaceOnlyThePageColours)
{
    // The only argument that differs is the third: true keeps the scheme's tinted surfaces, false
    // swaps in fixed greys.
    const ThemeData tinted = SmartManager::getThemeData(QStringLiteral("orange"), true, true);
    const ThemeData neutral = SmartManager::getThemeData(QStringLiteral("orange"), true, false);
    EXPECT_EQ(tinted.scaffoldBackground, tinted.colorScheme.surface);
    EXPECT_EQ(neutral.scaffoldBackground, QColor(0xFF000000u));
    EXPECT_EQ(neutral.canvasColor, QColor(0xFF000000u));
    EXPECT_EQ(neutral.cardColor, QColor(0xFF0A0A0Au));
    EXPECT_EQ(neutral.colorScheme.surface, QColor(0xFF0A0A0Au));
    EXPECT_EQ(neutral.colorScheme.surfaceContainerHighest, QColor(0xFF1A1A1Au));
    EXPECT_EQ(neutral.colorScheme.surfaceContainer, QColor(0xFF121212u));
    // Component colours keep the tinted values; the accent roles are untouched.
    EXPECT_EQ(neutral.card.color, tinted.card.color);
    EXPECT_EQ(neutral.bottomNavigation.background, tinted.bottomNavigation.background);
    EXPECT_EQ(neutral.appBar.foreground, tinted.appBar.foreground);
    EXPECT_EQ(neutral.colorScheme.primary, tinted.colorScheme.primary);
    EXPECT_EQ(neutral.palette().color(QPalette::Window), QColor(0xFF000000u));

    // The light neutral variant uses its own set of fixed near-white greys.
    const ThemeData light = SmartManager::getThemeData(QStringLiteral("orange"), false, false);
    EXPECT_EQ(light.scaffoldBackground, QColor(0xFFFFFFFFu));
    EXPECT_EQ(light.colorScheme.surface, QColor(0xFFFAFAFAu));
    EXPECT_EQ(light.colorScheme.surfaceContainerHighest, QColor(0xFFF5F5F5u));
    EXPECT_EQ(light.colorScheme.surfaceContainer, QColor(0xFFF8F8F8u));
    EXPECT_EQ(light.cardColor, QColor(0xFFFAFAFAu));
}

TEST(BaseTheme, ApplyPutsFusionAndThePaletteOnTheApplication)
{
    // The palette is saved so later tests see it unchanged; the style set by applyTheme is not
    // restored.
    const QPalette before = QApplication::palette();
    const ThemeData theme = SmartManager::getThemeData(QStringLiteral("red"), true, false);
    AppStyle::applyTheme(theme);
    // qobject_cast yields null if the style is not a QProxyStyle, and ASSERT then stops the test
    // before baseStyle() is dereferenced.
    const auto* style = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    // The name is lowercased so the comparison does not depend on letter case.
    EXPECT_EQ(style->baseStyle()->name().toLower(), QStringLiteral("fusion"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0xFF000000u));
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), theme.colorScheme.primary);
    QApplication::setPalette(before);
}

} // namespace

} // namespace lumora_test_unit_foundation_color_scheme_test
