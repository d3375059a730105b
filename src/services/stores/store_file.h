#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Reading and safekeeping of the JSON files of the local stores. Safe to call
// from a worker thread: nothing here touches shared state.
namespace StoreFile {

enum class State {
    missing, // no file
    empty, // a file with no content
    text, // UTF-8 content in `bytes`
    unreadable, // a file exists but cannot be read or is not UTF-8
};

struct Content {
    State state = State::missing;
    QByteArray bytes;
};

Content read(const QString& path);

// Keeps a copy of a file that could not be loaded next to it, named
// "<name>.unreadable-<yyyyMMdd-HHmmss-zzz>.<ext>", so that nothing later written
// over the file loses what it held. The copy's path, or null when it could not
// be made (a missing file needs no copy and gives its own path back).
std::optional<QString> backup(const QString& path);

} // namespace StoreFile
