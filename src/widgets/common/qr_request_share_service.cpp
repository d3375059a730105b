/*
 * Renders a request token as a plain QR PNG and hands it to the file service's share sheet. When
 * the share fails, an error toast appears on the calling screen, but only if that screen still
 * exists and is visible. The email and WhatsApp variants add nothing of their own and simply await
 * shareToken. Failures of any kind, whether a thrown render error or an unsuccessful share, reach
 * shareToken as a single false.
 */
#include "widgets/common/qr_request_share_service.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>
#include <exception>

#include "core/app_localizations.h"
#include "core/log.h"
#include "qr/render/qr_generator_service.h"
#include "services/files/file_service.h"
#include "widgets/common/custom_snack_bar.h"

namespace {

// Renders and shares; false on any failure.
QCoro::Task<bool> shareTokenImage(QString token)
{
    // The try block covers both rendering and sharing, so a token too long for any version, which
    // makes _buildQr throw, becomes false instead of escaping the coroutine.
    try {
        QCoro::Task<QByteArray> building = QrRequestShareService::_buildQr(std::move(token));
        QByteArray png = co_await std::move(building);
        QCoro::Task<FileResult> sharing = FileService::shareImage(std::move(png));
        const FileResult result = co_await std::move(sharing);
        if (!result.success)
            qCWarning(lcUi) << "request code not shared:" << result.message.value_or(QString());
        co_return result.success;
    } catch (const std::exception& e) {
        qCWarning(lcUi) << "request code image failed:" << e.what();
    }
    co_return false;
}

} // namespace

QCoro::Task<QByteArray> QrRequestShareService::_buildQr(QString token)
{
    QCoro::Task<QByteArray> render =
        QRGeneratorService::generateQRWithBackground(std::nullopt, std::move(token), plainStyle());
    co_return co_await std::move(render);
}

QCoro::Task<> QrRequestShareService::shareToken(QWidget* context, QString token)
{
    // A QPointer, because the widget can be destroyed while the share is awaited; it reads as null
    // afterwards instead of dangling.
    QPointer<QWidget> screen(context);
    QCoro::Task<bool> sharing = shareTokenImage(std::move(token));
    const bool shared = co_await std::move(sharing);
    // No toast on success, and none once the screen has been destroyed or hidden during the share.
    if (shared || !screen || !screen->isVisible())
        co_return;
    CustomSnackBar::showError(screen, AppLocalizations::translate(QStringLiteral("errorSharingImage")));
}

QCoro::Task<> QrRequestShareService::shareTokenToEmail(QWidget* context, QString token, QString email, QString subject)
{
    Q_UNUSED(email);
    Q_UNUSED(subject);
    QCoro::Task<> sharing = shareToken(context, std::move(token));
    co_await std::move(sharing);
}

QCoro::Task<> QrRequestShareService::shareTokenToWhatsApp(QWidget* context, QString token, QString number)
{
    Q_UNUSED(number);
    QCoro::Task<> sharing = shareToken(context, std::move(token));
    co_await std::move(sharing);
}
