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

// Writes one "key=value" line at info level. Control characters in values
// become "?", and values holding spaces, quotes or "=" are quoted.
void line(const QList<QPair<QString, QString>>& fields);

} // namespace backendlog
