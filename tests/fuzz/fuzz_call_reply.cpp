// The backend call frame's reading of a reply, and the scan answer read from it.

#include "core/network_errors.h"
#include "fuzz_support.h"
#include "models/smart_scan_result.h"
#include "services/backend/smart_account_service.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ordered_json reply;
    try {
        reply = SmartAccountService::readReply(200, fuzzBytes(data, size));
    } catch (const BackendError& e) {
        FUZZ_CHECK(e.kind() == BackendError::Kind::BadReply);
        return 0;
    }
    FUZZ_CHECK(reply.is_object());
    try {
        const SmartScanResult result = SmartScanResult::fromJson(reply);
        (void)result.isSuccess();
    } catch (const std::invalid_argument&) {
    }
    // The lenient readers every other caller uses on a reply.
    (void)json::string(reply, "error");
    (void)json::integer(reply, "scan_count");
    (void)json::number(reply, "n");
    (void)json::boolean(reply, "success");
    (void)json::stringList(reply, "codes");
    return 0;
}
