// The dashboard and the account details: the card that opens
// the details in a member session, the copy rules, the dashes, the redraw on
// a session change, the slot dialog and the session's forced ends.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "org_screen_test.h"
#include "screens/org/account_info_screen.h"
#include "screens/org/smart_account_dashboard_screen.h"
#include "support/event_wait.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"
#include "ui/code_text.h"
#include "ui/page_routes.h"

namespace lumora_test_gui_orgsession_dashboard_test {

namespace {

using Reply = TestHttpServer::Reply;

// Fixture for the dashboard and account-details tests; its helpers sign in a member, grant the
// view right through a poll, open the dashboard, and read a details row by object name.
class DashboardTest : public OrgScreenTest {
protected:
    // Builds the chosen-account entry ORG-77 / Acme / role both / org 77; keys in extra are added,
    // or replace a default, before the entry is handed to loginWithChosenAccount.
    void signInMember(ordered_json extra = ordered_json::object())
    {
        ordered_json e{{"code", "ORG-77"}, {"name", "Acme"}, {"role", "both"}, {"org_id", "77"}};
        for (auto& [k, v] : extra.items())
            e[k] = v;
        session->loginWithChosenAccount(e);
    }
    // The member's poll answer grants the account view.
    void grantView()
    {
        // The members reply grants can_view_account with role both and slot_kicked false; the
        // route must be in place before the poll, which reads it.
        server.route(QStringLiteral("/functions/v1/members"),
                     Reply::json({{"success", true},
                                  {"member", {{"role", "both"}, {"can_view_account", true}}},
                                  {"slot_kicked", false}}));
        // The poll task is awaited so that canViewAccount is read only after the reply has been
        // applied.
        waitForTask(session->pollNow());
        ASSERT_TRUE(session->canViewAccount());
    }
    SmartAccountDashboardScreen* openDashboard()
    {
        nav->pushRoute(PageRoutes::dashboard);
        // qobject_cast gives null when the top page is not the dashboard, so callers assert on the
        // result.
        return qobject_cast<SmartAccountDashboardScreen*>(nav->top());
    }
    // findChild searches the whole widget tree by object name and returns null while the row is
    // not yet built.
    static QWidget* row(QWidget* screen, const char* key) { return screen->findChild<QWidget*>(QLatin1String(key)); }
    // The row must exist and hold a QLabel named "value"; the result is read without a null check.
    static QString value(QWidget* row) { return row->findChild<QLabel*>(QStringLiteral("value"))->text(); }
    // Null when the row has no copy button; the tests use this to tell which rows can be copied.
    static QToolButton* copy(QWidget* row) { return row->findChild<QToolButton*>(QStringLiteral("copyButton")); }
};

TEST_F(DashboardTest, MemberWithTheViewRightReachesTheDetailsAndCopiesThem)
{
    signInMember({{"recovery_email", "owner@acme.test"}});
    SmartAccountDashboardScreen* dashboard = openDashboard();
    ASSERT_TRUE(dashboard);
    // Before the view right is granted, the dashboard has no card leading to the details.
    EXPECT_EQ(dashboard->findChild<QPushButton*>(QStringLiteral("accountInfoCard")), nullptr);
    grantView();
    // The card is waited for rather than checked at once, because it appears only after the poll
    // result reaches the open screen.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dashboard->findChild<QPushButton*>(QStringLiteral("accountInfoCard")) != nullptr; },
        kEventWaitMs));

    QTest::mouseClick(dashboard->findChild<QPushButton*>(QStringLiteral("accountInfoCard")), Qt::LeftButton);
    auto* info = qobject_cast<AccountInfoScreen*>(nav->top());
    ASSERT_TRUE(info);
    // The details rows may be built after the push, so the test waits for the code row before
    // reading any row.
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(info, "accountInfoCode") != nullptr; }, kEventWaitMs));
    EXPECT_EQ(value(row(info, "accountInfoName")), QStringLiteral("Acme"));
    // The name is shown but cannot be copied; the code and email rows have copy buttons.
    EXPECT_EQ(copy(row(info, "accountInfoName")), nullptr);
    EXPECT_EQ(value(row(info, "accountInfoCode")), QStringLiteral("ORG-77"));
    // Code styling is applied to the code value only, not to the name.
    EXPECT_TRUE(CodeText::isApplied(row(info, "accountInfoCode")->findChild<QLabel*>(QStringLiteral("value"))));
    EXPECT_FALSE(CodeText::isApplied(row(info, "accountInfoName")->findChild<QLabel*>(QStringLiteral("value"))));
    EXPECT_EQ(copy(row(info, "accountInfoCode"))->toolTip(), loc("profileCopyCode"));

    // Copying the email puts the recovery_email from signInMember on the clipboard and shows the
    // profileCodeCopied toast.
    QTest::mouseClick(copy(row(info, "accountInfoEmail")), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("owner@acme.test"));
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), loc("profileCodeCopied"));
    // A second copy replaces the clipboard text with the code ORG-77.
    QTest::mouseClick(copy(row(info, "accountInfoCode")), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ORG-77"));
}

TEST_F(DashboardTest, DetailsWithoutNameOrEmailShowDashesAndRedrawOnAChange)
{
    // This account has no name and no recovery email, and role read.
    session->loginWithChosenAccount({{"code", "ORG-1"}, {"role", "read"}, {"org_id", "1"}});
    nav->pushRoute(PageRoutes::accountInfo);
    QWidget* info = nav->top();
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(info, "accountInfoEmail") != nullptr; }, kEventWaitMs));
    // A missing name shows a dash; a missing email shows the localized accountInfoNoEmail text and
    // has no copy button.
    EXPECT_EQ(value(row(info, "accountInfoName")), QStringLiteral("—"));
    EXPECT_EQ(value(row(info, "accountInfoEmail")), loc("accountInfoNoEmail"));
    EXPECT_EQ(copy(row(info, "accountInfoEmail")), nullptr);

    // The open details screen redraws on the session change without being reopened, and the email
    // row then gains its copy button.
    session->updateRecoveryEmail(QStringLiteral("new@acme.test"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return value(row(info, "accountInfoEmail")) == QStringLiteral("new@acme.test"); },
                                kEventWaitMs));
    EXPECT_NE(copy(row(info, "accountInfoEmail")), nullptr);
}

TEST_F(DashboardTest, ShowsTheSessionAndSignsOutToTheMainMenu)
{
    signInMember();
    SmartAccountDashboardScreen* dashboard = openDashboard();
    ASSERT_TRUE(dashboard);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dashboard->findChild<QLabel*>(QStringLiteral("orgName")) != nullptr; },
                                kEventWaitMs));
    EXPECT_EQ(dashboard->findChild<QLabel*>(QStringLiteral("orgName"))->text(), QStringLiteral("Acme"));
    // Opening the dashboard installs the kick, slot-busy and member-change callbacks on the
    // session.
    ASSERT_TRUE(session->onKickedOut && session->onSlotBusy && session->onMembersChanged);

    // Logging out returns the session to idle and takes navigation back to the home page.
    QTest::mouseClick(dashboard->findChild<QToolButton*>(QStringLiteral("logoutButton")), Qt::LeftButton);
    EXPECT_EQ(session->step(), AccountAuthStep::idle);
    EXPECT_EQ(nav->top(), home);
}

TEST_F(DashboardTest, ClosingTheDashboardClearsItsCallbacks)
{
    signInMember();
    ASSERT_TRUE(openDashboard());
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->onKickedOut != nullptr; }, kEventWaitMs));
    nav->pop();
    // Popping the dashboard removes every callback it set; onKickedOut is waited for, and the
    // others are then checked together.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->onKickedOut == nullptr; }, kEventWaitMs));
    EXPECT_FALSE(session->onRoleChanged || session->onSessionInvalidated || session->onSlotBusy
                 || session->onMembersChanged || session->onNewNotification);
}

// One slot-dialog case: test name, holder name sent in the busy reply (or null), object name of
// the button to click, and whether the session stays logged in.
struct SlotCase {
    const char* name;
    const char* holder;
    const char* button;
    bool signedInAfter;
};

// gtest prints parameters through PrintTo, so failure output shows the case name instead of raw
// bytes.
void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.name; }

class SlotDialog : public DashboardTest, public ::testing::WithParamInterface<SlotCase> { };

TEST_P(SlotDialog, NamesTheHolderAndTakesOverOrSignsOut)
{
    const SlotCase& c = GetParam();
    // Only claim_slot bodies are answered here; anything else returns nullopt and is served by the
    // routes. A takeover claim answers taken_over; a plain claim answers slot_busy, with
    // other_name only when a holder is given.
    server.setHandler([&c](const TestHttpServer::Request& r) -> std::optional<Reply> {
        // Reads without a body (the resolver link asked for as the dashboard opens) go to the routes.
        const ordered_json body = r.json();
        if (!body.is_object() || body.value("action", "") != "claim_slot")
            return std::nullopt;
        if (body.value("takeover", false))
            return Reply::json({{"status", "taken_over"}});
        ordered_json busy{{"status", "slot_busy"}};
        if (c.holder)
            busy["other_name"] = c.holder;
        return Reply::json(busy);
    });
    // The dashboard is opened before sign-in so that onSlotBusy is already installed when the busy
    // claim answer arrives.
    SmartAccountDashboardScreen* dashboard = openDashboard();
    ASSERT_TRUE(dashboard);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->onSlotBusy != nullptr; }, kEventWaitMs));
    signInMember(); // the claim answers busy
    ASSERT_TRUE(QTest::qWaitFor([&] { return dashboard->slotDialog() != nullptr; }, kEventWaitMs));
    QWidget* dialog = dashboard->slotDialog();
    // The expected body fills {device} with the holder, or with "—" when the reply named none;
    // replace changes the returned copy, not the table.
    EXPECT_EQ(
        dialog->findChild<QLabel*>(QStringLiteral("slotBusyBody"))->text(),
        loc("accountSlotBusyBody").replace(QStringLiteral("{device}"), QString::fromUtf8(c.holder ? c.holder : "—")));
    // The dialog cannot be dismissed, so the user must choose one of the two buttons.
    EXPECT_FALSE(host->isDismissible(dialog));

    // Counting requests before the click lets the test wait for exactly the request the button
    // sends. TakeOver sends claim_slot with takeover true and stays on the dashboard; the sign-out
    // case sends release_slot and lands on home.
    const int before = server.requestCount();
    QTest::mouseClick(dialog->findChild<QPushButton*>(QLatin1String(c.button)), Qt::LeftButton);
    ASSERT_TRUE(server.waitForRequests(before + 1));
    EXPECT_EQ(session->step() == AccountAuthStep::loggedIn, c.signedInAfter);
    const ordered_json sent = server.lastRequest().json();
    if (c.signedInAfter) {
        EXPECT_EQ(sent.value("action", ""), "claim_slot");
        EXPECT_EQ(sent.value("takeover", false), true);
        EXPECT_EQ(nav->top(), dashboard);
    } else {
        EXPECT_EQ(sent.value("action", ""), "release_slot");
        EXPECT_EQ(nav->top(), home);
    }
}

INSTANTIATE_TEST_SUITE_P(Choices, SlotDialog,
                         ::testing::Values(SlotCase{"TakeOver", "Windows", "takeoverButton", true},
                                           SlotCase{"SignOutWithoutHolderName", nullptr, "slotLogoutButton", false}),
                         [](const ::testing::TestParamInfo<SlotCase>& info) { return std::string(info.param.name); });

TEST_F(DashboardTest, ForcedEndsToastAndReturnToTheMainMenu)
{
    // key is both the trace label and the localization key of the expected toast; owner picks an
    // admin login over a member sign-in; end forces the session to end.
    struct Case {
        const char* key;
        bool owner;
        std::function<void()> end;
    };
    // An owner session the backend ended says why; a slot taken elsewhere
    // keeps the sentence it always had.
    const auto ownerEnded = [this](const char* reason) {
        // The returned closure routes account_auth to an invalid-session answer carrying reason,
        // then awaits a poll.
        return [this, reason] {
            server.route(QStringLiteral("/functions/v1/account_auth"),
                         Reply::json({{"valid", false}, {"message", "invalid_session"}, {"reason", reason}}));
            waitForTask(session->pollNow());
        };
    };
    // The key sessionInvalidated appears twice: once for an owner whose slot was taken, and once
    // for a member whose section was closed.
    const Case cases[] = {
        {"kickedOut", false, [this] { kickOut(); }},
        {"sessionEndedPasswordChanged", true, ownerEnded("password_changed")},
        {"sessionEndedPasswordReset", true, ownerEnded("password_reset")},
        {"sessionEndedMemberRemoved", true, ownerEnded("member_removed")},
        {"sessionEndedRightsChanged", true, ownerEnded("rights_changed")},
        {"sessionEndedSignedOut", true, ownerEnded("signed_out")},
        {"sessionEndedAdminSeated", true, ownerEnded("admin_seated")},
        {"sessionInvalidated", true, ownerEnded("slot_taken")},
        // Last: it switches the section off on this device.
        {"sessionInvalidated", false,
         [this] {
             // A members reply with pro_closed true ends the member session.
             server.route(QStringLiteral("/functions/v1/members"), Reply::json({{"pro_closed", true}}));
             waitForTask(session->pollNow());
         }},
    };
    // The English table, so that each notice is a sentence of its own.
    AppLocalizations::selectTable(QStringLiteral("en"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        if (c.owner) {
            // The route is set before each owner login, because an earlier case's end left the
            // same path answering invalid_session.
            server.route(QStringLiteral("/functions/v1/account_auth"), Reply::json(ownerSignInReply()));
            waitForTask(session->loginAsAdmin(QStringLiteral("ACME0001"), QStringLiteral("pw")));
            ASSERT_TRUE(session->isOwnerSession());
        } else {
            signInMember();
        }
        ASSERT_TRUE(openDashboard());
        // The callbacks must be in place before the session is ended, so that the dashboard
        // handles the end.
        ASSERT_TRUE(QTest::qWaitFor([&] { return session->onKickedOut != nullptr; }, kEventWaitMs));
        c.end();
        EXPECT_EQ(session->step(), AccountAuthStep::idle);
        EXPECT_EQ(CustomSnackBar::currentToastMessage(), loc(c.key));
        // Rules out a pass where both sides of the toast check are just the key text.
        EXPECT_NE(loc(c.key), QString::fromLatin1(c.key)) << "a sentence of the table";
        EXPECT_EQ(nav->top(), home);
    }
}

} // namespace

} // namespace lumora_test_gui_orgsession_dashboard_test
