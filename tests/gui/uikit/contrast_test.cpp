#include <QColor>
#include <QString>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

#include "core/brand_icons.h"
#include "core/theme/base_theme.h"
#include "services/appearance/smart_manager.h"
#include "support/color_contrast.h"
#include "ui/control_style.h"
#include "ui/qr_type_table.h"
#include "widgets/design/shape_sheet_edits.h"

namespace lumora_test_gui_uikit_contrast_test {

namespace {

using ColorContrast::over;

double contrast(const QColor& fg, const QColor& bg) { return ColorContrast::ratio(fg, bg); }

enum class Kind { text, icon };

// One pair of colour roles that the widgets draw: a text or an icon colour
// over the background it lies on.
struct RolePair {
    const char* name;
    Kind kind;
    std::function<QColor(const ThemeData&)> foreground;
    std::function<QColor(const ThemeData&)> background;
};

QColor on(const QColor& c, double alpha, const QColor& below) { return over(atOpacity(c, alpha), below); }

// A shape preview of the shape sheet for a code drawn in `tabColor`.
QColor shapeGlyph(QRgb tabColor, const ThemeData& t)
{
    return QColor::fromRgba(
        ShapeSheetEdits::shapeGlyphColor(tabColor, t.colorScheme.surface.rgba(), t.colorScheme.onSurface.rgba()));
}

// The pairs the program's own colour choices make: held to 4.5:1 for text and
// 3:1 for icons in every theme.
const std::vector<RolePair>& heldPairs()
{
    using T = const ThemeData&;
    static const std::vector<RolePair> pairs{
        {"page text on the page", Kind::text, [](T t) { return t.colorScheme.onSurface; },
         [](T t) { return t.scaffoldBackground; }},
        {"body text on a surface", Kind::text, [](T t) { return t.colorScheme.onSurface; },
         [](T t) { return t.colorScheme.surface; }},
        {"secondary text on a surface", Kind::text, [](T t) { return t.colorScheme.onSurfaceVariant; },
         [](T t) { return t.colorScheme.surface; }},
        {"secondary text on the page", Kind::text, [](T t) { return t.colorScheme.onSurfaceVariant; },
         [](T t) { return t.scaffoldBackground; }},
        {"text on the highest container", Kind::text, [](T t) { return t.colorScheme.onSurface; },
         [](T t) { return t.colorScheme.surfaceContainerHighest; }},
        {"selected language name (primary on its cell)", Kind::text, [](T t) { return t.colorScheme.primary; },
         [](T t) { return on(t.colorScheme.surfaceContainerHighest, 0.3, t.colorScheme.surface); }},
        {"success toast text", Kind::text, [](T t) { return t.colorScheme.onPrimary; },
         [](T t) { return t.colorScheme.primary; }},
        {"information toast text", Kind::text, [](T t) { return t.colorScheme.onSecondary; },
         [](T t) { return t.colorScheme.secondary; }},
        {"error toast text", Kind::text, [](T t) { return t.colorScheme.onError; },
         [](T t) { return t.colorScheme.error; }},
        {"copied toast text", Kind::text, [](T t) { return t.colorScheme.onSurface; },
         [](T t) { return t.colorScheme.surfaceContainerHighest; }},
        {"filled (primary) button label", Kind::text, [](T t) { return t.colorScheme.onPrimary; },
         [](T t) { return over(ControlStyle::filledButtonFill(t), t.colorScheme.surface); }},
        {"raised button label", Kind::text, [](T t) { return t.elevatedButton.foreground; },
         [](T t) { return t.elevatedButton.background; }},
        {"bar title and icons on the bar", Kind::text, [](T t) { return t.appBar.foreground; },
         [](T t) { return t.scaffoldBackground; }},
        {"primary icon on a surface (spinner, count eye, pin)", Kind::icon, [](T t) { return t.colorScheme.primary; },
         [](T t) { return t.colorScheme.surface; }},
        {"primary icon in its tinted tile", Kind::icon, [](T t) { return t.colorScheme.primary; },
         [](T t) { return on(t.colorScheme.primary, 0.10, t.colorScheme.surface); }},
        {"keyboard focus ring on the page", Kind::icon, [](T t) { return t.colorScheme.primary; },
         [](T t) { return t.scaffoldBackground; }},
        {"unpinned pin icon", Kind::icon, [](T t) { return on(t.colorScheme.onSurface, 0.55, t.scaffoldBackground); },
         [](T t) { return t.scaffoldBackground; }},
        {"outlined icon on a surface", Kind::icon, [](T t) { return t.colorScheme.onSurfaceVariant; },
         [](T t) { return t.colorScheme.surface; }},
        {"shape preview of a black code on the shape sheet", Kind::icon, [](T t) { return shapeGlyph(0xFF000000, t); },
         [](T t) { return t.colorScheme.surface; }},
        {"shape preview of a white code on the shape sheet", Kind::icon, [](T t) { return shapeGlyph(0xFFFFFFFF, t); },
         [](T t) { return t.colorScheme.surface; }},
    };
    return pairs;
}

struct ThemeCase {
    QString name;
    bool dark;
    bool colored;
};

std::vector<ThemeCase> everyTheme()
{
    std::vector<ThemeCase> out;
    for (const char* name : {"blue", "green", "orange", "purple", "red", "custom"})
        for (bool dark : {false, true})
            for (bool colored : {true, false})
                out.push_back({QString::fromLatin1(name), dark, colored});
    return out;
}

TEST(ContrastTest, OwnColourPairsMeetTheThresholdsInEveryTheme)
{
    ASSERT_EQ(SmartManager::themes().size(), 6);
    for (const ThemeCase& c : everyTheme()) {
        const ThemeData theme = SmartManager::getThemeData(c.name, c.dark, c.colored);
        ASSERT_EQ(theme.colorScheme.dark, c.dark);
        for (const RolePair& pair : heldPairs()) {
            const double ratio = contrast(pair.foreground(theme), pair.background(theme));
            const double needed = pair.kind == Kind::text ? 4.5 : 3.0;
            EXPECT_GE(ratio, needed) << pair.name << " in " << c.name.toStdString() << (c.dark ? " dark" : " light")
                                     << (c.colored ? "" : " neutral") << ": " << ratio << ":1";
        }
    }
}

// A filled (primary) button is drawn in the opaque primary colour in every theme: a see-through
// fill sinks into the dark surface and takes part of its label's contrast with it.
TEST(ContrastTest, FilledButtonsKeepTheSchemesLabelContrast)
{
    for (const ThemeCase& c : everyTheme()) {
        const ThemeData theme = SmartManager::getThemeData(c.name, c.dark, c.colored);
        const ColorScheme& s = theme.colorScheme;
        const QColor shown = over(ControlStyle::filledButtonFill(theme), s.surface);
        EXPECT_GE(contrast(s.onPrimary, shown), contrast(s.onPrimary, s.primary) - 0.01)
            << c.name.toStdString() << (c.dark ? " dark" : " light") << (c.colored ? "" : " neutral");
        EXPECT_GE(contrast(s.onPrimary, shown), 6.0) << c.name.toStdString() << (c.dark ? " dark" : " light");
    }
}

// A service's mark in its brand colour stands out from the dark theme's surfaces as an icon
// must, in every theme: brand colours too dark for them give way to the service's light mark.
TEST(ContrastTest, BrandMarksStandOutOnDarkSurfaces)
{
    for (const ThemeCase& c : everyTheme()) {
        if (!c.dark)
            continue;
        const ThemeData theme = SmartManager::getThemeData(c.name, c.dark, c.colored);
        for (const QString& type : qrTypeOrder()) {
            const QColor mark = qrTypeColor(type, true);
            if (mark != qrTypeColor(type) || BrandIcons::byKind(type)) {
                for (const QColor& ground : {theme.colorScheme.surface, theme.colorScheme.surfaceContainer})
                    EXPECT_GE(contrast(mark, ground), 3.0)
                        << type.toStdString() << " in " << c.name.toStdString() << (c.colored ? "" : " neutral");
            }
        }
    }
    // The light theme keeps the brand colours as they are.
    EXPECT_EQ(qrTypeColor(QStringLiteral("github")), QColor(0xFF333333));
    EXPECT_EQ(BrandIcons::colorOf(QStringLiteral("threads")), 0xFF3B3B3Bu);
}

// Colours that the design fixes itself (seed and palette colours, white code
// tiles). They are kept as they are; the table records where they fall short,
// and the ratio arithmetic is checked on them against known values.
TEST(ContrastTest, DesignFixedPairsAreMeasuredAsTheyStand)
{
    // Black on white and a mid grey: the formula itself.
    EXPECT_NEAR(contrast(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(contrast(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.02);

    const ThemeData blueDark = SmartManager::getThemeData(QStringLiteral("blue"), true, true);
    // The help pictures' fake code: on-surface modules on a white tile.
    EXPECT_LT(contrast(blueDark.colorScheme.onSurface, Qt::white), 1.5);
    // The history card's indigo on a dark surface.
    EXPECT_LT(contrast(QColor(0xFF3F51B5), blueDark.colorScheme.surface), 3.0);
    // The orange theme tile: the seed on a white label at 90 %.
    EXPECT_LT(contrast(QColor(0xFFFF9800), atOpacity(Qt::white, 0.9)), 3.0);
    // The purple and custom themes share their seed, so their tiles match.
    EXPECT_EQ(SmartManager::getDividerControlColor(QStringLiteral("purple")),
              SmartManager::getDividerControlColor(QStringLiteral("custom")));
}

} // namespace

} // namespace lumora_test_gui_uikit_contrast_test
