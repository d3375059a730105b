#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

// The loading and confirmation dialogs, shown as modal overlays of the
// caller's window.
class AppDialogs {
public:
    AppDialogs() = delete;

    // Opens a modal loading dialog (a tap outside does not close it) and returns at once.
    static void showLoading(QWidget* context, const QString& message);
    // Closes the newest loading dialog still open in the context's window;
    // does nothing when there is none (it never closes anything else).
    static void hideLoading(QWidget* context);
    // The loading dialog on show in the context's window, or null.
    static QWidget* currentLoading(QWidget* context);

    // Asks a question; true only when the confirm button was pressed. A tap
    // outside, Escape or a null context gives false.
    static QCoro::Task<bool> showConfirm(QWidget* context, QString title, QString message, QString confirmLabel,
                                         QString cancelLabel, bool isDestructive = false);
};
