#pragma once

#include <ostream>

#include "core/json.h"
#include "models/qr_template.h"

// Failed comparisons show templates and styles as their JSON text.
inline void PrintTo(const QRTemplate& t, std::ostream* os) { *os << json::dump(t.toJson()).toStdString(); }

inline void PrintTo(const QRStyleOptions& s, std::ostream* os)
{
    *os << json::dump(QRTemplate::styleOptionsToJson(s)).toStdString() << (s.centerIconBytes ? " +icon bytes" : "");
}
