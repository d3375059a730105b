#pragma once

#include <QString>

// Values inside a "WIFI:" payload. The characters that delimit its fields
// ("\", ";", ",", ":" and '"') are escaped with a backslash, so a network name
// or password holding them survives the trip through a code.
namespace WifiPayload {

QString escape(const QString& value);
// The value of the first "KEY:" field in `text`, up to the next unescaped ";",
// with its escapes undone; empty when there is no such field.
QString field(const QString& text, const QString& key);

} // namespace WifiPayload
