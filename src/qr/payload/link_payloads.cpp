/*
 * Builds and parses the one-line link payloads: web addresses, phone numbers, mail, SMS and map
 * locations. Builders trim their inputs and percent-encode the free texts through UriComponent.
 * Readers strip the scheme when it is present and split the rest at "?" and the query separators.
 * Each reader also accepts text without its scheme and treats all of it as the main field. The
 * schemes share no state.
 */
#include "qr/payload/link_payloads.h"

#include <QRegularExpression>
#include <QStringList>

#include "qr/payload/uri_component.h"

// ---- web links ----------------------------------------------------------------

bool UrlPayload::hasWebScheme(const QString& trimmed)
{
    // The link check accepts a scheme in capitals, so the prefix test must
    // too, or "HTTP://host" would be handed over as "https://HTTP://host".
    return trimmed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || trimmed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QString UrlPayload::format(const QString& text)
{
    const QString trimmed = text.trimmed();
    return hasWebScheme(trimmed) ? trimmed : QStringLiteral("https://") + trimmed;
}

// ---- tel: -----------------------------------------------------------------------

QString TelPayload::stripSeparators(const QString& text)
{
    // Compiled once and shared by every call. For example, "(030) 123-45" loses its brackets,
    // blank and dash and becomes "03012345".
    static const QRegularExpression separators(QStringLiteral("[\\s\\-()]"));
    QString out = text;
    out.remove(separators);
    return out;
}

QString TelPayload::fromTyped(const QString& text)
{
    QString number = stripSeparators(text.trimmed());
    // A number that already starts with "+" keeps its single "+". Tracing " 030 12 " through the
    // code gives "tel:+03012".
    if (!number.startsWith(QLatin1Char('+')))
        number.prepend(QLatin1Char('+'));
    return uri(number);
}

QString TelPayload::uri(const QString& number) { return QStringLiteral("tel:") + number; }

QString TelPayload::read(const QString& text)
{
    // Unlike the mailto reader, the "tel:" prefix match here is case-sensitive.
    return (text.startsWith(QLatin1String("tel:")) ? text.mid(4) : text).trimmed();
}

// ---- mailto: --------------------------------------------------------------------

QString MailtoPayload::build(const QString& address, const QString& subject, const QString& body)
{
    const QString s = subject.trimmed();
    const QString b = body.trimmed();
    QString out = QStringLiteral("mailto:") + address.trimmed();
    QStringList query;
    // The subject comes before the body, and "&" appears only between parts that are present.
    // Subject "Hi there" with an empty body gives "mailto:a@b?subject=Hi%20there".
    if (!s.isEmpty())
        query << QStringLiteral("subject=") + UriComponent::encode(s);
    if (!b.isEmpty())
        query << QStringLiteral("body=") + UriComponent::encode(b);
    if (!query.isEmpty())
        out += QLatin1Char('?') + query.join(QLatin1Char('&'));
    return out;
}

QString MailtoPayload::buildRecord(const QString& address, const std::optional<QString>& subject)
{
    // The address is not trimmed here. A subject that is present but empty still writes
    // "?subject=" with nothing after it, whereas no subject writes no query.
    QString out = QStringLiteral("mailto:") + address;
    if (subject)
        out += QStringLiteral("?subject=") + UriComponent::encode(*subject);
    return out;
}

MailtoFields MailtoPayload::read(const QString& text)
{
    // The scheme match ignores letter case, and the prefix is 7 characters long.
    QString rest = text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive) ? text.mid(7) : text;
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    // The fragment is cut off before the query split, so a "#" anywhere ends the useful text.
    if (hash >= 0)
        rest.truncate(hash);
    const qsizetype q = rest.indexOf(QLatin1Char('?'));
    const QString query = q < 0 ? QString() : rest.mid(q + 1);
    MailtoFields f;
    // The address is neither decoded nor trimmed.
    f.address = q < 0 ? rest : rest.left(q);
    // queryParameter form-decodes its values, so a "+" becomes a blank.
    // "mailto:a@b?subject=Hi+you&body=x%20y" reads as subject "Hi you" and body "x y".
    f.subject = UriComponent::queryParameter(query, QStringLiteral("subject"));
    f.body = UriComponent::queryParameter(query, QStringLiteral("body"));
    return f;
}

// ---- sms: -----------------------------------------------------------------------

QString SmsPayload::build(const QString& phone, const QString& message)
{
    const QString m = message.trimmed();
    QString out = uri(phone.trimmed());
    if (!m.isEmpty())
        out += QStringLiteral("?body=") + UriComponent::encode(m);
    return out;
}

QString SmsPayload::uri(const QString& number) { return QStringLiteral("sms:") + number; }

SmsFields SmsPayload::read(const QString& text)
{
    // Both prefixes are matched case-sensitively. Text without either prefix is taken whole.
    const QString rest = text.startsWith(QLatin1String("smsto:")) ? text.mid(6)
        : text.startsWith(QLatin1String("sms:"))                  ? text.mid(4)
                                                                  : text;
    // Only the exact text "?body=" is recognised as a query. Any other query stays part of the
    // phone number, and text after a second "?body=" is ignored.
    const QStringList parts = rest.split(QStringLiteral("?body="));
    SmsFields f;
    f.phone = parts.at(0).trimmed();
    if (parts.size() > 1)
        f.message = UriComponent::decodeOrKeep(parts.at(1).trimmed());
    return f;
}

// ---- geo: -----------------------------------------------------------------------

QString GeoPayload::build(const QString& latitude, const QString& longitude, const QString& name)
{
    // The coordinates are written as given, without trimming or checking. The name is encoded but
    // not trimmed.
    QString out = QStringLiteral("geo:") + latitude + QLatin1Char(',') + longitude;
    if (!name.isEmpty())
        out += QStringLiteral("?q=") + UriComponent::encode(name);
    return out;
}

GeoFields GeoPayload::read(const QString& text)
{
    const QString rest = text.startsWith(QLatin1String("geo:")) ? text.mid(4) : text;
    const qsizetype q = rest.indexOf(QLatin1Char('?'));
    const QString coords = q < 0 ? rest : rest.left(q);
    const QString query = q < 0 ? QString() : rest.mid(q + 1);
    GeoFields f;
    // The name is read only when the query starts with "q=". Everything after it, including any
    // later "&" parameters, is decoded as the name. "geo:1,2?q=A%20B" gives the name "A B".
    if (query.startsWith(QLatin1String("q=")))
        f.name = UriComponent::decodeOrKeep(query.mid(2));
    // split always yields at least one part, so at(0) exists. Any third value, as in "1,2,3", is
    // ignored.
    const QStringList parts = coords.split(QLatin1Char(','));
    f.latitude = parts.at(0).trimmed();
    if (parts.size() > 1)
        f.longitude = parts.at(1).trimmed();
    return f;
}
