/*
 * Reads a client's realtime text frame into a Frame, and one join binding into a Binding, as pure
 * functions of their input. read checks the size before parsing, then requires an object with text
 * "topic" and "event", and fills a missing ref, join_ref or payload with its default. readBinding
 * checks schema, table, event and filter in that order and keeps the first failure as the refusal;
 * it sets table, event and account only when nothing is refused.
 */
#include "front/channel_frame.h"

#include "request_limits.h"

#include <QRegularExpression>

namespace channelframe {

std::optional<Frame> read(const QByteArray& text, qsizetype maxBytes)
{
    // The size is checked before parsing, so oversized text never reaches the parser.
    if (text.size() > maxBytes)
        return std::nullopt;
    const Json frame = limits::parseBounded(text);
    if (!frame.is_object())
        return std::nullopt;
    const auto topic = frame.find("topic");
    const auto event = frame.find("event");
    if (topic == frame.end() || !topic->is_string() || event == frame.end() || !event->is_string())
        return std::nullopt;
    return Frame{*topic, event->get<std::string>(), frame.value("ref", Json(nullptr)),
                 frame.value("join_ref", Json(nullptr)), frame.value("payload", Json::object())};
}

Binding readBinding(const Json& item)
{
    const auto field = [&item](const char* key) {
        if (!item.is_object())
            return QString();
        const auto it = item.find(key);
        return it != item.end() && it->is_string() ? qstr(it->get<std::string>()) : QString();
    };
    static const QRegularExpression filterForm(QStringLiteral("^account_id=eq\\.([0-9]{1,19})$"));
    const QString schema = field("schema");
    const QString table = field("table");
    const QString kind = field("event");
    const QRegularExpressionMatch filter = filterForm.match(field("filter"));
    Binding binding;
    if (schema != QLatin1String("public"))
        binding.refusal = "unsupported schema";
    else if (table != QLatin1String("members") && table != QLatin1String("notifications"))
        binding.refusal = "unsupported table";
    else if (kind != QLatin1String("*") && kind != QLatin1String("INSERT") && kind != QLatin1String("UPDATE")
             && kind != QLatin1String("DELETE"))
        binding.refusal = "unsupported event";
    else if (!filter.hasMatch())
        binding.refusal = "unsupported filter: account_id=eq.<id> only";
    bool ok = false;
    // A 19-digit value such as 9999999999999999999 matches the pattern but is above qint64's
    // maximum, so toLongLong sets ok to false and the filter is refused.
    const qint64 account = filter.captured(1).toLongLong(&ok);
    if (!binding.refusal && !ok)
        binding.refusal = "unsupported filter: account_id=eq.<id> only";
    if (binding.refusal)
        return binding;
    binding.table = table;
    binding.event = kind;
    binding.accountId = account;
    return binding;
}

} // namespace channelframe
