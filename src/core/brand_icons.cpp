#include "core/brand_icons.h"

#include <array>
#include <string_view>

namespace {

struct BrandEntry {
    std::u16string_view kind;
    char32_t codePoint;
    QRgb color; // 0: no colour of its own
    // The colour on a dark theme's surfaces, for a brand colour too dark to stand out there
    // (the light mark the services show in their own dark modes); 0: the brand colour.
    QRgb darkColor = 0;
};

// Code points of the brand icon font and brand colours (ARGB).
constexpr std::array<BrandEntry, 26> kBrands{{
    {u"whatsapp", 0xF232, 0xFF25D366},
    // The catalogue link shares the chat glyph but not its green.
    {u"whatsappShop", 0xF232, 0},
    {u"telegram", 0xF2C6, 0xFF229ED9},
    {u"instagram", 0xF16D, 0xFFE1306C},
    {u"facebook", 0xF09A, 0xFF1877F2},
    {u"snapchat", 0xF2AB, 0xFFE8A200},
    {u"tiktok", 0xE07B, 0xFFEE1D52},
    {u"x", 0xE61B, 0xFF546471, 0xFFE7E9EA},
    {u"youtube", 0xF167, 0xFFFF0000},
    {u"github", 0xF09B, 0xFF333333, 0xFFF0F6FC},
    {u"soundcloud", 0xF1BE, 0xFFFF5500},
    {u"vimeo", 0xF40A, 0xFF1AB7EA},
    {u"behance", 0xF1B4, 0xFF1769FF},
    {u"dribbble", 0xF17D, 0xFFEA4C89},
    {u"medium", 0xF23A, 0xFF333333, 0xFFF2F2F2},
    {u"tumblr", 0xF173, 0xFF36465D, 0xFF7C8FAB},
    {u"line", 0xF3C0, 0xFF06C755},
    {u"signal", 0xE663, 0xFF3A76F0},
    {u"linkedin", 0xF08C, 0xFF0A66C2, 0xFF4D9BE8},
    {u"pinterest", 0xF0D2, 0xFFE60023},
    {u"spotify", 0xF1BC, 0xFF1DB954},
    {u"reddit", 0xF1A1, 0xFFFF4500},
    {u"discord", 0xF392, 0xFF5865F2},
    {u"twitch", 0xF1E8, 0xFF9146FF},
    {u"threads", 0xE618, 0xFF3B3B3B, 0xFFF5F5F5},
    {u"paypal", 0xF1ED, 0xFF003087, 0xFF009CDE},
}};

const BrandEntry* find(const QString& kind)
{
    const std::u16string_view key(reinterpret_cast<const char16_t*>(kind.utf16()), size_t(kind.size()));
    for (const BrandEntry& e : kBrands) {
        if (e.kind == key)
            return &e;
    }
    return nullptr;
}

} // namespace

QString BrandIcons::fontFamily() { return QStringLiteral("Font Awesome 6 Brands"); }

std::optional<IconGlyph> BrandIcons::byKind(const QString& kind)
{
    const BrandEntry* e = find(kind);
    if (!e)
        return std::nullopt;
    return IconGlyph{e->codePoint, fontFamily()};
}

QRgb BrandIcons::colorOf(const QString& kind, bool dark)
{
    const BrandEntry* e = find(kind);
    if (dark && e && e->darkColor)
        return e->darkColor;
    return e && e->color ? e->color : kFallbackColor;
}
