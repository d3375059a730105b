#include "media_store.h"

#include "backend_log.h"
#include "json_out.h"
#include "store.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <cstdio>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

MediaStore::MediaStore(Store& store, QString folder, QString publicUrl)
    : m_store(store)
    , m_folder(std::move(folder))
    , m_publicUrl(std::move(publicUrl))
{
}

QString MediaStore::sniffImageType(const QByteArray& bytes)
{
    if (bytes.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n")))
        return QStringLiteral("image/png");
    if (bytes.startsWith(QByteArrayLiteral("\xff\xd8\xff")))
        return QStringLiteral("image/jpeg");
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return QStringLiteral("image/gif");
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    return {};
}

QString MediaStore::extensionFor(const QString& contentType)
{
    if (contentType == QLatin1String("image/png"))
        return QStringLiteral("png");
    if (contentType == QLatin1String("image/jpeg"))
        return QStringLiteral("jpg");
    if (contentType == QLatin1String("image/gif"))
        return QStringLiteral("gif");
    if (contentType == QLatin1String("image/webp"))
        return QStringLiteral("webp");
    return QStringLiteral("bin");
}

bool MediaStore::isSafeNamePart(const QString& part)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_.-]{1,128}$"));
    return pattern.match(part).hasMatch() && part != QLatin1String(".") && part != QLatin1String("..");
}

namespace {

// A file being written: "<name>.<16 hex digits>.part", beside where it goes.
const QRegularExpression& partPattern()
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("(.+)\\.[0-9a-f]{16}\\.part")));
    return pattern;
}

// Takes the file's lock (waiting for it, or not): a store holds it while its
// transaction is open, so a sweep that cannot take it leaves the file alone.
bool lockFile(QFile& file, bool wait) { return ::flock(file.handle(), LOCK_EX | (wait ? 0 : LOCK_NB)) == 0; }

bool renameOver(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

void MediaStore::store(const QString& bucket, const QString& name, const QByteArray& bytes, const QString& contentType,
                       qint64 accountId)
{
    for (const QString& part : QStringList{bucket} + name.split(QLatin1Char('/'))) {
        if (!isSafeNamePart(part))
            throw DbError("unsafe media name");
    }
    const QString path = m_folder + QLatin1Char('/') + bucket + QLatin1Char('/') + name;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw DbError("cannot create the media folder");
    // The file is written under a name of its own and takes its place only
    // once its row is committed: a process that dies in between leaves a
    // ".part" file, which the start-up sweep knows by its name, never a
    // picture without its row; a rollback leaves the picture it would have
    // replaced as it was.
    const QString part = path + QLatin1Char('.')
        + QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, QLatin1Char('0'))
        + QStringLiteral(".part");
    auto file = std::make_shared<QFile>(part);
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly) || !lockFile(*file, true)
        || file->write(bytes) != bytes.size() || !file->flush() || ::fsync(file->handle()) != 0) {
        file->remove();
        throw DbError("cannot write a media file");
    }
    m_store.onRollback([file] { file->remove(); });
    m_store.onCommit([file, path] {
        if (!renameOver(file->fileName(), path))
            qCWarning(lcBackend).noquote() << "a stored media file did not take its place:" << path;
        file->close();
    });
    m_store.exec(QStringLiteral("INSERT INTO media (bucket, name, content_type, size_bytes, account_id, created_at) "
                                "VALUES (?, ?, ?, ?, ?, ?) "
                                "ON CONFLICT (bucket, name) DO UPDATE SET content_type = excluded.content_type, "
                                "size_bytes = excluded.size_bytes, created_at = excluded.created_at"),
                 {bucket, name, contentType, qlonglong(bytes.size()),
                  accountId == 0 ? Store::nullInt() : QVariant(qlonglong(accountId)), isoNow()});
}

int MediaStore::sweep()
{
    int removed = 0;
    const QDir root(m_folder);
    for (const QString& bucket : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!isSafeNamePart(bucket))
            continue;
        const QString base = m_folder + QLatin1Char('/') + bucket + QLatin1Char('/');
        QSet<QString> indexed;
        QSqlQuery& q = m_store.exec(QStringLiteral("SELECT name FROM media WHERE bucket = ?"), {bucket});
        while (q.next())
            indexed.insert(q.value(0).toString());
        q.finish();
        // A row committed after the list was read (another process of the
        // group stores while this one starts) is asked for on its own.
        const auto hasRow = [&](const QString& name) {
            if (indexed.contains(name))
                return true;
            QSqlQuery& one =
                m_store.exec(QStringLiteral("SELECT 1 FROM media WHERE bucket = ? AND name = ?"), {bucket, name});
            const bool found = one.next();
            one.finish();
            return found;
        };
        QDirIterator files(base, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QString name = path.mid(base.size());
            const QRegularExpressionMatch partMatch = partPattern().match(name);
            if (partMatch.hasMatch()) {
                QFile file(path);
                // A file whose writer still holds it is still being stored.
                if (!file.open(QIODevice::ReadOnly) || !lockFile(file, false))
                    continue;
                // Its row was committed and its process died before the file
                // took its place: it takes it now.
                const QString target = partMatch.captured(1);
                if (hasRow(target) && !QFile::exists(base + target) && renameOver(path, base + target))
                    continue;
                QFile::remove(path);
                ++removed;
                continue;
            }
            // A picture without its row: the row never committed, or it went
            // and its process died before the file did.
            if (!hasRow(name) && QFile::remove(path))
                ++removed;
        }
    }
    return removed;
}

void MediaStore::remove(const QString& bucket, const QString& name)
{
    QSqlQuery& q = m_store.exec(QStringLiteral("DELETE FROM media WHERE bucket = ? AND name = ?"), {bucket, name});
    if (q.numRowsAffected() <= 0)
        return;
    const QString path = m_folder + QLatin1Char('/') + bucket + QLatin1Char('/') + name;
    m_store.onCommit([path] { QFile::remove(path); });
}

QString MediaStore::urlFor(const QString& bucket, const QString& name) const
{
    return m_publicUrl + QStringLiteral("/media/") + bucket + QLatin1Char('/') + name;
}

std::optional<MediaStore::Found> MediaStore::find(const QString& bucket, const QString& name)
{
    QSqlQuery& q = m_store.exec(
        QStringLiteral("SELECT bucket, name, content_type FROM media WHERE bucket = ? AND name = ?"), {bucket, name});
    if (!q.next()) {
        q.finish();
        return std::nullopt;
    }
    Found found;
    found.path = m_folder + QLatin1Char('/') + q.value(0).toString() + QLatin1Char('/') + q.value(1).toString();
    found.contentType = q.value(2).toString();
    q.finish();
    return found;
}
