/*
 * Thin wrappers over nlohmann's ordered_json that convert between JSON and Qt types without
 * throwing. dump and parse turn whole documents into UTF-8 bytes and back. The lenient readers
 * look up one member of an object and return the fallback when the object, the member or its type
 * does not fit.
 */
#include "core/json.h"

namespace json {

QByteArray dump(const ordered_json& j, int indent)
{
    // Indent -1 gives compact output. false keeps non-ASCII text as raw UTF-8 rather than escapes,
    // and the replace handler substitutes invalid UTF-8 so the call cannot throw.
    const std::string s = j.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return QByteArray(s.data(), qsizetype(s.size()));
}

std::optional<ordered_json> parse(const QByteArray& bytes)
{
    // With exceptions off, a syntax error yields a discarded value instead of throwing.
    ordered_json j = ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (j.is_discarded())
        return std::nullopt;
    return j;
}

QString string(const ordered_json& obj, const char* key, const QString& fallback)
{
    return optString(obj, key).value_or(fallback);
}

std::optional<QString> optString(const ordered_json& obj, const char* key)
{
    if (!obj.is_object())
        return std::nullopt;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        return std::nullopt;
    return toQString(it->get_ref<const std::string&>());
}

qint64 integer(const ordered_json& obj, const char* key, qint64 fallback)
{
    if (!obj.is_object())
        return fallback;
    auto it = obj.find(key);
    if (it == obj.end())
        return fallback;
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_number_float()) {
        // Converting a double outside qint64's range is undefined: such a
        // number reads as the fallback, like any other unusable value.
        const double value = it->get<double>();
        // Example: 6.9 reads as 6, because the cast truncates toward zero, and 1e19 reads as the
        // fallback. NaN fails both comparisons and also reads as the fallback. 2^63 itself is
        // excluded because it does not fit.
        if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
            return fallback;
        return qint64(value);
    }
    return fallback;
}

double number(const ordered_json& obj, const char* key, double fallback)
{
    if (!obj.is_object())
        return fallback;
    auto it = obj.find(key);
    // is_number includes integers, so a stored 6 reads as 6.0.
    if (it == obj.end() || !it->is_number())
        return fallback;
    return it->get<double>();
}

bool boolean(const ordered_json& obj, const char* key, bool fallback)
{
    if (!obj.is_object())
        return fallback;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_boolean())
        return fallback;
    return it->get<bool>();
}

QStringList stringList(const ordered_json& obj, const char* key)
{
    QStringList out;
    if (!obj.is_object())
        return out;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_array())
        return out;
    // Elements that are not strings are skipped, so ["a", 1, "b"] reads as {"a", "b"}.
    for (const auto& v : *it)
        if (v.is_string())
            out << toQString(v.get_ref<const std::string&>());
    return out;
}

ordered_json fromStringList(const QStringList& list)
{
    ordered_json arr = ordered_json::array();
    for (const QString& s : list)
        arr.push_back(toStd(s));
    return arr;
}

} // namespace json
