// The account details page and the request-code scanner end to end: the
// program's main window on a real X server, the backend server in-process on
// a free port. The operators ("Ops", a developer account) reset Acme's
// password on its details page, and the password shown once signs Acme in;
// a balance-request code that Acme drew with the program's encoder, dropped
// on the scanner, comes back as the balance action that credits Acme, and the
// same code dropped again is refused as already used.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

#include "app/my_app.h"
#include "core/app_localizations.h"
#include "screens/console/dev_account_details_screen.h"
#include "screens/console/qr_request_balance_action.h"
#include "screens/console/qr_request_scanner_screen.h"
#include "services/backend/developer_service.h"
#include "services/backend/smart_account_service.h"
#include "support/program_window_test.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"
#include "ui/overlay_host.h"
#include "widgets/common/qr_request_share_service.h"
#include "widgets/common/unified_qr_text_field.h"
#include "widgets/reader/desktop_image_drop_zone.h"

namespace lumora_test_x11_console_consolepages_x11_test {

namespace {

using S = SmartAccountService;
using D = DeveloperService;

const QString kPagesPassword = QStringLiteral("pages-pass-1");
const QString kPagesOpsDevice = QStringLiteral("pages-ops-0001");
const QString kPagesAcmeDevice = QStringLiteral("pages-acme-0001");

class ConsolePagesX11 : public ProgramWindowTest {
protected:
    void SetUp() override
    {
        ProgramWindowTest::SetUp();
        if (IsSkipped())
            return;
        AppLocalizations::selectTable(QStringLiteral("en"));
        const AuthResult acme =
            waitForTask(S::createOrg(kPagesAcmeDevice, QStringLiteral("Acme"), QStringLiteral("Acme"), kPagesPassword));
        const AuthResult ops = waitForTask(
            S::createOrg(kPagesOpsDevice, QStringLiteral("Ops"), QStringLiteral("Ops Desk"), kPagesPassword));
        acmeCode = acme.orgCode.value_or(QString());
        opsCode = ops.orgCode.value_or(QString());
        opsToken = ops.sessionToken;
        ASSERT_FALSE(acmeCode.isEmpty());
        ASSERT_FALSE(opsCode.isEmpty());
        ASSERT_EQ(admin({QStringLiteral("--make-developer"), opsCode}), 0);
        ASSERT_TRUE(waitForTask(
            S::updateOrgEmail(kPagesAcmeDevice, QStringLiteral("owner@acme.example"), acmeCode, acme.sessionToken)));
        showApp();
    }

    QWidget* overlay(const char* name)
    {
        for (QWidget* w : app->overlays()->contents())
            if (w->objectName() == QLatin1String(name))
                return w;
        return nullptr;
    }
    qint64 acmeQrBalance()
    {
        for (const DevAccountModel& a : waitForTask(D::listAccounts(opsCode, kPagesOpsDevice, opsToken, acmeCode)))
            if (a.code == acmeCode)
                return a.qrBalance;
        return -1;
    }

    QString acmeCode, opsCode;
    std::optional<QString> opsToken;
};

TEST_P(ConsolePagesX11, ResetPasswordSignsTheAccountInAndARequestCodeIsRedeemedOnce)
{
    // The details page of Acme, as the hub opens it for an operator with every right.
    DevAccountModel acme;
    for (const DevAccountModel& a : waitForTask(D::listAccounts(opsCode, kPagesOpsDevice, opsToken, QString())))
        if (a.code == acmeCode)
            acme = a;
    ASSERT_EQ(acme.code, acmeCode);
    int changed = 0;
    auto* details = new DevAccountDetailsScreen(acme, opsCode, kPagesOpsDevice, opsToken.value_or(QString()), true,
                                                nullptr, nullptr, nullptr, [&] { ++changed; });
    app->navigator()->pushAndForget(details);
    LUMORA_WAIT_UNTIL(!details->isLoading() && details->details().has_value());
    ASSERT_TRUE(details->details()->members.size() >= 1);
    EXPECT_EQ(details->details()->members.first().deviceCode, kPagesAcmeDevice);
    QWidget* emailRow = details->findChild<QWidget*>(QStringLiteral("row_email"));
    ASSERT_TRUE(emailRow);
    EXPECT_EQ(emailRow->findChild<QLabel*>(QStringLiteral("value"))->text(), QStringLiteral("owner@acme.example"));

    // Reset with a generated password, shown once.
    QTest::mouseClick(details->findChild<QPushButton*>(QStringLiteral("resetPasswordLink")), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(overlay("resetPasswordDialog"));
    QTest::mouseClick(overlay("resetPasswordDialog")->findChild<QPushButton*>(QStringLiteral("confirmButton")),
                      Qt::LeftButton);
    LUMORA_WAIT_UNTIL(overlay("newPasswordRevealDialog"));
    QWidget* reveal = overlay("newPasswordRevealDialog");
    QTest::mouseClick(reveal->findChild<QToolButton*>(QStringLiteral("toggleShowButton")), Qt::LeftButton);
    const QString shown = reveal->findChild<QLabel*>(QStringLiteral("passwordText"))->text();
    ASSERT_GE(shown.size(), 4);
    EXPECT_NE(shown, kPagesPassword);
    QTest::mouseClick(reveal->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(!overlay("newPasswordRevealDialog"));
    const AuthResult signedIn =
        waitForTask(S::auth(QStringLiteral("pages-acme-0002"), QStringLiteral("Laptop"), acmeCode, shown));
    EXPECT_EQ(signedIn.step, QStringLiteral("admin_login"));
    const AuthResult oldPassword =
        waitForTask(S::auth(QStringLiteral("pages-acme-0003"), QStringLiteral("Laptop"), acmeCode, kPagesPassword));
    EXPECT_NE(oldPassword.step, QStringLiteral("admin_login"));
    EXPECT_EQ(changed, 0);
    QTest::mouseClick(details->findChild<QToolButton*>(QStringLiteral("backButton")), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(app->navigator()->depth() == 1);

    // Acme's balance request for 5 QR codes, drawn as a PNG by the program's encoder.
    const TokenResult token =
        waitForTask(S::createBalanceRequest(kPagesAcmeDevice, QStringLiteral("en"), acmeCode, 5, 0));
    ASSERT_TRUE(token.success && token.token) << token.message.value_or(QString()).toStdString();
    const QString png = QDir(QDir::tempPath()).filePath(QStringLiteral("pages-x11-%1.png").arg(acmeCode));
    {
        QFile f(png);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(waitForTask(QrRequestShareService::_buildQr(*token.token)));
    }

    const qint64 before = acmeQrBalance();
    for (int round = 0; round < 2; ++round) {
        auto* scanner = new QrRequestScannerScreen(opsCode, kPagesOpsDevice, opsToken.value_or(QString()));
        auto closed = std::make_shared<Pending<QVariant>>();
        keepResult(app->navigator()->push(scanner), closed);
        QSignalSpy settled(scanner, &QrRequestScannerScreen::settled);
        scanner->dropZone()->handleDrop({QUrl::fromLocalFile(png)});
        LUMORA_WAIT_EQ(settled.count(), 1);
        if (round == 1) {
            // The same code again: the backend accepts each token once.
            EXPECT_EQ(CustomSnackBar::currentToastMessage(), loc("qrRequestAlreadyUsed"));
            EXPECT_FALSE(scanner->result().has_value());
            QTest::mouseClick(scanner->findChild<QToolButton*>(QStringLiteral("backButton")), Qt::LeftButton);
            LUMORA_WAIT_UNTIL(closed->value.has_value());
            EXPECT_FALSE(closed->value->isValid());
            break;
        }
        ASSERT_TRUE(scanner->result().has_value());
        QTest::mouseClick(scanner->findChild<QPushButton*>(QStringLiteral("addBalanceButton")), Qt::LeftButton);
        LUMORA_WAIT_UNTIL(closed->value.has_value());
        ASSERT_EQ(closed->value->userType(), qMetaTypeId<QrRequestBalanceAction>());
        const QrRequestBalanceAction action = closed->value->value<QrRequestBalanceAction>();
        EXPECT_EQ(action.accountCode, acmeCode);
        EXPECT_EQ(action.qrAmount, 5);
        EXPECT_EQ(action.scanAmount, 0);
        // What the hub's pre-filled sheet sends.
        const ordered_json credited =
            waitForTask(D::addBalance(opsCode, kPagesOpsDevice, opsToken, action.accountCode, action.qrAmount,
                                      action.scanAmount, action.note, D::BalanceKind::request));
        ASSERT_TRUE(credited.value("success", false)) << credited.dump();
        EXPECT_EQ(acmeQrBalance(), before + 5);
    }
    QFile::remove(png);
}

INSTANTIATE_TEST_SUITE_P(Drivers, ConsolePagesX11, ::testing::Values(DbKind::Sqlite), dbKindName);

} // namespace

} // namespace lumora_test_x11_console_consolepages_x11_test
