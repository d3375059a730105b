#pragma once
// Logging of the backend server: one category, and the masks applied to
// values that identify a person or a device before they reach a log line.
#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcBackend)

namespace backendlog {

// The current UTC time as written at the start of every line.
QString timestamp();

// A device code or slot id shortened to its first 8 characters and "…".
QString maskDevice(const QString& deviceCode);

// A value as a log line holds it: backslash and quote escaped, control,
// separator and format characters as \uXXXX, and the whole quoted when it
// holds a space, a quote or "=", so no value can end its field
// or the line, or pass for another field.
QString escapeValue(const QString& value);

// Writes one "key=value" line at info level, each value escaped.
void line(const QList<QPair<QString, QString>>& fields);

} // namespace backendlog
