/*
 * Tests QRLimitLabel, the capacity readout, and CompressionStatusChip. verdict() builds a
 * QRLimitInfo by hand so that boundary values can be given to the static stateOf() without the
 * capacity service, and a few checks also use real verdicts from QRLimits::getLimitInfo. Label
 * tests check the count text, the state colour taken from the theme, the level letter, the border
 * hue and the two callbacks. Chip tests check that the chip shows only with compression. A render
 * test shoots the label on a page background in three modes.
 */
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>

#include "core/app_localizations.h"
#include "support/ui_window.h"
#include "widgets/common/qr_limit_label.h"

namespace lumora_test_gui_inputs_limit_label_test {

namespace {

// Defaults to level L with a capacity of 2953; isWithinLimit is set from the same comparison that
// decides the over state.
QRLimitInfo verdict(int length, int capacity = 2953, ErrorCorrectionLevel level = ErrorCorrectionLevel::L)
{
    QRLimitInfo info;
    info.level = level;
    info.maxCapacity = capacity;
    info.contentLength = length;
    info.isWithinLimit = length <= capacity;
    return info;
}

class LimitLabelTest : public UiWindowTest { };

TEST_F(LimitLabelTest, StateFollowsTheBoundaries)
{
    struct Case {
        int length;
        int capacity;
        QRLimitState expected;
    };
    // The cases show the rule: fits at or below 80 percent, nearLimit above 80 percent up to the
    // capacity, over beyond it. For example 2362/2953 is 0.79986 and 2363/2953 is 0.80020.
    const std::vector<Case> cases = {
        {0, 2953, QRLimitState::fits},
        {100, 2953, QRLimitState::fits},
        {2362, 2953, QRLimitState::fits}, // 79.99 %
        {2363, 2953, QRLimitState::nearLimit}, // 80.02 %
        {2400, 2953, QRLimitState::nearLimit},
        {2953, 2953, QRLimitState::nearLimit},
        {2954, 2953, QRLimitState::over},
        {8, 10, QRLimitState::fits}, // exactly 80 % is not above it
        {9, 10, QRLimitState::nearLimit},
        {0, 0, QRLimitState::fits}, // no capacity is never near the limit
        {5, 0, QRLimitState::over},
    };
    // Length and capacity are streamed so a failure names its case.
    for (const Case& c : cases)
        EXPECT_EQ(QRLimitLabel::stateOf(verdict(c.length, c.capacity)), c.expected) << c.length << "/" << c.capacity;

    // Real verdicts of the capacity service.
    EXPECT_EQ(QRLimitLabel::stateOf(QRLimits::getLimitInfo(QString(2400, QLatin1Char('a')), ErrorCorrectionLevel::L)),
              QRLimitState::nearLimit);
    EXPECT_EQ(QRLimitLabel::stateOf(QRLimits::getLimitInfo(QString(2954, QLatin1Char('a')), ErrorCorrectionLevel::L)),
              QRLimitState::over);
    EXPECT_EQ(QRLimitLabel::stateOf(QRLimits::getLimitInfo(QString(100, QLatin1Char('a')), ErrorCorrectionLevel::L)),
              QRLimitState::fits);
    // 1300 is over at H, whose capacity in these tests is 1273.
    EXPECT_EQ(QRLimitLabel::stateOf(QRLimits::getLimitInfo(QString(1300, QLatin1Char('a')), ErrorCorrectionLevel::H)),
              QRLimitState::over);
}

TEST_F(LimitLabelTest, ShowsCountsColoursAndLevelAndRunsItsCallbacks)
{
    // Expected colours come from the current theme, except the nearLimit colour.
    const ThemeData data = theme->themeData();
    int levelTaps = 0;
    int compressionTaps = 0;
    struct Case {
        QRLimitInfo info;
        QColor color;
        QString text;
        QString letter;
    };
    const std::vector<Case> cases = {
        {verdict(100), data.colorScheme.primary, QStringLiteral("100/2953"), QStringLiteral("L")},
        {verdict(2400), QColor(0xFF, 0x98, 0x00), QStringLiteral("2400/2953"), QStringLiteral("L")},
        {verdict(2954), data.colorScheme.error, QStringLiteral("2954/2953"), QStringLiteral("L")},
        {verdict(10, 1273, ErrorCorrectionLevel::H), data.colorScheme.primary, QStringLiteral("10/1273"),
         QStringLiteral("H")},
    };
    for (const Case& c : cases) {
        // The label is a child of home, and the two callbacks count taps on the level badge and on
        // the compression chip.
        auto* label = new QRLimitLabel(
            c.info, [&] { ++levelTaps; }, [&] { ++compressionTaps; }, home);
        label->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(label->countText(), c.text);
        EXPECT_EQ(QRLimitLabel::textColorOf(label->state(), data).rgb(), c.color.rgb());
        EXPECT_EQ(label->findChild<QLabel*>(QStringLiteral("limitCount"))->text(), c.text);
        EXPECT_EQ(label->findChild<QLabel*>(QStringLiteral("levelLetter"))->text(), c.letter);
        // Without compression the label makes no chip.
        EXPECT_EQ(label->compressionChip(), nullptr);
        const QImage shot = label->grab().toImage();
        // The border is drawn in the state colour at half strength.
        const QColor border = shot.pixelColor(QPoint(shot.width() / 2, 0) * shot.devicePixelRatio());
        const double hueGap = std::abs(border.hueF() - c.color.hueF());
        // The tolerance is 0.05 on the 0 to 1 hue scale.
        EXPECT_LT(std::min(hueGap, 1.0 - hueGap), 0.05) << c.text.toStdString(); // hue is circular
        // One badge tap per case, so four in all.
        QTest::mouseClick(label->levelBadge(), Qt::LeftButton);
        delete label;
    }
    EXPECT_EQ(levelTaps, 4);
    // The compression callback never fires while no chip exists.
    EXPECT_EQ(compressionTaps, 0);
}

TEST_F(LimitLabelTest, CompressionChipShowsOnlyWithCompression)
{
    int compressionTaps = 0;
    QRLimitInfo plain = verdict(50);
    CompressionStatusChip hidden(plain, [&] { ++compressionTaps; });
    // Without compression the chip asks for no space and shows no text.
    EXPECT_EQ(hidden.sizeHint(), QSize(0, 0));
    EXPECT_TRUE(hidden.text().isEmpty());

    QRLimitInfo compressed = verdict(50);
    compressed.usesCompression = true;
    compressed.compressedLength = 30;
    compressed.compressionRatio = 39.6;
    auto* label = new QRLimitLabel(
        compressed, [] {}, [&] { ++compressionTaps; }, home);
    label->show();
    QCoreApplication::processEvents();
    ASSERT_NE(label->compressionChip(), nullptr);
    // A ratio of 39.6 is shown rounded to "40%".
    EXPECT_EQ(label->compressionChip()->text(), QStringLiteral("40%"));
    EXPECT_GT(label->compressionChip()->width(), 0);
    QTest::mouseClick(label->compressionChip(), Qt::LeftButton);
    EXPECT_EQ(compressionTaps, 1);

    compressed.compressionRatio.reset();
    // With no ratio the chip shows "0%"; an empty callback is accepted.
    EXPECT_EQ(CompressionStatusChip(compressed, {}).text(), QStringLiteral("0%"));
    delete label;
}

// Renders the label in light, dark and Arabic. Setting LUMORA_SHOT_DIR keeps the pictures.
TEST_F(LimitLabelTest, RendersInLightDarkAndArabic)
{
    const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR");
    for (const char* mode : {"light", "dark", "ar"}) {
        const bool dark = QLatin1String(mode) == QLatin1String("dark");
        const bool rtl = QLatin1String(mode) == QLatin1String("ar");
        setDark(dark);
        window->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        // The board is filled with the scaffold colour so the labels are shot on the page
        // background.
        auto* board = new QWidget(home);
        board->setAutoFillBackground(true);
        QPalette pal = board->palette();
        pal.setColor(QPalette::Window, theme->themeData().scaffoldBackground);
        board->setPalette(pal);
        auto* column = new QVBoxLayout(board);
        QRLimitInfo compressed = verdict(1200);
        compressed.usesCompression = true;
        compressed.compressedLength = 700;
        compressed.compressionRatio = 41.7;
        // One label per state (fits, near limit, over) plus one with compression.
        for (const QRLimitInfo& info : {verdict(100), verdict(2400), verdict(2954), compressed})
            column->addWidget(new QRLimitLabel(
                                  info, [] {}, [] {}),
                              0, Qt::AlignLeading);
        board->resize(240, 170);
        board->show();
        QCoreApplication::processEvents();
        const QImage shot = board->grab().toImage();
        EXPECT_FALSE(shot.isNull());
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            shot.save(dir + QStringLiteral("/limit_label_%1.png").arg(QLatin1String(mode)));
        }
        // Deleting the board also deletes the labels in its layout, since they are its children.
        delete board;
    }
    window->setLayoutDirection(Qt::LeftToRight);
}

} // namespace

} // namespace lumora_test_gui_inputs_limit_label_test
