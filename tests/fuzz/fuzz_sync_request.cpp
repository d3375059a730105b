// What the sync host reads of a request: the head, then a push body.

#include "fuzz_support.h"
#include "services/templates/sync_http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    const qint64 maxBody = 4096;
    if (const std::optional<SyncHttp::RequestHead> head = SyncHttp::readRequestHead(bytes, maxBody)) {
        FUZZ_CHECK(head->status == 0 || head->status == 400 || head->status == 404);
        if (head->status == 0) {
            FUZZ_CHECK(head->size > 0 && head->size <= bytes.size() && head->size <= SyncHttp::kMaxHeadBytes + 4);
            FUZZ_CHECK(head->contentLength >= 0 && head->contentLength <= maxBody);
            QByteArray rest = bytes.mid(head->size, head->chunked ? -1 : head->contentLength);
            if (head->chunked) {
                // A chunked body, decoded within the cap whatever it holds.
                SyncHttp::ChunkedBodyReader chunks(maxBody);
                chunks.feed(rest);
                FUZZ_CHECK(chunks.bufferedBytes() <= maxBody + SyncHttp::kMaxHeadBytes + 2);
                rest = chunks.state() == SyncHttp::ChunkedBodyReader::State::done ? chunks.takeBody() : QByteArray();
                FUZZ_CHECK(rest.size() <= maxBody);
            }
            // The body that follows the head, as the host hands it on.
            const SyncHttp::PushBody body = SyncHttp::readPushBody(rest);
            FUZZ_CHECK(body.failure == SyncHttp::PushBody::Failure::none || body.files.isEmpty());
        }
    } else {
        FUZZ_CHECK(bytes.size() <= SyncHttp::kMaxHeadBytes);
    }
    // The whole input as a body too.
    const SyncHttp::PushBody body = SyncHttp::readPushBody(bytes);
    FUZZ_CHECK(body.failure == SyncHttp::PushBody::Failure::none || body.files.isEmpty());
    return 0;
}
