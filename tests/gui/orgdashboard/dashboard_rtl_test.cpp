// The dashboard in a right-to-left screen as a person sees it: the
// organisation's Latin name at the leading edge of the bar, and the bell's
// count reading "9+" as it does left to right.
#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

#include "dashboard_fixture.h"
#include "support/label_ink.h"
#include "support/wait_until.h"

namespace lumora_test_gui_orgdashboard_dashboard_rtl_test {

namespace {

class DashboardRtl : public DashboardFixture { };

// The height of the badge's white ink in each pixel column of the bell, 0 where
// a column has none: a count drawn white on the red badge.
std::vector<int> badgeInkHeights(QWidget* bell)
{
    QImage image(bell->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    bell->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    std::vector<int> heights(size_t(image.width()), 0);
    for (int x = 0; x < image.width(); ++x) {
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200 && c.red() > 180 && c.green() > 180 && c.blue() > 180) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        }
        heights[size_t(x)] = top < 0 ? 0 : bottom - top + 1;
    }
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
        window->setLayoutDirection(direction);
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
        window->setLayoutDirection(direction);
        LUMORA_WAIT_EQ(title->layoutDirection(), direction);
        LUMORA_WAIT_EQ(title->text(), QStringLiteral("Acme"));
        expectInkAtLeadingEdge(title, direction);
    }
}

} // namespace

} // namespace lumora_test_gui_orgdashboard_dashboard_rtl_test
