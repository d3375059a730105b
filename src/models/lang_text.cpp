/*
 * Reads a multilingual text field. decode keeps a JSON object's members in order as language/text
 * pairs, and resolve picks one pair by a fixed preference.
 */
#include "models/lang_text.h"

#include "core/json.h"

namespace {

// A number or nested object under a language is kept as its JSON text rather than dropped.
QString memberText(const ordered_json& value)
{
    if (value.is_string())
        return json::toQString(value.get<std::string>());
    return QString::fromUtf8(json::dump(value));
}

} // namespace

LangText::Map LangText::decode(const QString& raw)
{
    Map map;
    if (raw.isEmpty())
        return map;
    const std::optional<ordered_json> parsed = json::parse(raw.toUtf8());
    // A bare JSON string or list is treated like malformed JSON.
    if (!parsed || !parsed->is_object()) {
        map.append({QStringLiteral("_default"), raw});
        return map;
    }
    for (auto it = parsed->begin(); it != parsed->end(); ++it)
        map.append({json::toQString(it.key()), memberText(it.value())});
    return map;
}

QString LangText::resolve(const QString& raw, const QString& lang)
{
    const Map map = decode(raw);
    if (map.isEmpty())
        return raw;
    // Earlier entries win even over a later exact match: for {"ar":"A","en":"B"} and lang "fr",
    // the result is "B".
    const QString order[] = {lang, QStringLiteral("en"), QStringLiteral("ar"), QStringLiteral("_default")};
    for (const QString& wanted : order) {
        for (const auto& [name, text] : map) {
            if (name == wanted)
                return text;
        }
    }
    return map.first().second;
}
