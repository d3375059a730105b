#pragma once

#include <QString>

// Text values of vCard and iCalendar lines. A backslash, comma, semicolon or
// line break in a value is written as \\ \, \; \n, so the value can neither end
// its field early nor start a line of its own.
namespace VText {

QString escape(const QString& value);
// Reverses escape: \n and \N give a line feed, any other escaped character stands for itself.
QString unescape(const QString& value);

} // namespace VText
