/*
 * Builds mail and chat links from addresses and phones that came from elsewhere. isMailAddress
 * gates mailto, and phoneDigits reduces a phone for whatsapp. Both builders append their
 * parameters through contactLinkQuery and parse the finished text in strict mode, so a link that
 * will not parse yields none.
 */
#include "qr/payload/contact_links.h"

#include <QStringList>

#include "qr/payload/uri_component.h"

namespace ContactLinks {

namespace {

const QString kContactChatHost = QStringLiteral("https://wa.me/");

// Joins "?a=1&b=2" from the parameters that have a value.
QString contactLinkQuery(std::initializer_list<std::pair<const char*, QString>> parameters)
{
    // Empty values are skipped, so subject "Hi" with an empty body gives "?subject=Hi" and no
    // "body=" at all; no parameter with a value gives "".
    QString query;
    for (const auto& [name, value] : parameters) {
        if (value.isEmpty())
            continue;
        query += query.isEmpty() ? QLatin1Char('?') : QLatin1Char('&');
        query += QLatin1String(name) + QLatin1Char('=') + UriComponent::encode(value);
    }
    return query;
}

} // namespace

bool isMailAddress(const QString& address)
{
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    // at is -1 when there is no "@" and 0 for "@x.com" (empty local part); a second "@" makes the
    // last index differ from the first.
    if (at <= 0 || at != address.lastIndexOf(QLatin1Char('@')))
        return false;
    // Reading code points rather than UTF-16 units lets a character outside the basic plane be
    // tested as one character.
    for (const char32_t c : address.left(at).toUcs4()) {
        if (QChar::isSpace(c) || QChar::category(c) == QChar::Other_Control || c == 0xFEFF)
            return false;
    }
    const QStringList labels = address.mid(at + 1).split(QLatin1Char('.'));
    // "ana@localhost" has one label and fails; "ana@lima..example" passes this count but fails
    // below on its empty label.
    if (labels.size() < 2)
        return false;
    for (const QString& label : labels) {
        if (label.isEmpty())
            return false;
        for (const char32_t c : label.toUcs4()) {
            // Marks are allowed so a letter written with a combining accent counts as letters.
            if (!QChar::isLetterOrNumber(c) && !QChar::isMark(c) && c != U'-' && c != U'_')
                return false;
        }
    }
    return true;
}

std::optional<QUrl> mailto(const QString& address, const QString& subject, const QString& body)
{
    const QString trimmed = address.trimmed();
    if (!isMailAddress(trimmed))
        return std::nullopt;
    // The address passed isMailAddress, so this is its only "@" and at is above 0.
    const qsizetype at = trimmed.indexOf(QLatin1Char('@'));
    const QString text = QStringLiteral("mailto:") + UriComponent::encode(trimmed.left(at)) + QLatin1Char('@')
        + UriComponent::encode(trimmed.mid(at + 1)) + contactLinkQuery({{"subject", subject}, {"body", body}});
    QUrl url = QUrl::fromEncoded(text.toLatin1(), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString phoneDigits(const QString& phone)
{
    QString digits;
    for (const QChar c : phone)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    return digits;
}

std::optional<QUrl> whatsapp(const QString& phone, const QString& message)
{
    const QString digits = phoneDigits(phone);
    if (digits.isEmpty())
        return std::nullopt;
    // "+1 (555) 010" keeps "1555010", so the link is the chat host followed by those digits and an
    // optional "?text=…".
    return QUrl::fromEncoded((kContactChatHost + digits + contactLinkQuery({{"text", message}})).toLatin1(),
                             QUrl::StrictMode);
}

} // namespace ContactLinks
