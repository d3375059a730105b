/*
 * Builds the registry of content types that the create flow offers, one QRTypeInfo per type, in
 * menu order. Each entry pairs an id, a title key, a group and an icon with a builder that makes
 * and sets up the matching input screen. Types with a screen of their own get one builder per
 * screen class. Business and social types share one screen class per group, and their builders
 * capture the kind so that the shared screen knows which one it serves. getAvailableTypes builds a
 * fresh list on every call and caches nothing.
 */
#include "screens/create/types/qr_types.h"

#include "core/app_localizations.h"
#include "core/brand_icons.h"
#include "core/material_icon.h"
#include "screens/create/types/business_input_screen.h"
#include "screens/create/types/contact_input_screen.h"
#include "screens/create/types/email_input_screen.h"
#include "screens/create/types/event_input_screen.h"
#include "screens/create/types/location_input_screen.h"
#include "screens/create/types/phone_input_screen.h"
#include "screens/create/types/sms_input_screen.h"
#include "screens/create/types/social_input_screen.h"
#include "screens/create/types/text_input_screen.h"
#include "screens/create/types/url_input_screen.h"
#include "screens/create/types/wifi_input_screen.h"

namespace {

// The brand mark of a kind; the apps glyph for a kind without one.
IconGlyph brand(const QString& kind)
{
    // BrandIcons::byKind gives an empty optional for a kind with no brand mark, and the apps glyph
    // then fills in, so every entry still gets an icon.
    if (const std::optional<IconGlyph> glyph = BrandIcons::byKind(kind))
        return *glyph;
    return MaterialIcon::glyph(MaterialIcon::apps);
}

// The builder of a kind with a screen of its own.
template <class Screen>
QRTypeInfo::Builder screenBuilder()
{
    // The screen is made without a parent and is already set up when returned, so the caller can
    // push it at once and takes ownership of it.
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
    // kind is captured by value, so the builder stays usable after the caller's string is gone,
    // and every screen it makes is told the same kind.
    return [kind](QRInputScreenArgs args) -> BaseQRInputScreen* {
        auto* screen = new Screen(kind, std::move(args));
        screen->setUp();
        return screen;
    };
}

QRTypeInfo own(const QString& id, const QString& titleKey, char32_t glyph, QRTypeInfo::Builder builder)
{
    // Fixes the group to own and turns the Material code point into an icon, so the list below
    // only names the id, title key, glyph and builder.
    return QRTypeInfo{id, titleKey, QRTypeGroup::own, MaterialIcon::glyph(glyph), std::move(builder)};
}

} // namespace

// The widget argument is unused, and the key is translated anew on each call, so a language change
// shows up without rebuilding the list.
QString QRTypeInfo::title(const QWidget*) const { return AppLocalizations::translate(titleKey); }

QRTypeInfo QRTypes::business(const QString& kind, const QString& titleKey, IconGlyph icon)
{
    return QRTypeInfo{kind, titleKey, QRTypeGroup::business, std::move(icon),
                      kindScreenBuilder<BusinessQRInputScreen>(kind)};
}

QRTypeInfo QRTypes::social(const QString& kind, const QString& titleKey, IconGlyph icon)
{
    return QRTypeInfo{kind, titleKey, QRTypeGroup::social, std::move(icon),
                      kindScreenBuilder<SocialQRInputScreen>(kind)};
}

QList<QRTypeInfo> QRTypes::getAvailableTypes()
{
    QList<QRTypeInfo> types;
    // kCount matches what is appended below: nine own types, four business kinds, 25 social kinds
    // from the table and the closing app link, 39 in all.
    types.reserve(kCount);
    types << own(QStringLiteral("text"), QStringLiteral("qrTypeText"), MaterialIcon::textFields,
                 screenBuilder<TextQRInputScreen>())
          << own(QStringLiteral("url"), QStringLiteral("qrTypeUrl"), MaterialIcon::link,
                 screenBuilder<UrlQRInputScreen>())
          << own(QStringLiteral("email"), QStringLiteral("qrTypeEmailTitle"), MaterialIcon::email,
                 screenBuilder<EmailQRInputScreen>())
          << own(QStringLiteral("phone"), QStringLiteral("qrTypePhone"), MaterialIcon::phone,
                 screenBuilder<PhoneQRInputScreen>())
          << own(QStringLiteral("sms"), QStringLiteral("qrTypeSms"), MaterialIcon::sms,
                 screenBuilder<SmsQRInputScreen>())
          << own(QStringLiteral("wifi"), QStringLiteral("qrTypeWifiTitle"), MaterialIcon::wifi,
                 screenBuilder<WifiQRInputScreen>())
          << own(QStringLiteral("contact"), QStringLiteral("qrTypeContactTitle"), MaterialIcon::contactPage,
                 screenBuilder<ContactQRInputScreen>())
          << own(QStringLiteral("location"), QStringLiteral("qrTypeLocation"), MaterialIcon::locationOn,
                 screenBuilder<LocationQRInputScreen>())
          << own(QStringLiteral("event"), QStringLiteral("qrTypeEvent"), MaterialIcon::event,
                 screenBuilder<EventQRInputScreen>());

    // The business kinds share BusinessQRInputScreen; whatsappShop borrows the whatsapp brand
    // mark, and the other three use Material glyphs.
    types << business(QStringLiteral("googleReview"), QStringLiteral("qrTypeGoogleReview"),
                      MaterialIcon::glyph(MaterialIcon::star))
          << business(QStringLiteral("whatsappShop"), QStringLiteral("qrTypeWhatsappShop"),
                      brand(QStringLiteral("whatsapp")))
          << business(QStringLiteral("payment"), QStringLiteral("qrTypePayment"),
                      MaterialIcon::glyph(MaterialIcon::payments))
          << business(QStringLiteral("wallet"), QStringLiteral("qrTypeWallet"),
                      MaterialIcon::glyph(MaterialIcon::accountBalanceWallet));

    // The social kinds: id and title key; the icon is the kind's brand mark.
    static const std::pair<const char*, const char*> socialKinds[] = {
        {"whatsapp", "qrTypeWhatsapp"},
        {"telegram", "qrTypeTelegram"},
        {"instagram", "qrTypeInstagram"},
        {"facebook", "qrTypeFacebook"},
        {"snapchat", "qrTypeSnapchat"},
        {"tiktok", "qrTypeTiktok"},
        {"x", "qrTypeX"},
        {"youtube", "qrTypeYoutube"},
        {"linkedin", "qrTypeLinkedin"},
        {"pinterest", "qrTypePinterest"},
        {"spotify", "qrTypeSpotify"},
        {"reddit", "qrTypeReddit"},
        {"discord", "qrTypeDiscord"},
        {"twitch", "qrTypeTwitch"},
        {"threads", "qrTypeThreads"},
        {"paypal", "qrTypePaypal"},
        {"github", "qrTypeGithub"},
        {"soundcloud", "qrTypeSoundcloud"},
        {"vimeo", "qrTypeVimeo"},
        {"behance", "qrTypeBehance"},
        {"dribbble", "qrTypeDribbble"},
        {"medium", "qrTypeMedium"},
        {"tumblr", "qrTypeTumblr"},
        {"line", "qrTypeLine"},
        {"signal", "qrTypeSignal"},
    };
    for (const auto& [kind, titleKey] : socialKinds) {
        // The id is converted once and serves both as the kind and as the key of its brand mark,
        // so a kind without a mark falls back to the apps glyph.
        const QString id = QString::fromLatin1(kind);
        types << social(id, QString::fromLatin1(titleKey), brand(id));
    }
    // The generic app link comes last and takes the apps glyph directly instead of going through a
    // brand lookup.
    types << social(QStringLiteral("app"), QStringLiteral("qrTypeAppLink"), MaterialIcon::glyph(MaterialIcon::apps));
    return types;
}
