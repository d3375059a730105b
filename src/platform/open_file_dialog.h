#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

class QDialog;
class QWidget;

// The program's open-file dialog: a QFileDialog opened with open() (never
// exec()) and awaited without blocking the event loop.
class OpenFileDialog {
public:
    struct Request {
        QString title;
        // The dialog's object name, so tests can find it among the windows.
        QString objectName;
        // The folder it opens in; empty: the dialog's own choice.
        QString folder;
        // One type group ("images (*.png *.jpg)"); empty: every file.
        QString nameFilter;
    };

    // Asks for one existing file in a dialog owned by `parent`'s window: its
    // path, or std::nullopt when the dialog is cancelled or its window goes
    // away first.
    static QCoro::Task<std::optional<QString>> chooseFile(QWidget* parent, Request request);

    // Awaits the end of a dialog opened with open(): its result code, or -1
    // when the dialog is destroyed before it finishes. The dialog is not
    // deleted here; it must not delete itself on close either, since its
    // choices are read after the wait.
    static QCoro::Task<int> awaitEnd(QDialog* dialog);
};
