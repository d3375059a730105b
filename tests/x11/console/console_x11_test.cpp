// The operators' console end to end: the program's main window on a real X
// server and the backend server in-process on a free port, the operators'
// organisation "Ops" made a developer account by the server's command line.
// With the organisation section open, Ops signs in from the main menu, opens
// the console from dashboard card 8, gifts balance, fulfils a request and
// deletes an account. With the section switched off, the launch route
// "dev_entry" opens the entry dialog, which refuses an ordinary owner and lets
// Ops in; its session outlives the polls while the switch stays off. Either
// way, the entry over the open session brings the console forward (never a
// second dashboard), and one sign-out returns to the main menu.
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/my_app.h"
#include "core/app_localizations.h"
#include "providers/smart_account_provider.h"
#include "screens/console/dev_account_card.h"
#include "screens/console/dev_accounts_tab.h"
#include "screens/console/dev_request_card.h"
#include "screens/console/dev_requests_tab.h"
#include "screens/console/developer_screen.h"
#include "screens/main_menu/main_menu_card.h"
#include "screens/main_menu/main_menu_screen.h"
#include "screens/org/dashboard_card.h"
#include "screens/org/dashboard_grid.h"
#include "screens/org/smart_account_dashboard_screen.h"
#include "screens/org/smart_account_screen.h"
#include "services/ads/ads_service.h"
#include "services/backend/developer_service.h"
#include "services/backend/pro_gate_service.h"
#include "services/backend/smart_account_service.h"
#include "support/org_window_fixture.h"
#include "support/qt_printers.h"
#include "support/toast_watch.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"
#include "ui/overlay_host.h"
#include "ui/page_routes.h"
#include "widgets/common/screen_title_bar.h"
#include "widgets/common/smart_text_field.h"
#include "widgets/common/unified_qr_text_field.h"

namespace lumora_test_x11_console_console_x11_test {

namespace {

using S = SmartAccountService;
using D = DeveloperService;

const QString kConsolePassword = QStringLiteral("console-pass-1");

class ConsoleX11 : public OrgWindowTest {
protected:
    void SetUp() override
    {
        OrgWindowTest::SetUp();
        if (IsSkipped())
            return;
        passRewardedSteps();
        // Ops is registered from the window's own device, so its sessions are this installation's.
        windowDevice = waitForTask(S::getDeviceCode());
        const RegisteredOrg ops =
            registerOrg(windowDevice, QStringLiteral("Ops"), QStringLiteral("Ops"), kConsolePassword);
        const RegisteredOrg acme = registerOrg(QStringLiteral("acme-device-0001"), QStringLiteral("Owner"),
                                               QStringLiteral("Acme"), kConsolePassword);
        opsCode = ops.code;
        opsToken = ops.token;
        acmeCode = acme.code;
        ASSERT_FALSE(opsCode.isEmpty());
        ASSERT_FALSE(acmeCode.isEmpty());
        ASSERT_EQ(makeDeveloper(opsCode), 0);
        D::ContactSettingsUpdate contact;
        contact.directRequestEnabled = true;
        contact.whatsappNumber = QStringLiteral("+90 555 000 11 22");
        contact.whatsappEnabled = true;
        contact.emailAddress = QStringLiteral("ops@example.com");
        contact.emailEnabled = true;
        ASSERT_TRUE(
            waitForTask(D::updateContactSettings(opsCode, windowDevice, opsToken, contact)).value("success", false));
    }
    QWidget* waitOverlay(const char* name)
    {
        if (!QTest::qWaitFor([&] { return overlay(name) != nullptr; }, kEventWaitMs))
            return nullptr;
        return overlay(name);
    }

    // The dashboard's console card (card 8) → the hub, its rights and lists loaded.
    DeveloperScreen* openConsoleFromDashboard()
    {
        if (!QTest::qWaitFor([&] { return qobject_cast<SmartAccountDashboardScreen*>(top()) != nullptr; },
                             kEventWaitMs))
            return nullptr;
        auto* dashboard = qobject_cast<SmartAccountDashboardScreen*>(top());
        // An owner session on a fresh data folder is always reminded of the account code once.
        putOffCodeReminder();
        auto* console = openDashboardCard<DeveloperScreen>(dashboard, "developerCard");
        if (!console)
            return nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return console->rightsKnown() && !console->accountsLoading() && !console->requestsLoading(); },
            kEventWaitMs));
        return console;
    }
    static QStringList codes(DevAccountsTab* tab)
    {
        QStringList out;
        for (DevAccountCard* c : tab->cards())
            out << c->account().code;
        return out;
    }
    std::optional<DevAccountModel> backendAccount(const QString& code)
    {
        for (const DevAccountModel& a : waitForTask(D::listAccounts(opsCode, windowDevice, opsToken, code)))
            if (a.code == code)
                return a;
        return std::nullopt;
    }

    // From the console: back to the dashboard under it, whose one sign-out
    // leaves the organisation section for the main menu.
    void expectOneSignOutToTheMenu()
    {
        auto* console = qobject_cast<DeveloperScreen*>(top());
        ASSERT_TRUE(console);
        console->showSection(DeveloperScreen::DevSection::none);
        QTest::mouseClick(console->findChild<ScreenTitleBar*>()->backButton(), Qt::LeftButton);
        LUMORA_WAIT_UNTIL(qobject_cast<SmartAccountDashboardScreen*>(top()));
        auto* dashboard = qobject_cast<SmartAccountDashboardScreen*>(top());
        QTest::mouseClick(dashboard->findChild<QToolButton*>(QStringLiteral("logoutButton")), Qt::LeftButton);
        LUMORA_WAIT_UNTIL(qobject_cast<MainMenuScreen*>(top()));
        EXPECT_EQ(app->navigator()->depth(), 1);
        EXPECT_NE(app->session()->step(), AccountAuthStep::loggedIn);
    }

    QString windowDevice;
    QString opsCode, acmeCode;
    std::optional<QString> opsToken;
};

TEST_P(ConsoleX11, OperatorWorksTheAccountsAndRequestsFromTheDashboard)
{
    // Acme asks for balance directly.
    ASSERT_EQ(waitForTask(S::requestPurchase(QStringLiteral("owner@acme.example"), QStringLiteral("+90 555 123 45 67"),
                                             QStringLiteral("acme-device-0001"), acmeCode, 20, 300)),
              std::nullopt);
    showApp();
    ASSERT_TRUE(submitOwnerSignIn(opsCode, kConsolePassword));
    DeveloperScreen* console = openConsoleFromDashboard();
    ASSERT_TRUE(console);

    // Accounts: the operators first, marked DEV.
    QTest::mouseClick(console->findChild<QWidget*>(QStringLiteral("consoleSection_accounts")), Qt::LeftButton);
    auto* tab = console->findChild<DevAccountsTab*>();
    ASSERT_TRUE(tab);
    LUMORA_WAIT_UNTIL(codes(tab).size() >= 2);
    EXPECT_EQ(codes(tab).first(), opsCode);
    EXPECT_TRUE(tab->cards().first()->findChild<QWidget*>(QStringLiteral("devAccountDevBadge")));

    // Search "acm", then gift 5 QR from the card's menu.
    QTest::keyClicks(console->searchField(), QStringLiteral("acm"));
    QTest::keyClick(console->searchField(), Qt::Key_Return);
    LUMORA_WAIT_EQ(codes(tab), QStringList{acmeCode});
    const qint64 qrBefore = backendAccount(acmeCode)->qrBalance;
    DevAccountCard* acmeCard = tab->cards().first();
    for (QAction* a : acmeCard->menu()->actions())
        if (a->objectName() == QLatin1String("devAccountAdd"))
            a->trigger();
    QWidget* sheet = waitOverlay("devBalanceSheet");
    ASSERT_TRUE(sheet);
    QTest::keyClicks(sheet->findChild<UnifiedQRTextField*>(QStringLiteral("devQrAmount"))->lineEdit(),
                     QStringLiteral("5"));
    ToastWatch toasts;
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("devBalanceSubmit")), Qt::LeftButton);
    LUMORA_WAIT_EQ(toasts.message(), loc("balanceAdded"));
    EXPECT_EQ(backendAccount(acmeCode)->qrBalance, qrBefore + 5);

    // Requests: fulfil Acme's; a second fulfil of it is refused by the backend.
    console->showSection(DeveloperScreen::DevSection::requests);
    auto* requests = console->findChild<DevRequestsTab*>();
    ASSERT_TRUE(requests);
    LUMORA_WAIT_EQ(int(requests->cards().size()), 1);
    const PurchaseRequestModel pending = requests->cards().first()->request();
    toasts.restart();
    QTest::mouseClick(requests->cards().first()->findChild<QPushButton*>(QStringLiteral("devRequestFulfill")),
                      Qt::LeftButton);
    LUMORA_WAIT_EQ(toasts.message(), loc("requestFulfilled"));
    LUMORA_WAIT_UNTIL(requests->cards().isEmpty());
    toasts.restart();
    console->fulfill(pending);
    LUMORA_WAIT_EQ(toasts.message(), loc("consoleErrRequestNotPending"));

    // Delete Acme: a wrong code first, then the right one.
    console->showSection(DeveloperScreen::DevSection::accounts);
    const auto runDelete = [&](const QString& typed) {
        console->deleteAccount(*backendAccount(acmeCode));
        QWidget* ask = waitOverlay("confirmDialog");
        ASSERT_TRUE(ask);
        QTest::mouseClick(ask->findChild<QPushButton*>(QStringLiteral("confirmButton")), Qt::LeftButton);
        QWidget* codeDialog = waitOverlay("devDeleteCodeDialog");
        ASSERT_TRUE(codeDialog);
        QTest::keyClicks(codeDialog->findChild<UnifiedQRTextField*>(QStringLiteral("devDeleteCodeField"))->lineEdit(),
                         typed);
        QTest::mouseClick(codeDialog->findChild<QPushButton*>(QStringLiteral("devDeleteConfirm")), Qt::LeftButton);
    };
    toasts.restart();
    runDelete(QStringLiteral("WRONG-CODE"));
    LUMORA_WAIT_EQ(toasts.message(), loc("deleteAccountCodeMismatch"));
    EXPECT_TRUE(backendAccount(acmeCode));
    toasts.restart();
    runDelete(acmeCode);
    LUMORA_WAIT_EQ(toasts.message(), loc("deleteAccountSuccess"));
    EXPECT_FALSE(backendAccount(acmeCode));

    // The entry over the open developer session (the section is open: the
    // organisation's own way in) brings this console forward.
    Navigator* nav = app->navigator();
    const int depth = nav->depth();
    nav->pushAndForget(new QLabel(QStringLiteral("a page over the console")));
    LaunchChannel::instance().callFromRunner(QStringLiteral("openDevEntry"));
    LUMORA_WAIT_EQ(top(), static_cast<QWidget*>(console));
    EXPECT_EQ(nav->depth(), depth);
    // A notification's link to the requests: the same console, at its requests.
    nav->showRoute(PageRoutes::developer, QVariantMap{{QStringLiteral("tab"), 1}});
    EXPECT_EQ(top(), console);
    EXPECT_EQ(console->section(), DeveloperScreen::DevSection::requests);
    expectOneSignOutToTheMenu();
}

TEST_P(ConsoleX11, ClosedSectionLetsOnlyOperatorsInThroughTheEntry)
{
    ASSERT_EQ(
        admin({QStringLiteral("--set-setting"), QStringLiteral("pro_section"), QStringLiteral("{\"enabled\":false}")}),
        0);
    waitForTask(ProGateService::refresh());
    ASSERT_FALSE(ProGateService::isOpen());
    LaunchChannel::instance().setRunner([](const QString& method, const QVariant&) -> QVariant {
        if (method == QLatin1String("getInitialRoute"))
            return QStringLiteral("dev_entry");
        return QVariant();
    });
    showApp();
    QWidget* dialog = waitOverlay("devEntryDialog");
    ASSERT_TRUE(dialog);
    const auto enter = [&](const QString& code) {
        auto* codeField = dialog->findChild<UnifiedQRTextField*>(QStringLiteral("devEntryCode"));
        auto* passwordField = dialog->findChild<UnifiedQRTextField*>(QStringLiteral("devEntryPassword"));
        codeField->lineEdit()->clear();
        passwordField->lineEdit()->clear();
        QTest::keyClicks(codeField->lineEdit(), code);
        QTest::keyClicks(passwordField->lineEdit(), kConsolePassword);
        QTest::keyClick(passwordField->lineEdit(), Qt::Key_Return);
    };
    // An ordinary organisation's owner is refused by the backend.
    enter(acmeCode);
    LUMORA_WAIT_UNTIL(!dialog->findChild<QLabel*>(QStringLiteral("devEntryError"))->isHidden());
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("devEntryError"))->text(), loc("devEntryFailed"));
    EXPECT_NE(app->session()->step(), AccountAuthStep::loggedIn);

    // Ops goes in: dashboard, card 8, the console.
    enter(opsCode);
    LUMORA_WAIT_UNTIL(overlay("devEntryDialog") == nullptr);
    DeveloperScreen* console = openConsoleFromDashboard();
    ASSERT_TRUE(console);
    EXPECT_TRUE(console->isAdmin());

    // The switch stays off: the session's polls ask the backend and keep it.
    for (int poll = 0; poll < 2; ++poll) {
        waitForTask(app->session()->pollNow());
        EXPECT_EQ(app->session()->step(), AccountAuthStep::loggedIn);
    }
    EXPECT_FALSE(ProGateService::isOpen());
    EXPECT_EQ(top(), console);

    // Entering again over the operators' own session brings the open console
    // forward: no dialog, no second dashboard.
    Navigator* nav = app->navigator();
    const int depth = nav->depth();
    console->showSection(DeveloperScreen::DevSection::accounts);
    nav->pushAndForget(new QLabel(QStringLiteral("a page over the console")));
    LaunchChannel::instance().callFromRunner(QStringLiteral("openDevEntry"));
    LUMORA_WAIT_EQ(top(), static_cast<QWidget*>(console));
    EXPECT_EQ(nav->depth(), depth);
    EXPECT_EQ(overlay("devEntryDialog"), nullptr);
    EXPECT_EQ(app->session()->orgCode(), opsCode);
    expectOneSignOutToTheMenu();
}

INSTANTIATE_TEST_SUITE_P(Drivers, ConsoleX11, ::testing::Values(DbKind::Sqlite), dbKindName);

} // namespace

} // namespace lumora_test_x11_console_console_x11_test
