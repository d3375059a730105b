// Runs the program's own decoding pipeline over image files and prints one
// JSON line per file:
//   {"file": path, "single": text or null, "multi": [texts], "ms": milliseconds}
// "single" is the single-code decode of the file, "multi" the several-codes
// decode (with its fallback to the single decode), "ms" the time both took.

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>

#include <cmath>
#include <cstdio>

#include "core/json.h"
#include "qr/read/qr_decoder_core.h"
#include "qr/read/qr_decoder_platform.h"

namespace lumora_tool_decode {

int run(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: lumora_decode IMAGE...\n");
        return 2;
    }
    for (const QString& path : args) {
        QElapsedTimer timer;
        timer.start();
        const std::optional<QString> single = QCoro::waitFor(decodeFromPath(path));
        QStringList multi;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.size() <= QRDecoderCore::kMaxEncodedBytes)
            multi = QCoro::waitFor(decodeAllFromBytes(file.readAll()));
        const double ms = double(timer.nsecsElapsed()) / 1e6;

        ordered_json line = ordered_json::object();
        line["file"] = json::toStd(path);
        line["single"] = single ? ordered_json(json::toStd(*single)) : ordered_json(nullptr);
        line["multi"] = json::fromStringList(multi);
        line["ms"] = std::round(ms * 100.0) / 100.0;
        const QByteArray text = json::dump(line);
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace lumora_tool_decode
