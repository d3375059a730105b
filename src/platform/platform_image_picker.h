#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

// An image picked from disk: the file's whole content and its name without
// the folder.
struct PlatformImageResult {
    QByteArray bytes;
    QString name;
    // The file was larger than PlatformImagePicker::kMaxFileBytes and was left
    // unread: its bytes are empty.
    bool overSizeLimit = false;

    bool operator==(const PlatformImageResult&) const = default;
};

// The system's open-file dialog restricted to images.
class PlatformImagePicker {
public:
    // The extensions the dialog offers, in order.
    static const QStringList& extensions();
    // The dialog's one type group: "images (*.jpg *.jpeg ...)".
    static QString nameFilter();

    // Opens the dialog (without blocking the event loop) and reads the chosen
    // file. std::nullopt when the dialog is cancelled or anything fails; no
    // message is shown.
    static QCoro::Task<std::optional<PlatformImageResult>> pickImage(QWidget* parent = nullptr);

    // What asks the user for a file: the path, or std::nullopt when cancelled.
    using FileChooser = std::function<QCoro::Task<std::optional<QString>>(QWidget* parent)>;
    // Replaces the dialog (tests stand it in); null restores the dialog.
    static void setFileChooser(FileChooser chooser);
    // The dialog itself: a QFileDialog opened with open() and awaited through its signals.
    static QCoro::Task<std::optional<QString>> chooseWithDialog(QWidget* parent);

    // Largest image file that is read (the decoder's own limit on encoded input).
    static constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;
    // Reads a whole file away from the UI thread; std::nullopt when it cannot be
    // read. A file larger than kMaxFileBytes is not read: its bytes come back
    // empty, and so do those of a picked or dropped file of that size.
    static QCoro::Task<std::optional<QByteArray>> readFile(QString path);
    // readFile with the file's name, and overSizeLimit set for a file left
    // unread for its size.
    static QCoro::Task<std::optional<PlatformImageResult>> readImageFile(QString path);
};
