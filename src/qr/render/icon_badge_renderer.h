#pragma once

#include "core/icon_glyph.h"

#include <QByteArray>
#include <QCoroTask>
#include <QRgb>
#include <QString>

// Turns an icon-font glyph into a 256 x 256 badge picture (used as a centre icon).
class IconBadgeRenderer {
public:
    static constexpr int kSide = 256;

    // PNG of the glyph centred on a transparent square.
    static QCoro::Task<QByteArray> renderGlyph(IconGlyph icon, QRgb color);

    // The same badge with `logo` (encoded image bytes) on a white disc in the lower right
    // corner. Throws ImageCodecException when the logo cannot be decoded.
    static QCoro::Task<QByteArray> renderGlyphWithLogo(IconGlyph icon, QRgb color, QByteArray logo);
};
