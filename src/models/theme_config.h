#pragma once

#include <QRgb>
#include <QString>

#include "core/theme/base_theme.h"

// One colour theme on offer: a name and the seed colour its light and dark
// schemes are generated from.
struct ThemeConfig {
    QString name;
    QRgb color = 0xFF2196F3;

    // BaseTheme::buildTheme of the seed's light or dark scheme (built once per
    // seed and brightness, then kept).
    const ThemeData& lightTheme() const;
    const ThemeData& darkTheme() const;
};
