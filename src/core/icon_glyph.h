#pragma once

#include <QString>

// One glyph of an icon font.
struct IconGlyph {
    char32_t codePoint = 0;
    QString fontFamily;

    bool operator==(const IconGlyph&) const = default;
};
