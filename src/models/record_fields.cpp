/*
 * Implements the shared field readers. Each opt* reader finds the member through json::member and
 * returns nullopt when it finds none. When the member is present but of the wrong kind, the reader
 * raises RecordError through wrongKind. The non-opt forms only add a fallback with value_or, and
 * flag is the one reader that never raises. Dates are parsed through IsoDateTime in the chosen
 * DateForm, and wireDate writes them back in the backend form.
 */
#include "models/record_fields.h"

#include <cmath>
#include <limits>

#include "models/iso_date_time.h"

namespace RecordFields {

namespace {

[[noreturn]] void wrongKind(const char* key, const char* expected)
{
    // Messages read like: record: "qr_delta" is not a number.
    throw RecordError(std::string("record: \"") + key + "\" is not " + expected);
}

} // namespace

const ordered_json& object(const ordered_json& value, const char* what)
{
    if (!value.is_object())
        throw RecordError(std::string(what) + " is not a JSON object");
    return value;
}

std::optional<QString> optText(const ordered_json& obj, const char* key)
{
    const ordered_json* v = json::member(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        wrongKind(key, "a string");
    return json::toQString(v->get_ref<const std::string&>());
}

QString text(const ordered_json& obj, const char* key, const QString& fallback)
{
    return optText(obj, key).value_or(fallback);
}

QString requiredText(const ordered_json& obj, const char* key)
{
    std::optional<QString> value = optText(obj, key);
    // Reached when the member is absent; a present non-string has already raised inside optText.
    if (!value)
        throw RecordError(std::string("record: \"") + key + "\" is missing");
    return std::move(*value);
}

std::optional<qint64> optInteger(const ordered_json& obj, const char* key)
{
    const ordered_json* v = json::member(obj, key);
    if (!v)
        return std::nullopt;
    // Unsigned values are tested first because get<qint64> on a value above 2^63-1 would not fit;
    // 2^63 itself raises here.
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            wrongKind(key, "an integer in range");
        return qint64(u);
    }
    if (v->is_number_integer())
        return v->get<qint64>();
    // Floats are truncated: 12.9 gives 12.
    if (v->is_number_float()) {
        const double d = std::trunc(v->get<double>());
        // Both bounds are exact doubles; the upper one (2^63) is itself out of range.
        if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            wrongKind(key, "an integer in range");
        return qint64(d);
    }
    // Strings, booleans, arrays and objects all end here; wrongKind never returns, so no return
    // value is needed.
    wrongKind(key, "a number");
}

qint64 integer(const ordered_json& obj, const char* key, qint64 fallback)
{
    return optInteger(obj, key).value_or(fallback);
}

std::optional<double> optNumber(const ordered_json& obj, const char* key)
{
    const ordered_json* v = json::member(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number())
        wrongKind(key, "a number");
    // Integers are converted to double, so values beyond 2^53 may lose their lowest digits.
    return v->get<double>();
}

double number(const ordered_json& obj, const char* key, double fallback)
{
    return optNumber(obj, key).value_or(fallback);
}

bool flag(const ordered_json& obj, const char* key)
{
    // Unlike the other readers, a non-object container gives false instead of raising, and lookup
    // bypasses json::member.
    if (!obj.is_object())
        return false;
    const auto it = obj.find(key);
    return it != obj.end() && it->is_boolean() && it->get<bool>();
}

bool boolean(const ordered_json& obj, const char* key, bool fallback)
{
    const ordered_json* v = json::member(obj, key);
    if (!v)
        return fallback;
    // A 1, "true" or "yes" raises rather than being read as true.
    if (!v->is_boolean())
        wrongKind(key, "a boolean");
    return v->get<bool>();
}

std::optional<ordered_json> optObject(const ordered_json& obj, const char* key)
{
    const ordered_json* v = json::member(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_object())
        wrongKind(key, "an object");
    return *v;
}

namespace {

std::optional<QDateTime> parseDate(const QString& text, DateForm form)
{
    return form == DateForm::Local ? IsoDateTime::parse(text) : IsoDateTime::parseAsSent(text);
}

} // namespace

QDateTime strictDate(const ordered_json& obj, const char* key, DateForm form, const QDateTime& fallback)
{
    // A present non-string has already raised inside optText, so only an absent member reaches the
    // fallback.
    const std::optional<QString> raw = optText(obj, key);
    if (!raw)
        return fallback;
    std::optional<QDateTime> parsed = parseDate(*raw, form);
    if (!parsed)
        throw RecordError(std::string("record: \"") + key + "\" is not an ISO-8601 date");
    return *parsed;
}

std::optional<QDateTime> lenientDate(const ordered_json& obj, const char* key, DateForm form)
{
    const ordered_json* v = json::member(obj, key);
    // Any problem yields nullopt, so this reader never raises.
    if (!v || !v->is_string())
        return std::nullopt;
    return parseDate(json::toQString(v->get_ref<const std::string&>()), form);
}

QString wireDate(const QDateTime& dt)
{
    static const QString kForm = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
    // Local times are written bare; UTC and offset times are converted, so 10:00 at +03:00 gives
    // "...T07:00:00.000Z".
    if (dt.timeSpec() == Qt::LocalTime)
        return dt.toString(kForm);
    return dt.toUTC().toString(kForm) + QLatin1Char('Z');
}

} // namespace RecordFields
