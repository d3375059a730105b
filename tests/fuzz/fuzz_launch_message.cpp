// A message of a later start, as the running window reads it from its local socket.

#include "fuzz_support.h"
#include "platform/launch_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<LaunchCall> call = LaunchMessage::decode(fuzzBytes(data, size));
    if (!call)
        return 0;
    // Only the launch calls get through, and a reset only with a code of the allowed form.
    static const QStringList methods = {QString(),
                                        QStringLiteral("openReader"),
                                        QStringLiteral("openGallery"),
                                        QStringLiteral("openCamera"),
                                        QStringLiteral("openShortcutSettings"),
                                        QStringLiteral("screenScanResult"),
                                        QStringLiteral("openPasswordReset"),
                                        QStringLiteral("openDevEntry")};
    FUZZ_CHECK(methods.contains(call->method));
    if (call->method == QLatin1String("openPasswordReset"))
        FUZZ_CHECK(LaunchArgumentParser::checkedResetCode(call->argument.toString()) == call->argument.toString());
    else if (call->method != QLatin1String("openGallery") && call->method != QLatin1String("openCamera"))
        FUZZ_CHECK(!call->argument.isValid());
    // A call taken is sent again as the same call.
    const QByteArray again = LaunchMessage::encode(*call).mid(LaunchMessage::kHeaderBytes);
    FUZZ_CHECK(LaunchMessage::decode(again) == call);
    return 0;
}
