// The account details page and the request-code scanner end to end: the
// program's main window on a real X server, the backend server in-process on
// a free port. The operators ("Ops", a developer account) sign in, open the
// console from the dashboard and Acme's details from the account list; the
// password shown once after a reset signs Acme in. A balance-request code that
// Acme drew with the program's encoder, dropped on the scanner, opens the
// console's pre-filled balance sheet, which credits Acme; the same code
// dropped again is refused as already used.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

#include "app/my_app.h"
#include "core/app_localizations.h"
#include "identity.h"
#include "providers/smart_account_provider.h"
#include "screens/console/dev_account_details_screen.h"
#include "screens/console/developer_screen.h"
#include "screens/console/qr_request_balance_action.h"
#include "screens/console/qr_request_scanner_screen.h"
#include "screens/main_menu/main_menu_card.h"
#include "screens/main_menu/main_menu_screen.h"
#include "screens/org/dashboard_card.h"
#include "screens/org/dashboard_grid.h"
#include "screens/org/smart_account_dashboard_screen.h"
#include "screens/org/smart_account_screen.h"
#include "services/backend/developer_service.h"
#include "services/backend/smart_account_service.h"
#include "support/org_window_fixture.h"
#include "support/qt_printers.h"
#include "support/test_files.h"
#include "support/toast_watch.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"
#include "ui/overlay_host.h"
#include "widgets/common/qr_request_share_service.h"
#include "widgets/common/smart_text_field.h"
#include "widgets/common/unified_qr_text_field.h"
#include "widgets/reader/desktop_image_drop_zone.h"

namespace lumora_test_x11_console_consolepages_x11_test {

namespace {

using S = SmartAccountService;
using D = DeveloperService;

// One password serves both organisations, so the reset below can be checked by showing the old one
// no longer signs Acme in and the revealed one differs from it.
const QString kPagesPassword = QStringLiteral("pages-pass-1");
// Acme's device code: its members list must show it in masked form, and the balance request and
// the email update are both made from it.
const QString kPagesAcmeDevice = QStringLiteral("pages-acme-0001");

// SetUp leaves two organisations on the backend and the window shown; the helpers walk the window
// from the main menu to the console's hub, and the codes and token kept below are reused by the
// test's direct backend calls.
class ConsolePagesX11 : public OrgWindowTest {
protected:
    void SetUp() override
    {
        OrgWindowTest::SetUp();
        // When the base fixture skipped, there is no window or backend, so nothing below may run.
        if (IsSkipped())
            return;
        // The operators' organisation belongs to this installation's device: console rights are per device.
        opsDevice = waitForTask(S::getDeviceCode());
        // Ops must be registered under this installation's device code or the console would not
        // grant its rights in this window.
        ASSERT_FALSE(opsDevice.isEmpty());
        const RegisteredOrg acme =
            registerOrg(kPagesAcmeDevice, QStringLiteral("Acme"), QStringLiteral("Acme"), kPagesPassword);
        const RegisteredOrg ops =
            registerOrg(opsDevice, QStringLiteral("Ops"), QStringLiteral("Ops Desk"), kPagesPassword);
        acmeCode = acme.code;
        opsCode = ops.code;
        opsToken = ops.token;
        ASSERT_FALSE(acmeCode.isEmpty());
        ASSERT_FALSE(opsCode.isEmpty());
        // Any result but 0 from makeDeveloper stops the test before the window opens.
        ASSERT_EQ(makeDeveloper(opsCode), 0);
        // The address stored here is the one the details page's email row must show later.
        ASSERT_TRUE(waitForTask(
            S::updateOrgEmail(kPagesAcmeDevice, QStringLiteral("owner@acme.example"), acmeCode, acme.token)));
        // The window opens only after every backend record exists, so its first loads already see
        // them.
        showApp();
    }

    // Main menu → organisation → owner sign-in of Ops → dashboard → console card.
    DeveloperScreen* openConsole()
    {
        // Null when sign-in fails; the test asserts on the result of openConsole.
        SmartAccountDashboardScreen* dashboard = signInOwner(opsCode, kPagesPassword);
        if (!dashboard)
            return nullptr;
        auto* console = openDashboardCard<DeveloperScreen>(dashboard, "developerCard");
        if (!console)
            return nullptr;
        // The rights decide which cards the hub offers.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return console->rightsKnown() && !console->accountsLoading(); }, kEventWaitMs));
        // A timed-out wait fails the test but still returns the console, so later steps report
        // their own failures.
        return console;
    }
    // Waits for the hub card named consoleSection_<section> to be visible and returns it, or
    // returns what was found when the wait runs out.
    QWidget* hubCard(DeveloperScreen* console, const char* section)
    {
        QWidget* card = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                card = console->findChild<QWidget*>(QStringLiteral("consoleSection_") + QLatin1String(section));
                return card && card->isVisible();
            },
            kEventWaitMs))
            << section << " " << int(console->section()) << " " << [&] {
                   std::string names;
                   for (QWidget* w : console->findChildren<QWidget*>())
                       if (w->objectName().startsWith(QLatin1String("consoleSection_")))
                           names += w->objectName().toStdString() + (w->isVisible() ? "+ " : "- ");
                   return names;
               }();
        return card;
    }

    // Reads Acme's QR balance from the developer account list, fetched with Ops's credentials and
    // Acme's code.
    qint64 acmeQrBalance()
    {
        for (const DevAccountModel& a : waitForTask(D::listAccounts(opsCode, opsDevice, opsToken, acmeCode)))
            if (a.code == acmeCode)
                return a.qrBalance;
        // -1 when Acme is not in the list, which makes any later comparison with before + 5 fail.
        return -1;
    }

    QString acmeCode, opsCode, opsDevice;
    // Kept as an optional and handed as it is to listAccounts.
    std::optional<QString> opsToken;
};

TEST_P(ConsolePagesX11, ResetPasswordSignsTheAccountInAndARequestCodeIsRedeemedOnce)
{
    DeveloperScreen* console = openConsole();
    ASSERT_TRUE(console);
    // All three rights are needed: the details bar must show add, deduct and delete, and the
    // scanner's sheet credits balance.
    ASSERT_TRUE(console->canDelete() && console->canBalance() && console->canContact());
    QTest::mouseClick(hubCard(console, "accounts"), Qt::LeftButton);
    QWidget* acmeCard = nullptr;
    LUMORA_WAIT_UNTIL((acmeCard = console->findChild<QWidget*>(QStringLiteral("devAccountCard_") + acmeCode))
                      && acmeCard->isVisible());
    QTest::mouseClick(acmeCard, Qt::LeftButton, {}, QPoint(20, 20));
    LUMORA_WAIT_UNTIL(qobject_cast<DevAccountDetailsScreen*>(top()));
    auto* details = qobject_cast<DevAccountDetailsScreen*>(top());
    LUMORA_WAIT_UNTIL(!details->isLoading() && details->details().has_value());
    EXPECT_EQ(details->account().code, acmeCode);
    ASSERT_TRUE(details->details()->members.size() >= 1);
    // The members list carries device codes masked, so the expected value is masked through the
    // same identity function.
    EXPECT_EQ(details->details()->members.first().deviceCode, identity::maskDevice(kPagesAcmeDevice));
    QWidget* emailRow = details->findChild<QWidget*>(QStringLiteral("row_email"));
    ASSERT_TRUE(emailRow);
    EXPECT_EQ(emailRow->findChild<QLabel*>(QStringLiteral("value"))->text(), QStringLiteral("owner@acme.example"));
    // The hub's rights: add, deduct and delete in the bar.
    for (const char* name : {"addBalanceButton", "deductBalanceButton", "deleteAccountButton"})
        EXPECT_TRUE(details->findChild<QToolButton*>(QString::fromLatin1(name))) << name;

    // Reset with a generated password, shown once.
    QTest::mouseClick(details->findChild<QPushButton*>(QStringLiteral("resetPasswordLink")), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(overlay("resetPasswordDialog"));
    QTest::mouseClick(overlay("resetPasswordDialog")->findChild<QPushButton*>(QStringLiteral("confirmButton")),
                      Qt::LeftButton);
    LUMORA_WAIT_UNTIL(overlay("newPasswordRevealDialog"));
    QWidget* reveal = overlay("newPasswordRevealDialog");
    QTest::mouseClick(reveal->findChild<QToolButton*>(QStringLiteral("toggleShowButton")), Qt::LeftButton);
    // Read only after the show toggle is clicked, so the text is taken from the label in its
    // revealed state.
    const QString shown = reveal->findChild<QLabel*>(QStringLiteral("passwordText"))->text();
    ASSERT_GE(shown.size(), 4);
    EXPECT_NE(shown, kPagesPassword);
    QTest::mouseClick(reveal->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(!overlay("newPasswordRevealDialog"));
    // Signing in from device codes not used before makes each attempt a fresh device login; only
    // the step "admin_login" counts as success.
    const AuthResult signedIn =
        waitForTask(S::auth(QStringLiteral("pages-acme-0002"), QStringLiteral("Laptop"), acmeCode, shown));
    EXPECT_EQ(signedIn.step, QStringLiteral("admin_login"));
    const AuthResult oldPassword =
        waitForTask(S::auth(QStringLiteral("pages-acme-0003"), QStringLiteral("Laptop"), acmeCode, kPagesPassword));
    // After the reset the original password must not reach admin_login any more.
    EXPECT_NE(oldPassword.step, QStringLiteral("admin_login"));
    QTest::mouseClick(details->findChild<QToolButton*>(QStringLiteral("backButton")), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(top() == console);
    QTest::mouseClick(console->findChild<QToolButton*>(QStringLiteral("backButton")), Qt::LeftButton);
    // DevSection::none is the hub, where the scanner card is offered.
    LUMORA_WAIT_UNTIL(console->section() == DeveloperScreen::DevSection::none);

    // Acme's balance request for 5 QR codes, drawn as a PNG by the program's encoder.
    const TokenResult token =
        waitForTask(S::createBalanceRequest(kPagesAcmeDevice, QStringLiteral("en"), acmeCode, 5, 0));
    // On failure the backend's message, if any, is printed.
    ASSERT_TRUE(token.success && token.token) << token.message.value_or(QString()).toStdString();
    const TestOutputFolder out;
    const QString png = out.file(QStringLiteral("request.png"));
    {
        QFile f(png);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(waitForTask(QrRequestShareService::_buildQr(*token.token)));
    }

    // Taken once before both rounds: with before = 10, round 0 must leave 15, and round 1 is
    // refused.
    const qint64 before = acmeQrBalance();
    // Round 0 credits the request; round 1 drops the same PNG again and leaves the loop at its
    // break.
    for (int round = 0; round < 2; ++round) {
        // A credited request leaves the console on its accounts: back to the hub first.
        if (console->section() != DeveloperScreen::DevSection::none) {
            QTest::mouseClick(console->findChild<QToolButton*>(QStringLiteral("backButton")), Qt::LeftButton);
            LUMORA_WAIT_UNTIL(console->section() == DeveloperScreen::DevSection::none);
        }
        QTest::mouseClick(hubCard(console, "scanner"), Qt::LeftButton);
        LUMORA_WAIT_UNTIL(qobject_cast<QrRequestScannerScreen*>(top()));
        auto* scanner = qobject_cast<QrRequestScannerScreen*>(top());
        // The spy exists before the drop so a settled signal sent during handleDrop is still
        // counted.
        QSignalSpy settled(scanner, &QrRequestScannerScreen::settled);
        // A new watch for each round, so round 1 sees only the refusal's toast.
        ToastWatch toasts;
        scanner->dropZone()->handleDrop({QUrl::fromLocalFile(png)});
        // Each drop settles exactly once before the outcome is checked.
        LUMORA_WAIT_EQ(settled.count(), 1);
        if (round == 1) {
            // The same code again: the backend accepts each token once.
            LUMORA_WAIT_EQ(toasts.message(), loc("qrRequestAlreadyUsed"));
            // A refused code leaves the scanner without a result, so no add button is used.
            EXPECT_FALSE(scanner->result().has_value());
            QTest::mouseClick(scanner->findChild<QToolButton*>(QStringLiteral("backButton")), Qt::LeftButton);
            LUMORA_WAIT_UNTIL(top() == console);
            break;
        }
        ASSERT_TRUE(scanner->result().has_value());
        QTest::mouseClick(scanner->findChild<QPushButton*>(QStringLiteral("addBalanceButton")), Qt::LeftButton);
        // The console's add-balance sheet, pre-filled from the request.
        LUMORA_WAIT_UNTIL(overlay("devBalanceSheet"));
        QWidget* sheet = overlay("devBalanceSheet");
        // The sheet opens over the console itself, with the scanner already closed.
        EXPECT_EQ(top(), console);
        // The amount field holds the 5 from the request drawn above.
        EXPECT_EQ(sheet->findChild<UnifiedQRTextField*>(QStringLiteral("devQrAmount"))->text(), QStringLiteral("5"));
        // Restarted so only the toast after submit is compared, not any toast from the drop.
        toasts.restart();
        QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("devBalanceSubmit")), Qt::LeftButton);
        LUMORA_WAIT_EQ(toasts.message(), loc("balanceAdded"));
        // The backend balance, not the sheet, proves the credit: exactly 5 more than before.
        EXPECT_EQ(acmeQrBalance(), before + 5);
    }
}

// One instance, on the Sqlite driver; dbKindName gives the instance its name.
INSTANTIATE_TEST_SUITE_P(Drivers, ConsolePagesX11, ::testing::Values(DbKind::Sqlite), dbKindName);

} // namespace

} // namespace lumora_test_x11_console_consolepages_x11_test
