// The organisation's own powers need the password's session: a device code
// alone (the creator's "admin" member row included) acts with at most its
// row's member rights. Also the role an operator's sign-in answers, the
// upload tokens a demotion to "read" retires, and which member changes the
// per-minute limit counts.
#include "code_fixture.h"

namespace {

class AdminSession : public CodeTest {
protected:
    void SetUp() override
    {
        CodeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        setGift(20, 200);
        org = createOrg(QStringLiteral("Owner Org"), QStringLiteral("owner-device"), QStringLiteral("owner-pw"));
        addMember(org, QStringLiteral("maker"), QStringLiteral("create"));
        addMember(org, QStringLiteral("reader"), QStringLiteral("read"));
    }

    // A number issued over the member device's code alone, and its upload token.
    std::pair<QString, QString> issueAs(const QString& device)
    {
        const Json issued = codes("next_code", org, {}, false, device);
        EXPECT_EQ(verdict(issued), "success") << issued.dump();
        return {qstr(issued.value("code", "")), qstr(issued.value("upload_token", ""))};
    }

    // A code made over the member device's code alone, as a member's app makes it.
    QString makeMemberCode(const QString& device)
    {
        const auto [code, token] = issueAs(device);
        EXPECT_EQ(verdict(upload(org, code, png(), {}, token)), "success");
        EXPECT_EQ(verdict(codes("save", org, saveBody(code), false, device)), "success");
        return code;
    }

    // One call of `function` as `device`, with the owner token when given.
    Json as(const char* function, const char* action, const QString& device, const QString& token, Json extra)
    {
        const bool accountAuth = std::string(function) == "account_auth";
        Json body{{"action", action},
                  {accountAuth ? "identifier" : "org_code", utf8(org.code)},
                  {"device_code", utf8(device)}};
        if (!token.isEmpty())
            body["session_token"] = utf8(token);
        for (auto& [key, value] : extra.items())
            body[key] = value;
        return call(qstr(function), body);
    }

    QString orgField(const char* column)
    {
        QSqlQuery& q = m_server->store().exec(
            QStringLiteral("SELECT %1 FROM accounts WHERE id = ?").arg(QLatin1String(column)), {org.id.toLongLong()});
        return q.next() ? q.value(0).toString() : QStringLiteral("<none>");
    }

    OrgSession org;
};

struct AdminAction {
    const char* function;
    const char* action;
    std::function<Json(int)> extra; // the body's keys, given a fresh number
    std::string served; // the owner session's answer
};

// The creator's device holds the "admin" member row: its device code alone is
// refused every one of the organisation's own actions, which the same device
// is served over the password's session.
TEST_P(AdminSession, TheCreatorsDeviceCodeAloneIsRefusedEveryAdministratorAction)
{
    const QString makersCode = makeMemberCode(QStringLiteral("maker"));
    const QString makersOther = makeMemberCode(QStringLiteral("maker"));
    const QString makersThird = makeMemberCode(QStringLiteral("maker"));
    const auto fresh = [&](int n) {
        const QString device = QStringLiteral("target-%1").arg(n);
        addMember(org, device, QStringLiteral("read"));
        return device;
    };
    const std::vector<AdminAction> actions{
        {"members", "list", [](int) { return Json::object(); }, "success"},
        {"members", "add",
         [](int n) {
             return Json{{"target_device_code", utf8(QStringLiteral("new-%1").arg(n))}, {"role", "read"}};
         },
         "success"},
        {"members", "update",
         [&](int n) {
             return Json{{"target_device_code", utf8(fresh(n))}, {"role", "both"}};
         },
         "success"},
        {"members", "remove",
         [&](int n) {
             return Json{{"target_device_code", utf8(fresh(n))}};
         },
         "success"},
        {"members", "rename_member",
         [&](int n) {
             return Json{{"target_device_code", utf8(fresh(n))}, {"name", "Renamed"}};
         },
         "success"},
        {"members", "rename_org",
         [](int n) {
             return Json{{"name", utf8(QStringLiteral("Taken Over %1").arg(n))}};
         },
         "success"},
        {"account_auth", "update_phone",
         [](int) {
             return Json{{"phone", "+1 555 0100"}};
         },
         "success"},
        {"account_auth", "update_email",
         [](int) {
             return Json{{"email", "first@example.org"}};
         },
         "success"},
        {"account_auth", "request_email_otp",
         [](int) {
             return Json{{"email", "second@example.org"}, {"lang", "en"}};
         },
         "success"},
        {"account_auth", "verify_email_otp",
         [&](int) {
             return Json{{"email", "second@example.org"},
                         {"otp", utf8(lastCode(QStringLiteral("second@example.org")))}};
         },
         "success"},
        {"image_codes", "toggle_status",
         [&](int) {
             return Json{{"full_code", utf8(makersCode)}};
         },
         "success"},
        {"image_codes", "update_code",
         [&](int n) {
             return Json{{"full_code", utf8(makersOther)}, {"label", utf8(QStringLiteral("label %1").arg(n))}};
         },
         "success"},
        {"image_codes", "delete_code",
         [&](int) {
             return Json{{"full_code", utf8(makersThird)}};
         },
         "success"},
        // Last: a changed password ends every other session of the organisation.
        {"account_auth", "change_password",
         [](int) {
             return Json{{"current_password", "owner-pw"}, {"new_password", "taken-pw"}};
         },
         "success"},
    };
    int n = 0;
    for (const AdminAction& a : actions) {
        SCOPED_TRACE(std::string(a.function) + " " + a.action);
        const Json alone = as(a.function, a.action, org.device, {}, a.extra(++n));
        EXPECT_EQ(verdict(alone), "forbidden") << alone.dump();
        const Json session = as(a.function, a.action, org.device, org.token, a.extra(++n));
        EXPECT_EQ(verdict(session), a.served) << session.dump();
    }
    // Only the owner's session changed anything: one code was mailed, once.
    EXPECT_EQ(orgField("recovery_email"), QStringLiteral("second@example.org"));
    EXPECT_EQ(outbox().size(), 1u);
    EXPECT_EQ(verdict(signIn(org.code, QStringLiteral("elsewhere"), QStringLiteral("taken-pw"))), "admin_login");
}

// Deleting a code: any member deletes its own device's codes with its device
// code, but another device's code only the administrator's session deletes.
TEST_P(AdminSession, AnotherDevicesCodeIsChangedOnlyOverTheAdministratorsSession)
{
    struct Case {
        const char* what;
        QString device;
        bool withToken;
        bool ownersCode; // else the maker's
        const char* action;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"a reader deletes the owner's code", QStringLiteral("reader"), false, true, "delete_code", "forbidden"},
        {"a maker deletes the owner's code", QStringLiteral("maker"), false, true, "delete_code", "forbidden"},
        {"the maker deletes its own code", QStringLiteral("maker"), false, false, "delete_code", "success"},
        {"the maker pauses its own code", QStringLiteral("maker"), false, false, "toggle_status", "forbidden"},
        {"the creator's device code deletes a maker's code", org.device, false, false, "delete_code", "forbidden"},
        {"the creator's device code deletes its own code", org.device, false, true, "delete_code", "success"},
        {"the owner's session deletes a maker's code", org.device, true, false, "delete_code", "success"},
    };
    for (const Case& c : cases) {
        const QString code = c.ownersCode ? makeCode(org) : makeMemberCode(QStringLiteral("maker"));
        const Json reply =
            as("image_codes", c.action, c.device, c.withToken ? org.token : QString(), Json{{"full_code", utf8(code)}});
        EXPECT_EQ(verdict(reply), c.expected) << c.what << ": " << reply.dump();
        const qint64 left = countRows(QStringLiteral("SELECT COUNT(*) FROM image_codes WHERE full_code = ?"), {code});
        if (std::string(c.action) == "delete_code") {
            EXPECT_EQ(left, c.expected == "success" ? 0 : 1) << c.what;
        }
    }
}

// A developer organisation's operators all hold its password: the sign-in of
// each answers the role of its own device's row, and the creation rights
// follow it. An ordinary organisation's owner holds every role on any device.
TEST_P(AdminSession, AnOperatorsSignInAnswersItsMemberRole)
{
    const OrgSession dev =
        createOrg(QStringLiteral("Operators"), QStringLiteral("ops-admin"), QStringLiteral("ops-pw"));
    ASSERT_EQ(admin({QStringLiteral("--make-developer"), dev.code}), 0);
    addMember(dev, QStringLiteral("ops-read"), QStringLiteral("read"));
    addMember(dev, QStringLiteral("ops-both"), QStringLiteral("both"));
    const struct {
        QString code;
        QString device;
        QString password;
        const char* role;
        const char* nextCode;
    } cases[] = {
        {dev.code, QStringLiteral("ops-read"), QStringLiteral("ops-pw"), "read", "forbidden"},
        {dev.code, QStringLiteral("ops-both"), QStringLiteral("ops-pw"), "both", "success"},
        {dev.code, QStringLiteral("ops-admin"), QStringLiteral("ops-pw"), "admin", "success"},
        {org.code, QStringLiteral("reader"), QStringLiteral("owner-pw"), "admin", "success"},
        {org.code, QStringLiteral("no-row-laptop"), QStringLiteral("owner-pw"), "admin", "success"},
    };
    for (const auto& c : cases) {
        const Json reply = signIn(c.code, c.device, c.password);
        ASSERT_EQ(verdict(reply), "admin_login") << reply.dump();
        EXPECT_EQ(reply.value("role", ""), c.role) << c.device.toStdString();
        const Json next = call(QStringLiteral("image_codes"),
                               Json{{"action", "next_code"},
                                    {"org_code", utf8(c.code)},
                                    {"device_code", utf8(c.device)},
                                    {"session_token", reply["session_token"]}});
        EXPECT_EQ(verdict(next), c.nextCode) << c.device.toStdString() << ": " << next.dump();
    }
}

// A member moved to "read" may no longer create: the numbers it was issued and
// has not saved lose their upload tokens. A move between creating roles keeps them.
TEST_P(AdminSession, ARoleChangeToReadRetiresTheDevicesUploadTokens)
{
    addMember(org, QStringLiteral("keeper"), QStringLiteral("create"));
    const auto [demoted, demotedToken] = issueAs(QStringLiteral("maker"));
    const auto [kept, keptToken] = issueAs(QStringLiteral("keeper"));
    ASSERT_EQ(verdict(as("members", "update", org.device, org.token,
                         Json{{"target_device_code", "maker"}, {"role", "read"}})),
              "success");
    ASSERT_EQ(verdict(as("members", "update", org.device, org.token,
                         Json{{"target_device_code", "keeper"}, {"role", "both"}})),
              "success");
    EXPECT_NE(verdict(upload(org, demoted, png(), {}, demotedToken)), "success");
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM issued_codes WHERE full_code = ? AND "
                                       "upload_token_hash IS NOT NULL"),
                        {demoted}),
              0);
    EXPECT_EQ(verdict(upload(org, kept, png(), {}, keptToken)), "success");
    EXPECT_EQ(verdict(codes("save", org, saveBody(kept), false, QStringLiteral("keeper"))), "success");
}

// The per-minute limit of member changes counts the changes made: refused
// ones (already a member, a second administrator, an unknown target) count
// nothing, and a developer organisation's rights changes count and are
// limited with the others.
TEST_P(AdminSession, RefusedMemberChangesAreNotCountedAndRightsChangesAre)
{
    const OrgSession dev =
        createOrg(QStringLiteral("Operators"), QStringLiteral("ops-admin"), QStringLiteral("ops-pw"));
    ASSERT_EQ(admin({QStringLiteral("--make-developer"), dev.code}), 0);
    addMember(dev, QStringLiteral("ops-a"), QStringLiteral("both"));
    // A fresh minute, past the fixture's own changes, that holds however slowly the test runs.
    serverclock::stop();
    serverclock::advance(61 * 1000);

    const auto member = [&](const char* action, Json extra) {
        return verdict(as("members", action, org.device, org.token, std::move(extra)));
    };
    const struct {
        const char* action;
        Json extra;
        const char* refusal;
    } refused[] = {
        {"add", Json{{"target_device_code", "reader"}, {"role", "both"}}, "already_member"},
        {"add", Json{{"target_device_code", "second-admin"}, {"role", "admin"}}, "forbidden"},
        {"update", Json{{"target_device_code", "maker"}, {"role", "admin"}}, "forbidden"},
        {"remove", Json{{"target_device_code", "ghost"}}, "not_found"},
    };
    for (int i = 0; i < 80; ++i) {
        const auto& r = refused[i % 4];
        ASSERT_EQ(member(r.action, r.extra), r.refusal) << i;
    }
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(member("rename_member",
                         Json{{"target_device_code", "reader"}, {"name", utf8(QStringLiteral("R%1").arg(i))}}),
                  "success")
            << "refused changes took place " << i;
    EXPECT_EQ(member("rename_member", Json{{"target_device_code", "reader"}, {"name", "One too many"}}),
              "rate_limited");

    const auto rights = [&](int i) {
        Json permissions = Json::array({i % 2 ? "balance" : "contact"});
        return verdict(call(QStringLiteral("developer_wallet"),
                            Json{{"action", "set_member_permissions"},
                                 {"org_code", utf8(dev.code)},
                                 {"device_code", utf8(dev.device)},
                                 {"session_token", utf8(dev.token)},
                                 {"target_device_code", "ops-a"},
                                 {"permissions", permissions}}));
    };
    for (int i = 0; i < 59; ++i)
        ASSERT_EQ(rights(i), "success") << i;
    ASSERT_EQ(verdict(call(QStringLiteral("members"),
                           Json{{"action", "rename_member"},
                                {"org_code", utf8(dev.code)},
                                {"device_code", utf8(dev.device)},
                                {"session_token", utf8(dev.token)},
                                {"target_device_code", "ops-a"},
                                {"name", "Sixtieth"}})),
              "success");
    EXPECT_EQ(rights(59), "rate_limited");
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM members WHERE device_code = 'ops-a' AND "
                                       "developer_permissions LIKE '%balance%'"),
                        {}),
              0)
        << "the refused rights change took place";
}

INSTANTIATE_TEST_SUITE_P(Drivers, AdminSession, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);

} // namespace
