#include "services/create/org_batch_creation.h"

#include <QBuffer>
#include <QCoroTimer>
#include <QImageReader>
#include <QTimer>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <exception>

#include "core/app_localizations.h"
#include "core/log.h"
#include "core/network_errors.h"
#include "qr/render/image_codec.h"
#include "qr/render/qr_generator_service.h"
#include "services/backend/resolver_url_service.h"
#include "services/backend/smart_account_service.h"
#include "services/create/regular_creation.h"

namespace {

// The size a picture's header declares (invalid when it declares none), read without decoding it.
QSize declaredSize(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).size();
}

// The backend decodes no picture wider or taller than its bound.
bool withinSide(QSize size)
{
    return size.width() <= OrgBatchCreation::kMaxUploadSide && size.height() <= OrgBatchCreation::kMaxUploadSide;
}

bool withinUploadSide(const QByteArray& png) { return withinSide(declaredSize(png)); }

// A precise timer: a coarse one may fire a little early, and the pause
// between two codes is a lower bound.
QCoro::Task<void> precisePause(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

// How one step of a code failed.
enum class StepFailure {
    none,
    tooLong, // the payload fits no symbol
    balance, // no QR credit left
    refused, // refused for a reason every next request would meet too
    offline, // the backend could not be reached
    other,
};

// What the user is told of a next-code refusal that every next request would meet
// too; empty for any other message.
QString refusalText(const QString& message)
{
    if (message == QLatin1String("too_many_pending"))
        return loc("tooManyPendingCodes");
    if (message == QLatin1String("pro_closed"))
        return loc("proSectionClosed");
    if (message == QLatin1String("forbidden"))
        return loc("noPermission");
    if (message == QLatin1String("code_space_exhausted"))
        return loc("codeSpaceExhausted");
    return {};
}

StepFailure classify(const std::exception& e)
{
    if (dynamic_cast<const QRDataTooLongException*>(&e))
        return StepFailure::tooLong;
    if (isNoInternetError(e))
        return StepFailure::offline;
    if (dynamic_cast<const CodeCreationError*>(&e)) {
        const QString message = QString::fromUtf8(e.what());
        if (message.contains(QLatin1String("insufficient_qr_balance")))
            return StepFailure::balance;
        if (!refusalText(message).isEmpty())
            return StepFailure::refused;
    }
    return StepFailure::other;
}

} // namespace

QString OrgBatchResult::reason() const
{
    switch (end) {
    case OrgBatchEnd::balanceOut:
        return loc("walletInsufficientQr");
    case OrgBatchEnd::noInternet:
        return loc("noInternetConnection");
    case OrgBatchEnd::failed:
    case OrgBatchEnd::refused:
        return failureText.isEmpty() ? loc("errorCreatingCode") : failureText;
    case OrgBatchEnd::unreadable:
        return loc("qrUnscannableTitle");
    case OrgBatchEnd::closed:
    case OrgBatchEnd::completed:
        break;
    }
    if (created() >= requested)
        return {};
    // Only skipped codes: "does not fit" when no other failure was among them.
    if (failedCodes > 0 && tooLongCodes == failedCodes)
        return loc("doesNotFit");
    return loc("errorCreatingCode");
}

std::optional<QString> OrgBatchResult::message() const
{
    if (end == OrgBatchEnd::closed || created() >= requested)
        return std::nullopt;
    // The user chose to go back to edit before any code was made: the dialog said it all.
    if (end == OrgBatchEnd::unreadable && isEmpty())
        return std::nullopt;
    const QString why = reason();
    if (isEmpty())
        return why;
    const QString count = QString::number(created()) + QLatin1Char(' ') + loc("smartCodeCreatedCount");
    const bool stopped = end != OrgBatchEnd::completed;
    return count + (stopped ? QStringLiteral(" — ") : QStringLiteral(" ")) + why;
}

QString OrgBatchCreation::trackedLink(const QString& resolverUrl, const QString& fullCode)
{
    const QByteArray token = fullCode.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return resolverUrl + QStringLiteral("?t=") + QString::fromLatin1(token);
}

QString OrgBatchCreation::shortId(const QString& fullCode)
{
    const qsizetype dash = fullCode.lastIndexOf(QLatin1Char('-'));
    return dash < 0 ? fullCode : fullCode.mid(dash + 1);
}

QString OrgBatchCreation::imageFileName(const QString& shortId) { return shortId + QStringLiteral("_smart.png"); }

QCoro::Task<QByteArray> OrgBatchCreation::renderCode(OrgBatchRequest request, QString payload)
{
    // One rule for both creations: a merged design (a template saved without a
    // picture to place the code on among them) is the code itself, never a
    // small code on a placement canvas.
    RegularCreationRequest design;
    design.style = request.style;
    design.isMerged = request.isMerged;
    design.isTransparent = request.isTransparent;
    design.bgBytes = request.bgBytes;
    design.positionBgBytes = request.positionBgBytes;
    design.qrScale = request.qrScale;
    design.qrX = request.qrX;
    design.qrY = request.qrY;
    QCoro::Task<QByteArray> rendering = RegularCreation::renderFinal(std::move(design), payload);
    co_return co_await std::move(rendering);
}

QCoro::Task<std::optional<QByteArray>> OrgBatchCreation::fitForUpload(QByteArray png, std::optional<QString> payload,
                                                                      qsizetype maxBytes)
{
    if (png.size() <= maxBytes && withinUploadSide(png))
        co_return png;
    const std::optional<QImage> image = ImageCodec::tryDecode(png);
    if (!image)
        co_return std::nullopt;
    QByteArray smaller = ImageCodec::encodePng(*image, ImageCodec::kClearColor, ImageCodec::kPngBestCompression);
    if (smaller.size() <= maxBytes && withinSide(image->size()))
        co_return smaller;
    // A smaller picture: the area, and so roughly the bytes of a detailed photo, shrinks
    // with the square of the side. The code shrinks with it, so every step reads back.
    QSize side = image->size();
    for (;;) {
        const double bytesRatio = double(maxBytes) / double(smaller.size());
        // At least one step, more at once when the file is far over the limit, and
        // within the widest side at once.
        const double sideRatio = double(kMaxUploadSide) / std::max(side.width(), side.height());
        const double factor = std::min({kShrinkStep, std::sqrt(bytesRatio) * 0.98, sideRatio});
        side = QSize(int(side.width() * factor), int(side.height() * factor));
        const int least = payload ? 21 : kMinUploadSide;
        if (side.width() < least || side.height() < least)
            co_return std::nullopt;
        const QImage scaled = image->scaled(side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        smaller = ImageCodec::encodePng(scaled, ImageCodec::kClearColor, ImageCodec::kPngBestCompression);
        if (payload) {
            QCoro::Task<bool> reading = QRGeneratorService::selfScanCheck(smaller, *payload);
            const bool readable = co_await std::move(reading);
            if (!readable) {
                qCWarning(lcRender) << "OrgBatchCreation: the image stops reading back before it fits the upload";
                co_return std::nullopt;
            }
        }
        if (smaller.size() <= maxBytes && withinSide(side))
            co_return smaller;
    }
}

QCoro::Task<OrgBatchResult> OrgBatchCreation::run(OrgBatchRequest request, OrgBatchHooks hooks)
{
    if (!hooks.wait)
        hooks.wait = &precisePause;
    if (!hooks.render)
        hooks.render = &OrgBatchCreation::renderCode;
    const auto keepGoing = [&hooks] { return !hooks.keepGoing || hooks.keepGoing(); };

    OrgBatchResult result;
    const int count = qBound(1, request.count, kMaxCodes);
    result.requested = count;
    if (request.orgCode.isEmpty() || request.deviceCode.isEmpty()) {
        qCWarning(lcBackendClient) << "OrgBatchCreation: the session has no organisation or device code";
        result.end = OrgBatchEnd::failed;
        co_return result;
    }
    const QString trimmedLabel = request.labelText.trimmed();
    const std::optional<QString> label = trimmedLabel.isEmpty() ? std::nullopt : std::optional<QString>(trimmedLabel);
    const bool tracked = request.visibility == QLatin1String("public_tracked");
    QString resolverUrl;
    if (tracked) {
        if (request.resolverUrl) {
            resolverUrl = *request.resolverUrl;
        } else {
            QCoro::Task<> refreshing = ResolverUrlService::refreshIfNoBackendLink();
            co_await std::move(refreshing);
            resolverUrl = ResolverUrlService::url();
        }
    }
    // Set once the user chose to keep codes that do not read back.
    bool keepUnreadable = false;
    QString lastRefusal;

    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            if (!keepGoing()) {
                result.end = OrgBatchEnd::closed;
                break;
            }
            QCoro::Task<void> pausing = hooks.wait(kPause);
            co_await std::move(pausing);
        }
        if (!keepGoing()) {
            result.end = OrgBatchEnd::closed;
            break;
        }

        // The next code number.
        IssuedCode issued;
        StepFailure failure = StepFailure::none;
        try {
            QCoro::Task<IssuedCode> next =
                SmartAccountService::generateNextCode(request.deviceCode, request.orgCode, request.sessionToken);
            issued = co_await std::move(next);
        } catch (const std::exception& e) {
            failure = classify(e);
            lastRefusal = refusalText(QString::fromUtf8(e.what()));
            qCWarning(lcBackendClient) << "OrgBatchCreation: no next code:" << e.what();
        }
        if (failure == StepFailure::balance) {
            result.end = OrgBatchEnd::balanceOut;
            break;
        }
        if (failure == StepFailure::offline) {
            result.end = OrgBatchEnd::noInternet;
            break;
        }
        if (failure == StepFailure::refused) {
            // Asking again would meet the same refusal: the batch ends with its reason.
            result.end = OrgBatchEnd::refused;
            result.failureText = lastRefusal;
            break;
        }
        if (failure != StepFailure::none) {
            ++result.failedCodes;
            continue;
        }

        // Its image, read back before anything is uploaded.
        const QString& fullCode = issued.fullCode;
        const QString id = shortId(fullCode);
        const QString payload = tracked ? trackedLink(resolverUrl, fullCode) : id;
        QByteArray image;
        try {
            QCoro::Task<QByteArray> rendering = hooks.render(request, payload);
            image = co_await std::move(rendering);
        } catch (const std::exception& e) {
            failure = classify(e) == StepFailure::tooLong ? StepFailure::tooLong : StepFailure::other;
            qCWarning(lcRender) << "OrgBatchCreation: rendering failed:" << e.what();
        }
        if (failure == StepFailure::none && image.isEmpty())
            failure = StepFailure::other;
        if (failure != StepFailure::none) {
            ++result.failedCodes;
            if (failure == StepFailure::tooLong)
                ++result.tooLongCodes;
            continue;
        }
        if (!keepUnreadable) {
            QCoro::Task<bool> reading = QRGeneratorService::selfScanCheck(image, payload);
            const bool readable = co_await std::move(reading);
            if (!readable) {
                // The same design fails every code: the user decides once for the batch.
                qCWarning(lcRender) << "OrgBatchCreation: a code's image does not read back";
                bool proceed = false;
                if (hooks.askProceed) {
                    QCoro::Task<bool> asking = hooks.askProceed();
                    proceed = co_await std::move(asking);
                }
                if (!proceed) {
                    result.end = OrgBatchEnd::unreadable;
                    break;
                }
                keepUnreadable = true;
            }
        }
        // Within the backend's upload limits (a detailed photo behind the code can pass
        // them): an image that fits goes as it is.
        {
            const std::optional<QString> readBack = keepUnreadable ? std::nullopt : std::optional<QString>(payload);
            QCoro::Task<std::optional<QByteArray>> fitting = fitForUpload(image, readBack);
            const std::optional<QByteArray> fitted = co_await std::move(fitting);
            if (!fitted) {
                // The next code of the same design would not fit either.
                result.end = OrgBatchEnd::failed;
                break;
            }
            image = *fitted;
        }

        // Upload and save; either failing ends the batch.
        try {
            QCoro::Task<QString> uploading =
                SmartAccountService::uploadImage(issued, imageFileName(id), image, request.orgCode);
            const QString imageUrl = co_await std::move(uploading);
            CodeSave save;
            save.code = fullCode;
            save.data = request.dataMap;
            save.dataType = request.dataType;
            save.deviceCode = request.deviceCode;
            save.expiry = request.expiresAt;
            save.imageUrl = imageUrl;
            save.label = label;
            save.maxScansPerDevice = request.maxScansPerDevice;
            save.maxTotalScans = request.maxTotalScans;
            save.notifyOnScan = request.notifyOnScan;
            save.orgCode = request.orgCode;
            save.sessionToken = request.sessionToken;
            save.visibility = request.visibility;
            QCoro::Task<void> saving = SmartAccountService::saveImageCode(std::move(save));
            co_await std::move(saving);
        } catch (const std::exception& e) {
            qCWarning(lcBackendClient) << "OrgBatchCreation: upload or save failed:" << e.what();
            if (isNoInternetError(e)) {
                result.end = OrgBatchEnd::noInternet;
            } else {
                result.end = OrgBatchEnd::failed;
                if (dynamic_cast<const CodeCreationError*>(&e))
                    result.failureText = QString::fromUtf8(e.what());
            }
            break;
        }

        result.shortIds.append(id);
        result.fullCodes.append(fullCode);
        result.images.append(image);
        if (hooks.progress)
            hooks.progress(result.created());
    }
    co_return result;
}
