/*
 * Tests the create flow's data step, where each registry type is a tappable cell inside
 * collapsible category cards, and the static grid arithmetic that sizes those cells. Each test
 * mounts a fresh CreatorDataStep through the shared fixture, drives it with clicks, and reads back
 * the cards, the cells, the expand/collapse button's tooltip and the selection state. Selection
 * happens in two phases: a tap only emits typeChosen, and a cell is highlighted only after
 * setSelectedType is called.
 */
#include <QSet>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

#include "screens/create/steps/creator_data_step.h"
#include "screens/create/types/qr_types.h"
#include "steps_fixture.h"
#include "support/qt_printers.h"
#include "support/wait_until.h"
#include "widgets/settings/animated_settings_card.h"

namespace lumora_test_gui_creator_createsteps_data_step_test {

namespace {

using DataStepTest = CreatorStepsTest;

TEST_F(DataStepTest, SixCategoriesWithTheirCountsHoldEveryRegistryTypeOnce)
{
    // Expected cards in display order; index i pairs each card with its title and its "N types"
    // subtitle.
    const struct {
        const char* title;
        int count;
    } expected[] = {{"Essentials", 10}, {"Business & Payments", 5}, {"Messaging", 5},
                    {"Social", 7},      {"Video & Audio", 5},       {"Creative & Work", 7}};
    auto* step = mount(new CreatorDataStep());
    const QList<AnimatedSettingsCard*> cards = step->categoryCards();
    ASSERT_EQ(cards.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(cards[i]->title(), QString::fromUtf8(expected[i].title));
        EXPECT_EQ(cards[i]->subtitle(), QStringLiteral("%1 types").arg(expected[i].count));
        // Every category starts expanded.
        EXPECT_TRUE(cards[i]->isExpanded());
    }

    QStringList shown;
    for (CreatorTypeCell* cell : step->cells())
        shown << cell->typeId();
    QStringList registry;
    for (const QRTypeInfo& info : QRTypes::getAvailableTypes())
        registry << info.id;
    // A duplicated cell would make the set smaller than the list. Sorting both lists then proves
    // the step shows exactly the registry's ids, in any order.
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()).size(), shown.size());
    std::sort(shown.begin(), shown.end());
    std::sort(registry.begin(), registry.end());
    EXPECT_EQ(shown, registry);
    EXPECT_EQ(step->cell(QStringLiteral("app"))->title(), QStringLiteral("App link"));
    EXPECT_EQ(step->cell(QStringLiteral("x"))->title(), QStringLiteral("X (Twitter)"));
}

TEST_F(DataStepTest, ExpandCollapseAllFollowsTheFoldedCategories)
{
    auto* step = mount(new CreatorDataStep());
    QToolButton* all = step->expandCollapseButton();
    EXPECT_EQ(all->toolTip(), QStringLiteral("Collapse all"));

    // Folding five by their headers leaves "Collapse all"; the sixth turns it.
    const QList<AnimatedSettingsCard*> cards = step->categoryCards();
    // The tooltip names what the button would do next. It switches to "Expand all" only once all
    // six cards are folded.
    for (int i = 0; i < 6; ++i) {
        QTest::mouseClick(cards[i], Qt::LeftButton, {}, cards[i]->headerRect().center());
        EXPECT_FALSE(cards[i]->isExpanded());
        EXPECT_EQ(step->expandCollapseButton()->toolTip(),
                  i < 5 ? QStringLiteral("Collapse all") : QStringLiteral("Expand all"));
    }
    // From the all-folded state, one click unfolds every card and empties the collapsed set. A
    // second click folds all six again.
    QTest::mouseClick(step->expandCollapseButton(), Qt::LeftButton);
    EXPECT_TRUE(step->collapsedCategories().isEmpty());
    for (AnimatedSettingsCard* card : cards)
        EXPECT_TRUE(card->isExpanded());
    EXPECT_EQ(step->expandCollapseButton()->toolTip(), QStringLiteral("Collapse all"));
    QTest::mouseClick(step->expandCollapseButton(), Qt::LeftButton);
    EXPECT_EQ(step->collapsedCategories().size(), 6);
    EXPECT_EQ(step->expandCollapseButton()->toolTip(), QStringLiteral("Expand all"));
}

TEST_F(DataStepTest, ATapAsksForTheTypeAndOnlyTheReturnedTypeIsHighlighted)
{
    auto* step = mount(new CreatorDataStep());
    QSignalSpy chosen(step, &CreatorDataStep::typeChosen);
    for (CreatorTypeCell* cell : step->cells())
        EXPECT_FALSE(cell->isSelected());

    CreatorTypeCell* wifi = step->cell(QStringLiteral("wifi"));
    QTest::mouseClick(wifi, Qt::LeftButton);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), QStringLiteral("wifi"));
    // Tapping alone does not highlight: the input screen has not answered yet.
    EXPECT_FALSE(wifi->isSelected());

    step->setSelectedType(QStringLiteral("wifi"));
    // Waits for the highlight animation so that selectedness has settled at exactly 1.0 or 0.0.
    LUMORA_WAIT_UNTIL(animationsDone(step));
    for (CreatorTypeCell* cell : step->cells()) {
        EXPECT_EQ(cell->isSelected(), cell == wifi) << cell->typeId().toStdString();
        EXPECT_EQ(cell->selectedness(), cell == wifi ? 1.0 : 0.0);
    }
}

TEST(CreatorTypeGridTest, CellsStayWithinNinetyTwoPixelsAtTheRatio)
{
    const struct {
        double width;
        int columns;
    } cases[] = {{92, 1}, {93, 2}, {192, 2}, {193, 3}, {400, 5}, {760, 8}};
    // Columns are the fewest that keep each cell at most 92 wide, with 8 between cells so the row
    // fills the width exactly. For 193, two columns would give (193-8)/2 = 92.5, so it takes three
    // at (193-16)/3 = 59 each. For 760, eight columns give (760-56)/8 = 88, where seven would be
    // about 101.7. Height is width / 0.92, so a cell 88 wide is about 95.7 tall.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(CreatorTypeGrid::columnsFor(c.width), c.columns);
        const QSizeF cell = CreatorTypeGrid::cellSizeFor(c.width);
        EXPECT_LE(cell.width(), 92.0 + 1e-9);
        EXPECT_NEAR(cell.width() * c.columns + 8 * (c.columns - 1), c.width, 1e-9);
        EXPECT_NEAR(cell.width() / cell.height(), 0.92, 1e-9);
    }
}

} // namespace

} // namespace lumora_test_gui_creator_createsteps_data_step_test
