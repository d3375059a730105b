#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <stdexcept>

#include "core/json.h"

// The reading rules every backend record shares, over ordered_json. A member
// that is missing or JSON null takes the field's default; a member of the
// wrong kind raises RecordError, which fails the whole record (and any list
// it belongs to). The operations catch it and give their failure value.
class RecordError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

namespace RecordFields {

// How a date-time read from the backend is held.
enum class DateForm {
    AsSent, // the zone as written: UTC for "Z", the offset for "+03:00", local time when none
    Local, // converted to local time
};

// The object itself: raises unless it is a JSON object.
const ordered_json& object(const ordered_json& value, const char* what);

// A text member: null when missing or null; raises when not a string.
std::optional<QString> optText(const ordered_json& obj, const char* key);
QString text(const ordered_json& obj, const char* key, const QString& fallback = {});
// A text member the record cannot do without: raises when missing, null or not a string.
QString requiredText(const ordered_json& obj, const char* key);

// An integer member: a JSON integer as it is, a fraction with the fraction
// dropped (12.9 gives 12, -3.7 gives -3). Raises for any other kind and for a
// number with no integer in range (1e300, NaN).
std::optional<qint64> optInteger(const ordered_json& obj, const char* key);
qint64 integer(const ordered_json& obj, const char* key, qint64 fallback = 0);
// A JSON number of either kind; raises for any other kind.
std::optional<double> optNumber(const ordered_json& obj, const char* key);
double number(const ordered_json& obj, const char* key, double fallback = 0.0);

// True exactly when the member is the JSON value true; anything else is false.
bool flag(const ordered_json& obj, const char* key);
// A member that must arrive as a boolean: the fallback when missing or null,
// raises on any other kind ("yes", 1, "true").
bool boolean(const ordered_json& obj, const char* key, bool fallback);

// An object member (copied): null when missing or null; raises when not an object.
std::optional<ordered_json> optObject(const ordered_json& obj, const char* key);

// A strictly read date: `fallback` when missing or null; raises when the
// member is not a string or does not parse as ISO-8601.
QDateTime strictDate(const ordered_json& obj, const char* key, DateForm form, const QDateTime& fallback);
// A leniently read date: null when missing, null, not a string or unparsable.
std::optional<QDateTime> lenientDate(const ordered_json& obj, const char* key, DateForm form);

// A date-time as the backend frame writes it: "yyyy-MM-ddTHH:mm:ss.zzz",
// followed by "Z" when the time is UTC and by nothing otherwise (a time held
// with an offset is written as UTC with "Z"). Qt keeps milliseconds, so no
// microsecond digits are ever written.
QString wireDate(const QDateTime& dt);

} // namespace RecordFields
