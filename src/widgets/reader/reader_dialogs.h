#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

// The reader's two questions, shown as modal dialogs over the window. Each
// completes with true only when the user pressed the confirm button; a tap
// outside, Escape, cancel or a context outside a window give false.
class ReaderDialogs {
public:
    ReaderDialogs() = delete;

    // Whether to send this device's templates to the device at `host` that
    // shows a sync offer. The host is shown so the user sees where they go.
    static QCoro::Task<bool> confirmPairing(QWidget* context, QString host);
    // The one-time explanation before the reader is pinned or unpinned.
    static QCoro::Task<bool> confirmPinHint(QWidget* context);
};
