#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Text values and property lines of vCard and iCalendar texts. A backslash,
// comma, semicolon or line break in a value is written as \\ \, \; \n, so the
// value can neither end its field early nor start a line of its own.
namespace VText {

QString escape(const QString& value);
// Reverses escape: \n and \N give a line feed, any other escaped character stands for itself.
QString unescape(const QString& value);

// The raw value (escapes kept, trimmed) of the first line whose property name
// is `name` (case-sensitive), followed by parameters after ";" or directly by
// ":"; none when no line has that name.
std::optional<QString> property(const QString& text, const QString& name);
// The components of a structured value, split at the ";" that are not
// escaped, each one unescaped.
QStringList components(const QString& value);

} // namespace VText
