#pragma once

#include <QColor>
#include <QRgb>

// The colour roles of a Material 3 scheme generated from a seed colour.
// Every role is a tone of one of the seed's palettes (see CorePalette); the
// light and dark schemes pick different tones of the same palettes.
struct ColorScheme {
    bool dark = false;

    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;

    QColor surface, onSurface, surfaceDim, surfaceBright;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest;
    QColor surfaceVariant, onSurfaceVariant;
    QColor outline, outlineVariant;
    QColor shadow, scrim;
    QColor inverseSurface, onInverseSurface, inversePrimary;
    QColor surfaceTint;

    // The scheme of `seed` for the light (dark = false) or dark variant.
    static ColorScheme fromSeed(QRgb seed, bool dark);
};

// A colour at `fraction` opacity: its alpha set to fraction (0..1), not multiplied.
inline QColor atOpacity(QColor color, double fraction)
{
    color.setAlphaF(float(fraction));
    return color;
}
