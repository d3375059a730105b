#include "services/files/file_service.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent>
#include <exception>
#include <memory>

#include "core/app_paths.h"
#include "core/log.h"
#include "platform/new_file_writer.h"

namespace {

const QString kNotAvailable = QStringLiteral("Sharing is not available on this device");

FileService::ShareFacility& shareFacility()
{
    static FileService::ShareFacility facility;
    return facility;
}

std::function<qint64()>& fileClock()
{
    static std::function<qint64()> clock;
    return clock;
}

qint64 fileClockMs()
{
    const std::function<qint64()>& clock = fileClock();
    return clock ? clock() : QDateTime::currentMSecsSinceEpoch();
}

// The wait for the share facility: a time limit that stands still while the
// facility's dialog waits for its user. It outlives the caller's wait when the
// limit passes first, so a late answer lands here and is dropped.
class ShareWait : public QObject {
    Q_OBJECT
public:
    ShareWait()
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &ShareWait::settled);
    }

    void startLimit(std::chrono::milliseconds limit)
    {
        m_started = true;
        m_remaining = limit;
        if (!m_paused)
            m_timer.start(m_remaining);
    }
    void setUserWaiting(bool waiting)
    {
        if (waiting == m_paused)
            return;
        m_paused = waiting;
        if (waiting) {
            if (m_timer.isActive())
                m_remaining = std::chrono::milliseconds(qMax(0, m_timer.remainingTime()));
            m_timer.stop();
        } else if (m_started && !result) {
            m_timer.start(m_remaining);
        }
    }
    void finish(ShareSheetResult answer)
    {
        result = std::move(answer);
        m_timer.stop();
        Q_EMIT settled();
    }

    std::optional<ShareSheetResult> result;

Q_SIGNALS:
    void settled();

private:
    QTimer m_timer;
    std::chrono::milliseconds m_remaining{0};
    bool m_started = false;
    bool m_paused = false;
};

// Removes a share's own folder with its files.
void removeShareFolder(const QString& folder)
{
    if (!folder.isEmpty() && !QDir(folder).removeRecursively())
        qCWarning(lcPlatform) << "A share folder could not be removed";
}

// A fresh folder for one share inside the user's share folder, both readable by
// the user alone; empty when it cannot be made.
QString makeShareFolder()
{
    const QString root = AppPaths::shareDir();
    if (!AppPaths::makePrivateDir(root))
        return {};
    // QTemporaryDir makes its folder with mode 0700 under a name no one else can claim.
    QTemporaryDir folder(root + QStringLiteral("/share-XXXXXX"));
    if (!folder.isValid())
        return {};
    folder.setAutoRemove(false);
    return folder.path();
}

// Runs the share to its end (the dialog closed), then removes the share's folder.
QCoro::Task<> runShare(QCoro::Task<ShareSheetResult> share, std::shared_ptr<ShareWait> wait, QString folder)
{
    ShareSheetResult answer;
    try {
        answer = co_await std::move(share);
    } catch (const std::exception& e) {
        answer = ShareSheetResult{ShareStatus::failed, QString::fromUtf8(e.what())};
    }
    removeShareFolder(folder);
    wait->finish(std::move(answer));
}

// Hands the files to the share facility and waits for its answer within the
// limit; no answer in time counts as unavailable (the share itself goes on,
// and its folder is removed when it ends).
QCoro::Task<ShareSheetResult> shareWithinLimit(QStringList files, QString text, QString folder)
{
    auto wait = std::make_shared<ShareWait>();
    std::weak_ptr<ShareWait> weak = wait;
    std::function<void(bool)> userWait = [weak](bool waiting) {
        if (std::shared_ptr<ShareWait> w = weak.lock())
            w->setUserWaiting(waiting);
    };
    const FileService::ShareFacility& facility = shareFacility();
    QCoro::Task<ShareSheetResult> share =
        facility ? facility(files, text, userWait) : ShareSheet::share(files, text, userWait);
    runShare(std::move(share), wait, folder);
    if (!wait->result) {
        wait->startLimit(FileService::shareWaitLimit);
        co_await qCoro(wait.get(), &ShareWait::settled);
    }
    if (!wait->result)
        co_return ShareSheetResult{ShareStatus::unavailable, QString()};
    co_return *wait->result;
}

// The text of a failed image share, chosen from the failure's own text.
QString shareFailureMessage(const QString& failure)
{
    if (failure.contains(QStringLiteral("timeout")))
        return QStringLiteral("Share operation timed out");
    if (failure.contains(QStringLiteral("permission")))
        return QStringLiteral("Permission denied for sharing");
    if (failure.contains(QStringLiteral("storage")))
        return QStringLiteral("Storage access error");
    return QStringLiteral("Share failed: ") + failure;
}

struct TempWrite {
    QStringList paths;
    QString failure; // empty when every file was written and checked
};

// Writes the images to the share's folder under their share names and checks
// each file on disk.
TempWrite writeShareImages(const QList<QByteArray>& images, const QString& folder, const QStringList& names)
{
    TempWrite out;
    for (int i = 0; i < images.size(); ++i) {
        const QString given = names.value(i).trimmed();
        const QString name = !given.isEmpty() && FileService::isPlainFileName(given)
            ? given + QStringLiteral(".png")
            : QStringLiteral("qr_share_%1_%2.png").arg(fileClockMs()).arg(i);
        // Two shares started in the same millisecond must not overwrite each
        // other's files while their sheets are still open.
        const NewFileWriter::Written written = NewFileWriter::writeUnique(folder, name, images[i]);
        if (!written.ok()) {
            out.failure = written.error;
            return out;
        }
        const QFileInfo info(written.path);
        if (!info.exists()) {
            out.failure = QStringLiteral("Exception: Failed to create temporary file: ") + written.path;
            return out;
        }
        if (info.size() < 1) {
            out.failure = QStringLiteral("Exception: Created file is empty: ") + written.path;
            return out;
        }
        out.paths << written.path;
    }
    return out;
}

// The folder saved images go to: Downloads, else Documents (created when
// missing); empty when the system names neither.
QString saveFolder()
{
    const QString downloads = AppPaths::downloadsDir();
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir())
        return downloads;
    const QString documents = AppPaths::userDocumentsDir();
    if (!documents.isEmpty()) {
        QDir().mkpath(documents);
        return documents;
    }
    return downloads;
}

// True when `path` (existing or not, links resolved) lies directly or deeper
// inside `folder`.
bool liesInside(const QString& path, const QString& folder)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return false;
    const QFileInfo info(path);
    QString resolved;
    if (info.exists() || info.isSymLink()) {
        resolved = info.canonicalFilePath();
    } else {
        const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
        if (!parent.isEmpty())
            resolved = parent + QLatin1Char('/') + info.fileName();
    }
    return !resolved.isEmpty() && resolved.startsWith(root + QLatin1Char('/'));
}

} // namespace

void FileService::setShareFacility(ShareFacility facility) { shareFacility() = std::move(facility); }

void FileService::setClock(std::function<qint64()> clock) { fileClock() = std::move(clock); }

bool FileService::isPlainFileName(const QString& fileName)
{
    if (fileName.isEmpty() || fileName == QStringLiteral(".") || fileName.contains(QStringLiteral("..")))
        return false;
    if (QDir::isAbsolutePath(fileName))
        return false;
    for (const QChar c : fileName) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return false;
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QCoro::Task<FileResult> FileService::shareImage(QByteArray bytes)
{
    QCoro::Task<FileResult> sharing = shareImages(QList<QByteArray>{bytes}, std::nullopt);
    co_return co_await std::move(sharing);
}

QCoro::Task<FileResult> FileService::shareImages(QList<QByteArray> images, std::optional<QString> text,
                                                 QStringList names)
{
    if (images.isEmpty())
        co_return FileResult::error(QStringLiteral("No images provided for sharing"));
    for (int i = 0; i < images.size(); ++i)
        if (images[i].isEmpty())
            co_return FileResult::error(QStringLiteral("Image %1 is empty").arg(i));

    try {
        const QString folder = makeShareFolder();
        if (folder.isEmpty())
            co_return FileResult::error(
                shareFailureMessage(QStringLiteral("Cannot create folder ") + AppPaths::shareDir()));
        QFuture<TempWrite> writing =
            QtConcurrent::run([images, folder, names] { return writeShareImages(images, folder, names); });
        const TempWrite written = co_await writing;
        if (!written.failure.isEmpty()) {
            removeShareFolder(folder);
            co_return FileResult::error(shareFailureMessage(written.failure));
        }

        const QString shareText = text.value_or(QString());
        QCoro::Task<ShareSheetResult> sharing = shareWithinLimit(written.paths, shareText, folder);
        const ShareSheetResult answer = co_await std::move(sharing);
        switch (answer.status) {
        case ShareStatus::shared:
        case ShareStatus::dismissed:
            co_return FileResult::ok();
        case ShareStatus::unavailable:
            co_return FileResult::error(kNotAvailable);
        case ShareStatus::failed:
            break;
        }
        co_return FileResult::error(shareFailureMessage(answer.error));
    } catch (const std::exception& e) {
        co_return FileResult::error(shareFailureMessage(QString::fromUtf8(e.what())));
    }
}

QCoro::Task<FileResult> FileService::saveImage(QByteArray bytes)
{
    try {
        const QString folder = saveFolder();
        if (folder.isEmpty())
            co_return FileResult::error(QStringLiteral("No folder to save the image in"));
        const QString name = QStringLiteral("circle_art_%1.png").arg(fileClockMs());
        QFuture<NewFileWriter::Written> writing =
            QtConcurrent::run([folder, name, bytes] { return NewFileWriter::writeUnique(folder, name, bytes); });
        const NewFileWriter::Written written = co_await writing;
        if (!written.ok())
            co_return FileResult::error(written.error);
        co_return FileResult::ok();
    } catch (const std::exception& e) {
        co_return FileResult::error(QString::fromUtf8(e.what()));
    }
}

QCoro::Task<FileResult> FileService::shareRawFile(QByteArray bytes, QString fileName, QString text)
{
    if (bytes.isEmpty())
        co_return FileResult::error(QStringLiteral("Empty file"));
    const QString failedToCreate = QStringLiteral("Failed to create file for sharing");
    try {
        // The name comes from the caller; it must not lead out of the
        // share's folder (folders, "..", an absolute path, a link).
        if (!isPlainFileName(fileName)) {
            qDebug() << "Refused a share file name with a path in it";
            co_return FileResult::error(failedToCreate);
        }
        const QString folder = makeShareFolder();
        if (folder.isEmpty())
            co_return FileResult::error(failedToCreate);
        const QString path = folder + QLatin1Char('/') + fileName;
        if (!liesInside(path, folder)) {
            removeShareFolder(folder);
            co_return FileResult::error(failedToCreate);
        }

        QFuture<NewFileWriter::Written> writing =
            QtConcurrent::run([path, bytes] { return NewFileWriter::writeReplacing(path, bytes); });
        const NewFileWriter::Written written = co_await writing;
        const QFileInfo info(path);
        if (!written.ok() || !info.exists() || info.size() == 0 || !liesInside(path, folder)) {
            removeShareFolder(folder);
            co_return FileResult::error(failedToCreate);
        }

        QCoro::Task<ShareSheetResult> sharing = shareWithinLimit(QStringList{path}, text, folder);
        const ShareSheetResult answer = co_await std::move(sharing);
        switch (answer.status) {
        case ShareStatus::shared:
        case ShareStatus::dismissed:
            co_return FileResult::ok();
        case ShareStatus::unavailable:
            co_return FileResult::error(kNotAvailable);
        case ShareStatus::failed:
            break;
        }
        co_return FileResult::error(answer.error);
    } catch (const std::exception& e) {
        co_return FileResult::error(QString::fromUtf8(e.what()));
    }
}

#include "file_service.moc"
