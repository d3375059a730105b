#pragma once
// JSON helpers of the server: replies are written with ordered JSON so that
// integers stay integers, booleans stay booleans and keys keep their order.
#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>

#include "server_clock.h"

using Json = nlohmann::ordered_json;

inline std::string utf8(const QString& text) { return text.toStdString(); }

inline QString qstr(const std::string& text) { return QString::fromStdString(text); }

// Ids travel as JSON strings.
inline Json jsonId(qint64 id) { return std::to_string(id); }

// Text that may be empty: an empty value travels as null.
inline Json nullableText(const QString& value) { return value.isEmpty() ? Json(nullptr) : Json(utf8(value)); }

// Date-times are UTC "yyyy-MM-ddTHH:mm:ss.mmmZ".
inline QString isoNow() { return serverclock::iso(serverclock::now()); }

// Parses text as JSON without exceptions; a discarded value means unreadable.
inline Json parseJson(const QByteArray& bytes)
{
    return Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
}

inline QByteArray dumpJson(const Json& value)
{
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

// A whole number: a JSON integer, or a number without fraction, of at most
// 2^53 either way (every such number reads back exactly as a double, and a
// cast of a larger double would be undefined).
inline bool isWholeNumber(const Json& value)
{
    constexpr double kMaxExact = 9007199254740992.0; // 2^53
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= std::uint64_t(kMaxExact);
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        return n <= std::int64_t(kMaxExact) && n >= -std::int64_t(kMaxExact);
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        return d >= -kMaxExact && d <= kMaxExact && d == double(qint64(d));
    }
    return false;
}

// A call's refusal: {"success": false, "message": <message>}.
inline Json fail(const char* message) { return Json{{"success", false}, {"message", message}}; }

// A string member of a call's body; empty when it is missing or not a string.
inline QString text(const Json& body, const char* key)
{
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? qstr(it->get<std::string>()) : QStringLiteral("");
}
