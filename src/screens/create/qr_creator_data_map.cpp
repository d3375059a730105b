/*
 * Turns a code's payload into an ordered list of named string fields, chosen by the content type
 * id, and can write that list out as a JSON object. parseData compares the exact type id and hands
 * each format to its own helper: mail and SMS URIs, Wi-Fi text, geo URIs, and vCard or iCalendar
 * lines read through cardProperty. Helpers append pairs in a fixed order, and most of them skip
 * optional fields with empty text, so toJson gets the same key order every time.
 */
#include "screens/create/qr_creator_data_map.h"

#include <QRegularExpression>

#include "qr/payload/uri_component.h"
#include "qr/payload/wifi_payload.h"

namespace QRCreatorDataMap {

namespace {

void putIfNotEmpty(QRDataMap& map, const QString& key, const QString& value)
{
    // An optional field with empty text gets no key at all.
    if (!value.isEmpty())
        map.append({key, value});
}

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Percent escapes all well formed: "%" always starts two hex digits.
bool wellFormedEscapes(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('%'))
            continue;
        // Example: "a%4" fails because the escape at index 1 needs index 3, which is past the end,
        // while "%41" passes; "%%" also fails.
        if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
            return false;
    }
    return true;
}

QRDataMap emailMap(const QString& payload)
{
    // The prefix is added when it is missing, so mid(7), the length of "mailto:", always strips
    // exactly that prefix.
    const QString uri = payload.startsWith(QLatin1String("mailto:")) ? payload : QStringLiteral("mailto:") + payload;
    const QString rest = uri.mid(7);
    const qsizetype q = rest.indexOf(QLatin1Char('?'));
    const QString address = q < 0 ? rest : rest.left(q);
    const QString query = q < 0 ? QString() : rest.mid(q + 1);
    QRDataMap map;
    // When an escape is malformed, the whole original payload is kept as the email and subject and
    // body are dropped; "a%zz@x" gives only email "a%zz@x".
    if (!wellFormedEscapes(rest)) {
        map.append({QStringLiteral("email"), payload});
        return map;
    }
    // The address is the text up to the first "?", taken as it stands without decoding.
    map.append({QStringLiteral("email"), address});
    // Form-style values: "+" is a blank.
    putIfNotEmpty(map, QStringLiteral("subject"), UriComponent::queryParameter(query, QStringLiteral("subject")));
    putIfNotEmpty(map, QStringLiteral("body"), UriComponent::queryParameter(query, QStringLiteral("body")));
    return map;
}

QRDataMap smsMap(const QString& payload)
{
    QString rest = payload;
    if (rest.startsWith(QLatin1String("smsto:")))
        rest = rest.mid(6);
    else if (rest.startsWith(QLatin1String("sms:")))
        rest = rest.mid(4);
    // Splits on the literal "?body=", so "sms:+123?body=Hi%20there" gives phone "+123" and a
    // message with its escapes undone. Without that marker, the whole rest, any other "?"
    // included, is the phone.
    const QStringList parts = rest.split(QStringLiteral("?body="));
    QRDataMap map;
    // The phone key is always present, even when its text is empty.
    map.append({QStringLiteral("phone"), parts.first().trimmed()});
    // Percent escapes only: a "+" in a message is a plus sign.
    if (parts.size() > 1)
        putIfNotEmpty(map, QStringLiteral("message"), UriComponent::decodeOrKeep(parts.at(1)));
    return map;
}

QRDataMap wifiMap(const QString& payload)
{
    // Fields as the format defines them: split at unescaped ";", key before the first ":",
    // escapes undone; the hidden flag is not part of the map.
    const WifiNetwork network = WifiPayload::read(payload);
    QRDataMap map;
    putIfNotEmpty(map, QStringLiteral("ssid"), network.ssid);
    putIfNotEmpty(map, QStringLiteral("password"), network.password);
    putIfNotEmpty(map, QStringLiteral("security"), network.security);
    return map;
}

QRDataMap locationMap(const QString& payload)
{
    QString rest = payload;
    const qsizetype geo = rest.indexOf(QLatin1String("geo:"));
    // Removes the first "geo:" wherever it stands, and the query after "?" is cut off before the
    // split at commas.
    if (geo >= 0)
        rest.remove(geo, 4);
    const QStringList parts = rest.section(QLatin1Char('?'), 0, 0).split(QLatin1Char(','));
    QRDataMap map;
    // "geo:48.2,16.3?z=10" gives lat "48.2" and lng "16.3", and any third comma part is dropped.
    // The lat key is always set, even when empty.
    map.append({QStringLiteral("lat"), parts.first().trimmed()});
    if (parts.size() > 1)
        putIfNotEmpty(map, QStringLiteral("lng"), parts.at(1).trimmed());
    return map;
}

QRDataMap cardMap(const QString& payload, std::initializer_list<std::pair<const char*, const char*>> keys)
{
    QRDataMap map;
    // Keys come out in the order of the given list, not the order of the card. A property that is
    // found with empty text is still added; one that is not found is skipped.
    for (const auto& [property, key] : keys)
        if (const std::optional<QString> value = cardProperty(payload, QLatin1String(property)))
            map.append({QLatin1String(key), *value});
    return map;
}

} // namespace

std::optional<QString> cardProperty(const QString& payload, const QString& key)
{
    // Static, so the pattern is built only once. Lines end in "\n" with an optional "\r" before
    // it.
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    const QStringList lines = payload.split(lineBreak);
    for (const QString& line : lines) {
        // The key must be followed directly by ":" or ";", so "TEL" does not match "TELX:". The
        // match is case-sensitive, and the first matching line wins.
        if (!line.startsWith(key + QLatin1Char(':')) && !line.startsWith(key + QLatin1Char(';')))
            continue;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // Parameters before the colon are skipped, so "TEL;TYPE=CELL:+1 555" gives "+1 555". A
        // matching line with no colon gives an empty string.
        return colon < 0 ? QString() : line.mid(colon + 1).trimmed();
    }
    return std::nullopt;
}

QRDataMap parseData(const QString& typeId, const QString& payload)
{
    // Type ids are compared exactly, and any id not listed here falls through to "raw".
    if (typeId == QLatin1String("url"))
        return {{QStringLiteral("url"), payload}};
    if (typeId == QLatin1String("text"))
        return {{QStringLiteral("text"), payload}};
    if (typeId == QLatin1String("phone")) {
        QString number = payload;
        // The first "tel:" is removed wherever it occurs, and then the number is trimmed.
        const qsizetype tel = number.indexOf(QLatin1String("tel:"));
        if (tel >= 0)
            number.remove(tel, 4);
        return {{QStringLiteral("phone"), number.trimmed()}};
    }
    if (typeId == QLatin1String("email"))
        return emailMap(payload);
    if (typeId == QLatin1String("sms"))
        return smsMap(payload);
    if (typeId == QLatin1String("wifi"))
        return wifiMap(payload);
    if (typeId == QLatin1String("location"))
        return locationMap(payload);
    if (typeId == QLatin1String("contact"))
        return cardMap(payload, {{"FN", "name"},
                                 {"TEL", "phone"},
                                 {"EMAIL", "email"},
                                 {"ORG", "org"},
                                 {"TITLE", "job"},
                                 {"URL", "website"},
                                 {"ADR", "address"}});
    if (typeId == QLatin1String("event"))
        return cardMap(payload, {{"SUMMARY", "title"},
                                 {"DTSTART", "start"},
                                 {"DTEND", "end"},
                                 {"LOCATION", "location"},
                                 {"DESCRIPTION", "description"}});
    return {{QStringLiteral("raw"), payload}};
}

ordered_json toJson(const QRDataMap& map)
{
    ordered_json out = ordered_json::object();
    // With ordered_json, a repeated key keeps its first position and takes the last value.
    for (const auto& [key, value] : map)
        out[key.toStdString()] = value.toStdString();
    return out;
}

} // namespace QRCreatorDataMap
