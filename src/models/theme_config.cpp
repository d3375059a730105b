/*
 * Builds ThemeData for a seed colour once for each brightness and caches it for the life of the
 * process. Both accessors share one cache keyed by seed and brightness.
 */
#include "models/theme_config.h"

#include <QHash>
#include <memory>

namespace {

const ThemeData& themeFor(QRgb seed, bool dark)
{
    // Node-stable storage: references handed out stay valid as the cache grows.
    static QHash<quint64, std::shared_ptr<const ThemeData>> cache;
    // The seed is shifted left to make room for the dark bit: seed 0xFF2196F3 with dark set gives
    // key 0x1FE432DE7.
    const quint64 key = (quint64(seed) << 1) | (dark ? 1u : 0u);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key,
                          std::make_shared<const ThemeData>(BaseTheme::buildTheme(ColorScheme::fromSeed(seed, dark))));
    return *it.value();
}

} // namespace

const ThemeData& ThemeConfig::lightTheme() const { return themeFor(color, false); }

const ThemeData& ThemeConfig::darkTheme() const { return themeFor(color, true); }
