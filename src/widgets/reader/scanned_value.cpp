/*
 * Turns picked image bytes into at most one text, or a reason why there is no picture to read.
 * resolveScannedValue first refuses empty or oversized files, then decodes every code. Several
 * codes go to the picker sheet, and a single code is returned directly. Only when no code is found
 * does it run imageProblemOf on a worker thread, so the message names a bad file instead of a
 * missing code. Last, it falls back to the single-code scan under a deadline.
 */
#include "widgets/reader/scanned_value.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include "core/app_localizations.h"
#include "core/task_deadline.h"
#include "qr/read/qr_decoder_core.h"
#include "qr/read/qr_decoder_platform.h"
#include "services/scan/qr_scan_service.h"
#include "widgets/reader/multi_qr_picker.h"

QString imageProblemMessage(ImageProblem problem)
{
    switch (problem) {
    case ImageProblem::none:
        return {};
    case ImageProblem::empty:
        return AppLocalizations::translate(QStringLiteral("qrReaderImageEmpty"));
    case ImageProblem::overSizeLimit:
        // The size limit is shown in megabytes: the byte limit divided by 1024 × 1024.
        return AppLocalizations::translateParams(
            QStringLiteral("qrReaderImageTooBig"),
            {{QStringLiteral("mb"), PlatformImagePicker::kMaxFileBytes / (1024 * 1024)}});
    case ImageProblem::overPixelLimit:
        return AppLocalizations::translateParams(QStringLiteral("qrReaderImagePixelLimit"),
                                                 {{QStringLiteral("mp"), QRDecoderCore::kMaxPixels / (1024 * 1024)}});
    case ImageProblem::notAPicture:
        return AppLocalizations::translate(QStringLiteral("qrReaderImageNotPicture"));
    }
    return {};
}

ImageProblem imageProblemOf(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return ImageProblem::empty;
    // The cheap checks come first: an empty file, then the byte size, then the size declared in
    // the header, then a full decode, then the decoded size.
    if (bytes.size() > QRDecoderCore::kMaxEncodedBytes)
        return ImageProblem::overSizeLimit;
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return ImageProblem::notAPicture;
    QImageReader reader(&buffer);
    reader.setAllocationLimit(QRDecoderCore::kAllocationLimitMB);
    // The header's size decides before any pixel memory is taken, as in the decoder.
    const QSize declared = reader.size();
    // Multiplied in qint64 so large sides can't overflow int; 50000 × 50000 is 2.5 billion, above
    // the int range.
    if (declared.isValid() && qint64(declared.width()) * declared.height() > QRDecoderCore::kMaxPixels)
        return ImageProblem::overPixelLimit;
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return ImageProblem::notAPicture;
    // Checked again on the decoded picture, for readers whose header gave no valid size.
    if (qint64(image.width()) * image.height() > QRDecoderCore::kMaxPixels)
        return ImageProblem::overPixelLimit;
    return ImageProblem::none;
}

QCoro::Task<ScannedValue> resolveScannedValue(QWidget* context, PlatformImageResult image,
                                              std::chrono::milliseconds fallbackLimit)
{
    // Guards the context, which can be deleted while decoding is awaited.
    QPointer<QWidget> self(context);
    const QByteArray bytes = std::move(image.bytes);
    // Known before any reading: a file left unread for its size, or nothing at all.
    if (image.overSizeLimit || bytes.isEmpty() || bytes.size() > QRDecoderCore::kMaxEncodedBytes) {
        ScannedValue refused;
        // A file the picker left unread keeps its flag; for the other cases imageProblemOf answers
        // empty or overSizeLimit before it decodes anything.
        refused.problem = image.overSizeLimit ? ImageProblem::overSizeLimit : imageProblemOf(bytes);
        co_return refused;
    }
    QCoro::Task<QStringList> decoding = decodeAllFromBytes(bytes);
    const QStringList texts = co_await std::move(decoding);
    if (texts.size() > 1) {
        // Without a context there is nowhere to show the picker, so the value comes back with
        // neither a text nor a problem.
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

    // Nothing found: bytes that are no picture to read (a damaged or truncated
    // file, a text file, a picture over the pixel limit) say so, not that the
    // picture holds no code.
    QFuture<ImageProblem> checking = QtConcurrent::run(&imageProblemOf, bytes);
    const ImageProblem problem = co_await std::move(checking);
    if (problem != ImageProblem::none) {
        ScannedValue refused;
        refused.problem = problem;
        co_return refused;
    }

    // An image without a code found: the single-code scan of the file, cut off at its limit.
    QCoro::Task<QRScanResult> scanning = QRScanService::scanFromBytes(bytes, image.name);
    QCoro::Task<std::optional<QRScanResult>> limited = withDeadline(std::move(scanning), fallbackLimit);
    const std::optional<QRScanResult> scanned = co_await std::move(limited);
    ScannedValue fallback;
    // A scan cut off by the deadline (an empty optional) and an unsuccessful scan both leave the
    // text unset.
    if (scanned && scanned->success())
        fallback.text = scanned->text;
    co_return fallback;
}
