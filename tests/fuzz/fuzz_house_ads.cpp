// House-ad rows as the backend, the console list and the cache hand them over.

#include "core/json.h"
#include "fuzz_support.h"
#include "models/admin_ad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<ordered_json> rows = json::parse(fuzzBytes(data, size));
    if (!rows || !rows->is_array())
        return 0;
    for (const ordered_json& row : *rows) {
        AdminAd ad;
        try {
            ad = AdminAd::fromJson(row);
        } catch (const std::invalid_argument&) {
            continue;
        }
        for (const char* lang : {"ar", "en", "fr", "tr", "xx"}) {
            (void)ad.textFor(QString::fromLatin1(lang));
            (void)ad.visibleFor(QString::fromLatin1(lang));
        }
        // The cache holds what toJson writes; it reads back the same.
        AdminAd back;
        try {
            back = AdminAd::fromJson(ad.toJson());
        } catch (const std::invalid_argument&) {
            FUZZ_CHECK(!"a cached house ad is refused when read back");
        }
        FUZZ_CHECK(back == ad);
    }
    return 0;
}
