#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

// How a share ended.
enum class ShareStatus {
    shared, // the files were handed on
    dismissed, // the user closed the sheet without a target
    unavailable, // the sheet could not be shown
    failed, // handing the files on failed; the result's error says why
};

struct ShareSheetResult {
    ShareStatus status = ShareStatus::unavailable;
    QString error; // the failure's text when status is failed

    bool operator==(const ShareSheetResult&) const = default;
};

// The desktop's share sheet: a "Save as…" dialog. One file is saved under a
// name the user picks (the file's own name in Downloads, or Documents when
// there is no Downloads folder, is offered); several files go into a folder
// the user picks, each under its own name, never replacing a file there. A
// text that goes with a share has no place in a file and is dropped.
class ShareSheet {
public:
    ShareSheet() = delete;

    // What the dialog asks for.
    enum class DialogKind {
        saveFile,
        chooseFolder
    };
    struct DialogRequest {
        DialogKind kind = DialogKind::saveFile;
        QString startPath; // the offered file path, or the folder the choice starts in
    };
    // What asks the user: the chosen path, or std::nullopt when cancelled.
    using Dialog = std::function<QCoro::Task<std::optional<QString>>(QWidget* owner, DialogRequest request)>;
    // Replaces the dialog (tests stand it in); null restores the file dialog.
    static void setDialog(Dialog dialog);
    // The file dialog itself: a QFileDialog opened with open() and awaited
    // through its signals (object name "shareSheetDialog").
    static QCoro::Task<std::optional<QString>> runFileDialog(QWidget* owner, DialogRequest request);

    // The window the dialog belongs to: the active window, else a shown
    // top-level window; null when the program shows none.
    static QWidget* ownerWindow();
    // The folder the dialog starts in: Downloads, else Documents, else home.
    static QString startFolder();

    // Hands the files on. `userWait` is called with true when the dialog
    // starts waiting for its user and with false once it has closed, so a
    // caller's time limit can leave the user's time out. Never throws.
    static QCoro::Task<ShareSheetResult> share(QStringList files, QString text,
                                               std::function<void(bool waiting)> userWait = {});

    // How many shares have ended (files written, dismissed or failed) since the
    // program started, and how the last one ended: a later count tells that the
    // share begun after a given moment is over.
    static int sharesEnded();
    static ShareSheetResult lastResult();

private:
    // share() without the count of ends.
    static QCoro::Task<ShareSheetResult> handOn(QStringList files, QString text,
                                                std::function<void(bool waiting)> userWait);
};
