// The server front's reading of a request head: where the head ends however
// its bytes arrive, and what is read of it.

#include "front/http_head.h"
#include "fuzz_support.h"

namespace {

// The head as a client would write what was read of it.
QByteArray written(const httphead::Head& head)
{
    QByteArray text = head.method + ' ' + head.target + " HTTP/1.1\r\n";
    for (const auto& [name, value] : head.headers)
        text += name + ": " + value + "\r\n";
    return text + "\r\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    const qsizetype end = httphead::headerEnd(bytes);
    if (end >= 0) {
        // The end is past the first blank line, and no earlier one.
        FUZZ_CHECK(end >= 2 && end <= bytes.size() && bytes.at(end - 1) == '\n');
        FUZZ_CHECK(bytes.at(end - 2) == '\n' || (end >= 3 && bytes.at(end - 2) == '\r' && bytes.at(end - 3) == '\n'));
        FUZZ_CHECK(httphead::headerEnd(bytes.left(end - 1)) < 0);
    }
    // Arriving in two pieces, cut anywhere near the end or in the middle: the
    // front looks again from two bytes before the cut and finds the same end.
    const qsizetype last = end >= 0 ? end : bytes.size();
    for (qsizetype cut = qMax<qsizetype>(0, last - 4); cut <= last; ++cut) {
        for (const qsizetype at : {cut, bytes.size() / 2}) {
            if (httphead::headerEnd(bytes.left(at)) < 0)
                FUZZ_CHECK(httphead::headerEnd(bytes, qMax<qsizetype>(0, at - 2)) == end);
        }
    }

    const httphead::Head head = httphead::readHead(end >= 0 ? bytes.left(end) : bytes);
    FUZZ_CHECK(head.contentLength >= 0);
    FUZZ_CHECK(!head.badLength || head.contentLength == 0);
    for (const auto& [name, value] : head.headers) {
        FUZZ_CHECK(!name.isEmpty() && !name.contains(':') && !name.contains('\n'));
        FUZZ_CHECK(!value.contains('\n'));
    }
    // What was read, written again, reads the same.
    if (!head.method.isEmpty() && !head.target.isEmpty()) {
        const QByteArray again = written(head);
        FUZZ_CHECK(httphead::headerEnd(again) == again.size());
        const httphead::Head reread = httphead::readHead(again);
        FUZZ_CHECK(reread.method == head.method && reread.target == head.target && reread.path == head.path);
        FUZZ_CHECK(reread.headers == head.headers);
        FUZZ_CHECK(reread.contentLength == head.contentLength && reread.badLength == head.badLength);
        FUZZ_CHECK(reread.chunked == head.chunked && reread.upgrade == head.upgrade);
        FUZZ_CHECK(reread.expectContinue == head.expectContinue);
        FUZZ_CHECK(reread.apikey == head.apikey && reread.bearer == head.bearer);
    }
    (void)httphead::queryApikey(head.target);
    return 0;
}
