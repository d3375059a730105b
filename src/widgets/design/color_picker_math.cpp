/*
 * Converts colours between 8-bit ARGB and HSV with alpha, writes and reads their hexadecimal text,
 * and sizes the picker's box and strips from the available height. fromColor finds hue from
 * whichever channel is largest; toColor rebuilds the channels from chroma, the hue's sector and
 * the offset m.
 */
#include "widgets/design/color_picker_math.h"

#include <algorithm>
#include <cmath>

namespace ColorPickerMath {

int roundHalfAway(double x) { return int(std::lround(x)); }

Hsva fromColor(QRgb argb)
{
    const double r = qRed(argb) / 255.0;
    const double g = qGreen(argb) / 255.0;
    const double b = qBlue(argb) / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double d = max - min;
    Hsva out;
    out.v = max;
    // Black has max 0; saturation is set to 0 there instead of dividing by zero.
    out.s = max == 0 ? 0 : d / max;
    // Greys (all channels equal) have no hue and take 0.
    if (d == 0) {
        out.h = 0;
    } else if (max == r) {
        // The remainder keeps the sign of the dividend; bring it into 0..6.
        double k = std::fmod((g - b) / d, 6.0);
        if (k < 0)
            k += 6;
        out.h = 60 * k;
    } else if (max == g) {
        out.h = 60 * ((b - r) / d + 2);
    } else {
        out.h = 60 * ((r - g) / d + 4);
    }
    out.a = roundHalfAway(qAlpha(argb)) / 255.0;
    return out;
}

QRgb toColor(const Hsva& c)
{
    // Hue 360 lands in the last sector with x = 0 (fmod(6, 2) is 0), giving pure red, the same as
    // hue 0.
    const double h = std::clamp(c.h, 0.0, 360.0);
    const double chroma = c.s * c.v;
    const double x = chroma * (1 - std::abs(std::fmod(h / 60, 2.0) - 1));
    const double m = c.v - chroma;
    double r = 0, g = 0, b = 0;
    if (h < 60) {
        r = chroma, g = x;
    } else if (h < 120) {
        r = x, g = chroma;
    } else if (h < 180) {
        g = chroma, b = x;
    } else if (h < 240) {
        g = x, b = chroma;
    } else if (h < 300) {
        r = x, b = chroma;
    } else {
        r = chroma, b = x;
    }
    // Each channel rounds half away from zero and is clamped to 0..255, so values a little outside
    // 0..1 still give a valid byte.
    auto channel = [](double value) { return std::clamp(roundHalfAway(value * 255), 0, 255); };
    return qRgba(channel(r + m), channel(g + m), channel(b + m), channel(c.a));
}

QRgb pureHue(double hue) { return toColor({hue, 1, 1, 1}); }

QString toHex(QRgb argb)
{
    const bool opaque = qAlpha(argb) == 255;
    // Example: 0xFF112233 gives "112233"; 0x80112233 keeps its alpha and gives "80112233".
    const quint32 value = opaque ? (argb & 0x00FFFFFFu) : argb;
    return QStringLiteral("%1").arg(value, opaque ? 6 : 8, 16, QLatin1Char('0')).toUpper();
}

HexParse parseHex(const QString& text)
{
    QString cleaned = text;
    cleaned.remove(QLatin1Char('#'));
    cleaned = cleaned.trimmed();
    if (cleaned.isEmpty())
        return {HexParse::Empty, 0};
    const bool digitsOnly = std::all_of(cleaned.cbegin(), cleaned.cend(), [](QChar ch) {
        return (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) || (ch >= QLatin1Char('a') && ch <= QLatin1Char('f'))
            || (ch >= QLatin1Char('A') && ch <= QLatin1Char('F'));
    });
    if (!digitsOnly || (cleaned.size() != 6 && cleaned.size() != 8))
        return {HexParse::Invalid, 0};
    const quint32 value = cleaned.toUInt(nullptr, 16);
    // Six digits get an opaque alpha byte prepended: "112233" reads as 0xFF112233.
    return {HexParse::Colour, cleaned.size() == 6 ? (0xFF000000u | value) : value};
}

QString rowHexText(QRgb argb)
{
    return QLatin1Char('#') + QStringLiteral("%1").arg(argb & 0x00FFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

// Example: height 200 gives a box of 84; height 100 gives 42, raised to 70.
double boxHeight(double height) { return std::clamp(0.42 * height, 70.0, 110.0); }
double stripHeight(double height) { return std::clamp(0.07 * height, 12.0, 18.0); }

} // namespace ColorPickerMath
