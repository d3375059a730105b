// The console's card grid: columns at the width thresholds, cells mirrored
// right to left, the height a scroll area needs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include "screens/console/console_grid.h"

namespace {

// One width and the column count ConsoleGrid::columnsFor must give for it.
struct ConsoleAdsGridColumnCase {
    double width;
    int columns;
};

class ConsoleAdsGridColumns : public ::testing::TestWithParam<ConsoleAdsGridColumnCase> { };

TEST_P(ConsoleAdsGridColumns, FollowTheWidthThresholds)
{
    EXPECT_EQ(ConsoleGrid::columnsFor(GetParam().width), GetParam().columns) << GetParam().width;
}

// The pairs sit on both sides of each step: 599.5 still gives 2 and 600 gives 3, so 600, 900 and
// 1200 are each the first width of the larger count, and 2000 shows the count stays at 5.
INSTANTIATE_TEST_SUITE_P(Widths, ConsoleAdsGridColumns,
                         ::testing::Values(ConsoleAdsGridColumnCase{320, 2}, ConsoleAdsGridColumnCase{599.5, 2},
                                           ConsoleAdsGridColumnCase{600, 3}, ConsoleAdsGridColumnCase{899, 3},
                                           ConsoleAdsGridColumnCase{900, 4}, ConsoleAdsGridColumnCase{1199, 4},
                                           ConsoleAdsGridColumnCase{1200, 5}, ConsoleAdsGridColumnCase{2000, 5}));

// The widgets have no parent when made; the last test expects setCards to make the grid their
// parent.
QList<QWidget*> consoleAdsGridCards(int n)
{
    QList<QWidget*> cards;
    for (int i = 0; i < n; ++i)
        cards << new QWidget;
    return cards;
}

TEST(ConsoleAdsGrid, PlacesCardsInRowsMirroredRightToLeft)
{
    ConsoleGrid grid;
    // The 80 added here appears as the trailing "+ 80" in each expected height below.
    grid.setBottomRoom(80);
    grid.setCards(consoleAdsGridCards(7));
    // Sizing to heightForWidth(1000) lays the seven cards out at 1000 wide, which the threshold
    // cases put at 4 columns.
    grid.resize(1000, grid.heightForWidth(1000));

    // 4 columns: two rows, the second row starts under the first card.
    const QList<QWidget*>& cards = grid.cards();
    EXPECT_EQ(cards[0]->height(), ConsoleGrid::kCardHeight);
    EXPECT_EQ(cards[4]->x(), cards[0]->x());
    EXPECT_EQ(cards[4]->y(), cards[0]->y() + ConsoleGrid::kCardHeight + ConsoleGrid::kGap);
    EXPECT_LT(cards[0]->x(), cards[1]->x());
    EXPECT_LE(cards[3]->geometry().right(), 1000 - ConsoleGrid::kMargin);
    // 7 cards over 4 columns take 2 rows: two margins, two card heights, one gap between the rows,
    // plus the 80.
    EXPECT_EQ(grid.heightForWidth(1000),
              2 * ConsoleGrid::kMargin + 2 * ConsoleGrid::kCardHeight + ConsoleGrid::kGap + 80);
    EXPECT_EQ(grid.minimumHeight(), grid.heightForWidth(1000));
    EXPECT_EQ(grid.indexAt(cards[5]->geometry().center()), 5);
    EXPECT_EQ(grid.indexAt(QPoint(2, 2)), -1);

    // At 500 wide two columns make four rows.
    EXPECT_EQ(grid.heightForWidth(500),
              2 * ConsoleGrid::kMargin + 4 * ConsoleGrid::kCardHeight + 3 * ConsoleGrid::kGap + 80);

    // No resize follows, so the change of direction alone has to lay the cards out again.
    grid.setLayoutDirection(Qt::RightToLeft);
    EXPECT_GT(cards[0]->x(), cards[1]->x());
    EXPECT_EQ(cards[0]->geometry().right(), grid.cellRect(0).right());
    // The 1 allowed here covers QRect::right() being one less than left plus width.
    EXPECT_GE(cards[0]->geometry().right(), 1000 - ConsoleGrid::kMargin - 1);
}

TEST(ConsoleAdsGrid, ReplacingTheCardsKeepsTheOnesStillListed)
{
    ConsoleGrid grid;
    QList<QWidget*> first = consoleAdsGridCards(3);
    grid.setCards(first);
    QPointer<QWidget> kept = first[1];
    QPointer<QWidget> dropped = first[0];
    grid.setCards({first[1], new QWidget});
    // Flushing deferred deletes lets any deleteLater on the dropped card run before the QPointers
    // are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(kept);
    EXPECT_FALSE(dropped);
    EXPECT_EQ(kept->parentWidget(), &grid);
}

} // namespace
