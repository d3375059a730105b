#pragma once

#include <QString>
#include <optional>

#include "core/json.h"
#include "screens/create/qr_creator_state.h"

// The data map stored with every created code: a content type's payload taken apart
// into named string fields. Pure functions of their arguments.
namespace QRCreatorDataMap {

// The map of `payload` for the content type `typeId`; types without fields of their own
// give the single key "raw". Never fails: text that does not fit gives fewer keys.
QRDataMap parseData(const QString& typeId, const QString& payload);
// The first line of a vCard or iCalendar text that starts with `key` and ":" (or ";" and
// parameters), its text after the first ":" trimmed; none when no line does.
std::optional<QString> cardProperty(const QString& payload, const QString& key);
// The map as a JSON object, keys in order.
ordered_json toJson(const QRDataMap& map);

} // namespace QRCreatorDataMap
