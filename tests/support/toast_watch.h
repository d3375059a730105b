#pragma once
// Waits for a toast or notice raised by the test's own action, never for one
// an earlier step left on screen. Make the watch just before the action:
//
//   ToastWatch toasts;
//   QTest::mouseClick(pdfButton, Qt::LeftButton);
//   LUMORA_WAIT_EQ(toasts.message(), loc("pdfGenerated"));
//
// message() stays empty until a toast is shown after the watch began, then
// gives the toast on screen (the newest); noticeMessage() does the same for
// notices. restart() begins the watch again before a next action.

#include <QString>

#include "widgets/common/custom_snack_bar.h"

class ToastWatch {
public:
    ToastWatch() { restart(); }

    void restart()
    {
        m_toasts = CustomSnackBar::toastsShown();
        m_notices = CustomSnackBar::noticesShown();
    }

    // How many toasts have been shown since the watch began.
    int count() const { return CustomSnackBar::toastsShown() - m_toasts; }
    bool raised() const { return count() > 0; }
    // The toast on screen when it was raised after the watch began, else empty.
    QString message() const { return raised() ? CustomSnackBar::currentToastMessage() : QString(); }

    int noticeCount() const { return CustomSnackBar::noticesShown() - m_notices; }
    bool noticeRaised() const { return noticeCount() > 0; }
    // The notice open when it was raised after the watch began, else empty.
    QString noticeMessage() const { return noticeRaised() ? CustomSnackBar::currentNoticeMessage() : QString(); }

private:
    int m_toasts = 0;
    int m_notices = 0;
};
