#pragma once

#include <QByteArray>
#include <QString>
#include <ostream>

// Readable values in GoogleTest messages and parameterised test names: Qt
// strings print as quoted text instead of raw object bytes. Found by argument-
// dependent lookup, so they live in the global namespace beside QString.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << '"' << b.toStdString() << '"'; }
