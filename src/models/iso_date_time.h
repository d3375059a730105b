#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <string>

// Date-time and byte fields of the stored records.
namespace IsoDateTime {

// Local time in extended ISO-8601 form with milliseconds and no zone
// designator: "2024-01-31T09:05:07.250".
QString toLocalString(const QDateTime& dt);
// Reads extended or basic ISO-8601 ("2024-01-31T09:05:07.250", "20240131T090507",
// "2024-01-31"), with optional fraction and zone designator ("Z", "+02:00",
// "-0500"); a zone, when present, is honoured and the result is local time.
// std::nullopt for anything else.
std::optional<QDateTime> parse(const QString& text);
// The same forms, the zone kept as written: UTC for "Z" (and a zero offset),
// that offset for "+02:00", local time when there is none.
std::optional<QDateTime> parseAsSent(const QString& text);

} // namespace IsoDateTime

namespace Base64Field {

// Standard base64, padded with "=".
std::string encode(const QByteArray& bytes);
// Standard or URL-safe base64, padding optional; std::nullopt when the text
// is not valid base64.
std::optional<QByteArray> decode(const std::string& text);

} // namespace Base64Field
