#include "screens/create/types/qr_types.h"

#include "core/app_localizations.h"
#include "core/brand_icons.h"
#include "core/material_icon.h"
#include "screens/create/types/business_input_screen.h"
#include "screens/create/types/contact_input_screen.h"
#include "screens/create/types/email_input_screen.h"
#include "screens/create/types/event_input_screen.h"
#include "screens/create/types/generic_input_screen.h"
#include "screens/create/types/location_input_screen.h"
#include "screens/create/types/phone_input_screen.h"
#include "screens/create/types/sms_input_screen.h"
#include "screens/create/types/social_input_screen.h"
#include "screens/create/types/text_input_screen.h"
#include "screens/create/types/url_input_screen.h"
#include "screens/create/types/wifi_input_screen.h"

namespace {

IconGlyph material(char32_t codePoint) { return IconGlyph{codePoint, MaterialIcon::family()}; }

// Material glyphs of the types without a brand mark.
constexpr char32_t kTextFields = 0xe262;
constexpr char32_t kLink = 0xe157;
constexpr char32_t kEmail = 0xe0be;
constexpr char32_t kPhone = 0xe0cd;
constexpr char32_t kSms = 0xe625;
constexpr char32_t kWifi = 0xe63e;
constexpr char32_t kContactPage = 0xf22e;
constexpr char32_t kLocationOn = 0xe0c8;
constexpr char32_t kEvent = 0xe878;
constexpr char32_t kStar = 0xe838;
constexpr char32_t kPayments = 0xef63;
constexpr char32_t kWallet = 0xe850;
constexpr char32_t kApps = 0xe5c3;

// The brand mark of a kind; the apps glyph for a kind without one.
IconGlyph brand(const QString& kind)
{
    if (const std::optional<IconGlyph> glyph = BrandIcons::byKind(kind))
        return *glyph;
    return material(kApps);
}

// Until a kind's own form is built, its screen is the generic one.
QRTypeInfo::Builder genericBuilder(const QString& kind, const QString& titleKey)
{
    return [kind, titleKey](QRInputScreenArgs args) -> BaseQRInputScreen* {
        auto* screen = new GenericInputScreen(kind, titleKey, std::move(args));
        screen->setUp();
        return screen;
    };
}

// The builder of a kind with a screen of its own.
template <class Screen>
QRTypeInfo::Builder screenBuilder()
{
    return [](QRInputScreenArgs args) -> BaseQRInputScreen* {
        auto* screen = new Screen(std::move(args));
        screen->setUp();
        return screen;
    };
}

// The builder of a shared screen, told the kind it serves.
template <class Screen>
QRTypeInfo::Builder kindScreenBuilder(const QString& kind)
{
    return [kind](QRInputScreenArgs args) -> BaseQRInputScreen* {
        auto* screen = new Screen(kind, std::move(args));
        screen->setUp();
        return screen;
    };
}

QRTypeInfo own(const QString& id, const QString& titleKey, char32_t glyph, QRTypeInfo::Builder builder = {})
{
    return QRTypeInfo{id, titleKey, QRTypeGroup::own, material(glyph),
                      builder ? std::move(builder) : genericBuilder(id, titleKey)};
}

} // namespace

QString QRTypeInfo::title(const QWidget*) const { return AppLocalizations::translate(titleKey); }

QRTypeInfo QRTypes::business(const QString& kind, const QString& titleKey, IconGlyph icon)
{
    return QRTypeInfo{kind, titleKey, QRTypeGroup::business, std::move(icon),
                      kindScreenBuilder<BusinessQRInputScreen>(kind)};
}

QRTypeInfo QRTypes::social(const QString& kind, const QString& titleKey, IconGlyph icon)
{
    return QRTypeInfo{kind, titleKey, QRTypeGroup::social, std::move(icon), kindScreenBuilder<SocialQRInputScreen>(kind)};
}

QList<QRTypeInfo> QRTypes::getAvailableTypes()
{
    QList<QRTypeInfo> types;
    types.reserve(kCount);
    types << own(QStringLiteral("text"), QStringLiteral("qrTypeText"), kTextFields, screenBuilder<TextQRInputScreen>())
          << own(QStringLiteral("url"), QStringLiteral("qrTypeUrl"), kLink, screenBuilder<UrlQRInputScreen>())
          << own(QStringLiteral("email"), QStringLiteral("qrTypeEmailTitle"), kEmail, screenBuilder<EmailQRInputScreen>())
          << own(QStringLiteral("phone"), QStringLiteral("qrTypePhone"), kPhone, screenBuilder<PhoneQRInputScreen>())
          << own(QStringLiteral("sms"), QStringLiteral("qrTypeSms"), kSms, screenBuilder<SmsQRInputScreen>())
          << own(QStringLiteral("wifi"), QStringLiteral("qrTypeWifiTitle"), kWifi, screenBuilder<WifiQRInputScreen>())
          << own(QStringLiteral("contact"), QStringLiteral("qrTypeContactTitle"), kContactPage,
                 screenBuilder<ContactQRInputScreen>())
          << own(QStringLiteral("location"), QStringLiteral("qrTypeLocation"), kLocationOn,
                 screenBuilder<LocationQRInputScreen>())
          << own(QStringLiteral("event"), QStringLiteral("qrTypeEvent"), kEvent, screenBuilder<EventQRInputScreen>());

    types << business(QStringLiteral("googleReview"), QStringLiteral("qrTypeGoogleReview"), material(kStar))
          << business(QStringLiteral("whatsappShop"), QStringLiteral("qrTypeWhatsappShop"),
                      brand(QStringLiteral("whatsapp")))
          << business(QStringLiteral("payment"), QStringLiteral("qrTypePayment"), material(kPayments))
          << business(QStringLiteral("wallet"), QStringLiteral("qrTypeWallet"), material(kWallet));

    // The social kinds: id and title key; the icon is the kind's brand mark.
    static const std::pair<const char*, const char*> socialKinds[] = {
        {"whatsapp", "qrTypeWhatsapp"},     {"telegram", "qrTypeTelegram"},   {"instagram", "qrTypeInstagram"},
        {"facebook", "qrTypeFacebook"},     {"snapchat", "qrTypeSnapchat"},   {"tiktok", "qrTypeTiktok"},
        {"x", "qrTypeX"},                   {"youtube", "qrTypeYoutube"},     {"linkedin", "qrTypeLinkedin"},
        {"pinterest", "qrTypePinterest"},   {"spotify", "qrTypeSpotify"},     {"reddit", "qrTypeReddit"},
        {"discord", "qrTypeDiscord"},       {"twitch", "qrTypeTwitch"},       {"threads", "qrTypeThreads"},
        {"paypal", "qrTypePaypal"},         {"github", "qrTypeGithub"},       {"soundcloud", "qrTypeSoundcloud"},
        {"vimeo", "qrTypeVimeo"},           {"behance", "qrTypeBehance"},     {"dribbble", "qrTypeDribbble"},
        {"medium", "qrTypeMedium"},         {"tumblr", "qrTypeTumblr"},       {"line", "qrTypeLine"},
        {"signal", "qrTypeSignal"},
    };
    for (const auto& [kind, titleKey] : socialKinds) {
        const QString id = QString::fromLatin1(kind);
        types << social(id, QString::fromLatin1(titleKey), brand(id));
    }
    types << social(QStringLiteral("app"), QStringLiteral("qrTypeAppLink"), material(kApps));
    return types;
}
