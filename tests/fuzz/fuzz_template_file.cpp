// A template file as the import and the sync host read it.

#include "fuzz_support.h"
#include "services/stores/qr_template_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::optional<QRTemplateFile::Content> content;
    try {
        content = QRTemplateFile::decode(fuzzBytes(data, size));
    } catch (const std::exception&) {
        return 0;
    }
    if (!content)
        return 0;
    // A file that was read is written again and reads back the same.
    const QByteArray again = QRTemplateFile::encode(*content);
    std::optional<QRTemplateFile::Content> back;
    try {
        back = QRTemplateFile::decode(again);
    } catch (const std::exception&) {
        FUZZ_CHECK(!"a written template file is refused when read back");
    }
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(back->design.toJson() == content->design.toJson());
    FUZZ_CHECK(back->background == content->background && back->preview == content->preview
               && back->centerIcon == content->centerIcon);
    return 0;
}
