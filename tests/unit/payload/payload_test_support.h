#pragma once

#include <QString>

#include "models/qr_result.h"

namespace lumora_payload_test {

inline QString q(const char* s) { return QString::fromUtf8(s); }

// The value of the reader's field `label`; "<missing>" when it shows none.
inline QString fieldOf(const QRResult& result, const char* label)
{
    for (const QRField& f : result.fields)
        if (f.label == QLatin1String(label))
            return f.value;
    return QStringLiteral("<missing>");
}

} // namespace lumora_payload_test
