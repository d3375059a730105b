#pragma once

#include <QHash>
#include <QRgb>

// All tones (L* 0..100) of one hue and chroma. Tones are solved on first use
// and kept.
class TonalPalette {
public:
    TonalPalette() = default;
    TonalPalette(double hue, double chroma);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    // The colour of this hue and chroma at `tone` (the chroma is reduced where
    // sRGB cannot show it at that tone).
    QRgb tone(int tone) const;

private:
    double m_hue = 0;
    double m_chroma = 0;
    mutable QHash<int, QRgb> m_cache;
};

// The six palettes a scheme is made from, all derived from one seed colour:
// primary keeps the seed's hue with at least chroma 48, secondary is a muted
// form of it, tertiary turns the hue by 60 degrees, the two neutrals carry a
// trace of the hue for surfaces and outlines, and error is a fixed red.
struct CorePalette {
    TonalPalette primary;
    TonalPalette secondary;
    TonalPalette tertiary;
    TonalPalette neutral;
    TonalPalette neutralVariant;
    TonalPalette error;

    static CorePalette of(QRgb seed);
};
