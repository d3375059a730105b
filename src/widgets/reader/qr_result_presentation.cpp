/*
 * Builds the fixed presentation of each result kind and the helpers the card uses to show it. of()
 * gives each kind one of three shapes: own() with a fixed colour, themed() with a theme role and
 * no colour, or service() with a brand name, glyph and colour whose action opens the link.
 * typeLabel and typeColor call of() again on every call and turn its title and colour into what is
 * shown. onColor picks the action label colour from the same themeColor. translateFieldLabel and
 * formatAllFieldsForCopy turn the parsed fields into display text.
 */
#include "widgets/reader/qr_result_presentation.h"

#include <QHash>
#include <QStringList>

#include "core/app_localizations.h"
#include "core/brand_icons.h"
#include "core/material_icon.h"

namespace {

using T = QRResultType;
using Action = QRResultPresentation::Action;
using ThemeColor = QRResultPresentation::ThemeColor;

// Fills a presentation with a fixed colour. The title and action label are localization keys, so
// titleIsKey keeps its default true and themeColor stays none. The colour is ARGB, so 0xFF2196F3
// is fully opaque.
QRResultPresentation own(const char* title, QRgb color, char32_t header, const char* actionLabel, char32_t actionIcon,
                         Action action)
{
    QRResultPresentation p;
    p.title = QString::fromLatin1(title);
    p.color = QColor::fromRgba(color);
    p.headerIcon = MaterialIcon::glyph(header);
    p.actionLabelKey = QString::fromLatin1(actionLabel);
    p.actionIcon = MaterialIcon::glyph(actionIcon);
    p.action = action;
    return p;
}

// Reuses own() with colour 0 and then clears it to an invalid QColor. typeColor and onColor then
// go by the theme role, so the 0 passed in is never shown.
QRResultPresentation themed(const char* title, ThemeColor role, char32_t header, const char* actionLabel,
                            char32_t actionIcon, Action action)
{
    QRResultPresentation p = own(title, 0, header, actionLabel, actionIcon, action);
    p.color = QColor();
    p.themeColor = role;
    return p;
}

// An outside service: its own name as title, its brand glyph and colour, and
// the link opened by the action.
QRResultPresentation service(T type, const char* name)
{
    // The kind's name is the key under which BrandIcons looks up both the mark and the colour.
    const QString kind = qrResultTypeName(type);
    QRResultPresentation p;
    p.title = QString::fromUtf8(name);
    // With titleIsKey false, typeLabel shows the brand name as written instead of translating it.
    p.titleIsKey = false;
    p.color = QColor::fromRgba(BrandIcons::colorOf(kind));
    // A kind without a brand glyph falls back to the plain link icon. The same glyph goes on both
    // the header and the action button.
    const IconGlyph glyph = BrandIcons::byKind(kind).value_or(MaterialIcon::glyph(MaterialIcon::link));
    p.headerIcon = glyph;
    p.actionIcon = glyph;
    p.actionLabelKey = QStringLiteral("qrReaderActionOpen");
    p.action = Action::open;
    return p;
}

} // namespace

QRResultPresentation QRResultPresentation::of(QRResultType type)
{
    switch (type) {
    case T::url:
        return own("qrReaderTypeUrl", 0xFF2196F3, MaterialIcon::link, "qrReaderActionOpen", MaterialIcon::openInBrowser,
                   Action::open);
    case T::email:
        return own("qrReaderTypeEmail", 0xFFFF9800, MaterialIcon::email, "qrReaderActionEmail", MaterialIcon::send,
                   Action::open);
    case T::phone:
        return own("qrReaderTypePhone", 0xFF4CAF50, MaterialIcon::phone, "qrReaderActionCall", MaterialIcon::call,
                   Action::open);
    case T::wifi:
        return own("qrReaderTypeWifi", 0xFF009688, MaterialIcon::wifi, "qrReaderActionWifi", MaterialIcon::wifi,
                   Action::wifi);
    case T::contact:
        return themed("qrReaderTypeContact", ThemeColor::primary, MaterialIcon::contactPage, "qrReaderActionContact",
                      MaterialIcon::personAdd, Action::contact);
    case T::sms:
        return own("qrReaderTypeSms", 0xFF9C27B0, MaterialIcon::sms, "qrReaderActionSms", MaterialIcon::send,
                   Action::open);
    case T::location:
        return own("qrReaderTypeLocation", 0xFFF44336, MaterialIcon::place, "qrReaderActionMap", MaterialIcon::map,
                   Action::location);
    case T::event:
        return own("qrReaderTypeEvent", 0xFF3F51B5, MaterialIcon::event, "qrReaderActionEvent",
                   MaterialIcon::calendarToday, Action::event);
    case T::app:
        return own("qrReaderTypeApp", 0xFF4CAF50, MaterialIcon::apps, "qrReaderActionOpen", MaterialIcon::openInNew,
                   Action::open);
    case T::googleReview:
        return own("qrTypeGoogleReview", 0xFFFFC107, MaterialIcon::star, "qrReaderActionOpen",
                   MaterialIcon::openInBrowser, Action::open);
    // A wallet payload is copied, not opened, so its action label is the copy key.
    case T::wallet:
        return own("qrTypeWallet", 0xFFFF9800, MaterialIcon::accountBalanceWallet, "qrReaderActionCopy",
                   MaterialIcon::contentCopy, Action::copy);
    case T::whatsappShop:
        return own("qrTypeWhatsappShop", 0xFF25D366, MaterialIcon::storefront, "qrReaderActionOpen",
                   MaterialIcon::openInBrowser, Action::open);
    case T::text:
        return themed("qrReaderTypeText", ThemeColor::secondary, MaterialIcon::textFields, "qrReaderActionCopy",
                      MaterialIcon::contentCopy, Action::copy);
    case T::whatsapp:
        return service(type, "WhatsApp");
    case T::telegram:
        return service(type, "Telegram");
    case T::instagram:
        return service(type, "Instagram");
    case T::facebook:
        return service(type, "Facebook");
    case T::snapchat:
        return service(type, "Snapchat");
    case T::tiktok:
        return service(type, "TikTok");
    case T::x:
        return service(type, "X");
    case T::youtube:
        return service(type, "YouTube");
    case T::linkedin:
        return service(type, "LinkedIn");
    case T::pinterest:
        return service(type, "Pinterest");
    case T::spotify:
        return service(type, "Spotify");
    case T::reddit:
        return service(type, "Reddit");
    case T::discord:
        return service(type, "Discord");
    case T::twitch:
        return service(type, "Twitch");
    case T::threads:
        return service(type, "Threads");
    case T::paypal:
        return service(type, "PayPal");
    case T::github:
        return service(type, "GitHub");
    case T::soundcloud:
        return service(type, "SoundCloud");
    case T::vimeo:
        return service(type, "Vimeo");
    case T::behance:
        return service(type, "Behance");
    case T::dribbble:
        return service(type, "Dribbble");
    case T::medium:
        return service(type, "Medium");
    case T::tumblr:
        return service(type, "Tumblr");
    case T::line:
        return service(type, "LINE");
    case T::signal:
        return service(type, "Signal");
    }
    // Reached only for a value the switch does not name, such as an integer cast to the enum. It
    // gets the plain text presentation: the copy action on the secondary theme colour.
    return themed("qrReaderTypeText", ThemeColor::secondary, MaterialIcon::textFields, "qrReaderActionCopy",
                  MaterialIcon::contentCopy, Action::copy);
}

// The title key is translated, and brand names are returned as they are. For example, T::url gives
// the translation of "qrReaderTypeUrl", while T::github gives "GitHub".
QString QRResultPresentation::typeLabel(QRResultType type)
{
    const QRResultPresentation p = of(type);
    return p.titleIsKey ? AppLocalizations::translate(p.title) : p.title;
}

// Resolution goes in order. A theme role wins first (contact uses primary, text uses secondary).
// Then, on a dark theme, any kind BrandIcons has a glyph for takes the dark-theme variant of its
// brand colour. Otherwise the fixed colour of of() is used.
QColor QRResultPresentation::typeColor(QRResultType type, const ThemeData& theme)
{
    const QRResultPresentation p = of(type);
    switch (p.themeColor) {
    case ThemeColor::primary:
        return theme.colorScheme.primary;
    case ThemeColor::secondary:
        return theme.colorScheme.secondary;
    // No role set: the colour comes from the brand check or the fixed colour below.
    case ThemeColor::none:
        break;
    }
    // A service whose brand colour is too dark for a dark theme shows its light mark there.
    if (const QString kind = qrResultTypeName(type); theme.isDark() && BrandIcons::byKind(kind))
        return QColor::fromRgba(BrandIcons::colorOf(kind, true));
    return p.color;
}

QString QRResultPresentation::translateFieldLabel(const QString& label)
{
    // Maps the English labels of parsed fields to localization keys, and "URL" and "Link" share
    // one key. The lookup is exact and case-sensitive, so "url" or "Email " comes back
    // untranslated.
    static const QHash<QString, QString> keys = {
        {QStringLiteral("URL"), QStringLiteral("qrReaderFieldUrl")},
        {QStringLiteral("Link"), QStringLiteral("qrReaderFieldUrl")},
        {QStringLiteral("Email"), QStringLiteral("qrReaderFieldEmail")},
        {QStringLiteral("Subject"), QStringLiteral("qrReaderFieldSubject")},
        {QStringLiteral("Body"), QStringLiteral("qrReaderFieldBody")},
        {QStringLiteral("Phone"), QStringLiteral("qrReaderFieldPhone")},
        {QStringLiteral("Message"), QStringLiteral("qrReaderFieldMessage")},
        {QStringLiteral("SSID"), QStringLiteral("qrReaderFieldSsid")},
        {QStringLiteral("Password"), QStringLiteral("qrReaderFieldPassword")},
        {QStringLiteral("Security"), QStringLiteral("qrReaderFieldSecurity")},
        {QStringLiteral("Hidden"), QStringLiteral("qrReaderFieldHidden")},
        {QStringLiteral("Name"), QStringLiteral("qrReaderFieldName")},
        {QStringLiteral("Organization"), QStringLiteral("qrReaderFieldOrganization")},
        {QStringLiteral("Title"), QStringLiteral("qrReaderFieldTitle")},
        {QStringLiteral("Website"), QStringLiteral("qrReaderFieldWebsite")},
        {QStringLiteral("Address"), QStringLiteral("qrReaderFieldAddress")},
        {QStringLiteral("Latitude"), QStringLiteral("qrReaderFieldLatitude")},
        {QStringLiteral("Longitude"), QStringLiteral("qrReaderFieldLongitude")},
        {QStringLiteral("Start"), QStringLiteral("qrReaderFieldStart")},
        {QStringLiteral("End"), QStringLiteral("qrReaderFieldEnd")},
        {QStringLiteral("Location"), QStringLiteral("qrReaderFieldLocation")},
        {QStringLiteral("Description"), QStringLiteral("qrReaderFieldDescription")},
        {QStringLiteral("Text"), QStringLiteral("qrReaderFieldText")},
    };
    const auto it = keys.constFind(label);
    return it == keys.constEnd() ? label : AppLocalizations::translate(*it);
}

// Empty values are skipped and lines join without a trailing newline. For example, SSID "Home",
// Password "" and Security "WPA" give two lines: the translated SSID label with ": Home", then the
// translated Security label with ": WPA". A result with no non-empty field gives an empty string.
QString QRResultPresentation::formatAllFieldsForCopy(const QRResult& result)
{
    QStringList lines;
    for (const QRField& f : result.fields) {
        if (!f.value.isEmpty())
            lines << translateFieldLabel(f.label) + QStringLiteral(": ") + f.value;
    }
    return lines.join(QLatin1Char('\n'));
}

// Kinds with a fixed or brand colour have no role and get white. Themed kinds get the scheme's
// matching "on" colour.
QColor QRResultPresentation::onColor(const ColorScheme& cs) const
{
    switch (themeColor) {
    case ThemeColor::primary:
        return cs.onPrimary;
    case ThemeColor::secondary:
        return cs.onSecondary;
    case ThemeColor::none:
        break;
    }
    return Qt::white;
}
