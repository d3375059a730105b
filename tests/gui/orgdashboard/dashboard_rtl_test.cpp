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
// from the whole window drawn as it shows, since its painter starts from the
// painting of the bar around it.
std::vector<int> badgeInkHeights(QWidget* bell)
{
    QWidget* window = bell->window();
    QImage whole(window->size(), QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    window->render(&whole, QPoint(), QRegion(), QWidget::DrawChildren);
    const QImage image = whole.copy(QRect(bell->mapTo(window, QPoint(0, 0)), bell->size()));
    // The badge: the red pixels' box.
    QRect badge;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 90 && c.blue() < 90)
                badge |= QRect(x, y, 1, 1);
        }
    std::vector<int> heights(size_t(image.width()), 0);
    for (int x = badge.left(); x <= badge.right(); ++x) {
        int top = -1;
        int bottom = -1;
        for (int y = badge.top(); y <= badge.bottom(); ++y) {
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
