/*
 * Keeps all preferences as one JSON object that is loaded lazily from the preference file and
 * written back whole on every change. Every getter and setter calls ensureLoaded first; reload
 * only marks the values stale. When the file is damaged or cannot be opened, the readable keys are
 * kept and a backup is marked pending. save makes that copy before the first write and refuses to
 * write if the copy fails. Getters return std::nullopt for a missing key or a value of another
 * type.
 */
#include "core/preferences.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/app_paths.h"
#include "core/log.h"

Preferences& Preferences::instance()
{
    static Preferences prefs;
    return prefs;
}

void Preferences::reload()
{
    // Nothing is read here; the file is read again on the next access.
    m_loaded = false;
    m_backupPending = false;
    m_values = ordered_json::object();
}

namespace {

// The members of a damaged preference file that can still be read: every
// top-level key whose value was read whole before the text broke off.
ordered_json readableKeys(const QByteArray& bytes)
{
    ordered_json kept = ordered_json::object();
    std::string key;
    const auto collect = [&](int depth, ordered_json::parse_event_t event, ordered_json& parsed) {
        // Keys and values inside the top-level object arrive at depth 1. The end of a nested
        // container at depth 1 carries the whole member, so a member is kept only once it is
        // complete. Example: the text {"a":1,"b":{"c":2},"d": keeps a and b.
        if (depth == 1 && event == ordered_json::parse_event_t::key && parsed.is_string())
            key = parsed.get<std::string>();
        else if (depth == 1 && event == ordered_json::parse_event_t::value)
            kept[key] = parsed;
        else if (depth == 1
                 && (event == ordered_json::parse_event_t::object_end
                     || event == ordered_json::parse_event_t::array_end))
            kept[key] = parsed;
        // Returning true keeps every parsed value, so parsing runs until the damage.
        return true;
    };
    try {
        [[maybe_unused]] const ordered_json whole =
            ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size(), collect, true);
    } catch (const std::exception&) {
        // Whatever was read before the damage is in `kept`.
    }
    return kept;
}

// Copies the file that could not be read beside itself, as
// "preferences.unreadable-<yyyyMMdd-HHmmss-zzz>.json"; false when no copy could be made.
bool backupUnreadable(const QString& path)
{
    const QFileInfo info(path);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    // The first free name is used. "preferences.json" becomes
    // "preferences.unreadable-<stamp>.json", then "...-<stamp>-1.json" and so on. After 100 taken
    // names it gives up.
    for (int n = 0; n < 100; ++n) {
        QString name = info.completeBaseName() + QStringLiteral(".unreadable-") + stamp;
        if (n > 0)
            name += QLatin1Char('-') + QString::number(n);
        if (!info.suffix().isEmpty())
            name += QLatin1Char('.') + info.suffix();
        const QString target = info.absolutePath() + QLatin1Char('/') + name;
        if (QFileInfo::exists(target))
            continue;
        // Only one copy is attempted; if it fails, false is returned without trying further names.
        return QFile::copy(path, target);
    }
    return false;
}

} // namespace

void Preferences::ensureLoaded() const
{
    if (m_loaded)
        return;
    // Set before reading, so a failed load is not retried on every access.
    m_loaded = true;
    m_values = ordered_json::object();
    m_backupPending = false;
    QFile file(AppPaths::preferencesFile());
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcStore) << "Preferences: the preference file cannot be opened; it is kept as it is";
        m_backupPending = true;
        return;
    }
    const QByteArray bytes = file.readAll();
    // An empty or whitespace-only file reads as no preferences and needs no backup.
    if (bytes.trimmed().isEmpty())
        return;
    auto parsed = json::parse(bytes);
    if (parsed && parsed->is_object()) {
        m_values = std::move(*parsed);
        return;
    }
    // A damaged file keeps every key that can still be read, and the file
    // itself is copied aside before anything is written over it.
    qCWarning(lcStore) << "Preferences: the preference file could not be read completely; keeping a copy";
    // Valid JSON that is not an object keeps nothing; broken text keeps what readableKeys
    // salvages.
    if (parsed)
        m_values = ordered_json::object();
    else
        m_values = readableKeys(bytes);
    m_backupPending = true;
}

const ordered_json* Preferences::find(const QString& key) const
{
    ensureLoaded();
    // The pointer refers into m_values and holds only until the values change.
    auto it = m_values.find(json::toStd(key));
    return it == m_values.end() ? nullptr : &*it;
}

std::optional<bool> Preferences::getBool(const QString& key) const
{
    const ordered_json* v = find(key);
    if (!v || !v->is_boolean())
        return std::nullopt;
    return v->get<bool>();
}

std::optional<qint64> Preferences::getInt(const QString& key) const
{
    const ordered_json* v = find(key);
    // Only JSON integers count, so 6.0 reads as missing.
    if (!v || !v->is_number_integer())
        return std::nullopt;
    return v->get<qint64>();
}

std::optional<QString> Preferences::getString(const QString& key) const
{
    const ordered_json* v = find(key);
    if (!v || !v->is_string())
        return std::nullopt;
    return json::toQString(v->get_ref<const std::string&>());
}

std::optional<QStringList> Preferences::getStringList(const QString& key) const
{
    const ordered_json* v = find(key);
    if (!v || !v->is_array())
        return std::nullopt;
    QStringList out;
    for (const auto& item : *v) {
        // One non-string element makes the whole list unreadable, unlike json::stringList, which
        // skips it.
        if (!item.is_string())
            return std::nullopt;
        out << json::toQString(item.get_ref<const std::string&>());
    }
    return out;
}

bool Preferences::contains(const QString& key) const { return find(key) != nullptr; }

QStringList Preferences::keys() const
{
    ensureLoaded();
    QStringList out;
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        out << json::toQString(it.key());
    return out;
}

bool Preferences::setBool(const QString& key, bool value) { return store(key, value); }
bool Preferences::setInt(const QString& key, qint64 value) { return store(key, value); }
bool Preferences::setString(const QString& key, const QString& value) { return store(key, json::toStd(value)); }
bool Preferences::setStringList(const QString& key, const QStringList& value)
{
    return store(key, json::fromStringList(value));
}

bool Preferences::remove(const QString& key)
{
    ensureLoaded();
    // Removing an absent key succeeds without writing.
    if (m_values.erase(json::toStd(key)) == 0)
        return true;
    return save();
}

bool Preferences::store(const QString& key, ordered_json value)
{
    ensureLoaded();
    // The value stays in memory even when save fails; the result reports only the write.
    m_values[json::toStd(key)] = std::move(value);
    return save();
}

bool Preferences::save() const
{
    const QString path = AppPaths::preferencesFile();
    if (m_backupPending) {
        // Nothing replaces a file that could not be read before a copy of it exists.
        if (QFileInfo::exists(path) && !backupUnreadable(path)) {
            qCWarning(lcStore) << "Preferences: no copy of the unreadable preference file could be made; not written";
            return false;
        }
        // Cleared only after a copy exists or no file remains, so a failed copy blocks every later
        // write too.
        m_backupPending = false;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so an
    // interrupted write leaves the old file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The file may hold a session token where no keyring is available: its owner alone reads it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Indent 1 puts each member on its own line.
    file.write(json::dump(m_values, 1));
    return file.commit();
}
