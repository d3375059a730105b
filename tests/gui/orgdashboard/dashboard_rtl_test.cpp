// The dashboard in a right-to-left screen as a person sees it: the
// organisation's Latin name at the leading edge of the bar, and the bell's
// count reading "9+" as it does left to right.
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

#include "dashboard_fixture.h"
#include "support/label_ink.h"
#include "support/wait_until.h"

namespace lumora_test_gui_orgdashboard_dashboard_rtl_test {

namespace {

// Turns the whole program's direction as a language change does: the
// application's (which painters start from) and the window's.
class DashboardRtl : public DashboardFixture {
protected:
    void TearDown() override
    {
        turn(Qt::LeftToRight);
        DashboardFixture::TearDown();
    }
    void turn(Qt::LayoutDirection direction)
    {
        QGuiApplication::setLayoutDirection(direction);
        window->setLayoutDirection(direction);
    }
};

// The height of the badge's white ink in each pixel column of the bell, 0 where
// a column has none: a count drawn white on the red badge. The bell is taken
// from a grab of the whole window, painted as on screen: the bell's painter
// starts from the painting around it, which is laid out right to left.
std::vector<int> badgeInkHeights(QWidget* bell)
{
    QWidget* window = bell->window();
    const QImage whole = window->grab().toImage();
    const QImage image = whole.copy(QRect(bell->mapTo(window, QPoint(0, 0)), bell->size()));
    const auto red = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return c.red() > 200 && c.green() < 90 && c.blue() < 90;
    };
    // Text ink: white pixels with the badge's red on both sides in their row.
    std::vector<int> top(size_t(image.width()), -1);
    std::vector<int> bottom(size_t(image.width()), -1);
    for (int y = 0; y < image.height(); ++y) {
        int first = -1;
        int last = -1;
        for (int x = 0; x < image.width(); ++x)
            if (red(x, y)) {
                if (first < 0)
                    first = x;
                last = x;
            }
        for (int x = first + 1; first >= 0 && x < last; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 180 && c.green() > 180 && c.blue() > 180) {
                if (top[size_t(x)] < 0)
                    top[size_t(x)] = y;
                bottom[size_t(x)] = y;
            }
        }
    }
    std::vector<int> heights(size_t(image.width()), 0);
    for (size_t x = 0; x < heights.size(); ++x)
        heights[x] = top[x] < 0 ? 0 : bottom[x] - top[x] + 1;
    return heights;
}

// Whether the badge reads "9+": the tall digit on the left, the shorter "+"
// on the right of the inked columns.
::testing::AssertionResult readsNinePlus(QWidget* bell)
{
    const std::vector<int> heights = badgeInkHeights(bell);
    std::vector<int> inked;
    for (size_t x = 0; x < heights.size(); ++x)
        if (heights[x] > 0)
            inked.push_back(int(x));
    if (inked.size() < 4)
        return ::testing::AssertionFailure() << "no count drawn";
    const size_t half = inked.size() / 2;
    double left = 0;
    double right = 0;
    for (size_t i = 0; i < inked.size(); ++i)
        (i < half ? left : right) += heights[size_t(inked[i])];
    left /= double(half);
    right /= double(inked.size() - half);
    if (left > right)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the taller glyph is on the right (" << left << " left, " << right
                                         << " right): it reads \"+9\"";
}

TEST_F(DashboardRtl, TheCountBadgeReadsNinePlusInEitherDirection)
{
    unreadReply = 12;
    signInMember("read");
    SmartAccountDashboardScreen* dashboard = openDashboard();
    ASSERT_TRUE(dashboard);
    LUMORA_WAIT_EQ(dashboard->bell()->badgeText(), QStringLiteral("9+"));
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        turn(direction);
        LUMORA_WAIT_EQ(dashboard->bell()->layoutDirection(), direction);
        EXPECT_TRUE(readsNinePlus(dashboard->bell())) << (direction == Qt::RightToLeft ? "right to left" : "");
    }
}

TEST_F(DashboardRtl, TheOrganisationNameStartsAtTheLeadingEdgeOfTheBar)
{
    signInMember("read");
    SmartAccountDashboardScreen* dashboard = openDashboard();
    ASSERT_TRUE(dashboard);
    auto* title = dashboard->findChild<QLabel*>(QStringLiteral("orgName"));
    ASSERT_TRUE(title);
    for (const Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight}) {
        turn(direction);
        LUMORA_WAIT_EQ(title->layoutDirection(), direction);
        LUMORA_WAIT_EQ(title->text(), QStringLiteral("Acme"));
        expectInkAtLeadingEdge(title, direction);
    }
}

} // namespace

} // namespace lumora_test_gui_orgdashboard_dashboard_rtl_test
