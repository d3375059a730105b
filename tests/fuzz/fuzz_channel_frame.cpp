// What the realtime hub reads of a client's text frame: the channel frame,
// and the bindings of a join.

#include "front/channel_frame.h"
#include "fuzz_support.h"

#include <algorithm>

namespace {

constexpr qsizetype kMaxBytes = 64 * 1024;

void checkBinding(const Json& item)
{
    const channelframe::Binding binding = channelframe::readBinding(item);
    if (binding.refusal)
        return;
    FUZZ_CHECK(binding.table == QLatin1String("members") || binding.table == QLatin1String("notifications"));
    FUZZ_CHECK(binding.event == QLatin1String("*") || binding.event == QLatin1String("INSERT")
               || binding.event == QLatin1String("UPDATE") || binding.event == QLatin1String("DELETE"));
    // The organisation is the filter's number, whole.
    const std::string filter = item.at("filter").get<std::string>();
    const std::string prefix = "account_id=eq.";
    FUZZ_CHECK(binding.accountId >= 0 && filter.compare(0, prefix.size(), prefix) == 0);
    std::string digits = filter.substr(prefix.size());
    FUZZ_CHECK(!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos);
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    FUZZ_CHECK(digits == std::to_string(binding.accountId));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text = fuzzBytes(data, size);
    const std::optional<channelframe::Frame> frame = channelframe::read(text, kMaxBytes);
    if (!frame)
        return 0;
    FUZZ_CHECK(size <= size_t(kMaxBytes) && frame->topic.is_string());
    // The bounded reading gives what a plain parse of the text gives.
    const Json plain = parseJson(text);
    FUZZ_CHECK(plain.is_object() && plain.at("topic") == frame->topic && plain.at("event") == frame->event);
    FUZZ_CHECK(plain.value("ref", Json(nullptr)) == frame->ref && plain.value("join_ref", Json(nullptr)) == frame->joinRef);
    FUZZ_CHECK(plain.value("payload", Json::object()) == frame->payload);

    // A join's bindings, as the hub reads them.
    const Json& payload = frame->payload;
    if (payload.is_object() && payload.contains("config") && payload["config"].is_object()) {
        const Json& config = payload["config"];
        if (config.contains("postgres_changes") && config["postgres_changes"].is_array()) {
            for (const Json& item : config["postgres_changes"])
                checkBinding(item);
        }
    }
    checkBinding(payload);
    return 0;
}
