#include "widgets/reader/scanned_value.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>

#include "core/task_deadline.h"
#include "qr/read/qr_decoder_platform.h"
#include "services/scan/qr_scan_service.h"
#include "widgets/reader/multi_qr_picker.h"

namespace {

// Whether the bytes decode to a picture in full (a truncated file does not).
bool decodesAsImage(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    QImage image;
    return reader.read(&image) && !image.isNull();
}

} // namespace

QCoro::Task<ScannedValue> resolveScannedValue(QWidget* context, QByteArray bytes, QString fileName,
                                              std::chrono::milliseconds fallbackLimit)
{
    QPointer<QWidget> self(context);
    QCoro::Task<QStringList> decoding = decodeAllFromBytes(bytes);
    const QStringList texts = co_await std::move(decoding);
    if (texts.size() > 1) {
        if (!self)
            co_return ScannedValue{};
        QCoro::Task<std::optional<QString>> choosing = showMultiQrPicker(self, texts);
        const std::optional<QString> chosen = co_await std::move(choosing);
        ScannedValue value;
        if (chosen)
            value.text = *chosen;
        else
            value.choiceDismissed = true;
        co_return value;
    }
    if (texts.size() == 1) {
        ScannedValue one;
        one.text = texts.first();
        co_return one;
    }

    // Nothing found: bytes that are no image at all (a damaged or truncated
    // file, a text file) are a failed read, not an image without a code.
    QFuture<bool> checking = QtConcurrent::run(&decodesAsImage, bytes);
    const bool isImage = co_await std::move(checking);
    if (!isImage)
        throw std::runtime_error("the file cannot be decoded as an image");

    // An image without a code found: the single-code scan of the file, cut off at its limit.
    QCoro::Task<QRScanResult> scanning = QRScanService::scanFromBytes(bytes, fileName);
    QCoro::Task<std::optional<QRScanResult>> limited = withDeadline(std::move(scanning), fallbackLimit);
    const std::optional<QRScanResult> scanned = co_await std::move(limited);
    ScannedValue fallback;
    if (scanned && scanned->success())
        fallback.text = scanned->text;
    co_return fallback;
}
