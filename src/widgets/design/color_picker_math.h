#pragma once

#include <QRgb>
#include <QString>
#include <array>
#include <optional>

// Colour arithmetic of the compact colour picker: HSV with alpha to and from 8-bit ARGB,
// the hexadecimal text form and its parsing. Halves are rounded away from zero.
namespace ColorPickerMath {

struct Hsva {
    double h = 0; // degrees, 0..360 inclusive
    double s = 0; // 0..1
    double v = 0; // 0..1
    double a = 1; // 0..1

    bool operator==(const Hsva&) const = default;
};

// The nearest integer, halves away from zero.
int roundHalfAway(double x);

Hsva fromColor(QRgb argb);
QRgb toColor(const Hsva& hsva);
// The fully saturated, fully bright, opaque colour of a hue.
QRgb pureHue(double hue);

// RRGGBB when opaque, AARRGGBB otherwise; upper case, no "#".
QString toHex(QRgb argb);

// Outcome of reading the hexadecimal field as typed.
struct HexParse {
    enum Kind {
        Colour,
        Empty,
        Invalid
    } kind = Empty;
    QRgb color = 0;
};
// Every "#" removed and surrounding white space trimmed, then exactly 6 hexadecimal digits
// (opaque RRGGBB) or 8 (AARRGGBB); nothing left is Empty, anything else Invalid.
HexParse parseHex(const QString& text);

// "#RRGGBB" of the colour's ARGB value without its alpha digits (transparent shows #000000).
QString rowHexText(QRgb argb);


// The preset row, in display order.
constexpr std::array<QRgb, 13> kPresets = {
    0xFFE53935, 0xFFE91E63, 0xFF9C27B0, 0xFF3F51B5, 0xFF2196F3, 0xFF00BCD4, 0xFF4CAF50,
    0xFFFFEB3B, 0xFFFF9800, 0xFF795548, 0xFF607D8B, 0xFF000000, 0xFFFFFFFF,
};

// Layout heights for a picker given `height`: box clamp(0.42 A, 70, 110), strips clamp(0.07 A, 12, 18).
double boxHeight(double height);
double stripHeight(double height);

} // namespace ColorPickerMath
