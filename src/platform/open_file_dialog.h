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
        // The folder it opens in; empty: startFolder().
        QString folder;
        // One type group ("images (*.png *.jpg)"); empty: every file.
        QString nameFilter;
    };

    // Asks for one existing file in a dialog owned by `parent`'s window: its
    // path, or std::nullopt when the dialog is cancelled or its window goes
    // away first.
    static QCoro::Task<std::optional<QString>> chooseFile(QWidget* parent, Request request);

    // The folder a dialog starts in: that of the file last chosen in any
    // open-file dialog (kept across runs), else the user's pictures folder
    // (XDG), else the home folder; never the working folder.
    static QString startFolder();
    // Keeps the folder of a chosen file for the next dialog.
    static void rememberChoice(const QString& file);
    // The preference that holds the last folder.
    static constexpr const char* kLastFolderKey = "lastOpenFileFolder";

    // Awaits the end of a dialog opened with open(): its result code, or -1
    // when the dialog is destroyed before it finishes. The dialog is not
    // deleted here; it must not delete itself on close either, since its
    // choices are read after the wait.
    static QCoro::Task<int> awaitEnd(QDialog* dialog);
};
