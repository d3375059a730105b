#pragma once

#include <QByteArray>
#include <QString>

// Writes files the user keeps (saved images, copies made by the share
// dialog). Each write goes through a temporary file and a rename, so a file
// is never seen half-written. Blocking: callers run it off the UI thread when
// the bytes may be large.
class NewFileWriter {
public:
    NewFileWriter() = delete;

    // The path written, or the text of the failure.
    struct Written {
        QString path;
        QString error;
        bool ok() const { return error.isEmpty(); }
    };

    // Writes `bytes` as a new file named `fileName` in `folder` without ever
    // replacing a file: when the name is taken, "_1", "_2"... go before the
    // extension ("a.png", "a_1.png", "a_2.png"). The name is claimed before it
    // is written, so writers running at the same time never share one.
    static Written writeUnique(const QString& folder, const QString& fileName, const QByteArray& bytes);
    // Writes `bytes` to `path`, replacing what is there (the user chose it).
    static Written writeReplacing(const QString& path, const QByteArray& bytes);

    // The n-th alternative of a name: n = 0 is the name itself, then
    // "stem_n.ext" ("stem_n" for a name without an extension).
    static QString numberedName(const QString& fileName, int n);
};
