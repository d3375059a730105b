// The message band: notices and toasts come and go at the top of the page
// area without covering or moving a control of the page.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "support/scoped_override.h"
#include "support/ui_window.h"
#include "support/wait_until.h"
#include "widgets/common/custom_snack_bar.h"

namespace lumora_test_gui_uikit_message_band_test {

namespace {

class MessageBandTest : public UiWindowTest {
protected:
    void TearDown() override
    {
        CustomSnackBar::dismissCurrent();
        UiWindowTest::TearDown();
    }

    QRect rectOf(const QWidget* w) const { return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size()); }

    // A page whose first control stands at its very top, where the messages
    // show, and another at its bottom.
    void pushPage()
    {
        page = new QWidget();
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        top = new QPushButton(QStringLiteral("Done"), page);
        top->setMinimumHeight(48);
        column->addWidget(top);
        column->addStretch(1);
        bottom = new QPushButton(QStringLiteral("Save as…"), page);
        column->addWidget(bottom);
        QObject::connect(top, &QPushButton::clicked, [this] { ++topClicks; });
        nav->pushAndForget(page);
        QCoreApplication::processEvents();
    }

    // Every control where it was, clear of every message on screen, and a
    // click at the top control's centre reaching it.
    void expectControlsUntouched(const QRect& topBefore, const QRect& bottomBefore, const QList<QWidget*>& messages)
    {
        EXPECT_EQ(rectOf(top), topBefore);
        EXPECT_EQ(rectOf(bottom), bottomBefore);
        for (QWidget* message : messages) {
            if (!message->isVisible())
                continue;
            const QRect box = rectOf(message).adjusted(6, 6, -6, -6); // less the shadow rim
            EXPECT_FALSE(box.intersects(rectOf(top))) << message->objectName().toStdString() << " covers Done";
            EXPECT_FALSE(box.intersects(rectOf(bottom))) << message->objectName().toStdString();
        }
        const QPoint centre = rectOf(top).center();
        QWidget* under = window->childAt(centre);
        ASSERT_EQ(under, top) << "the click lands on " << (under ? under->objectName().toStdString() : "nothing");
        const int before = topClicks;
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(window.get(), centre));
        EXPECT_EQ(topClicks, before + 1);
    }

    QWidget* page = nullptr;
    QPushButton* top = nullptr;
    QPushButton* bottom = nullptr;
    int topClicks = 0;
    ScopedOverride<int> noticeStays{CustomSnackBar::noticeDurationMs, 3600 * 1000};
    ScopedOverride<int> toastStays{CustomSnackBar::successDurationMs, 3600 * 1000};
};

// A notice, then a toast beside it, then both gone: in a wide window they
// stand side by side; in a narrow one the toast shows and the notice waits,
// still open, until the toast has gone. No control moves at any point.
TEST_F(MessageBandTest, MessagesNeitherCoverNorMoveTheControlsOfThePage)
{
    struct Case {
        const char* name;
        QSize window;
        Qt::LayoutDirection direction;
        bool sideBySide;
    };
    const QString longText =
        QStringLiteral("You have a new notification: the organisation changed the limits of every code it holds, "
                       "and the new limits apply from the next scan onwards on every device of the organisation");
    const Case cases[] = {
        {"wide", QSize(1100, 700), Qt::LeftToRight, true},
        {"wide right to left", QSize(1100, 700), Qt::RightToLeft, true},
        {"narrow", QSize(400, 600), Qt::LeftToRight, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->setLayoutDirection(c.direction);
        window->resize(c.window);
        pushPage();
        const QRect pageArea = rectOf(nav);
        const QRect topBefore = rectOf(top);
        const QRect bottomBefore = rectOf(bottom);
        // The band is kept free before any message shows.
        EXPECT_GE(topBefore.top(), pageArea.top() + OverlayHost::kBandHeight);

        auto notice = CustomSnackBar::showNotice(page, longText, QStringLiteral("View"), [] {});
        ASSERT_NE(notice, nullptr);
        QWidget* noticeBar = notice->bar();
        LUMORA_WAIT_UNTIL(noticeBar->isVisible());
        EXPECT_EQ(rectOf(noticeBar).height(), OverlayHost::kBandHeight - 4) << "a long text is cut, not grown";
        expectControlsUntouched(topBefore, bottomBefore, {noticeBar});

        CustomSnackBar::showSuccess(page, QStringLiteral("Template saved successfully"));
        QWidget* toast = CustomSnackBar::currentToast();
        ASSERT_NE(toast, nullptr);
        LUMORA_WAIT_UNTIL(toast->isVisible());
        EXPECT_EQ(noticeBar->isVisible(), c.sideBySide);
        EXPECT_TRUE(notice->isOpen());
        if (c.sideBySide) {
            EXPECT_FALSE(rectOf(noticeBar).intersects(rectOf(toast)));
            // The notice, shown first, stands at the leading edge.
            EXPECT_EQ(rectOf(noticeBar).left() < rectOf(toast).left(), c.direction == Qt::LeftToRight);
        }
        expectControlsUntouched(topBefore, bottomBefore, {noticeBar, toast});

        CustomSnackBar::dismissCurrent();
        LUMORA_WAIT_UNTIL(noticeBar->isVisible());
        expectControlsUntouched(topBefore, bottomBefore, {noticeBar});
        notice->close(SnackBarClosedReason::dismiss);
        QCoreApplication::processEvents();
        expectControlsUntouched(topBefore, bottomBefore, {});
        nav->pop();
        QCoreApplication::processEvents();
    }
}

} // namespace

} // namespace lumora_test_gui_uikit_message_band_test
