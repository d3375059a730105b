/*
 * Drives the app's confirm and loading dialogs and the overlay host through a test window. The
 * checks cover what each way of answering a confirm resolves to, that overlays opened over a page
 * close as dismissals when that page is popped, the confirm's accent colour for each destructive
 * flag, and that hiding the loading dialog touches nothing else. A helper opens a confirm over the
 * home page and keeps its answer in a shared Pending, which the test reads after events are
 * processed. Another helper finds a shown dialog by object name among the host's contents.
 */
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "support/ui_window.h"
#include "support/wait_until.h"
#include "widgets/common/app_dialogs.h"

namespace lumora_test_gui_uikit_dialogs_test {

namespace {

class DialogsTest : public UiWindowTest {
protected:
    // Searches only the overlay host's current contents, so nullptr means no widget with that
    // object name is shown now; the first match wins.
    QWidget* shownDialog(const char* name) const
    {
        for (QWidget* w : host->contents())
            if (w->objectName() == QLatin1String(name))
                return w;
        return nullptr;
    }

    // The shared Pending is filled by keepResult once the dialog answers; until then its value
    // stays empty, which later tests use to tell that a confirm was never answered.
    std::shared_ptr<Pending<bool>> ask(bool destructive = false)
    {
        auto result = std::make_shared<Pending<bool>>();
        keepResult(AppDialogs::showConfirm(home, QStringLiteral("Delete code?"),
                                           QStringLiteral("This cannot be undone."), QStringLiteral("Delete"),
                                           QStringLiteral("Cancel"), destructive),
                   result);
        return result;
    }
};

TEST_F(DialogsTest, ConfirmAnswersTrueOnlyForTheConfirmButton)
{
    enum class Answer {
        confirm,
        cancel,
        tapOutside,
        escape
    };
    const struct {
        Answer answer;
        bool expected;
    } cases[] = {
        {Answer::confirm, true}, {Answer::cancel, false}, {Answer::tapOutside, false}, {Answer::escape, false}};

    // Each case opens a fresh confirm, and the final check that no confirmDialog remains makes
    // sure the next round finds the new dialog and not a leftover.
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.answer));
        auto result = ask();
        QWidget* dialog = shownDialog("confirmDialog");
        ASSERT_NE(dialog, nullptr);
        switch (c.answer) {
        case Answer::confirm:
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("confirmButton")), Qt::LeftButton);
            break;
        case Answer::cancel:
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
            break;
        case Answer::tapOutside:
            // The barrier spans the window; its corner is outside the dialog.
            QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
            break;
        case Answer::escape:
            QTest::keyClick(dialog, Qt::Key_Escape);
            break;
        }
        // The answer comes back through the event loop, so events are processed before the result
        // is read.
        QCoreApplication::processEvents();
        ASSERT_TRUE(result->value);
        EXPECT_EQ(*result->value, c.expected);
        EXPECT_EQ(shownDialog("confirmDialog"), nullptr);
    }
}

// A dialog or sheet belongs to the page on top when it opens and closes, as a
// dismissal, when that page leaves the stack; overlays of the pages that stay,
// and bars without a barrier, stay.
TEST_F(DialogsTest, ModalOverlaysCloseWithTheirPage)
{
    auto* homeDialog = new QLabel(QStringLiteral("home's"));
    host->showAndForget(homeDialog, OverlayHost::Options());
    auto* page = new QLabel(QStringLiteral("page"));
    nav->pushAndForget(page);
    auto* sheet = new QLabel(QStringLiteral("page's sheet"));
    auto closed = std::make_shared<Pending<QVariant>>();
    keepResult(host->show(sheet, OverlayHost::Options()), closed);
    auto* above = new QLabel(QStringLiteral("opened from the sheet"));
    host->showAndForget(above, OverlayHost::Options());
    OverlayHost::Options bar;
    bar.barrier = false;
    auto* toast = new QLabel(QStringLiteral("bar"));
    host->showAndForget(toast, bar);
    EXPECT_EQ(host->pageOf(homeDialog), home);
    EXPECT_EQ(host->pageOf(sheet), page);
    EXPECT_EQ(host->pageOf(toast), nullptr);

    // Popping the page takes the sheet and the overlay opened from it; the sheet's result arrives
    // later, hence the wait below.
    nav->pop();
    EXPECT_FALSE(host->isShown(sheet));
    EXPECT_FALSE(host->isShown(above));
    LUMORA_WAIT_UNTIL(closed->value.has_value());
    EXPECT_FALSE(closed->value->isValid()) << "closed as a dismissal";
    EXPECT_TRUE(host->isShown(homeDialog));
    EXPECT_TRUE(host->isShown(toast));
    // The toast has no barrier and is not returned as the top modal, so home's dialog is on top
    // again.
    EXPECT_EQ(host->topModal(), homeDialog);
}

TEST_F(DialogsTest, ConfirmWithoutAWindowIsFalse)
{
    // Neither a null parent nor a label outside the test window gives a place to show the confirm,
    // and both resolve to false.
    EXPECT_FALSE(waitForTask(AppDialogs::showConfirm(nullptr, QStringLiteral("t"), QStringLiteral("m"),
                                                     QStringLiteral("ok"), QStringLiteral("no"), false)));
    QLabel outside;
    EXPECT_FALSE(waitForTask(AppDialogs::showConfirm(&outside, QStringLiteral("t"), QStringLiteral("m"),
                                                     QStringLiteral("ok"), QStringLiteral("no"), false)));
}

TEST_F(DialogsTest, DestructiveConfirmIsRedAndPlainOneUsesThePrimaryColour)
{
    for (const bool destructive : {true, false}) {
        SCOPED_TRACE(destructive);
        auto result = ask(destructive);
        QWidget* dialog = shownDialog("confirmDialog");
        ASSERT_NE(dialog, nullptr);
        // Events are processed so the dialog is painted in its final look before it is grabbed.
        QCoreApplication::processEvents();
        const QImage shot = dialog->grab().toImage();
        auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"));
        auto* badge = dialog->findChild<QLabel*>(QStringLiteral("badge"));
        // A destructive confirm uses this fixed red; a plain one uses the theme's primary.
        const QColor expected = destructive ? QColor(0xF4, 0x43, 0x36) : theme->themeData().colorScheme.primary;
        // The button's fill, away from its rounded corners and its text.
        const QPoint buttonFill = confirm->mapTo(dialog, QPoint(6, confirm->height() / 2));
        EXPECT_EQ(shot.pixelColor(buttonFill).rgb(), expected.rgb());
        // The badge holds a glyph in the accent colour on a faint accent disc.
        bool glyphInAccent = false;
        const QRect badgeRect(badge->mapTo(dialog, QPoint(0, 0)), badge->size());
        // The inner break leaves only the x loop; the row loop then stops through its own check of
        // glyphInAccent.
        for (int y = badgeRect.top(); y <= badgeRect.bottom() && !glyphInAccent; ++y)
            for (int x = badgeRect.left(); x <= badgeRect.right(); ++x)
                if (shot.pixelColor(x, y).rgb() == expected.rgb()) {
                    glyphInAccent = true;
                    break;
                }
        EXPECT_TRUE(glyphInAccent);
        // Cancelling closes this confirm so that the next round finds only the newly opened one.
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
}

TEST_F(DialogsTest, HideLoadingClosesTheLoadingDialogOnly)
{
    AppDialogs::showLoading(home, QStringLiteral("Saving…"));
    QWidget* loading = shownDialog("loadingDialog");
    ASSERT_NE(loading, nullptr);
    // A tap outside does not close it.
    QTest::mouseClick(loading->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(shownDialog("loadingDialog"), loading);

    // A page pushed above while it shows is left alone.
    auto* page = new QLabel(QStringLiteral("page"));
    nav->pushAndForget(page);
    // The loading dialog is hidden through home even though another page is now on top; the stack
    // must keep both pages.
    AppDialogs::hideLoading(home);
    EXPECT_EQ(shownDialog("loadingDialog"), nullptr);
    EXPECT_EQ(nav->depth(), 2);
    EXPECT_EQ(nav->top(), page);
}

TEST_F(DialogsTest, HideLoadingWhenTheDialogIsAlreadyGoneLeavesEverythingAsItWas)
{
    auto* page = new QLabel(QStringLiteral("details"));
    nav->pushAndForget(page);
    AppDialogs::showLoading(home, QStringLiteral("Working…"));
    // Something else closed the loading dialog first.
    host->closeAll();
    QCoreApplication::processEvents();
    auto confirm = ask();
    ASSERT_NE(shownDialog("confirmDialog"), nullptr);

    // Called twice: neither call may pop the page or close the confirm opened later, and the
    // confirm's empty value shows it was left unanswered.
    AppDialogs::hideLoading(home);
    AppDialogs::hideLoading(home);
    QCoreApplication::processEvents();
    EXPECT_EQ(nav->depth(), 2);
    EXPECT_EQ(nav->top(), page);
    EXPECT_NE(shownDialog("confirmDialog"), nullptr);
    EXPECT_FALSE(confirm->value);
}

} // namespace

} // namespace lumora_test_gui_uikit_dialogs_test
