// The creator's step bar states and the number field's rules.
#include <gtest/gtest.h>

#include "screens/create/creator_fields.h"
#include "screens/create/qr_creator_step_bar.h"
#include "support/qt_printers.h"

namespace lumora_test_unit_creator_controls {

// A circle before the current step is done, the one at it is current, and those after are
// upcoming. Steps 0 to 3 give four circles, and step 0 has no trailing button.
TEST(StepBar, CircleStatesFollowTheStep)
{
    using S = QRCreatorStepBar::CircleState;
    QRCreatorStepBar bar;
    bar.setValues({.currentStep = 0});
    EXPECT_EQ(bar.circleState(0), S::current);
    for (int k = 1; k < 4; ++k)
        EXPECT_EQ(bar.circleState(k), S::upcoming) << k;
    EXPECT_FALSE(bar.hasTrailingButton());
    bar.setValues({.currentStep = 3});
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(bar.circleState(k), S::done) << k;
    EXPECT_EQ(bar.circleState(3), S::current);
}

// A badge shows only at step 2. Counts up to 99 are shown as they are, larger ones as "99+", and
// zero as nothing. While selecting, selectedCount replaces favoritesCount, so 0 selected hides the
// badge even with 5 favourites.
TEST(StepBar, BadgeAtTheTemplatesStep)
{
    struct Case {
        QRCreatorStepBar::Values values;
        QString badge;
    };
    const Case cases[] = {
        {{.currentStep = 2, .favoritesCount = 0}, ""},
        {{.currentStep = 2, .favoritesCount = 7}, "7"},
        {{.currentStep = 2, .favoritesCount = 99}, "99"},
        {{.currentStep = 2, .favoritesCount = 150}, "99+"},
        {{.currentStep = 2, .favoritesCount = 5, .isSelecting = true, .selectedCount = 0}, ""},
        {{.currentStep = 2, .favoritesCount = 5, .isSelecting = true, .selectedCount = 100}, "99+"},
        {{.currentStep = 1, .favoritesCount = 5}, ""},
    };
    QRCreatorStepBar bar;
    for (const Case& c : cases) {
        bar.setValues(c.values);
        EXPECT_EQ(bar.badgeText(), c.badge) << c.values.currentStep << " " << c.values.favoritesCount << " "
                                            << c.values.isSelecting << " " << c.values.selectedCount;
    }
}

// clampedToMax returns replacement text only when the number exceeds the max. Equal or lower
// values, an empty field or no max give nothing. Digits beyond the int range still count as above
// the max, so they are replaced by "500".
TEST(NumberFieldRules, ClampAndDigits)
{
    struct Case {
        const char* text;
        std::optional<int> max;
        std::optional<QString> replaced;
    };
    const Case cases[] = {
        {"750", 500, QStringLiteral("500")},
        {"500", 500, std::nullopt},
        {"499", 500, std::nullopt},
        {"750", std::nullopt, std::nullopt},
        {"", 500, std::nullopt},
        {"99999999999999999999999", 500, QStringLiteral("500")},
        {"99999999999999999999999", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CreatorFieldRules::clampedToMax(QString::fromLatin1(c.text), c.max), c.replaced) << c.text;
    // digitsOnly keeps only the digits in their original order, and text without any digits gives
    // an empty string.
    EXPECT_EQ(CreatorFieldRules::digitsOnly(QStringLiteral("a1b2c3")), QStringLiteral("123"));
    EXPECT_EQ(CreatorFieldRules::digitsOnly(QStringLiteral("no digits")), QString());
}

} // namespace lumora_test_unit_creator_controls
