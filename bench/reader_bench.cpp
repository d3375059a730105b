// Reader benchmarks: the single-code pipeline against one plain reader call on
// the same picture, and recording a scan into a large history.

#include <QBuffer>
#include <QCoroTask>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>

#include <ZXing/ReadBarcode.h>
#include <qrcodegen.hpp>

#include "core/app_paths.h"
#include "core/json.h"
#include "core/local_scope.h"
#include "models/iso_date_time.h"
#include "qr/read/qr_decoder_core.h"
#include "qr/read/qr_decoder_platform.h"
#include "qr/read/qr_result_parser.h"
#include "services/stores/qr_history_service.h"

namespace {

// Encodes the image to PNG bytes in memory through a QBuffer.
QByteArray pngOf(const QImage& image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// A plain code drawn onto a side × side canvas with a four-module quiet zone.
QImage plainCode(const QString& text, int side, qrcodegen::QrCode::Ecc ecc)
{
    const QByteArray utf8 = text.toUtf8();
    const std::vector<std::uint8_t> data(utf8.begin(), utf8.end());
    const qrcodegen::QrCode qr = qrcodegen::QrCode::encodeSegments({qrcodegen::QrSegment::makeBytes(data)}, ecc);
    const int n = qr.getSize();
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // Antialiasing is off so that modules at fractional pitch fill whole pixels, and the picture
    // stays pure black and white.
    p.setRenderHint(QPainter::Antialiasing, false);
    // side / (n + 8) leaves four modules of quiet zone on each side. Example: a 33-module code on
    // 1000 px gets a pitch of 1000 / 41 ≈ 24.4 px.
    const double pitch = double(side) / (n + 8);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (qr.getModule(x, y))
                p.fillRect(QRectF((x + 4) * pitch, (y + 4) * pitch, pitch, pitch), Qt::black);
    return image;
}

// Built on the first call and shared by the three decode benchmarks, so encoding the code is never
// timed.
const QByteArray& cleanCodePng()
{
    static const QByteArray png = pngOf(plainCode(QStringLiteral("https://lumora.example/benchmark/clean-code?id=0042"),
                                                  1000, qrcodegen::QrCode::Ecc::MEDIUM));
    return png;
}

void BM_DecodeLadderClean(benchmark::State& state)
{
    // Timed from the PNG bytes, so image decoding is included, as it is for the ZXing baseline
    // below.
    const QByteArray& png = cleanCodePng();
    for (auto _ : state) {
        std::optional<QString> text = QRDecoderCore::decodeSync(png);
        if (!text)
            state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_DecodeLadderClean)->Unit(benchmark::kMillisecond);

void BM_ZXingSingleClean(benchmark::State& state)
{
    const QByteArray& png = cleanCodePng();
    // Narrows ZXing to one plain pass: QR only, with no harder search, rotation or downscaling,
    // and the global-histogram binarizer. This is the baseline the pipeline is set against.
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode)
        .setTryHarder(false)
        .setTryRotate(false)
        .setTryDownscale(false)
        .setBinarizer(ZXing::Binarizer::GlobalHistogram);
    for (auto _ : state) {
        QImage image = QImage::fromData(png);
        // The view is read as BGRX, four bytes per pixel. RGB32 and ARGB32 are stored that way on
        // little-endian machines, so any other format is converted first. bytesPerLine is passed
        // as the row stride.
        if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
            image = image.convertToFormat(QImage::Format_ARGB32);
        const ZXing::ImageView view(image.constBits(), image.width(), image.height(), ZXing::ImageFormat::BGRX,
                                    int(image.bytesPerLine()));
        ZXing::Result result = ZXing::ReadBarcode(view, hints);
        if (!result.isValid())
            state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ZXingSingleClean)->Unit(benchmark::kMillisecond);

// The public entry point, with its hop to a worker thread and back.
void BM_DecodeFromBytesClean(benchmark::State& state)
{
    const QByteArray& png = cleanCodePng();
    for (auto _ : state) {
        std::optional<QString> text = QCoro::waitFor(decodeFromBytes(png));
        if (!text)
            state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(text);
    }
}
// Real time, because the decoding runs on another thread.
BENCHMARK(BM_DecodeFromBytesClean)->Unit(benchmark::kMillisecond)->UseRealTime();

// Recording one scan (a new text with its picture) into a history of N
// groups, each holding one scan with its stored picture, until it is on disk.
void BM_HistoryAdd(benchmark::State& state)
{
    // The application paths go to a temporary directory, and the scope and history singletons are
    // reset. A history file of N groups is then written directly and loaded, so only adding one
    // scan is timed.
    const int groups = int(state.range(0));
    QTemporaryDir root;
    AppPaths::setRootForTesting(root.path());
    LocalScope::resetForTesting();
    QDir().mkpath(AppPaths::documentsDir());
    QRHistoryService& history = QRHistoryService::instance();
    history.resetForTesting();

    // The picture a scan without its own keeps: a 1024 px plain code at level H.
    const QByteArray picture =
        pngOf(plainCode(QStringLiteral("https://lumora.example/history"), 1024, qrcodegen::QrCode::Ecc::HIGH));
    // Every group stores the same base64 picture, so the file grows with N; file_MB reports its
    // size.
    const std::string picture64 = Base64Field::encode(picture);
    // The existing scans lie one second apart from 30 days ago, so all of them predate the scans
    // added during timing.
    const QDateTime base = QDateTime::currentDateTime().addDays(-30);
    QByteArray file = "{\"groups\":[";
    for (int i = 0; i < groups; ++i) {
        const std::string raw = "https://example.org/item/" + std::to_string(i);
        const std::string time = json::toStd(IsoDateTime::toLocalString(base.addSecs(i)));
        const ordered_json scan{{"id", json::toStd(QUuid::createUuid().toString(QUuid::WithoutBraces))},
                                {"rawData", raw},
                                {"qrType", "url"},
                                {"parsedData", {{"URL", raw}}},
                                {"scanTime", time},
                                {"location", nullptr},
                                {"qrImageBytes", picture64}};
        const ordered_json group{{"rawData", raw},  {"qrType", "url"},   {"parsedData", {{"URL", raw}}},
                                 {"scans", {scan}}, {"firstScan", time}, {"lastScan", time}};
        if (i > 0)
            file += ',';
        file += json::dump(group);
    }
    file += "],\"lastUpdated\":\"2024-01-01T00:00:00.000\"}";
    QFile out(AppPaths::documentsDir() + QStringLiteral("/qr_history.json"));
    out.open(QIODevice::WriteOnly);
    out.write(file);
    out.close();
    // Waited for, so the service holds all N groups before the first timed add.
    QCoro::waitFor(history.loadHistory());

    int n = 0;
    for (auto _ : state) {
        // Each pass records a new "/new/" address, which matches no "/item/" group. Each scan
        // therefore starts a group of its own rather than joining one.
        const QRResult result = QRResultParser::parse(QStringLiteral("https://example.org/new/%1").arg(n++));
        // Waited until the add resolves; a result that is not saved ends the benchmark with an
        // error.
        StoreResult<QRScanRecord> added = QCoro::waitFor(history.addScanWithImage(result, picture));
        if (!added.saved)
            state.SkipWithError("not saved");
    }
    // Read after the loop, so the size includes the scans added during timing.
    state.counters["file_MB"] = double(QFileInfo(out.fileName()).size()) / (1024.0 * 1024.0);
    // Resets the singleton and clears the root override, so later benchmarks do not use the
    // temporary directory, which is removed when root goes out of scope.
    history.resetForTesting();
    AppPaths::setRootForTesting(QString());
}
// A fixed 20 iterations bounds how much each run grows the history beyond N.
BENCHMARK(BM_HistoryAdd)->Arg(1000)->Arg(10000)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
