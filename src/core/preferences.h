#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "core/json.h"

// The typed key-value preference store: booleans, integers, strings and string
// lists kept in one JSON file that is rewritten atomically on every change.
// A value stored with another type reads as absent. A file that cannot be read
// whole keeps the keys that can be read and is copied aside before anything
// is written over it.
class Preferences {
public:
    static Preferences& instance();

    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<QString> getString(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;
    bool contains(const QString& key) const;
    QStringList keys() const;

    // Each setter stores the value and rewrites the file; false when the file
    // could not be written (the value is still kept in memory).
    bool setBool(const QString& key, bool value);
    bool setInt(const QString& key, qint64 value);
    bool setString(const QString& key, const QString& value);
    bool setStringList(const QString& key, const QStringList& value);
    bool remove(const QString& key);

    // Drops what is in memory so the next read loads the file again (used when
    // tests point the paths elsewhere, and to simulate a restart).
    void reload();

private:
    Preferences() = default;
    void ensureLoaded() const;
    const ordered_json* find(const QString& key) const;
    bool store(const QString& key, ordered_json value);
    bool save() const;

    mutable bool m_loaded = false;
    // The file on disk could not be read whole: it is copied aside before the next write.
    mutable bool m_backupPending = false;
    mutable ordered_json m_values = ordered_json::object();
};
