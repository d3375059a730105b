// "members" and "notifications": the rights matrix over every caller kind,
// the role rules, the poll verdicts and the visible set of notifications.
#include "identity.h"
#include "org_fixture.h"

#include <QNetworkReply>

namespace {

// Fixture with two organisations: Alpha, whose members have the roles read, create and both, and
// Beta, which has one member with role both. The creator device of each organisation also holds
// that organisation's session token.
class Members : public OrgTest {
protected:
    void SetUp() override
    {
        OrgTest::SetUp();
        // If the base setup skipped or failed, there is no server to create organisations on.
        if (IsSkipped() || HasFatalFailure())
            return;
        a = createOrg(QStringLiteral("Alpha Org"), QStringLiteral("alpha-creator"), QStringLiteral("alpha-pw"));
        b = createOrg(QStringLiteral("Beta Org"), QStringLiteral("beta-creator"), QStringLiteral("beta-pw"));
        addMember(a, QStringLiteral("dev-read"), QStringLiteral("read"));
        addMember(a, QStringLiteral("dev-create"), QStringLiteral("create"));
        addMember(a, QStringLiteral("dev-both"), QStringLiteral("both"));
        addMember(b, QStringLiteral("beta-member"), QStringLiteral("both"));
    }

    // Sends a "members" call for organisation a as the given device. Keys in extra are merged
    // after the envelope, so they can override it. The session token is added only when it is
    // non-empty, so an empty token makes the caller a device-only member.
    Json member(const char* action, const QString& device, Json extra = Json::object(), const QString& token = {})
    {
        Json body{{"action", action}, {"org_code", utf8(a.code)}, {"device_code", utf8(device)}};
        for (auto& [key, value] : extra.items())
            body[key] = value;
        if (!token.isEmpty())
            body["session_token"] = utf8(token);
        return call(QStringLiteral("members"), body);
    }

    OrgSession a;
    OrgSession b;
};

// One kind of caller in the rights matrix: a device code plus an optional session token.
struct CallerKind {
    const char* name;
    QString device;
    QString token;
};

// The answer each kind of caller gets, in the order of kinds() below.
struct MatrixRow {
    const char* function;
    const char* action;
    std::function<Json(int)> extra; // keys after the envelope, given a fresh number
    // Holds one verdict per caller kind, at the same index as that kind.
    std::vector<std::string> expected;
};

TEST_P(Members, RightsMatrixOverEveryCallerKind)
{
    // The creator is the "admin" member; with its token it is the owner.
    // Its device code alone holds only its row's member rights.
    const std::vector<CallerKind> kinds{
        {"none", QStringLiteral("stranger"), {}},
        {"read", QStringLiteral("dev-read"), {}},
        {"create", QStringLiteral("dev-create"), {}},
        {"both", QStringLiteral("dev-both"), {}},
        {"admin", a.device, {}},
        {"owner", a.device, a.token},
        {"invalid token", a.device, QStringLiteral("not-a-token")},
        {"owner token on another device", QStringLiteral("dev-both"), a.token},
        {"other org owner", b.device, b.token},
        {"other org member", QStringLiteral("beta-member"), {}},
    };
    // Only the owner (the creator device with its own token) succeeds. A bad token, a token used
    // from another device and another organisation's token all give invalid_session. Token-less
    // callers, the creator's device included, get forbidden.
    const std::vector<std::string> admin{"forbidden",       "forbidden", "forbidden",       "forbidden",
                                         "forbidden",       "success",   "invalid_session", "invalid_session",
                                         "invalid_session", "forbidden"};
    // Any device that is a member of Alpha succeeds with the device code alone, the admin member
    // and the owner included. The stranger and Beta's member get forbidden, and the token cases
    // still get invalid_session.
    const std::vector<std::string> memberPlus{"forbidden",       "success",  "success",         "success",
                                              "success",         "success",  "invalid_session", "invalid_session",
                                              "invalid_session", "forbidden"};
    // Replaces the owner's "success" with the word the action returns for its deliberately bad
    // input, for example "invalid_email" for update_email. The row then still shows that only the
    // owner got past the rights check.
    const auto adminAs = [&](const char* allowed) {
        std::vector<std::string> row = admin;
        for (std::string& word : row) {
            if (word == "success")
                word = allowed;
        }
        return row;
    };
    // Targets re-made for every call so that each answer stands alone.
    const auto freshTarget = [&](int n) {
        const QString device = QStringLiteral("target-%1").arg(n);
        addMember(a, device, QStringLiteral("read"));
        return device;
    };
    qint64 notificationId = 0;
    // Returns the newest notification id of organisation a, or 0 when it has none.
    const auto freshNotification = [&]() {
        QSqlQuery& q = m_server->store().exec(
            QStringLiteral("SELECT id FROM notifications WHERE account_id = ? ORDER BY created_at DESC"),
            {a.id.toLongLong()});
        return q.next() ? q.value(0).toLongLong() : 0;
    };

    const std::vector<MatrixRow> rows{
        {"members", "list", [](int) { return Json::object(); }, admin},
        {"members", "add",
         [](int n) {
             // Uses a new device for each call, so an allowed add never meets already_member.
             return Json{{"target_device_code", utf8(QStringLiteral("new-%1").arg(n))}, {"role", "read"}};
         },
         admin},
        {"members", "update",
         [&](int n) {
             // Each call adds a read member first, so an update or remove always has a live target
             // even after an earlier caller removed one.
             return Json{{"target_device_code", utf8(freshTarget(n))}, {"role", "both"}};
         },
         admin},
        {"members", "remove",
         [&](int n) {
             return Json{{"target_device_code", utf8(freshTarget(n))}};
         },
         admin},
        {"members", "rename_member",
         [&](int n) {
             return Json{{"target_device_code", utf8(freshTarget(n))}, {"name", "Renamed"}};
         },
         admin},
        {"members", "rename_org",
         [](int n) {
             return Json{{"name", utf8(QStringLiteral("Alpha %1").arg(n))}};
         },
         admin},
        {"notifications", "list",
         [](int) {
             return Json{{"unread_only", false}, {"limit", 100}, {"offset", 0}};
         },
         memberPlus},
        {"notifications", "unread_count", [](int) { return Json::object(); }, memberPlus},
        {"notifications", "mark_read",
         [&](int) {
             // Also records the id in notificationId.
             return Json{{"notification_id", jsonId(notificationId = freshNotification())}};
         },
         memberPlus},
        {"notifications", "mark_all", [](int) { return Json::object(); }, memberPlus},
        {"notifications", "delete",
         [&](int) {
             return Json{{"notification_id", jsonId(freshNotification())}};
         },
         memberPlus},
        {"account_auth", "update_phone",
         [](int) {
             return Json{{"phone", "+1 555 0100"}};
         },
         admin},
        {"account_auth", "update_email",
         [](int) {
             return Json{{"email", "no address"}};
         },
         adminAs("invalid_email")},
        {"account_auth", "request_email_otp",
         [](int) {
             return Json{{"email", "x@example.org"}, {"lang", "en"}};
         },
         admin},
        {"account_auth", "verify_email_otp",
         [](int) {
             return Json{{"email", "nobody@example.org"}, {"otp", "123456"}};
         },
         adminAs("expired")},
        {"account_auth", "change_password",
         [](int) {
             return Json{{"current_password", "wrong"}, {"new_password", "whatever"}};
         },
         adminAs("wrong_current_password")},
    };

    // n rises with every call, so targets and names never repeat. Sixteen rows times ten kinds
    // gives n from 1 to 160.
    int n = 0;
    for (const MatrixRow& row : rows) {
        for (size_t k = 0; k < kinds.size(); ++k) {
            const CallerKind& kind = kinds[k];
            // account_auth names the organisation by "identifier" instead of "org_code".
            const bool accountAuth = std::string(row.function) == "account_auth";
            // Each notification row is made anew so that a delete leaves one for the next caller.
            if (std::string(row.function) == "notifications") {
                // The insert runs in its own transaction, so the row is committed before the call
                // reads it.
                m_server->store().begin();
                identity::insertNotification(m_server->store(), a.id.toLongLong(), {}, QStringLiteral("probe"),
                                             QStringLiteral("t"), QStringLiteral("b"), Json::object());
                m_server->store().commit();
            }
            Json body{{"action", row.action},
                      {accountAuth ? "identifier" : "org_code", utf8(a.code)},
                      {"device_code", utf8(kind.device)}};
            // extra runs before the call, so freshTarget's addMember and freshNotification's query
            // happen first.
            const Json extra = row.extra(++n);
            for (auto& [key, value] : extra.items())
                body[key] = value;
            if (!kind.token.isEmpty())
                body["session_token"] = utf8(kind.token);
            const Json reply = call(qstr(row.function), body);
            EXPECT_EQ(verdict(reply), row.expected[k])
                << row.function << " " << row.action << " as " << kind.name << ": " << reply.dump();
        }
    }
    (void)notificationId;

    // check_status carries no token: the device's own row decides.
    for (const CallerKind& kind : kinds) {
        const Json reply = checkStatus(a.code, kind.device);
        // The stranger and Beta's member are not rows of Alpha. The owner-token-on-another-device
        // kind uses dev-both, which is a member.
        const bool isMember = kind.device.startsWith(QLatin1String("dev-")) || kind.device == a.device;
        EXPECT_EQ(verdict(reply), isMember ? "success" : "no_member") << kind.name;
    }
    // verify_session: the token itself.
    EXPECT_EQ(verdict(verify(a.code, a.token)), "valid");
    // A valid token from another organisation is refused for Alpha's code.
    EXPECT_EQ(verdict(verify(a.code, b.token)), "invalid_session");
    EXPECT_EQ(verdict(verify(a.code, QStringLiteral("not-a-token"))), "invalid_session");
    // A code with no organisation makes even a valid token invalid_session.
    EXPECT_EQ(verdict(verify(QStringLiteral("NOSUCH00"), a.token)), "invalid_session");
}

TEST_P(Members, RoleRulesForAddUpdateAndRemove)
{
    const QString owner = a.token;
    const QString adminDevice = a.device; // role "admin", without a token
    struct Row {
        const char* what;
        const char* action;
        bool withToken;
        Json extra;
        std::string expected;
    };
    // The rows run in order and change the members as they go. For example, "owner adds a second
    // admin" is forbidden while alpha-creator still holds admin. Once the owner re-roles
    // alpha-creator to both, dev-read can be granted admin. After the owner removes dev-read, the
    // next remove of dev-read gives not_found. Names are trimmed: "  " is refused and " Bo " is
    // stored as "Bo". "beta org" is refused although it differs from "Beta Org" only in case.
    const std::vector<Row> rows{
        {"unknown role", "add", true, {{"target_device_code", "x1"}, {"role", "boss"}}, "invalid_role"},
        {"admin member grants admin on add",
         "add",
         false,
         {{"target_device_code", "x2"}, {"role", "admin"}},
         "forbidden"},
        {"owner adds a second admin", "add", true, {{"target_device_code", "x3"}, {"role", "admin"}}, "forbidden"},
        {"existing member", "add", true, {{"target_device_code", "dev-read"}, {"role", "both"}}, "already_member"},
        {"admin member re-roles a member",
         "update",
         false,
         {{"target_device_code", "dev-read"}, {"role", "both"}},
         "forbidden"},
        {"admin member grants admin",
         "update",
         false,
         {{"target_device_code", "dev-read"}, {"role", "admin"}},
         "forbidden"},
        {"admin member changes itself",
         "update",
         false,
         {{"target_device_code", "alpha-creator"}, {"role", "read"}},
         "forbidden"},
        {"admin member changes the view right",
         "update",
         false,
         {{"target_device_code", "dev-both"}, {"role", "both"}, {"can_view_account", true}},
         "forbidden"},
        {"admin member keeps the view right",
         "update",
         false,
         {{"target_device_code", "dev-both"}, {"role", "both"}, {"can_view_account", false}},
         "forbidden"},
        {"owner changes the view right",
         "update",
         true,
         {{"target_device_code", "dev-both"}, {"role", "both"}, {"can_view_account", true}},
         "success"},
        {"owner grants a second admin",
         "update",
         true,
         {{"target_device_code", "dev-create"}, {"role", "admin"}},
         "forbidden"},
        {"unknown target", "update", true, {{"target_device_code", "ghost"}, {"role", "read"}}, "not_found"},
        {"admin member removes itself", "remove", false, {{"target_device_code", "alpha-creator"}}, "forbidden"},
        {"admin member removes a member", "remove", false, {{"target_device_code", "dev-create"}}, "forbidden"},
        {"owner re-roles the admin",
         "update",
         true,
         {{"target_device_code", "alpha-creator"}, {"role", "both"}},
         "success"},
        {"owner grants admin once none is left",
         "update",
         true,
         {{"target_device_code", "dev-read"}, {"role", "admin"}},
         "success"},
        {"admin member removes the admin", "remove", false, {{"target_device_code", "dev-read"}}, "forbidden"},
        {"owner removes the admin", "remove", true, {{"target_device_code", "dev-read"}}, "success"},
        {"unknown target", "remove", true, {{"target_device_code", "dev-read"}}, "not_found"},
        {"empty name", "rename_member", true, {{"target_device_code", "dev-both"}, {"name", "  "}}, "invalid_request"},
        {"rename", "rename_member", true, {{"target_device_code", "dev-both"}, {"name", " Bo "}}, "success"},
        {"name taken", "rename_org", true, {{"name", "beta org"}}, "org_already_exists"},
    };
    for (const Row& row : rows) {
        // After the owner moved "admin" away, the acting admin device is whoever holds it.
        const Json reply = member(row.action, adminDevice, row.extra, row.withToken ? owner : QString());
        EXPECT_EQ(verdict(reply), row.expected) << row.what << ": " << reply.dump();
    }
    // The organisation name comes back trimmed, " Alpha Prime " becoming "Alpha Prime".
    const Json renamed = member("rename_org", adminDevice, {{"name", " Alpha Prime "}}, owner);
    EXPECT_EQ(renamed["new_name"], "Alpha Prime");
    const Json list = member("list", adminDevice, {}, owner);
    ASSERT_TRUE(list["members"].is_array());
    for (const Json& row : list["members"]) {
        EXPECT_TRUE(row["id"].is_string());
        EXPECT_TRUE(row["can_view_account"].is_boolean());
        EXPECT_TRUE(row["developer_permissions"].is_array());
        // Checks that the earlier rename and the view-right change were both stored on dev-both.
        if (row["device_code"] == "dev-both") {
            EXPECT_EQ(row["name"], "Bo");
            EXPECT_EQ(row["can_view_account"], true);
        }
    }
    // Members are never readable over REST.
    EXPECT_EQ(get(QStringLiteral("/rest/v1/members?select=*")).status, 404);
}

TEST_P(Members, ParallelAdminGrantsLeaveOneAdmin)
{
    // Free the "admin" role, then let many adds race for it.
    ASSERT_EQ(verdict(member("update", a.device, {{"target_device_code", utf8(a.device)}, {"role", "both"}}, a.token)),
              "success");
    std::vector<QNetworkReply*> replies;
    for (int i = 0; i < 8; ++i) {
        QNetworkRequest request(QUrl(baseUrl() + QStringLiteral("/functions/v1/members")));
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("apikey", kAnonKey);
        const Json body{{"action", "add"},
                        {"org_code", utf8(a.code)},
                        {"device_code", utf8(a.device)},
                        {"target_device_code", utf8(QStringLiteral("racer-%1").arg(i))},
                        {"role", "admin"},
                        {"session_token", utf8(a.token)}};
        // All eight posts go out before any reply is read, so the server handles them
        // concurrently.
        replies.push_back(m_nam.post(request, dumpJson(body)));
    }
    // waitUntil keeps polling until every reply has finished.
    ASSERT_TRUE(waitUntil(
        [&] { return std::all_of(replies.begin(), replies.end(), [](QNetworkReply* r) { return r->isFinished(); }); }));
    int successes = 0;
    for (QNetworkReply* reply : replies) {
        const std::string word = verdict(parseJson(reply->readAll()));
        EXPECT_TRUE(word == "success" || word == "forbidden") << word;
        // The bool adds as 0 or 1.
        successes += word == "success";
        reply->deleteLater();
    }
    EXPECT_EQ(successes, 1);
    // The database must agree with the verdicts: exactly one admin row for the organisation.
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM members WHERE account_id = ? AND role = 'admin'"),
                        {a.id.toLongLong()}),
              1);
}

// An owner (anyone: organisations are free) churning its own member rows
// would reach every realtime subscriber of the organisation with each change:
// the changes per minute and the rows are bounded per organisation, counted in
// the database.
// The limit holds over any sixty seconds, not per calendar minute: changes
// on both sides of a minute's turn count together.
TEST_P(Members, MemberChangesAreCountedOverASlidingMinute)
{
    // Freezes the server clock so that only the test's advance calls move it.
    serverclock::stop();
    serverclock::advance(60 * 1000); // past the fixture's own changes
    const qint64 second = serverclock::now().toSecsSinceEpoch() % 60;
    // Moves the clock to second 50 of a minute. If the clock sits at second 37, (50 - 37 + 60) %
    // 60 = 13 seconds are added. At second 55 the result is 55 seconds, which lands on second 50
    // of the next minute.
    serverclock::advance((50 - second + 60) % 60 * 1000); // 10 s before a minute turns
    int renamed = 0;
    const auto rename = [&] {
        return verdict(member("rename_member", a.device,
                              {{"target_device_code", "dev-read"}, {"name", utf8(QStringLiteral("N%1").arg(++renamed))}},
                              a.token));
    };
    // Thirty changes at second 50.
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(rename(), "success") << i;
    // Thirty more after the minute turns: sixty changes within fifteen seconds.
    serverclock::advance(15 * 1000); // 5 s into the next minute
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(rename(), "success") << i;
    EXPECT_EQ(rename(), "rate_limited") << "60 changes in the last 15 s";
    // Now 59 seconds after the first batch.
    serverclock::advance(44 * 1000);
    EXPECT_EQ(rename(), "rate_limited") << "the first 30 are 59 s old, still within the minute";
    // At 60 seconds the first thirty drop out, freeing exactly thirty places.
    serverclock::advance(1000);
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(rename(), "success") << "the first 30 left the minute " << i;
    EXPECT_EQ(rename(), "rate_limited");
}

TEST_P(Members, MemberChangesPerMinuteAndRowsAreBoundedPerOrganisation)
{
    // A fresh minute's window that holds however slowly the test runs.
    serverclock::stop();
    // Starts from a minute with no earlier changes in it.
    serverclock::advance(60 * 1000);
    // Cycles through add, update, rename and remove on the device churn-(i/4): i = 0 to 3 act on
    // churn-0, and i = 4 to 7 act on churn-1. Each call counts as one change, and each cycle ends
    // with the device removed.
    const auto change = [&](int i) {
        const QString device = QStringLiteral("churn-%1").arg(i / 4);
        switch (i % 4) {
        case 0:
            return verdict(member("add", a.device, {{"target_device_code", utf8(device)}, {"role", "read"}}, a.token));
        case 1:
            return verdict(
                member("update", a.device, {{"target_device_code", utf8(device)}, {"role", "both"}}, a.token));
        case 2:
            return verdict(
                member("rename_member", a.device, {{"target_device_code", utf8(device)}, {"name", "N"}}, a.token));
        default:
            return verdict(member("remove", a.device, {{"target_device_code", utf8(device)}}, a.token));
        }
    };
    // Sixty changes use up the organisation's allowance for the minute.
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(change(i), "success") << i;
    const auto add = [&](const char* device) {
        return verdict(member("add", a.device, {{"target_device_code", device}, {"role", "read"}}, a.token));
    };
    EXPECT_EQ(add("one-too-many"), "rate_limited");
    // Removals are limited too.
    EXPECT_EQ(verdict(member("remove", a.device, {{"target_device_code", "dev-read"}}, a.token)), "rate_limited");
    // Neither refused change touched a row: one-too-many is absent and dev-read is still present,
    // so the count is 1.
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM members WHERE account_id = ? AND device_code IN "
                                       "('one-too-many', 'dev-read')"),
                        {a.id.toLongLong()}),
              1);
    // Another organisation counts apart; the next minute counts afresh.
    EXPECT_EQ(verdict(call(QStringLiteral("members"),
                           Json{{"action", "add"},
                                {"org_code", utf8(b.code)},
                                {"device_code", utf8(b.device)},
                                {"target_device_code", "beta-2"},
                                {"role", "read"},
                                {"session_token", utf8(b.token)}})),
              "success");
    serverclock::advance(60 * 1000);
    // change(60) is an add, of churn-15, and it remains a member.
    EXPECT_EQ(change(60), "success");

    // Rows: filled up to the bound in the database, then one add too many.
    const qint64 rows =
        countRows(QStringLiteral("SELECT COUNT(*) FROM members WHERE account_id = ?"), {a.id.toLongLong()});
    {
        Transaction tx(m_server->store());
        // Inserts filler rows straight into the database, which the rate count does not see, until
        // there are 499 rows. seat-500 then becomes the 500th row and seat-501 is one too many.
        for (qint64 i = rows; i < 499; ++i)
            m_server->store().exec(
                QStringLiteral("INSERT INTO members (id, account_id, device_code, name, role, can_view_account, "
                               "developer_permissions, added_at) VALUES (?, ?, ?, 'Filler', 'read', 0, '[]', ?)"),
                {qlonglong(Store::newId()), a.id.toLongLong(), QStringLiteral("filler-%1").arg(i), isoNow()});
        tx.commit();
    }
    EXPECT_EQ(add("seat-500"), "success");
    EXPECT_EQ(add("seat-501"), "member_limit_reached");
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM members WHERE account_id = ?"), {a.id.toLongLong()}), 500);
    // Removing one member frees a seat for the next add.
    ASSERT_EQ(verdict(member("remove", a.device, {{"target_device_code", "seat-500"}}, a.token)), "success");
    EXPECT_EQ(add("seat-501"), "success");
}

TEST_P(Members, PollVerdictsOfMemberAndOwnerSessions)
{
    // Member session: closed, unknown, removed, role change, kicked slot.
    Json status = checkStatus(a.code, QStringLiteral("dev-read"));
    ASSERT_EQ(verdict(status), "success");
    EXPECT_EQ(status["member"]["role"], "read");
    EXPECT_EQ(status["member"]["can_view_account"], false);
    EXPECT_EQ(status["slot_kicked"], false);
    EXPECT_EQ(verdict(checkStatus(QStringLiteral("NOSUCH00"), QStringLiteral("dev-read"))), "no_member");
    // The update's reply is ignored; the following poll shows its effect.
    member("update", a.device, {{"target_device_code", "dev-read"}, {"role", "create"}, {"can_view_account", true}},
           a.token);
    status = checkStatus(a.code, QStringLiteral("dev-read"));
    EXPECT_EQ(status["member"]["role"], "create");
    EXPECT_EQ(status["member"]["can_view_account"], true);
    member("remove", a.device, {{"target_device_code", "dev-read"}}, a.token);
    // A removed member gets success with a null member, unlike the no_member answer for an unknown
    // organisation.
    EXPECT_EQ(checkStatus(a.code, QStringLiteral("dev-read")), (Json{{"success", true}, {"member", nullptr}}));
    slot(QStringLiteral("claim_slot"), a.code, QStringLiteral("slot-one"), false, QStringLiteral("dev-both"));
    slot(QStringLiteral("claim_slot"), a.code, QStringLiteral("slot-two"), true, QStringLiteral("dev-both"));
    // Once slot-two has been claimed for dev-both with the flag set, a poll from slot-one reports
    // it was kicked.
    EXPECT_EQ(checkStatus(a.code, QStringLiteral("dev-both"), QStringLiteral("slot-one")).value("slot_kicked", false),
              true);
    setSection(false);
    // With the section closed, check_status answers with only pro_closed.
    EXPECT_EQ(checkStatus(a.code, QStringLiteral("dev-both")), (Json{{"pro_closed", true}}));
    setSection(true);

    // Owner session: the token's verdicts.
    const QString second =
        qstr(signIn(a.code, QStringLiteral("owner-laptop"), QStringLiteral("alpha-pw")).value("session_token", ""));
    EXPECT_EQ(verdict(verify(a.code, second)), "valid");
    EXPECT_EQ(verdict(verify(b.code, second)), "invalid_session") << "another organisation";
    setSection(false);
    // With the section closed, verify reports pro_closed in its message.
    EXPECT_EQ(verify(a.code, second).value("message", ""), "pro_closed");
    setSection(true);
    serverclock::advance(31LL * 24 * 3600 * 1000);
    // The token is refused after 31 days with no use.
    EXPECT_EQ(verdict(verify(a.code, second)), "invalid_session") << "expired after 30 days unused";
}

TEST_P(Members, NotificationsActOnTheVisibleSet)
{
    Store& store = m_server->store();
    store.begin();
    // Four notifications: one for all devices of Alpha, one addressed to dev-both, one addressed
    // to dev-read, and one belonging to Beta.
    const qint64 everyone = identity::insertNotification(
        store, a.id.toLongLong(), {}, QStringLiteral("wallet_low"), QStringLiteral("notif_balance_low_title"),
        QStringLiteral("notif_balance_low_qr_body"), Json{{"remaining", 2}});
    const qint64 mine = identity::insertNotification(store, a.id.toLongLong(), QStringLiteral("dev-both"),
                                                     QStringLiteral("qr_deleted"), QStringLiteral("t"),
                                                     QStringLiteral("b"), Json{{"label", "x"}, {"scans_refunded", 3}});
    const qint64 theirs =
        identity::insertNotification(store, a.id.toLongLong(), QStringLiteral("dev-read"), QStringLiteral("qr_deleted"),
                                     QStringLiteral("t"), QStringLiteral("b"), Json::object());
    const qint64 otherOrg = identity::insertNotification(store, b.id.toLongLong(), {}, QStringLiteral("probe"),
                                                         QStringLiteral("t"), QStringLiteral("b"), Json::object());
    store.commit();

    const auto note = [&](const char* action, Json extra = Json::object()) {
        Json body{{"action", action}, {"org_code", utf8(a.code)}, {"device_code", "dev-both"}};
        for (auto& [key, value] : extra.items())
            body[key] = value;
        return call(QStringLiteral("notifications"), body);
    };
    // The creation of the organisation left a "balance_added" for every device.
    const Json list = note("list", {{"unread_only", false}, {"limit", 100}, {"offset", 0}});
    // dev-both sees three: the balance_added left at creation, the one for all devices, and its
    // own. It does not see the one for dev-read or Beta's.
    ASSERT_EQ(list["notifications"].size(), 3u) << list.dump();
    for (const Json& row : list["notifications"]) {
        EXPECT_TRUE(row["id"].is_string());
        EXPECT_TRUE(row["params"].is_object());
        EXPECT_EQ(row["is_read"], false);
        EXPECT_TRUE(QDateTime::fromString(qstr(row["created_at"].get<std::string>()), Qt::ISODateWithMs).isValid());
        EXPECT_NE(row["id"], jsonId(theirs));
    }
    // limit and offset page the visible set: from the second row on, one row is returned.
    EXPECT_EQ(note("list", {{"unread_only", false}, {"limit", 1}, {"offset", 1}})["notifications"].size(), 1u);
    EXPECT_EQ(note("unread_count")["count"], 3);

    struct Row {
        const char* action;
        qint64 id;
        std::string expected;
    };
    // Repeating mark_read or delete on dev-both's own row still succeeds. Rows addressed to
    // another device or to another organisation are not_found for both actions.
    const std::vector<Row> rows{
        {"mark_read", mine, "success"},       {"mark_read", mine, "success"},  {"mark_read", theirs, "not_found"},
        {"mark_read", otherOrg, "not_found"}, {"delete", theirs, "not_found"}, {"delete", otherOrg, "not_found"},
        {"delete", mine, "success"},          {"delete", mine, "success"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(verdict(note(row.action, {{"notification_id", jsonId(row.id)}})), row.expected)
            << row.action << " " << row.id;
    // The id is sent as a plain JSON integer, not through jsonId.
    EXPECT_EQ(verdict(note("mark_read", {{"notification_id", everyone}})), "success") << "an integer id is accepted";
    // Its own row was deleted and the row for all devices is read, so only balance_added stays
    // unread.
    EXPECT_EQ(note("unread_count")["count"], 1);
    EXPECT_EQ(note("list", {{"unread_only", true}, {"limit", 100}, {"offset", 0}})["notifications"].size(), 1u);
    EXPECT_EQ(verdict(note("mark_all")), "success");
    EXPECT_EQ(note("unread_count")["count"], 0);
    // Read state is per row: the device it was not addressed to still sees its own unread one.
    EXPECT_EQ(call(QStringLiteral("notifications"),
                   Json{{"action", "unread_count"}, {"org_code", utf8(a.code)}, {"device_code", "dev-read"}})["count"],
              1);
}

INSTANTIATE_TEST_SUITE_P(Drivers, Members, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);

} // namespace
