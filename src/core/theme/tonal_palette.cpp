/*
 * Turns a seed colour into six tonal palettes and serves each palette's tones through its own
 * cache, so solveHct runs once per clamped tone of a palette object.
 */
#include "core/theme/tonal_palette.h"

#include <algorithm>

#include "core/theme/hct.h"

TonalPalette::TonalPalette(double hue, double chroma)
    : m_hue(hue)
    , m_chroma(chroma)
{
}

QRgb TonalPalette::tone(int tone) const
{
    // Clamping comes before the lookup, so out-of-range tones share an edge entry: tone(120) and
    // tone(100) use one key.
    tone = std::clamp(tone, 0, 100);
    const auto it = m_cache.constFind(tone);
    if (it != m_cache.constEnd())
        return it.value();
    const QRgb argb = color::solveHct(m_hue, m_chroma, tone);
    m_cache.insert(tone, argb);
    return argb;
}

CorePalette CorePalette::of(QRgb seed)
{
    const color::Hct hct = color::Hct::fromArgb(seed);
    const double hue = hct.hue();
    // The tertiary hue wraps: a seed hue of 330 gives sanitizeDegrees(390), which is 30.
    return CorePalette{
        TonalPalette(hue, std::max(48.0, hct.chroma())),
        TonalPalette(hue, 16.0),
        TonalPalette(color::sanitizeDegrees(hue + 60.0), 24.0),
        TonalPalette(hue, 4.0),
        TonalPalette(hue, 8.0),
        TonalPalette(25.0, 84.0),
    };
}
