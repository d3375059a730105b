#include "core/preferences.h"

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
    m_loaded = false;
    m_values = ordered_json::object();
}

void Preferences::ensureLoaded() const
{
    if (m_loaded)
        return;
    m_loaded = true;
    m_values = ordered_json::object();
    QFile file(AppPaths::preferencesFile());
    if (!file.open(QIODevice::ReadOnly))
        return;
    auto parsed = json::parse(file.readAll());
    if (parsed && parsed->is_object())
        m_values = std::move(*parsed);
    else
        qCWarning(lcStore) << "Preferences: unreadable preference file ignored";
}

const ordered_json* Preferences::find(const QString& key) const
{
    ensureLoaded();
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
    if (m_values.erase(json::toStd(key)) == 0)
        return true;
    return save();
}

bool Preferences::store(const QString& key, ordered_json value)
{
    ensureLoaded();
    m_values[json::toStd(key)] = std::move(value);
    return save();
}

bool Preferences::save() const
{
    const QString path = AppPaths::preferencesFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The file may hold a session token where no keyring is available: its owner alone reads it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(json::dump(m_values, 1));
    return file.commit();
}
