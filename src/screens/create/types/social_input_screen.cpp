/*
 * Turns the text typed for a social, messaging or app-link kind into its link, checks that text,
 * and hosts the one input screen those kinds share. A kind id is looked up in a fixed table of
 * localization keys and link prefixes, and every id outside the table falls back to the app kind.
 * The screen feeds SocialPayload::build and SocialPayload::check from its main field, and for
 * "whatsapp" also from a message field. Its fields exist only after initializeScreen, and its card
 * only after buildInputContent.
 */
#include "screens/create/types/social_input_screen.h"

#include <QRegularExpression>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/brand_icons.h"
#include "core/material_icon.h"
#include "qr/payload/link_payloads.h"
#include "qr/payload/uri_component.h"
#include "screens/create/types/input_card.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/unified_qr_text_field.h"

namespace {

// One row of the kind table: the id the screen is given, the localization keys of its title, field
// label and hint, and the text put before the handle.
struct SocialKind {
    const char* id;
    const char* title;
    const char* label;
    const char* hint;
    const char* prefix; // link up to the handle
};

// Hosts of the outside services and the path each kind puts before the handle.
const SocialKind kKinds[] = {
    {"whatsapp", "qrTypeWhatsapp", "waNumberLabel", "waNumberHint", "https://wa.me/"},
    {"telegram", "qrTypeTelegram", "tgUserLabel", "tgUserHint", "https://t.me/"},
    {"instagram", "qrTypeInstagram", "igUserLabel", "igUserHint", "https://instagram.com/"},
    {"facebook", "qrTypeFacebook", "fbUserLabel", "fbUserHint", "https://facebook.com/"},
    {"snapchat", "qrTypeSnapchat", "scUserLabel", "scUserHint", "https://www.snapchat.com/add/"},
    {"tiktok", "qrTypeTiktok", "ttUserLabel", "ttUserHint", "https://www.tiktok.com/@"},
    {"x", "qrTypeX", "xUserLabel", "xUserHint", "https://x.com/"},
    {"youtube", "qrTypeYoutube", "ytUserLabel", "ytUserHint", "https://www.youtube.com/@"},
    {"linkedin", "qrTypeLinkedin", "linkedinUserLabel", "linkedinUserHint", "https://www.linkedin.com/in/"},
    {"pinterest", "qrTypePinterest", "pinterestUserLabel", "pinterestUserHint", "https://www.pinterest.com/"},
    {"spotify", "qrTypeSpotify", "spotifyUserLabel", "spotifyUserHint", "https://open.spotify.com/user/"},
    {"reddit", "qrTypeReddit", "redditUserLabel", "redditUserHint", "https://www.reddit.com/"},
    {"discord", "qrTypeDiscord", "discordUserLabel", "discordUserHint", "https://discord.gg/"},
    {"twitch", "qrTypeTwitch", "twitchUserLabel", "twitchUserHint", "https://www.twitch.tv/"},
    {"threads", "qrTypeThreads", "threadsUserLabel", "threadsUserHint", "https://www.threads.net/@"},
    {"paypal", "qrTypePaypal", "paypalUserLabel", "paypalUserHint", "https://paypal.me/"},
    {"github", "qrTypeGithub", "githubUserLabel", "githubUserHint", "https://github.com/"},
    {"soundcloud", "qrTypeSoundcloud", "soundcloudUserLabel", "soundcloudUserHint", "https://soundcloud.com/"},
    {"vimeo", "qrTypeVimeo", "vimeoUserLabel", "vimeoUserHint", "https://vimeo.com/"},
    {"behance", "qrTypeBehance", "behanceUserLabel", "behanceUserHint", "https://www.behance.net/"},
    {"dribbble", "qrTypeDribbble", "dribbbleUserLabel", "dribbbleUserHint", "https://dribbble.com/"},
    {"medium", "qrTypeMedium", "mediumUserLabel", "mediumUserHint", "https://medium.com/@"},
    {"tumblr", "qrTypeTumblr", "tumblrUserLabel", "tumblrUserHint", "https://"},
    {"line", "qrTypeLine", "lineUserLabel", "lineUserHint", "https://line.me/ti/p/~"},
    {"signal", "qrTypeSignal", "signalUserLabel", "signalUserHint", "https://signal.me/#p/"},
};

const SocialKind kApp = {"app", "qrTypeAppLink", "appLinkLabel", "appLinkHint", ""};

// Scans the table for an exact, case-sensitive match on the id. Any miss, "app" included, returns
// the kApp object itself, and isKnownKind relies on this by comparing addresses.
const SocialKind& find(const QString& kind)
{
    for (const SocialKind& k : kKinds)
        if (kind == QLatin1String(k.id))
            return k;
    return kApp;
}

// Keeps only ASCII digits, plus the plus sign when plus is set, in their original order. For
// example, "+1 (555) 010" gives "1555010" without plus and "+1555010" with it.
QString keep(const QString& text, bool plus)
{
    QString out;
    for (const QChar c : text)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (plus && c == QLatin1Char('+')))
            out += c;
    return out;
}

} // namespace

// --- payload ---------------------------------------------------------------

SocialPayload::Keys SocialPayload::keysOf(const QString& kind)
{
    const SocialKind& k = find(kind);
    return Keys{QString::fromLatin1(k.title), QString::fromLatin1(k.label), QString::fromLatin1(k.hint)};
}

bool SocialPayload::isKnownKind(const QString& kind) { return &find(kind) != &kApp; }

QString SocialPayload::build(const QString& kind, const QString& value, const QString& message)
{
    const QString t = value.trimmed();
    const SocialKind& k = find(kind);
    const QString id = QString::fromLatin1(k.id);
    const QString prefix = QString::fromLatin1(k.prefix);

    // The whatsapp kind does not accept web links: only the value's digits follow the prefix. A
    // trimmed, non-empty message is URI-component encoded after "?text=". For example, "+1 555"
    // with "hi there" gives the prefix, then "1555", then the encoded message.
    if (id == QLatin1String("whatsapp")) {
        QString out = prefix + keep(t, false);
        const QString m = message.trimmed();
        if (!m.isEmpty())
            out += QStringLiteral("?text=") + UriComponent::encode(m);
        return out;
    }
    // A web link is kept as typed. Otherwise the digits and plus signs follow the prefix, and a
    // value with neither is returned trimmed but otherwise unchanged.
    if (id == QLatin1String("signal")) {
        if (UrlPayload::hasWebScheme(t))
            return t;
        const QString n = keep(t, true);
        return n.isEmpty() ? t : prefix + n;
    }
    // The app kind keeps a web link as it is. An all-digit id, with or without a leading "id" in
    // any letter case, goes to the App Store prefix with exactly one "id": "123" gives "id123" and
    // "ID123" stays "ID123". Anything else goes to the Play Store query as a package name.
    if (id == QLatin1String("app")) {
        if (UrlPayload::hasWebScheme(t))
            return t;
        static const QRegularExpression kAppStoreId(QStringLiteral("^(id)?[0-9]+$"),
                                                    QRegularExpression::CaseInsensitiveOption);
        if (kAppStoreId.match(t).hasMatch()) {
            const bool hasId = t.startsWith(QLatin1String("id"), Qt::CaseInsensitive);
            return QStringLiteral("https://apps.apple.com/app/") + (hasId ? t : QStringLiteral("id") + t);
        }
        return QStringLiteral("https://play.google.com/store/apps/details?id=") + t;
    }
    // Every remaining kind keeps a typed web link whole. Otherwise one leading "@" is dropped, so
    // prefixes that already end in "@" do not get it twice.
    if (UrlPayload::hasWebScheme(t))
        return t;
    const QString h = t.startsWith(QLatin1Char('@')) ? t.mid(1) : t;
    // The handle becomes the first label of the host: the scheme prefix, then the handle, then
    // ".tumblr.com".
    if (id == QLatin1String("tumblr"))
        return prefix + h + QStringLiteral(".tumblr.com");
    // A handle that already names a board or a user, such as "r/qt" or "u/bob", goes straight
    // after the prefix; a bare "bob" becomes "user/bob".
    if (id == QLatin1String("reddit")) {
        const bool direct = h.startsWith(QLatin1String("r/")) || h.startsWith(QLatin1String("u/"));
        return prefix + (direct ? h : QStringLiteral("user/") + h);
    }
    return prefix + h;
}

QString SocialPayload::check(const QString& kind, const QString& value)
{
    // An empty or all-white-space value is refused for every kind, before any kind-specific rule
    // runs.
    if (value.trimmed().isEmpty())
        return QStringLiteral("fieldRequired");
    // For signal, a value passes only as a web link, an "sgnl:" text, or a text holding at least
    // one digit, so a bare username is refused.
    if (kind == QLatin1String("signal")) {
        const QString t = value.trimmed();
        static const QRegularExpression kDigit(QStringLiteral("[0-9]"));
        if (!UrlPayload::hasWebScheme(t) && !t.startsWith(QLatin1String("sgnl:")) && !kDigit.match(t).hasMatch())
            return QStringLiteral("signalNeedsNumber");
    }
    // A chat link is built from the number's digits; without any it would open nothing.
    if (kind == QLatin1String("whatsapp") && keep(value, false).isEmpty())
        return QStringLiteral("phoneInvalid");
    return QString();
}

// --- screen ----------------------------------------------------------------

SocialQRInputScreen::SocialQRInputScreen(QString kind, QRInputScreenArgs args, QWidget* parent)
    : BaseQRInputScreen(std::move(args), parent)
    , m_kind(std::move(kind))
{
}

void SocialQRInputScreen::initializeScreen()
{
    const SocialPayload::Keys keys = SocialPayload::keysOf(m_kind);
    const bool whatsapp = m_kind == QLatin1String("whatsapp");
    UnifiedQRTextField::Options value;
    value.label = loc(keys.label);
    value.hint = loc(keys.hint);
    // The brand glyph is used only for a kind in the table that has one; its own font family wins,
    // otherwise the shared brand font is used. Every other kind gets the generic apps icon.
    if (const std::optional<IconGlyph> glyph = BrandIcons::byKind(m_kind);
        glyph && SocialPayload::isKnownKind(m_kind)) {
        value.icon = glyph->codePoint;
        value.iconFontFamily = glyph->fontFamily.isEmpty() ? BrandIcons::fontFamily() : glyph->fontFamily;
    } else {
        value.icon = MaterialIcon::apps;
    }
    value.keyboardType = whatsapp ? Qt::ImhDialableCharactersOnly : Qt::ImhNone;
    // Both fields share one length cap, 300 or 500 in smart mode. The message field is built for
    // every kind but shown only for whatsapp.
    value.maxLength = valueMaxLength(smartMode());
    value.isRequired = true;
    m_value = new UnifiedQRTextField(value);
    m_value->setObjectName(QStringLiteral("valueField"));

    UnifiedQRTextField::Options message;
    message.label = loc(QStringLiteral("waMessageLabel"));
    message.hint = loc(QStringLiteral("waMessageHint"));
    message.icon = MaterialIcon::message;
    message.maxLength = valueMaxLength(smartMode());
    m_message = new UnifiedQRTextField(message);
    m_message->setObjectName(QStringLiteral("messageField"));

    // Prefilled data is read from the "value" and "message" keys, and a missing or null key leaves
    // its field empty. This runs before the signals are connected, so prefilling does not call
    // rebuild.
    if (initialData()) {
        auto text = [this](const char* key) {
            const QVariant v = initialData()->value(QString::fromLatin1(key));
            return v.isNull() ? QString() : v.toString();
        };
        m_value->setText(text("value"));
        m_message->setText(text("message"));
    }
    connect(m_value, &UnifiedQRTextField::textChanged, this, [this] { rebuild(); });
    connect(m_message, &UnifiedQRTextField::textChanged, this, [this] { rebuild(); });
}

// Any error key from check is localized and shown in a snack bar. The input passes only when check
// returns an empty key.
bool SocialQRInputScreen::validateInput()
{
    const QString key = SocialPayload::check(m_kind, m_value->text());
    if (key.isEmpty())
        return true;
    CustomSnackBar::showError(this, loc(key));
    return false;
}

QString SocialQRInputScreen::getFormattedData() const
{
    // Guards against calls made before initializeScreen has created the fields. m_message is
    // created in the same call as m_value, so this one check covers both.
    if (!m_value)
        return QString();
    return SocialPayload::build(m_kind, m_value->text(), m_message->text());
}

QString SocialQRInputScreen::getTypeTitle() const { return loc(SocialPayload::keysOf(m_kind).title); }

QList<UnifiedQRTextField*> SocialQRInputScreen::clearableControllers() const { return {m_value, m_message}; }

QWidget* SocialQRInputScreen::buildInputContent(QWidget*, const ThemeData& theme)
{
    // The card and its three children are created on the first call only; later calls just restyle
    // them and reset the description.
    if (!m_card) {
        m_card = new InputCard();
        m_description = new InputInfoBox();
        m_card->column()->addWidget(m_value);
        m_card->column()->addWidget(m_message);
        m_card->column()->addWidget(m_description);
    }
    m_card->applyTheme(theme);
    m_message->setVisible(m_kind == QLatin1String("whatsapp"));
    // The description key is the title key with "Desc" appended, for example "qrTypeTelegramDesc";
    // the app kind uses "qrTypeAppLinkDesc".
    m_description->set(theme, loc(SocialPayload::keysOf(m_kind).title + QStringLiteral("Desc")));
    return m_card;
}
