// The face of codes people read and type again: letters and digits that look
// alike in many faces (O and 0, I, l and 1) are drawn apart.
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <gtest/gtest.h>

#include "ui/code_text.h"

namespace lumora_test_gui_uikit_code_text_test {

namespace {

// One character drawn black on white in `font`, in a square of `side` pixels.
QImage glyph(const QFont& font, QChar c, int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(image.rect(), Qt::AlignCenter, QString(c));
    return image;
}

// The dark pixels of an image inside `box`.
int ink(const QImage& image, const QRect& box)
{
    int dark = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    return dark;
}

// The bounding box of the ink.
QRect inkBox(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

// The zero carries a mark inside its ring that the letter O lacks, in the
// regular and the bold face; I, l and 1 are three shapes.
TEST(CodeText, ZeroAndOhAndTheStrokesAreDrawnApart)
{
    const QString family = CodeText::family();
    ASSERT_FALSE(family.isEmpty());
    for (const bool bold : {false, true}) {
        SCOPED_TRACE(bold ? "bold" : "regular");
        QFont base;
        base.setPixelSize(64);
        base.setBold(bold);
        const QFont font = CodeText::font(base);
        EXPECT_EQ(QFontInfo(font).family(), family) << "the shipped face is the one drawn";
        EXPECT_EQ(font.pixelSize(), 64);
        EXPECT_EQ(font.bold(), bold);

        const QImage zero = glyph(font, QLatin1Char('0'), 96);
        const QImage oh = glyph(font, QLatin1Char('O'), 96);
        // The middle fifth of each glyph's own ink box: the ring's hole.
        const auto middle = [](const QImage& image) {
            const QRect box = inkBox(image);
            return QRect(box.center().x() - box.width() / 10, box.center().y() - box.height() / 10,
                         std::max(1, box.width() / 5), std::max(1, box.height() / 5));
        };
        EXPECT_GT(ink(zero, middle(zero)), 0) << "the zero's mark";
        EXPECT_EQ(ink(oh, middle(oh)), 0) << "the O's hole is empty";

        const QImage i = glyph(font, QLatin1Char('I'), 96);
        const QImage l = glyph(font, QLatin1Char('l'), 96);
        const QImage one = glyph(font, QLatin1Char('1'), 96);
        EXPECT_NE(i, l);
        EXPECT_NE(i, one);
        EXPECT_NE(l, one);
    }
}

// Applied to a label, the face stays through later changes of size and weight.
TEST(CodeText, ALabelKeepsTheFaceThroughSizeAndWeightChanges)
{
    QLabel label(QStringLiteral("ORR28JO5"));
    EXPECT_FALSE(CodeText::isApplied(&label));
    CodeText::apply(&label);
    EXPECT_TRUE(CodeText::isApplied(&label));
    QFont resized = label.font();
    resized.setPixelSize(22);
    resized.setWeight(QFont::Bold);
    label.setFont(resized);
    EXPECT_TRUE(CodeText::isApplied(&label));
}

} // namespace lumora_test_gui_uikit_code_text_test
