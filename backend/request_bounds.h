#pragma once
// Bounds of the values the console's functions read from a request: every
// number within a range, every stored text within a length and free of NUL
// characters, ids read from a string or an integer.
#include "json_out.h"

#include <QString>
#include <limits>
#include <optional>

namespace bounds {

// Lengths of stored texts, in characters.
constexpr int kName = 200;
constexpr int kCode = 64;
constexpr int kNote = 1000;
constexpr int kLongText = 8000;
constexpr int kTemplateBytes = 64 * 1024;
// Passwords are hashed, never stored; the bound keeps hashing cheap.
constexpr int kPassword = 1000;
// The largest amount, sort order, limit or offset a request may carry.
constexpr qint64 kMaxNumber = 100'000'000;

// A text that fits `maxLength` characters and holds no NUL character.
inline bool textOk(const QString& value, int maxLength)
{
    return value.size() <= maxLength && !value.contains(QChar(0));
}

// Every string inside a JSON value (keys included) free of NUL characters.
inline bool noNulInside(const Json& value)
{
    if (value.is_string())
        return value.get_ref<const std::string&>().find('\0') == std::string::npos;
    if (value.is_object()) {
        for (const auto& [key, item] : value.items()) {
            if (key.find('\0') != std::string::npos || !noNulInside(item))
                return false;
        }
        return true;
    }
    if (value.is_array()) {
        for (const Json& item : value) {
            if (!noNulInside(item))
                return false;
        }
    }
    return true;
}

// A whole number within [min, max]; nullopt when the value is not one.
inline std::optional<qint64> number(const Json& value, qint64 min, qint64 max = kMaxNumber)
{
    qint64 n = 0;
    if (value.is_number_unsigned()) {
        if (value.get<quint64>() > quint64(max))
            return std::nullopt;
        n = qint64(value.get<quint64>());
    } else if (value.is_number_integer()) {
        n = value.get<qint64>();
    } else if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!(d >= double(min) && d <= double(max)) || d != double(qint64(d)))
            return std::nullopt;
        n = qint64(d);
    } else {
        return std::nullopt;
    }
    if (n < min || n > max)
        return std::nullopt;
    return n;
}

// A request key read as a number in [min, max]; `fallback` when absent.
inline std::optional<qint64> numberKey(const Json& body, const char* key, qint64 fallback, qint64 min,
                                       qint64 max = kMaxNumber)
{
    const auto it = body.find(key);
    if (it == body.end())
        return fallback;
    return number(*it, min, max);
}

// An id sent as a string or an integer; nullopt when it names no id.
inline std::optional<qint64> id(const Json& value)
{
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return value.get<qint64>();
    }
    if (!value.is_string())
        return std::nullopt;
    bool ok = false;
    const qint64 n = qstr(value.get<std::string>()).toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace bounds
