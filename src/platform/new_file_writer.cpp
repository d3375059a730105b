/*
 * Writes byte buffers to disk through QSaveFile, which fills a temporary file and renames it over
 * the target on commit. writeUnique first claims a free name by creating an empty file with
 * NewOnly, trying the names numberedName gives in turn, then fills that claimed file atomically.
 * writeReplacing skips the claim and writes straight over the given path. Both report through
 * Written: the path on success, or an error text and an empty path.
 */
#include "platform/new_file_writer.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Enough for any real folder; stops a loop on a folder that refuses every name.
constexpr int kMaxNumberedNames = 10000;

QString writeAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    // A short write cancels the save, so the temporary file is discarded and the target keeps its
    // old content.
    if (file.write(bytes) != bytes.size()) {
        const QString error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    return QString();
}

} // namespace

QString NewFileWriter::numberedName(const QString& fileName, int n)
{
    if (n <= 0)
        return fileName;
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A dot at 0 or none at all means no extension: ".bashrc" with n = 1 gives ".bashrc_1", while
    // "a.png" with n = 2 splits at 1 into "a_2.png".
    if (dot <= 0)
        return fileName + QStringLiteral("_%1").arg(n);
    return fileName.left(dot) + QStringLiteral("_%1").arg(n) + fileName.mid(dot);
}

NewFileWriter::Written NewFileWriter::writeUnique(const QString& folder, const QString& fileName,
                                                  const QByteArray& bytes)
{
    for (int n = 0; n < kMaxNumberedNames; ++n) {
        const QString path = folder + QLatin1Char('/') + numberedName(fileName, n);
        // Claim the name: creating it fails when the name is already taken.
        QFile claim(path);
        if (!claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // An existing name, or a dangling symlink, counts as taken and the next number is
            // tried. Any other failure, such as a folder that cannot be written, ends the search
            // at once.
            if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
                continue;
            return {QString(), QStringLiteral("Cannot write %1: %2").arg(path, claim.errorString())};
        }
        claim.close();
        const QString error = writeAtomically(path, bytes);
        if (!error.isEmpty()) {
            // Removes the empty claimed file so a failed write leaves no placeholder behind.
            QFile::remove(path);
            return {QString(), error};
        }
        return {path, QString()};
    }
    return {QString(), QStringLiteral("Cannot write %1 in %2: every numbered name is taken").arg(fileName, folder)};
}

NewFileWriter::Written NewFileWriter::writeReplacing(const QString& path, const QByteArray& bytes)
{
    const QString error = writeAtomically(path, bytes);
    if (!error.isEmpty())
        return {QString(), error};
    return {path, QString()};
}
