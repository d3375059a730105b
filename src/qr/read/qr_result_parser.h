#pragma once

#include <QString>

#include "models/qr_result.h"

// Explains a payload text: an ordered list of rules, the first match decides.
// A pure function of the text; it never fails.
class QRResultParser {
public:
    static QRResult parse(const QString& text);
};
