// "account_auth": sign-in verdicts, registration, device sign-in, rate limits,
// the section switch, one-time codes and the outbox, tokens, slots.
#include "identity.h"
#include "org_fixture.h"

namespace {

// Each test runs once for each database driver listed in INSTANTIATE_TEST_SUITE_P at the end.
class Accounts : public OrgTest { };

// serverclock::advance() takes milliseconds, so this is one minute.
constexpr qint64 kMinute = 60 * 1000;

TEST_P(Accounts, OwnerSignInAnswersInVerdictOrder)
{
    const OrgSession org =
        createOrg(QStringLiteral("Acme"), QStringLiteral("creator-device-1"), QStringLiteral("secret-pw"));
    const OrgSession dev =
        createOrg(QStringLiteral("Operators"), QStringLiteral("dev-device-1"), QStringLiteral("dev-pw-1"));
    // Makes the second organisation a developer one; the closed-section rows below depend on that.
    ASSERT_EQ(admin({QStringLiteral("--make-developer"), dev.code}), 0);

    // A lower-cased code from an unknown device still signs in as admin, so codes match regardless
    // of case.
    const Json ok = signIn(org.code.toLower(), QStringLiteral("other-device-22"), QStringLiteral("secret-pw"));
    ASSERT_EQ(verdict(ok), "admin_login") << ok.dump();
    EXPECT_EQ(ok["org_code"], utf8(org.code));
    EXPECT_EQ(ok["role"], "admin");
    EXPECT_TRUE(ok["member_id"].is_null()) << "a new device does not become a member";
    EXPECT_EQ(ok["org_id"], utf8(org.id));
    EXPECT_TRUE(ok["is_developer"].is_boolean());
    EXPECT_EQ(ok["can_view_account"], true);
    // Only the token's length is checked here.
    EXPECT_EQ(ok["session_token"].get<std::string>().size(), 43u);
    // The creator's own device gets a member id, unlike the new device above.
    const Json creator = signIn(org.code, org.device, QStringLiteral("secret-pw"));
    EXPECT_TRUE(creator["member_id"].is_string()) << creator.dump();

    struct Row {
        QString code;
        QString password;
        bool closed;
        std::string expected;
    };
    // The rows run in order, and each one sets the section first. An unknown code answers
    // account_not_found even while the section is closed. A closed section answers pro_closed
    // before any password check. Only after that are a missing password and a wrong one told
    // apart.
    const std::vector<Row> rows{
        {QStringLiteral("NOSUCH00"), QStringLiteral("x"), false, "account_not_found"},
        {QStringLiteral("NOSUCH00"), QStringLiteral("x"), true, "account_not_found"},
        {org.code, QStringLiteral("secret-pw"), true, "pro_closed"},
        // The operators' organisation passes the closed section, and then
        // serves its member devices only: this one is not, which only a
        // right password learns.
        {dev.code, QStringLiteral("dev-pw-1"), true, "not_an_operator_device"},
        {dev.code, QStringLiteral("dev-pw-2"), true, "wrong_password"},
        {org.code, QString(), false, "need_password"},
        {org.code, QStringLiteral("wrong"), false, "wrong_password"},
        {org.code, QStringLiteral("secret-pw"), false, "admin_login"},
    };
    for (const Row& row : rows) {
        // setSection(true) opens the section, so a row marked closed passes false.
        setSection(!row.closed);
        EXPECT_EQ(verdict(signIn(row.code, QStringLiteral("device-row-1234"), row.password)), row.expected)
            << row.code.toStdString() << " closed=" << row.closed;
    }
    // Leaves the section open for the rest of the test.
    setSection(true);

    // The wrong password left a "login_failed" notification with a masked device.
    QSqlQuery& q =
        m_server->store().exec(QStringLiteral("SELECT params FROM notifications WHERE type = 'login_failed'"));
    // The test needs at least one login_failed row and reads the first one returned.
    ASSERT_TRUE(q.next());
    const Json params = parseJson(q.value(0).toString().toUtf8());
    EXPECT_EQ(params["device"], utf8(identity::maskDevice(QStringLiteral("device-row-1234"))));
    EXPECT_EQ(params["count"], 1);
    EXPECT_EQ(params["times"].size(), 1u);
}

TEST_P(Accounts, RegistrationCreditsTheGiftAndRefusesInOrder)
{
    // The gift grants 3 QR codes and 25 scans to each new organisation.
    ASSERT_EQ(admin({QStringLiteral("--set-setting"), QStringLiteral("welcome_gift"),
                     QStringLiteral("{\"qr\":3,\"scans\":25}")}),
              0);
    // The padding around this name is trimmed: the rows below show both " BAKERY " and "bakery"
    // colliding with it.
    const OrgSession org = createOrg(QStringLiteral("  Bakery  "), QStringLiteral("bakery-device"));
    EXPECT_EQ(org.code.size(), 8);
    // Codes are eight upper-case letters or digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z0-9]{8}$")).match(org.code).hasMatch());
    // Packs both balances into one number: 3 × 1000 + 25 = 3025.
    EXPECT_EQ(countRows(QStringLiteral("SELECT qr_balance * 1000 + scan_balance FROM wallets WHERE account_id = ?"),
                        {org.id.toLongLong()}),
              3025);
    EXPECT_EQ(
        countRows(QStringLiteral(
            "SELECT COUNT(*) FROM wallet_transactions WHERE type = 'bonus' AND qr_delta = 3 AND scan_delta = 25")),
        1);
    EXPECT_EQ(
        countRows(QStringLiteral("SELECT COUNT(*) FROM members WHERE role = 'admin' AND device_code = 'bakery-device' "
                                 "AND can_view_account = 1")),
        1);
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM notifications WHERE type = 'balance_added'")), 1);
    // The token returned by registration is valid at once.
    EXPECT_EQ(verdict(verify(org.code, org.token)), "valid");

    struct Row {
        const char* name;
        const char* password;
        bool closed;
        std::string expected;
    };
    // A closed section refuses even a strong password. Duplicate names are found regardless of
    // case and surrounding spaces. "abc" is refused as weak while "abcd" is accepted.
    const std::vector<Row> rows{
        {"Other", "pass1234", true, "pro_closed"},
        {"Other", "abc", false, "weak_password"},
        {"bakery", "pass1234", false, "org_already_exists"},
        {" BAKERY ", "pass1234", false, "org_already_exists"},
        {"Other", "abcd", false, "created"},
    };
    for (const Row& row : rows) {
        setSection(!row.closed);
        const Json reply = auth(Json{{"action", "create_org"},
                                     {"identifier", row.name},
                                     {"device_code", "d-1"},
                                     {"device_name", row.name},
                                     {"password", row.password}});
        EXPECT_EQ(verdict(reply), row.expected) << row.name;
    }
    // An unreadable gift is refused; one stored before writes were checked
    // leaves the default.
    EXPECT_NE(admin({QStringLiteral("--set-setting"), QStringLiteral("welcome_gift"), QStringLiteral("[1]")}), 0);
    // Writing the table directly stores the array that the command refused.
    m_server->store().exec(QStringLiteral("UPDATE app_settings SET value = ? WHERE key = ?"),
                           {QStringLiteral("[1]"), QStringLiteral("welcome_gift")});
    const OrgSession plain = createOrg(QStringLiteral("Plain"), QStringLiteral("plain-device"));
    // Under the same packing, 1010 is 1 QR code and 10 scans: the balance given when the gift
    // cannot be read.
    EXPECT_EQ(countRows(QStringLiteral("SELECT qr_balance * 1000 + scan_balance FROM wallets WHERE account_id = ?"),
                        {plain.id.toLongLong()}),
              1010);
}

TEST_P(Accounts, DeviceSignInListsMembershipsAndHonoursTheSwitch)
{
    const OrgSession zed = createOrg(QStringLiteral("Zed"), QStringLiteral("zed-owner"));
    const OrgSession alpha = createOrg(QStringLiteral("alpha"), QStringLiteral("alpha-owner"));
    // shared-device belongs to both organisations, and single-device only to Zed.
    addMember(zed, QStringLiteral("shared-device"), QStringLiteral("read"));
    addMember(zed, QStringLiteral("single-device"), QStringLiteral("create"), QStringLiteral("Sam"));
    addMember(alpha, QStringLiteral("shared-device"), QStringLiteral("both"));

    const auto deviceSignIn = [&](const char* device) {
        return auth(Json{{"action", "check_device_accounts"}, {"device_code", device}});
    };
    // A device with no memberships answers no_accounts.
    EXPECT_EQ(verdict(deviceSignIn("nobody")), "no_accounts");
    const Json single = deviceSignIn("single-device");
    ASSERT_EQ(verdict(single), "direct_login");
    EXPECT_EQ(single["role"], "create");
    EXPECT_EQ(single["member_name"], "Sam");
    EXPECT_EQ(single["org_id"], utf8(zed.id));
    EXPECT_EQ(single["can_view_account"], false);
    // Device sign-in for a member returns no owner session token.
    EXPECT_FALSE(single.contains("session_token"));
    const Json multi = deviceSignIn("shared-device");
    ASSERT_EQ(verdict(multi), "multi_account") << multi.dump();
    ASSERT_EQ(multi["accounts"].size(), 2u);
    // alpha comes before Zed even though 'Z' precedes 'a' by code point, so the list is sorted
    // ignoring case.
    EXPECT_EQ(multi["accounts"][0]["name"], "alpha");
    EXPECT_EQ(multi["accounts"][1]["name"], "Zed");
    EXPECT_EQ(multi["accounts"][0]["is_developer"], false);

    // Only alpha becomes a developer organisation before the section closes.
    ASSERT_EQ(admin({QStringLiteral("--make-developer"), alpha.code}), 0);
    setSection(false);
    // While closed, single-device's only membership is in Zed, so it is refused. nobody still gets
    // no_accounts rather than pro_closed.
    EXPECT_EQ(verdict(deviceSignIn("single-device")), "pro_closed");
    EXPECT_EQ(verdict(deviceSignIn("nobody")), "no_accounts");
    const Json devOnly = deviceSignIn("shared-device");
    // Only the alpha membership survives the switch, so the shared device now signs straight in to
    // alpha.
    ASSERT_EQ(verdict(devOnly), "direct_login") << "developer memberships stay";
    EXPECT_EQ(devOnly["org_code"], utf8(alpha.code));
}

TEST_P(Accounts, RateLimitsCountInTheDatabaseAndEndWithTheWindow)
{
    const OrgSession org =
        createOrg(QStringLiteral("Limits"), QStringLiteral("limit-owner"), QStringLiteral("right-pw"));
    // Align to the start of a 15-minute window so that the test stays inside one.
    const qint64 nowSecs = serverclock::now().toSecsSinceEpoch();
    // Moves to 1 s past the next 15-minute boundary. With now % 900 = 850, the advance is 50 ×
    // 1000 + 1000 ms, which is 51 s.
    serverclock::advance((900 - nowSecs % 900) * 1000 + 1000);
    // Five wrong passwords from one device are each answered normally.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(verdict(signIn(org.code, QStringLiteral("guesser-device"), QStringLiteral("bad"))), "wrong_password")
            << i;
    // The sixth attempt is refused even with the right password.
    EXPECT_EQ(verdict(signIn(org.code, QStringLiteral("guesser-device"), QStringLiteral("right-pw"))), "rate_limited");
    EXPECT_EQ(verdict(signIn(org.code, QStringLiteral("other-device-x"), QStringLiteral("right-pw"))), "admin_login")
        << "the bucket is per organisation and device";
    // Fifteen minutes later the test is in the next window, and the bucket is empty again.
    serverclock::advance(15 * kMinute);
    EXPECT_EQ(verdict(signIn(org.code, QStringLiteral("guesser-device"), QStringLiteral("right-pw"))), "admin_login");
    // One row stands for the hour's failures.
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM notifications WHERE type = 'login_failed'")), 1);

    // Aligns to half a second past the next minute, so all eleven device checks fall in one
    // one-minute window.
    serverclock::advance((60 - serverclock::now().toSecsSinceEpoch() % 60) * 1000 + 500);
    // Ten device sign-ins within the minute pass; the eleventh is refused until the minute ends.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(verdict(auth(Json{{"action", "check_device_accounts"}, {"device_code", "limit-owner"}})),
                  "direct_login")
            << i;
    EXPECT_EQ(verdict(auth(Json{{"action", "check_device_accounts"}, {"device_code", "limit-owner"}})), "rate_limited");
    serverclock::advance(kMinute);
    EXPECT_EQ(verdict(auth(Json{{"action", "check_device_accounts"}, {"device_code", "limit-owner"}})), "direct_login");
}

TEST_P(Accounts, ResetCodesBanAfterThreeWrongAndExpire)
{
    const OrgSession org =
        createOrg(QStringLiteral("Reset"), QStringLiteral("reset-owner"), QStringLiteral("old-pass"));
    // The address is set in mixed case. The lower-cased form used by send() below still finds the
    // account, and lastCode() takes the address as it was set.
    const Json set = auth(Json{{"action", "update_email"},
                               {"identifier", utf8(org.code)},
                               {"device_code", utf8(org.device)},
                               {"email", "Owner@Example.org"},
                               {"session_token", utf8(org.token)}});
    ASSERT_EQ(verdict(set), "success") << set.dump();
    const auto send = [&](const char* email) {
        return auth(Json{{"action", "forgot_password_send_otp"}, {"email", email}, {"lang", "en"}});
    };
    const auto check = [&](const QString& otp, const char* email = "") {
        return auth(Json{
            {"action", "reset_password_verify"}, {"email", email}, {"org_code", utf8(org.code)}, {"otp", utf8(otp)}});
    };
    // An address that no account has answers not_found.
    EXPECT_EQ(verdict(send("nobody@example.org")), "not_found");
    // Verifying before any code has been sent answers expired.
    EXPECT_EQ(verdict(check(QStringLiteral("123456"))), "expired") << "no code sent yet";
    ASSERT_EQ(verdict(send("owner@example.org")), "success");
    const QString code = lastCode(QStringLiteral("Owner@Example.org"));
    ASSERT_EQ(code.size(), 6);
    // The mail carries the link that opens the program's recovery step with the code.
    EXPECT_TRUE(outbox().back().body.contains(QStringLiteral("lumora://reset/") + code))
        << outbox().back().body.toStdString();
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM otp_codes WHERE code_hash = ?"), {code}), 0)
        << "codes are stored hashed";

    QString printed;
    // --print-outbox writes the queued mail into printed, including the address as set and the
    // link carrying the code.
    ASSERT_EQ(admin({QStringLiteral("--print-outbox")}, &printed), 0);
    EXPECT_TRUE(printed.contains(QStringLiteral("Owner@Example.org")));
    EXPECT_TRUE(printed.contains(QStringLiteral("lumora://reset/") + code)) << printed.toStdString();

    // Picks a six-digit guess that differs from the real code.
    const QString wrong = code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    // A matching email or an empty one verifies the code; a different email answers not_found.
    EXPECT_EQ(verdict(check(code, "owner@example.org")), "success");
    EXPECT_EQ(verdict(check(code, "else@example.org")), "not_found");
    EXPECT_EQ(verdict(check(code)), "success") << "verifying does not consume the code";
    // An unknown organisation answers wrong_code rather than not_found.
    EXPECT_EQ(verdict(auth(Json{
                  {"action", "reset_password_verify"}, {"email", ""}, {"org_code", "NOSUCH00"}, {"otp", utf8(code)}})),
              "wrong_code");
    // Each of the three wrong guesses answers wrong_otp.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(verdict(check(wrong)), "wrong_otp") << i;
    EXPECT_EQ(verdict(check(code)), "banned") << "the third wrong attempt voids the code and bans";
    // The ban also blocks sending a new code.
    EXPECT_EQ(verdict(send("owner@example.org")), "banned");
    // After 61 minutes, sending is no longer blocked, as the send below shows.
    serverclock::advance(61 * kMinute);
    EXPECT_EQ(verdict(check(code)), "expired") << "the voided code stays void after the ban";

    ASSERT_EQ(verdict(send("owner@example.org")), "success");
    const QString second = lastCode(QStringLiteral("Owner@Example.org"));
    // Fifteen minutes and one second after sending, the second code has expired.
    serverclock::advance(15 * kMinute + 1000);
    EXPECT_EQ(verdict(check(second)), "expired");

    // A fresh code resets the password and revokes every owner token.
    serverclock::advance(10 * kMinute);
    // This send comes ten minutes after the second code expired.
    ASSERT_EQ(verdict(send("owner@example.org")), "success");
    const QString third = lastCode(QStringLiteral("Owner@Example.org"));
    // A second owner session, signed in with the old password, to show that the reset ends it too.
    const QString other =
        qstr(signIn(org.code, QStringLiteral("second-device"), QStringLiteral("old-pass")).value("session_token", ""));
    const auto reset = [&](const char* password) {
        return auth(Json{{"action", "reset_password"},
                         {"email", "owner@example.org"},
                         {"otp", utf8(third)},
                         {"org_code", utf8(org.code)},
                         {"new_password", password}});
    };
    EXPECT_EQ(verdict(reset("abc")), "weak_password");
    // The surrounding spaces are kept, as the two sign-ins at the end show.
    EXPECT_EQ(verdict(reset("  new-pass  ")), "success");
    EXPECT_EQ(verdict(verify(org.code, org.token)), "invalid_session");
    EXPECT_EQ(verdict(verify(org.code, other)), "invalid_session");
    EXPECT_EQ(endReason(verify(org.code, other)), "password_reset");
    // Resetting consumed the code, so using it again answers expired.
    EXPECT_EQ(verdict(reset("newer-pass")), "expired") << "the code is consumed";
    // The password is kept as sent, spaces included.
    EXPECT_EQ(verdict(signIn(org.code, QStringLiteral("x-device"), QStringLiteral("new-pass"))), "wrong_password");
    EXPECT_EQ(verdict(signIn(org.code, QStringLiteral("x-device"), QStringLiteral("  new-pass  "))), "admin_login");
}

TEST_P(Accounts, SendingCodesIsRateLimitedPerAddress)
{
    const OrgSession org = createOrg(QStringLiteral("Sender"), QStringLiteral("sender-owner"));
    auth(Json{{"action", "update_email"},
              {"identifier", utf8(org.code)},
              {"device_code", utf8(org.device)},
              {"email", "s@example.org"},
              {"session_token", utf8(org.token)}});
    // Aligns to half a second past the next 10-minute boundary, so all four sends fall in one
    // window.
    serverclock::advance((600 - serverclock::now().toSecsSinceEpoch() % 600) * 1000 + 500);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(
            verdict(auth(Json{{"action", "forgot_password_send_otp"}, {"email", "s@example.org"}, {"lang", "ar"}})),
            "success");
    // The fourth send within the window is refused.
    EXPECT_EQ(verdict(auth(Json{{"action", "forgot_password_send_otp"}, {"email", "s@example.org"}, {"lang", "ar"}})),
              "rate_limited");
    // The refused request queued no mail.
    EXPECT_EQ(outbox().size(), 3u);
}

TEST_P(Accounts, RecoveryEmailChangeNeedsTheCodeAndBans)
{
    const OrgSession org = createOrg(QStringLiteral("Mailer"), QStringLiteral("mailer-owner"));
    const auto withToken = [&](Json body) {
        body["identifier"] = utf8(org.code);
        body["device_code"] = utf8(org.device);
        body["session_token"] = utf8(org.token);
        return auth(body);
    };
    // An address without the expected shape answers invalid_email.
    EXPECT_EQ(verdict(withToken({{"action", "update_email"}, {"email", "not an address"}})), "invalid_email");
    EXPECT_EQ(verdict(withToken({{"action", "update_email"}, {"email", "first@example.org"}})), "success");
    // update_email sets an address only once; changing it goes through the code flow below.
    EXPECT_EQ(verdict(withToken({{"action", "update_email"}, {"email", "second@example.org"}})), "email_already_set");

    const auto request = [&] {
        return withToken({{"action", "request_email_otp"}, {"email", "new@example.org"}, {"lang", "en"}});
    };
    const auto check = [&](const QString& otp) {
        return withToken({{"action", "verify_email_otp"}, {"email", "new@example.org"}, {"otp", utf8(otp)}});
    };
    ASSERT_EQ(verdict(request()), "success");
    // The code is mailed to the new address, not to the current one.
    const QString code = lastCode(QStringLiteral("new@example.org"));
    ASSERT_EQ(code.size(), 6) << "mailed to the new address";
    const QString wrong = code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    // A single wrong guess does not void the code.
    EXPECT_EQ(verdict(check(wrong)), "wrong_otp");
    EXPECT_EQ(verdict(check(code)), "success");
    // The new address replaces the old one only once the code matches.
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM accounts WHERE recovery_email = 'new@example.org'")), 1);

    // Three wrong codes ban the road for an hour, whatever the page counts.
    ASSERT_EQ(verdict(request()), "success");
    const QString next = lastCode(QStringLiteral("new@example.org"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(verdict(check(next == wrong ? QStringLiteral("222222") : wrong)), "wrong_otp");
    EXPECT_EQ(verdict(check(next)), "banned");
    EXPECT_EQ(verdict(request()), "banned");
    // After 61 minutes the ban has ended, as the next request shows.
    serverclock::advance(61 * kMinute);

    // An expired code answers "expired" and starts the ban too.
    ASSERT_EQ(verdict(request()), "success");
    const QString late = lastCode(QStringLiteral("new@example.org"));
    // After 181 seconds this code answers expired, far sooner than the 15 minutes of the reset
    // code above.
    serverclock::advance(181 * 1000);
    EXPECT_EQ(verdict(check(late)), "expired");
    EXPECT_EQ(verdict(request()), "banned");
}

TEST_P(Accounts, ChangingThePasswordRevokesEveryOtherToken)
{
    const OrgSession org =
        createOrg(QStringLiteral("Changer"), QStringLiteral("changer-owner"), QStringLiteral("first-pw"));
    const QString other =
        qstr(signIn(org.code, QStringLiteral("laptop-device"), QStringLiteral("first-pw")).value("session_token", ""));
    const auto change = [&](const char* current, const char* next) {
        return auth(Json{{"action", "change_password"},
                         {"identifier", utf8(org.code)},
                         {"device_code", utf8(org.device)},
                         {"current_password", current},
                         {"new_password", next},
                         {"session_token", utf8(org.token)}});
    };
    // A wrong current password and a weak new one are both refused without revoking anything.
    EXPECT_EQ(verdict(change("nope", "second-pw")), "wrong_current_password");
    EXPECT_EQ(verdict(change("first-pw", "abc")), "weak_password");
    // other is still valid before the change.
    EXPECT_EQ(verdict(verify(org.code, other)), "valid");
    EXPECT_EQ(verdict(change("first-pw", "second-pw")), "success");
    EXPECT_EQ(verdict(verify(org.code, org.token)), "valid") << "the caller's token stays";
    EXPECT_EQ(verdict(verify(org.code, other)), "invalid_session");
    EXPECT_EQ(endReason(verify(org.code, other)), "password_changed");
    // A token that was never issued gets an empty end reason.
    EXPECT_EQ(endReason(verify(org.code, QStringLiteral("never-issued"))), "") << "no reason for a stranger";
    EXPECT_EQ(verdict(signIn(org.code, QStringLiteral("x-device"), QStringLiteral("second-pw"))), "admin_login");
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM owner_sessions WHERE token_hash = ?"), {org.token}), 0)
        << "tokens are stored hashed";

    // Both passwords are taken as sent: spaces are part of them.
    EXPECT_EQ(verdict(change(" second-pw ", "third-pw")), "wrong_current_password");
    // The new password is stored with its spaces, so the trimmed form is refused below.
    EXPECT_EQ(verdict(change("second-pw", " third pw ")), "success");
    EXPECT_EQ(verdict(signIn(org.code, QStringLiteral("x-device"), QStringLiteral("third pw"))), "wrong_password");
    EXPECT_EQ(verdict(signIn(org.code, QStringLiteral("x-device"), QStringLiteral(" third pw "))), "admin_login");
}

TEST_P(Accounts, PhoneAndRecoveryRequests)
{
    const OrgSession org = createOrg(QStringLiteral("Phones"), QStringLiteral("phones-owner"));
    const auto phone = [&](const char* value) {
        return auth(Json{{"action", "update_phone"},
                         {"identifier", utf8(org.code)},
                         {"device_code", utf8(org.device)},
                         {"phone", value},
                         {"session_token", utf8(org.token)}});
    };
    // Digits with spaces, parentheses, a plus sign and dashes are accepted; plain words are not.
    EXPECT_EQ(verdict(phone("+49 (30) 123-456")), "success");
    EXPECT_EQ(verdict(phone("call me")), "invalid_phone");
    // An empty phone clears the stored value to NULL, as the count shows.
    EXPECT_EQ(verdict(phone("")), "success");
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM accounts WHERE phone IS NULL AND id = ?"),
                        {org.id.toLongLong()}),
              1);

    auth(Json{{"action", "update_email"},
              {"identifier", utf8(org.code)},
              {"device_code", utf8(org.device)},
              {"email", "p@example.org"},
              {"session_token", utf8(org.token)}});
    const auto recovery = [&](const char* email) {
        return auth(Json{{"action", "create_recovery_request"},
                         {"identifier", utf8(org.code.toLower())},
                         {"email", email},
                         {"device_code", utf8(org.device)},
                         {"lang", "en"}});
    };
    // An address that is not the account's recovery email answers not_found.
    EXPECT_EQ(verdict(recovery("x@example.org")), "not_found");
    // Aligns to half a second past the next hour, leaving the not_found call in the earlier
    // window.
    serverclock::advance((3600 - serverclock::now().toSecsSinceEpoch() % 3600) * 1000 + 500);
    const Json made = recovery(" P@example.org ");
    ASSERT_EQ(verdict(made), "success");
    // The request token is "rq" followed by 22 characters from A–Z and 2–7.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^rq[A-Z2-7]{22}$")).match(qstr(made.value("token", ""))).hasMatch());
    QSqlQuery& q = m_server->store().exec(QStringLiteral("SELECT payload FROM qr_requests WHERE token = ?"),
                                          {qstr(made["token"].get<std::string>())});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(parseJson(q.value(0).toString().toUtf8()), (Json{{"email", "p@example.org"}, {"role", "admin"}}));
    // Together with made, five requests succeed within this hour; the sixth is refused.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(verdict(recovery("p@example.org")), "success");
    EXPECT_EQ(verdict(recovery("p@example.org")), "rate_limited");
}

TEST_P(Accounts, SectionSwitchRefusesEachFormAndExemptsDevelopers)
{
    const OrgSession org =
        createOrg(QStringLiteral("Closed"), QStringLiteral("closed-owner"), QStringLiteral("pw-closed"));
    const OrgSession dev = createOrg(QStringLiteral("DevOrg"), QStringLiteral("dev-owner"), QStringLiteral("pw-dev"));
    ASSERT_EQ(admin({QStringLiteral("--make-developer"), dev.code}), 0);
    setSection(false);

    // The same calls are made for an ordinary organisation and a developer one; only the developer
    // one passes while the section is closed.
    for (const OrgSession* o : {&org, &dev}) {
        const bool exempt = o == &dev;
        SCOPED_TRACE(o->name.toStdString());
        const Json v = verify(o->code, o->token);
        EXPECT_EQ(verdict(v), exempt ? "valid" : "pro_closed");
        const Json status = checkStatus(o->code, o->device);
        // The closed organisation's status is exactly {"pro_closed": true}.
        if (exempt)
            EXPECT_EQ(status.value("success", false), true) << status.dump();
        else
            EXPECT_EQ(status, (Json{{"pro_closed", true}}));
        const Json list = call(QStringLiteral("members"),
                               Json{{"action", "list"},
                                    {"org_code", utf8(o->code)},
                                    {"device_code", utf8(o->device)},
                                    {"session_token", utf8(o->token)}});
        EXPECT_EQ(verdict(list), exempt ? "success" : "pro_closed");
        const Json count =
            call(QStringLiteral("notifications"),
                 Json{{"action", "unread_count"}, {"org_code", utf8(o->code)}, {"device_code", utf8(o->device)}});
        EXPECT_EQ(verdict(count), exempt ? "success" : "pro_closed");
        // With no code sent, the developer organisation gets expired, which shows its request got
        // past the section check.
        EXPECT_EQ(
            verdict(auth(Json{
                {"action", "reset_password_verify"}, {"email", ""}, {"org_code", utf8(o->code)}, {"otp", "123456"}})),
            exempt ? "expired" : "pro_closed");
        EXPECT_EQ(verdict(signIn(o->code, o->device,
                                 o->code == org.code ? QStringLiteral("pw-closed") : QStringLiteral("pw-dev"))),
                  exempt ? "admin_login" : "pro_closed");
        // Both organisations get ok, so closing the section leaves slots working.
        EXPECT_EQ(verdict(slot(QStringLiteral("claim_slot"), o->code, QStringLiteral("slot-") + o->device, false,
                                       o->device, o->token)),
                  "ok")
            << "slots stay open";
        // The console's functions serve developer accounts only while closed.
        const Json envelope{
            {"org_code", utf8(o->code)}, {"device_code", utf8(o->device)}, {"session_token", utf8(o->token)}};
        struct ConsoleCall {
            const char* function;
            Json body;
        };
        for (const ConsoleCall& c : std::vector<ConsoleCall>{
                 {"developer_wallet", Json{{"action", "get_my_permissions"}}},
                 {"developer_wallet", Json{{"action", "list_requests"}, {"status_filter", "pending"}}},
                 {"developer_wallet", Json{{"action", "list_accounts"}}},
                 {"admin_ads", Json{{"action", "list"}}},
                 {"admin_templates", Json{{"action", "list"}}},
             }) {
            // Each console call gets the organisation's credentials merged into its body.
            Json body = c.body;
            body.update(envelope);
            EXPECT_EQ(verdict(call(QString::fromLatin1(c.function), body)), exempt ? "success" : "pro_closed")
                << c.function << " " << c.body.dump();
        }
    }
    // Registration is also refused while the section is closed.
    EXPECT_EQ(verdict(auth(Json{
                  {"action", "create_org"}, {"identifier", "New"}, {"device_code", "n"}, {"password", "pass1234"}})),
              "pro_closed");

    // Reopened from the command line.
    ASSERT_EQ(
        admin({QStringLiteral("--set-setting"), QStringLiteral("pro_section"), QStringLiteral("{\"enabled\":true}")}),
        0);
    // After reopening, the ordinary organisation's old token and password work again.
    EXPECT_EQ(verdict(verify(org.code, org.token)), "valid");
    EXPECT_EQ(verdict(signIn(org.code, org.device, QStringLiteral("pw-closed"))), "admin_login");
}

TEST_P(Accounts, SlotClaimsSettleHolderKicksAndTokenBinding)
{
    const OrgSession org =
        createOrg(QStringLiteral("Slots"), QStringLiteral("slots-owner"), QStringLiteral("pw-slots"));
    addMember(org, QStringLiteral("member-device"), QStringLiteral("both"));
    const QString code = org.code;
    // Every claim and release comes from the member device, with no token.
    const auto claim = [&](const char* id, bool takeover = false) {
        return slot(QStringLiteral("claim_slot"), code, QString::fromLatin1(id), takeover,
                    QStringLiteral("member-device"));
    };
    const auto release = [&](const char* id) {
        return slot(QStringLiteral("release_slot"), code, QString::fromLatin1(id), false,
                    QStringLiteral("member-device"));
    };
    const auto kicked = [&](const char* id) {
        return checkStatus(code, QStringLiteral("member-device"), QString::fromLatin1(id)).value("slot_kicked", false);
    };

    // Claiming a free slot succeeds, and claiming the same slot again succeeds too.
    EXPECT_EQ(verdict(claim("slot-A")), "ok") << "free";
    EXPECT_EQ(verdict(claim("slot-A")), "ok") << "same";
    // A second slot id from the same organisation finds the account's slot busy.
    const Json busy = claim("slot-B");
    EXPECT_EQ(verdict(busy), "slot_busy");
    EXPECT_EQ(busy["other_name"], "Windows");
    EXPECT_FALSE(kicked("slot-B")) << "a busy claimer is not kicked";
    // A release from a slot id that does not hold the slot answers not_holder.
    EXPECT_EQ(verdict(release("slot-B")), "not_holder");
    EXPECT_EQ(verdict(claim("slot-B")), "slot_busy") << "a release by a non-holder changes nothing";

    // A member's claims bind no owner session: a takeover of its slot ends
    // nobody's sign-in (the owner's claims bind the owner's own, see the
    // slot tests).
    const QString fresh =
        qstr(signIn(code, QStringLiteral("fresh-device"), QStringLiteral("pw-slots")).value("session_token", ""));
    // slot-A still holds the slot, so this is a plain re-claim.
    EXPECT_EQ(verdict(claim("slot-A")), "ok");

    // The takeover moves the slot to slot-B and marks slot-A as kicked.
    EXPECT_EQ(verdict(claim("slot-B", true)), "taken_over");
    EXPECT_TRUE(kicked("slot-A")) << "the displaced slot's poll is kicked";
    EXPECT_FALSE(kicked("slot-B"));
    EXPECT_EQ(verdict(verify(code, org.token)), "valid") << "never bound by another device's claim";
    EXPECT_EQ(verdict(verify(code, fresh)), "valid") << "never bound by another device's claim";

    // A claim clears the claimer's own kicked mark, busy or not.
    EXPECT_EQ(verdict(claim("slot-A")), "slot_busy");
    EXPECT_FALSE(kicked("slot-A"));

    // A silent holder goes stale after 120 s; the poll of the holder keeps it alive.
    serverclock::advance(100 * 1000);
    checkStatus(code, QStringLiteral("member-device"), QStringLiteral("slot-B"));
    serverclock::advance(100 * 1000);
    // Timeline: slot-B polls at 100 s, and this claim at 200 s is only 100 s after the poll, so it
    // is busy. The next claim at 321 s is 221 s after the poll, past 120, so it succeeds.
    EXPECT_EQ(verdict(claim("slot-C")), "slot_busy");
    serverclock::advance(121 * 1000);
    EXPECT_EQ(verdict(claim("slot-C")), "ok") << "stale";
    EXPECT_TRUE(kicked("slot-B")) << "a replaced stale holder is displaced";
    // slot-C holds the slot, so its release succeeds and the freed slot goes to slot-D.
    EXPECT_EQ(verdict(release("slot-C")), "released");
    EXPECT_EQ(verdict(claim("slot-D")), "ok");
}

// The organisation code is printed on every tracked code: a slot request
// without a credential of the organisation changes nothing, the console's
// sessions included; the holder's own credential still takes over and
// releases (a token it has just signed out of too).
TEST_P(Accounts, SlotRequestsNeedACredentialOfTheOrganisation)
{
    const OrgSession org = createOrg(QStringLiteral("Held"), QStringLiteral("held-owner"), QStringLiteral("pw-held"));
    addMember(org, QStringLiteral("held-member"), QStringLiteral("read"));
    const OrgSession other =
        createOrg(QStringLiteral("Stranger"), QStringLiteral("stranger-owner"), QStringLiteral("pw-stranger"));
    const OrgSession dev = createOrg(QStringLiteral("Console"), QStringLiteral("console-owner"), QStringLiteral("pw-c"));
    ASSERT_EQ(admin({QStringLiteral("--make-developer"), dev.code}), 0);
    addMember(dev, QStringLiteral("console-operator"), QStringLiteral("both"));
    const QString devToken = dev.token;

    struct Holder {
        const OrgSession* org;
        QString device;
        QString token;
    };
    // Runs the same refusals against an ordinary organisation and the developer organisation, each
    // held by its own owner.
    for (const Holder& holder : {Holder{&org, org.device, org.token}, Holder{&dev, dev.device, devToken}}) {
        const QString code = holder.org->code;
        SCOPED_TRACE(code.toStdString());
        // Each holder first takes slot-held with its own device and token.
        ASSERT_EQ(verdict(slot(QStringLiteral("claim_slot"), code, QStringLiteral("slot-held"), false, holder.device,
                               holder.token)),
                  "ok");
        struct Attempt {
            const char* name;
            QString device;
            QString token;
        };
        const std::vector<Attempt> refused{
            {"no credential", {}, {}},
            {"the holder's device code alone, a token missing", holder.device, {}},
            {"a made-up token", holder.device, QStringLiteral("not-a-token")},
            {"another organisation's session", other.device, other.token},
            {"the holder's token from another device", QStringLiteral("evil-device"), holder.token},
        };
        for (const Attempt& a : refused) {
            SCOPED_TRACE(a.name);
            // The developer organisation's device codes are shown in its
            // lists: a code alone is no credential there, unlike a member's.
            if (holder.org == &org && a.device == holder.device && a.token.isEmpty())
                continue;
            // Each remaining credential is tried both as a takeover claim and as a release of the
            // held slot, and both must answer unauthorized.
            EXPECT_EQ(verdict(slot(QStringLiteral("claim_slot"), code, QStringLiteral("slot-evil"), true, a.device,
                                   a.token)),
                      "unauthorized");
            EXPECT_EQ(verdict(slot(QStringLiteral("release_slot"), code, QStringLiteral("slot-held"), false, a.device,
                                   a.token)),
                      "unauthorized");
        }
        EXPECT_EQ(verdict(verify(code, holder.token)), "valid") << "the holder's session stands";
        EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM account_slots s JOIN accounts a ON a.id = "
                                           "s.account_id WHERE a.code = ? AND s.slot_id = 'slot-held'"),
                            {code}),
                  1)
            << "the slot is still held";
        // None of the refused attempts kicked the holder.
        EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM kicked_slots k JOIN accounts a ON a.id = "
                                           "k.account_id WHERE a.code = ?"),
                            {code}),
                  0);
    }

    // A device code of an ordinary organisation's member is its credential.
    EXPECT_EQ(verdict(slot(QStringLiteral("claim_slot"), org.code, QStringLiteral("slot-member"), false,
                           QStringLiteral("held-member"))),
              "slot_busy");
    // An operator's own session takes the console's slot over.
    const QString operatorToken =
        qstr(signIn(dev.code, QStringLiteral("console-operator"), QStringLiteral("pw-c")).value("session_token", ""));
    // The operator signs in to the developer organisation on its own device with the
    // organisation's password and takes the slot over. The owner's token then ends with the reason
    // slot_taken.
    EXPECT_EQ(verdict(slot(QStringLiteral("claim_slot"), dev.code, QStringLiteral("slot-operator"), true,
                           QStringLiteral("console-operator"), operatorToken)),
              "taken_over");
    EXPECT_EQ(endReason(verify(dev.code, devToken)), "slot_taken");
    // The ordinary organisation's member takes over; its owner signs out and
    // releases in either order.
    EXPECT_EQ(verdict(slot(QStringLiteral("claim_slot"), org.code, QStringLiteral("slot-member"), true,
                           QStringLiteral("held-member"))),
              "taken_over");
    // The member's takeover ended the owner's session, which had held the slot.
    EXPECT_EQ(verdict(verify(org.code, org.token)), "invalid_session");
    const QString again =
        qstr(signIn(org.code, org.device, QStringLiteral("pw-held")).value("session_token", ""));
    // 121 seconds later the member's slot has gone stale, so the owner's new session claims it
    // without a takeover.
    serverclock::advance(121 * 1000);
    ASSERT_EQ(verdict(slot(QStringLiteral("claim_slot"), org.code, QStringLiteral("slot-again"), false, org.device,
                           again)),
              "ok");
    ASSERT_EQ(verdict(auth(Json{{"action", "sign_out"},
                                {"identifier", utf8(org.code)},
                                {"device_code", utf8(org.device)},
                                {"session_token", utf8(again)}})),
              "success");
    // The release succeeds even with the token the owner has just signed out of.
    EXPECT_EQ(verdict(slot(QStringLiteral("release_slot"), org.code, QStringLiteral("slot-again"), false, org.device,
                           again)),
              "released");
}

// Every test above runs once on SQLite and once on PostgreSQL, and dbKindName names each instance.
INSTANTIATE_TEST_SUITE_P(Drivers, Accounts, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);

} // namespace
