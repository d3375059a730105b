/*
 * Tests the main menu screen. Its width classes and grid arithmetic are tested as pure functions.
 * In a started shell, the tests cover card layout at wide and narrow widths, the organisation
 * card's gate, the history card's ad gate, the pages each card and button opens, and the redraw
 * after a theme or language change. TearDown clears the ads service test hooks and any snack bar,
 * so a gate or toast from one test does not carry into the next.
 */
#include <QCoroTask>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "providers/language_provider.h"
#include "providers/theme_provider.h"
#include "screens/help/help_guide_screen.h"
#include "screens/main_menu/main_menu_card.h"
#include "screens/main_menu/main_menu_screen.h"
#include "screens/org/smart_account_screen.h"
#include "screens/reader/qr_reader_screen.h"
#include "screens/settings/settings_screen.h"
#include "services/ads/ads_service.h"
#include "shell_support.h"
#include "support/event_wait.h"
#include "support/test_gate.h"
#include "support/wait_for_task.h"
#include "ui/app_context.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/settings_button.h"

namespace lumora_test_gui_shell_main_menu_test {

namespace {

class MainMenuTest : public ShellTest {
protected:
    void TearDown() override
    {
        AdsService::instance().resetForTesting();
        AdsService::instance().setRewardedStepForTesting(nullptr);
        CustomSnackBar::dismissCurrent();
        ShellTest::TearDown();
    }

    // Reads the navigator's widget at index 0, so the menu is found even with pages pushed above
    // it; it is null once the home has been replaced by something else.
    MainMenuScreen* menu() const { return qobject_cast<MainMenuScreen*>(app->navigator()->widget(0)); }
    // Converts points to pixels at 96 dpi: 21 pt gives 28 px, matching the pixel sizes in the
    // width classes.
    static double pixelSize(const QLabel* label) { return label->font().pointSizeF() * 96.0 / 72.0; }
};

// Each row pairs a width with its class. The pairs 1201/1200, 901/900, 601/600 and 401/400 show
// that each boundary belongs to the class below: 1200 takes margin 32, not 40.
TEST(MainMenuLayout, WidthClassesAndGridArithmetic)
{
    struct Case {
        double width;
        int margin, padding, radius, welcome, choose, textGap, gridGap;
    };
    const Case cases[] = {
        {1600, 40, 32, 24, 28, 18, 12, 40}, {1201, 40, 32, 24, 28, 18, 12, 40}, {1200, 32, 28, 24, 26, 17, 12, 40},
        {901, 32, 28, 24, 26, 17, 12, 40},  {900, 24, 24, 22, 24, 16, 12, 32},  {601, 24, 24, 22, 24, 16, 12, 32},
        {600, 20, 20, 20, 22, 15, 8, 24},   {401, 20, 20, 20, 22, 15, 8, 24},   {400, 16, 16, 18, 20, 14, 8, 24},
        {320, 16, 16, 18, 20, 14, 8, 24},
    };
    for (const Case& c : cases) {
        const MainMenuWidthClass expected{c.margin, c.padding, c.radius, c.welcome, c.choose, c.textGap, c.gridGap};
        EXPECT_EQ(MainMenuScreen::widthClassFor(c.width), expected) << c.width;
    }

    // One column covers every width up to 182, including 0 and 100; 182.5 already gives two, 368
    // gives three, and 1200 gives seven.
    const std::pair<double, int> columns[] = {{1200, 7}, {182, 1}, {182.5, 2}, {364, 2}, {368, 3}, {100, 1}, {0, 1}};
    for (const auto& [width, expected] : columns)
        EXPECT_EQ(MainMenuScreen::gridColumns(width), expected) << width;
    // Six gaps of 12 between seven tiles come off the width: (1200 - 72) / 7 = 161.14.
    EXPECT_NEAR(MainMenuScreen::tileWidth(1200, 7), (1200 - 72) / 7.0, 1e-9);
    EXPECT_NEAR(MainMenuScreen::tileWidth(1200, 7), 161.14, 0.01);
}

TEST_F(MainMenuTest, WideWindowShowsAllFourCardsInTheFirstRow)
{
    start(1280, 800);
    MainMenuScreen* screen = menu();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->widthClass().pageMargin, 40);
    // 1280 less two margins of 40 leaves a 1200 grid, which gives seven columns, so all four cards
    // fit in the first row.
    EXPECT_DOUBLE_EQ(screen->gridWidth(), 1200);
    EXPECT_EQ(screen->columns(), 7);

    const QList<MainMenuCard*> cards = screen->cards();
    ASSERT_EQ(cards.size(), 4);
    QStringList keys;
    for (MainMenuCard* card : cards) {
        keys << card->titleKey();
        EXPECT_NEAR(card->width(), 161, 1);
        // Card height is tile width divided by 0.95: 161.14 / 0.95 ≈ 169.6.
        EXPECT_NEAR(card->height(), 161.14 / 0.95, 1.5);
        EXPECT_EQ(card->y(), cards.first()->y());
    }
    EXPECT_EQ(keys, (QStringList{"qrGenerator", "qrReader", "smartInviteTitle", "qrHistory"}));
    // Left to right in order, 12 apart, from the page margin.
    EXPECT_EQ(cards[0]->x(), 40);
    for (int i = 1; i < 4; ++i)
        EXPECT_NEAR(cards[i]->x() - cards[i - 1]->x(), 161.14 + 12, 1);
    EXPECT_EQ(screen->welcomeBox()->x(), 40);
    EXPECT_EQ(screen->welcomeBox()->width(), 1200);
    // The grid sits 40 below the welcome box.
    EXPECT_EQ(cards[0]->y() - screen->welcomeBox()->geometry().bottom() - 1, 40);
    EXPECT_NEAR(pixelSize(screen->welcomeBox()->findChild<QLabel*>("welcomeMessage")), 28, 0.01);
    EXPECT_NEAR(pixelSize(screen->welcomeBox()->findChild<QLabel*>("chooseOption")), 18, 0.01);

    // Narrowing the window moves the menu to the smallest class at once.
    app->resize(400, 800);
    settle();
    EXPECT_EQ(screen->widthClass().pageMargin, 16);
    EXPECT_EQ(screen->welcomeBox()->x(), 16);
    EXPECT_NEAR(pixelSize(screen->welcomeBox()->findChild<QLabel*>("welcomeMessage")), 20, 0.01);
    // The welcome box's inner padding follows the class too, 16 at this width.
    EXPECT_EQ(screen->welcomeBox()->layout()->contentsMargins().left(), 16);
}

TEST_F(MainMenuTest, NarrowWindowTakesTheSmallestClassAndWrapsTheCards)
{
    start(400, 800);
    MainMenuScreen* screen = menu();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->widthClass().pageMargin, 16);
    EXPECT_NEAR(pixelSize(screen->welcomeBox()->findChild<QLabel*>("welcomeMessage")), 20, 0.01);
    EXPECT_EQ(screen->welcomeBox()->x(), 16);

    const int columns = screen->columns();
    // With fewer than four columns, the fourth card must wrap; cards[columns] starts the second
    // row under cards[0].
    EXPECT_LT(columns, 4);
    const QList<MainMenuCard*> cards = screen->cards();
    EXPECT_EQ(cards[0]->y(), cards[columns - 1]->y());
    EXPECT_GT(cards[3]->y(), cards[0]->y());
    EXPECT_EQ(cards[columns]->x(), cards[0]->x());
    EXPECT_NEAR(cards[0]->width(), MainMenuScreen::tileWidth(screen->gridWidth(), columns), 1);
}

TEST_F(MainMenuTest, OrganisationCardClosedShowsThePillAndAToast)
{
    // Closes the organisation section before the menu is built, so the card starts with the
    // coming-soon pill.
    ProGateService::setLocal(false);
    start();
    MainMenuCard* card = menu()->card("smartInviteTitle");
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->comingSoon());
    // The pill sits 6 from the top and 6 from the end edge.
    EXPECT_EQ(card->badgeRect().top(), 6);
    EXPECT_NEAR(card->badgeRect().right(), card->width() - 6, 0.5);

    // A closed card pushes nothing, so depth stays 1, and it shows the proComingSoon toast
    // instead.
    click(card);
    EXPECT_EQ(app->navigator()->depth(), 1);
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), AppLocalizations::translate("proComingSoon"));
}

TEST_F(MainMenuTest, OrganisationCardOpenHasNoPillAndOpensTheSection)
{
    start();
    MainMenuCard* card = menu()->card("smartInviteTitle");
    EXPECT_FALSE(card->comingSoon());
    EXPECT_TRUE(card->badgeRect().isNull());
    click(card);
    EXPECT_NE(qobject_cast<SmartAccountScreen*>(top()), nullptr);

    // The switch is read again on the next tap.
    app->navigator()->pop();
    settle();
    ProGateService::setLocal(false);
    click(card);
    EXPECT_EQ(app->navigator()->depth(), 1);
    // The tap also refreshes the card, so the pill now shows.
    EXPECT_TRUE(card->comingSoon());
}

TEST_F(MainMenuTest, HistoryCardWaitsForTheAdGate)
{
    start();
    MainMenuCard* card = menu()->card("qrHistory");
    ASSERT_NE(card, nullptr);

    // A rewarded step ending false keeps the menu alone on the stack; the next one ends true, and
    // the history page opens.
    AdsService::instance().setRewardedStepForTesting([]() -> QCoro::Task<bool> { co_return false; });
    click(card);
    EXPECT_EQ(app->navigator()->depth(), 1);

    AdsService::instance().setRewardedStepForTesting([]() -> QCoro::Task<bool> { co_return true; });
    click(card);
    ASSERT_EQ(app->navigator()->depth(), 2);
    EXPECT_EQ(top()->objectName(), "QRRecordsScreen");
}

TEST_F(MainMenuTest, HistoryCardPushesNothingWhenTheMenuClosedDuringTheGate)
{
    start();
    TestGate adWatched;
    AdsService::instance().setRewardedStepForTesting([&adWatched]() -> QCoro::Task<bool> {
        co_await adWatched.wait();
        co_return true;
    });
    click(menu()->card("qrHistory"));
    // The tap has started the gate, and the gate now waits on adWatched.
    ASSERT_EQ(adWatched.waiting(), 1);
    // The menu goes while the gate is still open.
    QPointer<MainMenuScreen> closed = menu();
    auto* replacement = new QWidget();
    // Replacing the home destroys the menu, and the QPointer turns null; that is awaited before
    // the gate opens.
    app->navigator()->setHome(replacement);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }, kEventWaitMs));
    // The tap's coroutine resumes after its menu is gone, and it must push nothing onto the
    // replacement.
    adWatched.open();
    settle();
    EXPECT_EQ(app->navigator()->depth(), 1);
    EXPECT_EQ(top(), replacement);
}

TEST_F(MainMenuTest, CreateReadHelpAndSettingsOpenTheirPages)
{
    start();
    click(menu()->card("qrGenerator"));
    EXPECT_EQ(top()->objectName(), "qrCreatorScreen");
    // popToRoot and settle bring back the menu before each click; the reader opened here has every
    // mode flag off.
    app->navigator()->popToRoot();
    settle();

    click(menu()->card("qrReader"));
    auto* reader = qobject_cast<QRReaderScreen*>(top());
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(reader->options().gallery || reader->options().camera || reader->options().quick
                 || reader->options().screenScan || reader->options().raw);
    app->navigator()->popToRoot();
    settle();

    click(menu()->helpButton());
    EXPECT_NE(qobject_cast<HelpGuideScreen*>(top()), nullptr);
    app->navigator()->popToRoot();
    settle();

    click(menu()->settingsButton());
    auto* settings = qobject_cast<SettingsScreen*>(top());
    ASSERT_NE(settings, nullptr);
    // Opened from the menu, Settings has no section chosen in advance.
    EXPECT_FALSE(settings->initialSection().has_value());
}

TEST_F(MainMenuTest, LanguageAndThemeChangesRedrawTheMenuAtOnce)
{
    start();
    MainMenuScreen* screen = menu();
    AppContext* context = app->context();
    // The default theme's primary colour, kept to show that the red theme changes the card.
    const QColor bluePrimary = context->theme()->themeData().colorScheme.primary;
    EXPECT_EQ(screen->card("qrGenerator")->color(), bluePrimary);

    waitForTask(context->theme()->setTheme("red"));
    settle();
    EXPECT_EQ(screen->card("qrGenerator")->color(), context->theme()->themeData().colorScheme.primary);
    EXPECT_NE(screen->card("qrGenerator")->color(), bluePrimary);

    waitForTask(context->language()->setLanguage("ar"));
    settle();
    auto* welcome = screen->welcomeBox()->findChild<QLabel*>("welcomeMessage");
    EXPECT_EQ(welcome->text(), AppLocalizations::translate("welcomeMessage"));
    EXPECT_NE(welcome->text(), "Welcome to Lumora");
    // Right to left: the first card sits at the right.
    EXPECT_GT(screen->card("qrGenerator")->x(), screen->card("qrReader")->x());
    // With the layout right to left, the first card's right edge lies 40 from the screen's right
    // edge.
    EXPECT_EQ(screen->card("qrGenerator")->geometry().right() + 1, screen->width() - 40);
}

} // namespace

} // namespace lumora_test_gui_shell_main_menu_test
