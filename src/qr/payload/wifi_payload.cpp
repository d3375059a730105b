#include "qr/payload/wifi_payload.h"

#include <QRegularExpression>

namespace WifiPayload {

QString escape(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == QLatin1Char('\\') || c == QLatin1Char(';') || c == QLatin1Char(',') || c == QLatin1Char(':')
            || c == QLatin1Char('"'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QString field(const QString& text, const QString& key)
{
    const QRegularExpression re(QRegularExpression::escape(key) + QStringLiteral(R"(:((?:\\.|[^;\\])*))"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    const QString raw = m.captured(1);
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == QLatin1Char('\\') && i + 1 < raw.size())
            ++i;
        out += raw[i];
    }
    return out;
}

std::optional<QString> knownSecurity(const QString& word)
{
    for (const char* known : {"WPA", "WEP", "nopass"})
        if (word.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(known);
    return std::nullopt;
}

namespace {
QString checkedSecurity(const QString& word) { return knownSecurity(word).value_or(QStringLiteral("WPA")); }
} // namespace

QString build(const WifiNetwork& n)
{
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
    n.security = field(text, QStringLiteral("T"));
    n.ssid = field(text, QStringLiteral("S"));
    n.password = field(text, QStringLiteral("P"));
    n.hidden = field(text, QStringLiteral("H")) == QLatin1String("true");
    return n;
}

} // namespace WifiPayload
