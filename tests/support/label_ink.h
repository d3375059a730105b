#pragma once

#include <QImage>
#include <QLabel>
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
