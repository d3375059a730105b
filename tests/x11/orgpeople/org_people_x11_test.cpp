// The organisation's people pages end to end: the program's main window on a
// real X server and the backend server in-process on a free port. The owner
// signs in through the form and works from the dashboard: the bell follows a
// scan through the realtime channel and the notifications list reads, deletes
// and marks on the server; Settings sets the recovery e-mail directly first,
// later with the one-time code the server mails (read from its outbox, as
// "lumora-backend --print-outbox" prints it), and the server's ban outlives the
// page; a developer account's permission chips are saved and read back; an
// owner registered through the form adds a second installation and a third
// device through the members page's add sheet.
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <gtest/gtest.h>

#include "app/my_app.h"
#include "core/app_localizations.h"
#include "providers/smart_account_provider.h"
#include "screens/main_menu/main_menu_card.h"
#include "screens/main_menu/main_menu_screen.h"
#include "screens/org/dashboard_bell.h"
#include "screens/org/dashboard_card.h"
#include "screens/org/dashboard_grid.h"
#include "screens/org/members_view.h"
#include "screens/org/notifications_screen.h"
#include "screens/org/smart_account_dashboard_screen.h"
#include "screens/org/smart_account_members_screen.h"
#include "screens/org/smart_account_screen.h"
#include "screens/org/smart_account_settings_screen.h"
#include "services/ads/ads_service.h"
#include "services/backend/developer_service.h"
#include "services/backend/pro_cache.h"
#include "services/backend/smart_account_service.h"
#include "identity.h"
#include "store.h"
#include "support/org_peer_process.h"
#include "support/org_window_fixture.h"
#include "support/scoped_override.h"
#include "support/toast_watch.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/page_routes.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/screen_title_bar.h"
#include "widgets/common/smart_text_field.h"

namespace lumora_test_x11_orgpeople_org_people_x11_test {

namespace {

using S = SmartAccountService;
using State = SmartAccountSettingsScreen::EmailFormState;

// Whether the program's log has said that the notifications channel is
// subscribed: a scan made before that would bring no realtime insert.
std::atomic<bool> notificationsSubscribed{false};
std::atomic<bool> membersSubscribed{false};
QtMessageHandler previousHandler = nullptr;
void watchLog(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("NotifRealtime: SUBSCRIBED")))
        notificationsSubscribed = true;
    if (message.startsWith(QLatin1String("Realtime: SUBSCRIBED")))
        membersSubscribed = true;
    if (previousHandler)
        previousHandler(type, context, message);
}

const QString kPassword = QStringLiteral("people-pass-1");
const QString kOwnerDevice = QStringLiteral("founder-device-01");

class OrgPeopleX11 : public OrgWindowTest {
protected:
    void SetUp() override
    {
        OrgWindowTest::SetUp();
        if (IsSkipped())
            return;
        if (ownerByCall) {
            const RegisteredOrg owner =
                registerOrg(kOwnerDevice, QStringLiteral("Acme"), QStringLiteral("Acme"), kPassword);
            orgCode = owner.code;
            ownerToken = owner.token;
            ASSERT_FALSE(orgCode.isEmpty());
        }
        showApp();
    }

    // Dashboard → Settings card, with the recovery e-mail card opened.
    SmartAccountSettingsScreen* openSettings(SmartAccountDashboardScreen* dashboard)
    {
        auto* page = openDashboardCard<SmartAccountSettingsScreen>(dashboard, "orgSettingsCard");
        if (!page)
            return nullptr;
        QPushButton* header = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (QPushButton* h : page->findChildren<QPushButton*>(QStringLiteral("cardHeader")))
                    if (h->accessibleName() == AppLocalizations::translate(QStringLiteral("recoveryEmail")))
                        header = h;
                return header != nullptr && header->isVisible();
            },
            kEventWaitMs));
        if (!header)
            return nullptr;
        QTest::mouseClick(header, Qt::LeftButton);
        return page;
    }

    // Opens the address form on the e-mail row and submits `address`.
    static void submitAddress(SmartAccountSettingsScreen* page, const QString& address)
    {
        QPushButton* row = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (row = page->findChild<QPushButton*>(QStringLiteral("emailRow"))) && row->isVisible(); },
            kEventWaitMs));
        QTest::mouseClick(row, Qt::LeftButton);
        SmartTextField* field = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (field = page->findChild<SmartTextField*>(QStringLiteral("emailField"))) != nullptr; },
            kEventWaitMs));
        field->lineEdit()->clear();
        QTest::keyClicks(field->lineEdit(), address);
        QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("saveEmailButton")), Qt::LeftButton);
    }

    static void typeCode(SmartAccountSettingsScreen* page, const QString& code)
    {
        auto* field = page->findChild<SmartTextField*>(QStringLiteral("otpField"));
        ASSERT_TRUE(field);
        field->lineEdit()->clear();
        QTest::keyClicks(field->lineEdit(), code);
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    }

    QString storedEmail()
    {
        QSqlQuery& q =
            m_server->store().exec(QStringLiteral("SELECT recovery_email FROM accounts WHERE code = ?"), {orgCode});
        return q.next() ? q.value(0).toString() : QString();
    }

    // The newest one-time code mailed to `address`, as the outbox command prints it.
    QString codeMailedTo(const QString& address)
    {
        QString printed;
        EXPECT_EQ(admin({QStringLiteral("--print-outbox")}, &printed), 0);
        QString code;
        static const QRegularExpression sixDigits(QStringLiteral("\\b(\\d{6})\\b"));
        for (const QString& mail : printed.split(QStringLiteral("--- "), Qt::SkipEmptyParts))
            if (mail.contains(QStringLiteral(" to ") + address))
                code = sixDigits.match(mail).captured(1);
        return code;
    }

    // Signs this installation in by its device code (a member session), waits
    // until its members channel is subscribed and opens the dashboard.
    void signInByDevice(SmartAccountDashboardScreen*& dashboard)
    {
        membersSubscribed = false;
        previousHandler = qInstallMessageHandler(watchLog);
        struct Restore {
            ~Restore() { qInstallMessageHandler(previousHandler); }
        } restore;
        waitForTask(app->session()->checkDeviceAccounts());
        ASSERT_EQ(app->session()->step(), AccountAuthStep::loggedIn);
        ASSERT_FALSE(app->session()->isAdminSession());
        LUMORA_WAIT_UNTIL(membersSubscribed.load());
        app->navigator()->pushRoute(PageRoutes::dashboard);
        LUMORA_WAIT_UNTIL((dashboard = qobject_cast<SmartAccountDashboardScreen*>(top())) != nullptr);
    }

    // Off for tests that register the owner through the window's form.
    bool ownerByCall = true;
    QString orgCode;
    std::optional<QString> ownerToken;
};

TEST_P(OrgPeopleX11, RecoveryEmailDirectlyFirstThenThroughTheMailedCodeAndTheServersBan)
{
    SmartAccountDashboardScreen* dashboard = signInOwner(orgCode, kPassword);
    ASSERT_TRUE(dashboard);
    SmartAccountSettingsScreen* page = openSettings(dashboard);
    ASSERT_TRUE(page);

    // No address on record: saved at once, no code mailed.
    submitAddress(page, QStringLiteral("first@acme.example"));
    LUMORA_WAIT_EQ(storedEmail(), QStringLiteral("first@acme.example"));
    LUMORA_WAIT_EQ(page->emailState(), State::idle);
    EXPECT_TRUE(codeMailedTo(QStringLiteral("first@acme.example")).isEmpty());

    // A later address only with the code mailed to it.
    submitAddress(page, QStringLiteral("second@acme.example"));
    LUMORA_WAIT_EQ(page->emailState(), State::otpEntry);
    const QString code = codeMailedTo(QStringLiteral("second@acme.example"));
    ASSERT_EQ(code.size(), 6);
    EXPECT_EQ(storedEmail(), QStringLiteral("first@acme.example"));
    typeCode(page, code);
    LUMORA_WAIT_EQ(storedEmail(), QStringLiteral("second@acme.example"));
    LUMORA_WAIT_EQ(page->emailState(), State::idle);
    EXPECT_FALSE(page->otpTimerRunning());

    // Three wrong codes: the banner.
    submitAddress(page, QStringLiteral("third@acme.example"));
    LUMORA_WAIT_EQ(page->emailState(), State::otpEntry);
    const QString right = codeMailedTo(QStringLiteral("third@acme.example"));
    ASSERT_EQ(right.size(), 6);
    const QString wrong = right == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    for (int attempt = 1; attempt <= 3; ++attempt) {
        typeCode(page, wrong);
        if (attempt < 3) {
            LUMORA_WAIT_EQ(page->attemptsLeft(), 3 - attempt);
            LUMORA_WAIT_EQ(page->emailState(), State::otpEntry);
        }
    }
    LUMORA_WAIT_EQ(page->emailState(), State::banned);
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("bannedBanner")));
    EXPECT_FALSE(page->otpTimerRunning());
    EXPECT_EQ(storedEmail(), QStringLiteral("second@acme.example"));

    // The banner was the page's view; the reopened page asks again and the
    // server's ban answers.
    QTest::keyClick(page, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return top() == dashboard; }, kEventWaitMs));
    page = openSettings(dashboard);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->emailState(), State::idle);
    submitAddress(page, QStringLiteral("third@acme.example"));
    LUMORA_WAIT_EQ(page->emailState(), State::banned);
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("bannedBanner")));
    EXPECT_EQ(storedEmail(), QStringLiteral("second@acme.example"));
}

// A developer account's owner grants a member operator permissions with the
// chips; the server stores them and a reopened page reads them back.
TEST_P(OrgPeopleX11, DeveloperPermissionChipsAreSavedAndReadBack)
{
    // Operator permissions are set by the administrator: the operators'
    // account registered from this installation, which is its "admin" member.
    const QString device = waitForTask(S::getDeviceCode());
    const RegisteredOrg ops = registerOrg(device, QStringLiteral("Ops"), QStringLiteral("Ops"), kPassword);
    orgCode = ops.code;
    ASSERT_EQ(makeDeveloper(orgCode), 0);
    const QString member = QStringLiteral("ops-member-0001");
    ASSERT_TRUE(waitForTask(S::addMember(device, QStringLiteral("Ops Desk"), orgCode, QStringLiteral("read"), ops.token,
                                         member))
                    .success);
    SmartAccountDashboardScreen* dashboard = signInOwner(orgCode, kPassword);
    ASSERT_TRUE(dashboard);
    ASSERT_TRUE(app->session()->isDeveloper());

    const auto memberTile = [](SmartAccountMembersScreen* page) -> QWidget* {
        for (QWidget* tile : page->findChildren<QWidget*>(QStringLiteral("memberTile")))
            if (auto* name = tile->findChild<QLabel*>(QStringLiteral("memberName")))
                if (name->text() == QLatin1String("Ops Desk"))
                    return tile;
        return nullptr;
    };
    const QString first = MembersView::permissions().at(0).id;
    const QString last = MembersView::permissions().at(2).id;
    const auto chip = [&](SmartAccountMembersScreen* page, const QString& id) -> QPushButton* {
        QWidget* tile = memberTile(page);
        return tile ? tile->findChild<QPushButton*>(QStringLiteral("permChip_") + id) : nullptr;
    };

    auto* page = openDashboardCard<SmartAccountMembersScreen>(dashboard, "membersCard");
    ASSERT_TRUE(page);
    LUMORA_WAIT_UNTIL(chip(page, first) != nullptr && chip(page, first)->isVisible());
    EXPECT_FALSE(chip(page, first)->isChecked());
    QTest::mouseClick(chip(page, first), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(chip(page, first) != nullptr && chip(page, first)->isChecked());
    QTest::mouseClick(chip(page, last), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(chip(page, last) != nullptr && chip(page, last)->isChecked());
    EXPECT_TRUE(chip(page, first)->isChecked());

    const auto stored = [&]() -> QStringList {
        const auto members = waitForTask(
            S::listMembers(app->session()->deviceCode().value_or(QString()), orgCode, app->session()->sessionToken()));
        if (members)
            for (const MemberModel& m : *members)
                if (m.deviceCode == identity::maskDevice(member))
                    return m.developerPermissions;
        return {};
    };
    LUMORA_WAIT_EQ(stored(), (QStringList{first, last}));

    // Closed and reopened, the page reads them from the server.
    ProCache::clear();
    QTest::keyClick(page, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return top() == dashboard; }, kEventWaitMs));
    page = openDashboardCard<SmartAccountMembersScreen>(dashboard, "membersCard");
    ASSERT_TRUE(page);
    LUMORA_WAIT_UNTIL(chip(page, first) != nullptr && !page->isLoading());
    EXPECT_TRUE(chip(page, first)->isChecked());
    EXPECT_FALSE(chip(page, MembersView::permissions().at(1).id)->isChecked());
    EXPECT_TRUE(chip(page, last)->isChecked());

    // The administrator acts for the organisation: its settings page offers
    // the recovery e-mail, the phone and the password.
    QTest::mouseClick(page->findChild<ScreenTitleBar*>()->backButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return top() == dashboard; }, kEventWaitMs));
    ASSERT_TRUE(openSettings(dashboard));
}

// Another operator of a developer account signs in on this installation with
// the organisation's password: only the administrator acts for the
// organisation, so its members page shows the cards read-only and offers no
// add sheet, its settings page shows the organisation's name alone and its
// code list offers no pause, edit or delete. When the administrator removes its row,
// the backend ends its session and the next status poll signs the window out.
TEST_P(OrgPeopleX11, ADeveloperAccountsOtherOperatorsSeeItsPagesReadOnly)
{
    ScopedOverride poll(SmartAccountProvider::pollInterval, std::chrono::milliseconds(300));
    ProCache::clear();
    SmartAccountDashboardScreen* dashboard = nullptr;
    const auto back = [&](QWidget* page) {
        QTest::mouseClick(page->findChild<ScreenTitleBar*>()->backButton(), Qt::LeftButton);
        return QTest::qWaitFor([&] { return top() == dashboard; }, kEventWaitMs);
    };
    const QString device = waitForTask(S::getDeviceCode());
    const RegisteredOrg ops = registerOrg(QStringLiteral("ops-admin-device-01"), QStringLiteral("Ops admin"),
                                          QStringLiteral("Ops"), kPassword);
    orgCode = ops.code;
    ASSERT_EQ(makeDeveloper(orgCode), 0);
    ASSERT_TRUE(waitForTask(S::addMember(ops.device, QStringLiteral("Ops Desk"), orgCode, QStringLiteral("both"),
                                         ops.token, device))
                    .success);
    ASSERT_TRUE(waitForTask(DeveloperService::setMemberPermissions(orgCode, ops.device, ops.token, device,
                                                                   QStringList{QStringLiteral("balance")}))
                    .value("success", false));
    dashboard = signInOwner(orgCode, kPassword);
    ASSERT_TRUE(dashboard);
    ASSERT_TRUE(app->session()->isDeveloper());
    LUMORA_WAIT_UNTIL(app->session()->operatorRightsKnown());
    EXPECT_FALSE(app->session()->actsForOrganisation());

    auto* members = openDashboardCard<SmartAccountMembersScreen>(dashboard, "membersCard");
    ASSERT_TRUE(members);
    LUMORA_WAIT_UNTIL(!members->isLoading() && members->members().size() == 2);
    LUMORA_WAIT_EQ(members->findChildren<QWidget*>(QStringLiteral("memberTile")).size(), 2);
    for (const char* control : {"renameButton", "rolePicker", "removeButton", "canViewSwitch", "devPermissionsRow"})
        EXPECT_TRUE(members->findChildren<QWidget*>(QString::fromLatin1(control)).isEmpty()) << control;
    EXPECT_EQ(members->findChildren<QWidget*>(QStringLiteral("roleBadge")).size(), 2);
    EXPECT_EQ(members->findChildren<QWidget*>(QStringLiteral("youBadge")).size(), 1);
    EXPECT_FALSE(members->findChild<QToolButton*>(QStringLiteral("addMemberButton"))->isVisibleTo(members));
    ASSERT_TRUE(back(members));

    auto* settings = openDashboardCard<SmartAccountSettingsScreen>(dashboard, "orgSettingsCard");
    ASSERT_TRUE(settings);
    QStringList cards;
    for (QPushButton* header : settings->findChildren<QPushButton*>(QStringLiteral("cardHeader")))
        cards << header->accessibleName();
    EXPECT_EQ(cards, QStringList{AppLocalizations::translate(QStringLiteral("orgInfo"))});
    EXPECT_FALSE(settings->findChild<QToolButton*>(QStringLiteral("editNameButton")));
    ASSERT_TRUE(back(settings));

    auto* codes = openDashboardCard<SmartAccountCodesScreen>(dashboard, "orgCodesCard");
    ASSERT_TRUE(codes);
    EXPECT_FALSE(codes->isAdmin());
    EXPECT_FALSE(codes->deletesCodes()); // the backend refuses its deletions
    ASSERT_TRUE(back(codes));

    ASSERT_TRUE(waitForTask(S::removeMember(ops.device, orgCode, ops.token, device)));
    LUMORA_WAIT_EQ(app->session()->step(), AccountAuthStep::idle);
    LUMORA_WAIT_UNTIL(qobject_cast<SmartAccountDashboardScreen*>(top()) == nullptr);
}

// A scan of a code saved with notify-on-scan reaches the dashboard through the
// realtime channel: the bell counts it and the notice's "view" opens the list,
// where a tap marks it read and the Delete key removes it, both on the server;
// after "mark all as read" the dashboard shows no badge.
TEST_P(OrgPeopleX11, AScanRaisesTheBellAndTheListWorksOnTheServer)
{
    notificationsSubscribed = false;
    // The notice stays until the test uses it, however loaded the machine.
    const ScopedOverride<int> noticeStays(CustomSnackBar::noticeDurationMs, 3600 * 1000);
    previousHandler = qInstallMessageHandler(watchLog);
    struct Restore {
        ~Restore() { qInstallMessageHandler(previousHandler); }
    } restore;

    SmartAccountDashboardScreen* dashboard = signInOwner(orgCode, kPassword);
    ASSERT_TRUE(dashboard);
    LUMORA_WAIT_UNTIL(notificationsSubscribed.load());

    const auto serverRows = [&] {
        QStringList rows;
        QSqlQuery& q = m_server->store().exec(
            QStringLiteral("SELECT n.type || n.id, n.is_read FROM notifications n JOIN accounts a"
                           " ON a.id = n.account_id WHERE a.code = ? ORDER BY n.id"),
            {orgCode});
        while (q.next())
            rows << q.value(0).toString() + QLatin1Char(':') + q.value(1).toString();
        return rows;
    };
    const auto unread = [&] { return qint64(serverRows().filter(QRegularExpression(QStringLiteral(":0$"))).size()); };
    // What the organisation was told on creation is counted on sign-in.
    LUMORA_WAIT_EQ(dashboard->bell()->count(), unread());

    CodeSave save;
    save.code = waitForTask(S::generateNextCode(kOwnerDevice, orgCode, ownerToken)).fullCode;
    save.data = {{"url", "https://acme.example"}};
    save.dataType = QStringLiteral("url");
    save.deviceCode = kOwnerDevice;
    save.imageUrl = QStringLiteral("https://acme.example/code.png");
    save.orgCode = orgCode;
    save.sessionToken = ownerToken;
    save.visibility = QStringLiteral("public_tracked");
    save.notifyOnScan = true;
    waitForTask(S::saveImageCode(save));
    // Saving tells the organisation too; each insert comes through the channel.
    LUMORA_WAIT_EQ(dashboard->bell()->count(), unread());
    const qint64 unreadBefore = unread();

    // The scan tells of itself (and of the wallet running low), with a notice.
    ToastWatch notices;
    waitForTask(S::scanCode(QStringLiteral("visitor-device-01"), save.code, orgCode));
    LUMORA_WAIT_UNTIL(!serverRows().filter(QStringLiteral("qr_scanned")).isEmpty());
    LUMORA_WAIT_EQ(dashboard->bell()->count(), unread());
    EXPECT_GT(dashboard->bell()->count(), unreadBefore);
    EXPECT_EQ(dashboard->bell()->badgeText(), QString::number(unread()));
    QStringList before = serverRows();
    before.removeIf([](const QString& row) { return row.startsWith(QLatin1String("qr_scanned")); });

    // The notice's "view".
    QPushButton* view = nullptr;
    LUMORA_WAIT_UNTIL(notices.noticeRaised() && (view = app->findChild<QPushButton*>(QStringLiteral("noticeAction")))
                      && view->isVisible());
    EXPECT_EQ(view->text(), loc("view"));
    QTest::mouseClick(view, Qt::LeftButton);
    LUMORA_WAIT_UNTIL(qobject_cast<NotificationsScreen*>(top()) != nullptr);
    auto* page = qobject_cast<NotificationsScreen*>(top());
    LUMORA_WAIT_UNTIL(!page->isLoading() && page->notifications().size() == before.size() + 1);
    const QList<QLabel*> headers = page->findChildren<QLabel*>(QStringLiteral("dateLabel"));
    ASSERT_EQ(headers.size(), 1);
    EXPECT_EQ(headers.first()->text(), loc("today"));

    // The scan's tile, found by its title.
    const auto scanTile = [&]() -> QWidget* {
        for (QWidget* tile : page->findChildren<QWidget*>(QStringLiteral("notifTile")))
            if (auto* title = tile->findChild<QLabel*>(QStringLiteral("notifTitle")))
                if (title->text() == loc("notif_qr_scanned_title"))
                    return tile;
        return nullptr;
    };
    QString scanId;
    for (const OrgNotificationModel& n : page->notifications())
        if (n.title == QLatin1String("notif_qr_scanned_title"))
            scanId = n.id;
    ASSERT_FALSE(scanId.isEmpty());
    ASSERT_TRUE(scanTile());
    EXPECT_EQ(scanTile()->findChild<QLabel*>(QStringLiteral("notifTime"))->text(), QStringLiteral("< 1m"));

    // A tap marks it read on the server and opens the sheet.
    QTest::mouseClick(scanTile(), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(page->sheet() != nullptr);
    LUMORA_WAIT_UNTIL(serverRows().contains(QStringLiteral("qr_scanned") + scanId + QStringLiteral(":1")));
    QTest::keyClick(page->sheet(), Qt::Key_Escape);
    LUMORA_WAIT_UNTIL(page->sheet() == nullptr);

    // The Delete key on the focused tile removes it on the server.
    LUMORA_WAIT_UNTIL(scanTile() != nullptr);
    scanTile()->setFocus();
    QTest::keyClick(scanTile(), Qt::Key_Delete);
    LUMORA_WAIT_EQ(page->notifications().size(), before.size());
    LUMORA_WAIT_EQ(serverRows(), before);

    // Mark all as read, then back: no badge.
    QToolButton* markAll = nullptr;
    for (QToolButton* b : page->findChildren<QToolButton*>(QStringLiteral("barExtra")))
        if (b->property("role").toString() == QLatin1String("markAllRead"))
            markAll = b;
    ASSERT_TRUE(markAll);
    QTest::mouseClick(markAll, Qt::LeftButton);
    LUMORA_WAIT_EQ(serverRows().filter(QRegularExpression(QStringLiteral(":0$"))).size(), 0);
    LUMORA_WAIT_UNTIL(!page->isLoading()
                      && std::all_of(page->notifications().begin(), page->notifications().end(),
                                     [](const OrgNotificationModel& n) { return n.isRead; }));
    QTest::keyClick(page, Qt::Key_Escape);
    LUMORA_WAIT_UNTIL(top() == dashboard);
    LUMORA_WAIT_EQ(dashboard->bell()->count(), 0);
    EXPECT_EQ(dashboard->bell()->badgeText(), QString());
}

// This installation as a member with role "admin": its device code alone
// does not open the members page, which asks for the organisation's password
// first. With the page open, the owner's session, through the client calls,
// adds, renames, re-roles and removes a device, and the list follows each
// through the realtime channel without a click, again after the page was
// closed and reopened.
TEST_P(OrgPeopleX11, AnAdminMembersListFollowsTheOwnersChanges)
{
    // This installation registered its own organisation, so it is the member with role "admin".
    const QString device = waitForTask(S::getDeviceCode());
    const AuthResult beta =
        waitForTask(S::createOrg(device, QStringLiteral("Beta"), QStringLiteral("Beta"), kPassword));
    const QString betaCode = beta.orgCode.value_or(QString());
    ASSERT_FALSE(betaCode.isEmpty());
    SmartAccountDashboardScreen* dashboard = nullptr;
    ASSERT_NO_FATAL_FAILURE(signInByDevice(dashboard));
    ASSERT_FALSE(app->session()->isAdminSession());
    DashboardCard* membersCard = nullptr;
    LUMORA_WAIT_UNTIL((membersCard = dashboard->grid()->findChild<DashboardCard*>(QStringLiteral("membersCard"))));
    QTest::mouseClick(membersCard, Qt::LeftButton);
    const auto passwordField = [&]() -> SmartTextField* {
        for (QWidget* w : app->overlays()->contents())
            if (w->objectName() == QLatin1String("ownerPasswordDialog"))
                return w->findChild<SmartTextField*>(QStringLiteral("ownerPasswordField"));
        return nullptr;
    };
    SmartTextField* password = nullptr;
    LUMORA_WAIT_UNTIL((password = passwordField()) != nullptr);
    EXPECT_EQ(top(), dashboard);
    password->setText(kPassword);
    QTest::mouseClick(password->parentWidget()->findChild<QPushButton*>(QStringLiteral("ownerPasswordSubmit")),
                      Qt::LeftButton);
    LUMORA_WAIT_UNTIL(qobject_cast<SmartAccountMembersScreen*>(top()) != nullptr);
    auto* page = qobject_cast<SmartAccountMembersScreen*>(top());
    EXPECT_TRUE(app->session()->isAdminSession());
    LUMORA_WAIT_UNTIL(!page->isLoading() && !page->members().isEmpty());

    const auto entry = [&](const QString& code) -> std::optional<MemberModel> {
        for (const MemberModel& m : page->members())
            if (m.deviceCode == (code == device ? code : identity::maskDevice(code)))
                return m;
        return std::nullopt;
    };
    const auto shownNames = [&] {
        QStringList names;
        for (QLabel* l : page->findChildren<QLabel*>(QStringLiteral("memberName")))
            names << l->text();
        return names;
    };
    const QString third = QStringLiteral("third-device-0001");
    ASSERT_TRUE(waitForTask(S::addMember(device, QStringLiteral("Till"), betaCode, QStringLiteral("read"),
                                         beta.sessionToken, third))
                    .success);
    LUMORA_WAIT_UNTIL(entry(third).has_value());
    LUMORA_WAIT_UNTIL(shownNames().contains(QStringLiteral("Till")));
    ASSERT_TRUE(waitForTask(S::renameMember(device, QStringLiteral("Front till"), betaCode, beta.sessionToken, third)));
    LUMORA_WAIT_UNTIL(entry(third) && entry(third)->name == QLatin1String("Front till"));
    LUMORA_WAIT_UNTIL(shownNames().contains(QStringLiteral("Front till")));
    ASSERT_TRUE(waitForTask(S::updateMemberRole(device, betaCode, QStringLiteral("both"), beta.sessionToken, third)));
    LUMORA_WAIT_UNTIL(entry(third) && entry(third)->role == QLatin1String("both"));
    ASSERT_TRUE(waitForTask(S::removeMember(device, betaCode, beta.sessionToken, third)));
    LUMORA_WAIT_UNTIL(!entry(third).has_value());
    LUMORA_WAIT_UNTIL(!shownNames().contains(QStringLiteral("Front till")));

    // Closed and reopened, the page still follows. (The owner's sign-in
    // raised a notice on the dashboard, which Esc would close first.)
    QTest::mouseClick(page->findChild<ScreenTitleBar*>()->backButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return top() == dashboard; }, kEventWaitMs));
    page = openDashboardCard<SmartAccountMembersScreen>(dashboard, "membersCard");
    ASSERT_TRUE(page);
    LUMORA_WAIT_UNTIL(!page->isLoading() && entry(device).has_value());
    const QString fourth = QStringLiteral("fourth-device-001");
    ASSERT_TRUE(waitForTask(S::addMember(device, QStringLiteral("Back office"), betaCode, QStringLiteral("create"),
                                         beta.sessionToken, fourth))
                    .success);
    LUMORA_WAIT_UNTIL(entry(fourth) && entry(fourth)->role == QLatin1String("create"));
    LUMORA_WAIT_UNTIL(shownNames().contains(QStringLiteral("Back office")));
}

// This installation signed in as a plain member follows the owner's changes
// through its own realtime channel alone (the status poll is put off for the
// test): a new role rebuilds its dashboard with the cards of that role, and
// its removal signs it out of the window at once.
TEST_P(OrgPeopleX11, ARoleChangeAndARemovalReachASignedInMemberAtOnce)
{
    ScopedOverride poll(SmartAccountProvider::pollInterval, std::chrono::milliseconds(std::chrono::hours(1)));
    const QString device = waitForTask(S::getDeviceCode());
    ASSERT_TRUE(waitForTask(S::addMember(kOwnerDevice, QStringLiteral("Desk"), orgCode, QStringLiteral("read"),
                                         ownerToken, device))
                    .success);
    SmartAccountDashboardScreen* dashboard = nullptr;
    ASSERT_NO_FATAL_FAILURE(signInByDevice(dashboard));
    const auto card = [&](const char* name) -> DashboardCard* {
        auto* c = dashboard->grid()->findChild<DashboardCard*>(QString::fromLatin1(name));
        return c && c->isVisible() ? c : nullptr;
    };
    LUMORA_WAIT_UNTIL(card("scanCard") != nullptr);
    EXPECT_FALSE(card("createCodeCard"));

    ASSERT_TRUE(waitForTask(S::updateMemberRole(kOwnerDevice, orgCode, QStringLiteral("both"), ownerToken, device)));
    LUMORA_WAIT_EQ(app->session()->role().value_or(QString()), QStringLiteral("both"));
    LUMORA_WAIT_UNTIL(card("createCodeCard") != nullptr);
    EXPECT_EQ(top(), dashboard);

    ASSERT_TRUE(waitForTask(S::removeMember(kOwnerDevice, orgCode, ownerToken, device)));
    LUMORA_WAIT_EQ(app->session()->step(), AccountAuthStep::idle);
    LUMORA_WAIT_UNTIL(qobject_cast<SmartAccountDashboardScreen*>(top()) == nullptr);
}

// The organisation's name, phone and password from the settings page, each
// checked on the server; a direct e-mail save by a session that did not see an
// address set from elsewhere is refused by the server.
TEST_P(OrgPeopleX11, NamePhonePasswordAndAMissedAddressFromTheSettingsPage)
{
    SmartAccountDashboardScreen* dashboard = signInOwner(orgCode, kPassword);
    ASSERT_TRUE(dashboard);
    auto* page = openDashboardCard<SmartAccountSettingsScreen>(dashboard, "orgSettingsCard");
    ASSERT_TRUE(page);
    const auto stored = [&](const char* column) {
        QSqlQuery& q = m_server->store().exec(
            QStringLiteral("SELECT %1 FROM accounts WHERE code = ?").arg(QString::fromLatin1(column)), {orgCode});
        return q.next() ? q.value(0).toString() : QString();
    };
    const auto openCardNamed = [&](const char* titleKey) {
        for (QPushButton* h : page->findChildren<QPushButton*>(QStringLiteral("cardHeader")))
            if (h->accessibleName() == loc(titleKey))
                QTest::mouseClick(h, Qt::LeftButton);
    };
    const auto type = [&](const char* field, const QString& text) {
        SmartTextField* f = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (f = page->findChild<SmartTextField*>(QString::fromLatin1(field))) && f->isVisible(); },
            kEventWaitMs))
            << field;
        f->lineEdit()->clear();
        QTest::keyClicks(f->lineEdit(), text);
    };
    const auto press = [&](const char* name) {
        QAbstractButton* b = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (b = page->findChild<QAbstractButton*>(QString::fromLatin1(name))) && b->isEnabled(); },
            kEventWaitMs))
            << name;
        QTest::mouseClick(b, Qt::LeftButton);
    };

    // The name: saved, and the dashboard's title follows.
    press("editNameButton");
    type("nameField", QStringLiteral("Acme Labs"));
    press("saveNameButton");
    LUMORA_WAIT_EQ(stored("name"), QStringLiteral("Acme Labs"));
    LUMORA_WAIT_UNTIL(!page->findChild<SmartTextField*>(QStringLiteral("nameField")));
    LUMORA_WAIT_EQ(dashboard->findChild<QLabel*>(QStringLiteral("orgName"))->text(), QStringLiteral("Acme Labs"));

    // The phone.
    openCardNamed("accountPhone");
    type("phoneField", QStringLiteral("+90 555 123 45 67"));
    press("savePhoneButton");
    LUMORA_WAIT_UNTIL(stored("phone").contains(QStringLiteral("555")));

    // The password: the new one signs in, the old one is refused.
    openCardNamed("changePasswordTitle");
    type("currentPasswordField", kPassword);
    type("newPasswordField", QStringLiteral("people-pass-2"));
    press("changePasswordButton");
    LUMORA_WAIT_UNTIL(page->findChild<SmartTextField*>(QStringLiteral("newPasswordField"))
                      && page->findChild<SmartTextField*>(QStringLiteral("newPasswordField"))->text().isEmpty());
    const AuthResult fresh = waitForTask(
        S::auth(QStringLiteral("check-device-01"), QStringLiteral("Check"), orgCode, QStringLiteral("people-pass-2")));
    EXPECT_TRUE(fresh.sessionToken.has_value());
    const AuthResult old =
        waitForTask(S::auth(QStringLiteral("check-device-01"), QStringLiteral("Check"), orgCode, kPassword));
    EXPECT_FALSE(old.sessionToken.has_value());

    // An address set from elsewhere that this session missed: the direct save is
    // refused, the session takes the address on record, and the change goes on
    // to the code sent to the typed address.
    ASSERT_TRUE(waitForTask(S::updateOrgEmail(QStringLiteral("check-device-01"),
                                              QStringLiteral("elsewhere@acme.example"), orgCode, fresh.sessionToken)));
    ASSERT_FALSE(app->session()->recoveryEmail().has_value());
    openCardNamed("recoveryEmail");
    submitAddress(page, QStringLiteral("mine@acme.example"));
    LUMORA_WAIT_EQ(page->emailState(), State::otpEntry);
    EXPECT_EQ(app->session()->recoveryEmail(), QStringLiteral("elsewhere@acme.example"));
    EXPECT_TRUE(page->findChild<SmartTextField*>(QStringLiteral("otpField")));
    EXPECT_EQ(stored("recovery_email"), QStringLiteral("elsewhere@acme.example"));
}

// The owner registers through the window's form and adds members through the
// members page's add sheet (its rewarded-ad gate passes at once).
class OrgPeopleFormX11 : public OrgPeopleX11 {
protected:
    OrgPeopleFormX11() { ownerByCall = false; }

    void SetUp() override
    {
        passRewardedSteps();
        OrgPeopleX11::SetUp();
    }

    // Main menu → organisation → "create account" form → dashboard.
    SmartAccountDashboardScreen* registerOwner(const QString& name)
    {
        SmartAccountScreen* screen = openSignInScreen();
        if (!screen)
            return nullptr;
        QTest::mouseClick(child(screen->currentForm(), "createAccountButton"), Qt::LeftButton);
        QTest::keyClicks(screen->nameField()->lineEdit(), name);
        QTest::keyClicks(screen->regPasswordField()->lineEdit(), kPassword);
        QTest::mouseClick(child(screen->currentForm(), "registerButton"), Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return qobject_cast<SmartAccountDashboardScreen*>(top()) != nullptr; },
                             kEventWaitMs))
            return nullptr;
        putOffCodeReminder();
        orgCode = app->session()->orgCode().value_or(QString());
        ownerToken = app->session()->sessionToken();
        return qobject_cast<SmartAccountDashboardScreen*>(top());
    }

    QWidget* addSheet() const
    {
        for (QWidget* sheet : app->findChildren<QWidget*>(QStringLiteral("addMemberSheet")))
            if (sheet->isVisible())
                return sheet;
        return nullptr;
    }

    static QWidget* memberTile(SmartAccountMembersScreen* page, const QString& name)
    {
        for (QWidget* tile : page->findChildren<QWidget*>(QStringLiteral("memberTile")))
            if (auto* label = tile->findChild<QLabel*>(QStringLiteral("memberName")))
                if (label->text() == name && tile->isVisible())
                    return tile;
        return nullptr;
    }

    // The add sheet: device code, name, role, "Add"; done once the sheet
    // closed and the list shows the new member.
    void addThroughSheet(SmartAccountMembersScreen* page, const QString& device, const QString& name,
                         const QString& role)
    {
        QTest::mouseClick(child<QToolButton>(page, "addMemberButton"), Qt::LeftButton);
        LUMORA_WAIT_UNTIL(addSheet() != nullptr);
        QWidget* sheet = addSheet();
        QTest::keyClicks(child<SmartTextField>(sheet, "deviceCodeField")->lineEdit(), device);
        QTest::keyClicks(child<SmartTextField>(sheet, "nameField")->lineEdit(), name);
        QTest::mouseClick(child<QPushButton>(sheet, ("roleOption_" + role.toStdString()).c_str()), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(sheet, "addButton"), Qt::LeftButton);
        LUMORA_WAIT_UNTIL(addSheet() == nullptr);
        LUMORA_WAIT_UNTIL(memberTile(page, name) != nullptr);
    }
};

// A second installation signed in as a member follows the owner's member
// changes through the realtime channel only (it polls once an hour): adding,
// renaming and removing a third device each reach its members callback, a new
// role its role callback, and its own removal signs it out.
TEST_P(OrgPeopleFormX11, ASecondInstallationFollowsTheMemberChanges)
{
    SmartAccountDashboardScreen* dashboard = registerOwner(QStringLiteral("Acme"));
    ASSERT_TRUE(dashboard);
    ASSERT_FALSE(orgCode.isEmpty());
    ASSERT_TRUE(app->session()->isAdminSession());
    const QString ownerDevice = app->session()->deviceCode().value_or(QString());
    ASSERT_FALSE(ownerDevice.isEmpty());
    auto* page = openDashboardCard<SmartAccountMembersScreen>(dashboard, "membersCard");
    ASSERT_TRUE(page);

    const QString peerDevice = QStringLiteral("dev-second-installation-01");
    ASSERT_NO_FATAL_FAILURE(addThroughSheet(page, peerDevice, QStringLiteral("Desk"), QStringLiteral("read")));
    OrgPeerProcess peer(peerDevice, m_server->publicUrl(), QString::fromLatin1(kAnonKey), std::chrono::hours(1));
    ASSERT_TRUE(peer.waitLine(QStringLiteral("step loggedIn"))) << peer.output().toStdString();
    ASSERT_TRUE(peer.waitLine(QStringLiteral("log Realtime: SUBSCRIBED "))) << peer.output().toStdString();

    const QString changed = QStringLiteral("callback onMembersChanged");
    const int before = int(peer.lines().count(changed));
    const QString third = QStringLiteral("third-device-0001");
    ASSERT_NO_FATAL_FAILURE(addThroughSheet(page, third, QStringLiteral("Till"), QStringLiteral("read")));
    ASSERT_TRUE(peer.waitLine(changed, before + 1)) << peer.output().toStdString();
    ASSERT_TRUE(waitForTask(S::renameMember(ownerDevice, QStringLiteral("Front till"), orgCode, ownerToken, third)));
    ASSERT_TRUE(peer.waitLine(changed, before + 2)) << peer.output().toStdString();
    ASSERT_TRUE(waitForTask(S::removeMember(ownerDevice, orgCode, ownerToken, third)));
    ASSERT_TRUE(peer.waitLine(changed, before + 3)) << peer.output().toStdString();

    ASSERT_TRUE(waitForTask(S::updateMemberRole(ownerDevice, orgCode, QStringLiteral("both"), ownerToken, peerDevice)));
    ASSERT_TRUE(peer.waitLine(QStringLiteral("callback onRoleChanged both"))) << peer.output().toStdString();
    ASSERT_TRUE(waitForTask(S::removeMember(ownerDevice, orgCode, ownerToken, peerDevice)));
    ASSERT_TRUE(peer.waitLine(QStringLiteral("callback onKickedOut"))) << peer.output().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Drivers, OrgPeopleX11, ::testing::Values(DbKind::Sqlite), dbKindName);
INSTANTIATE_TEST_SUITE_P(Drivers, OrgPeopleFormX11, ::testing::Values(DbKind::Sqlite), dbKindName);

} // namespace

} // namespace lumora_test_x11_orgpeople_org_people_x11_test
