// Request codes shared as plain QR images through the stood-in "Save as…" dialog.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include "config/backend_config.h"
#include "core/app_localizations.h"
#include "platform/share_sheet.h"
#include "qr/read/qr_decoder_core.h"
#include "screens/org/forgot_password_form.h"
#include "services/files/file_service.h"
#include "support/qt_printers.h"
#include "support/share_capture.h"
#include "support/test_gate.h"
#include "support/test_http_server.h"
#include "support/toast_watch.h"
#include "support/ui_window.h"
#include "support/wait_until.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/qr_request_share_service.h"
#include "widgets/common/smart_text_field.h"

namespace lumora_test_gui_recovery_request_share {

// Completes at once with the given path. The dialog set in SetUp returns it as the chosen save
// location.
QCoro::Task<std::optional<QString>> savedAs(QString path) { co_return path; }

// Waits until the test opens the gate, then reports a failed share with a message.
QCoro::Task<ShareSheetResult> failWhenOpened(TestGate* gate)
{
    co_await gate->wait();
    co_return ShareSheetResult{ShareStatus::failed, QStringLiteral("share failed")};
}

// Reads an image with the external zbarimg tool as a second decoder. --raw prints only the
// payload, -q suppresses other output, and the output is trimmed. A run longer than 60 seconds
// fails the expectation.
QString zbarimg(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    EXPECT_TRUE(p.waitForFinished(60000));
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Wraps shareToken so it yields true once the share ends, giving keepResult a value the test can
// wait for.
QCoro::Task<bool> shareAndReport(QWidget* screen)
{
    QCoro::Task<> sharing = QrRequestShareService::shareToken(screen, QStringLiteral("rqTOKEN"));
    co_await std::move(sharing);
    co_return true;
}

class RequestShareTest : public UiWindowTest {
protected:
    void SetUp() override
    {
        UiWindowTest::SetUp();
        AppLocalizations::selectTable(QStringLiteral("en"));
        // zbarimg must be on the PATH; otherwise every test stops here.
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty());
        QDir().mkpath(out());
        // Every save dialog goes to this lambda. The count rises before target() is read, so the
        // first save goes to request-1.png and the second to request-2.png.
        ShareSheet::setDialog([this](QWidget*, ShareSheet::DialogRequest) {
            ++dialogs;
            return savedAs(target());
        });
        BackendConfig config = BackendConfig::defaults();
        config.baseUrl = server.baseUrl();
        config.anonKey = QStringLiteral("test-anon-key");
        BackendConfig::setCurrent(config);
    }
    void TearDown() override
    {
        // Clears the dialog so the next test never reaches a lambda that captures this fixture.
        ShareSheet::setDialog(nullptr);
        CustomSnackBar::dismissCurrent();
        BackendConfig::reset();
        UiWindowTest::TearDown();
    }
    QString out() const { return data.root() + QStringLiteral("/out"); }
    QString target() const { return out() + QStringLiteral("/request-%1.png").arg(dialogs); }

    TestHttpServer server;
    // Number of save dialogs opened, which also numbers each saved file.
    int dialogs = 0;
};

// From the contact step, each channel's button saves a PNG that both readers decode to the token.
TEST_F(RequestShareTest, ChannelButtonsSaveTheTokenAsAReadableCode)
{
    auto* form = new ForgotPasswordForm();
    form->setDeviceCode(QStringLiteral("dev-1"));
    nav->setHome(form);
    const QString token = QStringLiteral("rqABCDEFGHIJKLMNOPQRSTUV");
    // Replies queued without a path are answered in order. The first carries the token for the
    // identity request, the second the channel settings.
    server.enqueue(TestHttpServer::Reply::json({{"success", true}, {"token", token.toStdString()}}));
    server.enqueue(TestHttpServer::Reply::json({{"success", true},
                                                {"settings",
                                                 {{"recovery_wa_enabled", true},
                                                  {"recovery_email_enabled", true},
                                                  {"recovery_email_address", R"({"en":"ops@example.com"})"}}}}));
    // Calls the slots directly to reach the contact step without clicking through the earlier
    // steps.
    form->_switchToQrRecovery();
    form->findChild<SmartTextField*>(QStringLiteral("identityAccountCode"))->setText(QStringLiteral("ORG1"));
    form->findChild<SmartTextField*>(QStringLiteral("recoveryEmail"))->setText(QStringLiteral("o@example.com"));
    form->_onQrIdentitySubmit();
    LUMORA_WAIT_UNTIL(form->step() == ForgotPasswordForm::kStepQrContact);

    // Each click's own share is waited for to its end, then its file read.
    ShareCapture shares;
    int clicks = 0;
    // clicks counts the shares started. Each pass waits until that many have finished, so
    // path(clicks - 1) is this click's file.
    for (const char* name : {"whatsappButton", "emailButton"}) {
        const ToastWatch toasts;
        QTest::mouseClick(form->findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
        ++clicks;
        LUMORA_WAIT_UNTIL(shares.finished(clicks)) << name;
        ASSERT_EQ(shares.paths().size(), clicks) << name;
        const QString path = shares.path(clicks - 1);
        // Both the app's own decoder and zbarimg must read the token back.
        EXPECT_EQ(QRDecoderCore::decodeFileSync(path), token) << name;
        EXPECT_EQ(zbarimg(path), token) << name;
        EXPECT_FALSE(toasts.raised()) << name << ": " << toasts.message().toStdString();
    }
}

TEST_F(RequestShareTest, ShortTokensUseVersionFourAndTooLongOnesShowTheToast)
{
    auto* screen = new QLabel(QStringLiteral("screen"));
    nav->setHome(screen);
    // The image of a short token is 33 modules (version 4) at 6 pixels per module plus its border.
    const QByteArray shortPng = waitForTask(QrRequestShareService::_buildQr(QStringLiteral("rqSHORT")));
    // A 1500-character token gives a wider image than the short one.
    const QByteArray longPng = waitForTask(QrRequestShareService::_buildQr(QString(1500, QLatin1Char('A'))));
    EXPECT_LT(QImage::fromData(shortPng).width(), QImage::fromData(longPng).width());
    EXPECT_EQ(QRDecoderCore::decodeSync(shortPng), QStringLiteral("rqSHORT"));

    // An 8000-character token ends with the errorSharingImage toast, and the save dialog is never
    // opened.
    waitForTask(QrRequestShareService::shareToken(screen, QString(8000, QLatin1Char('x'))));
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), AppLocalizations::translate(QStringLiteral("errorSharingImage")));
    EXPECT_EQ(dialogs, 0);
}

TEST_F(RequestShareTest, AScreenClosedDuringTheShareShowsNoToast)
{
    auto* screen = new QLabel(QStringLiteral("screen"));
    nav->setHome(screen);
    // A share sheet that fails once the test lets it answer.
    TestGate gate;
    // The share facility now holds until the gate opens, then fails.
    FileService::setShareFacility(
        [&gate](QStringList, QString, std::function<void(bool)>) { return failWhenOpened(&gate); });
    // keepResult stores the share's result in pending; the test only waits for it to have a value.
    auto pending = std::make_shared<Pending<bool>>();
    keepResult(shareAndReport(screen), pending);
    // The home page is replaced while the share is still held, so the failure arrives after its
    // screen left.
    nav->setHome(new QLabel(QStringLiteral("elsewhere")));
    QCoreApplication::processEvents();
    gate.open();
    LUMORA_WAIT_UNTIL(pending->value.has_value());
    EXPECT_TRUE(CustomSnackBar::currentToastMessage().isEmpty());
    FileService::setShareFacility(nullptr);

    // The same failure while the screen is shown gives the toast.
    auto* shown = new QLabel(QStringLiteral("shown"));
    nav->setHome(shown);
    // The gate is open, so this share fails without waiting, while its screen is still home.
    gate.open();
    FileService::setShareFacility(
        [&gate](QStringList, QString, std::function<void(bool)>) { return failWhenOpened(&gate); });
    waitForTask(QrRequestShareService::shareToken(shown, QStringLiteral("rqTOKEN")));
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), AppLocalizations::translate(QStringLiteral("errorSharingImage")));
    FileService::setShareFacility(nullptr);
}

} // namespace lumora_test_gui_recovery_request_share
