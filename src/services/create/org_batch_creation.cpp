#include "services/create/org_batch_creation.h"

#include <QTimer>
#include <QtGlobal>
#include <QCoroTimer>
#include <exception>

#include "core/app_localizations.h"
#include "core/log.h"
#include "core/network_errors.h"
#include "qr/render/qr_generator_service.h"
#include "services/backend/smart_account_service.h"

namespace {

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
    offline, // the backend could not be reached
    other,
};

StepFailure classify(const std::exception& e)
{
    if (dynamic_cast<const QRDataTooLongException*>(&e))
        return StepFailure::tooLong;
    if (isNoInternetError(e))
        return StepFailure::offline;
    if (dynamic_cast<const CodeCreationError*>(&e)
        && QString::fromUtf8(e.what()).contains(QLatin1String("insufficient_qr_balance")))
        return StepFailure::balance;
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
        return failureText.isEmpty() ? loc("errorCreatingCode") : failureText;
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
    const QString why = reason();
    if (isEmpty())
        return why;
    const QString count = QString::number(created()) + QLatin1Char(' ') + loc("smartCodeCreatedCount");
    const bool stopped = end != OrgBatchEnd::completed;
    return count + (stopped ? QStringLiteral(" — ") : QStringLiteral(" ")) + why;
}

QString OrgBatchCreation::trackedLink(const QString& resolverUrl, const QString& fullCode)
{
    const QByteArray token =
        fullCode.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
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
    if (request.positionBgBytes) {
        QCoro::Task<QByteArray> compositing = QRGeneratorService::compositeQROnBackground(
            request.positionBgBytes, payload, request.style, request.qrScale, request.qrX, request.qrY);
        co_return co_await std::move(compositing);
    }
    QCoro::Task<QByteArray> rendering = QRGeneratorService::generateQRWithBackground(std::nullopt, payload, request.style);
    const QByteArray code = co_await std::move(rendering);
    QCoro::Task<QByteArray> shaping = QRGeneratorService::applyShapeFromOptions(code, request.style);
    co_return co_await std::move(shaping);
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
    const std::optional<QString> label =
        trimmedLabel.isEmpty() ? std::nullopt : std::optional<QString>(trimmedLabel);
    const bool tracked = request.visibility == QLatin1String("public_tracked");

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
        QString fullCode;
        StepFailure failure = StepFailure::none;
        try {
            QCoro::Task<QString> next =
                SmartAccountService::generateNextCode(request.deviceCode, request.orgCode, request.sessionToken);
            fullCode = co_await std::move(next);
        } catch (const std::exception& e) {
            failure = classify(e);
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
        if (failure != StepFailure::none) {
            ++result.failedCodes;
            continue;
        }

        // Its image, read back before anything is uploaded.
        const QString id = shortId(fullCode);
        const QString payload = tracked ? trackedLink(request.resolverUrl, fullCode) : id;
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
        if (failure == StepFailure::none) {
            QCoro::Task<bool> reading = QRGeneratorService::selfScanCheck(image, payload);
            const bool readable = co_await std::move(reading);
            if (!readable) {
                qCWarning(lcRender) << "OrgBatchCreation: a code's image does not read back";
                failure = StepFailure::other;
            }
        }
        if (failure != StepFailure::none) {
            ++result.failedCodes;
            if (failure == StepFailure::tooLong)
                ++result.tooLongCodes;
            continue;
        }

        // Upload and save; either failing ends the batch.
        try {
            QCoro::Task<QString> uploading =
                SmartAccountService::uploadImage(fullCode, imageFileName(id), image, request.orgCode);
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
