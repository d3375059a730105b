/*
 * Reads the backend's scan reply into a SmartScanResult. Text fields go through
 * RecordFields::optText, which raises RecordError for a non-string. "data" and "scan_count" are
 * checked here and raise std::invalid_argument. When "result" is absent, the field keeps the word
 * "error", so isSuccess stays false.
 */
#include "models/smart_scan_result.h"

#include <stdexcept>

#include "models/record_fields.h"

namespace RF = RecordFields;

SmartScanResult SmartScanResult::fromJson(const ordered_json& obj)
{
    if (!obj.is_object())
        throw std::invalid_argument("scan reply is not an object");
    SmartScanResult r;
    r.result = RF::optText(obj, "result").value_or(QStringLiteral("error"));
    r.dataType = RF::optText(obj, "data_type");
    if (const ordered_json* d = json::member(obj, "data")) {
        if (!d->is_object())
            throw std::invalid_argument("scan reply: \"data\" is not an object");
        r.data = *d;
    }
    r.label = RF::optText(obj, "label");
    if (const ordered_json* c = json::member(obj, "scan_count")) {
        // The check is for a JSON integer specifically, so 3.0 is refused.
        if (!c->is_number_integer())
            throw std::invalid_argument("scan reply: \"scan_count\" is not an integer");
        r.scanCount = c->get<qint64>();
    }
    r.visibility = RF::optText(obj, "visibility");
    r.message = RF::optText(obj, "message");
    return r;
}
