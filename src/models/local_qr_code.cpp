/*
 * Converts a code created on this device to and from its stored JSON object. toJson writes every
 * member, with null for absent optionals. fromJson checks the kind of each member, maps the
 * visibility name and parses the creation date. It gives std::nullopt on the first mismatch, so a
 * record is read whole or not at all. copyWith copies the record and replaces only the fields that
 * Changes holds.
 */
#include "models/local_qr_code.h"

#include "models/iso_date_time.h"

QString qrVisibilityName(QRVisibility visibility)
{
    return visibility == QRVisibility::private_ ? QStringLiteral("private") : QStringLiteral("public");
}

std::optional<QRVisibility> qrVisibilityFromName(const QString& name)
{
    if (name == QLatin1String("public"))
        return QRVisibility::public_;
    if (name == QLatin1String("private"))
        return QRVisibility::private_;
    return std::nullopt;
}

LocalQRCode LocalQRCode::copyWith(const Changes& changes) const
{
    LocalQRCode copy = *this;
    if (changes.imageBytes)
        copy.imageBytes = changes.imageBytes;
    if (changes.scanCount)
        copy.scanCount = *changes.scanCount;
    return copy;
}

ordered_json LocalQRCode::toJson() const
{
    ordered_json j = ordered_json::object();
    j["id"] = json::toStd(id);
    j["dataType"] = json::toStd(dataType);
    // A data member that is not an object is written as an empty object, so that fromJson, which
    // requires an object, can read the record back.
    j["data"] = data.is_object() ? data : ordered_json::object();
    j["visibility"] = json::toStd(qrVisibilityName(visibility));
    j["displayData"] = json::toStd(displayData);
    // Written without a zone; IsoDateTime::parse reads that form back as local time.
    j["createdAt"] = json::toStd(IsoDateTime::toLocalString(createdAt));
    j["label"] = label ? ordered_json(json::toStd(*label)) : ordered_json(nullptr);
    j["imageBytes"] = imageBytes ? ordered_json(Base64Field::encode(*imageBytes)) : ordered_json(nullptr);
    j["scanCount"] = scanCount;
    return j;
}

std::optional<LocalQRCode> LocalQRCode::fromJson(const ordered_json& j)
{
    if (!j.is_object())
        return std::nullopt;
    // Gives a key's text only when the key holds a string. A number or null under a required key
    // therefore rejects the record.
    const auto str = [&](const char* key) -> std::optional<QString> {
        auto it = j.find(key);
        if (it == j.end() || !it->is_string())
            return std::nullopt;
        return json::toQString(it->get_ref<const std::string&>());
    };
    LocalQRCode c;
    const std::optional<QString> id = str("id");
    const std::optional<QString> dataType = str("dataType");
    const std::optional<QString> visibility = str("visibility");
    const std::optional<QString> displayData = str("displayData");
    const std::optional<QString> createdAt = str("createdAt");
    auto data = j.find("data");
    if (!id || !dataType || !visibility || !displayData || !createdAt || data == j.end() || !data->is_object())
        return std::nullopt;
    // An unknown visibility name or a creation date that does not parse rejects the record.
    const std::optional<QRVisibility> vis = qrVisibilityFromName(*visibility);
    const std::optional<QDateTime> created = IsoDateTime::parse(*createdAt);
    if (!vis || !created)
        return std::nullopt;
    c.id = *id;
    c.dataType = *dataType;
    c.data = *data;
    c.visibility = *vis;
    c.displayData = *displayData;
    c.createdAt = *created;

    // An optional member may be missing or null. Any other non-string kind rejects the whole
    // record rather than being ignored.
    if (auto it = j.find("label"); it != j.end() && !it->is_null()) {
        if (!it->is_string())
            return std::nullopt;
        c.label = json::toQString(it->get_ref<const std::string&>());
    }
    if (auto it = j.find("imageBytes"); it != j.end() && !it->is_null()) {
        if (!it->is_string())
            return std::nullopt;
        // Invalid base64 rejects the whole record, not just the image.
        std::optional<QByteArray> bytes = Base64Field::decode(it->get_ref<const std::string&>());
        if (!bytes)
            return std::nullopt;
        c.imageBytes = std::move(*bytes);
    }
    // A float such as 3.0 is not an integer here and rejects the record.
    if (auto it = j.find("scanCount"); it != j.end() && !it->is_null()) {
        if (!it->is_number_integer())
            return std::nullopt;
        c.scanCount = it->get<qint64>();
    }
    return c;
}
