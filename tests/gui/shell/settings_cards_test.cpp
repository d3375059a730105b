/*
 * Checks the settings card and the sun/moon switch on their own, outside any screen. Most tests
 * build a card in a shown window, read its animation values and geometry, and drive it with
 * simulated clicks. A click on the card or the switch only emits a signal. The test then calls
 * setExpanded or setDark itself and polls the animation value until it reaches its end. The easing
 * curves and the switch's size rules are checked as plain values.
 */
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/startup.h"
#include "core/material_icon.h"
#include "support/event_wait.h"
#include "widgets/settings/animated_settings_card.h"
#include "widgets/settings/sun_moon_switch.h"

namespace lumora_test_gui_shell_settings_cards_test {

namespace {

// A card alone in a window of the given width.
struct CardWindow {
    // The card is parented to this window, so it is destroyed with the window when the struct goes
    // out of scope.
    QWidget window;
    AnimatedSettingsCard* card;
    QLabel* content;

    explicit CardWindow(bool expanded, int width = 600)
    {
        // Fonts are loaded before the card is created, so any text the card measures uses them.
        Startup::loadFonts();
        content = new QLabel(QStringLiteral("content"));
        // A fixed height of 120 gives the open content area a known size: 1 + 16 + 120 + 16 = 153.
        content->setFixedHeight(120);
        card = new AnimatedSettingsCard(QStringLiteral("Title"), MaterialIcon::language, QStringLiteral("Subtitle"),
                                        content, expanded, &window);
        // The direction is set explicitly so the arrow test starts from left-to-right, whatever
        // direction the process currently has.
        window.setLayoutDirection(Qt::LeftToRight);
        window.resize(width, 400);
        // No layout manages the card, so its height is set from heightForWidth at this width. This
        // is why an open card comes out taller than a closed one.
        card->setGeometry(0, 0, width, card->heightForWidth(width));
        window.show();
        // Delivers the show and resize events before the test reads any geometry.
        QCoreApplication::processEvents();
    }
};

TEST(AnimatedSettingsCardTest, StartsOpenWithoutAnimationWhenExpanded)
{
    CardWindow w(true);
    // A card built expanded is already at its end values, with no wait: controller 1, arrow at
    // half a turn, fade 1.
    EXPECT_DOUBLE_EQ(w.card->controllerValue(), 1.0);
    EXPECT_DOUBLE_EQ(w.card->arrowTurns(), 0.5);
    EXPECT_DOUBLE_EQ(w.card->fadeValue(), 1.0);
    // Divider, its 16 below, the content and 16 below it.
    EXPECT_EQ(w.card->contentAreaHeight(), 1 + 16 + 120 + 16);
    EXPECT_TRUE(w.content->isVisibleTo(&w.window));

    // A second window with a closed card, used only for comparison.
    CardWindow closed(false);
    EXPECT_EQ(closed.card->contentAreaHeight(), 0);
    EXPECT_LT(closed.card->height(), w.card->height());
}

TEST(AnimatedSettingsCardTest, TapsOnlyReportAndTheOwnerDecides)
{
    CardWindow w(false);
    QSignalSpy taps(w.card, &AnimatedSettingsCard::tapped);
    const QRect header = w.card->headerRect();
    // Two clicks: one 20 px in from the header's left edge, one on the arrow. Each counts as a
    // tap.
    QTest::mouseClick(w.card, Qt::LeftButton, Qt::NoModifier, QPoint(header.left() + 20, header.center().y()));
    QTest::mouseClick(w.card, Qt::LeftButton, Qt::NoModifier, w.card->arrowRect().center());
    EXPECT_EQ(taps.count(), 2);
    // After 50 ms the card is still closed. A tap alone does not open it.
    QTest::qWait(50);
    EXPECT_FALSE(w.card->isExpanded());
    EXPECT_DOUBLE_EQ(w.card->controllerValue(), 0.0);

    // The owner flips it: the controller runs to the end.
    w.card->setExpanded(true);
    // qWaitFor compares with exactly 1.0, so the controller has to land on its end value, not just
    // near it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.card->controllerValue() == 1.0; }, kEventWaitMs));
    EXPECT_GT(w.card->contentAreaHeight(), 0);
    w.card->setExpanded(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.card->controllerValue() == 0.0; }, kEventWaitMs));
    EXPECT_EQ(w.card->contentAreaHeight(), 0);
}

TEST(AnimatedSettingsCardTest, OpeningCurves)
{
    // The content first stays shut (the curve dips below 0), then overshoots its full height.
    EXPECT_LT(AnimatedSettingsCard::easeInOutBack(0.15), 0.0);
    // easeInOutBack overshoots past 1 near the end, yet returns exactly 1 at t = 1.
    EXPECT_GT(AnimatedSettingsCard::easeInOutBack(0.85), 1.0);
    EXPECT_DOUBLE_EQ(AnimatedSettingsCard::easeInOutBack(1.0), 1.0);
    // elasticOut is already past 1 at t = 0.2.
    EXPECT_GT(AnimatedSettingsCard::elasticOut(0.2), 1.0);
    EXPECT_DOUBLE_EQ(AnimatedSettingsCard::elasticOut(1.0), 1.0);
}

TEST(AnimatedSettingsCardTest, HeaderControlReplacesSubtitleAndTrailingButton)
{
    CardWindow w(false);
    auto* trailing = new QToolButton();
    // With no header control set, the trailing button is visible.
    w.card->setTrailingButton(trailing);
    QCoreApplication::processEvents();
    EXPECT_TRUE(trailing->isVisibleTo(&w.window));
    auto* header = new QLabel(QStringLiteral("edit"));
    w.card->setHeaderControl(header);
    QCoreApplication::processEvents();
    // Setting a header control hides the trailing button.
    EXPECT_FALSE(trailing->isVisibleTo(&w.window));
    EXPECT_TRUE(header->isVisibleTo(&w.window));
    // The header control is placed inside the header rectangle.
    EXPECT_TRUE(w.card->headerRect().contains(header->geometry().center()));
}

TEST(AnimatedSettingsCardTest, RightToLeftPutsTheArrowAtTheLeft)
{
    CardWindow w(false);
    // In left-to-right the arrow sits in the right half of the card.
    EXPECT_GT(w.card->arrowRect().center().x(), w.card->width() / 2);
    w.window.setLayoutDirection(Qt::RightToLeft);
    // Lets the direction change reach the card, which takes its direction from the window.
    QCoreApplication::processEvents();
    EXPECT_LT(w.card->arrowRect().center().x(), w.card->width() / 2);
}

TEST(SunMoonSwitchTest, TapRequestsTheOtherValueWithoutFlipping)
{
    Startup::loadFonts();
    QWidget window;
    window.resize(600, 300);
    // The switch starts light, with a base size of 24.
    auto* sw = new SunMoonSwitch(false, 24, &window);
    sw->resize(sw->sizeHint());
    window.show();
    QSignalSpy requests(sw, &SunMoonSwitch::changeRequested);
    // Clicking a light switch requests dark (true). The switch itself stays light until setDark is
    // called.
    QTest::mouseClick(sw, Qt::LeftButton, Qt::NoModifier, sw->rect().center());
    ASSERT_EQ(requests.count(), 1);
    EXPECT_TRUE(requests.first().first().toBool());
    EXPECT_FALSE(sw->isDark());

    sw->setDark(true);
    // Waits for the animation to finish before the second click, so that click's request is for
    // light.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sw->animationValue() == 1.0; }, kEventWaitMs));
    QTest::mouseClick(sw, Qt::LeftButton, Qt::NoModifier, sw->rect().center());
    EXPECT_FALSE(requests.last().first().toBool());

    // A switch created dark starts at its end value.
    SunMoonSwitch darkFromStart(true, 24);
    EXPECT_DOUBLE_EQ(darkFromStart.animationValue(), 1.0);
}

TEST(SunMoonSwitchTest, TrackWidthFollowsTheWindowWidth)
{
    QWidget wide;
    wide.resize(600, 200);
    // The track size comes from the parent window's width at construction. At 600 px the width is
    // 24 × 1.1 × 2.2 = 58.08 and the height is 0.45 times that, 26.136.
    auto* a = new SunMoonSwitch(false, 24, &wide);
    // 600 wide: size factor 1.1, times 2.2.
    EXPECT_NEAR(a->trackWidth(), 24 * 1.1 * 2.2, 1e-9);
    EXPECT_NEAR(a->trackHeight(), 0.45 * 24 * 1.1 * 2.2, 1e-9);

    QWidget narrow;
    narrow.resize(399, 200);
    auto* b = new SunMoonSwitch(false, 24, &narrow);
    // 399 wide: size factor 1.0, times 1.8.
    EXPECT_NEAR(b->trackWidth(), 24 * 1.8, 1e-9);
}

} // namespace

} // namespace lumora_test_gui_shell_settings_cards_test
