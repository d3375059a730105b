/*
 * Converts a house ad between its backend JSON row and the AdminAd record, and picks per-language
 * content with an Arabic fallback. fromJson checks each value as it reads it and throws
 * std::invalid_argument on a wrong kind. toJson writes every field, with nulls for absent content
 * values, in a shape that fromJson reads back. The text, icon and link lookups share one resolver
 * that takes a member pointer to the field.
 */
#include "models/admin_ad.h"

#include <cmath>
#include <stdexcept>

namespace {

// Absent and null both mean none; any other kind that is not text throws with the key in the
// message.
std::optional<QString> optionalText(const ordered_json& obj, const char* key)
{
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw std::invalid_argument(std::string("house ad: content value \"") + key + "\" is not a string");
    return json::toQString(it->get_ref<const std::string&>());
}

ordered_json textOrNull(const std::optional<QString>& value)
{
    // None becomes JSON null, so toJson always writes all three keys of each language.
    return value ? ordered_json(json::toStd(*value)) : ordered_json(nullptr);
}

} // namespace

AdminAd AdminAd::fromJson(const ordered_json& row)
{
    if (!row.is_object())
        throw std::invalid_argument("house ad: row is not an object");
    AdminAd ad;

    // An id that is not text is kept as its JSON dump, so the number 7 becomes the text "7".
    if (auto it = row.find("id"); it != row.end() && !it->is_null())
        ad.id =
            it->is_string() ? json::toQString(it->get_ref<const std::string&>()) : QString::fromUtf8(json::dump(*it));

    if (auto it = row.find("sort_order"); it != row.end() && !it->is_null()) {
        if (it->is_number_integer())
            ad.sortOrder = it->get<qint64>();
        else if (it->is_number_float()) {
            const double v = it->get<double>();
            // 2^63 bounds what a 64-bit integer holds; a larger (or non-finite)
            // value has no sort position.
            if (!std::isfinite(v) || v < -9223372036854775808.0 || v >= 9223372036854775808.0)
                throw std::invalid_argument("house ad: \"sort_order\" is not a number in range");
            // Truncation goes toward zero: 3.9 gives 3 and -3.9 gives -3.
            ad.sortOrder = qint64(std::trunc(v));
        } else
            throw std::invalid_argument("house ad: \"sort_order\" is not a number");
    }

    // A present value that is not a boolean, such as 1 or "true", reads as false.
    if (auto it = row.find("active"); it != row.end())
        ad.active = it->is_boolean() && it->get<bool>();

    if (auto it = row.find("content"); it != row.end() && !it->is_null()) {
        if (!it->is_object())
            throw std::invalid_argument("house ad: \"content\" is not an object");
        // Languages are appended in the row's key order, which ordered_json keeps. A null language
        // entry still adds the language, with empty content, so its fields fall back to Arabic.
        for (auto lang = it->begin(); lang != it->end(); ++lang) {
            AdminAdContent entry;
            const ordered_json& value = lang.value();
            if (!value.is_null()) {
                if (!value.is_object())
                    throw std::invalid_argument("house ad: a language entry is not an object");
                entry.icon = optionalText(value, "icon");
                entry.text = optionalText(value, "text");
                entry.link = optionalText(value, "link");
            }
            ad.content.append({json::toQString(lang.key()), entry});
        }
    }
    return ad;
}

ordered_json AdminAd::toJson() const
{
    ordered_json content = ordered_json::object();
    for (const auto& [lang, entry] : this->content) {
        ordered_json obj = ordered_json::object();
        obj["icon"] = textOrNull(entry.icon);
        obj["text"] = textOrNull(entry.text);
        obj["link"] = textOrNull(entry.link);
        content[json::toStd(lang)] = std::move(obj);
    }
    ordered_json out = ordered_json::object();
    out["id"] = json::toStd(id);
    out["sort_order"] = sortOrder;
    out["active"] = active;
    out["content"] = std::move(content);
    return out;
}

const AdminAdContent* AdminAd::contentFor(const QString& lang) const
{
    // A linear scan that returns the first match; a language listed twice is found only at its
    // first place.
    for (const auto& entry : content)
        if (entry.first == lang)
            return &entry.second;
    return nullptr;
}

QString AdminAd::resolve(const QString& lang, std::optional<QString> AdminAdContent::*field) const
{
    // The fallback is per field, not per language: a language with its own text but no icon gives
    // its own text and the Arabic icon.
    if (const AdminAdContent* own = contentFor(lang); own && (own->*field))
        return *(own->*field);
    if (const AdminAdContent* ar = contentFor(QStringLiteral("ar")); ar && (ar->*field))
        return *(ar->*field);
    return QString();
}

QString AdminAd::textFor(const QString& lang) const { return resolve(lang, &AdminAdContent::text); }
QString AdminAd::iconFor(const QString& lang) const { return resolve(lang, &AdminAdContent::icon); }
QString AdminAd::linkFor(const QString& lang) const { return resolve(lang, &AdminAdContent::link); }

// Uses the resolved values, so Arabic content can make an ad visible in a language that has none
// of its own.
bool AdminAd::visibleFor(const QString& lang) const { return !iconFor(lang).isEmpty() || !textFor(lang).isEmpty(); }

AdminAd AdminAd::copyWith(const Changes& changes) const
{
    // Only active can change; id, sort order and content carry over unchanged.
    AdminAd copy = *this;
    if (changes.active)
        copy.active = *changes.active;
    return copy;
}
