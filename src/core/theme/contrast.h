#pragma once

#include <QRgb>

// How far apart two colours are as a person sees them (WCAG 2): the relative
// luminance of a colour and the contrast ratio of two colours. Alpha is
// ignored; lay a see-through colour over its ground first.
namespace Contrast {

// 0 (black) to 1 (white), the sRGB channels linearised.
double luminance(QRgb colour);
// (L1 + 0.05) / (L2 + 0.05), L1 the larger luminance: 1 to 21.
double ratio(QRgb a, QRgb b);

} // namespace Contrast
