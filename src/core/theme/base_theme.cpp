/*
 * Builds the application's ThemeData from a ColorScheme by copying scheme roles into page, card,
 * app-bar, button and navigation colours. It also turns a ThemeData into a QPalette for the widget
 * style. The default light theme is built once, on first use, from a fixed seed, and each call
 * returns a copy. The palette first fills the same roles in the active, inactive and disabled
 * groups. It then overrides the disabled group's text and fill colours with faded on-surface tones
 * blended opaquely over the page background.
 */
#include "core/theme/base_theme.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

ThemeData BaseTheme::buildTheme(const ColorScheme& scheme)
{
    ThemeData t;
    t.colorScheme = scheme;
    t.scaffoldBackground = scheme.surface;
    t.canvasColor = scheme.surface;
    t.cardColor = scheme.surface;
    t.textColor = scheme.onSurface;

    // Alpha 0 keeps the surface's RGB but makes the app bar fully transparent, so whatever lies
    // beneath shows through.
    t.appBar.background = atOpacity(scheme.surface, 0.0);
    t.appBar.foreground = scheme.onSurface;
    t.appBar.elevation = 0;
    t.appBar.centerTitle = true;

    t.elevatedButton.background = scheme.primary;
    t.elevatedButton.foreground = scheme.onPrimary;

    t.card.color = scheme.surface;
    t.card.elevation = 4;
    t.card.cornerRadius = 16;

    t.bottomNavigation.background = scheme.surface;
    t.bottomNavigation.elevation = 8;
    t.bottomNavigation.selectedItem = scheme.primary;
    // atOpacity replaces alpha rather than scaling it, so this is on-surface at exactly 60 %,
    // whatever alpha the scheme colour had.
    t.bottomNavigation.unselectedItem = atOpacity(scheme.onSurface, 0.6);
    t.bottomNavigation.alwaysLabelled = true;
    return t;
}

ThemeData BaseTheme::defaultLight()
{
    // A function-local static is built once, on the first call; the language makes that
    // initialisation thread-safe. Each call then returns a copy.
    static const ThemeData theme = buildTheme(ColorScheme::fromSeed(0xFF6750A4, false));
    return theme;
}

QPalette ThemeData::palette() const
{
    const ColorScheme& s = colorScheme;
    QPalette p;
    // The same roles are written to all three groups first, so only the disabled overrides below
    // make the groups differ.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, scaffoldBackground);
        p.setColor(group, QPalette::WindowText, textColor);
        p.setColor(group, QPalette::Base, s.surfaceContainerLowest);
        p.setColor(group, QPalette::AlternateBase, s.surfaceContainer);
        p.setColor(group, QPalette::Text, s.onSurface);
        p.setColor(group, QPalette::PlaceholderText, s.onSurfaceVariant);
        p.setColor(group, QPalette::Button, s.secondaryContainer);
        p.setColor(group, QPalette::ButtonText, s.onSecondaryContainer);
        p.setColor(group, QPalette::BrightText, s.error);
        p.setColor(group, QPalette::Highlight, s.primary);
        p.setColor(group, QPalette::HighlightedText, s.onPrimary);
        p.setColor(group, QPalette::Link, s.primary);
        p.setColor(group, QPalette::LinkVisited, s.tertiary);
        p.setColor(group, QPalette::ToolTipBase, s.inverseSurface);
        p.setColor(group, QPalette::ToolTipText, s.onInverseSurface);
        p.setColor(group, QPalette::Light, s.surfaceContainerLowest);
        p.setColor(group, QPalette::Midlight, s.surfaceContainerLow);
        p.setColor(group, QPalette::Mid, s.outlineVariant);
        p.setColor(group, QPalette::Dark, s.outline);
        p.setColor(group, QPalette::Shadow, s.shadow);
    }
    // Disabled content: on-surface at 38 %, disabled containers at 12 %.
    const QColor disabledText = atOpacity(s.onSurface, 0.38);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    // Fills are laid over the window colour here: the style paints buttons into
    // cached pixmaps, where a translucent fill would come out black.
    const auto over = [](const QColor& base, const QColor& top, double alpha) {
        // Blends each channel linearly from base toward top. With alpha 0.12, a base channel of
        // 1.0 and a top channel of 0.0 give 0.88. fromRgbF defaults alpha to 1, so the result is
        // opaque, and any alpha in base or top is ignored.
        return QColor::fromRgbF(float(base.redF() + (top.redF() - base.redF()) * alpha),
                                float(base.greenF() + (top.greenF() - base.greenF()) * alpha),
                                float(base.blueF() + (top.blueF() - base.blueF()) * alpha));
    };
    // Disabled buttons and disabled selections get the same opaque tint, a faint on-surface wash
    // over the page colour.
    p.setColor(QPalette::Disabled, QPalette::Button, over(scaffoldBackground, s.onSurface, 0.12));
    p.setColor(QPalette::Disabled, QPalette::Highlight, over(scaffoldBackground, s.onSurface, 0.12));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, disabledText);
    return p;
}
