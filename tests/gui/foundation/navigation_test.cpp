/*
 * Checks the page stack and the overlay layer. A pushed page or shown dialog gives back a
 * coroutine task that finishes with the value passed when it leaves. capture stores that value in
 * a shared Started holder, so each test can push or show, check the widgets at once, then close
 * and spin the event loop before reading the result. The OverlayHost tests also cover the barrier
 * rules, where an overlay without a barrier is placed, and how a fixed-width card is centred and
 * grows.
 */
#include <QCoreApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "ui/navigator.h"
#include "ui/overlay_host.h"

namespace lumora_test_gui_foundation_navigation_test {

namespace {

// Runs a task to completion while the test keeps driving the event loop.
template <typename T>
struct Started {
    // Stays empty until the awaited task finishes, so an empty value means the page or dialog is
    // still open.
    std::optional<T> value;
};

// Both the test and the coroutine hold the result holder, so the value written when the task
// finishes lands where the test reads it.
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<Started<T>> out)
{
    // Suspends here until the page or dialog is closed; value is set only after that.
    out->value = co_await std::move(task);
}

TEST(NavigatorTest, PushCompletesWithThePoppedResultAndObserverSeesBothMoves)
{
    Navigator nav;
    nav.setHome(new QLabel(QStringLiteral("home")));
    QSignalSpy pushed(nav.observer(), &RouteObserver::didPush);
    QSignalSpy popped(nav.observer(), &RouteObserver::didPop);

    auto* page = new QLabel(QStringLiteral("page"));
    auto result = std::make_shared<Started<QVariant>>();
    // The page is on top and counted as soon as push returns, before the event loop has run.
    capture(nav.push(page), result);
    EXPECT_EQ(nav.depth(), 2);
    EXPECT_EQ(nav.top(), page);
    EXPECT_FALSE(result->value);

    // The argument to pop becomes the result of the task that push returned, so 42 should reach
    // result.
    EXPECT_TRUE(nav.pop(42));
    // The result is read only after the event loop has run once.
    QCoreApplication::processEvents();
    ASSERT_TRUE(result->value);
    EXPECT_EQ(result->value->toInt(), 42);
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_EQ(pushed.count(), 1);
    EXPECT_EQ(popped.count(), 1);
    // The second argument of didPop is compared with the top after the pop, which is the home page
    // here.
    EXPECT_EQ(popped.at(0).at(1).value<QWidget*>(), nav.top());
    // The home page is never popped.
    EXPECT_FALSE(nav.pop());
}

TEST(NavigatorTest, RemovingAPageBelowTheTopCompletesItAndKeepsTheTop)
{
    Navigator nav;
    nav.setHome(new QLabel());
    auto* middle = new QLabel();
    auto* top = new QLabel();
    auto r1 = std::make_shared<Started<QVariant>>();
    capture(nav.push(middle), r1);
    // Pushes without a result task, so only the middle page has a waiting result.
    nav.pushAndForget(top);
    EXPECT_TRUE(nav.removePage(middle, QStringLiteral("gone")));
    QCoreApplication::processEvents();
    EXPECT_EQ(nav.top(), top);
    ASSERT_TRUE(r1->value);
    EXPECT_EQ(r1->value->toString(), QStringLiteral("gone"));
    // The page has already left the stack, so a second removal reports false.
    EXPECT_FALSE(nav.removePage(middle));
    nav.popToRoot();
    EXPECT_EQ(nav.depth(), 1);
}

TEST(OverlayHostTest, DialogResultAndBarrierRules)
{
    QWidget window;
    window.resize(600, 400);
    OverlayHost host(&window);
    // The window is shown so that the synthetic clicks below reach real, laid-out widgets.
    window.show();

    auto* dialog = new QLabel(QStringLiteral("dialog"));
    auto result = std::make_shared<Started<QVariant>>();
    capture(host.show(dialog), result);
    EXPECT_TRUE(host.isShown(dialog));
    // The host is found again from the dialog widget alone.
    EXPECT_EQ(OverlayHost::of(dialog), &host);

    // A tap on the barrier outside the dialog closes it with a null result.
    QWidget* layer = dialog->parentWidget();
    // A point near the layer's corner, away from the centred dialog, counts as a tap on the
    // barrier.
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(2, 2));
    QCoreApplication::processEvents();
    ASSERT_TRUE(result->value);
    EXPECT_TRUE(result->value->isNull());
    EXPECT_FALSE(host.isShown(dialog));

    // A dialog that a tap outside does not close.
    auto* sticky = new QLabel(QStringLiteral("sticky"));
    OverlayHost::Options options;
    // Turns off closing by a barrier tap while keeping the barrier itself.
    options.barrierDismissible = false;
    auto r2 = std::make_shared<Started<QVariant>>();
    capture(host.show(sticky, options), r2);
    QTest::mouseClick(sticky->parentWidget(), Qt::LeftButton, {}, QPoint(2, 2));
    // The tap was ignored, so the dialog is still listed as shown.
    EXPECT_TRUE(host.isShown(sticky));
    // The value given to close is the task's result: true here, where a barrier tap gave a null
    // value.
    EXPECT_TRUE(host.close(sticky, true));
    QCoreApplication::processEvents();
    ASSERT_TRUE(r2->value);
    EXPECT_TRUE(r2->value->toBool());
}

TEST(OverlayHostTest, OverlayWithoutBarrierLeavesTheRestClickable)
{
    QWidget window;
    window.resize(600, 400);
    OverlayHost host(&window);
    window.show();
    auto* toast = new QLabel(QStringLiteral("toast"));
    OverlayHost::Options options;
    // With no barrier, the layer takes the size of its content instead of covering the window.
    options.barrier = false;
    options.alignment = Qt::AlignBottom | Qt::AlignHCenter;
    host.showAndForget(toast, options);
    QWidget* layer = toast->parentWidget();
    EXPECT_LT(layer->width(), window.width());
    // Bottom alignment puts the layer in the lower half of the window.
    EXPECT_GT(layer->y(), window.height() / 2);
    host.closeAll();
    EXPECT_TRUE(host.contents().isEmpty());
}

// A card of fixed width is centred at that width, and grows when what it
// holds needs more room (a field showing its error line) rather than
// squeezing it.
TEST(OverlayHostTest, ACardIsCentredAtItsOwnWidthAndGrowsWithWhatItHolds)
{
    QWidget window;
    window.resize(1100, 700);
    OverlayHost host(&window);
    window.show();
    auto* card = new QWidget;
    auto* layout = new QVBoxLayout(card);
    auto* title = new QLabel(QStringLiteral("a title that wraps when it must"));
    title->setWordWrap(true); // the card's height then follows its width
    layout->addWidget(title);
    auto* error = new QLabel(QStringLiteral("error line"));
    // A fixed minimum height that starts hidden, so showing it must add at least 40 pixels to the
    // card.
    error->setMinimumHeight(40);
    error->hide();
    layout->addWidget(error);
    card->setFixedWidth(400);
    host.showAndForget(card, OverlayHost::Options{});
    EXPECT_EQ(card->width(), 400);
    // The centre is compared with a tolerance of one pixel to allow for rounding.
    EXPECT_NEAR(card->mapTo(&window, card->rect().center()).x(), window.rect().center().x(), 1);

    const int before = card->height();
    error->show();
    // The layout updates only as events are processed, so the check waits until the card is at
    // least as tall as its height for its width.
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->height() >= card->heightForWidth(card->width()); }));
    EXPECT_GE(card->height(), before + 40);
    EXPECT_NEAR(card->mapTo(&window, card->rect().center()).y(), window.rect().center().y(), 1);
    host.closeAll();
}

} // namespace

} // namespace lumora_test_gui_foundation_navigation_test
