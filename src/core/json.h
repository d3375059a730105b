#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

// Records, stored files and request bodies use ordered_json: it keeps member
// order and writes integers as 6 and whole-valued doubles as 6.0.
using ordered_json = nlohmann::ordered_json;

namespace json {

inline QString toQString(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline std::string toStd(const QString& s)
{
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

// Compact serialisation as UTF-8 bytes; invalid UTF-8 inside strings is replaced, never thrown.
QByteArray dump(const ordered_json& j, int indent = -1);
// Parses bytes; std::nullopt on any syntax error.
std::optional<ordered_json> parse(const QByteArray& bytes);

// Lenient readers: the fallback when the member is missing or of another type.
QString string(const ordered_json& obj, const char* key, const QString& fallback = {});
std::optional<QString> optString(const ordered_json& obj, const char* key);
qint64 integer(const ordered_json& obj, const char* key, qint64 fallback = 0);
double number(const ordered_json& obj, const char* key, double fallback = 0.0);
bool boolean(const ordered_json& obj, const char* key, bool fallback = false);
QStringList stringList(const ordered_json& obj, const char* key);

ordered_json fromStringList(const QStringList& list);

// The member under `key`; null when it is missing or JSON null.
inline const ordered_json* member(const ordered_json& obj, const char* key)
{
    const auto it = obj.find(key);
    return it == obj.end() || it->is_null() ? nullptr : &*it;
}

} // namespace json
