#pragma once

#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>
#include <utility>

// The first and last pixel columns in which a label's text leaves ink (the
// label drawn alone, without its background, on a transparent image): where
// the text sits in the label as a person sees it. {-1, -1} without ink.
inline std::pair<int, int> labelInkSpan(QLabel* label)
{
    QImage image(label->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) > 0) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

// A text shorter than its label is drawn at the label's leading side: within
// 16 pixels of its left edge left-to-right, of its right edge right-to-left.
inline void expectInkAtLeadingEdge(QLabel* label, Qt::LayoutDirection direction)
{
    ASSERT_TRUE(label);
    const auto [first, last] = labelInkSpan(label);
    ASSERT_GE(first, 0) << label->text().toStdString();
    ASSERT_GT(label->width() - (last - first), 40) << label->text().toStdString() << " fills its label";
    if (direction == Qt::LeftToRight)
        EXPECT_LT(first, 16) << label->text().toStdString();
    else
        EXPECT_GT(last, label->width() - 16)
            << label->text().toStdString() << " ends at " << last << " of " << label->width();
}
