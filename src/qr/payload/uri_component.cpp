/*
 * Percent-encodes text for URI components, decodes it back either strictly or leniently, and reads
 * single values out of form-style query strings. encode works on UTF-8 bytes through QUrl.
 * decodeStrict rebuilds the byte string and requires valid UTF-8. decodeOrKeep and decodeFormValue
 * fall back to the input when decoding fails. queryParameter uses decodeFormValue for both keys
 * and values.
 */
#include "qr/payload/uri_component.h"

#include <QStringDecoder>
#include <QStringList>
#include <QUrl>

namespace {

int uriHexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // -1 marks a non-hex character, which makes decodeStrict reject the escape.
    return -1;
}

} // namespace

namespace UriComponent {

QString encode(const QString& text)
{
    // QUrl leaves A-Z a-z 0-9 - . _ ~ as they are; the exclusions add ! * ' ( ).
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()")));
}

std::optional<QString> decodeStrict(const QString& text)
{
    // With no "%" there is nothing to decode, and the text is returned unchanged.
    if (!text.contains(QLatin1Char('%')))
        return text;
    QByteArray bytes;
    const QByteArray utf8 = text.toUtf8();
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8.at(i);
        if (c != '%') {
            bytes.append(c);
            continue;
        }
        // A "%" needs two more bytes after it. In "ab%4" (size 4, "%" at index 2), 2 + 2 >= 4, so
        // decoding fails.
        if (i + 2 >= utf8.size())
            return std::nullopt;
        const int hi = uriHexDigit(utf8.at(i + 1));
        const int lo = uriHexDigit(utf8.at(i + 2));
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // "%C3" yields the byte 12 * 16 + 3 = 0xC3.
        bytes.append(char(hi * 16 + lo));
        i += 2;
    }
    // The stateless decoder reports a sequence cut short at the end as an error, so "%C3" alone
    // fails as a whole.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return out;
}

QString decodeOrKeep(const QString& text) { return decodeStrict(text).value_or(text); }

QString decodeFormValue(QString text)
{
    // Plus signs are replaced before percent-decoding, so a literal plus must arrive as %2B:
    // "a+b%2Bc" gives "a b+c".
    text.replace(QLatin1Char('+'), QLatin1Char(' '));
    return decodeOrKeep(text);
}

QString queryParameter(const QString& query, const QString& key)
{
    QString found;
    if (query.isEmpty())
        return found;
    const QStringList pairs = query.split(QLatin1Char('&'));
    for (const QString& pair : pairs) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        // A pair with an empty key ("=x") is skipped. A key with no "=" clears the result to "".
        if (eq == 0)
            continue;
        const QString k = decodeFormValue(eq < 0 ? pair : pair.left(eq));
        // There is no break, so a later pair with the same key overwrites an earlier one.
        if (k == key)
            found = eq < 0 ? QString() : decodeFormValue(pair.mid(eq + 1));
    }
    return found;
}

} // namespace UriComponent
