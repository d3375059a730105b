/*
 * Checks two TemplateRandomizer behaviours. shrinkByArea must average each target pixel over the
 * exact source area it covers, counting a partly covered source pixel by its share.
 * generateVerified, after a fixed seed, must finish with a result of the requested kind and a
 * non-empty picture.
 */
#include <QImage>
#include <gtest/gtest.h>

#include "services/templates/template_randomizer.h"
#include "support/wait_for_task.h"

namespace lumora_test_gui_console_consoletpl_randomizer_test {

namespace {

TEST(ConsoleTplRandomizerShrink, OnePixelStripesBecomeEvenGrey)
{
    // Black and white columns one pixel wide: every target pixel covers one of each.
    QImage stripes(560, 560, QImage::Format_RGB32);
    for (int y = 0; y < stripes.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(stripes.scanLine(y));
        for (int x = 0; x < stripes.width(); ++x)
            line[x] = x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
    // Halving 560 to 280 puts source columns 2k and 2k+1 onto target column k, so every target
    // pixel averages one black and one white pixel, about 127.5.
    const QImage small = TemplateRandomizer::shrinkByArea(stripes, 280, 280);
    ASSERT_EQ(small.size(), QSize(280, 280));
    int lowest = 255;
    int highest = 0;
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) {
            const int g = qGray(small.pixel(x, y));
            lowest = std::min(lowest, g);
            highest = std::max(highest, g);
        }
    }
    // The 126 to 129 band allows for rounding either way, and it fails if any target pixel leans
    // towards one stripe.
    EXPECT_GE(lowest, 126);
    EXPECT_LE(highest, 129);
}

TEST(ConsoleTplRandomizerShrink, PartlyCoveredPixelsCountByTheirShare)
{
    // Three source columns onto two targets: the middle one is shared half and half.
    QImage src(3, 1, QImage::Format_RGB32);
    src.setPixel(0, 0, qRgb(0, 0, 0));
    src.setPixel(1, 0, qRgb(200, 200, 200));
    src.setPixel(2, 0, qRgb(90, 90, 90));
    const QImage out = TemplateRandomizer::shrinkByArea(src, 2, 1);
    // The 3-to-2 scale gives each target 1.5 source columns. Target 0 takes column 0 whole and
    // half of column 1: (0 + 100) / 1.5 ≈ 66.7. Target 1 takes the other half of column 1 and all
    // of column 2: (100 + 90) / 1.5 ≈ 126.7.
    EXPECT_NEAR(qRed(out.pixel(0, 0)), (0 * 1.0 + 200 * 0.5) / 1.5, 1);
    EXPECT_NEAR(qRed(out.pixel(1, 0)), (200 * 0.5 + 90 * 1.0) / 1.5, 1);
}

TEST(ConsoleTplRandomizerVerified, SeededWifiDesignStillScans)
{
    // The seed is set before the task starts, and an empty optional ends the test at the ASSERT
    // below.
    TemplateRandomizer::seed(1234);
    const std::optional<RandomTemplateResult> result =
        waitForTask(TemplateRandomizer::generateVerified(QStringLiteral("wifi"), false));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, QStringLiteral("wifi"));
    EXPECT_FALSE(result->png.isEmpty());
}

} // namespace

} // namespace lumora_test_gui_console_consoletpl_randomizer_test
