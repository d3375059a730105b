/*
 * Writes a contact's eight typed values as vCard 3.0 text and reads such text back. totalContent
 * builds the card line by line with each text value escaped through VText, and formattedData falls
 * back to a bare card when there is nothing to write. read pulls each known property through
 * VText, and fromVCard maps what read found onto the form's fields.
 */
#include "qr/payload/contact_payload.h"

#include "qr/payload/link_payloads.h"
#include "qr/payload/vtext.h"

QString ContactPayload::escapeText(const QString& value) { return VText::escape(value); }

QString ContactPayload::unescapeText(const QString& value) { return VText::unescape(value); }

QString ContactPayload::totalContent(const ContactFields& f)
{
    const QString name = f.name.trimmed();
    const QString phone = f.phone.trimmed();
    const QString email = f.email.trimmed();
    const QString org = f.organization.trimmed();
    const QString title = f.title.trimmed();
    const QString website = f.website.trimmed();
    const QString address = f.address.trimmed();
    const QString notes = f.notes.trimmed();
    // Every value is tested after trimming, so blanks alone count as empty and give "".
    if (name.isEmpty() && phone.isEmpty() && email.isEmpty() && org.isEmpty() && title.isEmpty() && website.isEmpty()
        && address.isEmpty() && notes.isEmpty())
        return QString();

    QStringList lines{QStringLiteral("BEGIN:VCARD"), QStringLiteral("VERSION:3.0")};
    // A card with a phone but no name is still written, with "Contact" as its shown name.
    const QString shown = name.isEmpty() ? QStringLiteral("Contact") : name;
    lines << QStringLiteral("FN:") + escapeText(shown);
    // The last word is the family name, the words before it the given name.
    const QStringList parts = shown.split(QLatin1Char(' '));
    if (parts.size() < 2) {
        lines << QStringLiteral("N:") + escapeText(shown) + QStringLiteral(";;;;");
    } else {
        lines << QStringLiteral("N:") + escapeText(parts.last()) + QLatin1Char(';')
                + escapeText(parts.mid(0, parts.size() - 1).join(QLatin1Char(' '))) + QStringLiteral(";;;");
    }
    // A typed number holds none of the escaped characters, so escaping leaves
    // it as typed; a number handed in from elsewhere cannot break the card.
    if (!phone.isEmpty())
        lines << QStringLiteral("TEL:") + escapeText(phone);
    if (!email.isEmpty())
        lines << QStringLiteral("EMAIL:") + escapeText(email);
    if (!org.isEmpty())
        lines << QStringLiteral("ORG:") + escapeText(org);
    if (!title.isEmpty())
        lines << QStringLiteral("TITLE:") + escapeText(title);
    if (!website.isEmpty()) {
        QString url = UrlPayload::hasWebScheme(website) ? website : QStringLiteral("https://") + website;
        url.remove(QLatin1Char('\r')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        lines << QStringLiteral("URL:") + url;
    }
    if (!address.isEmpty())
        lines << QStringLiteral("ADR:;;") + escapeText(address) + QStringLiteral(";;;;");
    if (!notes.isEmpty())
        lines << QStringLiteral("NOTE:") + escapeText(notes);
    lines << QStringLiteral("END:VCARD");
    return lines.join(QLatin1Char('\n'));
}

QString ContactPayload::formattedData(const ContactFields& fields)
{
    const QString content = totalContent(fields);
    if (content.isEmpty())
        return QStringLiteral("BEGIN:VCARD\nVERSION:3.0\nEND:VCARD");
    return content;
}

QString ContactPayload::vcardField(const QString& text, const QString& property)
{
    return VText::property(text, property).value_or(QString());
}

ContactCard ContactPayload::read(const QString& text)
{
    const auto value = [&](const char* property) {
        // A property that is absent reads as "", since vcardField gives "" for it.
        return VText::unescape(vcardField(text, QString::fromLatin1(property))).trimmed();
    };
    ContactCard card;
    // FN and N stay unset when absent, so a card without a name differs from one with an empty
    // name.
    if (const std::optional<QString> fn = VText::property(text, QStringLiteral("FN")))
        card.formattedName = VText::unescape(*fn).trimmed();
    if (const std::optional<QString> n = VText::property(text, QStringLiteral("N")))
        card.structuredName = VText::unescape(*n).trimmed();
    card.phone = value("TEL");
    card.email = value("EMAIL");
    card.organization = value("ORG");
    card.title = value("TITLE");
    // URL is kept raw, matching how totalContent writes it without escapes.
    card.website = vcardField(text, QStringLiteral("URL"));
    if (const std::optional<QString> adr = VText::property(text, QStringLiteral("ADR")))
        card.address = VText::components(*adr);
    card.notes = value("NOTE");
    return card;
}

ContactFields ContactPayload::fromVCard(const QString& text)
{
    ContactFields f;
    // Only this marker is checked; any text lacking it gives all eight fields empty without being
    // read.
    if (!text.contains(QLatin1String("BEGIN:VCARD")))
        return f;
    const ContactCard card = read(text);
    f.name = card.formattedName.value_or(QString());
    f.phone = card.phone;
    f.email = card.email;
    f.organization = card.organization;
    f.title = card.title;
    f.website = card.website;
    f.notes = card.notes;
    // The form has one address field, so the ADR components are joined by blanks and the ends
    // trimmed.
    f.address = card.address.join(QLatin1Char(' ')).trimmed();
    return f;
}
