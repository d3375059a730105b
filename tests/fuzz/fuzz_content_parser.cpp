// The reader's content parser on any scanned text.

#include "fuzz_support.h"
#include "qr/read/qr_result_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(fuzzBytes(data, size));
    const QRResult result = QRResultParser::parse(text);
    // Parsing is a pure function of the text.
    const QRResult again = QRResultParser::parse(text);
    FUZZ_CHECK(again.type == result.type && again.fields == result.fields && again.raw == result.raw);
    FUZZ_CHECK(result.raw == text.trimmed());
    return 0;
}
