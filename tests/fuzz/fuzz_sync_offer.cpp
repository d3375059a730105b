// A scanned text read as a template-sync offer.

#include "fuzz_support.h"
#include "models/sync_offer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<SyncOffer> offer = SyncOffer::decode(QString::fromUtf8(fuzzBytes(data, size)));
    if (!offer)
        return 0;
    FUZZ_CHECK(!offer->host.isEmpty() && !offer->key.isEmpty() && offer->port > 0 && offer->port <= 65535);
    // An offer read is shown again as the same offer.
    FUZZ_CHECK(SyncOffer::decode(offer->encode()) == offer);
    return 0;
}
