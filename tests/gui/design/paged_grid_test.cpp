// The paged grid on screen: arrows, lazy pages, the return to page 0 after a rebuild,
// drags that snap to a page and the wheel.
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "core/theme/base_theme.h"
#include "support/wait_until.h"
#include "widgets/design/paged_grid.h"
#include "widgets/design/sheet_cells.h"

namespace lumora_test_gui_design_grid {

class PagedGridTest : public ::testing::Test {
protected:
    // A grid `width` px wide with `count` cells that count their builds and taps.
    void make(int width, int count, int maxRows = 5)
    {
        window = std::make_unique<QWidget>();
        grid = new PagedGrid(BaseTheme::defaultLight(), maxRows, window.get());
        setCount(count);
        grid->setGeometry(0, 0, width, grid->heightForWidth(width));
        window->resize(width, 400);
        window->show();
        QCoreApplication::processEvents();
    }

    void setCount(int count)
    {
        grid->setContent(count, [this](int index) -> QWidget* {
            ++builds;
            auto* cell = new TapCell(BaseTheme::defaultLight(), [this, index] { taps << index; });
            return cell;
        });
    }

    void waitSettled() { LUMORA_WAIT_UNTIL(!grid->isAnimating()); }

    // A mouse event at a screen point, delivered to `w` at its local position.
    static void sendMouse(QWidget* w, QEvent::Type type, QPointF global, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, w->mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    // Drags from the middle of `cell` by dx in small steps, as a mouse would (the pointer
    // moves on the screen while the cell moves under it).
    void drag(QWidget* cell, int dx)
    {
        const QPointF start = cell->mapToGlobal(QPointF(cell->rect().center()));
        sendMouse(cell, QEvent::MouseButtonPress, start, Qt::LeftButton);
        const int steps = 10;
        for (int i = 1; i <= steps; ++i)
            sendMouse(cell, QEvent::MouseMove, start + QPointF(dx * i / steps, 0), Qt::LeftButton);
        sendMouse(cell, QEvent::MouseButtonRelease, start + QPointF(dx, 0), Qt::NoButton);
    }

    std::unique_ptr<QWidget> window;
    PagedGrid* grid = nullptr;
    int builds = 0;
    QList<int> taps;
};

TEST_F(PagedGridTest, EndArrowsAreInvisibleAndInertAndPagesBuildWhenShown)
{
    make(250, 22); // 4 columns: 20 per page, 2 pages
    ASSERT_EQ(grid->pageCount(), 2);
    EXPECT_EQ(builds, 20);
    EXPECT_FALSE(grid->isPageBuilt(1));

    NavArrow* prev = grid->previousArrow();
    NavArrow* next = grid->nextArrow();
    EXPECT_FALSE(prev->isArrowEnabled());
    EXPECT_DOUBLE_EQ(prev->opacity(), 0);
    QSignalSpy pages(grid, &PagedGrid::pageChanged);
    QTest::mouseClick(prev, Qt::LeftButton);
    EXPECT_EQ(grid->page(), 0);
    EXPECT_EQ(pages.size(), 0);

    ASSERT_TRUE(next->isArrowEnabled());
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(grid->page(), 1);
    waitSettled();
    EXPECT_TRUE(grid->isPageBuilt(1));
    EXPECT_EQ(builds, 22);
    EXPECT_TRUE(grid->cell(21)->isVisible());
    EXPECT_FALSE(grid->cell(0)->isVisible());
    EXPECT_FALSE(next->isArrowEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return next->opacity() == 0; }, kEventWaitMs));
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(grid->page(), 1);
    EXPECT_EQ(pages.size(), 1);
    EXPECT_TRUE(prev->isArrowEnabled());
}

TEST_F(PagedGridTest, SinglePageShowsNoArrowsOrMarks)
{
    make(500, 22);
    EXPECT_EQ(grid->pageCount(), 1);
    EXPECT_EQ(grid->heightForWidth(500), 223);
    EXPECT_FALSE(grid->previousArrow()->isVisible());
    EXPECT_FALSE(grid->nextArrow()->isVisible());
}

TEST_F(PagedGridTest, RebuildWithFewerPagesReturnsToFirstPageAfterTheFrame)
{
    make(250, 50); // 3 pages of 20
    ASSERT_EQ(grid->pageCount(), 3);
    grid->goToPage(2, false);
    ASSERT_EQ(grid->page(), 2);
    setCount(22); // 2 pages now
    EXPECT_EQ(grid->pageCount(), 2);
    EXPECT_EQ(grid->page(), 2); // not at once
    LUMORA_WAIT_EQ(grid->page(), 0);
    EXPECT_TRUE(grid->cell(0)->isVisible());

    // A rebuild on a page that still exists keeps it.
    grid->goToPage(1, false);
    setCount(30);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->page(), 1);
}

TEST_F(PagedGridTest, DragSnapsToTheNearestPageAndIsNoTap)
{
    make(250, 22);
    const int w = grid->width();
    drag(grid->cell(5), -w * 6 / 10);
    EXPECT_EQ(grid->page(), 1);
    waitSettled();
    EXPECT_TRUE(grid->cell(20)->isVisible());
    EXPECT_TRUE(taps.isEmpty());

    // A short drag back snaps to the page it started from.
    ASSERT_EQ(grid->page(), 1);
    drag(grid->cell(20), w * 3 / 10);
    EXPECT_EQ(grid->page(), 1);
    waitSettled();
    EXPECT_TRUE(taps.isEmpty());

    // A plain click still taps.
    QTest::mouseClick(grid->cell(21), Qt::LeftButton);
    EXPECT_EQ(taps, QList<int>{21});
}

TEST_F(PagedGridTest, WheelTurnsOnePagePerNotch)
{
    make(250, 50);
    auto wheel = [&](int delta) {
        const QPointF at(grid->width() / 2.0, 20);
        QWheelEvent e(at, grid->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid, &e);
    };
    wheel(-120);
    EXPECT_EQ(grid->page(), 1);
    wheel(-60);
    EXPECT_EQ(grid->page(), 1);
    wheel(-60);
    EXPECT_EQ(grid->page(), 2);
    wheel(-120); // past the last page
    EXPECT_EQ(grid->page(), 2);
    wheel(120);
    EXPECT_EQ(grid->page(), 1);
}

} // namespace lumora_test_gui_design_grid
