#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include "app/startup.h"
#include "config/ad_placements.h"
#include "core/app_localizations.h"
#include "qr/read/qr_decoder_platform.h"
#include "services/ads/ads_service.h"
#include "support/event_wait.h"
#include "support/png_bytes.h"
#include "support/temp_data_folder.h"
#include "support/wait_for_task.h"
#include "widgets/reader/qr_thumb.h"
#include "widgets/reader/reveal_count_badge.h"
#include "widgets/reader/scan_sweep.h"

namespace lumora_test_gui_uikit_reader_decorations_test {

namespace {

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// ---- Sweep -------------------------------------------------------------------

QImage sweepFrame(double progress, QSize size = QSize(200, 200))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    ScanSweep::paintSweep(p, QSizeF(size), progress, QColor(Qt::red));
    return image;
}

// How red a pixel is: 0 for white, 255 for pure red.
int redness(const QImage& image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    return 255 - std::min(c.green(), c.blue());
}

TEST(ScanSweepTest, TheLineRunsFromEightToNinetyTwoPercentOfTheHeight)
{
    const QImage top = sweepFrame(0.0);
    const QImage bottom = sweepFrame(1.0);
    // The line is solid at 8 % of the height at the start and at 92 % at the turn.
    EXPECT_GT(redness(top, 100, 16), 230);
    EXPECT_GT(redness(bottom, 100, 184), 230);
    // Elsewhere only the faint tint and the fading band show.
    EXPECT_LT(redness(top, 100, 100), 30);
    EXPECT_LT(redness(bottom, 100, 16), 30);
    // The line stops short of the sides (6 % in from each).
    EXPECT_LT(redness(top, 5, 16), 130);
    EXPECT_LT(redness(top, 195, 16), 130);
}

TEST(ScanSweepTest, CornerBracketsPointInwards)
{
    const QImage frame = sweepFrame(0.5);
    const int arm = 24; // 12 % of the shorter side
    // Top left: arms to the right and down from (10, 10).
    EXPECT_GT(redness(frame, 10 + arm - 2, 10), 150);
    EXPECT_GT(redness(frame, 10, 10 + arm - 2), 150);
    EXPECT_LT(redness(frame, 10 + arm + 4, 10), 30);
    // Bottom right: arms to the left and up from (190, 190).
    EXPECT_GT(redness(frame, 190 - arm + 2, 190), 150);
    EXPECT_GT(redness(frame, 190, 190 - arm + 2), 150);
    EXPECT_LT(redness(frame, 190, 190 - arm - 4), 30);
}

TEST(ScanSweepTest, EasingSlowsDownAtBothEnds)
{
    EXPECT_DOUBLE_EQ(ScanSweep::ease(0.0), 0.0);
    EXPECT_DOUBLE_EQ(ScanSweep::ease(1.0), 1.0);
    EXPECT_NEAR(ScanSweep::ease(0.5), 0.5, 1e-3);
    // Near the ends a step of time moves the line far less than in the middle.
    const double startStep = ScanSweep::ease(0.05) - ScanSweep::ease(0.0);
    const double middleStep = ScanSweep::ease(0.525) - ScanSweep::ease(0.475);
    const double endStep = ScanSweep::ease(1.0) - ScanSweep::ease(0.95);
    EXPECT_LT(startStep, middleStep / 3);
    EXPECT_LT(endStep, middleStep / 3);
}

TEST(ScanSweepTest, AnimatesAndLetsThePointerThrough)
{
    ScanSweep sweep;
    EXPECT_TRUE(sweep.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_DOUBLE_EQ(sweep.cornerRadius(), 18.0);
    const double first = sweep.controllerValue();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sweep.controllerValue() != first; }, kEventWaitMs));
}

// ---- Thumbnail -----------------------------------------------------------------

TEST(QrThumbTest, DrawsACodeThatReadsBack)
{
    Startup::loadFonts();
    const QString text = QStringLiteral("https://example.com/thumb?id=42");
    QrThumb thumb(text);
    // Level L, smallest version: this text fits version 2 (25 modules).
    EXPECT_EQ(thumb.moduleCount(), 25);
    thumb.resize(200, 200);

    QImage image(280, 280, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        thumb.render(&p, QPoint(40, 40), QRegion(), QWidget::DrawChildren);
    }
    const std::optional<QString> decoded = waitForTask(decodeFromBytes(pngBytes(image)));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, text);
}

TEST(QrThumbTest, ATextTooLongForAnyVersionShowsTheIcon)
{
    Startup::loadFonts();
    QrThumb thumb(QString(3000, QLatin1Char('x')));
    EXPECT_EQ(thumb.moduleCount(), 0);
    thumb.resize(120, 120);
    QImage image(120, 120, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        thumb.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    // A faint grey icon in the centre, nothing at the corners.
    int grey = 0;
    for (int y = 40; y < 80; ++y)
        for (int x = 40; x < 80; ++x)
            if (qGray(image.pixel(x, y)) < 220)
                ++grey;
    EXPECT_GT(grey, 100);
    for (int y = 40; y < 80; ++y)
        for (int x = 40; x < 80; ++x)
            EXPECT_GT(qGray(image.pixel(x, y)), 120) << "icon drawn darker than 35 % black";
    EXPECT_EQ(image.pixel(2, 2), QColor(Qt::white).rgba());

    // A shorter text turns it back into a code.
    thumb.setData(QStringLiteral("short"));
    EXPECT_EQ(thumb.moduleCount(), 21);
}

// ---- Reveal badge --------------------------------------------------------------

int g_rewardCalls = 0;
bool g_rewardAnswer = true;

QCoro::Task<bool> scriptedReward()
{
    ++g_rewardCalls;
    co_return g_rewardAnswer;
}

class RevealCountBadgeTest : public DataFolderTest {
protected:
    void SetUp() override
    {
        AppLocalizations::selectTable(QStringLiteral("en"));
        AdPlacements::resetForTesting();
        AdsService::instance().resetForTesting();
        AdsService::instance().setRewardedStepForTesting(&scriptedReward);
        g_rewardCalls = 0;
        g_rewardAnswer = true;
    }
    void TearDown() override
    {
        AdsService::instance().resetForTesting();
        AdPlacements::resetForTesting();
    }
};

TEST_F(RevealCountBadgeTest, StartsHiddenAndShowsTheCountOnceTheGateLetsThrough)
{
    RevealCountBadge badge(12);
    EXPECT_FALSE(badge.isRevealed());
    EXPECT_EQ(badge.displayText(), AppLocalizations::translate(QStringLiteral("revealCountAd")));

    QTest::mouseClick(&badge, Qt::LeftButton);
    settle();
    EXPECT_EQ(g_rewardCalls, 1);
    EXPECT_TRUE(badge.isRevealed());
    EXPECT_EQ(badge.displayText(), QStringLiteral("\u00D712 times"));

    // Revealed, a tap runs no gate.
    QTest::mouseClick(&badge, Qt::LeftButton);
    settle();
    EXPECT_EQ(g_rewardCalls, 1);
}

TEST_F(RevealCountBadgeTest, ARefusedGateKeepsItHiddenAndItCanBeTappedAgain)
{
    RevealCountBadge badge(3);
    g_rewardAnswer = false;
    QTest::mouseClick(&badge, Qt::LeftButton);
    settle();
    EXPECT_FALSE(badge.isRevealed());

    g_rewardAnswer = true;
    QTest::mouseClick(&badge, Qt::LeftButton);
    settle();
    EXPECT_EQ(g_rewardCalls, 2);
    EXPECT_TRUE(badge.isRevealed());
}

TEST_F(RevealCountBadgeTest, EachBadgeRevealsOnlyItselfWithItsOwnPlacement)
{
    // The regular placement switched off: its gate lets through without an ad.
    waitForTask(AdPlacements::setEnabled(AdPlacement::revealScanCount, false));
    RevealCountBadge regular(5);
    RevealCountBadge organisation(5, true);

    waitForTask(regular.reveal());
    EXPECT_TRUE(regular.isRevealed());
    EXPECT_EQ(g_rewardCalls, 0);
    EXPECT_FALSE(organisation.isRevealed());

    // The organisation badge goes through its own (still enabled) placement.
    waitForTask(organisation.reveal());
    EXPECT_TRUE(organisation.isRevealed());
    EXPECT_EQ(g_rewardCalls, 1);
}

TEST_F(RevealCountBadgeTest, TheCountWordFollowsTheLanguage)
{
    RevealCountBadge badge(12);
    waitForTask(badge.reveal());
    AppLocalizations::selectTable(QStringLiteral("fr"));
    const QString word = AppLocalizations::translate(QStringLiteral("timesWord"));
    EXPECT_EQ(badge.displayText(), QStringLiteral("\u00D712 ") + word);
    badge.setCount(13);
    EXPECT_TRUE(badge.isRevealed());
    EXPECT_EQ(badge.displayText(), QStringLiteral("\u00D713 ") + word);
    AppLocalizations::selectTable(QStringLiteral("en"));
}

} // namespace

} // namespace lumora_test_gui_uikit_reader_decorations_test
