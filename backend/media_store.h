#pragma once
// Stored images: files in the media folder at <bucket>/<name>, indexed by the
// "media" table. Only indexed paths are served, and every name is made by the
// server from sanitised parts.
#include <QByteArray>
#include <QString>
#include <optional>

class Store;

class MediaStore {
public:
    MediaStore(Store& store, QString folder, QString publicUrl);

    const QString& folder() const { return m_folder; }

    // "image/png", "image/jpeg", "image/gif" or "image/webp" from the leading
    // bytes; empty for anything else.
    static QString sniffImageType(const QByteArray& bytes);
    static QString extensionFor(const QString& contentType);
    // True for a name part made only of [A-Za-z0-9_.-] that is not "." or "..".
    static bool isSafeNamePart(const QString& part);

    // Writes the file (atomically) and its index row inside the current
    // transaction; the file is removed again when the transaction rolls back.
    // Throws DbError when the file cannot be written.
    // `accountId` (0 = none) ties a code image to its organisation.
    void store(const QString& bucket, const QString& name, const QByteArray& bytes, const QString& contentType,
               qint64 accountId = 0);
    // Drops the index row inside the current transaction; the file goes after commit.
    void remove(const QString& bucket, const QString& name);

    // The absolute URL of a stored file.
    QString urlFor(const QString& bucket, const QString& name) const;

    struct Found {
        QString path;
        QString contentType;
    };
    // Looks up a request path that was already split into bucket and name; the
    // file path is built from the index row, never from the request.
    std::optional<Found> find(const QString& bucket, const QString& name);

private:
    Store& m_store;
    QString m_folder;
    QString m_publicUrl;
};
