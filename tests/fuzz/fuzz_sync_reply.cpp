// The push client's reading of a reply, arriving in pieces.

#include <algorithm>

#include "fuzz_support.h"
#include "services/templates/sync_http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte chooses the size of the pieces the reply arrives in.
    const qsizetype piece = qsizetype(data[0] % 64) + 1;
    const QByteArray bytes = fuzzBytes(data + 1, size - 1);
    SyncHttp::ReplyReader reader;
    SyncHttp::ReplyReader whole;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        // A view of the input: the reader copies what it keeps.
        reader.feed(QByteArray::fromRawData(bytes.constData() + at, std::min(piece, bytes.size() - at)));
        FUZZ_CHECK(reader.bufferedBytes() <= SyncHttp::kMaxReplyBytes);
    }
    whole.feed(bytes);
    reader.close();
    whole.close();
    // How the bytes were cut makes no difference.
    FUZZ_CHECK(reader.state() == whole.state());
    if (reader.state() == SyncHttp::ReplyReader::State::done) {
        FUZZ_CHECK(reader.status() == whole.status() && reader.body() == whole.body());
        FUZZ_CHECK(reader.status() >= 100 && reader.status() <= 999);
    }
    return 0;
}
