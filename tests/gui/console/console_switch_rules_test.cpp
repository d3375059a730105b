// The operators' switch rules: which owner sign-ins the local organisation
// switch refuses, and which session polls still ask the backend while it is
// off. The scripted backend lets developer accounts in whatever its switch
// says and refuses the others with "pro_closed" while it is off.
#include "gui/orgsession/org_screen_test.h"
#include "services/backend/pro_gate_service.h"
#include "services/backend/stored_session.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"

namespace lumora_test_gui_console_console_switch_rules_test {

namespace {

// Scripts /account_auth only; requests to any other path get nullopt from this handler. Every
// decision reads backendOpen at request time, so a test can flip it between calls.
class ConsoleSwitchRules : public OrgScreenTest {
protected:
    using Reply = TestHttpServer::Reply;
    using Request = TestHttpServer::Request;

    void SetUp() override
    {
        OrgScreenTest::SetUp();
        server.setHandler([this](const Request& r) -> std::optional<Reply> {
            if (!r.path.endsWith(QStringLiteral("/account_auth")))
                return std::nullopt;
            const ordered_json body = r.json();
            const std::string code = body.value("identifier", "");
            // The identifier alone marks a developer: OPS00001 is one, every other code is not.
            const bool developer = code == "OPS00001";
            // Session checks are counted separately from sign-ins and stay valid for developers
            // even while backendOpen is false.
            if (body.value("action", "") == "verify_session") {
                ++verifications;
                return Reply::json(backendOpen || developer
                                       ? ordered_json{{"valid", true}}
                                       : ordered_json{{"valid", false}, {"message", "pro_closed"}});
            }
            // Any other action is answered with success and counted as neither a sign-in nor a
            // check.
            if (body.contains("action"))
                return Reply::json({{"success", true}}); // slot and device calls
            // Only bodies without an action count as sign-ins; while closed, non-developers get
            // the "pro_closed" error step.
            ++signIns;
            if (!backendOpen && !developer)
                return Reply::json({{"success", false}, {"step", "error"}, {"message", "pro_closed"}});
            return Reply::json({{"success", true},
                                {"step", "admin_login"},
                                {"org_code", code},
                                {"org_name", developer ? "Ops" : "Acme"},
                                {"role", "admin"},
                                {"org_id", "1"},
                                {"session_token", "token"},
                                {"is_developer", developer}});
        });
    }

    // true lets every account in; false admits only OPS00001, both at sign-in and at session
    // checks.
    bool backendOpen = true;
    int signIns = 0;
    int verifications = 0;
};

TEST_F(ConsoleSwitchRules, SignInsByOriginAccountAndLocalSwitch)
{
    struct Case {
        bool localOpen;
        AuthOrigin origin;
        // sent: a sign-in reached the server; signedIn: the session ends logged in.
        bool developer;
        bool sent;
        bool signedIn;
    };
    const Case cases[] = {
        // The local switch refuses only the owner page's sign-in.
        {false, AuthOrigin::ownerDialog, true, false, false},
        {false, AuthOrigin::ownerDialog, false, false, false},
        // The entry asks the backend, which lets only developers in.
        {false, AuthOrigin::devEntry, true, true, true},
        {false, AuthOrigin::devEntry, false, true, false},
        {true, AuthOrigin::ownerDialog, true, true, true},
        {true, AuthOrigin::ownerDialog, false, true, true},
        {true, AuthOrigin::devEntry, true, true, true},
        {true, AuthOrigin::devEntry, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "local open " << c.localOpen << ", entry "
                                        << (c.origin == AuthOrigin::devEntry) << ", developer " << c.developer);
        // Logging out first makes each case start from a signed-out session.
        session->logout();
        ProGateService::setLocal(c.localOpen);
        // The scripted backend mirrors the local switch in every case, so only the origin and the
        // account vary.
        backendOpen = c.localOpen;
        signIns = 0;
        waitForTask(session->loginAsAdmin(c.developer ? QStringLiteral("OPS00001") : QStringLiteral("ACME0001"),
                                          QStringLiteral("pw"), c.origin));
        EXPECT_EQ(signIns, c.sent ? 1 : 0);
        EXPECT_EQ(session->step() == AccountAuthStep::loggedIn, c.signedIn);
        if (!c.signedIn) {
            // A refusal shows the same "pro_closed" error whether the local switch stopped it or
            // the backend did.
            EXPECT_EQ(session->error(), QStringLiteral("pro_closed"));
        }
    }
}

TEST_F(ConsoleSwitchRules, ClosedSwitchPollsOnlyDeveloperSessionsAndKeepsThem)
{
    struct Case {
        const char* code;
        bool asked;
        bool survives;
    };
    for (const Case& c : {Case{"OPS00001", true, true}, Case{"ACME0001", false, false}}) {
        SCOPED_TRACE(c.code);
        session->logout();
        // Both accounts sign in while everything is open, then the switches close under a live
        // session.
        ProGateService::setLocal(true);
        backendOpen = true;
        waitForTask(session->loginAsAdmin(QString::fromLatin1(c.code), QStringLiteral("pw")));
        ASSERT_EQ(session->step(), AccountAuthStep::loggedIn);
        ProGateService::setLocal(false);
        backendOpen = false;
        verifications = 0;
        // Up to two polls, stopping as soon as the session is no longer logged in.
        for (int poll = 0; poll < 2 && session->step() == AccountAuthStep::loggedIn; ++poll)
            waitForTask(session->pollNow());
        // The non-developer is dropped without the backend being asked, while the developer is
        // checked and kept.
        EXPECT_EQ(verifications > 0, c.asked);
        EXPECT_EQ(session->step() == AccountAuthStep::loggedIn, c.survives);
    }
}

TEST_F(ConsoleSwitchRules, StoredDeveloperSessionRestoredWhileClosedSurvivesItsFirstPoll)
{
    // The session is written to the store with the developer flag before any switch changes, so
    // the restore below reads it back.
    StoredSession stored;
    stored.orgCode = QStringLiteral("OPS00001");
    stored.orgName = QStringLiteral("Ops");
    stored.role = QStringLiteral("admin");
    stored.orgId = QStringLiteral("1");
    stored.sessionToken = QStringLiteral("token");
    stored.isDeveloper = true;
    waitForTask(StoredSessionStore::write(stored));
    ProGateService::setLocal(false);
    backendOpen = false;
    ASSERT_TRUE(waitForTask(session->tryRestoreSession()));
    waitForTask(session->pollNow());
    // Exactly one check reached the backend across the restore and the first poll, and it came
    // back valid for this developer code.
    EXPECT_EQ(verifications, 1);
    EXPECT_EQ(session->step(), AccountAuthStep::loggedIn);
    EXPECT_TRUE(session->isDeveloper());
}

} // namespace

} // namespace lumora_test_gui_console_console_switch_rules_test
