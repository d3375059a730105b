#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>

#include "core/app_localizations.h"
#include "support/event_wait.h"
#include "support/scoped_override.h"
#include "support/ui_window.h"
#include "support/wait_until.h"
#include "widgets/common/custom_snack_bar.h"

namespace lumora_test_gui_uikit_snack_bar_test {

namespace {

class SnackBarTest : public UiWindowTest {
protected:
    void SetUp() override
    {
        UiWindowTest::SetUp();
        QApplication::clipboard()->clear();
    }

    void TearDown() override
    {
        CustomSnackBar::dismissCurrent();
        UiWindowTest::TearDown();
    }

    int toastsShown() const
    {
        int n = 0;
        for (QWidget* w : host->contents())
            if (w->objectName() == QLatin1String("toast"))
                ++n;
        return n;
    }

    // Clicks the middle of the current toast.
    void tapToast()
    {
        QWidget* toast = CustomSnackBar::currentToast();
        ASSERT_NE(toast, nullptr);
        QTest::mouseClick(toast, Qt::LeftButton, {}, toast->rect().center());
    }

    // A confirmation is shown from the event loop: posted events bring it,
    // with no time passing that could let a timer end it first.
    static void deliverPosted() { QCoreApplication::sendPostedEvents(); }

    ScopedOverride<int> errorDuration{CustomSnackBar::errorDurationMs, 300};
    ScopedOverride<int> successDuration{CustomSnackBar::successDurationMs, 200};
    ScopedOverride<int> infoDuration{CustomSnackBar::infoDurationMs, 200};
    ScopedOverride<int> copiedDuration{CustomSnackBar::copiedDurationMs, 80};
};

TEST_F(SnackBarTest, ANewToastReplacesTheShownOneAndTheOldTimerNeverClosesIt)
{
    // The first toast's time is short, the second's longer than the test.
    const ScopedOverride firstEndsSoon(CustomSnackBar::errorDurationMs, 30);
    const ScopedOverride secondStays(CustomSnackBar::infoDurationMs, 3600 * 1000);
    CustomSnackBar::showError(home, QStringLiteral("first"));
    CustomSnackBar::showInfo(home, QStringLiteral("second"));
    EXPECT_EQ(toastsShown(), 1);
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), QStringLiteral("second"));

    // Well past the end of the first toast's time, the second is still shown.
    QTest::qWait(150);
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), QStringLiteral("second"));
    EXPECT_EQ(toastsShown(), 1);
    CustomSnackBar::dismissCurrent();
    EXPECT_EQ(toastsShown(), 0);
}

TEST_F(SnackBarTest, EachKindStaysForItsOwnDuration)
{
    struct Case {
        const char* name;
        std::function<void()> show;
        int durationMs;
    };
    const Case cases[] = {
        {"error", [this] { CustomSnackBar::showError(home, QStringLiteral("e")); }, 300},
        {"success", [this] { CustomSnackBar::showSuccess(home, QStringLiteral("s")); }, 200},
        {"info", [this] { CustomSnackBar::showInfo(home, QStringLiteral("i")); }, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.show();
        QWidget* toast = CustomSnackBar::currentToast();
        ASSERT_NE(toast, nullptr);
        // The toast's own single-shot timer carries the kind's duration (a
        // wall clock would race the system's timer slack), and its end closes
        // the toast.
        const auto timers = toast->findChildren<QTimer*>(Qt::FindDirectChildrenOnly);
        const auto closing = std::find_if(timers.begin(), timers.end(), [](const QTimer* t) {
            return t->isSingleShot() && t->isActive();
        });
        ASSERT_NE(closing, timers.end());
        EXPECT_EQ((*closing)->interval(), c.durationMs);
        LUMORA_WAIT_EQ(CustomSnackBar::currentToast(), nullptr);
    }
}

TEST_F(SnackBarTest, ToastSitsAtTheBottomOfThePageAreaAboveTheStrip)
{
    CustomSnackBar::showSuccess(home, QStringLiteral("Saved to your codes"));
    QWidget* toast = CustomSnackBar::currentToast();
    ASSERT_NE(toast, nullptr);
    const QRect inWindow(toast->mapTo(window.get(), QPoint(0, 0)), toast->size());
    const QRect page(nav->mapTo(window.get(), QPoint(0, 0)), nav->size());
    EXPECT_LE(inWindow.bottom(), page.bottom());
    EXPECT_GT(inWindow.bottom(), page.bottom() - 40);
    EXPECT_GT(inWindow.width(), page.width() - 40);
}

TEST_F(SnackBarTest, TapCopiesTheCopyTextAndShowsTheShortConfirmation)
{
    CustomSnackBar::showError(home, QStringLiteral("Upload failed"), QStringLiteral("error code 0x51"));
    tapToast();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("error code 0x51"));
    // The tapped toast goes at once; the confirmation follows from the event loop.
    EXPECT_EQ(CustomSnackBar::currentToast(), nullptr);
    deliverPosted();
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), AppLocalizations::translate(QStringLiteral("copied")));
    EXPECT_EQ(toastsShown(), 1);
    LUMORA_WAIT_EQ(CustomSnackBar::currentToast(), nullptr);
}

TEST_F(SnackBarTest, TapOnAToastWithoutCopyTextCopiesItsMessage)
{
    CustomSnackBar::showInfo(home, QStringLiteral("Link opened in the browser"));
    tapToast();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Link opened in the browser"));

    // The confirmation is an ordinary toast: a tap copies its own text.
    deliverPosted();
    ASSERT_NE(CustomSnackBar::currentToast(), nullptr);
    tapToast();
    EXPECT_EQ(QApplication::clipboard()->text(), AppLocalizations::translate(QStringLiteral("copied")));
}

TEST_F(SnackBarTest, NullContextShowsNothing)
{
    CustomSnackBar::showError(nullptr, QStringLiteral("x"));
    EXPECT_EQ(CustomSnackBar::currentToast(), nullptr);
    QLabel outside;
    CustomSnackBar::showError(&outside, QStringLiteral("x"));
    EXPECT_EQ(CustomSnackBar::currentToast(), nullptr);
}

TEST_F(SnackBarTest, UndoBarReportsEachCloseReason)
{
    // The action: runs the undo and closes with "action".
    int undone = 0;
    auto bar = CustomSnackBar::showUndo(
        home, QStringLiteral("Code deleted"), [&] { ++undone; }, QStringLiteral("Undo"));
    ASSERT_NE(bar->bar(), nullptr);
    auto* action = bar->bar()->findChild<QPushButton*>(QStringLiteral("undoAction"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("Undo"));
    auto first = std::make_shared<Pending<SnackBarClosedReason>>();
    keepResult(bar->closed(), first);
    QTest::mouseClick(action, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(undone, 1);
    ASSERT_TRUE(first->value);
    EXPECT_EQ(*first->value, SnackBarClosedReason::action);
    EXPECT_TRUE(host->contents().isEmpty());

    // A newer bar removes the shown one; the newer one does not time out.
    auto older = CustomSnackBar::showUndo(
        home, QStringLiteral("a"), [] {}, QStringLiteral("Undo"));
    auto newer = CustomSnackBar::showUndo(
        home, QStringLiteral("b"), [] {}, QStringLiteral("Undo"));
    EXPECT_EQ(older->reason(), SnackBarClosedReason::remove);
    EXPECT_TRUE(newer->isOpen());
    QTest::qWait(400);
    EXPECT_TRUE(newer->isOpen());
    EXPECT_EQ(host->contents().size(), 1);

    // Closed by the program, and removed when the window closes its overlays.
    newer->close(SnackBarClosedReason::hide);
    EXPECT_EQ(newer->reason(), SnackBarClosedReason::hide);
    EXPECT_TRUE(host->contents().isEmpty());
    auto last = CustomSnackBar::showUndo(
        home, QStringLiteral("c"), [] {}, QStringLiteral("Undo"));
    auto lastResult = std::make_shared<Pending<SnackBarClosedReason>>();
    keepResult(last->closed(), lastResult);
    host->closeAll();
    QCoreApplication::processEvents();
    ASSERT_TRUE(lastResult->value);
    EXPECT_EQ(*lastResult->value, SnackBarClosedReason::remove);
    EXPECT_EQ(undone, 1);
}

TEST_F(SnackBarTest, UndoWithoutAWindowGivesNoBarAndNeverThrows)
{
    // Called from a slot or a coroutine, an exception would end the program.
    std::shared_ptr<UndoBarController> none;
    EXPECT_NO_THROW(none = CustomSnackBar::showUndo(
                        nullptr, QStringLiteral("x"), [] {}, QStringLiteral("Undo")));
    EXPECT_EQ(none, nullptr);
}

TEST_F(SnackBarTest, ToastsAndUndoBarsLiveSideBySide)
{
    auto bar = CustomSnackBar::showUndo(
        home, QStringLiteral("Deleted"), [] {}, QStringLiteral("Undo"));
    CustomSnackBar::showInfo(home, QStringLiteral("note"));
    EXPECT_TRUE(bar->isOpen());
    EXPECT_EQ(host->contents().size(), 2);
    // The toast sits above the bar instead of covering it.
    QWidget* toast = CustomSnackBar::currentToast();
    ASSERT_NE(toast, nullptr);
    const int toastBottom = toast->mapTo(window.get(), QPoint(0, toast->height())).y();
    const int barTop = bar->bar()->mapTo(window.get(), QPoint(0, 0)).y();
    EXPECT_LE(toastBottom, barTop + 12); // only their transparent shadow rims may overlap
    LUMORA_WAIT_EQ(CustomSnackBar::currentToast(), nullptr);
    EXPECT_TRUE(bar->isOpen());
}

} // namespace

} // namespace lumora_test_gui_uikit_snack_bar_test
