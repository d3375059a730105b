#include "models/smart_scan_result.h"

#include <stdexcept>

namespace {

std::optional<QString> text(const ordered_json& obj, const char* key)
{
    const ordered_json* v = json::member(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw std::invalid_argument(std::string("scan reply: \"") + key + "\" is not a string");
    return json::toQString(v->get_ref<const std::string&>());
}

} // namespace

SmartScanResult SmartScanResult::fromJson(const ordered_json& obj)
{
    if (!obj.is_object())
        throw std::invalid_argument("scan reply is not an object");
    SmartScanResult r;
    r.result = text(obj, "result").value_or(QStringLiteral("error"));
    r.dataType = text(obj, "data_type");
    if (const ordered_json* d = json::member(obj, "data")) {
        if (!d->is_object())
            throw std::invalid_argument("scan reply: \"data\" is not an object");
        r.data = *d;
    }
    r.label = text(obj, "label");
    if (const ordered_json* c = json::member(obj, "scan_count")) {
        if (!c->is_number_integer())
            throw std::invalid_argument("scan reply: \"scan_count\" is not an integer");
        r.scanCount = c->get<qint64>();
    }
    r.visibility = text(obj, "visibility");
    r.message = text(obj, "message");
    return r;
}
