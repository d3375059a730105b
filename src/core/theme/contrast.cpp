/*
 * Computes the relative luminance of a colour from its linearised sRGB channels and standard
 * channel weights. The contrast ratio of two colours is taken from their luminances.
 */
#include "core/theme/contrast.h"

#include <algorithm>
#include <cmath>

namespace Contrast {

double luminance(QRgb colour)
{
    const auto channel = [](int value) {
        const double v = std::clamp(value, 0, 255) / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

double ratio(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The order of the arguments does not matter. White against black gives (1 + 0.05) / (0 +
    // 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace Contrast
