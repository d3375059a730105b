#pragma once

#include <QString>

namespace LocalQRIds {

// The 55 letters and digits of private ids: no I, O, i, l, o, 0 or 1.
inline constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghjkmnpqrstuvwxyz23456789";
// "QR-" and 8 characters drawn uniformly from the alphabet with the system's
// cryptographically secure generator.
QString generate();

} // namespace LocalQRIds
