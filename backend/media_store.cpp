#include "media_store.h"

#include "json_out.h"
#include "store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw DbError("cannot write a media file");
    m_store.onRollback([path] { QFile::remove(path); });
    m_store.exec(QStringLiteral("INSERT INTO media (bucket, name, content_type, size_bytes, account_id, created_at) "
                                "VALUES (?, ?, ?, ?, ?, ?) "
                                "ON CONFLICT (bucket, name) DO UPDATE SET content_type = excluded.content_type, "
                                "size_bytes = excluded.size_bytes, created_at = excluded.created_at"),
                 {bucket, name, contentType, qlonglong(bytes.size()),
                  accountId == 0 ? Store::nullInt() : QVariant(qlonglong(accountId)), isoNow()});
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
