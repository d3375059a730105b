// The operators' console function "developer_wallet": the rights of every
// caller kind, accounts and their details, credits and debits, balance
// requests, account deletion, password resets, the contact record, member
// permissions, request codes, races between parallel requests (PostgreSQL: two
// processes on one database) and a log free of secrets.
#include "console_fixture.h"
#include "identity.h"
#include "realtime_channel.h"
#include "request_limits.h"

#include <QFile>
#include <QSet>
#include <QSqlRecord>
#include <optional>

namespace lumora_test_backend_console_test {

namespace {

// Runs each TEST_P below once per database kind given at the end of the file. It adds nothing to
// ConsoleTest, so every test starts from the fixture's developer organisation, its four signed-in
// operators (balance, delete, contact, none) and the ordinary shop with its 10 QR and 100 scan
// welcome gift.
class Console : public ConsoleTest { };

// The word the matrix compares: "ok" for a call the guard let through (the
// handler answered, success or its own refusal), else the guard's refusal.
std::string guardWord(const Json& reply)
{
    // Only five words survive as they are; any other word collapses to "ok". For example a
    // handler's own "account_not_found" or "code_mismatch" becomes "ok", because the guard let the
    // call through before the handler refused it.
    const std::string word = verdict(reply);
    // A malformed body ("invalid_request") would never reach the guard: it
    // is kept apart so that no row of the matrix passes for that reason.
    if (word == "forbidden" || word == "not_developer" || word == "invalid_session" || word == "pro_closed"
        || word == "invalid_request")
        return word;
    // Success and any handler refusal both land here, so the matrix compares guards and not the
    // outcome of the action itself.
    return "ok";
}

// Every Action is crossed with every Kind of caller. The expected word is derived from the Kind's
// holds string and the Action's right letter, so adding a row to either table tests it against all
// rows of the other.
TEST_P(Console, RightsMatrixCoversEveryCallerKind)
{
    // Three more shop members, one per role ("shop-read", "shop-create", "shop-both"). The kinds
    // below give each of them "-K": a device code alone of an ordinary organisation passes only
    // the delete_code guard.
    for (const char* role : {"read", "create", "both"})
        addMember(shop, QStringLiteral("shop-") + QString::fromLatin1(role), QString::fromLatin1(role));
    // A session on "dev-laptop" is written straight into the store, and that device has no member
    // row in the operators' organisation. Its kind holds "", so every action must answer
    // "forbidden", not "invalid_session": the token is genuine, but the device holds nothing.
    const QString laptopToken = unseatedSession(QStringLiteral("dev-laptop")).token;
    // A read-role member that set_member_permissions and members update can name, so those actions
    // reach their handlers with a real target instead of stopping at an unknown device.
    addMember(devOrg, QStringLiteral("dev-target"), QStringLiteral("read"));
    // An operator holding every right, signed in, then removed by the
    // administrator; and the same device signed in again after its removal.
    addMember(devOrg, QStringLiteral("op-gone"), QStringLiteral("both"));
    // op-gone receives every right before it signs in, so the token taken next was issued while
    // the row held the most it can hold. The removed-operator kind then shows that even such a
    // token answers "invalid_session" once the row is gone.
    ASSERT_EQ(verdict(dev("set_member_permissions", owner(),
                          Json{{"target_device_code", "op-gone"},
                               {"permissions", Json::array({"balance", "delete", "contact"})}})),
              "success");
    // The token is taken while op-gone still has its row; an empty token would make the kind send
    // no session at all, so the next line stops the test in that case.
    const QString goneToken =
        qstr(signIn(devOrg.code, QStringLiteral("op-gone"), QStringLiteral("pw-dev")).value("session_token", ""));
    // Without a token the "removed operator" kind would test a device code alone, not a stale
    // session.
    ASSERT_FALSE(goneToken.isEmpty());
    // The owner removes op-gone through the members function. From here on goneToken belongs to a
    // device without a row, which the matrix expects to read as "invalid_session" everywhere
    // ("!").
    ASSERT_EQ(
        verdict(call(QStringLiteral("members"), envelope("remove", owner(), Json{{"target_device_code", "op-gone"}}))),
        "success");
    // Signing in again is refused now; a session left from before holds nothing.
    ASSERT_EQ(verdict(signIn(devOrg.code, QStringLiteral("op-gone"), QStringLiteral("pw-dev"))),
              "not_an_operator_device");
    // Sign-in is refused for op-gone now, so a fresh session for it can only be made in the store.
    // Its kind holds "": a session issued after the removal still gets "forbidden" on every
    // action.
    const QString againToken = unseatedSession(QStringLiteral("op-gone")).token;

    // One call of the matrix: the function name, the action, a body that is well formed, and the
    // single right letter that lets a caller through.
    struct Action {
        const char* function;
        const char* action;
        // Extra body keys merged into the envelope after action, org_code, device_code and
        // session_token. Keys named here overwrite those when they collide.
        Json extra;
        // O operator, B balance, D delete, C contact, A developer admin, L request list,
        // W the organisation's owner actions, M the member list, K deleting a code
        // (one named by another organisation's code: any member of an ordinary
        // organisation, a developer one's administrator)
        char right;
    };
    // A full template body, so admin_templates save reaches its own checks rather than being
    // refused as malformed, which guardWord would report as "invalid_request" and fail the row.
    const Json anyTemplate{
        {"id", "1"},       {"name", "T"},       {"template", Json::object()}, {"builtin_icon", nullptr},
        {"sort_order", 0}, {"published", false}};
    // Every body is well formed and changes nothing when let through: the
    // handler answers its own refusal (or a read).
    const std::vector<Action> actions{
        {"developer_wallet", "list_accounts", Json::object(), 'O'},
        {"developer_wallet", "get_account_details", Json{{"target_account_code", utf8(shop.code)}}, 'O'},
        {"developer_wallet", "get_my_permissions", Json::object(), 'O'},
        {"developer_wallet", "list_requests", Json{{"status_filter", "pending"}}, 'L'},
        {"developer_wallet", "add_balance",
         Json{{"target_account_code", "NOPE0000"}, {"qr_amount", 1}, {"balance_kind", "gift"}}, 'B'},
        {"developer_wallet", "deduct_balance", Json{{"target_account_code", "NOPE0000"}, {"qr_amount", 1}}, 'B'},
        {"developer_wallet", "fulfill_request", Json{{"request_id", "1"}}, 'B'},
        {"developer_wallet", "reject_request", Json{{"request_id", "1"}}, 'B'},
        {"developer_wallet", "delete_account",
         Json{{"target_account_code", utf8(shop.code)}, {"confirm_code", "WRONG"}}, 'D'},
        {"developer_wallet", "reset_account_password", Json{{"target_account_code", "NOPE0000"}}, 'D'},
        {"developer_wallet", "get_contact_settings", Json::object(), 'C'},
        {"developer_wallet", "update_contact_settings", Json::object(), 'C'},
        {"developer_wallet", "redeem_qr_request", Json{{"token", "rqNOTHING"}}, 'C'},
        {"developer_wallet", "read_qr_request", Json{{"token", "rqNOTHING"}}, 'C'},
        {"developer_wallet", "set_member_permissions",
         Json{{"target_device_code", "dev-target"}, {"permissions", Json::array()}}, 'A'},
        {"admin_ads", "list", Json::object(), 'O'},
        {"admin_ads", "save", Json{{"id", "1"}, {"content", Json::object()}, {"sort_order", 0}, {"active", false}},
         'O'},
        {"admin_ads", "toggle", Json{{"id", "1"}, {"active", true}}, 'O'},
        {"admin_ads", "delete", Json{{"id", "1"}}, 'O'},
        {"admin_ads", "set_setting", Json{{"key", "Bad Key"}, {"value", "x"}}, 'O'},
        // The welcome gift is credit: written with the balance right.
        {"admin_ads", "set_setting", Json{{"key", "welcome_gift"}, {"value", R"({"qr":10,"scans":100})"}}, 'B'},
        {"admin_templates", "list", Json::object(), 'O'},
        {"admin_templates", "save", anyTemplate, 'O'},
        {"admin_templates", "publish", Json{{"id", "1"}, {"published", true}}, 'O'},
        {"admin_templates", "delete", Json{{"id", "1"}}, 'O'},
        {"account_auth", "request_email_otp", Json{{"email", "not-an-address"}}, 'W'},
        {"account_auth", "verify_email_otp", Json{{"email", "new@example.org"}, {"otp", "000000"}}, 'W'},
        {"account_auth", "change_password", Json{{"current_password", "wrong"}, {"new_password", "pw-new"}}, 'W'},
        {"account_auth", "update_phone", Json{{"phone", "no phone"}}, 'W'},
        {"account_auth", "update_email", Json{{"email", "not-an-address"}}, 'W'},
        {"members", "list", Json::object(), 'M'},
        {"members", "add", Json{{"target_device_code", "dev-new"}, {"role", "owner"}}, 'W'},
        {"members", "update", Json{{"target_device_code", "dev-target"}, {"role", "owner"}}, 'W'},
        {"members", "remove", Json{{"target_device_code", "nobody-here"}}, 'W'},
        {"members", "rename_member", Json{{"target_device_code", "nobody-here"}, {"name", "N"}}, 'W'},
        {"members", "rename_org", Json{{"name", "taken"}}, 'W'},
        {"image_codes", "toggle_status", Json{{"full_code", "NOPE0000-00001"}}, 'W'},
        {"image_codes", "update_code", Json{{"full_code", "NOPE0000-00001"}}, 'W'},
        {"image_codes", "delete_code", Json{{"full_code", "NOPE0000-00001"}}, 'K'},
    };

    // One caller of the matrix: a readable name for SCOPED_TRACE, the caller triple sent in the
    // envelope, and the right letters it holds.
    struct Kind {
        const char* name;
        // An empty device or token in this triple is sent as "" or left out. envelope adds
        // session_token only when the token is not empty.
        ConsoleCaller who;
        // Rights held, as in Action::right; "-" first for an ordinary
        // organisation; "x" for a developer device without an owner session
        // (the console answers "invalid_session", the rest "forbidden"); "!"
        // for a token that is no longer (or never was) this device's session.
        const char* holds;
    };
    // The holds strings decide every expected word. For example, "developer: balance only" holds
    // "OBLM", so it passes the O, B, L and M rows and gets "forbidden" on D, C, A, W and K.
    // "ordinary: owner" holds "-LWMK": list_requests, owner actions, the member list and code
    // deletion.
    const std::vector<Kind> kinds{
        {"ordinary: nobody", {shop.code, QStringLiteral("stranger"), {}}, "-"},
        {"ordinary: read", {shop.code, QStringLiteral("shop-read"), {}}, "-K"},
        {"ordinary: create", {shop.code, QStringLiteral("shop-create"), {}}, "-K"},
        {"ordinary: both", {shop.code, QStringLiteral("shop-both"), {}}, "-K"},
        // A device code alone holds its row's member rights, never the
        // organisation's own actions, whatever its row's role.
        {"ordinary: admin member", {shop.code, shop.device, {}}, "-K"},
        {"ordinary: owner", shopOwner(), "-LWMK"},
        {"ordinary: owner token, empty device code", {shop.code, {}, shop.token}, "!"},
        {"developer: no token, a stranger's device", {devOrg.code, QStringLiteral("stranger"), {}}, "x"},
        {"developer: no token, the admin's device", adminMember(), "x"},
        {"developer: no token, the balance device", opDevice("balance"), "x"},
        {"developer: no token, the delete device", opDevice("delete"), "x"},
        {"developer: no token, the contact device", opDevice("contact"), "x"},
        {"developer: owner session without member row", {devOrg.code, QStringLiteral("dev-laptop"), laptopToken}, ""},
        {"developer: removed operator", {devOrg.code, QStringLiteral("op-gone"), goneToken}, "!"},
        {"developer: removed operator, signed in again", {devOrg.code, QStringLiteral("op-gone"), againToken}, ""},
        {"developer: administrator's token, empty device code", {devOrg.code, {}, devOrg.token}, "!"},
        {"developer: administrator's token, another device",
         {devOrg.code, QStringLiteral("op-none"), devOrg.token},
         "!"},
        {"developer: administrator", owner(), "OBDCALWMK"},
        {"developer: balance only", op("balance"), "OBLM"},
        {"developer: delete only", op("delete"), "ODM"},
        {"developer: contact only", op("contact"), "OCM"},
        {"developer: no right", op("none"), "OM"},
    };

    // Each kind calls each action once, and the trace names the pair and the body, so a failure
    // points at one cell of the matrix.
    for (const Kind& kind : kinds) {
        // Copied into a std::string so that find and indexing work. For the empty holds, holds[0]
        // reads the terminating null character, which is neither '-' nor 'x', so such a kind falls
        // through to "forbidden".
        const std::string holds = kind.holds;
        // True only for a holds that begins with '-'. The empty holds of the seatless sessions is
        // not ordinary, so those sessions never expect "not_developer".
        const bool ordinary = !holds.empty() && holds[0] == '-';
        for (const Action& action : actions) {
            SCOPED_TRACE(std::string(kind.name) + " / " + action.function + " " + action.action + " "
                         + action.extra.dump());
            // True for developer_wallet, admin_ads and admin_templates rows, whose letters are O,
            // B, D, C, A or L. The W, M and K rows belong to account_auth, members and
            // image_codes, which answer "forbidden" where the console would answer
            // "invalid_session" or "not_developer".
            const bool console = action.right != 'W' && action.right != 'M' && action.right != 'K';
            // The order of the branches matters. A stale token ("!") wins over any held right. A
            // held right wins over the token checks. The "x" kinds get "invalid_session" only from
            // the console, and an ordinary caller gets "not_developer" only on get_my_permissions.
            // Example: "developer: no token, the balance device" on deduct_balance: 'B' is not in
            // "x", console is true, holds[0] is 'x', so "invalid_session".
            std::string expected;
            if (holds == "!")
                expected = "invalid_session";
            else if (holds.find(action.right) != std::string::npos)
                expected = "ok";
            else if (console && holds[0] == 'x')
                expected = "invalid_session";
            else if (console && ordinary && action.right != 'L' && std::string(action.action) == "get_my_permissions")
                expected = "not_developer";
            else
                expected = "forbidden";
            // The same envelope the fixture's dev() builds, made by hand because the function
            // varies per row.
            Json body = ConsoleTest::envelope(action.action, kind.who, action.extra);
            // account_auth takes the organisation as "identifier", so the org_code the envelope
            // wrote is moved there. Left as org_code, the body would not be the well-formed one
            // each row promises.
            if (std::string(action.function) == "account_auth") {
                body["identifier"] = body["org_code"];
                body.erase("org_code");
            }
            // Each caller asks for the other organisation's name in lower case, so a rename that
            // passes the guard meets a refusal of its own and changes nothing. The name check
            // after the loops depends on that.
            if (std::string(action.action) == "rename_org")
                body["name"] = kind.who.org == shop.code ? "operators" : "corner shop"; // the other's name
            // The function name comes from the row, so one loop covers all five functions.
            const Json reply = call(QString::fromLatin1(action.function), body);
            // On a mismatch the full reply is printed next to the trace of kind, function, action
            // and body.
            EXPECT_EQ(guardWord(reply), expected) << reply.dump();
        }
    }

    // An invalid token is refused as such, never read as the member row.
    const ConsoleCaller forged{devOrg.code, devOrg.device, QStringLiteral("not-a-token")};
    // A token that was never issued, sent with the administrator's own device. Every function must
    // name it "invalid_session", even those where that device's member row alone would reach the
    // handler.
    for (const Action& action : actions) {
        SCOPED_TRACE(std::string(action.function) + " " + action.action);
        // The same body shape as the matrix, with the account_auth identifier move, so only the
        // token differs.
        Json body = ConsoleTest::envelope(action.action, forged, action.extra);
        if (std::string(action.function) == "account_auth") {
            body["identifier"] = body["org_code"];
            body.erase("org_code");
        }
        // The raw verdict is compared here, not guardWord's, so a handler answer could not count
        // as "ok".
        EXPECT_EQ(verdict(call(QString::fromLatin1(action.function), body)), "invalid_session");
    }

    // What each session holds, as the console reads it on opening.
    struct Permissions {
        // The caller whose session opens the console.
        ConsoleCaller who;
        // Compared to the reply's "is_admin".
        bool isAdmin;
        // The exact right names and their order as get_my_permissions lists them.
        Json permissions;
    };
    // The administrator reports every right, and each operator reports just the one its fixture
    // row was given; op("none") reports an empty array.
    for (const Permissions& row : std::vector<Permissions>{
             {owner(), true, Json::array({"balance", "delete", "contact"})},
             {op("balance"), false, Json::array({"balance"})},
             {op("contact"), false, Json::array({"contact"})},
             {op("none"), false, Json::array()},
         }) {
        // Only the session fields go in the body, since get_my_permissions takes no extra keys.
        const Json reply = dev("get_my_permissions", row.who);
        // Whole-object equality, so an added key in the reply fails these rows as well as a wrong
        // value.
        EXPECT_EQ(reply, (Json{{"success", true}, {"is_admin", row.isAdmin}, {"permissions", row.permissions}}))
            << row.who.device.toStdString();
    }
    // Nothing above changed the organisations.
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM members WHERE account_id = ?"), {devOrg.id.toLongLong()}),
              1 + 4 + 1);
    // The member count just above is the administrator, the four operators and dev-target;
    // op-gone's row was removed and dev-laptop never had one. The account name still reads
    // "Operators", so no rename_org of the matrix went through for this organisation.
    EXPECT_EQ(dev("get_account_details", owner(), Json{{"target_account_code", utf8(devOrg.code)}})["account"]["name"],
              "Operators");
}

// The rights of a device are given by the administrator only: no operator
// changes its own permissions or role, neither through the console nor
// through the members function, no other device gets near the
// administrator's row, and the administrator keeps its role.
TEST_P(Console, NoOperatorGivesItselfRights)
{
    // All three console rights; a successful self-grant of these would give op-contact the balance
    // right checked below.
    const Json all = Json::array({"balance", "delete", "contact"});
    // Returns just the verdict word of set_member_permissions on `target` with `permissions`, made
    // by `who`.
    const auto set = [&](const ConsoleCaller& who, const QString& target, const Json& permissions) {
        return verdict(dev("set_member_permissions", who,
                           Json{{"target_device_code", utf8(target)}, {"permissions", permissions}}));
    };
    // A members call on `target`. A null role leaves the "role" key out, as remove expects.
    const auto members = [&](const char* action, const ConsoleCaller& who, const QString& target, const char* role) {
        Json body = envelope(action, who, Json{{"target_device_code", utf8(target)}});
        if (role)
            body["role"] = role;
        return verdict(call(QStringLiteral("members"), body));
    };
    // op-contact asks for every right on its own row.
    EXPECT_EQ(set(op("contact"), QStringLiteral("op-contact"), all), "forbidden");
    // An operator cannot raise another operator either.
    EXPECT_EQ(set(op("contact"), QStringLiteral("op-none"), all), "forbidden");
    // The administrator's own row takes no console permissions at all.
    EXPECT_EQ(set(owner(), devOrg.device, all), "forbidden") << "not even the administrator's own row";
    // op-contact still lacks 'B'; had any grant above gone through, this credit would have
    // succeeded.
    EXPECT_EQ(verdict(dev("add_balance", op("contact"),
                          Json{{"target_account_code", utf8(shop.code)}, {"qr_amount", 1}, {"balance_kind", "gift"}})),
              "forbidden");

    // Members are managed by the administrator alone.
    EXPECT_EQ(members("update", op("contact"), QStringLiteral("op-contact"), "admin"), "forbidden");
    // An operator cannot demote the administrator's row.
    EXPECT_EQ(members("update", op("contact"), devOrg.device, "read"), "forbidden");
    // An operator cannot remove the administrator's row.
    EXPECT_EQ(members("remove", op("contact"), devOrg.device, nullptr), "forbidden");
    // Adding a new device is refused with the admin role.
    EXPECT_EQ(members("add", op("contact"), QStringLiteral("op-fresh"), "admin"), "forbidden");
    // Adding a new device is refused with a plain role too.
    EXPECT_EQ(members("add", op("contact"), QStringLiteral("op-fresh"), "read"), "forbidden");
    // Changing another operator's role is refused.
    EXPECT_EQ(members("update", op("contact"), QStringLiteral("op-none"), "create"), "forbidden");
    // Removing another operator is refused.
    EXPECT_EQ(members("remove", op("contact"), QStringLiteral("op-none"), nullptr), "forbidden");
    // After all the refusals, op-contact still reports just "contact" and is not an administrator.
    EXPECT_EQ(dev("get_my_permissions", op("contact")),
              (Json{{"success", true}, {"is_admin", false}, {"permissions", Json::array({"contact"})}}));
    // The same update succeeds for the owner, which shows the refusals above come from the caller
    // and not from the action. op-none's role becomes "create"; nothing later in this test uses
    // op-none's session.
    EXPECT_EQ(members("update", owner(), QStringLiteral("op-none"), "create"), "success");

    // The administrator neither leaves its role empty nor names a second one.
    EXPECT_EQ(members("update", owner(), devOrg.device, "both"), "forbidden");
    // The administrator cannot remove its own row, which would leave the organisation without one.
    EXPECT_EQ(members("remove", owner(), devOrg.device, nullptr), "forbidden");
    // A second administrator cannot be made by update.
    EXPECT_EQ(members("update", owner(), QStringLiteral("op-contact"), "admin"), "forbidden");
    // A second administrator cannot be made by add either.
    EXPECT_EQ(members("add", owner(), QStringLiteral("op-fresh"), "admin"), "forbidden");
    // The administrator's session is still served after its refused self-changes.
    EXPECT_EQ(dev("get_my_permissions", owner())["is_admin"], true);
    // Exactly one admin row remains for the operators' organisation.
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM members WHERE account_id = ? AND role = 'admin'"),
                        {devOrg.id.toLongLong()}),
              1);

    // An ordinary organisation keeps the owner's rules.
    addMember(shop, QStringLiteral("shop-helper"), QStringLiteral("read"));
    // In an ordinary organisation the owner may remove its own member row.
    EXPECT_EQ(members("remove", shopOwner(), shop.device, nullptr), "success");
    // An ordinary owner may also name another member "admin", which the developer organisation
    // refused above.
    EXPECT_EQ(members("update", shopOwner(), QStringLiteral("shop-helper"), "admin"), "success");
    // Removing the row does not end the ordinary owner's session.
    EXPECT_EQ(verdict(verify(shop.code, shop.token)), "valid") << "its owner session outlives the member row";
}

// The organisation's own settings are the administrator's: an operator's
// session, which holds the same password, changes none of them.
TEST_P(Console, OnlyTheAdministratorActsForTheOrganisation)
{
    // account_auth wants the organisation as "identifier", so the envelope's org_code is moved
    // before the call goes through auth().
    const auto account = [&](const char* action, const ConsoleCaller& who, Json extra) {
        Json body = envelope(action, who, extra);
        body["identifier"] = body["org_code"];
        body.erase("org_code");
        return verdict(auth(body));
    };
    // Returns only the verdict word of a members call.
    const auto members = [&](const char* action, const ConsoleCaller& who, const Json& extra) {
        return verdict(call(QStringLiteral("members"), envelope(action, who, extra)));
    };
    // Each operator signed in with the organisation's password "pw-dev", the same one the
    // administrator holds, so these calls differ from the administrator's only by device.
    for (const char* right : {"none", "balance", "delete", "contact"}) {
        SCOPED_TRACE(right);
        // op() gives the device and the owner token stored in SetUp.
        const ConsoleCaller who = op(right);
        // Even with the correct current password the operator cannot change it.
        EXPECT_EQ(account("change_password", who, Json{{"current_password", "pw-dev"}, {"new_password", "pw-mine"}}),
                  "forbidden");
        // The recovery e-mail is the administrator's to set.
        EXPECT_EQ(account("update_email", who, Json{{"email", "operator@example.org"}}), "forbidden");
        // No one-time code is requested either; the outbox check below confirms nothing was sent.
        EXPECT_EQ(account("request_email_otp", who, Json{{"email", "operator@example.org"}}), "forbidden");
        // The phone is the administrator's to set.
        EXPECT_EQ(account("update_phone", who, Json{{"phone", "+1 555 0100"}}), "forbidden");
        // Renaming the organisation is refused.
        EXPECT_EQ(members("rename_org", who, Json{{"name", "Mine"}}), "forbidden");
        // Renaming the administrator's member row is refused.
        EXPECT_EQ(members("rename_member", who, Json{{"target_device_code", utf8(devOrg.device)}, {"name", "Me"}}),
                  "forbidden");
        // Adding a device is refused.
        EXPECT_EQ(members("add", who, Json{{"target_device_code", "op-friend"}, {"role", "both"}}), "forbidden");
    }
    // Nothing changed: the password, the record and every session stand.
    EXPECT_EQ(verdict(signIn(devOrg.code, devOrg.device, QStringLiteral("pw-dev"))), "admin_login");
    // The account record, read by the administrator, shows none of the refused writes.
    const Json details = dev("get_account_details", owner(), Json{{"target_account_code", utf8(devOrg.code)}});
    // The name is unchanged.
    EXPECT_EQ(details["account"]["name"], "Operators");
    // No recovery e-mail was set.
    EXPECT_TRUE(details["account"]["recovery_email"].is_null());
    // No phone was set.
    EXPECT_TRUE(details["account"]["phone"].is_null());
    // Five members: the administrator and the four operators; "op-friend" was not added.
    EXPECT_EQ(details["account"]["members"].size(), 5u);
    // No message was queued by request_email_otp.
    EXPECT_EQ(outbox().size(), 0u);
    // Both the administrator's and an operator's sessions are still valid.
    for (const ConsoleCaller& who : {owner(), op("none")})
        EXPECT_EQ(verdict(verify(who.org, who.token)), "valid");

    // The administrator's own session is served.
    EXPECT_EQ(members("rename_member", owner(), Json{{"target_device_code", "op-none"}, {"name", "Renamed"}}),
              "success");
    // The same calls succeed with the administrator's own session.
    EXPECT_EQ(account("update_phone", owner(), Json{{"phone", "+1 555 0100"}}), "success");
    // The administrator changes the password, which ends the operators' sessions opened with the
    // old one, as the next two checks show.
    EXPECT_EQ(account("change_password", owner(), Json{{"current_password", "pw-dev"}, {"new_password", "pw-next"}}),
              "success");
    // The administrator's own session survives its password change.
    EXPECT_EQ(verdict(verify(devOrg.code, devOrg.token)), "valid");
    // op-none's session, opened with "pw-dev", is ended by the change.
    EXPECT_EQ(verdict(verify(devOrg.code, op("none").token)), "invalid_session");
}

// An operator is its device's member row: removing the row, or changing its
// role or rights, ends the sessions of that device at once, and a session on
// a device without a row holds nothing.
TEST_P(Console, ChangingAnOperatorsRowEndsItsSessions)
{
    // Returns only the verdict word of a members call.
    const auto members = [&](const char* action, const ConsoleCaller& who, const Json& extra) {
        return verdict(call(QStringLiteral("members"), envelope(action, who, extra)));
    };
    // The owner sets a device's permissions to `list`.
    const auto permissions = [&](const char* device, const Json& list) {
        return verdict(
            dev("set_member_permissions", owner(), Json{{"target_device_code", device}, {"permissions", list}}));
    };
    // A session counts as served when get_my_permissions answers "success".
    const auto served = [&](const ConsoleCaller& who) { return verdict(dev("get_my_permissions", who)); };
    // All four operators are served before any change, so each later "invalid_session" comes from
    // the change that precedes it.
    for (const char* right : {"none", "balance", "delete", "contact"})
        ASSERT_EQ(served(op(right)), "success") << right;

    // The same rights saved again change nothing and end nothing.
    ASSERT_EQ(permissions("op-balance", Json::array({"balance"})), "success");
    // Saving the same set of rights again leaves the session valid; only a real change ends it.
    EXPECT_EQ(served(op("balance")), "success");
    // New rights, a new role, a removed row: that device's session ends.
    ASSERT_EQ(permissions("op-balance", Json::array({"balance", "contact"})), "success");
    // A role change, with no change of rights, also ends op-delete's session.
    ASSERT_EQ(members("update", owner(), Json{{"target_device_code", "op-delete"}, {"role", "read"}}), "success");
    // Removing op-contact's row ends its session.
    ASSERT_EQ(members("remove", owner(), Json{{"target_device_code", "op-contact"}}), "success");
    // Permissions and role changes share the reason "rights_changed"; a removal has its own,
    // "member_removed".
    for (const auto& [right, reason] : {std::pair{"balance", "rights_changed"}, std::pair{"delete", "rights_changed"},
                                        std::pair{"contact", "member_removed"}}) {
        // The trace names which of the three changed devices failed.
        SCOPED_TRACE(right);
        // The console refuses the ended session.
        EXPECT_EQ(served(op(right)), "invalid_session");
        // verify reads the same token outside the console and reports why it ended.
        const Json ended = verify(devOrg.code, op(right).token);
        // verify calls the ended token invalid.
        EXPECT_EQ(verdict(ended), "invalid_session");
        // The end reason must match the kind of change made to that row.
        EXPECT_EQ(endReason(ended), reason);
    }
    // op-none's row was not touched, so its session stands.
    EXPECT_EQ(served(op("none")), "success") << "other devices keep theirs";
    // The administrator's session stands.
    EXPECT_EQ(served(owner()), "success");

    // Signed in again, the changed rows hold their new rights; the removed
    // device holds nothing, whatever it asks for.
    const auto again = [&](const char* device) {
        // Signs the device in again with "pw-dev" and takes the new token; an empty token means
        // sign-in refused it.
        return ConsoleCaller{
            devOrg.code, QString::fromLatin1(device),
            qstr(
                signIn(devOrg.code, QString::fromLatin1(device), QStringLiteral("pw-dev")).value("session_token", ""))};
    };
    // The new session carries the rights saved after the change, balance and contact.
    EXPECT_EQ(dev("get_my_permissions", again("op-balance"))["permissions"], Json::array({"balance", "contact"}));
    // The removed device is refused at sign-in; a session it kept from
    // before holds nothing, whatever it asks for.
    EXPECT_EQ(verdict(signIn(devOrg.code, QStringLiteral("op-contact"), QStringLiteral("pw-dev"))),
              "not_an_operator_device");
    // The store makes a session for op-contact, which has no row now. Each check that follows
    // expects "forbidden", whatever function it reaches.
    const ConsoleCaller removed = unseatedSession(QStringLiteral("op-contact"));
    // The console refuses even a read of the session's own rights.
    EXPECT_EQ(verdict(dev("get_my_permissions", removed)), "forbidden");
    // Listing accounts is refused.
    EXPECT_EQ(verdict(dev("list_accounts", removed)), "forbidden");
    // A write that would switch the pro section off is refused.
    EXPECT_EQ(verdict(ads("set_setting", removed, Json{{"key", "pro_section"}, {"value", R"({"enabled":false})"}})),
              "forbidden");
    // Notifications are refused.
    EXPECT_EQ(verdict(call(QStringLiteral("notifications"), envelope("list", removed, Json::object()))), "forbidden");
    // An OrgSession is built with no name, carrying op-contact and the store-made token, so
    // codes() lists the organisation's codes as that device.
    EXPECT_EQ(verdict(codes("list_org_codes", OrgSession{devOrg.code, devOrg.id, {}, removed.device, removed.token})),
              "forbidden");
    // The wallet's balance is refused when asked from the removed device.
    EXPECT_EQ(verdict(walletCall("get_balance", devOrg, Json::object(), removed.device)), "forbidden");
    // The refused set_setting left the section as it was.
    EXPECT_TRUE(identity::sectionOpen(m_server->store()));

    // An ordinary organisation's owner sessions do not follow member rows.
    addMember(shop, QStringLiteral("shop-helper"), QStringLiteral("both"));
    // shop-helper signs in with the shop's password and receives an owner token.
    const QString helperToken =
        qstr(signIn(shop.code, QStringLiteral("shop-helper"), QStringLiteral("pw-shop")).value("session_token", ""));
    // The owner removes shop-helper's row.
    ASSERT_EQ(members("remove", shopOwner(), Json{{"target_device_code", "shop-helper"}}), "success");
    // The helper's token still verifies after its row is gone.
    EXPECT_EQ(verdict(verify(shop.code, helperToken)), "valid");
}

// A developer organisation's device codes are what tell its operators apart:
// no console reply, member list or realtime row answers them whole to anyone
// but the device itself, the administrator included.
TEST_P(Console, DeveloperDeviceCodesReachNoOtherOperator)
{
    // The five device codes of the developer organisation. A reply to one of them may name that
    // device's own code but none of the other four.
    const QStringList devDevices{devOrg.device, QStringLiteral("op-balance"), QStringLiteral("op-delete"),
                                 QStringLiteral("op-contact"), QStringLiteral("op-none")};
    // A balance request code made by an operator device, redeemed by another.
    const Json code = walletCall("create_balance_request", devOrg, Json{{"qr_amount", 1}, {"scan_amount", 0}},
                                 QStringLiteral("op-none"));
    // op-none made this balance request, so its device code is the requester's in the read and
    // redeem replies below.
    ASSERT_EQ(verdict(code), "success") << code.dump();
    // The shop member gives get_account_details a second row to mask later.
    addMember(shop, QStringLiteral("shop-member"), QStringLiteral("read"));

    // One read-only call: a function, an action and extra body keys.
    struct Read {
        const char* function;
        const char* action;
        Json extra;
    };
    // Console reads of every kind. redeem_qr_request is included because its reply names the
    // requester; whichever answer each caller gets, its text is searched the same way.
    const std::vector<Read> reads{
        {"developer_wallet", "list_accounts", Json::object()},
        {"developer_wallet", "get_account_details", Json{{"target_account_code", utf8(devOrg.code)}}},
        {"developer_wallet", "get_my_permissions", Json::object()},
        {"developer_wallet", "list_requests", Json{{"status_filter", "pending"}}},
        {"developer_wallet", "get_contact_settings", Json::object()},
        {"developer_wallet", "read_qr_request", Json{{"token", code.value("token", "")}}},
        {"developer_wallet", "redeem_qr_request", Json{{"token", code.value("token", "")}}},
        {"admin_ads", "list", Json::object()},
        {"admin_templates", "list", Json::object()},
    };
    // The administrator and three operators. op-none is left out because its own code is the
    // requester here and may appear in replies made to it.
    for (const ConsoleCaller& who : {owner(), op("balance"), op("delete"), op("contact")}) {
        // Each of these reads goes to each of these callers.
        for (const Read& read : reads) {
            // The trace names the caller's device and the action.
            SCOPED_TRACE(who.device.toStdString() + " / " + read.action);
            // The envelope carries the caller's owner token, as a signed-in console would.
            const Json reply =
                call(QString::fromLatin1(read.function), ConsoleTest::envelope(read.action, who, read.extra));
            // The reply is searched as dumped JSON text.
            const std::string text = reply.dump();
            // The caller's own device is skipped; the other four are searched for.
            for (const QString& device : devDevices) {
                if (device != who.device) {
                    // The code is searched between quotes, so only a JSON string equal to it
                    // matches. A masked form of the code, or a longer string that contains it, is
                    // not a match.
                    EXPECT_EQ(text.find('"' + utf8(device) + '"'), std::string::npos) << device.toStdString() << text;
                }
            }
        }
    }

    // The scan log of an operator's tracked code: the administrator scans it
    // (the app sends its device code with every scan made while signed in),
    // so do another operator and a customer, all from one fingerprint, and a
    // wrong password is typed on the administrator's device.
    const OrgSession byNone{devOrg.code, devOrg.id, devOrg.name, QStringLiteral("op-none"), op("none").token};
    // The code is made by op-none's session, so op-none is its creator and the others scan it as
    // other devices.
    const QString tracked = makeCode(byNone);
    // Three scans from three devices: the administrator's, op-balance's and a device with no
    // member row.
    for (const QString& device : {devOrg.device, QStringLiteral("op-balance"), QStringLiteral("a-customer-device")})
        ASSERT_EQ(scan(tracked, device)["result"], "success");
    // A wrong password typed on the administrator's device, so any record of it is also searched
    // for that device's code.
    ASSERT_EQ(verdict(signIn(devOrg.code, devOrg.device, QStringLiteral("wrong"))), "wrong_password");
    // Organisation reads the operators can make as members: the scan log, the code list,
    // notifications and the member list.
    const std::vector<Read> orgReads{
        {"image_codes", "list_scans", Json{{"full_code", utf8(tracked)}}},
        {"image_codes", "list_org_codes", Json::object()},
        {"notifications", "list", Json::object()},
        {"members", "list", Json::object()},
    };
    // op-none is included here: the search skips only the caller's own code, and op-none may see
    // "op-none" in these replies.
    for (const ConsoleCaller& who : {op("balance"), op("delete"), op("contact"), op("none")}) {
        for (const Read& read : orgReads) {
            // The trace names caller, function and action.
            SCOPED_TRACE(who.device.toStdString() + " / " + read.function + " " + read.action);
            // Each read goes out with the caller's envelope.
            const Json reply =
                call(QString::fromLatin1(read.function), ConsoleTest::envelope(read.action, who, read.extra));
            // Each of these reads must be served; a refusal would hide a leak behind an empty
            // reply.
            ASSERT_EQ(verdict(reply), "success") << reply.dump();
            // The search is the same as in the console loop above.
            const std::string text = reply.dump();
            // Every developer device except the caller is searched for.
            for (const QString& device : devDevices) {
                if (device != who.device) {
                    // Any quoted occurrence of another operator's code fails the check.
                    EXPECT_EQ(text.find('"' + utf8(device) + '"'), std::string::npos) << device.toStdString() << text;
                }
            }
        }
    }
    // Each scan keeps a stand-in of its device, so scans still group by
    // device; only the device itself sees its code.
    const auto scanDevices = [&](const ConsoleCaller& who) {
        // Gathers the device code of each scan row and each code in its same_device_codes list,
        // the latter prefixed "same:", then sorts the whole list so row order plays no part.
        std::vector<std::string> devices;
        // The scan log of the tracked code, read with the viewer's envelope.
        const Json reply =
            call(QStringLiteral("image_codes"), envelope("list_scans", who, Json{{"full_code", utf8(tracked)}}));
        // No "scans" key yields an empty list.
        for (const Json& row : reply.value("scans", Json::array())) {
            // The scan's own device code, as the viewer receives it.
            devices.push_back(row["device_code"].get<std::string>());
            for (const Json& same : row["same_device_codes"])
                devices.push_back("same:" + same.get<std::string>());
        }
        // Sorted, so the comparison is by content, not by the order of rows.
        std::sort(devices.begin(), devices.end());
        return devices;
    };
    using Devices = std::vector<std::string>;
    // Builds what a viewer should receive: its own code as it is, every other code through
    // maskedDevice, keeping any "same:" prefix. For the viewer "op-balance", "dev-creator" becomes
    // maskedDevice("dev-creator") while "same:op-balance" stays as it is.
    const auto seenBy = [](const std::string& own, std::vector<std::string> devices) {
        for (std::string& device : devices) {
            // A device that starts with "same:" keeps that prefix; rfind with position 0 tests
            // only the start of the string.
            const std::string prefix = device.rfind("same:", 0) == 0 ? "same:" : "";
            // The code without its prefix is compared with the viewer's own code.
            const std::string code = device.substr(prefix.size());
            device = prefix + (code == own ? code : maskedDevice(code));
        }
        // Sorted after masking, since masking changes the sort order.
        std::sort(devices.begin(), devices.end());
        // Comparable to scanDevices' sorted list.
        return devices;
    };
    // Three scans, one per device. Since all came from one fingerprint, each row lists the other
    // two devices, so each device appears once as a scanner and twice behind "same:": nine
    // entries.
    const Devices scanned{"a-customer-device", "dev-creator", "op-balance", "same:a-customer-device",
                          "same:a-customer-device", "same:dev-creator", "same:dev-creator", "same:op-balance",
                          "same:op-balance"};
    // The administrator sees its own code and the other two masked.
    EXPECT_EQ(scanDevices(owner()), seenBy("dev-creator", scanned));
    // op-balance sees its own code and the others masked, the administrator's included.
    EXPECT_EQ(scanDevices(op("balance")), seenBy("op-balance", scanned));

    // Another organisation's codes reach the delete right masked.
    EXPECT_EQ(dev("get_account_details", op("delete"),
                  Json{{"target_account_code", utf8(shop.code)}})["account"]["members"][1]["device_code"],
              maskedDevice("shop-member"));

    // The members list: each operator its own code, every other masked.
    const auto listed = [&](const ConsoleCaller& who) {
        // Keys by member name, so the lookups below rely on the distinct names given in SetUp
        // ("Operator delete", and so on).
        std::map<std::string, std::string> codes;
        // The member list as the caller's session reads it.
        const Json reply = call(QStringLiteral("members"), envelope("list", who, Json::object()));
        // Each row's name maps to the device code as served to the caller.
        for (const Json& row : reply.value("members", Json::array()))
            codes[row["name"].get<std::string>()] = row["device_code"].get<std::string>();
        // Names the reply lacks throw in at() below rather than reading empty.
        return codes;
    };
    // The administrator's view of the members list.
    const std::map<std::string, std::string> byAdmin = listed(owner());
    // Even the administrator reads an operator's code masked.
    EXPECT_EQ(byAdmin.at("Operator delete"), maskedDevice("op-delete"));
    // The same holds for the contact operator's row.
    EXPECT_EQ(byAdmin.at("Operator contact"), maskedDevice("op-contact"));
    // The contact operator's view.
    const std::map<std::string, std::string> byContact = listed(op("contact"));
    // Its own row shows its full code.
    EXPECT_EQ(byContact.at("Operator contact"), "op-contact");
    // Another operator's row is masked.
    EXPECT_EQ(byContact.at("Operator delete"), maskedDevice("op-delete"));
    // The administrator's row is named after the organisation, and it too is masked for the
    // operator.
    EXPECT_EQ(byContact.at("Operators"), maskedDevice(utf8(devOrg.device))) << "the administrator's row";

    // The members channel: the same rule for each subscriber.
    const auto subscribe = [&](const ConsoleCaller& who) {
        // A realtime connection to this server's websocket, with the anonymous key in the query
        // string.
        auto channel = std::make_unique<Channel>(QStringLiteral("ws://127.0.0.1:%1/realtime/v1/websocket?apikey=%2")
                                                     .arg(m_server->port())
                                                     .arg(QString::fromLatin1(kAnonKey)));
        // The socket must open before a join is sent.
        EXPECT_TRUE(channel->waitOpen());
        // Joins the members changes of the operators' organisation, filtered on its account_id,
        // with the caller's credential; "ok" means the join was accepted.
        EXPECT_EQ(channel->join(QStringLiteral("org_members_") + devOrg.id, "members", "*",
                                QStringLiteral("account_id=eq.") + devOrg.id,
                                joinCredential(who.org, who.device, who.token))["payload"]["status"],
                  "ok");
        // Returned as a unique_ptr so each subscriber keeps its own socket open until the end of
        // the test.
        return channel;
    };
    // The administrator's subscription.
    const auto admin = subscribe(owner());
    // The contact operator's subscription.
    const auto contact = subscribe(op("contact"));
    // A rename of op-delete produces a members change whose record names op-delete.
    const Json rename = envelope("rename_member", owner(), Json{{"target_device_code", "op-delete"}, {"name", "D"}});
    // The rename must succeed, or no change would arrive.
    ASSERT_EQ(verdict(call(QStringLiteral("members"), rename)), "success");
    // A second rename, of op-contact, made after the first.
    const Json renameOwn =
        envelope("rename_member", owner(), Json{{"target_device_code", "op-contact"}, {"name", "C"}});
    // That second rename must succeed too.
    ASSERT_EQ(verdict(call(QStringLiteral("members"), renameOwn)), "success");
    // The test waits for the op-contact change, which follows the op-delete rename, so the frames
    // checked below are those received by then.
    ASSERT_TRUE(admin->waitChange("op-contact"));
    // The contact subscriber waits for the same change.
    ASSERT_TRUE(contact->waitChange("op-contact"));
    // The frames the administrator's subscription has received so far.
    const std::vector<Json> toAdmin = admin->changes();
    // Some frame sent to the administrator carries op-delete's code masked in its record.
    EXPECT_TRUE(std::any_of(toAdmin.begin(), toAdmin.end(), [](const Json& f) {
        return f["payload"]["data"].value("record", Json::object()).value("device_code", Json())
            == maskedDevice("op-delete");
    }));
    // Frames reaching the contact operator must name, in both record and old_record, no device
    // code other than its own and op-delete's masked form. An absent code reads as empty and
    // passes.
    for (const Json& frame : contact->changes()) {
        // The change data of each frame.
        const Json& data = frame["payload"]["data"];
        // Both sides of a change are checked, since an UPDATE frame carries the row before and
        // after.
        for (const char* side : {"record", "old_record"}) {
            // A side without a device code reads as an empty string.
            const std::string device = data.value(side, Json::object()).value("device_code", std::string());
            // Any other value fails, with the whole frame printed.
            EXPECT_TRUE(device.empty() || device == "op-contact" || device == maskedDevice("op-delete")) << frame.dump();
        }
    }
}

// An ordinary owner may call list_requests (its kinds hold 'L') but sees only its own
// organisation's requests; an operator with the balance right sees everyone's.
TEST_P(Console, ListRequestsShowsAnOrdinaryOwnerItsOwnRequestsOnly)
{
    // A second ordinary organisation, so the filter has a foreign request to leave out.
    const OrgSession other =
        createOrg(QStringLiteral("Other Shop"), QStringLiteral("other-owner"), QStringLiteral("pw-other"));
    // The shop asks for 5 QR and 50 scans.
    fileDirectRequest(shop, 5, 50);
    // The other shop asks for 7 QR; a zero scan amount is left out of the body by
    // fileDirectRequest.
    fileDirectRequest(other, 7, 0);

    // Collects the account code of each row and sorts them, so row order does not matter.
    const auto codesOf = [](const Json& reply) {
        // Collected from the reply's "requests" rows.
        std::vector<std::string> codes;
        for (const Json& row : reply.value("requests", Json::array()))
            codes.push_back(row["account_code"].get<std::string>());
        // Sorted, so two lists compare by content.
        std::sort(codes.begin(), codes.end());
        // Returned for comparison with the expected codes.
        return codes;
    };
    // The shop owner's session filtering pending requests.
    const Json own = dev("list_requests", shopOwner(), Json{{"status_filter", "pending"}});
    // Only the shop's own code comes back.
    EXPECT_EQ(codesOf(own), std::vector<std::string>{utf8(shop.code)});
    // Both codes, sorted, as codesOf sorts its own.
    std::vector<std::string> both{utf8(shop.code), utf8(other.code)};
    // Sorted the same way as codesOf's output.
    std::sort(both.begin(), both.end());
    // The balance operator sees both organisations' requests.
    EXPECT_EQ(codesOf(dev("list_requests", op("balance"), Json{{"status_filter", "pending"}})), both);

    // The rows read as the wallet and the requests page read them.
    const Json& row = own["requests"][0];
    // The id is served as a JSON string.
    EXPECT_TRUE(row["id"].is_string());
    // The account name is joined into the row.
    EXPECT_EQ(row["account_name"], "Corner Shop");
    // The QR amount as asked.
    EXPECT_EQ(row["qr_amount"], 5);
    // The scan amount as asked.
    EXPECT_EQ(row["scan_amount"], 50);
    // A direct request carries no price.
    EXPECT_TRUE(row["purchase_amount_usd"].is_null());
    // Still pending.
    EXPECT_EQ(row["status"], "pending");
    // The request time must parse as ISO 8601 with milliseconds.
    EXPECT_TRUE(QDateTime::fromString(qstr(row["requested_at"].get<std::string>()), Qt::ISODateWithMs).isValid());
    // An unfulfilled request has no fulfilment time.
    EXPECT_TRUE(row["fulfilled_at"].is_null());

    // Other filters and bad forms.
    EXPECT_EQ(codesOf(dev("list_requests", shopOwner(), Json{{"status_filter", "fulfilled"}})),
              std::vector<std::string>{});
    // "all" is not a status filter the function takes.
    EXPECT_EQ(verdict(dev("list_requests", shopOwner(), Json{{"status_filter", "all"}})), "invalid_request");
    // A zero limit is refused.
    EXPECT_EQ(verdict(dev("list_requests", shopOwner(), Json{{"status_filter", "pending"}, {"limit", 0}})),
              "invalid_request");
    // A negative offset is refused.
    EXPECT_EQ(verdict(dev("list_requests", shopOwner(), Json{{"status_filter", "pending"}, {"offset", -1}})),
              "invalid_request");
}

// Search terms containing LIKE wildcards must match literally, and case is ignored.
TEST_P(Console, AccountsListSearchesLiterallyAndAnswersTypedRows)
{
    // A name holding '%', which a LIKE pattern would otherwise read as "any text".
    createOrg(QStringLiteral("Alpha 100%"), QStringLiteral("alpha-1"));
    // A name holding '_', which a LIKE pattern would otherwise read as "any one character".
    createOrg(QStringLiteral("alpha_two"), QStringLiteral("alpha-2"));
    // "AlphaXtwo" would match "alpha_two" if '_' were left as a wildcard.
    createOrg(QStringLiteral("AlphaXtwo"), QStringLiteral("alpha-3"));
    // The names of list_accounts' rows for a search. An empty search sends no "search" key at all.
    const auto names = [&](const char* search) {
        // Limit 50 covers every account this test makes.
        Json extra{{"limit", 50}, {"offset", 0}};
        // A search key is sent only for a non-empty term.
        if (*search)
            extra["search"] = search;
        // op("none") holds no right, yet list_accounts (an 'O' row) is open to it.
        const Json reply = dev("list_accounts", op("none"), extra);
        // The names in reply order.
        std::vector<std::string> out;
        // No "accounts" key yields an empty list.
        for (const Json& row : reply.value("accounts", Json::array()))
            out.push_back(row["name"].get<std::string>());
        // Returned in the order served.
        return out;
    };
    using Names = std::vector<std::string>;
    // Developer accounts first, then by name.
    EXPECT_EQ(names(""), (Names{"Operators", "Alpha 100%", "alpha_two", "AlphaXtwo", "Corner Shop"}));
    // '%' matches only the name that contains it.
    EXPECT_EQ(names("%"), (Names{"Alpha 100%"}));
    // '_' matches only "alpha_two", not "AlphaXtwo".
    EXPECT_EQ(names("_"), (Names{"alpha_two"}));
    // Upper-case "ALPHA" finds all three names.
    EXPECT_EQ(names("ALPHA"), (Names{"Alpha 100%", "alpha_two", "AlphaXtwo"}));
    // Five characters from inside the shop's code, in lower case, find the shop, so the search
    // also covers codes.
    EXPECT_EQ(names(qPrintable(shop.code.toLower().mid(1, 5))), (Names{"Corner Shop"}));
    // A term that matches nothing gives an empty list, not an error.
    EXPECT_EQ(names("nothing like it"), Names{});

    // Offset 1 skips "Operators", so with limit 2 the page starts at "Alpha 100%".
    const Json page = dev("list_accounts", op("none"), Json{{"limit", 2}, {"offset", 1}});
    // Exactly two rows fit the page.
    ASSERT_EQ(page["accounts"].size(), 2u);
    // The first row after the skipped one.
    EXPECT_EQ(page["accounts"][0]["name"], "Alpha 100%");
    // Out of range or non-integer paging is refused: a zero or too large limit, a negative or huge
    // offset, a fractional limit.
    for (const Json& extra : {Json{{"limit", 0}}, Json{{"limit", 100001}}, Json{{"offset", -1}}, Json{{"offset", 1e12}},
                              Json{{"limit", 2.5}}}) {
        // Each bad value is refused on its own.
        EXPECT_EQ(verdict(dev("list_accounts", op("none"), extra)), "invalid_request") << extra.dump();
    }

    // A second member, so member_count reads 2.
    addMember(shop, QStringLiteral("shop-member"), QStringLiteral("read"));
    // Searching the shop's full code finds just the shop.
    const Json rows = dev("list_accounts", op("none"), Json{{"search", utf8(shop.code)}})["accounts"];
    // Exactly one row.
    ASSERT_EQ(rows.size(), 1u);
    // The row checked field by field below.
    const Json& row = rows[0];
    // The id is served as a string.
    EXPECT_EQ(row["id"], utf8(shop.id));
    // The account code.
    EXPECT_EQ(row["code"], utf8(shop.code));
    // An ordinary account is not a developer one.
    EXPECT_EQ(row["is_developer"], false);
    // The welcome gift set in SetUp by setGift(10, 100).
    EXPECT_EQ(row["wallets"], (Json{{"qr_balance", 10}, {"scan_balance", 100}}));
    // The owner and the member added above.
    EXPECT_EQ(row["member_count"], 2);
    // The creation time is a string.
    EXPECT_TRUE(row["created_at"].is_string());
    // The last activity is a string or null.
    EXPECT_TRUE(row["last_activity"].is_string() || row["last_activity"].is_null());
    // The operators' own organisation is marked as a developer account.
    EXPECT_EQ(dev("list_accounts", op("none"), Json{{"search", utf8(devOrg.code)}})["accounts"][0]["is_developer"],
              true);
}

// Operators of any right read account details, with member device codes masked.
TEST_P(Console, AccountDetailsShowMemberDevicesMasked)
{
    // A named read member, whose row is checked below.
    addMember(shop, QStringLiteral("shop-member"), QStringLiteral("read"), QStringLiteral("Sam"));
    // The first of two codes, so qr_count reads 2.
    makeCode(shop);
    // The second code.
    makeCode(shop);
    // Four sessions with different rights; each reads the same details.
    for (const ConsoleCaller& who : {op("delete"), owner(), op("balance"), op("none")}) {
        // The trace names the reading device.
        SCOPED_TRACE(who.device.toStdString());
        // The target code is sent in lower case and still found.
        const Json reply = dev("get_account_details", who, Json{{"target_account_code", utf8(shop.code.toLower())}});
        // Any refusal stops this caller's checks.
        ASSERT_EQ(reply.value("success", false), true) << reply.dump();
        // The account record checked below.
        const Json& account = reply["account"];
        // The two codes made above.
        EXPECT_EQ(account["qr_count"], 2);
        // The shop was made with a password.
        EXPECT_EQ(account["has_password"], true);
        // No recovery e-mail was set.
        EXPECT_TRUE(account["recovery_email"].is_null());
        // The codes made above count as activity.
        EXPECT_TRUE(account["last_activity"].is_string());
        // The owner and Sam.
        ASSERT_EQ(account["members"].size(), 2u);
        // Sam's row follows the owner's.
        const Json& member = account["members"][1];
        // The name as given.
        EXPECT_EQ(member["name"], "Sam");
        // The role as given.
        EXPECT_EQ(member["role"], "read");
        // The member id is a string.
        EXPECT_TRUE(member["id"].is_string());
        // The time it was added is a string.
        EXPECT_TRUE(member["added_at"].is_string());
        // Sam's device code reaches every operator masked.
        EXPECT_EQ(member["device_code"], maskedDevice("shop-member"));
    }
    // An account code that does not exist.
    EXPECT_EQ(verdict(dev("get_account_details", op("none"), Json{{"target_account_code", "NOPE0000"}})),
              "account_not_found");
}

// Each case runs in order on the shop's wallet, so the "after" figures add up from case to case. A
// refused case must leave no transaction and no notification anywhere.
TEST_P(Console, AddAndDeductMoveBalancesWithTransactionsAndNotices)
{
    // One credit or debit by the balance operator and everything it is expected to leave behind.
    struct Case {
        // Shown in the trace.
        const char* name;
        // add_balance or deduct_balance.
        const char* action;
        Json extra; // after "target_account_code"
        // The verdict word expected.
        std::string answer;
        // The shop's QR and scan balances after the case, building on the cases before it.
        WalletFigures after;
        const char* txType; // nullptr: no transaction
        const char* noticeTitle; // the target's notice; nullptr: none
        // The type of the notice written to the operators' own organisation; nullptr: none.
        const char* operatorNotice;
    };
    // The wallet starts at 10 QR and 100 scans. The gift adds 3 and 30 (13, 130); the purchase
    // adds 20 scans (13, 150); the deduct takes 3 and 50 (10, 100). Every later case is refused
    // and leaves 10 and 100.
    const std::vector<Case> cases{
        {"gift",
         "add_balance",
         Json{{"qr_amount", 3}, {"scan_amount", 30}, {"balance_kind", "gift"}},
         "success",
         {13, 130},
         "bonus",
         "notif_balance_gift_title",
         "dev_balance_added"},
        {"purchase, scans only",
         "add_balance",
         Json{{"scan_amount", 20}, {"notes", "paid"}, {"balance_kind", "request"}},
         "success",
         {13, 150},
         "purchase",
         "notif_balance_request_title",
         "dev_balance_added"},
        {"deduct",
         "deduct_balance",
         Json{{"qr_amount", 3}, {"scan_amount", 50}, {"notes", "refund of a double payment"}},
         "success",
         {10, 100},
         "consume",
         "notif_balance_deducted_title",
         "dev_balance_deducted"},
        {"deduct below 0",
         "deduct_balance",
         Json{{"qr_amount", 11}},
         "insufficient_balance",
         {10, 100},
         nullptr,
         nullptr,
         nullptr},
        {"negative add",
         "add_balance",
         Json{{"qr_amount", -5}, {"balance_kind", "gift"}},
         "invalid_amount",
         {10, 100},
         nullptr,
         nullptr,
         nullptr},
        {"negative deduct",
         "deduct_balance",
         Json{{"qr_amount", -5}},
         "invalid_amount",
         {10, 100},
         nullptr,
         nullptr,
         nullptr},
        {"no amount",
         "add_balance",
         Json{{"balance_kind", "gift"}},
         "invalid_amount",
         {10, 100},
         nullptr,
         nullptr,
         nullptr},
        {"zero amounts",
         "deduct_balance",
         Json{{"qr_amount", 0}, {"scan_amount", 0}},
         "invalid_amount",
         {10, 100},
         nullptr,
         nullptr,
         nullptr},
        {"beyond the bound",
         "add_balance",
         Json{{"qr_amount", 100000001}, {"balance_kind", "gift"}},
         "invalid_amount",
         {10, 100},
         nullptr,
         nullptr,
         nullptr},
        {"QR credits beyond one operation's bound",
         "add_balance",
         Json{{"qr_amount", limits::kMaxQr + 1}, {"balance_kind", "gift"}},
         "invalid_amount",
         {10, 100},
         nullptr,
         nullptr,
         nullptr},
        {"scan credits beyond one operation's bound",
         "deduct_balance",
         Json{{"scan_amount", limits::kMaxScans + 1}},
         "invalid_amount",
         {10, 100},
         nullptr,
         nullptr,
         nullptr},
        {"unknown kind",
         "add_balance",
         Json{{"qr_amount", 1}, {"balance_kind", "free"}},
         "invalid_request",
         {10, 100},
         nullptr,
         nullptr,
         nullptr},
        {"note too long",
         "deduct_balance",
         Json{{"qr_amount", 1}, {"notes", std::string(1001, 'n')}},
         "invalid_request",
         {10, 100},
         nullptr,
         nullptr,
         nullptr},
    };
    // The ids a query's first column lists.
    const auto idsOf = [this](const QString& sql, const QVariantList& args) {
        // The first column of each row, collected as strings into a set.
        QSet<QString> ids;
        // The store's query is reused by reference, so it is read to the end here.
        QSqlQuery& q = m_server->store().exec(sql, args);
        // Every row's id goes into the set.
        while (q.next())
            ids.insert(q.value(0).toString());
        // finish() releases the query before the store runs the next one.
        q.finish();
        // Compared as sets, so order plays no part.
        return ids;
    };
    // Rows written by one request can share a creation time and ids are
    // random, so a case's own row is the one whose id was not there before.
    const QString txRows =
        QStringLiteral("SELECT id, type, qr_delta, scan_delta, reason, reason_params, notes, operator_name, "
                       "member_name, operator_device FROM wallet_transactions WHERE account_id = ?");
    // The notice columns, read by position below: 1 type, 2 title, 3 body, 4 params, 5
    // device_code.
    const QString noticeRows =
        QStringLiteral("SELECT id, type, title, body, params, device_code FROM notifications WHERE account_id = ?");
    // The cases run in order on the same wallet.
    for (const Case& c : cases) {
        // The trace names the case.
        SCOPED_TRACE(c.name);
        // Transaction ids before the case, so the case's own row can be told apart.
        const QSet<QString> txBefore = idsOf(txRows, {shop.id.toLongLong()});
        // The shop's notice ids before the case.
        const QSet<QString> shopNoticesBefore = idsOf(noticeRows, {shop.id.toLongLong()});
        // The operators' notice ids before the case.
        const QSet<QString> devNoticesBefore = idsOf(noticeRows, {devOrg.id.toLongLong()});
        // A count across every account, so a refused case that wrote a notice anywhere fails.
        const qint64 noticesBefore = countRows(QStringLiteral("SELECT COUNT(*) FROM notifications"));
        // The target comes first; the case's keys are merged after it.
        Json extra{{"target_account_code", utf8(shop.code)}};
        for (const auto& [key, value] : c.extra.items())
            extra[key] = value;
        // The balance operator makes the call.
        EXPECT_EQ(verdict(dev(c.action, op("balance"), extra)), c.answer);
        // The wallet after the case.
        EXPECT_EQ(wallet(shop), c.after);
        // A refused case: no new transaction row and no notification in the whole table.
        if (!c.txType) {
            EXPECT_EQ(idsOf(txRows, {shop.id.toLongLong()}), txBefore);
            EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM notifications")), noticesBefore);
            // Nothing more to check for a refused case.
            continue;
        }
        // The one new row of a query: its values by column, empty when there is not exactly one.
        const auto newRow = [this](const QString& sql, qint64 account, const QSet<QString>& before) {
            // The values of the last new row seen.
            QVariantList row;
            // The number of rows whose id was not in `before`.
            int found = 0;
            // The query is run for the given account.
            QSqlQuery& q = m_server->store().exec(sql, {account});
            while (q.next()) {
                // Rows that were there before the case are skipped.
                if (before.contains(q.value(0).toString()))
                    continue;
                // Counted, so two new rows are told apart from one.
                ++found;
                // Only the latest new row is kept.
                row.clear();
                // Every column, in query order.
                for (int i = 0; i < q.record().count(); ++i)
                    row.append(q.value(i));
            }
            // The query is released for the next one.
            q.finish();
            // Empty unless exactly one new row turned up, which makes the size assertion below
            // fail.
            return found == 1 ? row : QVariantList();
        };
        // The case's own transaction row.
        const QVariantList tx = newRow(txRows, shop.id.toLongLong(), txBefore);
        // Ten columns means exactly one new row was found.
        ASSERT_EQ(tx.size(), 10);
        // The operator's notes, member name and masked device go with the
        // row; the member name of the organisation's own spending stays empty.
        if (c.extra.contains("notes"))
            EXPECT_EQ(tx[6].toString(), qstr(c.extra["notes"].get<std::string>()));
        else
            EXPECT_TRUE(tx[6].isNull());
        // operator_name is the operator's member name set in SetUp.
        EXPECT_EQ(tx[7].toString(), QStringLiteral("Operator balance"));
        // member_name is empty for an operator's move.
        EXPECT_TRUE(tx[8].isNull());
        // The operator's device is stored masked, computed the same way as identity::maskDevice.
        EXPECT_EQ(tx[9].toString(), identity::maskDevice(QStringLiteral("op-balance")));
        // The transaction type: bonus, purchase or consume.
        EXPECT_EQ(tx[1].toString(), QString::fromLatin1(c.txType));
        // An absent amount counts as 0.
        const qint64 qr = c.extra.value("qr_amount", 0);
        // An absent scan amount counts as 0.
        const qint64 scans = c.extra.value("scan_amount", 0);
        // A debit is stored as a negative delta: the deduct case with qr 3 and scans 50 expects -3
        // and -50.
        const int sign = QByteArray(c.txType) == "consume" ? -1 : 1;
        // The QR delta with its sign.
        EXPECT_EQ(tx[2].toLongLong(), sign * qr);
        // The scan delta with its sign.
        EXPECT_EQ(tx[3].toLongLong(), sign * scans);
        // A purchase carries a reason key and its amounts as parameters.
        if (QByteArray(c.txType) == "purchase") {
            // The reason key of a purchase.
            EXPECT_EQ(tx[4].toString(), QStringLiteral("tx_reason_purchase"));
            // The purchase case has no qr_amount, so its parameters read qr 0 and scans 20.
            EXPECT_EQ(parseJson(tx[5].toString().toUtf8()), (Json{{"qr", qr}, {"scans", scans}}));
        } else {
            // Gifts and deducts carry no reason.
            EXPECT_TRUE(tx[4].isNull());
        }

        // The shop's one new notice.
        const QVariantList n = newRow(noticeRows, shop.id.toLongLong(), shopNoticesBefore);
        // Six columns means exactly one new notice was found.
        ASSERT_EQ(n.size(), 6);
        // The title key chosen by the kind of move.
        EXPECT_EQ(n[2].toString(), QString::fromLatin1(c.noticeTitle));
        // The notice repeats the amounts without sign.
        EXPECT_EQ(parseJson(n[4].toString().toUtf8()), (Json{{"qr", qr}, {"scans", scans}}));
        // A null device code sends the notice to every device of the shop.
        EXPECT_TRUE(n[5].isNull()) << "every device of the organisation";

        // The notice written to the operators' organisation.
        const QVariantList mine = newRow(noticeRows, devOrg.id.toLongLong(), devNoticesBefore);
        // Exactly one new notice there too.
        ASSERT_EQ(mine.size(), 6);
        // dev_balance_added or dev_balance_deducted.
        const QString type = QString::fromLatin1(c.operatorNotice);
        // The type as the case names it.
        EXPECT_EQ(mine[1].toString(), type);
        // The title key is derived from the type.
        EXPECT_EQ(mine[2].toString(), QStringLiteral("notif_%1_title").arg(type));
        // So is the body key.
        EXPECT_EQ(mine[3].toString(), QStringLiteral("notif_%1_body").arg(type));
        // The parameters of the operators' notice.
        const Json params = parseJson(mine[4].toString().toUtf8());
        // They name the account by code.
        EXPECT_EQ(params["account_code"], utf8(shop.code));
        // And by name.
        EXPECT_EQ(params["account_name"], "Corner Shop");
        // The QR amount, without sign.
        EXPECT_EQ(params["qr"], qr);
        // The scan amount, without sign.
        EXPECT_EQ(params["scans"], scans);
        // The time of the move, as a string.
        EXPECT_TRUE(params["at"].is_string());
    }
    // An unknown account is answered as such, after the balance guard let the call through.
    EXPECT_EQ(verdict(dev("add_balance", op("balance"),
                          Json{{"target_account_code", "NOPE0000"}, {"qr_amount", 1}, {"balance_kind", "gift"}})),
              "account_not_found");
}

// Each request changes state once: after fulfilment or rejection, every later fulfil or reject
// answers "request_not_pending" and moves no credit.
TEST_P(Console, RequestsAreFulfilledOrRejectedOnce)
{
    // The older request: 4 QR and 40 scans.
    fileDirectRequest(shop, 4, 40);
    // The newer request: 6 QR and no scans.
    fileDirectRequest(shop, 6, 0);
    // Pending ids come back newest first, which the next two lines rely on.
    const std::vector<std::string> pending = requestIds("pending");
    // Both requests are pending.
    ASSERT_EQ(pending.size(), 2u);
    // The newer request's id.
    const std::string newest = pending[0];
    // The older request's id.
    const std::string oldest = pending[1];

    // Fulfilling the older request credits 4 and 40: 10 + 4 = 14 QR and 100 + 40 = 140 scans.
    EXPECT_EQ(verdict(dev("fulfill_request", op("balance"), Json{{"request_id", oldest}})), "success");
    // The wallet after the credit.
    EXPECT_EQ(wallet(shop), (WalletFigures{14, 140}));
    // A second fulfil of the same request is refused.
    EXPECT_EQ(verdict(dev("fulfill_request", op("balance"), Json{{"request_id", oldest}})), "request_not_pending");
    // So is rejecting it afterwards.
    EXPECT_EQ(verdict(dev("reject_request", op("balance"), Json{{"request_id", oldest}})), "request_not_pending");
    // The wallet has not moved again.
    EXPECT_EQ(wallet(shop), (WalletFigures{14, 140})) << "credited once";
    // Two balance_added notices: the welcome gift and this credit.
    EXPECT_EQ(notices(shop, QStringLiteral("balance_added")), 2) << "the welcome gift and this one";

    // The id is sent as a number here, through stoll, and is taken as well as the string form.
    EXPECT_EQ(verdict(dev("reject_request", op("balance"),
                          Json{{"request_id", std::stoll(newest)}, {"rejection_reason", "No payment"}})),
              "success");
    // A rejected request cannot be fulfilled afterwards.
    EXPECT_EQ(verdict(dev("fulfill_request", op("balance"), Json{{"request_id", newest}})), "request_not_pending");
    // The rejection credited nothing.
    EXPECT_EQ(wallet(shop), (WalletFigures{14, 140}));
    // The rejection notice sent to the shop.
    QSqlQuery& n = m_server->store().exec(
        QStringLiteral("SELECT title, params FROM notifications WHERE account_id = ? AND type = 'purchase_rejected'"),
        {shop.id.toLongLong()});
    // One such notice exists.
    ASSERT_TRUE(n.next());
    // Its title key.
    EXPECT_EQ(n.value(0).toString(), QStringLiteral("notif_purchase_rejected_title"));
    // Its parameters carry the operator's reason.
    EXPECT_EQ(parseJson(n.value(1).toString().toUtf8()), (Json{{"reason", "No payment"}}));
    // The query is released.
    n.finish();

    // The older request alone is fulfilled.
    EXPECT_EQ(requestIds("fulfilled"), std::vector<std::string>{oldest});
    // The newer request is listed as rejected.
    const Json rejected = dev("list_requests", op("balance"), Json{{"status_filter", "rejected"}});
    // Exactly one rejected request.
    ASSERT_EQ(rejected["requests"].size(), 1u);
    // It keeps the reason given.
    EXPECT_EQ(rejected["requests"][0]["rejection_reason"], "No payment");
    // The shop owner's own list of fulfilled requests.
    const Json fulfilled = dev("list_requests", shopOwner(), Json{{"status_filter", "fulfilled"}});
    // A fulfilled request carries its fulfilment time.
    EXPECT_TRUE(fulfilled["requests"][0]["fulfilled_at"].is_string());

    // An id that matches no request, one that is not a number, and a numeric one are all answered
    // "not_found".
    for (const Json& id : {Json("1"), Json("not-a-number"), Json(12345)})
        EXPECT_EQ(verdict(dev("fulfill_request", op("balance"), Json{{"request_id", id}})), "not_found") << id.dump();
}

// Refused deletions change nothing. A deletion removes every row the shop owns in the listed
// tables, its image files and its sessions, while the other shop keeps all of its own.
TEST_P(Console, DeletingAnAccountEndsItsSessionsAndRemovesEverythingOfIt)
{
    // A second organisation whose data must survive the deletion.
    const OrgSession other =
        createOrg(QStringLiteral("Other Shop"), QStringLiteral("other-owner"), QStringLiteral("pw-other"));
    // A second member, so the deletion reports two member rows.
    addMember(shop, QStringLiteral("shop-reader"), QStringLiteral("read"), QStringLiteral("Reader"));
    // A code of the shop, whose picture must be gone afterwards.
    const QString shopCode = makeCode(shop);
    // A code of the other shop, whose picture must remain.
    const QString otherCode = makeCode(other);
    // The stored image URL of a code.
    const auto imageOf = [&](const QString& code) { return codeValue(code, QStringLiteral("image_url")).toString(); };
    // The shop's image URL.
    const QString shopImage = imageOf(shopCode);
    // The other shop's image URL.
    const QString otherImage = imageOf(otherCode);
    // The picture is served before the deletion.
    ASSERT_EQ(getUrl(shopImage).status, 200);
    // The file path is the media directory plus the URL from "/media/" on, with the word itself
    // dropped: indexOf plus 6 keeps the slash, so "…/media/code-images/x" gives "/code-images/x".
    const QString shopFile = mediaDir() + shopImage.mid(shopImage.indexOf(QStringLiteral("/media/")) + 6);
    // The file exists before the deletion.
    ASSERT_TRUE(QFile::exists(shopFile)) << shopFile.toStdString();
    // A purchase request, so purchase_requests has a row to remove.
    fileDirectRequest(shop, 1, 0);
    // A balance request code, so qr_requests has one too.
    ASSERT_EQ(verdict(walletCall("create_balance_request", shop, Json{{"qr_amount", 1}, {"scan_amount", 0}})),
              "success");
    // The member rows as the owner reads them, to match against the DELETE frames.
    const Json oldRows = call(QStringLiteral("members"),
                              Json{{"action", "list"},
                                   {"org_code", utf8(shop.code)},
                                   {"device_code", utf8(shop.device)},
                                   {"session_token", utf8(shop.token)}})["members"];
    // The owner and shop-reader.
    ASSERT_EQ(oldRows.size(), 2u);

    // A realtime socket on this server.
    Channel channel(QStringLiteral("ws://127.0.0.1:%1/realtime/v1/websocket?apikey=%2&vsn=1.0.0")
                        .arg(m_server->port())
                        .arg(QString::fromLatin1(kAnonKey)));
    // The socket must open before the join.
    ASSERT_TRUE(channel.waitOpen());
    // Joins the shop's members changes with the owner's credential.
    ASSERT_EQ(channel.join(QStringLiteral("org_members_") + shop.id, "members", "*",
                           QStringLiteral("account_id=eq.") + shop.id,
                           joinCredential(shop.code, shop.device, shop.token))["payload"]["status"],
              "ok");

    // Returns the verdict of a deletion of `target`, confirmed with `confirm`, made by `who`.
    const auto del = [&](const ConsoleCaller& who, const QString& target, const QString& confirm) {
        // Both codes are sent as UTF-8.
        return verdict(
            dev("delete_account", who, Json{{"target_account_code", utf8(target)}, {"confirm_code", utf8(confirm)}}));
    };
    // The confirmation must be the target's own code; the other shop's code is refused.
    EXPECT_EQ(del(op("delete"), shop.code, other.code), "code_mismatch");
    // The operators' own organisation cannot be deleted, even when confirmed.
    EXPECT_EQ(del(op("delete"), devOrg.code, devOrg.code), "cannot_delete_developer");
    // An unknown account is answered as such.
    EXPECT_EQ(del(op("delete"), QStringLiteral("NOPE0000"), QStringLiteral("NOPE0000")), "account_not_found");
    // A code carrying a NUL character is refused as malformed.
    EXPECT_EQ(del(op("delete"), shop.code + QChar(0), shop.code), "invalid_request");
    // None of the refusals touched the shop's session.
    EXPECT_EQ(verdict(verify(shop.code, shop.token)), "valid");
    // The operator's typed code is trimmed and compared without case.
    EXPECT_EQ(del(op("delete"), shop.code, QStringLiteral("  ") + shop.code.toLower() + QStringLiteral(" ")),
              "success");

    // One DELETE per member with its full old row ends every member session.
    // (Earlier INSERTs may still arrive: PostgreSQL delivers them late.)
    std::vector<Json> deleted;
    // The changes are read again on each poll, so `deleted` holds every DELETE received up to that
    // moment.
    ASSERT_TRUE(waitUntil([&] {
        // Cleared on each poll, or earlier polls would count twice.
        deleted.clear();
        // Every change received so far.
        for (const Json& change : channel.changes()) {
            // Only DELETE frames are kept, by their old row.
            if (change["payload"]["data"]["type"] == "DELETE")
                deleted.push_back(change["payload"]["data"]["old_record"]);
        }
        // Two deletes are awaited: the owner's row and the reader's.
        return deleted.size() >= 2;
    }));
    // No more than two.
    ASSERT_EQ(deleted.size(), 2u);
    // Each member row read before the deletion is looked for among the old rows.
    for (const Json& old : oldRows) {
        // A match needs some DELETE frame to agree with it.
        const bool found = std::any_of(deleted.begin(), deleted.end(), [&](const Json& row) {
            // Every key and value of the old member row must be present and equal in the frame's
            // old row.
            for (const auto& [key, value] : old.items()) {
                // Any differing or absent key rules the frame out.
                if (row.value(key, Json()) != value)
                    return false;
            }
            // All keys agreed.
            return true;
        });
        // The whole old row is printed when no frame matched it.
        EXPECT_TRUE(found) << old.dump();
    }
    // The owner's session ended with the account.
    EXPECT_EQ(verdict(verify(shop.code, shop.token)), "invalid_session");
    // The member device is no longer known.
    EXPECT_EQ(verdict(checkStatus(shop.code, QStringLiteral("shop-reader"))), "no_member");

    // Counts the rows a table holds for an organisation's account id.
    const auto rowsOf = [&](const char* table, const OrgSession& org) {
        // The table name is put into the SQL text; only the fixed names below are passed.
        return countRows(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE account_id = ?").arg(QLatin1String(table)),
                         {org.id.toLongLong()});
    };
    // Every table that held shop data must have none left.
    for (const char* table : {"members", "image_codes", "issued_codes", "wallets", "wallet_transactions",
                              "notifications", "owner_sessions", "purchase_requests", "qr_requests", "media"})
        EXPECT_EQ(rowsOf(table, shop), 0) << table;
    // purchase_requests and qr_requests are left out for the other shop, which filed neither, so
    // zero there would prove nothing.
    for (const char* table : {"members", "image_codes", "issued_codes", "wallets", "wallet_transactions",
                              "notifications", "owner_sessions", "media"})
        EXPECT_GT(rowsOf(table, other), 0) << "another organisation keeps its " << table;
    // The picture URL now answers 404.
    EXPECT_EQ(getUrl(shopImage).status, 404);
    // The file is gone from disk.
    EXPECT_FALSE(QFile::exists(shopFile));
    // The other shop's picture is still served.
    EXPECT_EQ(getUrl(otherImage).status, 200);
    // The other shop's session is untouched.
    EXPECT_EQ(verdict(verify(other.code, other.token)), "valid");

    // The deletion's record outlives the account: which one, when, by whom.
    QSqlQuery& audit = m_server->store().exec(
        QStringLiteral("SELECT account_code, account_name, deleted_at, operator_org, operator_name, operator_device "
                       "FROM account_deletions"));
    // One deletion record exists.
    ASSERT_TRUE(audit.next()) << "a deletion leaves its record";
    // The deleted account's code.
    EXPECT_EQ(audit.value(0).toString(), shop.code);
    // Its name at the time of deletion.
    EXPECT_EQ(audit.value(1).toString(), QStringLiteral("Corner Shop"));
    // The deletion time, ISO 8601 with milliseconds.
    EXPECT_TRUE(QDateTime::fromString(audit.value(2).toString(), Qt::ISODateWithMs).isValid());
    // The operators' organisation that made it.
    EXPECT_EQ(audit.value(3).toString(), devOrg.code);
    // The operator's member name.
    EXPECT_EQ(audit.value(4).toString(), QStringLiteral("Operator delete"));
    // The operator's device, stored masked.
    EXPECT_EQ(audit.value(5).toString(), identity::maskDevice(QStringLiteral("op-delete"))) << "masked";
    // The four refused deletions left no record, so this was the only one.
    EXPECT_FALSE(audit.next()) << "refused deletions leave none";
    // The query is released.
    audit.finish();
}

// A reset stores the password exactly as sent (spaces kept) or generates one, answers it to the
// operator, and ends every session of the account.
TEST_P(Console, PasswordResetStoresTheSentTextAndRevokesTokens)
{
    // A second owner session on another device, to show a reset ends more than one.
    const QString second =
        qstr(signIn(shop.code, QStringLiteral("second-device"), QStringLiteral("pw-shop")).value("session_token", ""));
    // A reset of the shop by op-delete. Keys in `extra` are merged after the target, so a case may
    // replace it.
    const auto reset = [&](const Json& extra) {
        // The default target is the shop.
        Json body{{"target_account_code", utf8(shop.code)}};
        // Extra keys overwrite the defaults.
        for (const auto& [key, value] : extra.items())
            body[key] = value;
        // The delete right is the one that resets passwords (a 'D' row in the matrix).
        return dev("reset_account_password", op("delete"), body);
    };
    // "abc" is refused as weak.
    EXPECT_EQ(verdict(reset(Json{{"new_password", "abc"}})), "weak_password");
    // 1001 characters is refused as malformed, not as weak.
    EXPECT_EQ(verdict(reset(Json{{"new_password", std::string(1001, 'p')}})), "invalid_request");
    // The std::string is built with its length, so the NUL byte is kept in the password, which is
    // refused.
    EXPECT_EQ(verdict(reset(Json{{"new_password", std::string("ab\0cd", 5)}})), "invalid_request");
    // A refused reset ends no session.
    EXPECT_EQ(verdict(verify(shop.code, shop.token)), "valid") << "a refused reset changes nothing";

    // The password " pass " has a leading and a trailing space.
    const Json sent = reset(Json{{"new_password", " pass "}});
    // The reply repeats the password, spaces included.
    ASSERT_EQ(sent, (Json{{"success", true}, {"new_password", " pass "}}));
    // The owner's session is ended.
    EXPECT_EQ(verdict(verify(shop.code, shop.token)), "invalid_session");
    // So is the second device's session.
    EXPECT_EQ(verdict(verify(shop.code, second)), "invalid_session");
    // Its end reason names the operators' reset.
    EXPECT_EQ(endReason(verify(shop.code, second)), "password_reset") << "reset by the operators";
    // The trimmed "pass" does not open the account.
    EXPECT_EQ(verdict(signIn(shop.code, QStringLiteral("x"), QStringLiteral("pass"))), "wrong_password");
    // Only the exact text with its spaces signs in.
    EXPECT_EQ(verdict(signIn(shop.code, QStringLiteral("x"), QStringLiteral(" pass "))), "admin_login");

    // Without a new_password the reset makes one.
    const Json generated = reset(Json::object());
    // The generated reset succeeds.
    ASSERT_EQ(verdict(generated), "success");
    // The generated password is read from the reply.
    const QString password = qstr(generated.value("new_password", ""));
    // Twelve characters, each from the character set in the pattern.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-HJ-NP-Za-km-z2-9]{12}$")).match(password).hasMatch())
        << password.toStdString();
    // The generated password signs in.
    EXPECT_EQ(verdict(signIn(shop.code, QStringLiteral("x"), password)), "admin_login");

    // A developer account's password opens its member management: only an
    // operator holding every right may reset it.
    const Json devReset = dev("reset_account_password", op("delete"), Json{{"target_account_code", utf8(devOrg.code)}});
    // It is refused: that needs every right.
    EXPECT_EQ(verdict(devReset), "forbidden");
    // The password "pw-dev" still opens an operator device.
    EXPECT_EQ(verdict(signIn(devOrg.code, QStringLiteral("op-none"), QStringLiteral("pw-dev"))), "admin_login");
    // The target is replaced through `extra`; an unknown code is answered as such.
    EXPECT_EQ(verdict(reset(Json{{"target_account_code", "NOPE0000"}})), "account_not_found");
}

// A reset hashes its password off the dispatcher's thread. dispatchAsync gives no answer at once,
// and the callback receives it later.
TEST_P(Console, PasswordResetHashesOnThePoolAndTakesLongPasswords)
{
    // The reset defers its hashing: the dispatcher answers later, from the pool.
    const std::string password(int(limits::kPasswordChars), 'p');
    // A password of exactly the longest accepted length.
    const Json body = envelope("reset_account_password", op("delete"),
                               Json{{"target_account_code", utf8(shop.code)}, {"new_password", password}});
    // Filled by the callback once the pool has hashed the password.
    std::optional<Dispatcher::Outcome> answer;
    // The request goes straight to the dispatcher, bypassing HTTP, so the immediate result can be
    // seen.
    const std::optional<Dispatcher::Outcome> now = m_server->dispatcher().dispatchAsync(
        QStringLiteral("developer_wallet"), dumpJson(body), QStringLiteral("127.0.0.1"),
        [&answer](Dispatcher::Outcome outcome) { answer = std::move(outcome); });
    // No immediate outcome is expected. The streamed message reads now->reply only when the
    // expectation fails, that is when `now` holds a value.
    EXPECT_FALSE(now.has_value()) << now->reply.dump();
    // The callback arrives from the pool.
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    // The deferred answer is the same one a direct call gives.
    EXPECT_EQ(answer->reply, (Json{{"success", true}, {"new_password", password}}));
    // The reset ended the owner's session.
    EXPECT_EQ(verdict(verify(shop.code, shop.token)), "invalid_session");
    // The longest password a reset takes is one a sign-in takes too.
    EXPECT_EQ(verdict(signIn(shop.code, QStringLiteral("x"), qstr(password))), "admin_login");
    // One character more than the limit is refused.
    EXPECT_EQ(verdict(dev("reset_account_password", op("delete"),
                          Json{{"target_account_code", utf8(shop.code)}, {"new_password", password + "p"}})),
              "invalid_request");
}

// Balances and ledger sums kept as 64-bit integers survive values above 2^31.
TEST_P(Console, BalancesPastTwoBillionStayExact)
{
    // 22 credits of the largest scan amount carry the balance past 2^31.
    const Json add{{"target_account_code", utf8(shop.code)},
                   {"scan_amount", limits::kMaxScans},
                   {"qr_amount", limits::kMaxQr},
                   {"balance_kind", "gift"}};
    // 22 credits, each adding the largest allowed QR and scan amounts.
    for (int i = 0; i < 22; ++i)
        ASSERT_EQ(verdict(dev("add_balance", op("balance"), add)), "success") << i;
    // Expected scans: the welcome 100 plus 22 maximum credits, computed in qint64 so nothing
    // wraps.
    const qint64 scans = 100 + 22 * limits::kMaxScans;
    // Expected QR: the welcome 10 plus 22 maximum credits.
    const qint64 qr = 10 + 22 * limits::kMaxQr;
    // The wallet helper reads both exactly.
    EXPECT_EQ(wallet(shop), (WalletFigures{qr, scans}));
    // list_accounts serves the same large figures.
    const Json rows = dev("list_accounts", op("none"), Json{{"search", utf8(shop.code)}})["accounts"];
    // Exactly one row.
    ASSERT_EQ(rows.size(), 1u);
    // Both balances, exact.
    EXPECT_EQ(rows[0]["wallets"], (Json{{"qr_balance", qr}, {"scan_balance", scans}}));
    // One maximum debit.
    ASSERT_EQ(verdict(dev("deduct_balance", op("balance"),
                          Json{{"target_account_code", utf8(shop.code)}, {"scan_amount", limits::kMaxScans}})),
              "success");
    // The wallet drops by exactly that amount.
    EXPECT_EQ(wallet(shop), (WalletFigures{qr, scans - limits::kMaxScans}));
    // The ledger's scan deltas sum to the wallet's balance. That includes the welcome gift's 100,
    // so the gift is a ledger row too.
    EXPECT_EQ(countRows(QStringLiteral("SELECT SUM(scan_delta) FROM wallet_transactions WHERE account_id = ?"),
                        {shop.id.toLongLong()}),
              scans - limits::kMaxScans);
}

// Every contact field is written and read back. A partial update keeps absent keys, wrongly typed
// values are refused, and each text takes up to 8000 characters.
TEST_P(Console, ContactSettingsRoundTripAndPartialUpdates)
{
    // Every field of the contact record, with values distinct enough to tell them apart.
    const Json all{{"whatsapp_number", "+111"},
                   {"whatsapp_numbers", "+111,+222"},
                   {"whatsapp_enabled", false},
                   {"email_address", R"({"en":"sales@example.org"})"},
                   {"email_enabled", true},
                   {"contact_message", "Write to us"},
                   {"email_subject", "Credits"},
                   {"email_body", "Hello"},
                   {"recovery_wa_numbers", "+333"},
                   {"recovery_wa_message", "Recover"},
                   {"recovery_wa_enabled", true},
                   {"recovery_email_address", "help@example.org"},
                   {"recovery_email_subject", "Recovery"},
                   {"recovery_email_body", "Body"},
                   {"recovery_email_enabled", true},
                   {"direct_request_enabled", true}};
    // The contact operator writes the whole record.
    ASSERT_EQ(verdict(dev("update_contact_settings", op("contact"), all)), "success");
    // It reads the record back.
    const Json read = dev("get_contact_settings", op("contact"));
    // The read succeeds.
    ASSERT_EQ(read.value("success", false), true);
    // Each written field reads back equal.
    for (const auto& [key, value] : all.items())
        EXPECT_EQ(read["settings"][key], value) << key;
    // The wallet's record is the same one.
    EXPECT_EQ(walletCall("get_contact_settings", shop)["settings"], read["settings"]);

    // Absent keys keep their value; a nullable text may be cleared.
    ASSERT_EQ(verdict(dev("update_contact_settings", op("contact"),
                          Json{{"contact_message", "Call us"}, {"whatsapp_number", nullptr}})),
              "success");
    // What the record should read after the partial update.
    Json expected = read["settings"];
    // The new contact message.
    expected["contact_message"] = "Call us";
    // A nullable field, cleared.
    expected["whatsapp_number"] = nullptr;
    // The other fields kept their values.
    EXPECT_EQ(dev("get_contact_settings", op("contact"))["settings"], expected);

    // A string where a bool is wanted, a number where a bool is wanted, null for a field that
    // cannot be null, a text over 8000 characters, and a text with a NUL byte.
    for (const Json& bad :
         {Json{{"email_enabled", "true"}}, Json{{"direct_request_enabled", 1}}, Json{{"contact_message", nullptr}},
          Json{{"email_body", std::string(8001, 'b')}}, Json{{"email_subject", std::string("a\0b", 3)}}}) {
        // Each bad body is refused on its own.
        EXPECT_EQ(verdict(dev("update_contact_settings", op("contact"), bad)), "invalid_request") << bad.dump();
    }
    // The record still reads as it did before the refused bodies.
    EXPECT_EQ(dev("get_contact_settings", op("contact"))["settings"], expected) << "refusals change nothing";

    // Every text of the record may fill 8,000 characters, the single number included.
    for (const char* key : {"whatsapp_number", "recovery_email_address", "contact_message"}) {
        // 8000 characters is taken for each of the three fields.
        EXPECT_EQ(verdict(dev("update_contact_settings", op("contact"), Json{{key, std::string(8000, 'x')}})),
                  "success")
            << key;
        // 8001 characters is refused.
        EXPECT_EQ(verdict(dev("update_contact_settings", op("contact"), Json{{key, std::string(8001, 'x')}})),
                  "invalid_request")
            << key;
        // The refusal left the 8000-character value in place.
        EXPECT_EQ(dev("get_contact_settings", op("contact"))["settings"][key], std::string(8000, 'x')) << key;
    }
}

// set_member_permissions keeps only the known right names, drops repeats, refuses some rows and
// over-long lists, and the change reaches members subscribers.
TEST_P(Console, MemberPermissionsKeepKnownNamesAndReachTheMembersChannel)
{
    // A realtime socket on this server.
    Channel channel(QStringLiteral("ws://127.0.0.1:%1/realtime/v1/websocket?apikey=%2&vsn=1.0.0")
                        .arg(m_server->port())
                        .arg(QString::fromLatin1(kAnonKey)));
    // The socket must open before the join.
    ASSERT_TRUE(channel.waitOpen());
    // The administrator's subscription to the operators' members changes.
    ASSERT_EQ(channel.join(QStringLiteral("org_members_") + devOrg.id, "members", "*",
                           QStringLiteral("account_id=eq.") + devOrg.id,
                           joinCredential(devOrg.code, devOrg.device, devOrg.token))["payload"]["status"],
              "ok");
    // Returns the verdict of setting `target`'s permissions, made by `who`.
    const auto set = [&](const ConsoleCaller& who, const char* target, const Json& permissions) {
        // The target is passed as a C string.
        return verdict(
            dev("set_member_permissions", who, Json{{"target_device_code", target}, {"permissions", permissions}}));
    };
    // "root" and 7 are dropped, and the second "contact" is dropped too; the row keeps contact and
    // balance in the order first given.
    EXPECT_EQ(set(owner(), "op-none", Json::array({"contact", "root", 7, "balance", "contact"})), "success");
    // Waits for the change naming op-none.
    ASSERT_TRUE(channel.waitChange("op-none"));
    // The newest frame's data.
    const Json change = channel.changes().back()["payload"]["data"];
    // A permissions change arrives as an UPDATE.
    EXPECT_EQ(change["type"], "UPDATE");
    // The stored list, as filtered.
    EXPECT_EQ(change["record"]["developer_permissions"], Json::array({"contact", "balance"}));
    // op-none held no rights before.
    EXPECT_EQ(change["old_record"]["developer_permissions"], Json::array());
    // The device signs in again under its new rights.
    const ConsoleCaller none{
        devOrg.code, QStringLiteral("op-none"),
        qstr(signIn(devOrg.code, QStringLiteral("op-none"), QStringLiteral("pw-dev")).value("session_token", ""))};
    // get_my_permissions lists the rights as balance then contact, while the member row keeps
    // contact then balance.
    EXPECT_EQ(dev("get_my_permissions", none)["permissions"], Json::array({"balance", "contact"}));
    // checkStatus shows the row's stored order.
    EXPECT_EQ(checkStatus(devOrg.code, QStringLiteral("op-none"))["member"]["developer_permissions"],
              Json::array({"contact", "balance"}));

    // A device of another organisation, for the refusal below.
    const OrgSession other =
        createOrg(QStringLiteral("Other Shop"), QStringLiteral("other-owner"), QStringLiteral("pw-other"));
    // The administrator's own row.
    EXPECT_EQ(set(owner(), "dev-creator", Json::array({"balance"})), "forbidden") << "the admin row";
    // A device of another organisation.
    EXPECT_EQ(set(owner(), "other-owner", Json::array({"balance"})), "forbidden") << "another organisation";
    // A device without a row.
    EXPECT_EQ(set(owner(), "nobody", Json::array()), "forbidden");
    // A caller that is not the administrator.
    EXPECT_EQ(set(op("balance"), "op-none", Json::array()), "forbidden") << "not an admin";
    // A list of seventeen entries is refused as malformed.
    EXPECT_EQ(set(owner(), "op-none", Json(std::vector<int>(17, 1))), "invalid_request");
    // None of the refusals changed op-none's rights.
    EXPECT_EQ(dev("get_my_permissions", none)["permissions"], Json::array({"balance", "contact"}));
}

// Request codes redeem once. Redeeming answers what the request holds, with the requester's device
// masked and who redeemed it recorded. After eight days an unredeemed code is "expired".
TEST_P(Console, RequestCodesAreRedeemedOnceBeforeTheyExpire)
{
    // A recovery e-mail is set, so create_recovery_request can name it.
    ASSERT_EQ(verdict(auth(Json{{"action", "update_email"},
                                {"identifier", utf8(shop.code)},
                                {"device_code", utf8(shop.device)},
                                {"email", "owner@shop.example"},
                                {"session_token", utf8(shop.token)}})),
              "success");
    // A recovery request, asked in French.
    const Json recovery = auth(Json{{"action", "create_recovery_request"},
                                    {"identifier", utf8(shop.code)},
                                    {"email", "owner@shop.example"},
                                    {"device_code", utf8(shop.device)},
                                    {"lang", "fr"}});
    // A balance request of 2 QR and 20 scans, asked in English.
    const Json balance =
        walletCall("create_balance_request", shop, Json{{"lang", "en"}, {"qr_amount", 2}, {"scan_amount", 20}});
    // The recovery request was made.
    ASSERT_EQ(verdict(recovery), "success");
    // The balance request was made.
    ASSERT_EQ(verdict(balance), "success");

    // Takes a Json token, so string values and tokens read from replies both fit.
    const auto redeem = [&](const Json& token) {
        // The contact operator redeems.
        return dev("redeem_qr_request", op("contact"), Json{{"token", token}});
    };
    // A recovery request is the contact right's; the requester's device code
    // (here the owner's admin member device) is answered masked.
    const Json first = redeem("  " + recovery["token"].get<std::string>() + "\n");
    // The first redeem succeeds.
    ASSERT_EQ(verdict(first), "success") << first.dump();
    // The kind of request.
    EXPECT_EQ(first["type"], "password_recovery");
    // The requesting account's code.
    EXPECT_EQ(first["account_code"], utf8(shop.code));
    // Its name.
    EXPECT_EQ(first["account_name"], "Corner Shop");
    // The requester's device, masked.
    EXPECT_EQ(first["device_code"], maskedDevice(utf8(shop.device)));
    // The request's own data and the requester's role.
    EXPECT_EQ(first["payload"], (Json{{"email", "owner@shop.example"}, {"role", "admin"}}));
    // The language it was asked in.
    EXPECT_EQ(first["lang"], "fr");
    // Its creation time.
    EXPECT_TRUE(first["created_at"].is_string());
    // A second redeem is refused.
    EXPECT_EQ(verdict(redeem(recovery["token"])), "already_redeemed");
    // Who redeemed it: the operators' organisation, the operator's member
    // name and its masked device (a name alone can be renamed).
    QSqlQuery& q = m_server->store().exec(
        QStringLiteral("SELECT redeemed_by, redeemed_at, redeemed_by_name, redeemed_by_device FROM qr_requests "
                       "WHERE token = ?"),
        {qstr(recovery["token"].get<std::string>())});
    // The redeemed request's row.
    ASSERT_TRUE(q.next());
    // redeemed_by is the operators' organisation code.
    EXPECT_EQ(q.value(0).toString(), devOrg.code);
    // The redemption time is set.
    EXPECT_FALSE(q.value(1).isNull());
    // The operator's member name.
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("Operator contact"));
    // Its device, masked.
    EXPECT_EQ(q.value(3).toString(), identity::maskDevice(QStringLiteral("op-contact")));
    // The query is released.
    q.finish();

    // The administrator holds both the contact and the balance right, so it redeems the balance
    // request.
    const Json credit = dev("redeem_qr_request", owner(), Json{{"token", balance["token"]}});
    // The redeem succeeds.
    ASSERT_EQ(verdict(credit), "success");
    // The administrator also reads the requester's device masked.
    EXPECT_EQ(credit["device_code"], maskedDevice(utf8(shop.device))) << "the administrator too";
    // A balance request.
    EXPECT_EQ(credit["type"], "balance_request");
    // Its QR amount.
    EXPECT_EQ(credit["payload"]["qr_amount"], 2);
    // Its scan amount.
    EXPECT_EQ(credit["payload"]["scan_amount"], 20);
    // The requester's role.
    EXPECT_EQ(credit["payload"]["role"], "admin");

    // An unredeemed code expires; unknown and malformed ones are not found.
    const Json late = walletCall("create_balance_request", shop, Json{{"qr_amount", 1}, {"scan_amount", 0}});
    // The server clock moves on 8 × 24 × 3600 × 1000 = 691,200,000 ms, eight days, past the code's
    // life.
    serverclock::advance(8LL * 24 * 3600 * 1000);
    // The late code reads as expired.
    EXPECT_EQ(verdict(redeem(late["token"])), "expired");
    // A token with no request behind it is not found.
    EXPECT_EQ(verdict(redeem("rqAAAAAAAAAAAAAAAAAAAAAA")), "not_found");
    // An empty token is not found, not malformed.
    EXPECT_EQ(verdict(redeem("")), "not_found");
    // 65 characters is refused as malformed.
    EXPECT_EQ(verdict(redeem(std::string(65, 'r'))), "invalid_request");
    // A NUL byte is refused as malformed.
    EXPECT_EQ(verdict(redeem(std::string("rq\0", 3))), "invalid_request");
}

// Spending a balance request code is the balance right's: an operator who
// could not add the balance is refused and the code stays unspent for one
// who can.
TEST_P(Console, BalanceRequestCodesAreSpentOnlyWithTheBalanceRight)
{
    // A balance request of 2 QR.
    const Json balance = walletCall("create_balance_request", shop, Json{{"qr_amount", 2}, {"scan_amount", 0}});
    // It was made.
    ASSERT_EQ(verdict(balance), "success");
    // The token, kept as Json for the bodies below.
    const Json token = balance["token"];
    // The redemption time of the token's row, or a null QVariant when there is no row.
    const auto redeemedAt = [&] {
        // Read straight from qr_requests.
        QSqlQuery& q = m_server->store().exec(QStringLiteral("SELECT redeemed_at FROM qr_requests WHERE token = ?"),
                                              {qstr(token.get<std::string>())});
        // A null QVariant when the row is absent or not yet redeemed.
        const QVariant at = q.next() ? q.value(0) : QVariant();
        // The query is released.
        q.finish();
        // Returned for the null checks below.
        return at;
    };
    // Each single-right operator is refused. op-contact lacks the balance right a balance request
    // needs, and op-balance lacks the contact right redeeming asks for; only the administrator
    // holds both.
    for (const char* right : {"contact", "balance", "none", "delete"})
        EXPECT_EQ(verdict(dev("redeem_qr_request", op(right), Json{{"token", token}})), "forbidden") << right;
    // None of the refusals spent the code.
    EXPECT_TRUE(redeemedAt().isNull());
    // The contact right still reads it, with the requester's device masked.
    const Json read = dev("read_qr_request", op("contact"), Json{{"token", token}});
    // The read succeeds.
    ASSERT_EQ(verdict(read), "success") << read.dump();
    // The requester's device, masked.
    EXPECT_EQ(read["device_code"], maskedDevice(utf8(shop.device)));
    // The requested amount.
    EXPECT_EQ(read["payload"]["qr_amount"], 2);

    // The administrator spends it.
    const Json spent = dev("redeem_qr_request", owner(), Json{{"token", token}});
    // The redeem succeeds.
    ASSERT_EQ(verdict(spent), "success") << spent.dump();
    // Now it is marked redeemed.
    EXPECT_FALSE(redeemedAt().isNull());
    // Any later redeem is refused.
    for (const ConsoleCaller& who : {op("contact"), owner()})
        EXPECT_EQ(verdict(dev("redeem_qr_request", who, Json{{"token", token}})), "already_redeemed");
}

// read_qr_request answers what a redeem would, as often as asked, without marking the code
// redeemed; once spent, expired or unknown, it is refused as a redeem is.
TEST_P(Console, RequestCodesAreReadWithoutSpendingThem)
{
    // A balance request of 3 QR and 30 scans, in English.
    const Json balance =
        walletCall("create_balance_request", shop, Json{{"lang", "en"}, {"qr_amount", 3}, {"scan_amount", 30}});
    // It was made.
    ASSERT_EQ(verdict(balance), "success");
    // Within this test, a lambda that calls dev with the administrator's session, shadowing the
    // fixture's call().
    const auto call = [&](const char* action, const Json& token) {
        return dev(action, owner(), Json{{"token", token}});
    };
    // Read as often as asked, answering what redeeming answers; still unspent.
    for (int round = 0; round < 2; ++round) {
        // The token is padded with a space and a newline, and is still found.
        const Json read = call("read_qr_request", " " + balance["token"].get<std::string>() + "\n");
        // The read succeeds.
        ASSERT_EQ(verdict(read), "success") << read.dump();
        // A balance request.
        EXPECT_EQ(read["type"], "balance_request");
        // The requesting account's code.
        EXPECT_EQ(read["account_code"], utf8(shop.code));
        // Its name.
        EXPECT_EQ(read["account_name"], "Corner Shop");
        // The QR amount.
        EXPECT_EQ(read["payload"]["qr_amount"], 3);
        // The scan amount.
        EXPECT_EQ(read["payload"]["scan_amount"], 30);
        // The language.
        EXPECT_EQ(read["lang"], "en");
    }
    // The row after two reads.
    QSqlQuery& q = m_server->store().exec(QStringLiteral("SELECT redeemed_at FROM qr_requests WHERE token = ?"),
                                          {qstr(balance["token"].get<std::string>())});
    // The row exists.
    ASSERT_TRUE(q.next());
    // It is still unredeemed.
    EXPECT_TRUE(q.value(0).isNull());
    // The query is released.
    q.finish();

    // Redeeming still works once; reading a spent, expired or unknown code is refused as redeeming is.
    EXPECT_EQ(verdict(call("redeem_qr_request", balance["token"])), "success");
    // A read after the redeem answers "already_redeemed".
    EXPECT_EQ(verdict(call("read_qr_request", balance["token"])), "already_redeemed");
    const Json late = walletCall("create_balance_request", shop, Json{{"qr_amount", 1}, {"scan_amount", 0}});
    // Eight days pass, as in the redeem test.
    serverclock::advance(8LL * 24 * 3600 * 1000);
    // The late code reads as expired.
    EXPECT_EQ(verdict(call("read_qr_request", late["token"])), "expired");
    // An unknown token is not found.
    EXPECT_EQ(verdict(call("read_qr_request", "rqAAAAAAAAAAAAAAAAAAAAAA")), "not_found");
    // An empty token is not found.
    EXPECT_EQ(verdict(call("read_qr_request", "")), "not_found");
}

// get_account_details carries the phone and e-mail the shop left with its last direct request, and
// its current balances.
TEST_P(Console, AccountDetailsCarryTheCallBackDetailsAndBalances)
{
    // The shop's record as the administrator reads it.
    const auto details = [&] {
        return dev("get_account_details", owner(), Json{{"target_account_code", utf8(shop.code)}})["account"];
    };
    // The record before any request.
    const Json before = details();
    // No phone yet.
    EXPECT_TRUE(before["phone"].is_null());
    // No contact e-mail yet.
    EXPECT_TRUE(before["contact_email"].is_null());
    // The welcome gift's 10 QR.
    EXPECT_EQ(before["qr_balance"], 10); // the welcome gift
    // And its 100 scans.
    EXPECT_EQ(before["scan_balance"], 100);

    // A direct request of 4 QR with fileDirectRequest's phone and e-mail.
    fileDirectRequest(shop, 4, 0);
    // A gift of 5 QR; the request itself is not fulfilled.
    ASSERT_EQ(verdict(dev("add_balance", owner(),
                          Json{{"target_account_code", utf8(shop.code)}, {"qr_amount", 5}, {"balance_kind", "gift"}})),
              "success");
    // The record after both.
    const Json after = details();
    // The phone left with the request.
    EXPECT_EQ(after["phone"], "+100200300");
    // The e-mail left with the request.
    EXPECT_EQ(after["contact_email"], "buyer@example.org");
    // 10 + 5 = 15: the gift only, not the pending 4.
    EXPECT_EQ(after["qr_balance"], 15);
    // Scans unchanged.
    EXPECT_EQ(after["scan_balance"], 100);
    // The request itself carries them too.
    const Json pending = dev("list_requests", owner(), Json{{"status_filter", "pending"}});
    // Exactly one.
    ASSERT_EQ(pending["requests"].size(), 1u);
    // Its phone.
    EXPECT_EQ(pending["requests"][0]["contact_phone"], "+100200300");
    // Its e-mail.
    EXPECT_EQ(pending["requests"][0]["contact_email"], "buyer@example.org");
}

// Concurrent credits, debits and fulfils (spread over two processes on PostgreSQL) each apply once
// and never overdraw.
TEST_P(Console, ParallelMoneyMovesSettleOnce)
{
    // Ten deducts of 3 QR from 20: six pass, the balance stays at 2.
    ASSERT_EQ(verdict(dev("add_balance", op("balance"),
                          Json{{"target_account_code", utf8(shop.code)}, {"qr_amount", 10}, {"balance_kind", "gift"}})),
              "success");
    // 20 QR after the gift: 10 + 10.
    ASSERT_EQ(wallet(shop), (WalletFigures{20, 100}));
    // A debit of 3 QR. Ten of them ask for 30 while 20 are there: six pass (18) and 2 remain.
    const Json deduct =
        envelope("deduct_balance", op("balance"), Json{{"target_account_code", utf8(shop.code)}, {"qr_amount", 3}});
    // Ten copies of the same debit, at indexes 0 to 9.
    std::vector<Json> bodies(10, deduct);
    // Mixed adds and deducts of scans end at their sum.
    for (int i = 0; i < 10; ++i) {
        // Adds of 7 scans alternate kinds: even i is "request", odd i is "gift". That makes five
        // request-kind credits.
        bodies.push_back(envelope("add_balance", op("balance"),
                                  Json{{"target_account_code", utf8(shop.code)},
                                       {"scan_amount", 7},
                                       {"balance_kind", i % 2 ? "gift" : "request"}}));
        // Debits of 5 scans. Even with all ten before any add, 100 − 50 stays above zero, so all
        // twenty moves succeed.
        bodies.push_back(envelope("deduct_balance", op("balance"),
                                  Json{{"target_account_code", utf8(shop.code)}, {"scan_amount", 5}}));
    }
    // A direct request of 9 scans.
    fileDirectRequest(shop, 0, 9);
    // Its id.
    const std::string request = requestIds("pending").at(0);
    // Five fulfils of that one request, at indexes 30 to 34.
    for (int i = 0; i < 5; ++i)
        bodies.push_back(envelope("fulfill_request", op("balance"), Json{{"request_id", request}}));
    // The account id, kept for the ledger queries.
    const QString before = shop.id;
    // All bodies at once, with replies in body order.
    const std::vector<Json> replies = fireAll(QStringLiteral("developer_wallet"), bodies);

    // Words of the QR debits and of the fulfils.
    std::map<std::string, int> qrDeducts, fulfils;
    // Successful scan moves.
    int scanMoves = 0;
    // Replies are classified by index: 0–9 QR debits, 10–29 scan moves, 30–34 fulfils.
    for (size_t i = 0; i < replies.size(); ++i) {
        // The verdict word of each reply.
        const std::string word = verdict(replies[i]);
        if (i < 10)
            ++qrDeducts[word];
        else if (i < 30)
            scanMoves += word == "success";
        else
            ++fulfils[word];
    }
    using Count = std::map<std::string, int>;
    // Six debits pass, four find too little.
    EXPECT_EQ(qrDeducts, (Count{{"success", 6}, {"insufficient_balance", 4}}));
    // All twenty scan moves pass.
    EXPECT_EQ(scanMoves, 20);
    // One fulfil wins; four find the request no longer pending.
    EXPECT_EQ(fulfils, (Count{{"success", 1}, {"request_not_pending", 4}}));
    // QR 2; scans 100 + 70 − 50 + 9 = 129.
    const WalletFigures expected{2, 100 + 10 * 7 - 10 * 5 + 9};
    // The wallet matches.
    EXPECT_EQ(wallet(shop), expected);
    // The account id as a number.
    const qint64 account = before.toLongLong();
    // Sixteen consume rows: six QR debits and ten scan debits.
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM wallet_transactions WHERE account_id = ? AND "
                                       "type = 'consume'"),
                        {account}),
              6 + 10);
    // The QR deltas sum to 2: welcome 10 + gift 10 − 18.
    EXPECT_EQ(
        countRows(QStringLiteral("SELECT SUM(qr_delta) FROM wallet_transactions WHERE account_id = ?"), {account}),
        expected.qr);
    // The scan deltas sum to 129, the wallet's scans.
    EXPECT_EQ(
        countRows(QStringLiteral("SELECT SUM(scan_delta) FROM wallet_transactions WHERE account_id = ?"), {account}),
        expected.scans);
    // Five request-kind credits and one fulfilled request each leave one notice with the request
    // title.
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM notifications WHERE account_id = ? AND type = "
                                       "'balance_added' AND title = 'notif_balance_request_title'"),
                        {account}),
              5 + 1)
        << "five credited requests of the mix and one fulfilled request";
}

// Two concurrent redeems of one code, one per process on PostgreSQL: one succeeds, the other is
// told it was already redeemed.
TEST_P(Console, ParallelRedeemsOfOneCodeSucceedOnce)
{
    // A balance request of 1 QR.
    const Json balance = walletCall("create_balance_request", shop, Json{{"qr_amount", 1}, {"scan_amount", 0}});
    // It was made.
    ASSERT_EQ(verdict(balance), "success");
    // The administrator holds both rights a balance request's redeem needs.
    const Json body = envelope("redeem_qr_request", owner(), Json{{"token", balance["token"]}});
    // Counts of each verdict word.
    std::map<std::string, int> words;
    // Two identical bodies, sent at once.
    for (const Json& reply : fireAll(QStringLiteral("developer_wallet"), {body, body}))
        ++words[verdict(reply)];
    // Exactly one success and one refusal.
    EXPECT_EQ(words, (std::map<std::string, int>{{"success", 1}, {"already_redeemed", 1}}));
}

// The log records the console calls but none of the passwords, tokens or device codes they
// carried.
TEST_P(Console, ResetsAndRedeemsLeaveNoSecretInTheLog)
{
    // The log up to now, so only this test's lines are searched.
    const QString before = capturedLog();
    // A reset with a chosen password.
    const Json sent = dev("reset_account_password", op("delete"),
                          Json{{"target_account_code", utf8(shop.code)}, {"new_password", "sent-secret-41"}});
    // It succeeded.
    ASSERT_EQ(verdict(sent), "success");
    // A reset with a generated password.
    const Json generated = dev("reset_account_password", op("delete"), Json{{"target_account_code", utf8(shop.code)}});
    // The generated password.
    const QString password = qstr(generated.value("new_password", ""));
    // A generated password must exist to be searched for.
    ASSERT_FALSE(password.isEmpty());
    // A sign-in with the generated password, whose token is searched for too.
    const Json signedIn = signIn(shop.code, QStringLiteral("log-device"), password);
    // The session token.
    const QString token = qstr(signedIn.value("session_token", ""));
    // The token must exist to be searched for.
    ASSERT_FALSE(token.isEmpty());
    // A request code, whose token is searched for too.
    const Json balance = walletCall("create_balance_request", shop, Json{{"qr_amount", 1}, {"scan_amount", 0}});
    // Its token.
    const QString requestToken = qstr(balance.value("token", ""));
    // A successful redeem.
    ASSERT_EQ(verdict(dev("redeem_qr_request", owner(), Json{{"token", utf8(requestToken)}})), "success");
    // A refused redeem.
    ASSERT_EQ(verdict(dev("redeem_qr_request", owner(), Json{{"token", utf8(requestToken)}})), "already_redeemed");

    // The lines written since `before`.
    const QString log = capturedLog().mid(before.size());
    // The calls were logged, so the absence checks below have lines to look at.
    EXPECT_TRUE(log.contains(QStringLiteral("fn=developer_wallet"))) << "the calls were logged";
    // The secrets and the two device codes involved must not appear in those lines.
    for (const QString& secret : {QStringLiteral("sent-secret-41"), password, token, requestToken,
                                  QStringLiteral("op-delete"), devOrg.device}) {
        // Each is printed when found.
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
    }
}

} // namespace

// The operators' organisation serves its member devices only: a sign-in on
// any other device is refused with a reply of its own (after the password, so
// a stranger learns nothing), a session left on such a device is not called
// valid and scans no private code as a member, and deleting a code is the
// administrator's, like pausing and editing it.
TEST_P(Console, OnlyMemberDevicesAreOperators)
{
    // A device with no member row signs in with the right password.
    const Json refused = signIn(devOrg.code, QStringLiteral("new-laptop"), QStringLiteral("pw-dev"));
    // It is refused with its own word.
    EXPECT_EQ(verdict(refused), "not_an_operator_device") << refused.dump();
    // No token is handed out.
    EXPECT_FALSE(refused.contains("session_token"));
    // A wrong password answers "wrong_password" on the same device, so the refusal above comes
    // after the password check.
    EXPECT_EQ(verdict(signIn(devOrg.code, QStringLiteral("new-laptop"), QStringLiteral("wrong"))), "wrong_password");
    // No session row was written for the device.
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM owner_sessions WHERE device_code = 'new-laptop'")), 0);
    // An ordinary organisation's owner still signs in anywhere.
    EXPECT_EQ(verdict(signIn(shop.code, QStringLiteral("new-laptop"), QStringLiteral("pw-shop"))), "admin_login");

    // A store-made session on a device without a row.
    const ConsoleCaller unseated = unseatedSession(QStringLiteral("old-laptop"));
    // verify does not call it valid.
    EXPECT_EQ(verdict(verify(devOrg.code, unseated.token)), "not_an_operator_device");
    // An operator's session is still valid.
    EXPECT_EQ(verdict(verify(devOrg.code, op("none").token)), "valid");

    // Private codes: member rows only.
    const QString privateCode = makeCode(devOrg, Json{{"visibility", "private_org"}});
    // A device and the scan result it expects on the private code.
    struct Scanner {
        // The scanning device.
        QString device;
        // The expected "result" of the scan.
        std::string expected;
    };
    // A device without a row and a stranger are refused as non-members; an operator and the
    // administrator are served.
    for (const Scanner& s : std::vector<Scanner>{{unseated.device, "not_member"},
                                                 {QStringLiteral("stranger"), "not_member"},
                                                 {QStringLiteral("op-none"), "success"},
                                                 {devOrg.device, "success"}})
        EXPECT_EQ(scan(privateCode, s.device).value("result", ""), s.expected) << s.device.toStdString();
    // No scan was logged as a member's from the seatless device.
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM scan_logs WHERE device_code = ? AND is_org_member = 1"),
                        {unseated.device}),
              0);

    // Deleting a code: neither an operator without rights, nor one with the
    // "delete" right (which is about accounts), nor a device code alone.
    const QString doomed = makeCode(devOrg);
    // The verdict of delete_code on the doomed code, made by `who`.
    const auto deleteAs = [&](const ConsoleCaller& who) {
        // An image_codes call with the caller's envelope.
        return verdict(
            call(QStringLiteral("image_codes"), envelope("delete_code", who, Json{{"full_code", utf8(doomed)}})));
    };
    // An operator without rights, the delete operator, a device code alone, the administrator's
    // device code alone, the seatless session and a stranger.
    for (const ConsoleCaller& who : {op("none"), op("delete"), opDevice("none"), adminMember(), unseated,
                                     ConsoleCaller{devOrg.code, QStringLiteral("stranger"), {}}}) {
        // Each is refused.
        EXPECT_EQ(deleteAs(who), "forbidden") << who.device.toStdString();
        // The code is still there after each refusal.
        EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM image_codes WHERE full_code = ?"), {doomed}), 1);
    }
    // The administrator's session deletes it.
    EXPECT_EQ(deleteAs(owner()), "success");
    // The code is gone.
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM image_codes WHERE full_code = ?"), {doomed}), 0);
}

// A lost or reinstalled administrator device: the command line seats the
// administrator on another device, and the old one is signed out.
TEST_P(Console, SeatAdminMovesTheAdministratorToAnotherDevice)
{
    // Device codes as the app makes them: a random UUID, "win_" and a Windows id.
    const QString newPhone = QStringLiteral("5d0c6a4e-2f7b-4c1e-9a3d-7e8f90a1b2c3");
    // An operator device code of the second form named above.
    const QString deskOperator = QStringLiteral("win_{8D7D3E1A-1234-4ABC-9DEF-0123456789AB}");
    // Added as an operator of role "both".
    addMember(devOrg, deskOperator, QStringLiteral("both"));
    // Its session, which the seat move later ends.
    const QString deskToken = qstr(signIn(devOrg.code, deskOperator, QStringLiteral("pw-dev")).value("session_token", ""));
    // The token must exist for the validity checks below.
    ASSERT_FALSE(deskToken.isEmpty());
    // The number of member rows of the operators' organisation.
    const auto rows = [&] {
        return countRows(QStringLiteral("SELECT COUNT(*) FROM members WHERE account_id = ?"), {devOrg.id.toLongLong()});
    };
    // The count before the seat move.
    const qint64 before = rows();
    // The command's standard output.
    QString out;
    // The organisation code is given in lower case.
    ASSERT_EQ(admin({QStringLiteral("--seat-admin"), devOrg.code.toLower(), newPhone}, &out),
              0);
    // The command prints the organisation code as stored, not as it was typed.
    EXPECT_EQ(out, devOrg.code);
    // The administrator's row moved to the new device; no row was added.
    EXPECT_EQ(rows(), before);
    // The old administrator session ended.
    EXPECT_EQ(verdict(verify(devOrg.code, devOrg.token)), "invalid_session");
    // The old device is no longer an operator.
    EXPECT_EQ(verdict(signIn(devOrg.code, devOrg.device, QStringLiteral("pw-dev"))), "not_an_operator_device");
    // The new device signs in as administrator.
    const Json seated = signIn(devOrg.code, newPhone, QStringLiteral("pw-dev"));
    // The sign-in succeeds.
    ASSERT_EQ(verdict(seated), "admin_login");
    // The new administrator's caller.
    const ConsoleCaller seatedAdmin{devOrg.code, newPhone, qstr(seated.value("session_token", ""))};
    // It is the administrator.
    EXPECT_EQ(dev("get_my_permissions", seatedAdmin)["is_admin"], true);
    // It manages members; this adds op-extra, one row more than `before`.
    EXPECT_EQ(verdict(call(QStringLiteral("members"),
                           envelope("add", seatedAdmin, Json{{"target_device_code", "op-extra"}, {"role", "both"}}))),
              "success");
    // Other operators keep their sessions.
    EXPECT_EQ(verdict(verify(devOrg.code, op("none").token)), "valid");

    // Seated on a device that is an operator: refused unless told to
    // replace its row, which then makes way, and its session (under its old
    // rights) ends.
    QString refusal;
    // Exit code 1, and the reason goes to the error output.
    EXPECT_EQ(admin({QStringLiteral("--seat-admin"), devOrg.code, deskOperator}, nullptr, &refusal), 1);
    // The device already holds an operator row.
    EXPECT_EQ(refusal, QStringLiteral("error: device_holds_operator_row"));
    // The refusal left the operator's session.
    EXPECT_EQ(verdict(verify(devOrg.code, deskToken)), "valid");
    // And the administrator's session.
    EXPECT_EQ(verdict(verify(devOrg.code, seatedAdmin.token)), "valid");
    // With --replace the operator's row makes way for the administrator's.
    ASSERT_EQ(admin({QStringLiteral("--seat-admin"), devOrg.code, deskOperator, QStringLiteral("--replace")}), 0);
    // op-extra added one row, and the operator row that made way took one away.
    EXPECT_EQ(rows(), before); // one added above, one made way
    // The operator's old session ended.
    EXPECT_EQ(verdict(verify(devOrg.code, deskToken)), "invalid_session");
    // The previous administrator session ended.
    EXPECT_EQ(verdict(verify(devOrg.code, seatedAdmin.token)), "invalid_session");
    // Each device is told what happened to it: the old one lost the seat,
    // the one that received it had its rights changed.
    EXPECT_EQ(endReason(verify(devOrg.code, seatedAdmin.token)), "admin_seated");
    // The device that received the seat reads "rights_changed".
    EXPECT_EQ(endReason(verify(devOrg.code, deskToken)), "rights_changed");
    // The administrator row is now on that device.
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM members WHERE account_id = ? AND role = 'admin' AND "
                                       "device_code = ?"),
                        {devOrg.id.toLongLong(), deskOperator}),
              1);

    // Refused, changing nothing: an unknown organisation, an ordinary one, a
    // device code that differs from one of the organisation's only in letter
    // case, a padded or empty one, a missing one; "--replace" alone.
    struct Refused {
        // The arguments after --seat-admin.
        QStringList arguments;
        // The error word after "error: ".
        const char* error;
    };
    // For the case-difference rows, the device code differs from the seated administrator's only
    // in letter case, with or without --replace. The padded and blank codes are refused as invalid
    // device codes.
    const std::vector<Refused> refusals{
        {{QStringLiteral("NOPE0000"), newPhone}, "account_not_found"},
        {{shop.code, QStringLiteral("0b9e1c2d-3f4a-4b5c-8d6e-7f8091a2b3c4")}, "not_developer"},
        {{devOrg.code, QStringLiteral("win_{8d7d3e1a-1234-4abc-9def-0123456789ab}")}, "device_code_case_differs"},
        {{devOrg.code, QStringLiteral("win_{8D7D3E1A-1234-4ABC-9DEF-0123456789Ab}"), QStringLiteral("--replace")},
         "device_code_case_differs"},
        {{devOrg.code, QStringLiteral(" ") + newPhone}, "invalid_device_code"},
        {{devOrg.code, QStringLiteral(" ")}, "invalid_device_code"},
    };
    // Each refusal is run on its own.
    for (const Refused& r : refusals) {
        // The trace shows the arguments.
        SCOPED_TRACE(r.arguments.join(QLatin1Char(' ')).toStdString());
        // The error output.
        QString err;
        // Exit code 1 for each refusal.
        EXPECT_EQ(admin(QStringList{QStringLiteral("--seat-admin")} + r.arguments, nullptr, &err), 1);
        // Its error word.
        EXPECT_EQ(err, QStringLiteral("error: ") + QString::fromLatin1(r.error));
    }
    // The administrator is still seated on the same device.
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM members WHERE account_id = ? AND role = 'admin' AND "
                                       "device_code = ?"),
                        {devOrg.id.toLongLong(), deskOperator}),
              1);
    // The ordinary shop gained no member row.
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM members WHERE account_id = ? AND device_code = ?"),
                        {shop.id.toLongLong(), QStringLiteral("0b9e1c2d-3f4a-4b5c-8d6e-7f8091a2b3c4")}),
              0);
    // A device code left out gives exit code 2, unlike the refusals' 1.
    EXPECT_EQ(admin({QStringLiteral("--seat-admin"), devOrg.code}), 2);
    // --replace is not taken by --make-developer, which also gives exit code 2.
    EXPECT_EQ(admin({QStringLiteral("--make-developer"), devOrg.code, QStringLiteral("--replace")}), 2);
    // The shop was never touched.
    EXPECT_EQ(verdict(verify(shop.code, shop.token)), "valid");
}

// PostgreSQL ends a transaction to break a deadlock (40P01) or a
// serialization conflict (40001); the request then runs again as a whole,
// a bounded number of times. The failures are injected by a trigger on the
// wallets, counted by a sequence (which no rollback undoes).
TEST_P(Console, TransactionsEndedByDeadlocksRunAgain)
{
    // PostgreSQL only: SQLite raises neither failure.
    if (GetParam() != DbKind::Postgres)
        GTEST_SKIP() << "SQLite serializes its writers and has neither failure";
    // The store that runs the setup statements.
    Store& store = m_server->store();
    // Counts wallet updates; nextval survives rollbacks, so failed runs are counted too.
    store.execDirect(QStringLiteral("CREATE SEQUENCE test_wallet_runs"));
    // The code to raise and how many times.
    store.execDirect(QStringLiteral("CREATE TABLE test_failure_plan (code TEXT NOT NULL, failures INTEGER NOT NULL)"));
    // No failures at first.
    store.execDirect(QStringLiteral("INSERT INTO test_failure_plan VALUES ('40P01', 0)"));
    // The trigger function raises the planned code while the run count is at most `failures`, and
    // lets the update through afterwards.
    store.execDirect(QStringLiteral(
        "CREATE FUNCTION test_fail_wallet() RETURNS trigger LANGUAGE plpgsql AS $$ DECLARE plan RECORD; BEGIN "
        "SELECT * INTO plan FROM test_failure_plan; IF nextval('test_wallet_runs') <= plan.failures THEN "
        "RAISE EXCEPTION 'injected' USING ERRCODE = plan.code; END IF; RETURN NEW; END $$"));
    // Fires only on updates of the shop's wallet row.
    store.execDirect(QStringLiteral("CREATE TRIGGER test_fail_wallet BEFORE UPDATE ON wallets FOR EACH ROW WHEN "
                                    "(NEW.account_id = %1) EXECUTE FUNCTION test_fail_wallet()")
                         .arg(shop.id.toLongLong()));
    // Sets the code and failure count, and restarts the count.
    const auto plan = [&](const char* code, int failures) {
        // After RESTART the next nextval returns 1.
        store.execDirect(QStringLiteral("ALTER SEQUENCE test_wallet_runs RESTART"));
        // The plan row is updated.
        store.execDirect(QStringLiteral("UPDATE test_failure_plan SET code = '%1', failures = %2")
                             .arg(QLatin1String(code))
                             .arg(failures));
    };
    // The runs so far: last_value once nextval has been called, else 0.
    const auto runs = [&] {
        return countRows(QStringLiteral("SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM test_wallet_runs"));
    };
    // A one-QR gift to the shop.
    const auto credit = [&] {
        return dev("add_balance", op("balance"),
                   Json{{"target_account_code", utf8(shop.code)}, {"qr_amount", 1}, {"balance_kind", "gift"}});
    };
    // The shop's ledger rows.
    const auto ledgerRows = [&] {
        return countRows(QStringLiteral("SELECT COUNT(*) FROM wallet_transactions WHERE account_id = ?"),
                         {shop.id.toLongLong()});
    };
    // The wallet writes of one run of the request.
    plan("40P01", 0);
    // A clean run, to learn how many wallet updates one run makes.
    ASSERT_EQ(verdict(credit()), "success");
    // Usually 1; the cases below derive their counts from it.
    const qint64 perRun = runs();
    // At least one update happens.
    ASSERT_GE(perRun, 1);

    // A planned failure and what it should leave.
    struct Case {
        // The SQLSTATE to raise.
        const char* code;
        // How many updates fail.
        int failures;
        // The verdict word.
        std::string expected;
        // The wallet updates counted.
        qint64 expectedRuns;
        // event=transaction_retry lines expected.
        int retries;
    };
    // The attempt limit, read from the dispatcher.
    constexpr int kMax = Dispatcher::kMaxAttempts;
    // A failing run stops at its first update, counting 1. One deadlock gives 1 + perRun runs and
    // 1 retry; kMax − 1 conflicts give kMax − 1 + perRun runs and kMax − 1 retries. Endless
    // failures stop at kMax runs with a server error. P0001 is not retried.
    const std::vector<Case> cases{
        {"40P01", 1, "success", 1 + perRun, 1},
        {"40001", kMax - 1, "success", kMax - 1 + perRun, kMax - 1},
        {"40P01", 1000, "server_error", kMax, kMax - 1},
        {"P0001", 1, "server_error", 1, 0}, // any other failure is not run again
    };
    // Each case runs with its own plan.
    for (const Case& c : cases) {
        // The trace shows the code and the failure count.
        SCOPED_TRACE(std::string(c.code) + " x" + std::to_string(c.failures));
        // The plan for this case.
        plan(c.code, c.failures);
        // The wallet before.
        const WalletFigures before = wallet(shop);
        // The ledger rows before.
        const qint64 rowsBefore = ledgerRows();
        // The log before.
        const QString logBefore = capturedLog();
        // The verdict word.
        EXPECT_EQ(verdict(credit()), c.expected);
        // The runs counted.
        EXPECT_EQ(runs(), c.expectedRuns);
        // Credited once or not at all, however often it ran.
        const qint64 credited = c.expected == "success" ? 1 : 0;
        // The QR balance moves by 1 or 0.
        EXPECT_EQ(wallet(shop).qr, before.qr + credited);
        // The ledger grows by 1 or 0.
        EXPECT_EQ(ledgerRows(), rowsBefore + credited);
        // One retry line per run again.
        EXPECT_EQ(capturedLog().mid(logBefore.size()).count(QStringLiteral("event=transaction_retry")), c.retries);
    }
}

// Every operator signs in with the organisation's password, so its session
// holds what its member row gives: a read-role operator creates no code, a
// number issued to one operator is saved by that operator only, and the
// numbers and upload tokens of a removed operator go with its row.
TEST_P(Console, OperatorsCodesHoldToTheirDevicesAndRoles)
{
    // An image_codes call with the caller's envelope.
    const auto code = [&](const char* action, const ConsoleCaller& who, const Json& extra = Json::object()) {
        return call(QStringLiteral("image_codes"), envelope(action, who, extra));
    };
    // A read-role operator.
    addMember(devOrg, QStringLiteral("op-reader"), QStringLiteral("read"));
    // Signed in with the organisation's password.
    const ConsoleCaller reader{
        devOrg.code, QStringLiteral("op-reader"),
        qstr(signIn(devOrg.code, QStringLiteral("op-reader"), QStringLiteral("pw-dev")).value("session_token", ""))};
    // A read role issues no number.
    EXPECT_EQ(verdict(code("next_code", reader)), "forbidden");
    // A device code without a session issues none either.
    EXPECT_EQ(verdict(code("next_code", opDevice("balance"))), "forbidden") << "a device code alone";

    // The number is issued to op-balance.
    const Json issued = code("next_code", op("balance"));
    // Issued successfully.
    ASSERT_EQ(verdict(issued), "success") << issued.dump();
    // The issued number.
    const QString number = qstr(issued.value("code", ""));
    // Another operator and the administrator cannot save it.
    for (const ConsoleCaller& other : {op("none"), owner()}) {
        // Each is refused.
        EXPECT_EQ(verdict(code("save", other, saveBody(number))), "forbidden");
    }
    // The number is still issued and unsaved.
    EXPECT_EQ(
        countRows(QStringLiteral("SELECT COUNT(*) FROM issued_codes WHERE full_code = ? AND saved_at IS NULL"), {number}),
        1);
    // The operator it was issued to saves it.
    EXPECT_EQ(verdict(code("save", op("balance"), saveBody(number))), "success");
    // It is recorded as that operator's code.
    EXPECT_EQ(codeValue(number, QStringLiteral("creator_device_code")).toString(), QStringLiteral("op-balance"));

    // A removed operator's unsaved number takes no picture, holds no place,
    // and goes with the next sweep.
    const Json doomed = code("next_code", op("delete"));
    // A number issued to op-delete, whose row is then removed.
    ASSERT_EQ(verdict(doomed), "success");
    // That number.
    const QString doomedNumber = qstr(doomed.value("code", ""));
    // The row is removed.
    ASSERT_EQ(verdict(call(QStringLiteral("members"),
                           envelope("remove", owner(), Json{{"target_device_code", "op-delete"}}))),
              "success");
    // The upload token issued with the number no longer works.
    EXPECT_EQ(verdict(upload(devOrg, doomedNumber, png(), {}, qstr(doomed.value("upload_token", "")))),
              "unknown_code");
    // No picture was stored.
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM media WHERE bucket = 'code-images'")), 0);
    // A new issue by op-none, after which the removed operator's number is no longer in
    // issued_codes.
    ASSERT_EQ(verdict(code("next_code", op("none"))), "success");
    // The number is gone.
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM issued_codes WHERE full_code = ?"), {doomedNumber}), 0);
}

// An upload checks its number, decodes the picture, then writes: the write
// lands only on a number still issued and unsaved. Here the number is saved,
// or swept, by another transaction while the upload waits for its row (a
// second process serves the upload): the upload answers "unknown_code" and
// leaves no picture.
TEST_P(Console, AnUploadOvertakenByItsNumbersSaveOrSweepLeavesNoPicture)
{
    // PostgreSQL only.
    if (GetParam() != DbKind::Postgres)
        GTEST_SKIP() << "SQLite serves one request at a time";
    // The upload is served by a second process, so it can wait on a row lock.
    const quint16 port = startSecondProcess();
    // The store that holds the lock.
    Store& store = m_server->store();
    // The number is saved in one pass and deleted in the other.
    for (const bool saved : {true, false}) {
        // The trace names the pass.
        SCOPED_TRACE(saved ? "saved meanwhile" : "swept meanwhile");
        // A new number for the shop.
        const QString number = issue(shop);
        // The transaction that will hold the lock.
        Transaction tx(store);
        // FOR UPDATE locks the number's row until the transaction ends.
        store.exec(QStringLiteral("SELECT full_code FROM issued_codes WHERE full_code = ? FOR UPDATE"), {number})
            .finish();
        // The upload goes out without waiting, through the fixture's network manager.
        QNetworkReply* reply = fire(m_nam, port, QStringLiteral("image_codes"),
                                    Json{{"action", "upload_image"},
                                         {"org_code", utf8(shop.code)},
                                         {"device_code", "upload"},
                                         {"code", utf8(number)},
                                         {"upload_token", utf8(uploadToken(number))},
                                         {"filename", "x_smart.png"},
                                         {"image_base64", utf8(QString::fromLatin1(png().toBase64()))}});
        // The upload waits on the row.
        ASSERT_TRUE(waitUntil([&] {
            // An ungranted lock in this database shows the upload is waiting on the row.
            return countRows(QStringLiteral("SELECT COUNT(*) FROM pg_locks l JOIN pg_stat_activity a ON a.pid = "
                                            "l.pid WHERE NOT l.granted AND a.datname = current_database()"))
                > 0;
        }));
        // Saved or swept while the upload waits.
        if (saved)
            store.exec(QStringLiteral("UPDATE issued_codes SET saved_at = ? WHERE full_code = ?"),
                       {serverclock::isoIn(0), number});
        else
            store.exec(QStringLiteral("DELETE FROM issued_codes WHERE full_code = ?"), {number});
        // Commit releases the lock, and the upload continues against the changed row.
        tx.commit();
        // The upload's reply arrives.
        ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        // Its body.
        const Json answer = parseJson(reply->readAll());
        // The reply object is freed later.
        reply->deleteLater();
        // The number is no longer issued and unsaved.
        EXPECT_EQ(verdict(answer), "unknown_code") << answer.dump();
        // No media row was written.
        EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM media WHERE bucket = 'code-images'")), 0);
        // The picture file would be named after the number's last dash-separated part; it was not
        // written.
        EXPECT_FALSE(QFile::exists(mediaDir() + QStringLiteral("/code-images/") + shop.code + QLatin1Char('/')
                                   + number.section(QLatin1Char('-'), -1) + QStringLiteral("_smart.png")));
    }
}

// Each test runs once on SQLite and once on PostgreSQL, named by dbKindName. The PostgreSQL-only
// tests skip on SQLite.
INSTANTIATE_TEST_SUITE_P(Drivers, Console, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);

} // namespace lumora_test_backend_console_test
