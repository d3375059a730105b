#include <QColor>
#include <QString>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

#include "core/theme/base_theme.h"
#include "services/appearance/smart_manager.h"

namespace lumora_test_gui_uikit_contrast_test {

namespace {

// WCAG relative luminance of an opaque colour.
double luminance(const QColor& c)
{
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// A colour with alpha laid over an opaque one.
QColor over(const QColor& top, const QColor& below)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)),
                            float(top.greenF() * a + below.greenF() * (1 - a)),
                            float(top.blueF() * a + below.blueF() * (1 - a)));
}

double contrast(const QColor& fg, const QColor& bg)
{
    const QColor ground = bg.alpha() == 255 ? bg : over(bg, QColor(Qt::white));
    const QColor shown = over(fg, ground);
    const double a = luminance(shown) + 0.05;
    const double b = luminance(ground) + 0.05;
    return a > b ? a / b : b / a;
}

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
        {"raised button label", Kind::text, [](T t) { return t.elevatedButton.foreground; },
         [](T t) { return t.elevatedButton.background; }},
        {"bar title and icons on the bar", Kind::text, [](T t) { return t.appBar.foreground; },
         [](T t) { return t.scaffoldBackground; }},
        {"primary icon on a surface (spinner, count eye, pin)", Kind::icon,
         [](T t) { return t.colorScheme.primary; }, [](T t) { return t.colorScheme.surface; }},
        {"primary icon in its tinted tile", Kind::icon, [](T t) { return t.colorScheme.primary; },
         [](T t) { return on(t.colorScheme.primary, 0.10, t.colorScheme.surface); }},
        {"keyboard focus ring on the page", Kind::icon, [](T t) { return t.colorScheme.primary; },
         [](T t) { return t.scaffoldBackground; }},
        {"unpinned pin icon", Kind::icon,
         [](T t) { return on(t.colorScheme.onSurface, 0.55, t.scaffoldBackground); },
         [](T t) { return t.scaffoldBackground; }},
        {"outlined icon on a surface", Kind::icon, [](T t) { return t.colorScheme.onSurfaceVariant; },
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
