// The help guides built offscreen: at most one card open at a time, the path
// trail under a topic title, the body text shown as written, the reading
// direction and the window's theme.
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "providers/theme_provider.h"
#include "screens/help/help_guide_screen.h"
#include "screens/help/help_path_trail.h"
#include "screens/help/pro_help_guide_screen.h"
#include "support/event_wait.h"
#include "support/scoped_override.h"
#include "support/temp_data_folder.h"
#include "support/wait_for_task.h"
#include "core/theme/base_theme.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "widgets/help/help_icons.h"
#include "widgets/help/help_illustration.h"

namespace lumora_test_gui_l10n_help_guide_test {

namespace {

// Clicks the header of the card with this id. The ASSERT only returns from this helper, so the
// caller carries on after a missing card with the failure already recorded.
void tap(HelpGuidePage& page, const QString& id)
{
    HelpTopicCard* card = page.card(id);
    ASSERT_NE(card, nullptr) << id.toStdString();
    QTest::mouseClick(card->header(), Qt::LeftButton);
}

// The ids of the cards that are open; an open card shows its body and a
// closed one hides it.
QStringList openCards(const HelpGuidePage& page)
{
    QStringList open;
    for (HelpTopicCard* card : page.cards()) {
        // Any card whose expanded flag disagrees with its body's hidden state fails the calling
        // test, tagged with the topic id.
        EXPECT_EQ(card->isExpanded(), !card->body()->isHidden()) << card->topicId().toStdString();
        if (card->isExpanded())
            open << card->topicId();
    }
    return open;
}

// The English table, and no test leaves another table or direction behind.
class HelpGuideTest : public ::testing::Test {
protected:
    // resetForTesting drops tables installed by setTableForTesting in an earlier test. The
    // app-wide direction is reset because one test switches it to right to left.
    void SetUp() override
    {
        AppLocalizations::resetForTesting();
        AppLocalizations::selectTable(QStringLiteral("en"));
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }
    void TearDown() override
    {
        QApplication::setLayoutDirection(Qt::LeftToRight);
        AppLocalizations::resetForTesting();
        AppLocalizations::selectTable(QStringLiteral("en"));
    }

    // Every test runs with the card animation duration held in a ScopedOverride, and one test
    // assigns 60 ms to it.
    ScopedOverride<int> animation{HelpTopicCard::animationMs};
};

// Checks a guide's card order and the one-open rule using the cards at indexes 1 and 3 of
// expectedIds, so the list needs at least four ids; for the app guide these are create and
// templates.
template <typename Screen>
void checkOneOpenCardAtATime(const QStringList& expectedIds)
{
    // The guide is never shown here, since the open state and the body's hidden flag need no
    // window.
    Screen screen;
    QStringList ids;
    for (HelpTopicCard* card : screen.cards())
        ids << card->topicId();
    EXPECT_EQ(ids, expectedIds);
    EXPECT_TRUE(screen.expandedId().isEmpty());
    EXPECT_TRUE(openCards(screen).isEmpty());

    const QString first = expectedIds.at(1);
    const QString second = expectedIds.at(3);
    tap(screen, first);
    EXPECT_EQ(screen.expandedId(), first);
    EXPECT_EQ(openCards(screen), QStringList{first});

    // Opening another card closes the first.
    tap(screen, second);
    EXPECT_EQ(screen.expandedId(), second);
    EXPECT_EQ(openCards(screen), QStringList{second});

    // Tapping the open card closes it.
    tap(screen, second);
    EXPECT_TRUE(screen.expandedId().isEmpty());
    EXPECT_TRUE(openCards(screen).isEmpty());

    // First is left open on this instance, so the fresh guide built next shows that the open state
    // is not shared between instances.
    tap(screen, first);
    // A guide made again starts with every card closed.
    Screen again;
    EXPECT_TRUE(again.expandedId().isEmpty());
    EXPECT_TRUE(openCards(again).isEmpty());
}

TEST_F(HelpGuideTest, AtMostOneCardIsOpenInEitherGuide)
{
    // The ids must match cards() in order, not just as a set.
    checkOneOpenCardAtATime<HelpGuideScreen>({"tiles", "create", "design", "templates", "reader", "screenScan",
                                              "records", "shareImage", "share", "settings"});
    checkOneOpenCardAtATime<ProHelpGuideScreen>({"smartAccount", "proCodes", "proPrivacy", "tracking", "proLimits",
                                                 "analytics", "proWallet", "team", "proSeat"});
}

TEST_F(HelpGuideTest, AnOpenCardShowsItsPictureAndTextAndTheArrowTurnsOnScreen)
{
    // A short animation keeps the waits below kEventWaitMs. The guide is shown and exposed because
    // heights and the arrow turn only change on a live window.
    HelpTopicCard::animationMs = 60;
    HelpGuideScreen screen;
    screen.resize(700, 900);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    HelpTopicCard* card = screen.card(QStringLiteral("design"));
    // The card's height while closed, the baseline for both opening and closing.
    const int closedHeight = card->height();

    tap(screen, QStringLiteral("design"));
    // The arrow must end at exactly half a turn, since turns() is compared with ==.
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->arrow()->turns() == 0.5; }, kEventWaitMs));
    EXPECT_TRUE(card->body()->isVisible());
    EXPECT_EQ(card->illustration()->topicId(), QStringLiteral("design"));
    // The body text is the topic's helpB_ entry, and the illustration is the topic's own.
    EXPECT_EQ(card->bodyText()->plainText(), AppLocalizations::translate(QStringLiteral("helpB_design")));
    // The whole body is shown once the change has run and the layout has followed.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return card->height() >= closedHeight + HelpIllustration::kFrameHeight; }, kEventWaitMs))
        << card->height() << " < " << closedHeight + HelpIllustration::kFrameHeight;
    QWidget* body = card->body();
    // The body must reach its layout's full height for its width, so no text is cut off once the
    // card is open.
    EXPECT_TRUE(QTest::qWaitFor([&] { return body->height() >= body->layout()->totalHeightForWidth(body->width()); },
                                kEventWaitMs))
        << body->height() << " < " << body->layout()->totalHeightForWidth(body->width());

    tap(screen, QStringLiteral("design"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return card->arrow()->turns() == 0.0 && card->body()->isHidden(); }, kEventWaitMs));
    // Closing restores exactly the closed height and hides the body.
    EXPECT_EQ(card->height(), closedHeight);
}

TEST_F(HelpGuideTest, PathStepsAreSplitTrimmedAndEmptyOnesDropped)
{
    // stepsOf also gets the key, so a text equal to it, which is what a missing translation
    // yields, gives no steps.
    const QString key = QStringLiteral("helpP_x");
    struct Case {
        QString text;
        QStringList steps;
    };
    // Each text is split on |, each piece is trimmed and empty pieces are dropped. "Lumora||
    // |Settings|" splits into Lumora, "", spaces, Settings and "", which leaves two steps.
    const std::vector<Case> cases = {
        {QStringLiteral("Lumora|Create QR|Design"), {"Lumora", "Create QR", "Design"}},
        {QStringLiteral("  Any app |Share|  Lumora "), {"Any app", "Share", "Lumora"}},
        {QStringLiteral("Lumora||  |Settings|"), {"Lumora", "Settings"}},
        {QStringLiteral("Only"), {"Only"}},
        {QStringLiteral(" | |  "), {}},
        {QString(), {}},
        {key, {}}, // a missing key answers the key itself
    };
    for (const Case& c : cases)
        EXPECT_EQ(HelpPathTrail::stepsOf(c.text, key), c.steps) << c.text.toStdString();
}

TEST_F(HelpGuideTest, TheTrailShowsStepsWithChevronsBetweenAndNothingForEmptyPaths)
{
    QHash<QString, QString> table;
    for (const HelpTopic& topic : HelpGuideScreen::topics()) {
        table[topic.titleKey()] = QStringLiteral("Title ") + topic.id;
        table[topic.bodyKey()] = QStringLiteral("Body ") + topic.id;
    }
    table[QStringLiteral("helpP_tiles")] = QStringLiteral("Lumora|Main menu");
    table[QStringLiteral("helpP_create")] = QString(); // empty
    // helpP_design is missing from the table
    table[QStringLiteral("helpP_templates")] = QStringLiteral(" | |"); // separators only
    table[QStringLiteral("helpP_reader")] = QStringLiteral("  Lumora  |  QR Scanner |");
    // The table takes the place of the English one and is selected afterwards so the guide reads
    // it.
    AppLocalizations::setTableForTesting(QStringLiteral("en"), table);
    AppLocalizations::selectTable(QStringLiteral("en"));

    HelpGuideScreen screen;
    screen.resize(700, 900);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));

    struct Expect {
        const char* id;
        QStringList steps;
    };
    // create has an empty text, design has none so the key comes back, and templates has only
    // separators: all three show no steps. Reader's trailing separator adds no step.
    const std::vector<Expect> expected = {
        {"tiles", {"Lumora", "Main menu"}},   {"create", {}}, {"design", {}}, {"templates", {}},
        {"reader", {"Lumora", "QR Scanner"}},
    };
    for (const Expect& e : expected) {
        HelpTopicCard* card = screen.card(QString::fromLatin1(e.id));
        ASSERT_NE(card, nullptr);
        HelpPathTrail* trail = card->pathTrail();
        ASSERT_NE(trail, nullptr) << e.id;
        QStringList shown;
        // Only visible labels count, so labels that are kept but hidden do not show up as steps.
        for (QLabel* label : trail->stepLabels())
            if (label->isVisible())
                shown << label->text();
        EXPECT_EQ(shown, e.steps) << e.id;
        if (e.steps.isEmpty()) {
            // No trail at all: nothing visible, no stray chevron.
            EXPECT_FALSE(trail->isVisible()) << e.id;
            EXPECT_TRUE(trail->findChildren<HelpIconView*>().isEmpty()) << e.id;
        } else {
            EXPECT_TRUE(trail->isVisible()) << e.id;
            // One chevron sits between each pair of steps, so two steps have one chevron.
            EXPECT_EQ(trail->findChildren<HelpIconView*>().size(), e.steps.size() - 1) << e.id;
        }
    }
    // The title shows the topic's title text.
    EXPECT_EQ(screen.card(QStringLiteral("design"))->titleLabel()->text(), QStringLiteral("Title design"));
}

TEST_F(HelpGuideTest, ChevronsPointTowardsTheReadingEndAndTheTrailReadsFromTheStart)
{
    // Runs once left to right with the English table and once right to left with the Arabic table.
    // The design path has three steps and two chevrons in both.
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        AppLocalizations::selectTable(rtl ? QStringLiteral("ar") : QStringLiteral("en"));
        QApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        HelpGuideScreen screen;
        screen.resize(700, 900);
        screen.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
        HelpPathTrail* trail = screen.card(QStringLiteral("design"))->pathTrail();
        const QList<QLabel*> steps = trail->stepLabels();
        ASSERT_EQ(steps.size(), 3);
        ASSERT_EQ(trail->chevrons().size(), 2);
        for (HelpIconView* chevron : trail->chevrons()) {
            // Chevrons point toward the reading end, right in English and left in Arabic, and are
            // drawn at about 70% opacity.
            EXPECT_EQ(chevron->glyph(), rtl ? MaterialIcon::chevronLeft : MaterialIcon::chevronRight);
            EXPECT_NEAR(chevron->color().alphaF(), 0.7, 0.01);
        }
        // Each step lies further towards the reading end than the one before,
        // with its chevron between them.
        for (int i = 1; i < steps.size(); ++i) {
            // Geometries are in the trail's coordinates. Right to left, each later step lies left
            // of its chevron, which lies left of the step before.
            const QRect before = steps[i - 1]->geometry();
            const QRect after = steps[i]->geometry();
            const QRect chevron = trail->chevrons()[i - 1]->geometry();
            if (rtl) {
                EXPECT_LT(after.right(), chevron.left());
                EXPECT_LT(chevron.right(), before.left());
            } else {
                EXPECT_GT(after.left(), chevron.right());
                EXPECT_GT(chevron.left(), before.right());
            }
        }
    }
}

TEST_F(HelpGuideTest, TheTrailWrapsOntoMoreRowsWhenNarrow)
{
    HelpPathTrail trail;
    // Five steps are set directly on a trail, with no guide around it.
    trail.setPath(QStringLiteral("Lumora|Create QR|Design|Templates|Share"), QStringLiteral("k"), QFont(), Qt::black,
                  Qt::gray);
    // At 2000 pixels the steps fit on one row; at 60 the trail needs more height, which shows that
    // it wraps.
    const int oneLine = trail.heightForWidth(2000);
    ASSERT_GT(oneLine, 0);
    EXPECT_GT(trail.heightForWidth(60), oneLine);
    trail.resize(60, trail.heightForWidth(60));
    trail.show();
    QCoreApplication::processEvents();
    // After resizing to the height it asked for at width 60, every step label lies fully inside
    // the trail.
    for (QLabel* label : trail.stepLabels())
        EXPECT_TRUE(trail.rect().contains(label->geometry())) << label->text().toStdString();
}

TEST_F(HelpGuideTest, BodyTextIsShownExactlyAsTheTableHoldsIt)
{
    // The text mixes asterisks, HTML-like tags, an ampersand, quotes, a bullet, a blank line and
    // doubled spaces.
    const QString tricky = QStringLiteral("First line\n\n* a <b>star</b> & \"quote\"\n• bullet  with  spaces");
    QHash<QString, QString> table;
    table[QStringLiteral("helpB_tiles")] = tricky;
    AppLocalizations::setTableForTesting(QStringLiteral("en"), table);
    AppLocalizations::selectTable(QStringLiteral("en"));

    HelpGuideScreen screen;
    tap(screen, QStringLiteral("tiles"));
    HelpParagraph* body = screen.card(QStringLiteral("tiles"))->bodyText();
    EXPECT_EQ(body->plainText(), tricky);
    // What the label renders: the same characters, line breaks and all, with
    // no markup taken from the text.
    QTextDocument doc;
    // Parsing the label's rich text back gives the same plain text, so the label escapes markup
    // and keeps line breaks and spaces.
    doc.setHtml(body->text());
    EXPECT_EQ(doc.toPlainText(), tricky);

    // The shipped text of the first topic keeps its blank lines and asterisks.
    AppLocalizations::resetForTesting();
    AppLocalizations::selectTable(QStringLiteral("en"));
    HelpGuideScreen real;
    tap(real, QStringLiteral("tiles"));
    QTextDocument shipped;
    shipped.setHtml(real.card(QStringLiteral("tiles"))->bodyText()->text());
    EXPECT_EQ(shipped.toPlainText(), AppLocalizations::translate(QStringLiteral("helpB_tiles")));
    // The shipped tiles body holds a blank line followed by an asterisk item, and the rendering
    // must keep both.
    EXPECT_TRUE(shipped.toPlainText().contains(QStringLiteral("\n\n* ")));
}

TEST_F(HelpGuideTest, OnlyTheApplicationGuideShowsPathTrails)
{
    HelpGuideScreen guide;
    // Every card of the app guide has a trail, while the pro guide's cards have none and hold no
    // trail widget at all.
    for (HelpTopicCard* card : guide.cards())
        EXPECT_NE(card->pathTrail(), nullptr) << card->topicId().toStdString();
    ProHelpGuideScreen pro;
    for (HelpTopicCard* card : pro.cards()) {
        EXPECT_EQ(card->pathTrail(), nullptr) << card->topicId().toStdString();
        EXPECT_TRUE(card->findChildren<HelpPathTrail*>().isEmpty());
    }
    // Both titles come from the English table.
    EXPECT_EQ(guide.titleLabel()->text(), QStringLiteral("App Guide"));
    EXPECT_EQ(pro.titleLabel()->text(), QStringLiteral("Pro guide"));
}

TEST_F(HelpGuideTest, TheBackButtonClosesTheGuide)
{
    // A home page plus the guide gives depth 2. The back button, found by its object name, pops
    // the guide, and depth is 1 once events are processed.
    Navigator nav;
    nav.setHome(new QWidget());
    auto* guide = new HelpGuideScreen();
    nav.pushAndForget(guide);
    nav.resize(600, 800);
    nav.show();
    ASSERT_EQ(nav.depth(), 2);
    auto* back = guide->findChild<QToolButton*>(QStringLiteral("backButton"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->toolTip(), QStringLiteral("Back"));
    QTest::mouseClick(back, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(nav.depth(), 1);
}

// Built on DataFolderTest, with the English table reset and selected for each test.
class HelpGuideThemeTest : public DataFolderTest {
protected:
    void SetUp() override
    {
        AppLocalizations::resetForTesting();
        AppLocalizations::selectTable(QStringLiteral("en"));
    }
};

TEST_F(HelpGuideThemeTest, TheGuideTakesTheWindowsThemeAndFollowsItsChanges)
{
    QWidget root;
    // The test waits for the theme provider to report itself loaded before attaching an AppContext
    // to the root with the theme and no other services.
    auto* theme = new ThemeProvider(&root);
    ASSERT_TRUE(QTest::qWaitFor([&] { return theme->isLoaded(); }, kEventWaitMs));
    new AppContext(&root, theme, nullptr, nullptr, nullptr, nullptr, nullptr);

    auto* guide = new HelpGuideScreen();
    // Made outside the window, the guide uses the default theme until it is placed.
    guide->setParent(&root);
    // The colour a label draws its text in.
    auto drawn = [](const QLabel* label) { return label->palette().color(label->foregroundRole()); };
    // The card title and the screen title must use onSurface, while the trail steps and the body
    // use onSurfaceVariant.
    auto check = [&] {
        const ColorScheme& scheme = theme->themeData().colorScheme;
        HelpTopicCard* card = guide->card(QStringLiteral("create"));
        EXPECT_EQ(drawn(card->titleLabel()), scheme.onSurface);
        ASSERT_FALSE(card->pathTrail()->stepLabels().isEmpty());
        for (const QLabel* step : card->pathTrail()->stepLabels())
            EXPECT_EQ(drawn(step), scheme.onSurfaceVariant) << step->text().toStdString();
        EXPECT_EQ(drawn(card->bodyText()), scheme.onSurfaceVariant);
        EXPECT_EQ(drawn(guide->titleLabel()), scheme.onSurface);
    };
    check();
    // The light title colour is kept to show that the dark switch really changed it.
    const QColor light = drawn(guide->card(QStringLiteral("create"))->titleLabel());

    // waitForTask waits on the dark switch, and processEvents delivers the change to the guide
    // before the colours are checked again.
    waitForTask(theme->setDarkMode(true));
    QCoreApplication::processEvents();
    ASSERT_TRUE(theme->themeData().isDark());
    check();
    EXPECT_NE(drawn(guide->card(QStringLiteral("create"))->titleLabel()), light);
}

TEST_F(HelpGuideThemeTest, AnOpenCardStaysOpenWhenTheGuideIsBuiltAgain)
{
    QWidget root;
    auto* theme = new ThemeProvider(&root);
    ASSERT_TRUE(QTest::qWaitFor([&] { return theme->isLoaded(); }, kEventWaitMs));
    new AppContext(&root, theme, nullptr, nullptr, nullptr, nullptr, nullptr);
    auto* guide = new HelpGuideScreen(&root);
    // records is opened directly with toggleTopic, without a click.
    guide->toggleTopic(QStringLiteral("records"));
    waitForTask(theme->setDarkMode(true));
    QCoreApplication::processEvents();
    // After the dark switch the guide still reports records as expanded, and the card, looked up
    // afresh, is expanded with its body showing.
    EXPECT_EQ(guide->expandedId(), QStringLiteral("records"));
    ASSERT_NE(guide->card(QStringLiteral("records")), nullptr);
    EXPECT_TRUE(guide->card(QStringLiteral("records"))->isExpanded());
    EXPECT_FALSE(guide->card(QStringLiteral("records"))->body()->isHidden());
}

} // namespace

} // namespace lumora_test_gui_l10n_help_guide_test
