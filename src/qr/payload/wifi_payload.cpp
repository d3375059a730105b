/*
 * Writes and reads the "WIFI:" network-join payload. escape guards each value on the way out, and
 * field undoes those escapes on the way in by scanning the text once per key, so read walks the
 * payload four times. The security word is narrowed to a known value before it is written. read
 * returns the security word exactly as found.
 */
#include "qr/payload/wifi_payload.h"

namespace WifiPayload {

QString escape(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == QLatin1Char('\\') || c == QLatin1Char(';') || c == QLatin1Char(',') || c == QLatin1Char(':')
            || c == QLatin1Char('"'))
            out += QLatin1Char('\\');
        // The backslash goes before the delimiter itself, so "a;b" is written as "a\\;b".
        out += c;
    }
    return out;
}

QString field(const QString& text, const QString& key)
{
    // The fields follow the scheme, each "KEY:value", split at every ";" that no
    // backslash escapes; the key is the text before the field's first ":".
    qsizetype start = text.startsWith(QLatin1String("WIFI:"), Qt::CaseInsensitive) ? 5 : 0;
    while (start < text.size()) {
        qsizetype end = start;
        QString value;
        bool inValue = false;
        QString fieldKey;
        for (; end < text.size() && text[end] != QLatin1Char(';'); ++end) {
            const QChar c = text[end];
            // Backslashes are not special inside a key, so a ";" there ends the field.
            if (!inValue) {
                if (c == QLatin1Char(':'))
                    inValue = true;
                else
                    fieldKey += c;
                continue;
            }
            // An escaped character is taken as it stands and moves the scan past it, so an escaped
            // ";" does not end the field. A backslash as the last character is kept literally.
            if (c == QLatin1Char('\\') && end + 1 < text.size())
                value += text[++end];
            else
                value += c;
        }
        // A field with no ":", such as the empty one at the closing ";;", is skipped, and the
        // first match wins. "WIFI:T:WPA;S:my\\;net;;" gives the S value "my;net".
        if (inValue && fieldKey == key)
            return value;
        // end is on the ";" or at the end of the text, so end + 1 starts the next field.
        start = end + 1;
    }
    return {};
}

std::optional<QString> knownSecurity(const QString& word)
{
    for (const char* known : {"WPA", "WEP", "nopass"})
        if (word.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(known);
    return std::nullopt;
}

namespace {
// Any other word, including an empty one, is written as "WPA".
QString checkedSecurity(const QString& word) { return knownSecurity(word).value_or(QStringLiteral("WPA")); }
} // namespace

QString build(const WifiNetwork& n)
{
    // The hidden flag is always written, as "true" or "false".
    return QStringLiteral("WIFI:T:") + checkedSecurity(n.security) + QStringLiteral(";S:") + escape(n.ssid)
        + QStringLiteral(";P:") + escape(n.password) + QStringLiteral(";H:")
        + (n.hidden ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(";;");
}

QString buildRecord(const QString& ssid, const QString& security, const QString& password)
{
    return QStringLiteral("WIFI:S:") + escape(ssid) + QStringLiteral(";T:") + checkedSecurity(security)
        + QStringLiteral(";P:") + escape(password) + QStringLiteral(";;");
}

WifiNetwork read(const QString& text)
{
    WifiNetwork n;
    // Security is read back as written and is not narrowed through knownSecurity.
    n.security = field(text, QStringLiteral("T"));
    n.ssid = field(text, QStringLiteral("S"));
    n.password = field(text, QStringLiteral("P"));
    // Only the exact lower-case "true" counts, so "TRUE" reads as not hidden.
    n.hidden = field(text, QStringLiteral("H")) == QLatin1String("true");
    return n;
}

} // namespace WifiPayload
