/*
 * Derives every colour role of a light or dark scheme from the tonal palettes that CorePalette
 * computes for a seed. Each role is one fixed tone of one palette per mode, and the two modes
 * differ only in which tone the lambda picks.
 */
#include "core/theme/color_scheme.h"

#include "core/theme/tonal_palette.h"

ColorScheme ColorScheme::fromSeed(QRgb seed, bool dark)
{
    const CorePalette p = CorePalette::of(seed);
    // Tone of a role: the first number in light mode, the second in dark mode.
    const auto t = [dark](const TonalPalette& palette, int light, int darkTone) {
        return QColor::fromRgb(palette.tone(dark ? darkTone : light));
    };

    ColorScheme s;
    s.dark = dark;
    s.primary = t(p.primary, 40, 80);
    s.onPrimary = t(p.primary, 100, 20);
    s.primaryContainer = t(p.primary, 90, 30);
    s.onPrimaryContainer = t(p.primary, 10, 90);
    s.secondary = t(p.secondary, 40, 80);
    s.onSecondary = t(p.secondary, 100, 20);
    s.secondaryContainer = t(p.secondary, 90, 30);
    s.onSecondaryContainer = t(p.secondary, 10, 90);
    s.tertiary = t(p.tertiary, 40, 80);
    s.onTertiary = t(p.tertiary, 100, 20);
    s.tertiaryContainer = t(p.tertiary, 90, 30);
    s.onTertiaryContainer = t(p.tertiary, 10, 90);
    s.error = t(p.error, 40, 80);
    s.onError = t(p.error, 100, 20);
    s.errorContainer = t(p.error, 90, 30);
    s.onErrorContainer = t(p.error, 10, 90);

    // The surface-container tones step 100, 96, 94, 92, 90 in light mode and 4, 10, 12, 17, 22 in
    // dark mode. Higher containers move further from the page tone in both modes.
    s.surface = t(p.neutral, 98, 6);
    s.onSurface = t(p.neutral, 10, 90);
    s.surfaceDim = t(p.neutral, 87, 6);
    s.surfaceBright = t(p.neutral, 98, 24);
    s.surfaceContainerLowest = t(p.neutral, 100, 4);
    s.surfaceContainerLow = t(p.neutral, 96, 10);
    s.surfaceContainer = t(p.neutral, 94, 12);
    s.surfaceContainerHigh = t(p.neutral, 92, 17);
    s.surfaceContainerHighest = t(p.neutral, 90, 22);
    s.surfaceVariant = t(p.neutralVariant, 90, 30);
    s.onSurfaceVariant = t(p.neutralVariant, 30, 80);
    s.outline = t(p.neutralVariant, 50, 60);
    s.outlineVariant = t(p.neutralVariant, 80, 30);
    // Shadow and scrim use tone 0 in both modes, so they do not change between light and dark.
    s.shadow = t(p.neutral, 0, 0);
    s.scrim = t(p.neutral, 0, 0);
    s.inverseSurface = t(p.neutral, 20, 90);
    s.onInverseSurface = t(p.neutral, 95, 20);
    s.inversePrimary = t(p.primary, 80, 40);
    // surfaceTint is a copy of primary, not a tone of its own.
    s.surfaceTint = s.primary;
    return s;
}
