// The program's scroll bars have no arrow buttons and a thumb drawn by the
// program's style; they must still scroll by page, by dragging and in both
// writing directions.
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/app_style.h"

namespace lumora_test_gui_foundation_app_style_test {

namespace {

class ScrollBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        style = std::make_unique<AppStyle>();
        bar.setStyle(style.get());
        bar.setOrientation(Qt::Vertical);
        bar.setRange(0, 900);
        bar.setPageStep(100);
        bar.resize(bar.sizeHint().width(), 400);
        bar.show();
    }

    QRect part(QStyle::SubControl sc)
    {
        QStyleOptionSlider option;
        option.initFrom(&bar);
        option.orientation = bar.orientation();
        option.minimum = bar.minimum();
        option.maximum = bar.maximum();
        option.sliderPosition = bar.sliderPosition();
        option.sliderValue = bar.value();
        option.pageStep = bar.pageStep();
        option.singleStep = bar.singleStep();
        option.upsideDown = bar.invertedAppearance();
        option.direction = bar.layoutDirection();
        return style->subControlRect(QStyle::CC_ScrollBar, &option, sc, &bar);
    }

    std::unique_ptr<AppStyle> style;
    QScrollBar bar;
};

TEST_F(ScrollBarTest, ThumbIsInProportionToThePageAndThereAreNoArrows)
{
    EXPECT_EQ(bar.width(), 12);
    EXPECT_TRUE(part(QStyle::SC_ScrollBarAddLine).isEmpty());
    EXPECT_TRUE(part(QStyle::SC_ScrollBarSubLine).isEmpty());
    const QRect thumb = part(QStyle::SC_ScrollBarSlider);
    EXPECT_EQ(thumb.top(), 0);
    EXPECT_EQ(thumb.height(), 40); // 400 × 100 / (900 + 100)

    bar.setValue(900);
    EXPECT_EQ(part(QStyle::SC_ScrollBarSlider).bottom(), 399);

    bar.setRange(0, 100000); // a long list keeps a thumb one can grab
    EXPECT_EQ(part(QStyle::SC_ScrollBarSlider).height(), 32);
}

TEST_F(ScrollBarTest, ClickingTheTrackPagesAndDraggingTheThumbScrolls)
{
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(6, 300));
    EXPECT_EQ(bar.value(), 100);

    const QPoint grip = part(QStyle::SC_ScrollBarSlider).center();
    QTest::mousePress(&bar, Qt::LeftButton, {}, grip);
    QTest::mouseMove(&bar, grip + QPoint(0, 180));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, grip + QPoint(0, 180));
    // 180 pixels of the 360 the thumb can travel is half the range.
    EXPECT_NEAR(bar.value(), 100 + 450, 5);
}

TEST_F(ScrollBarTest, HorizontalBarRunsFromTheRightInRightToLeft)
{
    bar.setOrientation(Qt::Horizontal);
    bar.resize(400, bar.sizeHint().height());
    bar.setLayoutDirection(Qt::RightToLeft);
    bar.setValue(0);
    const QRect thumb = part(QStyle::SC_ScrollBarSlider);
    EXPECT_EQ(thumb.right(), 399);
    EXPECT_EQ(thumb.width(), 40);
}

} // namespace

} // namespace lumora_test_gui_foundation_app_style_test
