#pragma once

#include <QCoroTask>

#include "widgets/design/design_dialog_frame.h"

// Asks whether to keep a code whose image could not be read back: "Continue
// anyway" keeps it, "Back to edit" drops it. A tap outside does not close it.
class UnscannableCodeDialog : public DesignDialogFrame {
    Q_OBJECT
public:
    explicit UnscannableCodeDialog(QWidget* context, QWidget* parent = nullptr);

    // True only for "Continue anyway". Without a context (the screen is gone)
    // or a window to show it in, the answer is true: there is no one to ask.
    static QCoro::Task<bool> ask(QWidget* context);
};
