// How a code image is handed to the PDF writer: a plain black-and-white code
// as one bit per pixel with its modules where they were, anything else as it
// came.
#include <QImage>
#include <gtest/gtest.h>

#include "services/pdf/pdf_page_flow.h"
#include "support/png_bytes.h"

namespace lumora_test_unit_reports_pdf_image_frame {

// A 1,024-px black-and-white checkerboard of 32-px modules.
QImage checkerboard(QImage::Format format)
{
    QImage image(1024, 1024, format);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, ((x / 32 + y / 32) % 2) ? 0xFFFFFFFF : 0xFF000000);
    return image;
}

TEST(PdfImageFrameTest, PlainCodeBecomesOneBitWithItsModulesInPlace)
{
    const QImage prepared =
        PdfImageFrame::prepare(pngBytes(checkerboard(QImage::Format_RGB32)), 140, PdfImageFrame::Mode::Fit);
    ASSERT_EQ(prepared.format(), QImage::Format_Mono);
    EXPECT_EQ(prepared.size(), QSize(584, 584));
    // Pixel for pixel the code scaled without smoothing.
    const QImage want =
        checkerboard(QImage::Format_RGB32).scaled(584, 584, Qt::KeepAspectRatio, Qt::FastTransformation);
    EXPECT_EQ(prepared.convertToFormat(QImage::Format_RGB32), want);
    int dark = 0;
    for (int x = 0; x < want.width(); ++x)
        dark += want.pixel(x, 100) == 0xFF000000;
    EXPECT_GT(dark, 200) << "the modules are there";
    EXPECT_LT(dark, 400);
}

TEST(PdfImageFrameTest, ImagesWithOtherColoursStayAsTheyAre)
{
    QImage grey = checkerboard(QImage::Format_RGB32);
    grey.setPixel(1023, 1023, 0xFF808080);
    QImage clear = checkerboard(QImage::Format_ARGB32);
    clear.setPixel(0, 0, 0x00000000);
    QImage tinted = checkerboard(QImage::Format_RGB32);
    tinted.fill(0xFF1A237E);
    for (const QImage& image : {grey, clear, tinted}) {
        const QImage out = PdfImageFrame::twoTone(image);
        EXPECT_NE(out.format(), QImage::Format_Mono);
        EXPECT_EQ(out, image);
    }
}

} // namespace lumora_test_unit_reports_pdf_image_frame
