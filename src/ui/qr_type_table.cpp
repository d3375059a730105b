#include "ui/qr_type_table.h"

#include <QFontDatabase>
#include <QHash>
#include <algorithm>
#include <array>

#include "core/brand_icons.h"
#include "core/material_icon.h"

namespace {

enum class Style { outlined, rounded, brand, brandWhatsapp };

struct TypeRow {
    const char* key;
    Style style;
    char32_t glyph;   // Material code point; 0 for brand rows
    QRgb color;       // 0 for brand rows (the brand's colour)
    const char* nameKey;
};

constexpr QRgb kBlue = 0xFF2196F3;
constexpr QRgb kRed = 0xFFF44336;
constexpr QRgb kGreen = 0xFF4CAF50;
constexpr QRgb kTeal = 0xFF009688;
constexpr QRgb kIndigo = 0xFF3F51B5;
constexpr QRgb kOrange = 0xFFFF9800;
constexpr QRgb kPurple = 0xFF9C27B0;
constexpr QRgb kAmber = 0xFFFFC107;
constexpr QRgb kGrey = 0xFF9E9E9E;

constexpr std::array<TypeRow, 38> kRows{{
    {"url", Style::rounded, MaterialIcon::link, kBlue, "qrTypeUrl"},
    {"email", Style::outlined, MaterialIcon::email, kRed, "qrTypeEmailTitle"},
    {"phone", Style::rounded, MaterialIcon::phone, kGreen, "qrTypePhone"},
    {"sms", Style::outlined, MaterialIcon::sms, kTeal, "qrTypeSms"},
    {"wifi", Style::rounded, MaterialIcon::wifi, kIndigo, "qrTypeWifiTitle"},
    {"contact", Style::outlined, MaterialIcon::contactPage, kOrange, "qrTypeContactTitle"},
    {"location", Style::outlined, MaterialIcon::locationOn, 0xFFE53935, "qrTypeLocation"},
    {"event", Style::rounded, MaterialIcon::event, kPurple, "qrTypeEvent"},
    {"whatsapp", Style::brand, 0, 0, "qrTypeWhatsapp"},
    {"telegram", Style::brand, 0, 0, "qrTypeTelegram"},
    {"instagram", Style::brand, 0, 0, "qrTypeInstagram"},
    {"facebook", Style::brand, 0, 0, "qrTypeFacebook"},
    {"snapchat", Style::brand, 0, 0, "qrTypeSnapchat"},
    {"tiktok", Style::brand, 0, 0, "qrTypeTiktok"},
    {"x", Style::brand, 0, 0, "qrTypeX"},
    {"youtube", Style::brand, 0, 0, "qrTypeYoutube"},
    {"linkedin", Style::brand, 0, 0, "qrTypeLinkedin"},
    {"pinterest", Style::brand, 0, 0, "qrTypePinterest"},
    {"spotify", Style::brand, 0, 0, "qrTypeSpotify"},
    {"reddit", Style::brand, 0, 0, "qrTypeReddit"},
    {"discord", Style::brand, 0, 0, "qrTypeDiscord"},
    {"twitch", Style::brand, 0, 0, "qrTypeTwitch"},
    {"threads", Style::brand, 0, 0, "qrTypeThreads"},
    {"paypal", Style::brand, 0, 0, "qrTypePaypal"},
    {"github", Style::brand, 0, 0, "qrTypeGithub"},
    {"soundcloud", Style::brand, 0, 0, "qrTypeSoundcloud"},
    {"vimeo", Style::brand, 0, 0, "qrTypeVimeo"},
    {"behance", Style::brand, 0, 0, "qrTypeBehance"},
    {"dribbble", Style::brand, 0, 0, "qrTypeDribbble"},
    {"medium", Style::brand, 0, 0, "qrTypeMedium"},
    {"tumblr", Style::brand, 0, 0, "qrTypeTumblr"},
    {"line", Style::brand, 0, 0, "qrTypeLine"},
    {"signal", Style::brand, 0, 0, "qrTypeSignal"},
    {"app", Style::rounded, MaterialIcon::apps, kGreen, "qrTypeAppLink"},
    {"whatsappshop", Style::brandWhatsapp, 0, 0xFF25D366, "qrTypeWhatsappShop"},
    {"googlereview", Style::rounded, MaterialIcon::starRate, kAmber, "qrTypeGoogleReview"},
    {"payment", Style::rounded, MaterialIcon::payments, kTeal, "qrTypePayment"},
    {"wallet", Style::rounded, MaterialIcon::accountBalanceWallet, kOrange, "qrTypeWallet"},
}};

// Every key that matches no row.
constexpr TypeRow kTextRow{"text", Style::outlined, MaterialIcon::textSnippet, kGrey, "qrTypeText"};

const TypeRow& rowOf(const QString& type)
{
    static const QHash<QString, const TypeRow*> index = [] {
        QHash<QString, const TypeRow*> h;
        for (const TypeRow& row : kRows)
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
    if (std::optional<IconGlyph> glyph = BrandIcons::byKind(kind))
        return *glyph;
    return materialGlyph(MaterialIcon::apps, materialRoundFamily());
}

} // namespace

QString materialOutlinedFamily()
{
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

IconGlyph qrTypeIcon(const QString& type)
{
    const TypeRow& row = rowOf(type);
    switch (row.style) {
    case Style::outlined:
        return materialGlyph(row.glyph, materialOutlinedFamily());
    case Style::rounded:
        return materialGlyph(row.glyph, materialRoundFamily());
    case Style::brand:
        return brandGlyph(QString::fromLatin1(row.key));
    case Style::brandWhatsapp:
        return brandGlyph(QStringLiteral("whatsapp"));
    }
    return materialGlyph(kTextRow.glyph, materialOutlinedFamily());
}

QColor qrTypeColor(const QString& type)
{
    const TypeRow& row = rowOf(type);
    if (row.style == Style::brand)
        return QColor::fromRgba(BrandIcons::colorOf(QString::fromLatin1(row.key)));
    return QColor::fromRgba(row.color);
}

QString qrTypeKey(const QString& type)
{
    return QString::fromLatin1(rowOf(type).nameKey);
}

const QStringList& qrTypeOrder()
{
    static const QStringList order{
        QStringLiteral("url"),         QStringLiteral("email"),      QStringLiteral("phone"),
        QStringLiteral("sms"),         QStringLiteral("wifi"),       QStringLiteral("contact"),
        QStringLiteral("location"),    QStringLiteral("event"),      QStringLiteral("text"),
        QStringLiteral("googlereview"), QStringLiteral("whatsappshop"), QStringLiteral("payment"),
        QStringLiteral("wallet"),      QStringLiteral("whatsapp"),   QStringLiteral("telegram"),
        QStringLiteral("instagram"),   QStringLiteral("facebook"),   QStringLiteral("snapchat"),
        QStringLiteral("tiktok"),      QStringLiteral("x"),          QStringLiteral("youtube"),
        QStringLiteral("linkedin"),    QStringLiteral("pinterest"),  QStringLiteral("spotify"),
        QStringLiteral("reddit"),      QStringLiteral("discord"),    QStringLiteral("twitch"),
        QStringLiteral("threads"),     QStringLiteral("paypal"),     QStringLiteral("github"),
        QStringLiteral("soundcloud"),  QStringLiteral("vimeo"),      QStringLiteral("behance"),
        QStringLiteral("dribbble"),    QStringLiteral("medium"),     QStringLiteral("tumblr"),
        QStringLiteral("line"),        QStringLiteral("signal"),     QStringLiteral("app"),
    };
    return order;
}

int qrTypeOrderIndex(const QString& type)
{
    return int(qrTypeOrder().indexOf(type.toLower()));
}

QStringList qrAvailableTypes(const QStringList& entryTypes)
{
    QStringList keys;
    for (const QString& type : entryTypes) {
        const QString key = type.toLower();
        if (!keys.contains(key))
            keys << key;
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const QString& a, const QString& b) { return qrTypeOrderIndex(a) < qrTypeOrderIndex(b); });
    return keys;
}
