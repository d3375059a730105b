#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The only access to the program's own files in the application documents
// folder. Nothing here throws; failures answer null, false or nothing.
// Every write goes through a temporary file and a rename, so a crash mid-write
// leaves the previous content intact.
class FileStorage {
public:
    // Whole content of documents/name as UTF-8; null when missing, unreadable or not valid UTF-8.
    static std::optional<QString> readText(const QString& name);
    // Replaces documents/name with the text; creates no folders.
    static bool writeText(const QString& name, const QString& text);
    // Full path documents/name; touches no file.
    static QString handleFor(const QString& name);
    // Writes bytes to documents/relativePath, creating its folders; the full path or null.
    static std::optional<QString> saveBlob(const QString& relativePath, const QByteArray& bytes);
    // Content of a file given by full path; only paths inside the documents folder are read.
    static std::optional<QByteArray> readBlob(const QString& fullPath);
    // Deletes a file given by full path when it lies inside the documents folder.
    static void deleteBlob(const QString& fullPath);

    // Atomic write of bytes to an absolute path (the folder must exist).
    static bool writeFileAtomic(const QString& absolutePath, const QByteArray& bytes);
    // True when the path names something inside the documents folder (after resolving "..", links).
    static bool isInsideDocuments(const QString& fullPath);
    // Creates the documents folder when missing; true when it exists afterwards.
    static bool ensureDocumentsDir();
};
