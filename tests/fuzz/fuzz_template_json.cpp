// A template object as the store, a template file, a sync push or the
// backend's ready templates hand it over.

#include "core/json.h"
#include "fuzz_support.h"
#include "models/qr_template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<ordered_json> parsed = json::parse(fuzzBytes(data, size));
    if (!parsed)
        return 0;
    std::optional<QRTemplate> tpl;
    try {
        tpl = QRTemplate::fromJson(*parsed);
    } catch (const std::exception&) {
        return 0;
    }
    // What was read is written and read back the same.
    const ordered_json written = tpl->toJson();
    QRTemplate back;
    try {
        back = QRTemplate::fromJson(written);
    } catch (const std::exception&) {
        FUZZ_CHECK(!"a written template is refused when read back");
    }
    FUZZ_CHECK(back.toJson() == written);
    return 0;
}
