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

    // Writes the file and its index row inside the current transaction: the
    // file is written under a temporary name ("<name>.<16 hex>.part", locked
    // while the transaction is open) and takes its place when the
    // transaction commits; a rollback removes it. Throws DbError when the
    // file cannot be written.
    // `accountId` (0 = none) ties a code image to its organisation.
    void store(const QString& bucket, const QString& name, const QByteArray& bytes, const QString& contentType,
               qint64 accountId = 0);
    // Drops the index row inside the current transaction; the file goes after commit.
    void remove(const QString& bucket, const QString& name);

    // At start-up: removes the folder's files that have no index row (a
    // process died between a file's write and its commit, or between a row's
    // removal and its file's), and the temporary files of stores that no
    // process holds any more; one whose row was committed takes its place.
    // Returns the files removed.
    int sweep();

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
