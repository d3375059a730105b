#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScopeGuard>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>

#include "core/app_localizations.h"
#include "support/event_wait.h"
#include "support/manual_undo_clock.h"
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

// A toast stands in the message band at the top of the page area, beside a
// notice shown before it; the page lies below the band, which it keeps free
// whether or not a message shows, so it stays where it was.
TEST_F(SnackBarTest, ToastsAndNoticesStandInTheBandAboveThePage)
{
    const auto rectOf = [&](QWidget* w) { return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size()); };
    const QRect pageArea = rectOf(nav);
    const QRect homeBefore = rectOf(home);
    EXPECT_EQ(host->bandHeight(), homeBefore.top() - pageArea.top());
    const ScopedOverride<int> stays(CustomSnackBar::noticeDurationMs, 3600 * 1000);
    const ScopedOverride<int> toastStays(CustomSnackBar::successDurationMs, 3600 * 1000);
    auto notice = CustomSnackBar::showNotice(home, QStringLiteral("news"), QStringLiteral("View"), [] {});
    ASSERT_NE(notice, nullptr);
    CustomSnackBar::showSuccess(home, QStringLiteral("Saved to your codes"));
    QWidget* toast = CustomSnackBar::currentToast();
    ASSERT_NE(toast, nullptr);
    LUMORA_WAIT_UNTIL(toast->isVisible() && notice->bar()->isVisible());
    const QRect noticeAt = rectOf(notice->bar());
    const QRect toastAt = rectOf(toast);
    for (const QRect& at : {noticeAt, toastAt}) {
        EXPECT_GE(at.top(), pageArea.top());
        EXPECT_LE(at.bottom(), homeBefore.top() - 1) << "the page lies below the band";
    }
    EXPECT_LT(noticeAt.right(), toastAt.left()) << "side by side, the first shown at the leading edge";
    EXPECT_GT(noticeAt.width() + toastAt.width(), pageArea.width() - 60);
    EXPECT_EQ(rectOf(home), homeBefore);

    CustomSnackBar::dismissCurrent();
    notice->close(SnackBarClosedReason::dismiss);
    QCoreApplication::processEvents();
    EXPECT_EQ(rectOf(home), homeBefore);
}

// On a right-to-left page (the application's direction, as the app sets
// it) a notice's message starts at the right end of its label, where the
// page's text starts, in whichever direction the painter was begun.
TEST_F(SnackBarTest, ARightToLeftNoticeStartsItsMessageAtTheRight)
{
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    const auto back = qScopeGuard([] { QGuiApplication::setLayoutDirection(Qt::LeftToRight); });
    window->setLayoutDirection(Qt::RightToLeft);
    const ScopedOverride<int> stays(CustomSnackBar::noticeDurationMs, 3600 * 1000);
    auto notice = CustomSnackBar::showNotice(
        home, QString::fromUtf8("\u0644\u062f\u064a\u0643 \u0625\u0634\u0639\u0627\u0631"), QStringLiteral("View"),
        [] {});
    ASSERT_NE(notice, nullptr);
    LUMORA_WAIT_UNTIL(notice->bar()->isVisible());
    auto* message = notice->bar()->findChild<QLabel*>(QStringLiteral("noticeMessage"));
    ASSERT_NE(message, nullptr);
    const QImage image = message->grab().toImage();
    int left = image.width();
    int right = -1;
    const QRgb ground = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != ground) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    ASSERT_GE(right, 0) << "the message is drawn";
    EXPECT_GT(right, image.width() - image.width() / 8) << "ends at " << right << " of " << image.width();
    EXPECT_GT(left, image.width() / 4) << "starts at " << left;
    notice->close(SnackBarClosedReason::dismiss);
    window->setLayoutDirection(Qt::LeftToRight);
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

    // Closed by the program, and removed when the window closes its overlays.
    auto shown = CustomSnackBar::showUndo(
        home, QStringLiteral("b"), [] {}, QStringLiteral("Undo"));
    shown->close(SnackBarClosedReason::hide);
    EXPECT_EQ(shown->reason(), SnackBarClosedReason::hide);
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

// An undo bar is closed only by its own time, its action or its page ending:
// a later undo bar stands above it and a notice stands at the top.
TEST_F(SnackBarTest, UndoBarsKeepTheirPlaceUntilTheirOwnTime)
{
    ManualUndoClock clock;
    const ScopedOverride<int> noticeStays(CustomSnackBar::noticeDurationMs, 3600 * 1000);
    auto older = CustomSnackBar::showUndo(
        home, QStringLiteral("a"), [] {}, QStringLiteral("Undo"));
    const QRect olderAt(older->bar()->mapTo(window.get(), QPoint(0, 0)), older->bar()->size());
    clock.advance(1000);
    auto newer = CustomSnackBar::showUndo(
        home, QStringLiteral("b"), [] {}, QStringLiteral("Undo"));
    auto notice = CustomSnackBar::showNotice(home, QStringLiteral("news"), QStringLiteral("View"), [] {});
    EXPECT_TRUE(older->isOpen());
    EXPECT_EQ(QRect(older->bar()->mapTo(window.get(), QPoint(0, 0)), older->bar()->size()), olderAt);
    const auto boxOf = [&](QWidget* w) {
        return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size()).adjusted(6, 6, -6, -6); // less the shadow rim
    };
    EXPECT_LE(boxOf(newer->bar()).bottom(), boxOf(older->bar()).top());
    EXPECT_FALSE(boxOf(notice->bar()).intersects(boxOf(older->bar())));
    EXPECT_FALSE(boxOf(notice->bar()).intersects(boxOf(newer->bar())));

    clock.advance(UndoTiming::commitMs - 1001);
    EXPECT_TRUE(older->isOpen());
    clock.advance(1);
    EXPECT_EQ(older->reason(), SnackBarClosedReason::timeout);
    EXPECT_TRUE(newer->isOpen());
    EXPECT_TRUE(notice->isOpen());
    // For a moment its place still takes the presses meant for it.
    QPointer<QWidget> place = window->findChild<QWidget*>(QStringLiteral("undoBarHeldPlace"));
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(QRect(place->mapTo(window.get(), QPoint(0, 0)), place->size()), olderAt);
    EXPECT_EQ(window->childAt(olderAt.center()), place);
    clock.advance(UndoTiming::heldPlaceMs);
    LUMORA_WAIT_UNTIL(place.isNull());

    // The page of the bar ends: it closes with it.
    auto* page = new QLabel(QStringLiteral("page"));
    nav->pushAndForget(page);
    auto ofPage = CustomSnackBar::showUndo(
        page, QStringLiteral("c"), [] {}, QStringLiteral("Undo"));
    nav->pop();
    LUMORA_WAIT_EQ(ofPage->reason(), std::optional(SnackBarClosedReason::remove));
    EXPECT_TRUE(newer->isOpen());
}

// A notice closes by itself (waiting while the pointer is on it), by its close
// control and by Esc; a newer one takes its place.
TEST_F(SnackBarTest, ANoticeGoesByItsTimeItsCloseControlOrEsc)
{
    {
        const ScopedOverride<int> brief(CustomSnackBar::noticeDurationMs, 30);
        auto notice = CustomSnackBar::showNotice(home, QStringLiteral("news"), QStringLiteral("View"), [] {});
        ASSERT_NE(notice, nullptr);
        auto result = std::make_shared<Pending<SnackBarClosedReason>>();
        keepResult(notice->closed(), result);
        LUMORA_WAIT_UNTIL(result->value.has_value());
        EXPECT_EQ(*result->value, SnackBarClosedReason::timeout);
    }
    const ScopedOverride<int> stays(CustomSnackBar::noticeDurationMs, 3600 * 1000);
    int viewed = 0;
    auto first = CustomSnackBar::showNotice(home, QStringLiteral("one"), QStringLiteral("View"), [&] { ++viewed; });
    auto second = CustomSnackBar::showNotice(home, QStringLiteral("two"), QStringLiteral("View"), [&] { ++viewed; });
    EXPECT_EQ(first->reason(), SnackBarClosedReason::remove);
    QTest::mouseClick(second->bar()->findChild<QToolButton*>(QStringLiteral("noticeClose")), Qt::LeftButton);
    EXPECT_EQ(second->reason(), SnackBarClosedReason::dismiss);
    auto third = CustomSnackBar::showNotice(home, QStringLiteral("three"), QStringLiteral("View"), [&] { ++viewed; });
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(third->reason(), SnackBarClosedReason::dismiss);
    auto fourth = CustomSnackBar::showNotice(home, QStringLiteral("four"), QStringLiteral("View"), [&] { ++viewed; });
    QTest::mouseClick(fourth->bar()->findChild<QPushButton*>(QStringLiteral("noticeAction")), Qt::LeftButton);
    EXPECT_EQ(fourth->reason(), SnackBarClosedReason::action);
    EXPECT_EQ(viewed, 1);
    EXPECT_TRUE(host->contents().isEmpty());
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
