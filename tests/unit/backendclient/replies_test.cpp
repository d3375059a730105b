// How the account, wallet and slot operations read the backend's replies,
// what they give on failures, and the organisation-section switch.
#include <QCoroTask>
#include <QTcpServer>
#include <gtest/gtest.h>

#include "core/preferences.h"
#include "services/backend/account_slot_service.h"
#include "services/backend/pro_gate_service.h"
#include "services/backend/smart_account_service.h"
#include "support/backend_client_test.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"

namespace lumora_test_unit_backendclient_replies_test {

namespace {

using S = SmartAccountService;
using Reply = TestHttpServer::Reply;
// Empty value passed where an operation takes an optional leading text argument.
const std::optional<QString> kNoText;

// Each test starts and ends with the section gate and the slot service reset. A test that closes
// the section or notes a slot holder therefore cannot change what the next test sees.
class Replies : public BackendClientTest {
protected:
    Replies()
    {
        ProGateService::resetForTesting();
        AccountSlotService::resetForTesting();
    }
    ~Replies() override
    {
        ProGateService::resetForTesting();
        AccountSlotService::resetForTesting();
    }

    // answer queues one JSON reply. Each operation call below consumes the reply queued just
    // before it, so enqueues and calls must stay paired in order.
    void answer(const char* body) { server.enqueue(Reply::json(ordered_json::parse(body))); }
    // Queues exact bytes with a chosen content type and status, defaulting to 200, for bodies that
    // are not a JSON object.
    void answerRaw(const QByteArray& body, const QByteArray& type, int status = 200)
    {
        server.enqueue(Reply::text(body, type, status));
    }
    // Points the settings at a closed port: the connection is refused.
    void goOffline()
    {
        // Takes a free local port and closes it again so nothing is listening there.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        // Only baseUrl changes, so every later request in the test goes to that port instead of
        // the test server.
        BackendConfig config = BackendConfig::current();
        config.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
        BackendConfig::setCurrent(config);
    }
};

// A 500 status does not hide an object body. Its message is read as it would be from a normal
// reply, both for success/message operations and for auth.
TEST_F(Replies, AnErrorStatusWithAnObjectIsReadAsANormalFailure)
{
    server.enqueue(Reply::json({{"success", false}, {"message", "wrong_otp"}}, 500));
    const MessageResult r = waitForTask(S::verifyResetOtp(kNoText, "a@b.c", "ORG1", "1"));
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, QStringLiteral("wrong_otp"));

    server.enqueue(Reply::json({{"step", "error"}, {"message", "account_not_found"}}, 500));
    const AuthResult a = waitForTask(S::auth("dev", "X", "X", "pw"));
    EXPECT_EQ(a.step, QStringLiteral("error"));
    EXPECT_EQ(a.message, QStringLiteral("account_not_found"));
}

TEST_F(Replies, UnreadableBodiesGiveEachOperationsFailureValue)
{
    // Three unreadable bodies: a JSON array, an HTML page and an empty body. Each operation then
    // shows its own failure value: a network_error message, noAnswer, an empty optional, an empty
    // list, or an error step whose message starts with FormatException.
    const std::pair<QByteArray, QByteArray> bodies[] = {
        {"[1,2]", "application/json"},
        {"<html><body>502</body></html>", "text/html"},
        {"", "application/json"},
    };
    for (const auto& [body, type] : bodies) {
        SCOPED_TRACE(body.toStdString());
        // Only the reset-code request is answered with status 502. The rest use the default
        // status, so their failure comes from the body alone.
        answerRaw(body, type, 502);
        const MessageResult m = waitForTask(S::sendPasswordResetOtp(kNoText, "a@b.c", "en"));
        EXPECT_FALSE(m.success);
        EXPECT_EQ(m.message, QStringLiteral("network_error"));
        answerRaw(body, type);
        EXPECT_EQ(waitForTask(S::verifyAdminSession("ORG1", "t")), SessionCheck::noAnswer);
        answerRaw(body, type);
        EXPECT_FALSE(waitForTask(S::checkMemberStatus("dev", "ORG1")));
        answerRaw(body, type);
        EXPECT_EQ(waitForTask(S::changePassword("a", "dev", "b", "ORG1")), QStringLiteral("network_error"));
        answerRaw(body, type);
        EXPECT_FALSE(waitForTask(S::updateOrgPhone("dev", "ORG1", "")));
        answerRaw(body, type);
        // The device-account lookup reports the read failure itself in its message rather than a
        // fixed code.
        const AuthResult a = waitForTask(S::checkDeviceAccounts("dev"));
        EXPECT_EQ(a.step, QStringLiteral("error"));
        EXPECT_TRUE(a.message && a.message->startsWith(QStringLiteral("FormatException")))
            << a.message.value_or(QString()).toStdString();
        answerRaw(body, type);
        EXPECT_FALSE(waitForTask(S::getWalletBalance("dev", "ORG1")));
        answerRaw(body, type);
        EXPECT_TRUE(waitForTask(S::getWalletTransactions("dev", "ORG1")).isEmpty());
        answerRaw(body, type);
        // The balance request fails with network_error and has neither success nor a token.
        const TokenResult t = waitForTask(S::createBalanceRequest("dev", "en", "ORG1", 1, 1));
        EXPECT_EQ(t.message, QStringLiteral("network_error"));
        EXPECT_FALSE(t.success || t.token);
    }
}

TEST_F(Replies, NoConnectionIsToldApartFromOtherFailures)
{
    // With the connection refused, sign-in, registration, recovery, reset, balance and purchase
    // requests report no_internet, and the session check gives noAnswer.
    goOffline();
    EXPECT_EQ(waitForTask(S::auth("dev", "X", "X", "pw")).message, QStringLiteral("no_internet"));
    EXPECT_EQ(waitForTask(S::createOrg("dev", "N", "N", "pw")).message, QStringLiteral("no_internet"));
    EXPECT_EQ(waitForTask(S::createRecoveryRequest("dev", "a@b.c", "en", "X")).message, QStringLiteral("no_internet"));
    EXPECT_EQ(waitForTask(S::resetPassword(kNoText, "a", "b", "c", "d")).message, QStringLiteral("no_internet"));
    // The e-mail one-time codes and the password change name no separate code.
    EXPECT_EQ(waitForTask(S::requestEmailOtp("dev", "a", "en", "X")).message, QStringLiteral("network_error"));
    EXPECT_EQ(waitForTask(S::changePassword("a", "dev", "b", "X")), QStringLiteral("network_error"));
    EXPECT_EQ(waitForTask(S::createBalanceRequest("dev", "en", "X", 1, 0)).message, QStringLiteral("no_internet"));
    EXPECT_EQ(waitForTask(S::requestPurchase(kNoText, kNoText, "dev", "X")), QStringLiteral("no_internet"));
    EXPECT_EQ(waitForTask(S::verifyAdminSession("X", "t")), SessionCheck::noAnswer);
    // A claim that cannot be sent counts as granted; the slot id is still noted.
    EXPECT_EQ(waitForTask(AccountSlotService::claim("X", SlotCredential{"dev", {}})), AccountSlotResult::ok);
    // lastSlotId matches the current slot id even though nothing reached a server.
    EXPECT_EQ(AccountSlotService::lastSlotId(), AccountSlotService::slotId());
}

TEST_F(Replies, TheSessionCheckReadsValidExactlyAndClosesTheSectionOnProClosed)
{
    // valid counts only when it is the JSON value true. The string true, false, or a missing key
    // all read as invalid.
    const std::pair<const char*, SessionCheck> cases[] = {
        {R"({"valid":true})", SessionCheck::valid},
        {R"({"valid":"true"})", SessionCheck::invalid},
        {R"({"valid":false,"message":"invalid_session"})", SessionCheck::invalid},
        {R"({})", SessionCheck::invalid},
    };
    for (const auto& [body, outcome] : cases) {
        answer(body);
        EXPECT_EQ(waitForTask(S::verifyAdminSession("ORG1", "t")), outcome) << body;
    }
    // The gate starts open because the fixture reset it.
    EXPECT_TRUE(ProGateService::isOpen());
    // A pro_closed message overrides valid:true and gives invalid. It also closes the gate and
    // stores false under the pro_section_open_v1 preference.
    answer(R"({"valid":true,"message":"pro_closed"})");
    EXPECT_EQ(waitForTask(S::verifyAdminSession("ORG1", "t")), SessionCheck::invalid);
    EXPECT_FALSE(ProGateService::isOpen());
    EXPECT_EQ(Preferences::instance().getBool(QStringLiteral("pro_section_open_v1")), false);
}

TEST_F(Replies, AClosedSectionStopsTheSignInAndTheCheckButNotRegistrationOrTheMemberCheck)
{
    // With the gate closed locally, sign-in returns pro_closed with both flags false, and the
    // session check returns invalid. Neither sends anything, as the zero request count shows.
    ProGateService::setLocal(false);
    const AuthResult a = waitForTask(S::auth("dev", "X", "X", "pw"));
    EXPECT_EQ(a.step, QStringLiteral("error"));
    EXPECT_EQ(a.message, QStringLiteral("pro_closed"));
    EXPECT_FALSE(a.isDeveloper || a.canViewAccount);
    EXPECT_EQ(waitForTask(S::verifyAdminSession("X", "t")), SessionCheck::invalid);
    EXPECT_EQ(server.requestCount(), 0);

    // Registration and the member check still go out. Requests are recorded in order, each naming
    // its action.
    waitForTask(S::createOrg("dev", "N", "N", "pw"));
    waitForTask(S::checkMemberStatus("dev", "X"));
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.requests()[0].json()["action"], "create_org");
    EXPECT_EQ(server.requests()[1].json()["action"], "check_status");
}

TEST_F(Replies, MemberStatusForms)
{
    // Each reply body maps to the JSON the caller receives. A null or absent member means deleted,
    // and a pro_closed reply gives only that flag whatever the member. A failed or string success
    // gives an empty object. A member object is copied with slot_kicked added, false when absent.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"success":true,"member":null})", R"({"deleted":true})"},
        {R"({"success":true})", R"({"deleted":true})"},
        {R"({"success":true,"pro_closed":true,"member":{"role":"read"}})", R"({"pro_closed":true})"},
        {R"({"success":false,"message":"x"})", R"({})"},
        {R"({"success":"true","member":{"role":"read"}})", R"({})"},
        {R"({"success":true,"member":{"role":"both","can_view_account":true}})",
         R"({"role":"both","can_view_account":true,"slot_kicked":false})"},
        {R"({"success":true,"member":{"role":"read"},"slot_kicked":true})", R"({"role":"read","slot_kicked":true})"},
    };
    for (const auto& [body, expected] : cases) {
        answer(body);
        const std::optional<ordered_json> got = waitForTask(S::checkMemberStatus("dev", "ORG1"));
        ASSERT_TRUE(got) << body;
        EXPECT_EQ(got->dump(), expected) << body;
    }
    // A member that is neither an object nor null gives no result at all.
    answer(R"({"success":true,"member":"gone"})");
    EXPECT_FALSE(waitForTask(S::checkMemberStatus("dev", "ORG1")));
    EXPECT_FALSE(ProGateService::isOpen()); // closed by the pro_closed row above
}

TEST_F(Replies, AccountRecordReplies)
{
    // A wrong-kind is_developer turns the whole sign-in into an error whose message names the
    // field, and the session token sent with it is dropped.
    answer(R"({"step":"admin_login","is_developer":"yes","session_token":"t"})");
    const AuthResult dev = waitForTask(S::auth("dev", "X", "X", "pw"));
    EXPECT_EQ(dev.step, QStringLiteral("error"));
    EXPECT_TRUE(dev.message && dev.message->contains(QStringLiteral("is_developer")))
        << dev.message.value_or(QString()).toStdString();
    EXPECT_FALSE(dev.sessionToken);

    // changePassword returns nothing on success and the server's message on failure. It falls back
    // to network_error when the failure has no message.
    answer(R"({"success":false})");
    EXPECT_EQ(waitForTask(S::changePassword("a", "dev", "b", "X")), QStringLiteral("network_error"));
    answer(R"({"success":false,"message":"wrong_current_password"})");
    EXPECT_EQ(waitForTask(S::changePassword("a", "dev", "b", "X")), QStringLiteral("wrong_current_password"));
    answer(R"({"success":true})");
    EXPECT_EQ(waitForTask(S::changePassword("a", "dev", "b", "X")), std::nullopt);

    // The phone and e-mail updates read "step", not "success".
    answer(R"({"success":true})");
    EXPECT_FALSE(waitForTask(S::updateOrgPhone("dev", "X", "1")));
    answer(R"({"step":"success"})");
    EXPECT_TRUE(waitForTask(S::updateOrgPhone("dev", "X", "1")));
    answer(R"({"step":"error","message":"email_already_set"})");
    EXPECT_FALSE(waitForTask(S::updateOrgEmail("dev", "a@b.c", "X")));
    answer(R"({"step":"success"})");
    EXPECT_TRUE(waitForTask(S::updateOrgEmail("dev", "a@b.c", "X")));

    // A recovery request passes the token through. In the e-mail code check, a non-text message is
    // treated as a read failure and gives network_error.
    answer(R"({"success":true,"token":"rqABC"})");
    const TokenResult t = waitForTask(S::createRecoveryRequest("dev", "a", "en", "X"));
    EXPECT_TRUE(t.success);
    EXPECT_EQ(t.token, QStringLiteral("rqABC"));
    answer(R"({"success":true,"message":5})");
    EXPECT_EQ(waitForTask(S::verifyEmailOtp("dev", "a", "X", "1")).message, QStringLiteral("network_error"));
}

TEST_F(Replies, WalletReplies)
{
    // A reply without a wallet object gives no wallet, and so does one with a balance outside the
    // integer range. 12.9 and 3.0 read as 12 and 3.
    answer(R"({"success":true})");
    EXPECT_FALSE(waitForTask(S::getWalletBalance("dev", "X")));
    answer(R"({"success":true,"wallet":{"qr_balance":12.9,"scan_balance":3.0}})");
    const std::optional<WalletModel> w = waitForTask(S::getWalletBalance("dev", "X"));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->qrBalance, 12);
    EXPECT_EQ(w->scanBalance, 3);
    answer(R"({"success":true,"wallet":{"qr_balance":1e300}})");
    EXPECT_FALSE(waitForTask(S::getWalletBalance("dev", "X")));

    // An unknown row type reads as consume, and a missing transactions list gives an empty list.
    answer(R"({"success":true,"transactions":[{"type":"bonus","qr_delta":1},{"type":"odd"}]})");
    const QList<WalletTransactionModel> rows = waitForTask(S::getWalletTransactions("dev", "X"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].type, WalletTxType::bonus);
    EXPECT_EQ(rows[1].type, WalletTxType::consume);
    answer(R"({"success":true})");
    EXPECT_TRUE(waitForTask(S::getWalletTransactions("dev", "X")).isEmpty());
    // One unreadable row empties the list.
    answer(R"({"success":true,"transactions":[{"type":"bonus"},{"created_at":"never"}]})");
    EXPECT_TRUE(waitForTask(S::getWalletTransactions("dev", "X")).isEmpty());

    // A stats object is read with missing totals left at their defaults; stats sent as an array
    // gives no result.
    answer(R"({"success":true,"stats":{"total_consumed":{"qr":4}}})");
    const std::optional<WalletStats> stats = waitForTask(S::getWalletStats("dev", "X"));
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->consumedQr, 4);
    answer(R"({"success":true,"stats":[1]})");
    EXPECT_FALSE(waitForTask(S::getWalletStats("dev", "X")));

    // A null request means no pending purchase; a request with no status counts as pending.
    answer(R"({"success":true,"request":null})");
    EXPECT_FALSE(waitForTask(S::getPendingRequest("dev", "X")));
    answer(R"({"success":true,"request":{"id":"4","qr_amount":5}})");
    const std::optional<PurchaseRequestModel> pending = waitForTask(S::getPendingRequest("dev", "X"));
    ASSERT_TRUE(pending);
    EXPECT_TRUE(pending->isPending());
    EXPECT_EQ(pending->qrAmount, 5);

    // success false gives no settings even when a settings object is sent.
    answer(R"({"success":false,"settings":{}})");
    EXPECT_FALSE(waitForTask(S::getContactSettings("dev", "X")));
    answer(R"({"success":true,"settings":{"direct_request_enabled":true}})");
    const std::optional<ContactSettings> contact = waitForTask(S::getContactSettings("dev", "X"));
    ASSERT_TRUE(contact);
    EXPECT_TRUE(contact->directRequestEnabled);

    // A balance request without a token is a success without a code.
    answer(R"({"success":true})");
    const TokenResult noToken = waitForTask(S::createBalanceRequest("dev", "en", "X", 1, 0));
    EXPECT_TRUE(noToken.success);
    EXPECT_FALSE(noToken.token);
    // A refused balance request keeps both the server's message and the token it sent.
    answer(R"({"success":false,"message":"invalid_amount","token":"t"})");
    const TokenResult refused = waitForTask(S::createBalanceRequest("dev", "en", "X", -1, 0));
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.message, QStringLiteral("invalid_amount"));
    EXPECT_EQ(refused.token, QStringLiteral("t"));
}

TEST_F(Replies, DirectRequestReadsItsOwnFrame)
{
    // requestPurchase returns no text on success and otherwise a code of its own. That is the
    // server's message, error for a 500 with no message, parse_error for a JSON body that is not
    // an object, and network_error for an HTML page.
    const std::tuple<QByteArray, QByteArray, int, std::optional<QString>> cases[] = {
        {R"({"success":true})", "application/json", 200, std::nullopt},
        {R"({"success":false,"message":"direct_request_disabled"})", "application/json", 200,
         QStringLiteral("direct_request_disabled")},
        {R"({"success":false})", "application/json", 500, QStringLiteral("error")},
        {R"([{"success":true}])", "application/json", 200, QStringLiteral("parse_error")},
        {"<html>oops</html>", "text/html", 502, QStringLiteral("network_error")},
    };
    for (const auto& [body, type, status, expected] : cases) {
        answerRaw(body, type, status);
        EXPECT_EQ(waitForTask(S::requestPurchase(kNoText, kNoText, "dev", "X")), expected) << body.toStdString();
    }
}

TEST_F(Replies, SlotClaimsFailOpenAndNoteTheHolder)
{
    // Removing the stored id first makes the first claim create and store a fresh 36-character
    // slot id.
    Preferences::instance().remove(AccountSlotService::kSlotIdKey);
    EXPECT_FALSE(AccountSlotService::lastSlotId());

    // A slot_busy status gives busy and notes the holder's other_name; a later busy reply without
    // one clears the noted name.
    server.enqueue(Reply::json({{"status", "slot_busy"}, {"other_name", "Front desk"}}));
    EXPECT_EQ(waitForTask(AccountSlotService::claim("ORG1", SlotCredential{"dev", {}})), AccountSlotResult::busy);
    EXPECT_EQ(AccountSlotService::lastHolderName(), QStringLiteral("Front desk"));
    const std::optional<QString> stored = Preferences::instance().getString(AccountSlotService::kSlotIdKey);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 36);
    EXPECT_EQ(AccountSlotService::lastSlotId(), stored);

    server.enqueue(Reply::json({{"status", "slot_busy"}}));
    EXPECT_EQ(waitForTask(AccountSlotService::claim("ORG2", SlotCredential{"dev", {}})), AccountSlotResult::busy);
    EXPECT_EQ(AccountSlotService::lastHolderName(), QString());

    // Claims fail open: a busy status under a 500, a non-object body, and a taken_over reply to a
    // claim passing true all give ok.
    server.enqueue(Reply::json({{"status", "slot_busy"}, {"other_name", "X"}}, 500));
    EXPECT_EQ(waitForTask(AccountSlotService::claim("ORG1", SlotCredential{"dev", {}})), AccountSlotResult::ok);
    server.enqueue(Reply::text("[\"slot_busy\"]", "application/json"));
    EXPECT_EQ(waitForTask(AccountSlotService::claim("ORG1", SlotCredential{"dev", {}})), AccountSlotResult::ok);
    server.enqueue(Reply::json({{"status", "taken_over"}}));
    EXPECT_EQ(waitForTask(AccountSlotService::claim("ORG1", SlotCredential{"dev", {}}, true)), AccountSlotResult::ok);
    // release is sent too, so the slot_id check below covers it as well as the claims for both
    // organisations.
    waitForTask(AccountSlotService::release("ORG1", SlotCredential{"dev", {}}));

    // One slot id for every request, whatever the organisation.
    for (const TestHttpServer::Request& r : server.requests())
        EXPECT_EQ(r.json()["slot_id"], json::toStd(*stored));
    // After the ok claims and the release, no holder name remains noted.
    EXPECT_EQ(AccountSlotService::lastHolderName(), QString());
}

TEST_F(Replies, TheSessionCheckGivesNoAnswerWhenItsEightSecondsPass)
{
    // The reply is held for 9000 ms. The check gives up first with noAnswer and does not resend,
    // as the single recorded request shows.
    server.enqueue(Reply::json({{"valid", true}}).delayed(9000));
    EXPECT_EQ(waitForTask(S::verifyAdminSession("ORG1", "t")), SessionCheck::noAnswer);
    EXPECT_EQ(server.requestCount(), 1);
}

} // namespace

} // namespace lumora_test_unit_backendclient_replies_test
