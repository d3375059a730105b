// A device code signs its device in as a member of every organisation it
// belongs to, so no reply and no realtime row carries another device's whole
// code, whatever the caller's role; the administrator still acts on a member
// through the id the members list answers.
#include "code_fixture.h"
#include "identity.h"
#include "realtime_channel.h"

#include <set>

namespace {

// Codes of the forms the app makes: a UUID, and "win_" with the machine id.
const QString kOwner = QStringLiteral("5d2f8c1a-9e47-4b3b-a6d0-71c2e9f4b8a3");
const QString kReader = QStringLiteral("0b7e4d9c-2a15-4f6e-8c3d-94a1b6e07f52");
const QString kHelper = QStringLiteral("win_{8D7D2C4E-1B3A-4F5E-9C6D-7E8F9A0B1C2D}");
const QString kHelperTwin = QStringLiteral("win_{8D7D0000-0000-4000-8000-000000000000}");
const QString kVisitor = QStringLiteral("e3a9b1c7-5f28-4d06-b4e2-8a7c6d5f9e10");
const QString kNewcomer = QStringLiteral("9c4e1f7a-3b62-4a8d-b5f0-2d7e8c9a1b46");

class DevicePrivacy : public CodeTest {
protected:
    Json as(const QString& function, const char* action, const OrgSession& org, const QString& device,
            const QString& token, Json extra = Json::object())
    {
        Json body{{"action", action}, {"org_code", utf8(org.code)}, {"device_code", utf8(device)}};
        if (!token.isEmpty())
            body["session_token"] = utf8(token);
        body.update(extra);
        return call(function, body);
    }

    // The owner's members list, by member name.
    std::map<std::string, Json> listed(const OrgSession& org)
    {
        std::map<std::string, Json> rows;
        const Json reply = as(QStringLiteral("members"), "list", org, org.device, org.token);
        EXPECT_EQ(verdict(reply), "success") << reply.dump();
        for (const Json& row : reply.value("members", Json::array()))
            rows[row.value("name", "")] = row;
        return rows;
    }
};

TEST_P(DevicePrivacy, NoReplyOrRealtimeRowCarriesAnotherDevicesCode)
{
    setGift(10, 100);
    const OrgSession org = createOrg(QStringLiteral("Privacy Shop"), kOwner);
    addMember(org, kReader, QStringLiteral("read"), QStringLiteral("Reader"));
    addMember(org, kHelper, QStringLiteral("both"), QStringLiteral("Helper"));
    addMember(org, kHelperTwin, QStringLiteral("read"), QStringLiteral("Twin"));
    const QString tracked = makeCode(org, Json{{"notify_on_scan", true}});

    // The read-only member listens to the members and notification rows.
    Channel channel(QStringLiteral("ws://127.0.0.1:%1/realtime/v1/websocket?apikey=%2&vsn=1.0.0")
                        .arg(m_server->port())
                        .arg(QString::fromLatin1(kAnonKey)));
    ASSERT_TRUE(channel.waitOpen());
    const Json credential = joinCredential(org.code, kReader);
    const QString filter = QStringLiteral("account_id=eq.") + org.id;
    ASSERT_EQ(channel.join(QStringLiteral("m"), "members", "*", filter, credential)["payload"]["status"], "ok");
    ASSERT_EQ(channel.join(QStringLiteral("n"), "notifications", "INSERT", filter, credential)["payload"]["status"],
              "ok");

    // The owner's device scans the code (the in-account scanner), and so do
    // the helper, its twin and a stranger; a wrong password is typed on the
    // helper's device; a member joins and the helper is renamed.
    for (const QString& device : {kOwner, kHelper, kHelperTwin, kVisitor})
        ASSERT_EQ(scan(tracked, device)["result"], "success");
    ASSERT_EQ(verdict(signIn(org.code, kHelper, QStringLiteral("wrong"))), "wrong_password");
    addMember(org, kNewcomer, QStringLiteral("read"), QStringLiteral("Newcomer"));
    ASSERT_EQ(verdict(as(QStringLiteral("members"), "rename_member", org, org.device, org.token,
                         Json{{"target_device_code", utf8(kHelper)}, {"name", "Till"}})),
              "success");
    // The two member rows and the five notices (four scans, one wrong password).
    const auto arrived = [&](const char* table) {
        const std::vector<Json> changes = channel.changes();
        return std::count_if(changes.begin(), changes.end(),
                             [&](const Json& f) { return f["payload"]["data"]["table"] == table; });
    };
    ASSERT_TRUE(waitUntil([&] { return arrived("members") >= 2 && arrived("notifications") >= 5; }));

    const QStringList everyDevice{kOwner, kReader, kHelper, kHelperTwin, kVisitor, kNewcomer};
    const auto othersIn = [&](const std::string& text, const QString& own) {
        QStringList found;
        for (const QString& device : everyDevice) {
            if (device != own && text.find(utf8(device)) != std::string::npos)
                found << device;
        }
        return found.join(QLatin1Char(' ')).toStdString();
    };

    // Every realtime row the reader received.
    std::string frames;
    for (const Json& frame : channel.changes())
        frames += frame.dump();
    EXPECT_EQ(othersIn(frames, kReader), "") << frames;
    for (const QString& device : {kNewcomer, kHelper})
        EXPECT_NE(frames.find(maskedDevice(utf8(device))), std::string::npos) << "the row still names its device";

    // Every reply a member or the owner can get that names devices.
    struct Read {
        const char* function;
        const char* action;
        Json extra;
        bool ownerOnly = false;
    };
    const std::vector<Read> reads{
        {"image_codes", "list_scans", Json{{"full_code", utf8(tracked)}}},
        {"image_codes", "list_org_codes", Json::object()},
        {"members", "list", Json::object(), true},
        {"members", "check_status", Json::object()},
        {"notifications", "list", Json::object()},
        {"wallet", "get_transactions", Json::object()},
        {"wallet", "get_stats", Json::object()},
        {"account_auth", "check_device_accounts", Json::object()},
    };
    struct Who {
        const char* name;
        QString device;
        QString token;
    };
    for (const Who& who : {Who{"reader", kReader, {}}, Who{"helper", kHelper, {}}, Who{"owner", kOwner, org.token}}) {
        for (const Read& read : reads) {
            SCOPED_TRACE(std::string(who.name) + ": " + read.function + " " + read.action);
            const Json reply = as(QString::fromLatin1(read.function), read.action, org, who.device, who.token, read.extra);
            if (read.ownerOnly && who.token.isEmpty())
                EXPECT_EQ(verdict(reply), "forbidden");
            else
                EXPECT_NE(reply.value("success", Json()), false) << reply.dump();
            EXPECT_EQ(othersIn(reply.dump(), who.device), "") << reply.dump();
        }
    }

    // The scan log still tells the devices apart, the helper and its twin
    // (the same first characters) included, and shows the caller its own.
    std::set<std::string> scanners;
    const Json scans =
        as(QStringLiteral("image_codes"), "list_scans", org, kHelper, {}, Json{{"full_code", utf8(tracked)}})["scans"];
    for (const Json& row : scans)
        scanners.insert(row["device_code"].get<std::string>());
    EXPECT_EQ(scanners, (std::set<std::string>{maskedDevice(utf8(kOwner)), utf8(kHelper), maskedDevice(utf8(kHelperTwin)),
                                               maskedDevice(utf8(kVisitor))}));
}

// The members page names a member by the id of its listed row: the owner
// renames, re-roles and removes a member through it.
TEST_P(DevicePrivacy, TheAdministratorActsOnAMemberByItsListedId)
{
    const OrgSession org = createOrg(QStringLiteral("Handle Shop"), kOwner);
    addMember(org, kHelper, QStringLiteral("both"), QStringLiteral("Helper"));
    const OrgSession other = createOrg(QStringLiteral("Other Shop"), kVisitor);
    addMember(other, kNewcomer, QStringLiteral("read"), QStringLiteral("Stranger"));

    const Json helper = listed(org).at("Helper");
    ASSERT_EQ(helper["device_code"], maskedDevice(utf8(kHelper)));
    const Json id = helper["id"];
    const auto members = [&](const char* action, Json extra) {
        return verdict(as(QStringLiteral("members"), action, org, org.device, org.token, std::move(extra)));
    };

    EXPECT_EQ(members("rename_member", Json{{"target_member_id", id}, {"name", "Till"}}), "success");
    EXPECT_EQ(members("update", Json{{"target_member_id", id}, {"role", "read"}, {"can_view_account", true}}),
              "success");
    const Json changed = listed(org).at("Till");
    EXPECT_EQ(changed["id"], id);
    EXPECT_EQ(changed["role"], "read");
    EXPECT_EQ(changed["can_view_account"], true);
    // The whole code, where a caller has it, still names the member.
    EXPECT_EQ(members("update", Json{{"target_device_code", utf8(kHelper)}, {"role", "both"}}), "success");
    EXPECT_EQ(listed(org).at("Till")["role"], "both");

    // Another organisation's member id names nobody here; no target at all
    // is a malformed request.
    const Json strangerId = listed(other).at("Stranger")["id"];
    EXPECT_EQ(members("remove", Json{{"target_member_id", strangerId}}), "not_found");
    EXPECT_EQ(members("rename_member", Json{{"target_member_id", "not-a-number"}, {"name", "X"}}), "not_found");
    EXPECT_EQ(members("remove", Json::object()), "invalid_request");
    EXPECT_EQ(listed(other).count("Stranger"), 1u);

    EXPECT_EQ(members("remove", Json{{"target_member_id", id}}), "success");
    EXPECT_EQ(listed(org).count("Till"), 0u);

    // A developer organisation's administrator sets an operator's rights the same way.
    ASSERT_EQ(admin({QStringLiteral("--make-developer"), org.code.toLower()}), 0);
    addMember(org, kReader, QStringLiteral("both"), QStringLiteral("Operator"));
    const Json operatorRow = listed(org).at("Operator");
    EXPECT_EQ(verdict(as(QStringLiteral("developer_wallet"), "set_member_permissions", org, org.device, org.token,
                         Json{{"target_member_id", operatorRow["id"]}, {"permissions", Json::array({"contact"})}})),
              "success");
    EXPECT_EQ(listed(org).at("Operator")["developer_permissions"], Json::array({"contact"}));
}

INSTANTIATE_TEST_SUITE_P(Drivers, DevicePrivacy, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);

} // namespace
