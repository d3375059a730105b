#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "providers/language_provider.h"
#include "screens/main_menu/main_menu_card.h"
#include "screens/main_menu/main_menu_screen.h"
#include "screens/reader/qr_reader_screen.h"
#include "shell_support.h"
#include "support/event_wait.h"
#include "support/spontaneous_wheel.h"
#include "support/ui_window.h"
#include "support/wait_for_task.h"
#include "ui/app_context.h"
#include "ui/keyboard_navigation.h"
#include "ui/overlay_host.h"
#include "ui/page_routes.h"
#include "widgets/common/app_dialogs.h"
#include "widgets/common/placeholder_page.h"
#include "widgets/common/screen_title_bar.h"

namespace lumora_test_gui_shell_keyboard_and_navigation_test {

namespace {

class KeyboardShellTest : public ShellTest {
protected:
    MyApp* startActive(int width = 1280, MyAppValues values = {})
    {
        app = std::make_unique<MyApp>(values);
        app->setMinimumSize(100, 100);
        app->resize(width, 800);
        app->show();
        app->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(app.get()));
        settle();
        return app.get();
    }

    // A key as the user types it: to the control that has the focus.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target ? target : app.get(), key, modifiers);
        settle();
    }

    KeyboardNavigation* keyboard() const { return app->overlays()->keyboard(); }

    // Tabs until the focus is on a main-menu card; the cards met on the way, in order.
    QList<MainMenuCard*> tabThroughCards(int presses)
    {
        QList<MainMenuCard*> met;
        for (int i = 0; i < presses; ++i) {
            press(Qt::Key_Tab);
            if (auto* card = qobject_cast<MainMenuCard*>(QApplication::focusWidget()); card && !met.contains(card))
                met.append(card);
        }
        return met;
    }
};

// The menu walked with the keyboard alone: Tab reaches the cards in the order
// of the layout with a visible ring, Enter opens the reader, Esc goes back.
TEST_F(KeyboardShellTest, MenuIsWalkedWithTabAndEnterAndEscGoesBack)
{
    startActive();
    auto* menu = qobject_cast<MainMenuScreen*>(top());
    ASSERT_NE(menu, nullptr);
    const QList<MainMenuCard*> order = tabThroughCards(int(keyboard()->focusOrder().size()));
    ASSERT_EQ(order.size(), 4);
    EXPECT_EQ(order, menu->cards()) << "the cards in the order they are laid out";

    // To the reader card, with the ring on it.
    for (int i = 0; i < 40 && QApplication::focusWidget() != menu->card(QStringLiteral("qrReader")); ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), menu->card(QStringLiteral("qrReader")));
    ASSERT_NE(keyboard()->visibleRing(), nullptr);
    EXPECT_EQ(keyboard()->visibleRing()->parentWidget(), menu->card(QStringLiteral("qrReader")));
    press(Qt::Key_Return);
    ASSERT_NE(qobject_cast<QRReaderScreen*>(top()), nullptr);

    // Tab goes on inside the new page only; Space presses a focused button.
    press(Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(top()->isAncestorOf(QApplication::focusWidget()));

    press(Qt::Key_Escape);
    EXPECT_EQ(top(), menu);
    EXPECT_EQ(app->navigator()->depth(), 1);
    press(Qt::Key_Escape);
    EXPECT_EQ(app->navigator()->depth(), 1) << "nothing below the home page";
}

// In Arabic the row of cards is walked from the right.
TEST_F(KeyboardShellTest, TabOrderIsMirroredInArabic)
{
    startActive();
    waitForTask(app->context()->language()->setLanguage(QStringLiteral("ar")));
    settle();
    ASSERT_EQ(app->layoutDirection(), Qt::RightToLeft);
    auto* menu = qobject_cast<MainMenuScreen*>(top());
    const QList<MainMenuCard*> order = tabThroughCards(int(keyboard()->focusOrder().size()));
    ASSERT_EQ(order.size(), 4);
    for (qsizetype i = 1; i < order.size(); ++i)
        EXPECT_GT(order[i - 1]->mapTo(app.get(), QPoint(0, 0)).x(), order[i]->mapTo(app.get(), QPoint(0, 0)).x());
    EXPECT_EQ(order, menu->cards());
    waitForTask(app->context()->language()->setLanguage(QStringLiteral("en")));
}

// Esc closes the top overlay first (with the result of a tap outside), then
// backs out of the page.
TEST_F(KeyboardShellTest, EscClosesTheTopOverlayThenGoesBackOnePage)
{
    startActive();
    app->navigator()->pushRoute(PageRoutes::settings);
    settle();
    QWidget* settings = top();
    auto answer = std::make_shared<Pending<bool>>();
    keepResult(AppDialogs::showConfirm(settings, QStringLiteral("Title"), QStringLiteral("Message"),
                                       QStringLiteral("OK"), QStringLiteral("Cancel"), false),
               answer);
    settle();
    ASSERT_NE(app->overlays()->topModal(), nullptr);
    settings->setFocus(); // the focus left below the dialog
    press(Qt::Key_Escape);
    ASSERT_TRUE(answer->value.has_value());
    EXPECT_FALSE(*answer->value);
    EXPECT_EQ(app->overlays()->topModal(), nullptr);
    EXPECT_EQ(top(), settings) << "the first Esc only closed the dialog";
    press(Qt::Key_Escape);
    EXPECT_EQ(app->navigator()->depth(), 1);
}

// With the reader pinned, Home opens the menu above it and the menu's reader
// card brings the same reader back: never two readers on the stack.
TEST_F(KeyboardShellTest, PinnedReaderAndTheMenuNeverStackTwoReaders)
{
    MyAppValues values;
    values.pinReader = true;
    startActive(1280, values);
    auto* reader = qobject_cast<QRReaderScreen*>(top());
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(reader->mainMenuButton()->isVisible());
    click(reader->mainMenuButton());
    auto* menu = qobject_cast<MainMenuScreen*>(top());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(app->navigator()->depth(), 2);
    click(menu->card(QStringLiteral("qrReader")));
    settle();
    EXPECT_EQ(top(), reader) << "the pinned reader comes back";
    EXPECT_EQ(app->navigator()->depth(), 1);
    int readers = 0;
    for (int i = 0; i < app->navigator()->depth(); ++i)
        readers += qobject_cast<QRReaderScreen*>(app->navigator()->widget(i)) != nullptr;
    EXPECT_EQ(readers, 1);
}

// A page standing in for a screen not built yet: title, one line and the back
// button of the other pages, following a change of language.
TEST_F(KeyboardShellTest, PlaceholderPageHasTitleExplanationAndTheStandardBackButton)
{
    startActive();
    auto* menu = qobject_cast<MainMenuScreen*>(top());
    // A stand-in page for a screen not built yet.
    app->navigator()->pushAndForget(new PlaceholderPage(QStringLiteral("qrHistory")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<PlaceholderPage*>(top()) != nullptr; }, kEventWaitMs));
    auto* page = qobject_cast<PlaceholderPage*>(top());
    EXPECT_EQ(page->title(), AppLocalizations::translate(QStringLiteral("qrHistory")));
    EXPECT_EQ(page->explanation(), AppLocalizations::translate(QStringLiteral("placeholderPageExplanation")));
    QToolButton* back = page->titleBar()->backButton();
    EXPECT_TRUE(back->isVisible());
    EXPECT_FALSE(back->icon().isNull()) << "the drawn back arrow, not the toolkit's own";
    EXPECT_EQ(back->arrowType(), Qt::NoArrow);

    waitForTask(app->context()->language()->setLanguage(QStringLiteral("fr")));
    settle();
    EXPECT_EQ(page->title(), AppLocalizations::translate(QStringLiteral("qrHistory")));
    EXPECT_EQ(page->explanation(), AppLocalizations::translate(QStringLiteral("placeholderPageExplanation")));
    waitForTask(app->context()->language()->setLanguage(QStringLiteral("en")));
    settle();
    click(back);
    EXPECT_EQ(top(), menu);
}

// One notch of the wheel moves a page by the platform's step.
TEST_F(KeyboardShellTest, WheelNotchScrollsAPageByThePlatformStep)
{
    startActive(480);
    app->resize(480, 400);
    settle();
    auto* menu = qobject_cast<MainMenuScreen*>(top());
    auto* area = menu->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), KeyboardNavigation::wheelStep());
    bar->setValue(0);
    const QPoint at = area->viewport()->rect().center();
    QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(area->viewport(), &wheel);
    EXPECT_EQ(bar->value(), KeyboardNavigation::wheelStep());
}

// A slider, spin box or drop-down in a scrolling page takes the wheel only
// while it has the focus: the wheel passing over it scrolls the page and
// leaves its value (and the focus) as they were.
TEST_F(KeyboardShellTest, ControlsInAScrollingPageTakeTheWheelOnlyWhenFocused)
{
    startActive(480);
    app->resize(480, 400);
    auto* page = new QWidget();
    auto* pageColumn = new QVBoxLayout(page);
    auto* area = new QScrollArea(page);
    area->setWidgetResizable(true);
    pageColumn->addWidget(area);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 100);
    slider->setValue(50);
    auto* spin = new QSpinBox();
    spin->setRange(0, 100);
    spin->setValue(50);
    auto* combo = new QComboBox();
    combo->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    combo->setCurrentIndex(1);
    column->addSpacing(600);
    for (QWidget* control : {static_cast<QWidget*>(slider), static_cast<QWidget*>(spin), static_cast<QWidget*>(combo)})
        column->addWidget(control);
    column->addSpacing(600);
    area->setWidget(content);
    app->navigator()->pushAndForget(page);
    settle();
    QScrollBar* bar = area->verticalScrollBar();
    const auto valueOf = [&](QWidget* control) {
        if (control == slider)
            return slider->value();
        return control == spin ? spin->value() : combo->currentIndex();
    };
    for (QWidget* control : {static_cast<QWidget*>(slider), static_cast<QWidget*>(spin), static_cast<QWidget*>(combo)}) {
        SCOPED_TRACE(control->metaObject()->className());
        page->setFocus();
        bar->setValue(control->y() - 100);
        settle();
        const int scrolled = bar->value();
        const int value = valueOf(control);
        const QPoint middle = control->mapTo(app.get(), control->rect().center());
        spontaneousWheel(app.get(), middle);
        EXPECT_EQ(valueOf(control), value);
        EXPECT_EQ(bar->value(), scrolled + KeyboardNavigation::wheelStep()) << "the page scrolls on";
        EXPECT_FALSE(control->hasFocus());

        // Focused, it takes the wheel and the page stays.
        control->setFocus(Qt::TabFocusReason);
        const QPoint now = control->mapTo(app.get(), control->rect().center());
        const int before = bar->value();
        spontaneousWheel(app.get(), now);
        EXPECT_NE(valueOf(control), value);
        EXPECT_EQ(bar->value(), before);
    }
}

} // namespace

} // namespace lumora_test_gui_shell_keyboard_and_navigation_test
