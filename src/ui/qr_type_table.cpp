/*
 * Maps a content-type key to its icon, colour and localization key through one constant table of
 * rows, looked up case-insensitively by typeRowOf, with the text row for any unmatched key.
 * Material rows carry a glyph and a colour and draw from the outlined or round font, whose family
 * is resolved once per process by styleFamily with the filled font as fallback. Brand rows get
 * both glyph and colour from BrandIcons. A separate key list fixes the order in which lists
 * present types, and qrAvailableTypes sorts a set of entry types by it.
 */
#include "ui/qr_type_table.h"

#include <QFontDatabase>
#include <QHash>
#include <algorithm>
#include <array>

#include "core/brand_icons.h"
#include "core/material_icon.h"

namespace {

// brandWhatsapp draws the WhatsApp brand glyph but keeps the row's own colour, since qrTypeColor
// sends only plain brand rows to BrandIcons.
enum class TypeIconStyle {
    outlined,
    rounded,
    brand,
    brandWhatsapp
};

// key must be lower-case, because every lookup lower-cases its input before searching the index.
struct TypeRow {
    const char* key;
    TypeIconStyle style;
    char32_t glyph; // Material code point; 0 for brand rows
    QRgb color; // 0 for brand rows (the brand's colour)
    const char* nameKey;
};

constexpr QRgb kTypeBlue = 0xFF2196F3;
constexpr QRgb kTypeRed = 0xFFF44336;
constexpr QRgb kTypeGreen = 0xFF4CAF50;
constexpr QRgb kTypeTeal = 0xFF009688;
constexpr QRgb kTypeIndigo = 0xFF3F51B5;
constexpr QRgb kTypeOrange = 0xFFFF9800;
constexpr QRgb kTypePurple = 0xFF9C27B0;
constexpr QRgb kTypeAmber = 0xFFFFC107;
constexpr QRgb kTypeGrey = 0xFF9E9E9E;

// The text type is not a row here but appears in qrTypeOrder, which is why that list holds one
// more key than this array.
constexpr std::array<TypeRow, 38> kTypeRows{{
    {"url", TypeIconStyle::rounded, MaterialIcon::link, kTypeBlue, "qrTypeUrl"},
    {"email", TypeIconStyle::outlined, MaterialIcon::email, kTypeRed, "qrTypeEmailTitle"},
    {"phone", TypeIconStyle::rounded, MaterialIcon::phone, kTypeGreen, "qrTypePhone"},
    {"sms", TypeIconStyle::outlined, MaterialIcon::sms, kTypeTeal, "qrTypeSms"},
    {"wifi", TypeIconStyle::rounded, MaterialIcon::wifi, kTypeIndigo, "qrTypeWifiTitle"},
    {"contact", TypeIconStyle::outlined, MaterialIcon::contactPage, kTypeOrange, "qrTypeContactTitle"},
    {"location", TypeIconStyle::outlined, MaterialIcon::locationOn, 0xFFE53935, "qrTypeLocation"},
    {"event", TypeIconStyle::rounded, MaterialIcon::event, kTypePurple, "qrTypeEvent"},
    {"whatsapp", TypeIconStyle::brand, 0, 0, "qrTypeWhatsapp"},
    {"telegram", TypeIconStyle::brand, 0, 0, "qrTypeTelegram"},
    {"instagram", TypeIconStyle::brand, 0, 0, "qrTypeInstagram"},
    {"facebook", TypeIconStyle::brand, 0, 0, "qrTypeFacebook"},
    {"snapchat", TypeIconStyle::brand, 0, 0, "qrTypeSnapchat"},
    {"tiktok", TypeIconStyle::brand, 0, 0, "qrTypeTiktok"},
    {"x", TypeIconStyle::brand, 0, 0, "qrTypeX"},
    {"youtube", TypeIconStyle::brand, 0, 0, "qrTypeYoutube"},
    {"linkedin", TypeIconStyle::brand, 0, 0, "qrTypeLinkedin"},
    {"pinterest", TypeIconStyle::brand, 0, 0, "qrTypePinterest"},
    {"spotify", TypeIconStyle::brand, 0, 0, "qrTypeSpotify"},
    {"reddit", TypeIconStyle::brand, 0, 0, "qrTypeReddit"},
    {"discord", TypeIconStyle::brand, 0, 0, "qrTypeDiscord"},
    {"twitch", TypeIconStyle::brand, 0, 0, "qrTypeTwitch"},
    {"threads", TypeIconStyle::brand, 0, 0, "qrTypeThreads"},
    {"paypal", TypeIconStyle::brand, 0, 0, "qrTypePaypal"},
    {"github", TypeIconStyle::brand, 0, 0, "qrTypeGithub"},
    {"soundcloud", TypeIconStyle::brand, 0, 0, "qrTypeSoundcloud"},
    {"vimeo", TypeIconStyle::brand, 0, 0, "qrTypeVimeo"},
    {"behance", TypeIconStyle::brand, 0, 0, "qrTypeBehance"},
    {"dribbble", TypeIconStyle::brand, 0, 0, "qrTypeDribbble"},
    {"medium", TypeIconStyle::brand, 0, 0, "qrTypeMedium"},
    {"tumblr", TypeIconStyle::brand, 0, 0, "qrTypeTumblr"},
    {"line", TypeIconStyle::brand, 0, 0, "qrTypeLine"},
    {"signal", TypeIconStyle::brand, 0, 0, "qrTypeSignal"},
    {"app", TypeIconStyle::rounded, MaterialIcon::apps, kTypeGreen, "qrTypeAppLink"},
    {"whatsappshop", TypeIconStyle::brandWhatsapp, 0, 0xFF25D366, "qrTypeWhatsappShop"},
    {"googlereview", TypeIconStyle::rounded, MaterialIcon::starRate, kTypeAmber, "qrTypeGoogleReview"},
    {"payment", TypeIconStyle::rounded, MaterialIcon::payments, kTypeTeal, "qrTypePayment"},
    {"wallet", TypeIconStyle::rounded, MaterialIcon::accountBalanceWallet, kTypeOrange, "qrTypeWallet"},
}};

// Every key that matches no row.
constexpr TypeRow kTextRow{"text", TypeIconStyle::outlined, MaterialIcon::textSnippet, kTypeGrey, "qrTypeText"};

// Builds the key-to-row index once, on first call, with pointers into the constexpr array, which
// lives for the whole program. The input is lower-cased first, so "URL" and "url" both find the
// url row, while "text", an empty key or any unknown key returns kTextRow.
const TypeRow& typeRowOf(const QString& type)
{
    static const QHash<QString, const TypeRow*> index = [] {
        QHash<QString, const TypeRow*> h;
        for (const TypeRow& row : kTypeRows)
            h.insert(QString::fromLatin1(row.key), &row);
        return h;
    }();
    const TypeRow* row = index.value(type.toLower(), nullptr);
    return row ? *row : kTextRow;
}

// The family of a style's font, registering the embedded font on first use
// (a tool or test may run before start-up has loaded the fonts); the filled
// font stands in when the style's font is missing.
QString styleFamily(const QString& family, const QString& resource)
{
    if (QFontDatabase::families().contains(family))
        return family;
    // Registering can succeed and still not yield the expected family name, so the family is
    // checked again before it is returned.
    if (QFontDatabase::addApplicationFont(resource) >= 0 && QFontDatabase::families().contains(family))
        return family;
    return MaterialIcon::family();
}

IconGlyph materialGlyph(char32_t glyph, const QString& family)
{
    // Loads the filled font too, so the fallback family is always there.
    MaterialIcon::font(1);
    return IconGlyph{glyph, family};
}

IconGlyph brandGlyph(const QString& kind)
{
    // A kind BrandIcons does not know falls back to the round apps glyph rather than an empty
    // icon.
    if (std::optional<IconGlyph> glyph = BrandIcons::byKind(kind))
        return *glyph;
    return materialGlyph(MaterialIcon::apps, materialRoundFamily());
}

} // namespace

QString materialOutlinedFamily()
{
    // Resolved once per process; a font registered later does not change the cached family.
    static const QString family = styleFamily(QStringLiteral("Material Icons Outlined"),
                                              QStringLiteral(":/fonts/MaterialIconsOutlined-Regular.woff"));
    return family;
}

QString materialRoundFamily()
{
    static const QString family =
        styleFamily(QStringLiteral("Material Icons Round"), QStringLiteral(":/fonts/MaterialIconsRound-Regular.woff"));
    return family;
}

// Outlined and round rows draw their Material glyph in that style's family; brand rows ask
// BrandIcons by their own key, and the whatsappshop row borrows the whatsapp mark. The final
// return is reached only for a style value outside the four enum cases.
IconGlyph qrTypeIcon(const QString& type)
{
    const TypeRow& row = typeRowOf(type);
    switch (row.style) {
    case TypeIconStyle::outlined:
        return materialGlyph(row.glyph, materialOutlinedFamily());
    case TypeIconStyle::rounded:
        return materialGlyph(row.glyph, materialRoundFamily());
    case TypeIconStyle::brand:
        return brandGlyph(QString::fromLatin1(row.key));
    case TypeIconStyle::brandWhatsapp:
        return brandGlyph(QStringLiteral("whatsapp"));
    }
    return materialGlyph(kTextRow.glyph, materialOutlinedFamily());
}

// Only plain brand rows take a brand colour, and only they depend on dark; every other row, text
// included, returns its fixed colour whatever the theme.
QColor qrTypeColor(const QString& type, bool dark)
{
    const TypeRow& row = typeRowOf(type);
    if (row.style == TypeIconStyle::brand)
        return QColor::fromRgba(BrandIcons::colorOf(QString::fromLatin1(row.key), dark));
    return QColor::fromRgba(row.color);
}

// Unknown keys give "qrTypeText".
QString qrTypeKey(const QString& type) { return QString::fromLatin1(typeRowOf(type).nameKey); }

const QStringList& qrTypeOrder()
{
    // Keys here are already lower-case, because qrTypeOrderIndex lower-cases its input before
    // indexOf.
    static const QStringList order{
        QStringLiteral("url"),          QStringLiteral("email"),
        QStringLiteral("phone"),        QStringLiteral("sms"),
        QStringLiteral("wifi"),         QStringLiteral("contact"),
        QStringLiteral("location"),     QStringLiteral("event"),
        QStringLiteral("text"),         QStringLiteral("googlereview"),
        QStringLiteral("whatsappshop"), QStringLiteral("payment"),
        QStringLiteral("wallet"),       QStringLiteral("whatsapp"),
        QStringLiteral("telegram"),     QStringLiteral("instagram"),
        QStringLiteral("facebook"),     QStringLiteral("snapchat"),
        QStringLiteral("tiktok"),       QStringLiteral("x"),
        QStringLiteral("youtube"),      QStringLiteral("linkedin"),
        QStringLiteral("pinterest"),    QStringLiteral("spotify"),
        QStringLiteral("reddit"),       QStringLiteral("discord"),
        QStringLiteral("twitch"),       QStringLiteral("threads"),
        QStringLiteral("paypal"),       QStringLiteral("github"),
        QStringLiteral("soundcloud"),   QStringLiteral("vimeo"),
        QStringLiteral("behance"),      QStringLiteral("dribbble"),
        QStringLiteral("medium"),       QStringLiteral("tumblr"),
        QStringLiteral("line"),         QStringLiteral("signal"),
        QStringLiteral("app"),
    };
    return order;
}

// For example "Email" becomes "email", giving 1, and "foo" gives -1.
int qrTypeOrderIndex(const QString& type) { return int(qrTypeOrder().indexOf(type.toLower())); }

QStringList qrAvailableTypes(const QStringList& entryTypes)
{
    QStringList keys;
    // Lower-casing before the duplicate check folds "URL" and "url" into one key.
    for (const QString& type : entryTypes) {
        const QString key = type.toLower();
        if (!keys.contains(key))
            keys << key;
    }
    // The stable sort keeps unknown keys (all at index -1) first, in the order they were met; for
    // example [wifi, Foo, url] becomes [foo, url, wifi].
    std::stable_sort(keys.begin(), keys.end(),
                     [](const QString& a, const QString& b) { return qrTypeOrderIndex(a) < qrTypeOrderIndex(b); });
    return keys;
}
