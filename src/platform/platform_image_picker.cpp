/*
 * Lets the user pick an image file and reads it away from the UI thread. pickImage asks for a path
 * from the chooser set by setFileChooser, or from chooseWithDialog, which goes through
 * OpenFileDialog. It then hands the path to readImageFile, which reads it on a QtConcurrent thread
 * and never loads more than kMaxFileBytes. The chooser lives in one function-local static that
 * every call shares. readFile keeps only the bytes. Failures come back as std::nullopt rather than
 * errors.
 */
#include "platform/platform_image_picker.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent>
#include <exception>

#include "core/app_localizations.h"
#include "core/log.h"
#include "platform/open_file_dialog.h"

namespace {

// An empty std::function here means the dialog is used.
PlatformImagePicker::FileChooser& chooser()
{
    static PlatformImagePicker::FileChooser current;
    return current;
}

} // namespace

const QStringList& PlatformImagePicker::extensions()
{
    static const QStringList list{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                  QStringLiteral("gif"), QStringLiteral("bmp"),  QStringLiteral("webp")};
    return list;
}

QString PlatformImagePicker::nameFilter()
{
    QStringList patterns;
    for (const QString& ext : extensions())
        patterns << QStringLiteral("*.") + ext;
    // Names written in capitals (PHOTO.JPG) are images too, on file systems
    // that tell the cases apart.
    for (const QString& ext : extensions())
        patterns << QStringLiteral("*.") + ext.toUpper();
    // For example "images (*.jpg *.jpeg … *.JPG *.JPEG …)", lowercase patterns first.
    return QStringLiteral("images (%1)").arg(patterns.join(QLatin1Char(' ')));
}

void PlatformImagePicker::setFileChooser(FileChooser c) { chooser() = std::move(c); }

QCoro::Task<std::optional<QString>> PlatformImagePicker::chooseWithDialog(QWidget* parent)
{
    // The dialog starts where the last file was chosen, else in the pictures folder.
    OpenFileDialog::Request request;
    request.title = AppLocalizations::translate(QStringLiteral("selectImage"));
    request.objectName = QStringLiteral("imagePickerDialog");
    request.nameFilter = nameFilter();
    QCoro::Task<std::optional<QString>> choosing = OpenFileDialog::chooseFile(parent, request);
    co_return co_await std::move(choosing);
}

QCoro::Task<std::optional<PlatformImageResult>> PlatformImagePicker::readImageFile(QString path)
{
    QFuture<std::optional<PlatformImageResult>> future =
        QtConcurrent::run([path]() -> std::optional<PlatformImageResult> {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return std::nullopt;
            PlatformImageResult image{QByteArray(), QFileInfo(path).fileName()};
            // The size is checked before reading, so a large file is never loaded; its name still
            // comes back, with empty bytes.
            if (file.size() > kMaxFileBytes) {
                qCWarning(lcPlatform) << "Image file over the size limit left unread";
                image.overSizeLimit = true;
                return image;
            }
            // Never more than the limit, even from a file that grows meanwhile.
            QByteArray bytes = file.read(kMaxFileBytes + 1);
            if (file.error() != QFileDevice::NoError)
                return std::nullopt;
            if (bytes.size() > kMaxFileBytes)
                image.overSizeLimit = true;
            else
                image.bytes = std::move(bytes);
            return image;
        });
    co_return co_await future;
}

QCoro::Task<std::optional<QByteArray>> PlatformImagePicker::readFile(QString path)
{
    QCoro::Task<std::optional<PlatformImageResult>> reading = readImageFile(std::move(path));
    const std::optional<PlatformImageResult> image = co_await std::move(reading);
    if (!image)
        co_return std::nullopt;
    // A file over the limit gives an empty array here, not std::nullopt.
    co_return image->bytes;
}

QCoro::Task<std::optional<PlatformImageResult>> PlatformImagePicker::pickImage(QWidget* parent)
{
    try {
        // Copies the chooser, so a replacement set while this call is awaiting does not affect it.
        FileChooser choose = chooser();
        std::optional<QString> path;
        if (choose) {
            QCoro::Task<std::optional<QString>> task = choose(parent);
            path = co_await std::move(task);
        } else {
            QCoro::Task<std::optional<QString>> task = chooseWithDialog(parent);
            path = co_await std::move(task);
        }
        // An empty path is treated the same as a cancel.
        if (!path || path->isEmpty())
            co_return std::nullopt;
        QCoro::Task<std::optional<PlatformImageResult>> reading = readImageFile(*path);
        co_return co_await std::move(reading);
    } catch (const std::exception& e) {
        qCWarning(lcPlatform) << "Image pick failed:" << e.what();
        co_return std::nullopt;
    }
}
