#pragma once

#include <QString>

// The field checks every input screen has at hand: in its hand-over
// validation, in its live field validators and in the validity flags its
// change listeners keep. All checks are pure; an empty text never passes.
class QRValidationMixin {
public:
    // Given, and not empty once white space is trimmed from both ends (a null
    // string counts as not given).
    static bool isNotEmpty(const QString& value);
    // The whole text, untrimmed, is a mail address as the payload module's
    // one check takes it (ContactLinks::isMailAddress).
    static bool isValidEmail(const QString& value);
    // With white space, "-", "(" and ")" removed: an optional "+", a first
    // digit 1-9 and 1 to 14 more digits.
    static bool isValidPhone(const QString& value);
    // A link that parses, whose scheme is http or https in any letter case,
    // and that names a host.
    static bool isValidUrl(const QString& value);

protected:
    ~QRValidationMixin() = default;
};
