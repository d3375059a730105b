/*
 * Classifies a decoded text into a QRResultType and splits it into labelled fields for display.
 * parse trims the text, lowercases a copy for matching, and tests rules in a fixed order: wallet
 * prefixes, then substrings of known services, then scheme prefixes, then web links, with plain
 * text last. The first matching rule wins, so an earlier needle shadows any later one that would
 * also match. LooseUri gives the helpers a scheme, host, path and query without failing, and most
 * helpers fall back to a single Link field when they extract nothing.
 */
#include "qr/read/qr_result_parser.h"

#include <QRegularExpression>

#include "qr/payload/contact_payload.h"
#include "qr/payload/event_payload.h"
#include "qr/payload/link_payloads.h"
#include "qr/payload/uri_component.h"
#include "qr/payload/wallet_schemes.h"
#include "qr/payload/wifi_payload.h"

namespace {

using UriComponent::decodeOrKeep;

// A URI read without failing: the generic syntax split into its parts. A text
// that is no URI simply has an empty scheme and host, and its whole text as path.
struct LooseUri {
    QString scheme;
    QString host;
    QString path;
    QString query;

    static LooseUri read(const QString& text)
    {
        // Groups: 1 is the scheme before the first colon, 2 the authority after "//", 3 the path
        // up to "?" or "#", 4 the query up to "#"; the fragment is matched and dropped. Every part
        // is optional, so a plain word lands whole in the path.
        static const QRegularExpression re(
            QStringLiteral("^(?:([A-Za-z][A-Za-z0-9+.\\-]*):)?(?://([^/?#]*))?([^?#]*)(?:\\?([^#]*))?(?:#.*)?$"),
            QRegularExpression::DotMatchesEverythingOption);
        LooseUri uri;
        const QRegularExpressionMatch m = re.match(text);
        if (!m.hasMatch())
            return uri;
        uri.scheme = m.captured(1).toLower();
        QString authority = m.captured(2);
        // The last '@' ends the user info, so an '@' inside the user info does not reach the host.
        const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
        if (at >= 0)
            authority = authority.mid(at + 1);
        // A bracketed IPv6 literal keeps its brackets and inner colons and only what follows ']'
        // is cut; without a closing bracket the authority stays whole. Otherwise the last colon
        // starts the port: "host:8080" becomes "host".
        if (authority.startsWith(QLatin1Char('['))) {
            const qsizetype close = authority.indexOf(QLatin1Char(']'));
            authority = close > 0 ? authority.left(close + 1) : authority;
        } else {
            const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
            if (colon >= 0)
                authority = authority.left(colon);
        }
        uri.host = decodeOrKeep(authority).toLower();
        uri.path = m.captured(3);
        uri.query = m.captured(4);
        return uri;
    }

    // Decoded path segments; a leading "/" adds no empty first segment.
    QStringList pathSegments() const
    {
        if (path.isEmpty())
            return {};
        QString p = path;
        if (p.startsWith(QLatin1Char('/')))
            p.remove(0, 1);
        // Empty segments stay: "/a//b/" splits into "a", "", "b", ""; nonEmptyPathSegments drops
        // them.
        QStringList segments = p.split(QLatin1Char('/'));
        for (QString& s : segments)
            s = decodeOrKeep(s);
        return segments;
    }

    QStringList nonEmptyPathSegments() const
    {
        QStringList out;
        for (const QString& s : pathSegments())
            if (!s.isEmpty())
                out << s;
        return out;
    }

    // Form-style query parameter ("+" is a blank); the last occurrence wins.
    QString queryParameter(const QString& key) const { return UriComponent::queryParameter(query, key); }
};

// Keeps only ASCII digits and '+': "+1 (555) 010-0000" becomes "+15550100000".
QString digitsAndPlus(const QString& s)
{
    QString out;
    for (QChar c : s)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+'))
            out += c;
    return out;
}

// Plain substring test, so needles must be lowercase to match the lowered text, and a needle also
// matches inside a longer host or path.
bool containsAny(const QString& lower, std::initializer_list<const char*> needles)
{
    for (const char* n : needles)
        if (lower.contains(QLatin1String(n)))
            return true;
    return false;
}

// Empty values add no field, so a result may end with an empty field list.
void addIfNonEmpty(QList<QRField>& fields, const char* label, const QString& value)
{
    if (!value.isEmpty())
        fields.append({QString::fromLatin1(label), value});
}

QRResult make(QRResultType type, QList<QRField> fields, const QString& raw)
{
    return QRResult{type, std::move(fields), raw};
}

QList<QRField> linkField(const QString& t) { return {{QStringLiteral("Link"), t}}; }

// Only snapchat, tiktok, youtube and T::x look for a name; every other type falls to the Link
// field. Snapchat wants "add/<name>", tiktok and youtube a first segment "@name", T::x either
// "@name" or a lone segment outside its reserved list; a path "jane/status/1" has three segments
// and stays a Link.
QList<QRField> userLink(const QString& t, QRResultType type)
{
    const QStringList seg = LooseUri::read(t).nonEmptyPathSegments();
    QString name;
    if (!seg.isEmpty()) {
        const QString& first = seg.first();
        switch (type) {
        case QRResultType::snapchat:
            if (first.toLower() == QLatin1String("add") && seg.size() >= 2)
                name = seg.at(1);
            break;
        case QRResultType::tiktok:
        case QRResultType::youtube:
            if (first.startsWith(QLatin1Char('@')))
                name = first.mid(1);
            break;
        case QRResultType::x: {
            static const QStringList reserved = {
                QStringLiteral("i"),       QStringLiteral("home"),  QStringLiteral("search"), QStringLiteral("intent"),
                QStringLiteral("hashtag"), QStringLiteral("share"), QStringLiteral("explore")};
            if (first.startsWith(QLatin1Char('@')))
                name = first.mid(1);
            else if (seg.size() == 1 && !reserved.contains(first.toLower()))
                name = first;
            break;
        }
        default:
            break;
        }
    }
    if (!name.isEmpty())
        return {{QStringLiteral("Name"), QLatin1Char('@') + name}};
    return linkField(t);
}

// True when the text, read as a link, has X's host or one of its sub-domains.
bool isXHost(const QString& lower)
{
    const QString link = UrlPayload::hasWebScheme(lower) ? lower : QStringLiteral("https://") + lower;
    const QString host = LooseUri::read(link).host;
    return host == QLatin1String("x.com") || host.endsWith(QLatin1String(".x.com"));
}

QList<QRField> whatsapp(const QString& t)
{
    const LooseUri uri = LooseUri::read(t);
    // The phone parameter wins; a wa.me path's first segment is the fallback. A path "15550100000"
    // with query "text=Hi" gives Phone "15550100000" and Message "Hi"; a text with neither gives
    // the Link.
    QString number = uri.queryParameter(QStringLiteral("phone"));
    if (number.isEmpty() && uri.host.contains(QLatin1String("wa.me"))) {
        const QStringList seg = uri.pathSegments();
        if (!seg.isEmpty())
            number = seg.first();
    }
    const QString phone = digitsAndPlus(number);
    const QString message = uri.queryParameter(QStringLiteral("text"));
    QList<QRField> fields;
    addIfNonEmpty(fields, "Phone", phone);
    addIfNonEmpty(fields, "Message", message);
    if (fields.isEmpty())
        return linkField(t);
    return fields;
}

QList<QRField> whatsappShop(const QString& t)
{
    const QStringList seg = LooseUri::read(t).pathSegments();
    QString phone;
    QString product;
    // Stops at the first "c" or "p" segment: "c" is followed by the phone, "p" by the product and
    // then the phone; a "p" with fewer than two following segments leaves both empty.
    for (qsizetype i = 0; i < seg.size(); ++i) {
        if (seg.at(i) == QLatin1String("c")) {
            if (i + 1 < seg.size())
                phone = seg.at(i + 1);
            break;
        }
        if (seg.at(i) == QLatin1String("p")) {
            if (i + 2 < seg.size()) {
                product = seg.at(i + 1);
                phone = seg.at(i + 2);
            }
            break;
        }
    }
    phone = digitsAndPlus(phone);
    QList<QRField> fields;
    addIfNonEmpty(fields, "Phone", phone);
    addIfNonEmpty(fields, "Product", product);
    // The Link is added only when no phone survives, so a Product field can stand beside it.
    if (phone.isEmpty())
        fields.append({QStringLiteral("Link"), t});
    return fields;
}

QList<QRField> telegram(const QString& t)
{
    const LooseUri uri = LooseUri::read(t);
    // The domain parameter comes first, then the first path segment; any non-empty value is shown
    // with '@' in front.
    QString name = uri.queryParameter(QStringLiteral("domain"));
    if (name.isEmpty()) {
        const QStringList seg = uri.pathSegments();
        if (!seg.isEmpty())
            name = seg.first();
    }
    if (!name.isEmpty())
        return {{QStringLiteral("Name"), QLatin1Char('@') + name}};
    return linkField(t);
}

QList<QRField> instagram(const QString& t)
{
    const QStringList seg = LooseUri::read(t).pathSegments();
    // The first path segment is taken as the name whatever it holds; an empty path gives the Link.
    const QString name = seg.isEmpty() ? QString() : seg.first();
    if (!name.isEmpty())
        return {{QStringLiteral("Name"), QLatin1Char('@') + name}};
    return linkField(t);
}

QList<QRField> mapsUrl(const QString& t)
{
    // Two forms, tried in order: "@lat,lng" anywhere in the text, then a q, ll, center or
    // destination parameter. Both numbers need a decimal point, so "@1,2" finds nothing while
    // "@1.5,-2.25" gives Latitude "1.5" and Longitude "-2.25".
    static const QRegularExpression at(QStringLiteral("@(-?\\d+\\.\\d+),(-?\\d+\\.\\d+)"));
    static const QRegularExpression param(
        QStringLiteral("[?&](?:q|ll|center|destination)=(-?\\d+\\.\\d+),(-?\\d+\\.\\d+)"));
    QRegularExpressionMatch m = at.match(t);
    if (!m.hasMatch())
        m = param.match(t);
    QList<QRField> fields;
    if (m.hasMatch()) {
        addIfNonEmpty(fields, "Latitude", m.captured(1));
        addIfNonEmpty(fields, "Longitude", m.captured(2));
    }
    // The URL field comes last, with or without coordinates.
    fields.append({QStringLiteral("URL"), t});
    return fields;
}

// Reads a compact calendar stamp: a trailing 'Z' and every 'T' are removed, then
// "YYYYMMDDThhmmssZ" becomes "YYYY-MM-DD  hh:mm", dropping seconds. Fewer than 8 characters return
// the input unchanged; 8 to 11 give the date with an all-day label.
QString formatDateTime(const QString& v)
{
    QString s = v;
    if (s.endsWith(QLatin1Char('Z')))
        s.chop(1);
    s.remove(QLatin1Char('T'));
    if (s.size() < 8)
        return v;
    const QString date = s.mid(0, 4) + QLatin1Char('-') + s.mid(4, 2) + QLatin1Char('-') + s.mid(6, 2);
    if (s.size() < 12)
        return date + QStringLiteral(" (طوال اليوم)");
    return date + QStringLiteral("  ") + s.mid(8, 2) + QLatin1Char(':') + s.mid(10, 2);
}

QList<QRField> smsFields(const QString& t)
{
    const SmsFields sms = SmsPayload::read(t);
    QList<QRField> fields;
    addIfNonEmpty(fields, "Phone", sms.phone);
    addIfNonEmpty(fields, "Message", sms.message);
    return fields;
}

QList<QRField> wifiFields(const QString& t)
{
    const WifiNetwork net = WifiPayload::read(t);
    QList<QRField> fields;
    addIfNonEmpty(fields, "SSID", net.ssid);
    addIfNonEmpty(fields, "Password", net.password);
    addIfNonEmpty(fields, "Security", net.security);
    if (net.hidden)
        fields.append({QStringLiteral("Hidden"), QStringLiteral("Yes")});
    return fields;
}

QList<QRField> contactFields(const QString& t)
{
    const ContactCard card = ContactPayload::read(t);
    QList<QRField> fields;
    // When formattedName holds a value, even an empty one, the structured name is not used.
    addIfNonEmpty(fields, "Name", card.formattedName ? *card.formattedName : card.structuredName.value_or(QString()));
    addIfNonEmpty(fields, "Phone", card.phone);
    addIfNonEmpty(fields, "Email", card.email);
    addIfNonEmpty(fields, "Organization", card.organization);
    addIfNonEmpty(fields, "Title", card.title);
    addIfNonEmpty(fields, "Website", card.website);
    // The address components without the empty ones, joined by ", ".
    QStringList address;
    for (const QString& part : card.address)
        if (!part.trimmed().isEmpty())
            address << part.trimmed();
    addIfNonEmpty(fields, "Address", address.join(QStringLiteral(", ")));
    return fields;
}

QList<QRField> eventFields(const QString& t)
{
    const EventEntry event = EventPayload::read(t);
    QList<QRField> fields;
    addIfNonEmpty(fields, "Title", event.summary);
    if (!event.start.isEmpty())
        fields.append({QStringLiteral("Start"), formatDateTime(event.start)});
    if (!event.end.isEmpty())
        fields.append({QStringLiteral("End"), formatDateTime(event.end)});
    addIfNonEmpty(fields, "Location", event.location);
    addIfNonEmpty(fields, "Description", event.description);
    return fields;
}

QList<QRField> geoFields(const QString& t)
{
    const GeoFields geo = GeoPayload::read(t);
    QList<QRField> fields;
    addIfNonEmpty(fields, "Name", geo.name);
    addIfNonEmpty(fields, "Latitude", geo.latitude);
    addIfNonEmpty(fields, "Longitude", geo.longitude);
    return fields;
}

QList<QRField> emailFields(const QString& t)
{
    const MailtoFields mail = MailtoPayload::read(t);
    QList<QRField> fields;
    addIfNonEmpty(fields, "Email", mail.address);
    addIfNonEmpty(fields, "Subject", mail.subject);
    addIfNonEmpty(fields, "Body", mail.body);
    return fields;
}

QList<QRField> walletFields(const QString& t, const QString& prefix)
{
    // The address is the text after the prefix up to '?', cut from the trimmed text so its case is
    // kept, while the prefix was matched on the lowered copy. With prefix "coin:",
    // "COIN:Ab1?amount=2" gives coin "coin", address "Ab1", amount "2".
    QString address = t.mid(prefix.size());
    const qsizetype q = address.indexOf(QLatin1Char('?'));
    if (q >= 0)
        address = address.left(q);
    QList<QRField> fields;
    fields.append({QStringLiteral("coin"), prefix.left(prefix.size() - 1)});
    fields.append({QStringLiteral("address"), address});
    addIfNonEmpty(fields, "amount", LooseUri::read(t).queryParameter(QStringLiteral("amount")));
    return fields;
}

} // namespace

QRResult QRResultParser::parse(const QString& text)
{
    using T = QRResultType;
    // t keeps the case for field values and the case-sensitive prefixes below; l serves the
    // needles and the lowercase prefixes.
    const QString t = text.trimmed();
    const QString l = t.toLower();

    // Wallet URIs are tested first, before any service needle can match inside them.
    for (const QString& prefix : walletUriPrefixes())
        if (l.startsWith(prefix))
            return make(T::wallet, walletFields(t, prefix), t);

    if (containsAny(l, {"search.google.com/local/writereview", "g.page/r/"}))
        return make(T::googleReview, userLink(t, T::googleReview), t);
    // Tested before the general WhatsApp rule, whose "wa.me/" needle also matches these links.
    if (containsAny(l, {"wa.me/c/", "wa.me/p/"}))
        return make(T::whatsappShop, whatsappShop(t), t);
    if (l.startsWith(QLatin1String("whatsapp:")) || containsAny(l, {"wa.me/", "api.whatsapp.com", "chat.whatsapp.com"}))
        return make(T::whatsapp, whatsapp(t), t);
    if (l.startsWith(QLatin1String("tg:")) || containsAny(l, {"t.me/", "telegram.me/"}))
        return make(T::telegram, telegram(t), t);
    if (l.startsWith(QLatin1String("instagram:")) || containsAny(l, {"instagram.com", "instagr.am"}))
        return make(T::instagram, instagram(t), t);
    if (l.startsWith(QLatin1String("fb:")) || containsAny(l, {"facebook.com", "fb.me/", "fb.watch"}))
        return make(T::facebook, linkField(t), t);

    struct ServiceRule {
        T type;
        std::initializer_list<const char*> needles;
    };
    // The first match wins across these tables and the checks between them, so their order decides
    // the type of a text that names several services.
    static const ServiceRule early[] = {
        {T::snapchat, {"snapchat.com"}},
        {T::tiktok, {"tiktok.com"}},
    };
    for (const ServiceRule& r : early)
        if (containsAny(l, r.needles))
            return make(r.type, userLink(t, r.type), t);
    // twitter.com is a substring test; the x.com host needs isXHost, as that short needle would
    // match many other hosts.
    if (l.contains(QLatin1String("twitter.com")) || isXHost(l))
        return make(T::x, userLink(t, T::x), t);
    if (containsAny(l, {"youtube.com", "youtu.be"}))
        return make(T::youtube, userLink(t, T::youtube), t);
    if (containsAny(l, {"linkedin.com"}))
        return make(T::linkedin, userLink(t, T::linkedin), t);
    if (containsAny(l, {"pinterest.com", "pin.it/"}))
        return make(T::pinterest, userLink(t, T::pinterest), t);
    if (l.contains(QLatin1String("spotify.com")) || l.startsWith(QLatin1String("spotify:")))
        return make(T::spotify, userLink(t, T::spotify), t);
    static const ServiceRule later[] = {
        {T::reddit, {"reddit.com", "redd.it/"}},
        {T::discord, {"discord.gg/", "discord.com", "discordapp.com"}},
        {T::twitch, {"twitch.tv"}},
        {T::threads, {"threads.net", "threads.com"}},
        {T::paypal, {"paypal.me/", "paypal.com"}},
        {T::github, {"github.com", "github.io"}},
        {T::soundcloud, {"soundcloud.com", "snd.sc/"}},
        {T::vimeo, {"vimeo.com"}},
        {T::behance, {"behance.net"}},
        {T::dribbble, {"dribbble.com"}},
        {T::medium, {"medium.com"}},
        {T::tumblr, {"tumblr.com"}},
        {T::line, {"line.me/"}},
    };
    for (const ServiceRule& r : later)
        if (containsAny(l, r.needles))
            return make(r.type, userLink(t, r.type), t);
    if (l.contains(QLatin1String("signal.me/")) || l.startsWith(QLatin1String("sgnl://")))
        return make(T::signal, userLink(t, T::signal), t);
    if (l.startsWith(QLatin1String("market:"))
        || containsAny(l, {"play.google.com/store/apps", "apps.apple.com", "itunes.apple.com"}))
        return make(T::app, linkField(t), t);
    // Tested before the web-link fallback so that map links get their coordinates extracted.
    if (containsAny(l, {"google.com/maps", "maps.google.", "goo.gl/maps", "maps.app.goo.gl"}))
        return make(T::location, mapsUrl(t), t);

    // From here prefixes are matched on t, so case counts: "MAILTO:" and "wifi:" do not take these
    // branches.
    if (t.startsWith(QLatin1String("mailto:")))
        return make(T::email, emailFields(t), t);
    if (t.startsWith(QLatin1String("tel:"))) {
        return make(T::phone, {{QStringLiteral("Phone"), TelPayload::read(t)}}, t);
    }
    if (t.startsWith(QLatin1String("sms:")) || t.startsWith(QLatin1String("smsto:")))
        return make(T::sms, smsFields(t), t);
    if (t.startsWith(QLatin1String("WIFI:")))
        return make(T::wifi, wifiFields(t), t);
    if (t.startsWith(QLatin1String("BEGIN:VCARD")))
        return make(T::contact, contactFields(t), t);
    if (t.startsWith(QLatin1String("BEGIN:VCALENDAR")) || t.startsWith(QLatin1String("BEGIN:VEVENT")))
        return make(T::event, eventFields(t), t);
    if (t.startsWith(QLatin1String("geo:")))
        return make(T::location, geoFields(t), t);
    if (UrlPayload::hasWebScheme(t) || l.startsWith(QLatin1String("www.")))
        return make(T::url, {{QStringLiteral("URL"), t}}, t);
    return make(T::text, {{QStringLiteral("Text"), t}}, t);
}
