/*
 * Reads and writes the program's own files under the documents folder. Names become full paths
 * through handleFor, and every write goes through writeFileAtomic. A read or delete by full path
 * is first checked by isInsideDocuments. Any failed step answers null or false rather than partial
 * data.
 */
#include "core/file_storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include "core/app_paths.h"

std::optional<QString> FileStorage::readText(const QString& name)
{
    QFile file(handleFor(name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    // A stateless decoder with hasError makes any invalid UTF-8 sequence fail the whole read,
    // rather than giving text with replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool FileStorage::writeText(const QString& name, const QString& text)
{
    return writeFileAtomic(handleFor(name), text.toUtf8());
}

QString FileStorage::handleFor(const QString& name) { return AppPaths::documentsDir() + QLatin1Char('/') + name; }

std::optional<QString> FileStorage::saveBlob(const QString& relativePath, const QByteArray& bytes)
{
    const QString full = handleFor(relativePath);
    // Only the folder part of the full path is created; slash > 0 skips a path whose one slash is
    // its first character.
    const int slash = full.lastIndexOf(QLatin1Char('/'));
    if (slash > 0 && !QDir().mkpath(full.left(slash)))
        return std::nullopt;
    if (!writeFileAtomic(full, bytes))
        return std::nullopt;
    return full;
}

std::optional<QByteArray> FileStorage::readBlob(const QString& fullPath)
{
    if (!isInsideDocuments(fullPath))
        return std::nullopt;
    QFile file(fullPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

void FileStorage::deleteBlob(const QString& fullPath)
{
    if (!isInsideDocuments(fullPath))
        return;
    QFile::remove(fullPath);
}

bool FileStorage::writeFileAtomic(const QString& absolutePath, const QByteArray& bytes)
{
    QSaveFile file(absolutePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write is cancelled so the target stays as it was; commit then renames the temporary
    // file into place.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool FileStorage::isInsideDocuments(const QString& fullPath)
{
    if (fullPath.isEmpty())
        return false;
    const QString docs = QFileInfo(AppPaths::documentsDir()).canonicalFilePath();
    // A missing documents folder has no canonical path, so nothing counts as inside it.
    if (docs.isEmpty())
        return false;
    QFileInfo info(fullPath);
    // canonicalFilePath resolves "..", "." and symbolic links; it is empty for a
    // missing file, so fall back to the cleaned absolute path of its folder.
    QString resolved = info.canonicalFilePath();
    // Only the last part may be missing: "docs/a/new.png" resolves when docs/a exists, and answers
    // false when docs/a is missing.
    if (resolved.isEmpty()) {
        const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
        if (dir.isEmpty())
            return false;
        resolved = dir + QLatin1Char('/') + info.fileName();
    }
    // The added slash keeps a sibling such as "documents2/x" out, and the documents folder itself
    // does not count as inside.
    return resolved.startsWith(docs + QLatin1Char('/'));
}

bool FileStorage::ensureDocumentsDir() { return QDir().mkpath(AppPaths::documentsDir()); }
