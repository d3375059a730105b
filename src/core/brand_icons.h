#pragma once

#include <QRgb>
#include <QString>
#include <optional>

#include "core/icon_glyph.h"

// Glyphs and colours of outside services (social networks, messengers, media
// and payment services), keyed by kind name ("whatsapp", "x", "paypal" ...).
// The glyphs are those of the brand icon font compiled into the program; they
// are drawn like any icon and never mirrored in right-to-left layouts.
// Kind names are compared exactly (case-sensitive).
class BrandIcons {
public:
    BrandIcons() = delete;

    // The colour of every kind without a colour of its own.
    static constexpr QRgb kFallbackColor = 0xFF229ED9;

    // Family of the brand icon font (registered by Startup::loadFonts()).
    static QString fontFamily();

    // The brand glyph of the kind; std::nullopt for a kind not in the table.
    static std::optional<IconGlyph> byKind(const QString& kind);
    // The brand colour of the kind; kFallbackColor for every other kind. On a dark theme
    // (`dark`), a brand colour too dark for its surfaces gives way to the service's light mark.
    static QRgb colorOf(const QString& kind, bool dark = false);
};
