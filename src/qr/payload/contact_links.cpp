#include "qr/payload/contact_links.h"

#include <QRegularExpression>
#include <QStringList>

#include "qr/payload/uri_component.h"

namespace ContactLinks {

bool isMailAddress(const QString& address)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return pattern.match(address).hasMatch();
}

std::optional<QUrl> mailto(const QString& address, const QString& subject, const QString& body)
{
    const QString trimmed = address.trimmed();
    if (!isMailAddress(trimmed))
        return std::nullopt;
    const qsizetype at = trimmed.indexOf(QLatin1Char('@'));
    QString text = QStringLiteral("mailto:") + UriComponent::encode(trimmed.left(at)) + QLatin1Char('@')
        + UriComponent::encode(trimmed.mid(at + 1));
    QStringList query;
    if (!subject.isEmpty())
        query << QStringLiteral("subject=") + UriComponent::encode(subject);
    if (!body.isEmpty())
        query << QStringLiteral("body=") + UriComponent::encode(body);
    if (!query.isEmpty())
        text += QLatin1Char('?') + query.join(QLatin1Char('&'));
    QUrl url(text, QUrl::StrictMode);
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
    QString text = QStringLiteral("https://wa.me/") + digits;
    if (!message.isEmpty())
        text += QStringLiteral("?text=") + UriComponent::encode(message);
    return QUrl(text, QUrl::StrictMode);
}

} // namespace ContactLinks
