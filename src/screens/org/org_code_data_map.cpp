/*
 * Builds the key-value map stored for a code's content from its content type id and raw payload,
 * and maps data keys to labels in the current language. parseQrDataGlobal picks one branch by type
 * id; each branch strips a scheme prefix, splits the payload and writes through the two helpers,
 * so keys keep the order they were added in the ordered_json. translateKey looks a lowercased key
 * up in a fixed table that is built once on the first call, then passes the hit to loc.
 */
#include "screens/org/org_code_data_map.h"

#include <QHash>
#include <QStringList>

#include "core/app_localizations.h"
#include "qr/payload/link_payloads.h"
#include "qr/payload/uri_component.h"
#include "qr/payload/wifi_payload.h"

namespace {

// Stores the value, converted by json::toStd, under key; a later put with the same key replaces
// the earlier value.
void dataMapPut(ordered_json& map, const char* key, const QString& value) { map[key] = json::toStd(value); }

// Optional fields go through here, so a missing part leaves no key rather than an empty string.
void dataMapPutIfNotEmpty(ordered_json& map, const char* key, const QString& value)
{
    if (!value.isEmpty())
        dataMapPut(map, key, value);
}

} // namespace

ordered_json parseQrDataGlobal(const QString& typeId, const QString& payload)
{
    ordered_json map = ordered_json::object();
    if (typeId == QLatin1String("url")) {
        dataMapPut(map, "url", payload);
    } else if (typeId == QLatin1String("text")) {
        dataMapPut(map, "text", payload);
    } else if (typeId == QLatin1String("phone")) {
        QString rest = payload;
        // The first "tel:" is found anywhere in the payload, not only at the start, and the match
        // is case-sensitive, so "TEL:" stays. For example "tel:+1 555" becomes "+1 555".
        const qsizetype at = rest.indexOf(QLatin1String("tel:"));
        if (at >= 0)
            rest.remove(at, 4);
        dataMapPut(map, "phone", rest.trimmed());
    } else if (typeId == QLatin1String("email")) {
        const QString uri =
            payload.startsWith(QLatin1String("mailto:")) ? payload : QStringLiteral("mailto:") + payload;
        const MailtoFields fields = MailtoPayload::read(uri);
        dataMapPut(map, "email", fields.address);
        dataMapPutIfNotEmpty(map, "subject", fields.subject);
        dataMapPutIfNotEmpty(map, "body", fields.body);
    } else if (typeId == QLatin1String("sms")) {
        // The prefixes are matched as written: "SMSTO:" stays part of the number.
        const QString rest = payload.startsWith(QLatin1String("smsto:")) ? payload.mid(6)
            : payload.startsWith(QLatin1String("sms:"))                  ? payload.mid(4)
                                                                         : payload;
        // The split happens at every "?body=", but only the first two pieces are used. Piece 0
        // always exists because split returns at least one element, even for an empty string. For
        // example "smsto:123?body=Hi" gives phone "123" and the message "Hi" after decodeOrKeep.
        const QStringList pieces = rest.split(QStringLiteral("?body="));
        dataMapPut(map, "phone", pieces.at(0).trimmed());
        if (pieces.size() > 1)
            dataMapPut(map, "message", UriComponent::decodeOrKeep(pieces.at(1)));
    } else if (typeId == QLatin1String("wifi")) {
        // Fields are read where they start, so a name holding "P:" or an
        // escaped ";" stays the name.
        dataMapPutIfNotEmpty(map, "ssid", WifiPayload::field(payload, QStringLiteral("S")));
        dataMapPutIfNotEmpty(map, "password", WifiPayload::field(payload, QStringLiteral("P")));
        dataMapPutIfNotEmpty(map, "security", WifiPayload::field(payload, QStringLiteral("T")));
    } else if (typeId == QLatin1String("location")) {
        QString rest = payload;
        // The match is anywhere and case-sensitive, as in the phone branch.
        const qsizetype at = rest.indexOf(QLatin1String("geo:"));
        if (at >= 0)
            rest.remove(at, 4);
        // The query part is dropped before splitting, so "geo:48.1,11.5?z=10" becomes "48.1,11.5",
        // which gives lat "48.1" and lng "11.5". A third number is ignored.
        const qsizetype query = rest.indexOf(QLatin1Char('?'));
        if (query >= 0)
            rest.truncate(query);
        const QStringList pieces = rest.split(QLatin1Char(','));
        // lat is always written, and it is empty when the payload is empty.
        dataMapPut(map, "lat", pieces.at(0).trimmed());
        if (pieces.size() >= 2)
            dataMapPut(map, "lng", pieces.at(1).trimmed());
    } else {
        // Unknown type ids, including ids that differ only in case, keep the whole payload as
        // text.
        dataMapPut(map, "text", payload);
    }
    return map;
}

QString translateKey(const QString& key)
{
    // The table keys are lowercase, which is why the lookup lowercases its argument.
    static const QHash<QString, QString> labels{
        {QStringLiteral("url"), QStringLiteral("qrReaderFieldUrl")},
        {QStringLiteral("email"), QStringLiteral("qrReaderFieldEmail")},
        {QStringLiteral("subject"), QStringLiteral("qrReaderFieldSubject")},
        {QStringLiteral("body"), QStringLiteral("qrReaderFieldBody")},
        {QStringLiteral("phone"), QStringLiteral("qrReaderFieldPhone")},
        {QStringLiteral("message"), QStringLiteral("qrReaderFieldMessage")},
        {QStringLiteral("ssid"), QStringLiteral("qrReaderFieldSsid")},
        {QStringLiteral("password"), QStringLiteral("qrReaderFieldPassword")},
        {QStringLiteral("security"), QStringLiteral("qrReaderFieldSecurity")},
        {QStringLiteral("hidden"), QStringLiteral("qrReaderFieldHidden")},
        {QStringLiteral("name"), QStringLiteral("qrReaderFieldName")},
        {QStringLiteral("organization"), QStringLiteral("qrReaderFieldOrganization")},
        {QStringLiteral("title"), QStringLiteral("qrReaderFieldTitle")},
        {QStringLiteral("website"), QStringLiteral("qrReaderFieldWebsite")},
        {QStringLiteral("address"), QStringLiteral("qrReaderFieldAddress")},
        {QStringLiteral("latitude"), QStringLiteral("qrReaderFieldLatitude")},
        {QStringLiteral("longitude"), QStringLiteral("qrReaderFieldLongitude")},
        {QStringLiteral("start"), QStringLiteral("qrReaderFieldStart")},
        {QStringLiteral("end"), QStringLiteral("qrReaderFieldEnd")},
        {QStringLiteral("location"), QStringLiteral("qrReaderFieldLocation")},
        {QStringLiteral("description"), QStringLiteral("qrReaderFieldDescription")},
        {QStringLiteral("text"), QStringLiteral("qrReaderFieldText")},
    };
    const auto it = labels.constFind(key.toLower());
    // On a miss the caller's key comes back with its own case, so "Foo" stays "Foo", while "SSID"
    // finds "ssid" and is translated.
    return it == labels.constEnd() ? key : loc(*it);
}
