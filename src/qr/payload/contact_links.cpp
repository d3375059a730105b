#include "qr/payload/contact_links.h"

#include <QRegularExpression>

#include "qr/payload/uri_component.h"

namespace ContactLinks {

namespace {

const QString kContactChatHost = QStringLiteral("https://wa.me/");

// Joins "?a=1&b=2" from the parameters that have a value.
QString contactLinkQuery(std::initializer_list<std::pair<const char*, QString>> parameters)
{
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
    static const QRegularExpression pattern(QStringLiteral(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)"));
    return pattern.match(address).hasMatch();
}

std::optional<QUrl> mailto(const QString& address, const QString& subject, const QString& body)
{
    const QString trimmed = address.trimmed();
    if (!isMailAddress(trimmed))
        return std::nullopt;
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
    return QUrl::fromEncoded((kContactChatHost + digits + contactLinkQuery({{"text", message}})).toLatin1(),
                             QUrl::StrictMode);
}

} // namespace ContactLinks
