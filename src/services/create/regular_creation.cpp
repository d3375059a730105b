/*
 * Creates one code in the local store and draws its image, leaving the store as it was when any
 * step fails. run adds the code first so the store gives it an id, renders with renderFinal, reads
 * the image back, asks through askProceed when it does not read, and then writes the image. Every
 * failure path removes that id with removeAttempt before answering. renderFinal draws either the
 * plain code or the code composited onto the placement picture, and falls back to the plain code
 * when compositing throws or yields nothing.
 */
#include "services/create/regular_creation.h"

#include <exception>

#include "core/app_localizations.h"
#include "core/log.h"
#include "qr/render/qr_generator_service.h"
#include "services/stores/local_qr_service.h"

namespace {

// The plain code of `text` (with the picture inside when given) and its halo.
QCoro::Task<QByteArray> renderPlain(std::optional<QByteArray> picture, QString text, QRStyleOptions style)
{
    // The code with its inner picture is drawn first; the style's shape is then applied to that
    // result.
    QCoro::Task<QByteArray> rendering = QRGeneratorService::generateQRWithBackground(std::move(picture), text, style);
    const QByteArray code = co_await std::move(rendering);
    QCoro::Task<QByteArray> shaping = QRGeneratorService::applyShapeFromOptions(code, std::move(style));
    co_return co_await std::move(shaping);
}

// Removes the code of a failed attempt again; the answer of the write.
QCoro::Task<bool> removeAttempt(const QString& id)
{
    // A removal that could not be written is only logged here, and the refusal path in run turns
    // it into a failure.
    QCoro::Task<bool> deleting = LocalQRService::instance().deleteCode(id);
    const bool saved = co_await std::move(deleting);
    if (!saved)
        qCWarning(lcStore) << "RegularCreation: the removal of a failed code could not be written";
    co_return saved;
}

RegularCreationResult creationFailure(const QString& message)
{
    RegularCreationResult out;
    out.outcome = RegularCreationOutcome::failed;
    // An empty message falls back to the generic localized error, for example after a render that
    // returned nothing without throwing.
    out.error = message.isEmpty() ? loc("errorCreatingCode") : message;
    return out;
}

} // namespace

QCoro::Task<QByteArray> RegularCreation::renderFinal(RegularCreationRequest request, QString text)
{
    // Merged designs and designs without a placement picture take the plain path. Only a merged,
    // non-transparent design puts bgBytes inside the code, so the no-background mode draws the
    // code alone.
    if (request.isMerged || !request.positionBgBytes) {
        std::optional<QByteArray> picture;
        if (request.isMerged && !request.isTransparent)
            picture = request.bgBytes;
        QCoro::Task<QByteArray> plain = renderPlain(std::move(picture), text, request.style);
        co_return co_await std::move(plain);
    }
    QByteArray composite;
    // A compositing exception is logged and swallowed, so on this path only the plain rendering
    // below can throw.
    try {
        QCoro::Task<QByteArray> compositing = QRGeneratorService::compositeQROnBackground(
            request.positionBgBytes, text, request.style, request.qrScale, request.qrX, request.qrY);
        composite = co_await std::move(compositing);
    } catch (const std::exception& e) {
        qCWarning(lcRender) << "RegularCreation: compositing failed, drawing the code alone:" << e.what();
    }
    // Whether it threw or returned empty, a missing composite falls back to the code drawn without
    // any picture.
    if (!composite.isEmpty())
        co_return composite;
    QCoro::Task<QByteArray> plain = renderPlain(std::nullopt, text, request.style);
    co_return co_await std::move(plain);
}

QCoro::Task<RegularCreationResult> RegularCreation::run(RegularCreationRequest request, AskProceed askProceed)
{
    LocalQRService& store = LocalQRService::instance();
    // For example, "  Shop  " is stored as "Shop", and "   " is stored with no label.
    const QString label = request.labelText.trimmed();
    const std::optional<QString> storedLabel = label.isEmpty() ? std::nullopt : std::optional<QString>(label);

    QCoro::Task<StoreResult<LocalQRCode>> adding =
        store.add(request.dataMap, request.dataType, request.payload, storedLabel, QRVisibility::public_);
    const StoreResult<LocalQRCode> added = co_await std::move(adding);
    // The value is read before saved is checked because its id is needed to remove a partially
    // written code.
    const LocalQRCode code = added.value;
    if (!added.saved) {
        qCWarning(lcStore) << "RegularCreation: the new code could not be written";
        QCoro::Task<bool> removing = removeAttempt(code.id);
        co_await std::move(removing);
        co_return creationFailure(loc("errorCreatingCode"));
    }

    QByteArray image;
    QString renderError;
    try {
        QCoro::Task<QByteArray> rendering = renderFinal(request, code.displayData);
        image = co_await std::move(rendering);
    } catch (const std::exception& e) {
        renderError = QString::fromUtf8(e.what());
        qCWarning(lcRender) << "RegularCreation: rendering failed:" << e.what();
    }
    // renderError stays empty when the render returned an empty image without throwing, and
    // creationFailure then uses the generic error.
    if (image.isEmpty()) {
        QCoro::Task<bool> removing = removeAttempt(code.id);
        co_await std::move(removing);
        co_return creationFailure(renderError);
    }

    QCoro::Task<bool> reading = QRGeneratorService::selfScanCheck(image, code.displayData);
    const bool readable = co_await std::move(reading);
    if (!readable) {
        // Without askProceed an unreadable code counts as declined. A declined code answers
        // refused only when its removal was written, and failed otherwise.
        bool proceed = false;
        if (askProceed) {
            QCoro::Task<bool> asking = askProceed();
            proceed = co_await std::move(asking);
        }
        if (!proceed) {
            QCoro::Task<bool> removing = removeAttempt(code.id);
            const bool removed = co_await std::move(removing);
            if (!removed)
                co_return creationFailure(loc("errorCreatingCode"));
            RegularCreationResult out;
            out.outcome = RegularCreationOutcome::refused;
            co_return out;
        }
    }

    QCoro::Task<bool> storing = store.updateImage(code.id, image);
    const bool stored = co_await std::move(storing);
    if (!stored) {
        qCWarning(lcStore) << "RegularCreation: the image could not be written";
        QCoro::Task<bool> removing = removeAttempt(code.id);
        co_await std::move(removing);
        co_return creationFailure(loc("errorCreatingCode"));
    }

    RegularCreationResult out;
    out.outcome = RegularCreationOutcome::created;
    // The record is read back from the store. When it cannot be found, the added code with the
    // image set in is answered instead.
    out.code = store.findById(code.id).value_or(code.copyWith({.imageBytes = image}));
    out.image = image;
    co_return out;
}
