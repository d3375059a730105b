// The organisation session object against a scripted backend and a fake
// realtime client: what each sign-in answer does, the sign-out, the status
// poll's verdicts, the realtime handlers, the restore and a late poll answer.
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "core/preferences.h"
#include "platform/realtime_client.h"
#include "providers/smart_account_provider.h"
#include "services/backend/account_slot_service.h"
#include "services/backend/pro_cache.h"
#include "services/backend/pro_gate_service.h"
#include "services/backend/stored_session.h"
#include "support/backend_client_test.h"
#include "support/fake_realtime_client.h"
#include "support/qt_printers.h"
#include "support/scoped_override.h"
#include "support/wait_for_task.h"

namespace lumora_test_unit_orgsession_session_provider_test {

namespace {

using Reply = TestHttpServer::Reply;
using Request = TestHttpServer::Request;

// Device code given to the session in the fixture. `memberRow` and `kOwnRow` repeat the same
// literal, so rows that carry it are this device's own member row.
const QString kDevice = QStringLiteral("dev-self-0123456789");
// Every sign-in, slot, verify and sign-out action goes to this one path. The scripted handler and
// `slotActions` tell them apart by the body's "action" field.
const QString kAuthPath = QStringLiteral("/functions/v1/account_auth");
const QString kMembersPath = QStringLiteral("/functions/v1/members");
const QString kNotificationsPath = QStringLiteral("/functions/v1/notifications");

// Text of every message that reaches `collectLine`, debug lines included. Tests match whole
// diagnostic lines against it, and each fixture clears it when it is constructed.
QStringList g_lines;
// The handler that was installed before the fixture's own, kept so the destructor can put it back.
QtMessageHandler g_previousHandler = nullptr;

// Records every message, but passes only non-debug ones on to the previous handler. The debug
// category that the fixture switches on therefore fills `g_lines` without flooding the test
// output.
void collectLine(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    g_lines.append(text);
    if (g_previousHandler && type != QtDebugMsg)
        g_previousHandler(type, context, text);
}

// A complete successful sign-in answer for the given step. Tests assert its values later: org code
// "ACME01", org id "77", token "tok" and the developer flag.
ordered_json signInReply(const char* step)
{
    return ordered_json{{"success", true},       {"step", step},          {"org_code", "ACME01"},
                        {"org_name", "Acme"},    {"role", "create"},      {"member_id", "m-1"},
                        {"member_name", "Sam"},  {"org_id", "77"},        {"org_key", "key-77"},
                        {"session_token", "tok"}, {"recovery_email", "r@acme.test"}, {"phone", "+100"},
                        {"is_developer", true},  {"can_view_account", true}};
}

// One entry of an account list, in the shape `loginWithChosenAccount` takes. `orgId` becomes the
// channel suffix: "9" gives "org_members_9" and "org_notifications_9". Recovery email and phone
// are null.
ordered_json accountEntry(const char* code, const char* orgId)
{
    return ordered_json{{"code", code},         {"name", "Beta"},  {"role", "read"},
                        {"member_id", "m-9"},   {"member_name", "Kim"}, {"org_id", orgId},
                        {"org_key", "key-9"},   {"recovery_email", nullptr}, {"phone", nullptr}};
}

// Builds a change on the members table. The realtime test rewrites the table to "notifications"
// for cases meant for the notifications channel.
RealtimeChange change(const char* event, ordered_json newRow, ordered_json oldRow)
{
    RealtimeChange c;
    c.event = QString::fromLatin1(event);
    c.table = QStringLiteral("members");
    c.newRecord = std::move(newRow);
    c.oldRecord = std::move(oldRow);
    return c;
}

// Each test gets a fresh session wired to a scripted HTTP handler and a fake realtime client, with
// log capture switched on.
class SessionTest : public BackendClientTest {
protected:
    // The slot and gate services and the pro cache are reset first, so state left by an earlier
    // test cannot change what this one sees.
    SessionTest()
    {
        AccountSlotService::resetForTesting();
        ProGateService::resetForTesting();
        ProCache::clear();
        // Branch order matters. Slot claims and releases are always answered "ok", before the
        // sign-in answer is consulted. A verify_session request with no `verifyReply` falls
        // through to `signInAnswer` when that is set.
        server.setHandler([this](const Request& r) -> std::optional<Reply> {
            const ordered_json body = r.json();
            // A body that is not a JSON object yields an empty action, so such a request can only
            // match the sign-in and members branches.
            const std::string action = body.is_object() ? body.value("action", "") : "";
            if (r.path == kAuthPath && (action == "claim_slot" || action == "release_slot"))
                return Reply::json({{"status", "ok"}});
            if (r.path == kAuthPath && action == "verify_session" && verifyReply)
                return *verifyReply;
            if (r.path == kAuthPath && signInAnswer)
                return Reply::json(*signInAnswer);
            if (r.path == kMembersPath && memberHandler)
                return memberHandler(r);
            if (r.path == kNotificationsPath && action == "unread_count" && unreadReply)
                return *unreadReply;
            // Any request no branch matches gets no scripted reply.
            return std::nullopt;
        });
        // The device code is set before any sign-in, so every request and channel credential
        // carries `kDevice`.
        session.useDeviceCode(kDevice);
        g_lines.clear();
        // Installed after the clear. The filter rule that follows turns on the backend client's
        // debug lines, so they reach `collectLine`.
        g_previousHandler = qInstallMessageHandler(collectLine);
        QLoggingCategory::setFilterRules(QStringLiteral("lumora.backend.client.debug=true"));
    }
    // Undoes the constructor's setup: filter rules, message handler and service state.
    ~SessionTest() override
    {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(g_previousHandler);
        AccountSlotService::resetForTesting();
        ProGateService::resetForTesting();
    }

    // Installs every callback; each records its name in `calls`.
    void recordCallbacks()
    {
        session.onRoleChanged = [this] { calls << QStringLiteral("roleChanged"); };
        session.onKickedOut = [this] { calls << QStringLiteral("kickedOut:") + session.orgCode().value_or("-"); };
        session.onSessionInvalidated = [this] {
            calls << QStringLiteral("invalidated:") + session.orgCode().value_or("-");
        };
        session.onSlotBusy = [this] { calls << QStringLiteral("slotBusy"); };
        session.onMembersChanged = [this] { calls << QStringLiteral("membersChanged"); };
        session.onBalanceAdded = [this] { calls << QStringLiteral("balanceAdded"); };
        session.onNewNotification = [this](const QString& type) { calls << QStringLiteral("notification:") + type; };
    }

    // Claims and releases in request order, each as "action:identifier", for example
    // "claim_slot:ACME01". Other actions on the same path are skipped.
    QStringList slotActions() const
    {
        QStringList out;
        for (const Request& r : server.requestsTo(kAuthPath)) {
            const std::string action = r.json().value("action", "");
            if (action == "claim_slot" || action == "release_slot")
                out << QString::fromStdString(action) + QLatin1Char(':')
                        + QString::fromStdString(r.json().value("identifier", ""));
        }
        return out;
    }

    // Signs in synchronously as org "BETA02" (org id "9", role "read", no token) with no backend
    // answer needed. Callbacks are installed only afterwards.
    void signInAsMember()
    {
        session.loginWithChosenAccount(accountEntry("BETA02", "9"));
        recordCallbacks();
    }
    // A "created" answer to `createOrg` gives an owner session holding token "tok". The ASSERT
    // inside this helper returns from the helper only, not from the calling test.
    void signInAsOwner()
    {
        signInAnswer = signInReply("created");
        waitForTask(session.createOrg(QStringLiteral("Acme"), QStringLiteral("pw")));
        ASSERT_EQ(session.step(), AccountAuthStep::loggedIn);
        recordCallbacks();
    }
    // Every later members request gets a copy of the same reply.
    void answerMembers(const Reply& reply)
    {
        memberHandler = [reply](const Request&) { return reply; };
    }
    // Exact match against a whole logged line, not a substring search.
    bool lineLogged(const QString& text) const
    {
        return std::any_of(g_lines.cbegin(), g_lines.cend(), [&](const QString& l) { return l == text; });
    }

    // The scripted answers: while one is empty, the handler skips its branch.
    std::optional<ordered_json> signInAnswer;
    std::optional<Reply> verifyReply;
    std::optional<Reply> unreadReply;
    std::function<Reply(const Request&)> memberHandler;
    QStringList calls;
    // Points at the most recent fake created by the factory, which constructs it with the parent
    // the session hands over.
    FakeRealtimeClient* realtime = nullptr;
    // Declared before `session`, so the override is in place when the session is built and is
    // undone only after the session is destroyed, since members are destroyed in reverse order.
    ScopedOverride<std::function<RealtimeClient*(QObject*)>> factory{
        SmartAccountProvider::realtimeFactory, [this](QObject* parent) -> RealtimeClient* {
            realtime = new FakeRealtimeClient(parent);
            return realtime;
        }};
    SmartAccountProvider session;
};

// ---- The sign-in answers ------------------------------------------------------

struct AnswerCase {
    const char* name;
    ordered_json reply;
    AccountAuthStep step;
    std::optional<QString> error;
    bool owner; // the session holds a token
    // Whether the session holds a members channel, respectively a notifications channel, once the
    // answer is handled.
    bool membersChannel;
    bool notificationsChannel;
};

// Makes gtest print a failing case by its name instead of its bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class SignInAnswer : public SessionTest, public ::testing::WithParamInterface<AnswerCase> { };

// Every case signs in through `loginAsAdmin`, so only the scripted answer decides the resulting
// step, flags and channels.
TEST_P(SignInAnswer, SetsTheStepAndStartsWhatASessionNeeds)
{
    const AnswerCase& c = GetParam();
    signInAnswer = c.reply;
    QSignalSpy notified(&session, &SmartAccountProvider::changed);
    waitForTask(session.loginAsAdmin(QStringLiteral("ACME01"), QStringLiteral("pw")));

    EXPECT_EQ(session.step(), c.step);
    EXPECT_EQ(session.error(), c.error);
    EXPECT_EQ(session.isAdminSession(), c.owner);
    EXPECT_EQ(session.membersChannel() != nullptr, c.membersChannel);
    EXPECT_EQ(session.notificationsChannel() != nullptr, c.notificationsChannel);
    // At least two change notifications: one on entering loading, one on handling the answer.
    EXPECT_GE(notified.size(), 2); // loading, then the answer
    const bool signedIn = c.step == AccountAuthStep::loggedIn;
    // Polling runs exactly when the answer signed the session in.
    EXPECT_EQ(session.isPolling(), signedIn);
    if (signedIn) {
        EXPECT_EQ(session.orgCode(), QStringLiteral("ACME01"));
        EXPECT_EQ(session.orgId(), QStringLiteral("77"));
        EXPECT_TRUE(session.isDeveloper());
        // The slot claim is sent asynchronously, so the test waits until exactly one claim for
        // "ACME01" has been seen.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (slotActions()) == (QStringList{QStringLiteral("claim_slot:ACME01")}); }, kEventWaitMs));
        // The stored session is also written asynchronously, hence the wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Preferences::instance().getString(SmartAccountProvider::kSessionKey).has_value(); }, kEventWaitMs));
    } else {
        // A step that does not sign in claims no slot and stores no session.
        EXPECT_TRUE(slotActions().isEmpty());
        EXPECT_FALSE(Preferences::instance().getString(SmartAccountProvider::kSessionKey).has_value());
    }
}

// The name lambda turns each case's `name` into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Steps, SignInAnswer,
    ::testing::Values(
        // A device sign-in is a member session even when the answer carries a token.
        AnswerCase{"DirectLogin", signInReply("direct_login"), AccountAuthStep::loggedIn, std::nullopt, false, true,
                   true},
        AnswerCase{"Created", signInReply("created"), AccountAuthStep::loggedIn, std::nullopt, true, true, true},
        // The owner's sign-in opens no members channel.
        AnswerCase{"AdminLogin", signInReply("admin_login"), AccountAuthStep::loggedIn, std::nullopt, true, false,
                   true},
        AnswerCase{"MultiAccount",
                   {{"step", "multi_account"}, {"accounts", ordered_json::array({accountEntry("A", "1")})}},
                   AccountAuthStep::multiAccount, std::nullopt, false, false, false},
        AnswerCase{"NoAccounts", {{"step", "no_accounts"}}, AccountAuthStep::idle, std::nullopt, false, false, false},
        AnswerCase{"NeedPassword", {{"step", "need_password"}}, AccountAuthStep::needPassword, std::nullopt, false,
                   false, false},
        AnswerCase{"WrongPassword", {{"step", "wrong_password"}}, AccountAuthStep::needPassword,
                   QStringLiteral("wrong_password"), false, false, false},
        AnswerCase{"Error", {{"step", "error"}, {"message", "rate_limited"}}, AccountAuthStep::error,
                   QStringLiteral("rate_limited"), false, false, false},
        // A step this client does not know must not leave the forms disabled at loading.
        AnswerCase{"UnknownStep", {{"step", "two_factor"}, {"message", "later"}}, AccountAuthStep::error,
                   QStringLiteral("later"), false, false, false}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST_F(SessionTest, AdminLoginGrantsTheAccountViewWhateverTheMemberFlagSays)
{
    // The member flag is forced to false to show that an owner's sign-in still grants the account
    // view.
    ordered_json reply = signInReply("admin_login");
    reply["can_view_account"] = false;
    signInAnswer = reply;
    waitForTask(session.loginAsAdmin(QStringLiteral("ACME01"), QStringLiteral("pw")));
    EXPECT_FALSE(session.memberCanViewAccount());
    EXPECT_TRUE(session.canViewAccount());
}

TEST_F(SessionTest, ChosenAccountOpensAMemberSessionAndForgetsTheList)
{
    // Two accounts. The one chosen later is index 1, "B2" with org id "2", which gives the channel
    // names checked below.
    signInAnswer = ordered_json{{"step", "multi_account"},
                                {"accounts", ordered_json::array({accountEntry("A1", "1"), accountEntry("B2", "2")})}};
    waitForTask(session.checkDeviceAccounts());
    ASSERT_EQ(session.step(), AccountAuthStep::multiAccount);
    ASSERT_EQ(session.accounts()->size(), 2);

    session.loginWithChosenAccount(session.accounts()->at(1));
    EXPECT_EQ(session.step(), AccountAuthStep::loggedIn);
    EXPECT_EQ(session.orgCode(), QStringLiteral("B2"));
    EXPECT_EQ(session.role(), QStringLiteral("read"));
    EXPECT_FALSE(session.accounts().has_value());
    EXPECT_FALSE(session.isAdminSession());
    EXPECT_FALSE(session.canViewAccount()); // until the first poll answer
    // The member session joins both channels on sign-in, named after org id "2".
    EXPECT_EQ(realtime->log, (QStringList{"join:org_members_2", "join:org_notifications_2"}));
}

TEST_F(SessionTest, RolesOutsideTheFourGrantNothing)
{
    // The flags each role must give. Only "read", "create", "both" and "admin" grant anything, and
    // "owner" grants nothing.
    struct RoleCase {
        const char* role;
        bool admin, create, read;
    };
    const RoleCase cases[] = {{"read", false, false, true},
                              {"create", false, true, false},
                              {"both", false, true, true},
                              {"admin", true, true, true},
                              {"owner", false, false, false}};
    for (const RoleCase& c : cases) {
        ordered_json entry = accountEntry("A1", "1");
        entry["role"] = c.role;
        // The same session signs in again for each case without a logout in between.
        session.loginWithChosenAccount(entry);
        EXPECT_EQ(session.isAdmin(), c.admin) << c.role;
        EXPECT_EQ(session.canCreate(), c.create) << c.role;
        EXPECT_EQ(session.canRead(), c.read) << c.role;
    }
}

TEST_F(SessionTest, BusySlotNamesTheOtherHolderBeforeTheCallback)
{
    signInAsMember();
    QString seen;
    // The callback reads the holder's name, so it proves the name is stored before the callback
    // runs.
    session.onSlotBusy = [this, &seen] { seen = session.slotHolderName(); };
    // Replaces the whole handler: every request, the slot claim included, now gets "slot_busy"
    // with the other holder's name.
    server.setHandler([](const Request&) -> std::optional<Reply> {
        return Reply::json({{"status", "slot_busy"}, {"other_name", "Windows"}});
    });
    waitForTask(session.claimAccountSlot());
    EXPECT_EQ(seen, QStringLiteral("Windows"));
}

// ---- Sign-out -------------------------------------------------------------------

TEST_F(SessionTest, LogoutStopsEverythingFirstAndKeepsTheDeviceAndKey)
{
    signInAsMember();
    // A cached value that must already be gone when `changed` fires.
    ProCache::put(QStringLiteral("wallet"), 5);
    // Waits for the stored session so that its later removal is not confused with a write still
    // pending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Preferences::instance().getString(SmartAccountProvider::kSessionKey).has_value(); }, kEventWaitMs));
    // Drops the join entries, so the order captured below holds only leaves.
    realtime->log.clear();
    QStringList order;
    // Snapshots the realtime log at the moment `changed` is emitted. Both channels must already be
    // left, polling stopped and the cache cleared before anyone is notified.
    QObject::connect(&session, &SmartAccountProvider::changed, [&] {
        order = realtime->log;
        order << QStringLiteral("changed");
        EXPECT_FALSE(session.isPolling());
        EXPECT_FALSE(ProCache::get<int>(QStringLiteral("wallet")).has_value());
    });

    session.logout();
    EXPECT_EQ(order, (QStringList{"leave:org_members_9", "leave:org_notifications_9", "changed"}));
    EXPECT_EQ(session.step(), AccountAuthStep::idle);
    // Every organisation field is cleared.
    EXPECT_FALSE(session.orgCode() || session.orgName() || session.role() || session.memberId()
                 || session.memberName() || session.orgId() || session.sessionToken() || session.recoveryEmail()
                 || session.phone());
    EXPECT_FALSE(session.memberCanViewAccount());
    // The callbacks are cleared too, so a later sign-in needs `recordCallbacks` again.
    EXPECT_FALSE(session.onRoleChanged || session.onKickedOut || session.onSessionInvalidated || session.onSlotBusy
                 || session.onMembersChanged || session.onBalanceAdded || session.onNewNotification);
    // The device code and the org key outlive the sign-out.
    EXPECT_EQ(session.deviceCode(), kDevice);
    EXPECT_EQ(session.orgKey(), QStringLiteral("key-9"));
    // Exactly one claim from the sign-in and one release from the sign-out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (slotActions()) == ((QStringList{"claim_slot:BETA02", "release_slot:BETA02"})); }, kEventWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Preferences::instance().getString(SmartAccountProvider::kSessionKey).has_value(); }, kEventWaitMs));

    // Signed out already: no organisation, so no release; a phone change then
    // removes the stored session instead of writing one.
    session.logout();
    session.updatePhone(QStringLiteral("+200"));
    // The second logout sent no release: the list is unchanged.
    EXPECT_EQ(slotActions(), (QStringList{"claim_slot:BETA02", "release_slot:BETA02"}));
    EXPECT_FALSE(Preferences::instance().getString(SmartAccountProvider::kSessionKey).has_value());
}

// An owner's sign-out ends the session on the server too: the token goes in a
// "sign_out" request that nothing waits for. A member session holds no token.
TEST_F(SessionTest, OwnerLogoutAsksTheServerToEndItsSession)
{
    // Every "sign_out" request body sent so far, in order.
    const auto signOuts = [this] {
        QList<ordered_json> out;
        for (const Request& r : server.requestsTo(kAuthPath))
            if (r.json().value("action", "") == "sign_out")
                out << r.json();
        return out;
    };
    signInAsOwner();
    session.logout();
    // The step is idle right after the call, before the sign-out request has been sent or
    // answered.
    EXPECT_EQ(session.step(), AccountAuthStep::idle) << "signed out at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return signOuts().size() == 1; }, kEventWaitMs));
    const ordered_json sent = signOuts().at(0);
    EXPECT_EQ(sent.value("identifier", ""), "ACME01");
    EXPECT_EQ(sent.value("device_code", ""), kDevice.toStdString());
    EXPECT_EQ(sent.value("session_token", ""), "tok");

    // A member session after the owner's. Waiting for its release proves its logout has sent its
    // requests, so the count of one shows it sent no sign-out.
    signInAsMember();
    session.logout();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return slotActions().contains(QStringLiteral("release_slot:BETA02")); }, kEventWaitMs));
    EXPECT_EQ(signOuts().size(), 1);
}

// Each channel's join names the session: the organisation and device codes,
// and the owner token in an owner session only.
TEST_F(SessionTest, ChannelsJoinWithTheSessionsCredential)
{
    signInAsOwner();
    // Both channels of the owner session must exist and carry org code, device code and token.
    for (RealtimeChannel* channel : {session.membersChannel(), session.notificationsChannel()}) {
        ASSERT_TRUE(channel);
        EXPECT_EQ(channel->credential().orgCode, QStringLiteral("ACME01"));
        EXPECT_EQ(channel->credential().deviceCode, kDevice);
        EXPECT_EQ(channel->credential().sessionToken, QStringLiteral("tok"));
    }
    // Signs out between the two sessions, so the member's channels are fresh ones.
    session.logout();
    signInAsMember();
    for (RealtimeChannel* channel : {session.membersChannel(), session.notificationsChannel()}) {
        ASSERT_TRUE(channel);
        EXPECT_EQ(channel->credential().orgCode, QStringLiteral("BETA02"));
        EXPECT_EQ(channel->credential().deviceCode, kDevice);
        EXPECT_FALSE(channel->credential().sessionToken.has_value());
    }
}

// ---- The status poll ------------------------------------------------------------

struct PollCase {
    const char* name;
    bool owner;
    Reply reply;
    // Whether the session is still signed in after one poll; polling must be running exactly then.
    bool stillSignedIn;
    // Expected callback entries. "{org}" stands for the org code read before the poll.
    QStringList calls;
    // Value of the failure counter after this single poll.
    int failures;
    QString line; // a diagnostic line that must be written (empty: none checked)
};

void PrintTo(const PollCase& c, std::ostream* os) { *os << c.name; }

class PollVerdict : public SessionTest, public ::testing::WithParamInterface<PollCase> { };

// An owner session polls through verify_session on the auth path; a member session polls the
// members path. Each case scripts only the path its session uses.
TEST_P(PollVerdict, ActsOnTheAnswerInOrder)
{
    const PollCase& c = GetParam();
    if (c.owner) {
        signInAsOwner();
        verifyReply = c.reply;
    } else {
        signInAsMember();
        answerMembers(c.reply);
    }
    // Read before the poll because an ending session clears its org code.
    const QString org = session.orgCode().value_or(QString());
    waitForTask(session.pollNow());

    EXPECT_EQ(session.step() == AccountAuthStep::loggedIn, c.stillSignedIn);
    QStringList expected;
    // For a member session "invalidated:{org}" becomes "invalidated:BETA02".
    for (const QString& call : c.calls)
        expected << QString(call).replace(QStringLiteral("{org}"), org);
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(session.pollFailures(), c.failures);
    EXPECT_EQ(session.isPolling(), c.stillSignedIn);
    if (!c.line.isEmpty()) {
        EXPECT_TRUE(lineLogged(c.line)) << g_lines.join(QLatin1Char('\n')).toStdString();
    }
}

// A successful answer whose member row is this device's, with role "read" as in `accountEntry`, so
// an unchanged row counts as the same role. Keys in `extra` replace or add fields; "slot_kicked"
// stays false.
ordered_json memberRow(ordered_json extra)
{
    ordered_json member{{"id", "m-9"}, {"device_code", "dev-self-0123456789"}, {"name", "Kim"}, {"role", "read"},
                        {"can_view_account", false}};
    for (auto& [k, v] : extra.items())
        member[k] = v;
    return ordered_json{{"success", true}, {"member", member}, {"slot_kicked", false}};
}

// A non-JSON member answer and a row whose role is a number each count one failure. A non-JSON
// owner answer leaves the counter at 0 and keeps the session.
INSTANTIATE_TEST_SUITE_P(
    Answers, PollVerdict,
    ::testing::Values(
        // A closed section ends the session even inside a successful answer.
        PollCase{"ProClosedWithSuccess", false, Reply::json({{"success", true}, {"pro_closed", true}}), false,
                 {"invalidated:{org}"}, 0, {}},
        PollCase{"SlotKicked", false,
                 Reply::json(ordered_json{{"success", true},
                                          {"member", {{"role", "read"}, {"device_code", "x"}}},
                                          {"slot_kicked", true}}),
                 false, {"invalidated:{org}"}, 0, {}},
        PollCase{"NoAnswer", false, Reply::text("not json"), true, {}, 1, "Poll: network error (1/3)"},
        PollCase{"EmptyAnswer", false, Reply::json({{"success", false}, {"message", "x"}}), true, {}, 1,
                 "Poll: empty response (1/3)"},
        PollCase{"Deleted", false, Reply::json({{"success", true}, {"member", nullptr}}), false,
                 {"kickedOut:{org}"}, 0, "Poll: confirmed deleted → kicked out"},
        PollCase{"RoleChanged", false, Reply::json(memberRow({{"role", "admin"}})), true, {"roleChanged"}, 0,
                 "Poll: role changed read → admin"},
        PollCase{"SameRole", false, Reply::json(memberRow({})), true, {}, 0, {}},
        PollCase{"NumericRole", false, Reply::json(memberRow({{"role", 5}})), true, {}, 1,
                 "Poll exception (1/3): role is not a text"},
        PollCase{"OwnerInvalid", true, Reply::json({{"valid", false}, {"message", "invalid_session"}}), false,
                 {"invalidated:{org}"}, 0, "Poll: admin session invalidated → forcing relogin"},
        PollCase{"OwnerProClosed", true, Reply::json({{"valid", true}, {"message", "pro_closed"}}), false,
                 {"invalidated:{org}"}, 0, {}},
        PollCase{"OwnerValid", true, Reply::json({{"valid", true}}), true, {}, 0, {}},
        PollCase{"OwnerNoAnswer", true, Reply::text("<html>"), true, {}, 0, {}}),
    [](const ::testing::TestParamInfo<PollCase>& info) { return std::string(info.param.name); });

// The backend's reason for an ended owner session reaches the screen's
// callback, which reads it before the sign-out clears it; each reason has its
// notice, and a slot taken elsewhere keeps the one it always had.
TEST_F(SessionTest, AnEndedOwnerSessionSaysWhyToItsCallback)
{
    // Each backend reason and the notice key it must map to. "slot_taken" and the empty entry,
    // which sends no reason field at all, both map to the generic key.
    const std::pair<const char*, const char*> cases[] = {
        {"password_changed", "sessionEndedPasswordChanged"}, {"password_reset", "sessionEndedPasswordReset"},
        {"member_removed", "sessionEndedMemberRemoved"},     {"rights_changed", "sessionEndedRightsChanged"},
        {"signed_out", "sessionEndedSignedOut"},             {"slot_taken", "sessionInvalidated"},
        {"admin_seated", "sessionEndedAdminSeated"},
        {"", "sessionInvalidated"},
    };
    for (const auto& [reason, key] : cases) {
        SCOPED_TRACE(reason);
        // Each round signs in anew, because the previous round ended its session.
        signInAsOwner();
        ordered_json reply{{"valid", false}, {"message", "invalid_session"}};
        if (*reason)
            reply["reason"] = reason;
        verifyReply = Reply::json(reply);
        std::optional<QString> seen;
        // Replaces the recording callback; it reads `endReason` at the moment it is called.
        session.onSessionInvalidated = [&] { seen = session.endReason(); };
        waitForTask(session.pollNow());
        EXPECT_EQ(session.step(), AccountAuthStep::idle);
        ASSERT_TRUE(seen);
        EXPECT_EQ(*seen, QString::fromLatin1(reason));
        EXPECT_STREQ(SmartAccountProvider::endNoticeKey(*seen), key);
        // After the callback the reason is cleared along with the session.
        EXPECT_TRUE(session.endReason().isEmpty()) << "it ends with the session";
    }
    // A member's slot taken by another device says so too.
    signInAsMember();
    // A member poll answered with "slot_kicked" ends the session with reason "slot_taken".
    answerMembers(Reply::json(ordered_json{
        {"success", true}, {"member", {{"role", "read"}, {"device_code", "x"}}}, {"slot_kicked", true}}));
    QString seen;
    session.onSessionInvalidated = [&] { seen = session.endReason(); };
    waitForTask(session.pollNow());
    EXPECT_EQ(seen, QStringLiteral("slot_taken"));
}

TEST_F(SessionTest, ClosedSectionSeenByThePollClosesItHere)
{
    signInAsMember();
    // A "pro_closed" flag in a member poll answer closes the pro gate in this process.
    answerMembers(Reply::json({{"pro_closed", true}}));
    waitForTask(session.pollNow());
    EXPECT_FALSE(ProGateService::isOpen());
}

TEST_F(SessionTest, ViewRightFollowsThePollAndNotifies)
{
    signInAsMember();
    answerMembers(Reply::json(memberRow({{"can_view_account", true}})));
    // Created after sign-in, so only the poll's notifications are counted: exactly one, for the
    // changed view right, with no callback run.
    QSignalSpy notified(&session, &SmartAccountProvider::changed);
    waitForTask(session.pollNow());
    EXPECT_TRUE(session.canViewAccount());
    EXPECT_EQ(notified.size(), 1);
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(SessionTest, FailedPollsOnlyCountAndTheSessionStaysOpen)
{
    signInAsMember();
    answerMembers(Reply::text("down"));
    // Five failed polls in a row. The counter passes the 3 shown in its log line ("5/3") and the
    // session still stays signed in.
    for (int i = 0; i < 5; ++i)
        waitForTask(session.pollNow());
    EXPECT_TRUE(lineLogged(QStringLiteral("Poll: network error (5/3)")));
    EXPECT_EQ(session.step(), AccountAuthStep::loggedIn);
    EXPECT_TRUE(calls.isEmpty());

    // One good answer resets the counter to 0.
    answerMembers(Reply::json(memberRow({})));
    waitForTask(session.pollNow());
    EXPECT_EQ(session.pollFailures(), 0);
}

TEST_F(SessionTest, AnAnswerForAnEndedSessionIsDropped)
{
    signInAsMember();
    // While the poll of the first session waits for its answer, that session
    // ends and another begins; the answer, a removal, must not end the new one.
    memberHandler = [this](const Request&) {
        session.logout();
        session.loginWithChosenAccount(accountEntry("GAMMA3", "3"));
        recordCallbacks();
        return Reply::json({{"success", true}, {"member", nullptr}});
    };
    waitForTask(session.pollNow());
    EXPECT_EQ(session.step(), AccountAuthStep::loggedIn);
    EXPECT_EQ(session.orgCode(), QStringLiteral("GAMMA3"));
    // The new session keeps running and no callback sees the stale removal.
    EXPECT_TRUE(calls.isEmpty());
}

// ---- Realtime handlers -----------------------------------------------------------

struct ChangeCase {
    const char* name;
    bool owner;
    bool notification; // the notifications channel, else the members channel
    RealtimeChange change;
    QStringList calls;
    bool stillSignedIn;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class RealtimeEvent : public SessionTest, public ::testing::WithParamInterface<ChangeCase> { };

// Signs in, then pushes the case's change into the channel that matches the session.
TEST_P(RealtimeEvent, ReachesTheRightCallback)
{
    const ChangeCase& c = GetParam();
    if (c.owner)
        signInAsOwner();
    else
        signInAsMember();
    // The channel name comes from the org id: the member session's "9" gives "org_members_9", the
    // owner's "77" gives "org_members_77".
    const QString org = session.orgId().value_or(QString());
    const QString name = (c.notification ? QStringLiteral("org_notifications_") : QStringLiteral("org_members_")) + org;
    RealtimeChange pushed = c.change;
    // Notification cases are rewritten to the notifications table.
    if (c.notification)
        pushed.table = QStringLiteral("notifications");
    // The push must succeed for the channel name built above.
    ASSERT_TRUE(realtime->push(name, pushed));
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(session.step() == AccountAuthStep::loggedIn, c.stillSignedIn);
}

// `kOwnRow` carries `kDevice`; `kOtherRow` differs only in its device code. Their "account_id"
// equals the member session's org id "9".
const ordered_json kOwnRow{{"device_code", "dev-self-0123456789"}, {"role", "read"}, {"account_id", "9"}};
const ordered_json kOtherRow{{"device_code", "dev-other-1"}, {"role", "read"}, {"account_id", "9"}};

ordered_json withRole(ordered_json row, const char* role)
{
    row["role"] = role;
    return row;
}

// A delete with no old row calls nothing, while a delete carrying only an id counts as another
// member's change. Balance-added, deleted and deducted notifications call `balanceAdded` before
// the notification callback; a scan calls only the latter. A notification for another device calls
// nothing, and one with no type passes an empty type.
INSTANTIATE_TEST_SUITE_P(
    Changes, RealtimeEvent,
    ::testing::Values(
        ChangeCase{"OwnRowRemoved", false, false, change("DELETE", {}, kOwnRow), {"kickedOut:BETA02"}, false},
        ChangeCase{"OwnRoleChanged", false, false, change("UPDATE", withRole(kOwnRow, "both"), kOwnRow),
                   {"roleChanged"}, true},
        // The own row updated without a new role calls nothing, not even the members callback.
        ChangeCase{"OwnRowSameRole", false, false, change("UPDATE", kOwnRow, kOwnRow), {}, true},
        ChangeCase{"OtherRowUpdated", false, false, change("UPDATE", kOtherRow, kOtherRow), {"membersChanged"}, true},
        ChangeCase{"Inserted", false, false, change("INSERT", kOtherRow, {}), {"membersChanged"}, true},
        ChangeCase{"DeleteWithoutOldRow", false, false, change("DELETE", {}, {}), {}, true},
        ChangeCase{"DeleteOfKeyColumnsOnly", false, false, change("DELETE", {}, {{"id", "m-4"}}), {"membersChanged"},
                   true},
        // An owner session ignores its own device's member row.
        ChangeCase{"OwnerOwnRowRemoved", true, false,
                   change("DELETE", {}, {{"device_code", "dev-self-0123456789"}, {"role", "admin"}}), {}, true},
        ChangeCase{"OwnerOwnRowUpdated", true, false,
                   change("UPDATE", {{"device_code", "dev-self-0123456789"}, {"role", "read"}}, {}), {}, true},
        ChangeCase{"NotificationForEveryDevice", false, true, change("INSERT", {{"type", "balance_added"}}, {}),
                   {"balanceAdded", "notification:balance_added"}, true},
        // A deletion gives the code's scans back to the wallet: its notification reloads an open wallet too.
        ChangeCase{"NotificationForThisDevice", false, true,
                   change("INSERT", {{"type", "qr_deleted"}, {"device_code", "dev-self-0123456789"}}, {}),
                   {"balanceAdded", "notification:qr_deleted"}, true},
        ChangeCase{"ScanNotification", false, true, change("INSERT", {{"type", "qr_scanned"}}, {}),
                   {"notification:qr_scanned"}, true},
        ChangeCase{"DeductionNotification", false, true, change("INSERT", {{"type", "balance_deducted"}}, {}),
                   {"balanceAdded", "notification:balance_deducted"}, true},
        ChangeCase{"NotificationForAnotherDevice", false, true,
                   change("INSERT", {{"type", "qr_deleted"}, {"device_code", "dev-other-1"}}, {}), {}, true},
        ChangeCase{"NotificationWithoutType", false, true, change("INSERT", {{"id", "n1"}}, {}), {"notification:"},
                   true}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

TEST_F(SessionTest, RealtimeLinesShowOnlyTheStartOfADeviceCode)
{
    signInAsMember();
    // The pushed row's device code "dev-other-1" must appear in the log only as its first eight
    // characters followed by an ellipsis.
    realtime->push(QStringLiteral("org_members_9"), change("INSERT", kOtherRow, {}));
    const QString all = g_lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("dev-othe…"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("dev-other-1"))) << all.toStdString();
}

// ---- Realtime drops ---------------------------------------------------------------

// The client's socket dropped and came back: once both channels are joined
// again, and only then, the session fetches what it may have missed; a join
// with no drop before it asks nothing.
TEST_F(SessionTest, ChannelsJoinedAgainFetchWhatWasMissed)
{
    signInAsMember();
    // Scripts a same-role member answer and an unread count of 4 for the catch-up that follows.
    answerMembers(Reply::json(memberRow({})));
    unreadReply = Reply::json({{"success", true}, {"count", 4}});
    QSignalSpy counted(&session, &SmartAccountProvider::unreadCountRead);
    // Counts the requests sent to the members path: no status poll has been sent since sign-in.
    const auto statusPolls = [this] { return server.requestsTo(kMembersPath).size(); };
    ASSERT_EQ(statusPolls(), 0);

    // Every channel reports closed, as after a dropped socket.
    realtime->reportToAll(RealtimeStatus::closed);
    session.membersChannel()->report(RealtimeStatus::subscribed);
    EXPECT_TRUE(calls.isEmpty()) << "the notifications channel is still down";
    // With both channels back, catch-up runs at once: `membersChanged`, then `balanceAdded`. The
    // unread count (4) and a status poll follow asynchronously.
    session.notificationsChannel()->report(RealtimeStatus::subscribed);
    EXPECT_EQ(calls, (QStringList{"membersChanged", "balanceAdded"}));
    ASSERT_TRUE(counted.wait(kEventWaitMs));
    EXPECT_EQ(counted.at(0).at(0).toLongLong(), 4);
    EXPECT_TRUE(QTest::qWaitFor([&] { return statusPolls() == 1; }, kEventWaitMs)) << "its member row is asked again";
    EXPECT_EQ(session.step(), AccountAuthStep::loggedIn);

    calls.clear();
    // A second subscribed report with no drop before it starts no catch-up.
    session.notificationsChannel()->report(RealtimeStatus::subscribed);
    EXPECT_TRUE(calls.isEmpty());
}

// A channel the server ends (its credential no longer holds) has the session
// ask its status at once, which ends it with the server's reason.
TEST_F(SessionTest, AChannelTheServerEndsEndsTheSessionThroughItsStatus)
{
    signInAsOwner();
    // Scripts an invalid answer with a reason for the verify_session that the channel error
    // triggers.
    verifyReply = Reply::json({{"valid", false}, {"message", "invalid_session"}, {"reason", "password_changed"}});
    QString seen;
    session.onSessionInvalidated = [&] { seen = session.endReason(); };
    // A channel error makes the owner session verify its status at once, without waiting for the
    // next poll interval.
    session.notificationsChannel()->report(RealtimeStatus::channelError, QStringLiteral("unauthorized"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.step() == AccountAuthStep::idle; }, kEventWaitMs));
    EXPECT_EQ(seen, QStringLiteral("password_changed"));
}

// ---- Restore ---------------------------------------------------------------------

TEST_F(SessionTest, StoredOwnerSessionRestoresAndPollsOneIntervalLater)
{
    // A stored session with a token, written first, which `tryRestoreSession` reads back as an
    // owner session for org "ACME01".
    StoredSession stored;
    stored.orgCode = QStringLiteral("ACME01");
    stored.orgName = QStringLiteral("Acme");
    stored.role = QStringLiteral("admin");
    stored.orgId = QStringLiteral("77");
    stored.sessionToken = QStringLiteral("tok");
    waitForTask(StoredSessionStore::write(stored));
    const std::chrono::milliseconds interval(400);
    // Shortens the poll interval to 400 ms for this test only; the override is undone when the
    // test ends.
    ScopedOverride shorter(SmartAccountProvider::pollInterval, interval);
    verifyReply = Reply::json({{"valid", true}});

    QElapsedTimer clock;
    clock.start();
    // The restore reports success and rejoins both channels for org id "77".
    ASSERT_TRUE(waitForTask(session.tryRestoreSession()));
    EXPECT_EQ(session.step(), AccountAuthStep::loggedIn);
    EXPECT_TRUE(session.isAdminSession());
    EXPECT_EQ(realtime->log, (QStringList{"join:org_members_77", "join:org_notifications_77"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return (slotActions()) == (QStringList{QStringLiteral("claim_slot:ACME01")}); }, kEventWaitMs));

    // Counts verify_session requests, the owner's status poll.
    const auto verifications = [this] {
        int n = 0;
        for (const Request& r : server.requestsTo(kAuthPath))
            n += r.json().value("action", "") == "verify_session";
        return n;
    };
    // No verification right after the restore: the first poll waits one interval, with no
    // immediate poll at start.
    EXPECT_EQ(verifications(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return verifications() > 0; }, kEventWaitMs));
    // Coarse timers may fire up to 5 % early.
    EXPECT_GE(clock.elapsed(), interval.count() * 95 / 100);
}

} // namespace

} // namespace lumora_test_unit_orgsession_session_provider_test
