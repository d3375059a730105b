#include "screens/create/types/qr_validation_mixin.h"

#include <QRegularExpression>
#include <QUrl>

#include "qr/payload/contact_links.h"

namespace {

// White space as the web's regular expressions read "\s": Unicode spaces,
// line breaks and the byte-order mark.
bool isPatternSpace(QChar c) { return c.isSpace() || c == QChar(0xFEFF); }

} // namespace

bool QRValidationMixin::isNotEmpty(const QString& value)
{
    if (value.isNull())
        return false;
    for (const QChar c : value)
        if (!isPatternSpace(c))
            return true;
    return false;
}

bool QRValidationMixin::isValidEmail(const QString& value)
{
    // The payload module's check, so that a form never refuses an address that
    // the mail links and the reader take.
    return ContactLinks::isMailAddress(value);
}

bool QRValidationMixin::isValidPhone(const QString& value)
{
    QString digits;
    digits.reserve(value.size());
    for (const QChar c : value) {
        if (isPatternSpace(c) || c == u'-' || c == u'(' || c == u')')
            continue;
        digits += c;
    }
    static const QRegularExpression pattern(QStringLiteral("\\A\\+?[1-9][0-9]{1,14}\\z"));
    return !digits.isEmpty() && pattern.match(digits).hasMatch();
}

bool QRValidationMixin::isValidUrl(const QString& value)
{
    if (value.isEmpty())
        return false;
    const QUrl url(value, QUrl::TolerantMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    // "http:" or "https://" alone names nothing a scanner could open.
    return !url.host().isEmpty();
}
