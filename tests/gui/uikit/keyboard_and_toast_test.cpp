#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "support/scoped_override.h"
#include "support/ui_window.h"
#include "support/wait_until.h"
#include "ui/keyboard_navigation.h"
#include "ui/overlay_host.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/screen_message_area.h"

namespace lumora_test_gui_uikit_keyboard_and_toast_test {

namespace {

// A control drawn by hand that reacts to a click, as the cards are.
class Tile : public QWidget {
public:
    explicit Tile(QString name)
    {
        setObjectName(std::move(name));
        setCursor(Qt::PointingHandCursor);
        setMinimumSize(80, 60);
        setMaximumHeight(60);
    }
    int taps = 0;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (rect().contains(event->position().toPoint()))
            ++taps;
    }
};

class KeyboardTest : public UiWindowTest {
protected:
    void SetUp() override
    {
        UiWindowTest::SetUp();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // A page: a row of three tiles at the top, and a button at the bottom.
        page = new QWidget();
        auto* grid = new QGridLayout(page);
        for (int i = 0; i < 3; ++i) {
            tiles[i] = new Tile(QStringLiteral("tile%1").arg(i));
            // Made in the other order than they are laid out: the focus follows
            // the layout, not the order the controls were made in.
            grid->addWidget(tiles[i], 0, 2 - i);
        }
        button = new QPushButton(QStringLiteral("Below"));
        grid->setRowStretch(1, 1);
        grid->addWidget(button, 2, 0, 1, 3);
        QObject::connect(button, &QPushButton::clicked, [this] { ++buttonClicks; });
        nav->pushAndForget(page);
        QCoreApplication::processEvents();
    }

    void press(Qt::Key key)
    {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target ? target : window.get(), key);
        QCoreApplication::processEvents();
    }

    QList<QWidget*> walk(int steps)
    {
        QList<QWidget*> out;
        for (int i = 0; i < steps; ++i) {
            press(Qt::Key_Tab);
            out << QApplication::focusWidget();
        }
        return out;
    }

    KeyboardNavigation* keys() const { return host->keyboard(); }

    QWidget* page = nullptr;
    Tile* tiles[3] = {};
    QPushButton* button = nullptr;
    int buttonClicks = 0;
};

TEST_F(KeyboardTest, TabFollowsTheLayoutEnterAndSpaceActivateAndTheRingShows)
{
    EXPECT_EQ(walk(4), (QList<QWidget*>{tiles[2], tiles[1], tiles[0], button}));
    EXPECT_EQ(walk(1), QList<QWidget*>{tiles[2]}) << "the order wraps round";
    ASSERT_NE(keys()->visibleRing(), nullptr);
    EXPECT_EQ(keys()->visibleRing()->parentWidget(), tiles[2]);
    EXPECT_EQ(keys()->visibleRing()->geometry(), tiles[2]->rect());

    press(Qt::Key_Return);
    press(Qt::Key_Space);
    EXPECT_EQ(tiles[2]->taps, 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), button);
    press(Qt::Key_Return);
    EXPECT_EQ(buttonClicks, 1);

    // A click moves the focus without the ring.
    QTest::mouseClick(button, Qt::LeftButton);
    button->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(keys()->visibleRing(), nullptr);
}

TEST_F(KeyboardTest, TabRunsFromTheRightInARightToLeftWindow)
{
    window->setLayoutDirection(Qt::RightToLeft);
    page->layout()->activate();
    QCoreApplication::processEvents();
    // The mirrored layout puts the last tile made at the right; Tab starts there and runs leftwards.
    ASSERT_GT(tiles[2]->x(), tiles[0]->x());
    const QList<QWidget*> order = walk(4);
    EXPECT_EQ(order, (QList<QWidget*>{tiles[2], tiles[1], tiles[0], button}));
    for (qsizetype i = 1; i < 3; ++i)
        EXPECT_GT(order[i - 1]->x(), order[i]->x());
    window->setLayoutDirection(Qt::LeftToRight);
}

// A stop that holds others (a scroll area, a card with buttons) comes right before what it holds
// and never pulls the controls beside it into its row; a control no one can see (inside a parent
// collapsed to nothing) is no stop at all.
TEST_F(KeyboardTest, AStopThatHoldsOthersComesFirstAndNoStopIsInvisible)
{
    auto* other = new QWidget();
    other->setFixedSize(400, 300);
    auto* holder = new QFrame(other);
    holder->setObjectName(QStringLiteral("holder"));
    holder->setFocusPolicy(Qt::StrongFocus);
    holder->setGeometry(0, 0, 200, 300);
    auto* top = new QPushButton(QStringLiteral("Top"), holder);
    top->setGeometry(10, 10, 100, 30);
    auto* bottom = new QPushButton(QStringLiteral("Bottom"), holder);
    bottom->setGeometry(10, 250, 100, 30);
    auto* beside = new QPushButton(QStringLiteral("Beside"), other);
    beside->setGeometry(250, 130, 100, 30);
    auto* collapsed = new QWidget(other);
    collapsed->setGeometry(250, 200, 100, 0);
    auto* unseen = new QPushButton(QStringLiteral("Unseen"), collapsed);
    unseen->setGeometry(0, 0, 100, 30);
    nav->pushAndForget(other);
    QCoreApplication::processEvents();
    ASSERT_TRUE(unseen->isVisibleTo(window.get()));

    const QList<QWidget*> expected{holder, top, beside, bottom};
    EXPECT_EQ(keys()->focusOrder(), expected);
    EXPECT_EQ(walk(4), expected);
    EXPECT_EQ(walk(1), QList<QWidget*>{holder}) << "the collapsed button is never reached";
}

TEST_F(KeyboardTest, TabStaysInsideAModalOverlayAndEscClosesIt)
{
    auto* dialog = new QWidget();
    auto* column = new QVBoxLayout(dialog);
    auto* ok = new QPushButton(QStringLiteral("OK"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    column->addWidget(ok);
    column->addWidget(cancel);
    auto closed = std::make_shared<Pending<QVariant>>();
    keepResult(host->show(dialog), closed);
    QCoreApplication::processEvents();
    for (QWidget* w : walk(5))
        EXPECT_TRUE(w == ok || w == cancel) << "nothing below the overlay is reached";

    press(Qt::Key_Escape);
    ASSERT_TRUE(closed->value.has_value());
    EXPECT_FALSE(closed->value->isValid()) << "closed as a tap outside closes it";
    EXPECT_EQ(nav->top(), page);
    tiles[0]->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Escape);
    EXPECT_EQ(nav->top(), home) << "the next Esc goes back one page";
}

// Notices and toasts stand in the message band, which the page keeps free:
// while they show, every control of the page stays in sight and in its place
// and a click at its centre reaches it, tabs under a title bar as well as a
// Next at the bottom that only appears after them.
// The messages of a screen take the window's toast style.
TEST_F(KeyboardTest, MessagesLeaveEveryControlOfThePageInSightAndClickable)
{
    window->resize(600, 400);
    QCoreApplication::processEvents();
    const auto rectOf = [&](QWidget* w) { return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size()); };
    // A page as the wallet and the creator are: a title bar's height, a row
    // of tabs under it, room, and a Next at the bottom.
    auto* tabsPage = new QWidget();
    auto* column = new QVBoxLayout(tabsPage);
    column->setContentsMargins(0, 0, 0, 8);
    auto* title = new QFrame(tabsPage);
    title->setFixedHeight(64);
    column->addWidget(title);
    auto* tabs = new QHBoxLayout();
    QList<QPushButton*> controls;
    int clicks = 0;
    for (const char* name : {"Overview", "Transaction History", "Requests"}) {
        auto* tab = new QPushButton(QString::fromLatin1(name), tabsPage);
        tabs->addWidget(tab);
        controls << tab;
    }
    column->addLayout(tabs);
    column->addStretch(1);
    auto* next = new QPushButton(QStringLiteral("Next"), tabsPage);
    column->addWidget(next, 0, Qt::AlignRight);
    controls << next;
    for (QPushButton* c : std::as_const(controls))
        QObject::connect(c, &QPushButton::clicked, [&clicks] { ++clicks; });
    nav->pushAndForget(tabsPage);
    next->hide();
    QCoreApplication::processEvents();
    const QRect pageBefore = rectOf(tabsPage);

    const ScopedOverride<int> noticeStays(CustomSnackBar::noticeDurationMs, 3600 * 1000);
    const ScopedOverride<int> toastStays(CustomSnackBar::successDurationMs, 3600 * 1000);
    auto notice = CustomSnackBar::showNotice(tabsPage, QStringLiteral("You have a new notification"),
                                             QStringLiteral("View"), [] {});
    ASSERT_NE(notice, nullptr);
    CustomSnackBar::showSuccess(tabsPage, QStringLiteral("Template saved successfully"));
    QCoreApplication::processEvents();
    next->show(); // the page's Next appears after the messages
    ASSERT_NE(CustomSnackBar::currentToast(), nullptr);
    LUMORA_WAIT_UNTIL(next->isVisible() && CustomSnackBar::currentToast()->isVisible());
    EXPECT_EQ(rectOf(tabsPage), pageBefore);
    const QList<QWidget*> messages{notice->bar(), CustomSnackBar::currentToast()};
    for (QPushButton* control : std::as_const(controls)) {
        const QRect at = rectOf(control);
        for (QWidget* message : messages)
            EXPECT_FALSE(rectOf(message).adjusted(6, 6, -6, -6).intersects(at)) // less the shadow rim
                << message->objectName().toStdString() << " covers " << control->text().toStdString();
        QWidget* under = window->childAt(at.center());
        ASSERT_NE(under, nullptr);
        const int before = clicks;
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(window.get(), at.center()));
        EXPECT_EQ(clicks, before + 1) << control->text().toStdString() << ": the click went to "
                                      << under->objectName().toStdString();
    }
    EXPECT_TRUE(notice->isOpen());

    notice->close(SnackBarClosedReason::dismiss);
    CustomSnackBar::dismissCurrent();
    QCoreApplication::processEvents();
    EXPECT_EQ(rectOf(tabsPage), pageBefore);
    nav->pop();
    QCoreApplication::processEvents();

    // A screen's message area shows the window's toast.
    auto* area = new ScreenMessageArea(page);
    area->show(QStringLiteral("Copied"), ScreenMessageArea::Tone::error, 60000);
    QCoreApplication::processEvents();
    ASSERT_NE(CustomSnackBar::currentToast(), nullptr);
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), QStringLiteral("Copied"));
    EXPECT_EQ(area->currentText(), QStringLiteral("Copied"));
    EXPECT_TRUE(area->isShowing());
    area->dismiss();
    EXPECT_EQ(CustomSnackBar::currentToast(), nullptr);
}

} // namespace

} // namespace lumora_test_gui_uikit_keyboard_and_toast_test
