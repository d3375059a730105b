/*
 * Decodes and encodes the sync-offer text carried in a QR code. decode parses the trimmed text as
 * JSON and needs the marker "t". It reads "h", "k" and "d" through trimmedString and accepts a
 * truncated port from 1 to 65535. Every failure returns nullopt instead of throwing. encode writes
 * the same members plus "v":1, which decode never reads.
 */
#include "models/sync_offer.h"

#include <cmath>

#include "core/json.h"

namespace {
// A member that must be a string when present: its trimmed text, "" when
// absent, std::nullopt when it has another type.
std::optional<QString> trimmedString(const ordered_json& obj, const char* key)
{
    auto it = obj.find(key);
    // Absent or null gives "", so the caller can tell a missing member from one of the wrong type,
    // which gives nullopt.
    if (it == obj.end() || it->is_null())
        return QString();
    if (!it->is_string())
        return std::nullopt;
    return json::toQString(it->get_ref<const std::string&>()).trimmed();
}
} // namespace

std::optional<SyncOffer> SyncOffer::decode(const QString& text)
{
    const std::optional<ordered_json> parsed = json::parse(text.trimmed().toUtf8());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const ordered_json& obj = *parsed;
    auto marker = obj.find("t");
    if (marker == obj.end() || !marker->is_string() || marker->get_ref<const std::string&>() != "lumora_sync")
        return std::nullopt;

    const std::optional<QString> host = trimmedString(obj, "h");
    const std::optional<QString> offerKey = trimmedString(obj, "k");
    const std::optional<QString> device = trimmedString(obj, "d");
    // A wrong type in any of the three members rejects the whole offer; an empty "d" is allowed.
    if (!host || !offerKey || !device)
        return std::nullopt;

    double port = 0;
    auto p = obj.find("p");
    if (p != obj.end() && !p->is_null()) {
        if (!p->is_number())
            return std::nullopt;
        // Fractions are dropped: 8080.7 gives 8080, and 0.5 gives 0, which the range test below
        // rejects.
        port = std::trunc(p->get<double>());
    }
    // A port outside the TCP range would wrap around to another port.
    if (host->isEmpty() || offerKey->isEmpty() || !(port > 0) || port > 65535)
        return std::nullopt;

    SyncOffer offer;
    offer.host = *host;
    offer.port = int(port);
    offer.key = *offerKey;
    offer.deviceCode = *device;
    return offer;
}

QString SyncOffer::encode() const
{
    // Members are written in insertion order, so the payload always begins with "t".
    ordered_json obj = ordered_json::object();
    obj["t"] = "lumora_sync";
    obj["v"] = 1;
    obj["h"] = json::toStd(host);
    obj["p"] = port;
    obj["k"] = json::toStd(key);
    obj["d"] = json::toStd(deviceCode);
    return QString::fromUtf8(json::dump(obj));
}
