/*
 * Reads one backend row of a ready-made design into a ReadyTemplate. The helper textOf turns any
 * scalar or structured value into text, so "id", "name" and "builtin_icon" never fail on their
 * type. "sort_order" and "template" are checked strictly and raise QRTemplateFormatError. The
 * embedded design is parsed by QRTemplate::fromJson and then has its picture paths removed.
 */
#include "models/ready_template.h"

#include <cmath>
#include <limits>

#include "models/lang_text.h"

namespace {

// The text form of a value: strings as they are, null or absent as "",
// anything else as its compact JSON text.
QString textOf(const ordered_json& row, const char* key)
{
    // A number id of 42 comes back as "42"; an object comes back as its compact JSON text.
    const ordered_json* value = json::member(row, key);
    if (!value || value->is_null())
        return QString();
    if (value->is_string())
        return json::toQString(value->get_ref<const std::string&>());
    return QString::fromUtf8(json::dump(*value));
}

} // namespace

ReadyTemplate ReadyTemplate::fromJson(const ordered_json& row)
{
    if (!row.is_object())
        throw QRTemplateFormatError("ready template row is not an object");
    ReadyTemplate out;
    out.id = textOf(row, "id");
    out.name = textOf(row, "name");
    // The icon stays unset only when the member is absent or JSON null; a number icon becomes its
    // JSON text.
    if (const ordered_json* icon = json::member(row, "builtin_icon"); icon && !icon->is_null())
        out.builtinIcon = textOf(row, "builtin_icon");
    // A member of any non-boolean kind reads as false rather than raising.
    if (const ordered_json* published = json::member(row, "published"))
        out.published = published->is_boolean() && published->get<bool>();
    if (const ordered_json* order = json::member(row, "sort_order"); order && !order->is_null()) {
        if (order->is_number_integer()) {
            out.sortOrder = order->get<qint64>();
        } else if (order->is_number()) {
            // A fraction is cut toward zero: 7.9 gives 7, and -2.5 gives -2.
            const double value = std::trunc(order->get<double>());
            // The upper test uses >= because double(max) rounds up to 2^63, which is itself
            // outside qint64.
            if (!std::isfinite(value) || value < double(std::numeric_limits<qint64>::min())
                || value >= double(std::numeric_limits<qint64>::max()))
                throw QRTemplateFormatError("ready template sort_order out of range");
            out.sortOrder = qint64(value);
        } else {
            throw QRTemplateFormatError("ready template sort_order is not a number");
        }
    }
    const ordered_json* design = json::member(row, "template");
    if (!design || !design->is_object())
        throw QRTemplateFormatError("ready template has no template object");
    // Picture paths written on another machine are never used.
    out.design = QRTemplate::fromJson(*design).withoutPicturePaths();
    return out;
}

ReadyTemplate ReadyTemplate::copyWith(bool newPublished) const
{
    ReadyTemplate out = *this;
    out.published = newPublished;
    return out;
}

// Resolution of the name by language is left wholly to LangText::resolve.
QString ReadyTemplate::displayName(const QString& lang) const { return LangText::resolve(name, lang); }
