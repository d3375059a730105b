// The realtime channel over QWebSocket: joins, replies, change events after
// commit, organisation filtering, heartbeat and silence; on PostgreSQL the
// fan-out between two server processes and the loss of the listening
// connection; and a log free of secrets.
#include "dispatcher.h"
#include "front/client_ledger.h"
#include "identity.h"
#include "realtime_fixture.h"
#include "front/realtime_hub.h"

#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QWebSocket>
#include <functional>
#include <map>

#include "support/scoped_override.h"

namespace {

// Maps each change frame to the device code its row names, in arrival order. A row whose
// device_code is not a string gives "(all)". For example, an INSERT of member x seen by the owner
// gives x's masked code, and the DELETE of x gives the same code taken from old_record.
std::vector<std::string> devicesOf(const std::vector<Json>& changes)
{
    std::vector<std::string> out;
    for (const Json& f : changes) {
        const Json& data = f["payload"]["data"];
        // INSERT and UPDATE frames carry the new row under "record", while a DELETE carries only
        // "old_record". Falling back to old_record lets deletions be counted too.
        const Json& row = data.contains("record") ? data["record"] : data["old_record"];
        const Json device = row.value("device_code", Json());
        // A notification meant for every device has no string device_code, so it is reported as
        // "(all)" and not as an empty code.
        out.push_back(device.is_string() ? device.get<std::string>() : std::string("(all)"));
    }
    return out;
}

// The realtime tests, each run once per database driver. This adds a second backend process on the
// same database for the cross-process cases, and a sign-out shortcut for a given device and token.
class Realtime : public RealtimeOrgTest {
protected:
    // A second server process on this test's PostgreSQL database, ended
    // with the test.
    struct OtherProcess {
        QProcess process;
        // Holds everything the process wrote to standard error so far. startOther scans it for the
        // start event and the listening address.
        QByteArray log;
        // Stays 0 until startOther has read the real port from the log.
        quint16 port = 0;
        // Terminates the process and waits for it to stop. This also runs when an ASSERT in the
        // test returns early, so a second server never outlives its test or the database it uses.
        ~OtherProcess()
        {
            process.terminate();
            waitUntil([this] { return process.state() == QProcess::NotRunning; });
        }
    };
    // Starts the backend binary with port 0, so the system picks a free port, and with the same
    // anon key, database URL and media directory as the fixture's server, so both share state. It
    // then reads the chosen port from the log. It fails with ASSERTs inside a void function, so
    // callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test too.
    void startOther(OtherProcess& other)
    {
        other.process.setProgram(QStringLiteral(LUMORA_BACKEND_BINARY));
        other.process.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--anon-key"),
                                    QString::fromLatin1(kAnonKey), QStringLiteral("--db"), m_db->url(),
                                    QStringLiteral("--media"), mediaDir()});
        // Standard error is appended as it arrives; the lambda captures `other` by reference,
        // which holds because the process is a member of it.
        QObject::connect(&other.process, &QProcess::readyReadStandardError,
                         [&other] { other.log += other.process.readAllStandardError(); });
        other.process.start();
        // Stops waiting as soon as the server logs its start or the process dies. If it died, the
        // regex below finds no port and the failure prints the collected log.
        ASSERT_TRUE(waitUntil(
            [&] { return other.log.contains("event=start") || other.process.state() == QProcess::NotRunning; }));
        const auto match =
            QRegularExpression(QStringLiteral("listen=127\\.0\\.0\\.1:(\\d+)")).match(QString::fromUtf8(other.log));
        ASSERT_TRUE(match.hasMatch()) << other.log.toStdString();
        other.port = quint16(match.captured(1).toInt());
    }

    // Signs out one session of the organisation: the device and token may belong to any device,
    // not only the creator's. The reply goes back unchanged so the caller can check its verdict.
    Json signOut(const OrgSession& org, const QString& device, const QString& token)
    {
        return auth(Json{{"action", "sign_out"},
                         {"identifier", utf8(org.code)},
                         {"device_code", utf8(device)},
                         {"session_token", utf8(token)}});
    }
};

// Checks the shape of a granted join reply, the refusal of each unsupported subscription,
// heartbeat replies, and that a left channel stops receiving rows while another channel on the
// same socket keeps them.
TEST_P(Realtime, JoinRepliesWithBindingIdsAndRefusesUnsupportedForms)
{
    const OrgSession org = createOrg(QStringLiteral("Joiner"), QStringLiteral("joiner-owner"));
    Channel channel(socketUrl());
    ASSERT_TRUE(channel.waitOpen());
    // The first join on the members table with the owner session's credential; the reply must list
    // one binding that echoes the table and filter.
    const Json ok = channel.join(QStringLiteral("org_members_") + org.id, "members", "*", filterOf(org), ownerOf(org));
    ASSERT_EQ(ok["payload"]["status"], "ok") << ok.dump();
    const Json& bindings = ok["payload"]["response"]["postgres_changes"];
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_TRUE(bindings[0]["id"].is_number_integer());
    EXPECT_EQ(bindings[0]["table"], "members");
    EXPECT_EQ(bindings[0]["filter"], utf8(filterOf(org)));
    EXPECT_EQ(ok["topic"], utf8(QStringLiteral("realtime:org_members_") + org.id));
    // After the reply the server also sends a "system" frame saying "Subscribed"; the test waits
    // for it before going on.
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(channel.frames.begin(), channel.frames.end(), [](const Json& f) {
            return f.value("event", "") == "system" && f["payload"].value("message", "") == "Subscribed";
        });
    }));
    // A second join on the same socket must get its own binding id, different from the first one.
    const Json second = channel.join(QStringLiteral("org_notifications_") + org.id, "notifications", "INSERT",
                                     filterOf(org), ownerOf(org));
    EXPECT_NE(second["payload"]["response"]["postgres_changes"][0]["id"], bindings[0]["id"]);

    struct Row {
        const char* what;
        const char* table;
        const char* event;
        QString filter;
    };
    // Each row changes exactly one thing from the granted members join: the table, the event, the
    // filter column, the filter operator, or a missing filter.
    const std::vector<Row> refused{
        {"another table", "accounts", "*", filterOf(org)},
        {"another event", "members", "TRUNCATE", filterOf(org)},
        {"another filter column", "members", "*", QStringLiteral("device_code=eq.x")},
        {"another operator", "members", "*", QStringLiteral("account_id=neq.") + org.id},
        {"no filter", "members", "*", QString()},
    };
    // All refused joins use the topic "bad". Each must answer with status "error" and a string
    // reason, and none may end the socket, since later frames still use it.
    for (const Row& row : refused) {
        const Json reply = channel.join(QStringLiteral("bad"), row.table, row.event, row.filter, ownerOf(org));
        EXPECT_EQ(reply["payload"]["status"], "error") << row.what;
        EXPECT_TRUE(reply["payload"]["response"]["reason"].is_string()) << row.what;
    }

    // A heartbeat on the "phoenix" topic is answered on its own, whatever channels the socket
    // holds.
    channel.send(Json{{"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", Json::object()}, {"ref", "77"}});
    EXPECT_EQ(channel.waitReply("77")["payload"]["status"], "ok");

    // After leaving, the channel gets nothing; the other one still does.
    channel.send(Json{{"topic", utf8(QStringLiteral("realtime:org_members_") + org.id)},
                      {"event", "phx_leave"},
                      {"payload", Json::object()},
                      {"ref", "90"}});
    // The leave is acknowledged with status ok under the ref it carried.
    EXPECT_EQ(channel.waitReply("90")["payload"]["status"], "ok");
    // The new member's row would go to the members channel just left. The sign-in below adds a
    // notification row, which the notifications channel must still receive.
    addMember(org, QStringLiteral("after-leave"), QStringLiteral("read"));
    signIn(org.code, QStringLiteral("marker-device"), QStringLiteral("pass1234")); // an "admin_login" notification
    // At least the notification must arrive; after that every change that arrived is checked.
    ASSERT_TRUE(waitUntil([&] { return !channel.changes().empty(); }));
    // (The creator's own row, committed before the join, may still arrive on PostgreSQL.)
    for (const Json& change : channel.changes()) {
        // Skips only the creator's own row, which shows its code in full. Anything else must have
        // come through the notifications channel.
        if (devicesOf({change}) != std::vector<std::string>{utf8(org.device)}) {
            EXPECT_EQ(change["payload"]["data"]["table"], "notifications");
        }
    }
}

// Changes are sent as their notifications arrive, not on the hub's timer: with
// the timer stretched past the test, each of several changes in a row reaches
// the channel (on PostgreSQL a result left unread on the listening connection
// held every later notification back until the timer's next statement there).
TEST_P(Realtime, EveryChangeArrivesWithoutTheTimer)
{
    // With the hub's timer pushed back an hour for this test, only the arrival of each
    // notification can send the changes.
    const ScopedOverride tick(RealtimeHub::tickInterval, std::chrono::milliseconds(std::chrono::hours(1)));
    const OrgSession org = createOrg(QStringLiteral("Untimed"), QStringLiteral("untimed-owner"));
    Channel channel(socketUrl());
    ASSERT_TRUE(channel.waitOpen());
    ASSERT_EQ(channel.join(QStringLiteral("org_members_") + org.id, "members", "*", filterOf(org),
                           ownerOf(org))["payload"]["status"],
              "ok");
    // Each add is awaited before the next one is made. A change held back until a later statement
    // would make one of these waits time out, most likely the last.
    for (const char* device : {"untimed-1", "untimed-2", "untimed-3"}) {
        addMember(org, QString::fromLatin1(device), QStringLiteral("read"));
        ASSERT_TRUE(channel.waitChange(device)) << device;
    }
}

TEST_P(Realtime, ChangesReachTheirOrganisationAfterCommitOnly)
{
    // Two organisations, each watched from its own socket, so a row that reaches the wrong one
    // shows up.
    const OrgSession a = createOrg(QStringLiteral("Org A"), QStringLiteral("a-owner"));
    const OrgSession b = createOrg(QStringLiteral("Org B"), QStringLiteral("b-owner"));
    Channel channelA(socketUrl());
    Channel channelB(socketUrl());
    ASSERT_TRUE(channelA.waitOpen() && channelB.waitOpen());
    ASSERT_EQ(channelA.join(QStringLiteral("org_members_") + a.id, "members", "*", filterOf(a),
                            ownerOf(a))["payload"]["status"],
              "ok");
    // Organisation A also watches inserted notifications, so a rolled-back notification insert
    // would be seen here.
    ASSERT_EQ(channelA.join(QStringLiteral("org_notifications_") + a.id, "notifications", "INSERT", filterOf(a),
                            ownerOf(a))["payload"]["status"],
              "ok");
    ASSERT_EQ(channelB.join(QStringLiteral("org_members_") + b.id, "members", "*", filterOf(b),
                            ownerOf(b))["payload"]["status"],
              "ok");

    // A request that records a change and then fails sends nothing.
    FunctionSpec probe;
    // A throwaway function registered on the running dispatcher. Its only action inserts a
    // notification for A and then throws a Refusal, so the request fails after the insert.
    probe.name = "realtime_probe";
    // The organisation id is kept as a string; the store call needs it as a number.
    const qint64 accountA = a.id.toLongLong();
    probe.actions["insert_then_fail"] =
        ActionSpec{{},
                   [accountA](RequestContext& c) -> Json {
                       identity::insertNotification(c.store, accountA, {}, QStringLiteral("probe"), QStringLiteral("t"),
                                                    QStringLiteral("b"), Json::object());
                       throw Refusal{Json{{"success", false}, {"message", "probe_refused"}}};
                   },
                   false,
                   Right::Any};
    m_server->dispatcher().registerFunction(probe);
    // The Refusal's message comes back as the verdict. This shows the handler ran up to its throw.
    EXPECT_EQ(verdict(call(QStringLiteral("realtime_probe"), Json{{"action", "insert_then_fail"}})), "probe_refused");

    // B's change is made first, so a stray B row on A's channel would already have arrived by the
    // time A's changes are compared.
    addMember(b, QStringLiteral("b-member"), QStringLiteral("both"));
    addMember(a, QStringLiteral("a-member"), QStringLiteral("read"));
    ASSERT_TRUE(channelA.waitChange("a-member"));
    ASSERT_TRUE(channelB.waitChange("b-member"));
    // The owner removes the member just added, which gives a DELETE after the INSERT on A's
    // members channel.
    const Json removed = call(QStringLiteral("members"),
                              Json{{"action", "remove"},
                                   {"org_code", utf8(a.code)},
                                   {"device_code", utf8(a.device)},
                                   {"target_device_code", "a-member"},
                                   {"session_token", utf8(a.token)}});
    ASSERT_EQ(verdict(removed), "success");
    // The owner sees a-member's code masked in both the INSERT and the DELETE, so two masked codes
    // mean both changes have arrived.
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<std::string> devices = devicesOf(channelA.changes());
        return std::count(devices.begin(), devices.end(), maskedDevice("a-member")) == 2;
    }));

    // Changes committed before the joins (the organisations' own creation) may
    // still be on their way on PostgreSQL; only the later ones are compared.
    std::vector<Json> changesA;
    // Looks at every change on A's socket for the probe notification, and keeps the members
    // changes other than the creator's own row.
    for (const Json& change : channelA.changes()) {
        const Json& data = change["payload"]["data"];
        EXPECT_NE(data.value("record", Json::object()).value("type", Json()), "probe")
            << "the rolled-back notification never arrives";
        if (data["table"] == "members" && devicesOf({change}) != std::vector<std::string>{utf8(a.device)})
            changesA.push_back(change);
    }
    // Exactly the insert and the delete of a-member remain, in that order.
    ASSERT_EQ(changesA.size(), 2u);
    const Json& insert = changesA[0]["payload"]["data"];
    EXPECT_EQ(insert["type"], "INSERT");
    EXPECT_EQ(insert["record"]["role"], "read");
    EXPECT_FALSE(insert.contains("old_record"));
    // Change frames are pushed by the server unasked, so they carry no ref.
    EXPECT_TRUE(changesA[0]["ref"].is_null());
    // The frame names the binding ids it matched: here one, because the socket holds one members
    // binding.
    EXPECT_EQ(changesA[0]["payload"]["ids"].size(), 1u);
    const Json& del = changesA[1]["payload"]["data"];
    EXPECT_EQ(del["type"], "DELETE");
    EXPECT_FALSE(del.contains("record"));
    // A deleted row still carries every column of a members row, not only its key.
    for (const char* key :
         {"id", "account_id", "device_code", "name", "role", "can_view_account", "developer_permissions", "added_at"})
        EXPECT_TRUE(del["old_record"].contains(key)) << key;
    EXPECT_EQ(del["old_record"]["device_code"], maskedDevice("a-member"));
    // The account id is sent as a string, equal to the organisation id text.
    EXPECT_EQ(del["old_record"]["account_id"], utf8(a.id));
    EXPECT_EQ(del["old_record"]["can_view_account"], false);
    EXPECT_TRUE(del["old_record"]["developer_permissions"].is_array());

    // Every change on B's socket names B's account in its new row. B only gets inserts here, so
    // every frame has a record.
    for (const Json& change : channelB.changes())
        EXPECT_EQ(change["payload"]["data"].value("record", Json::object()).value("account_id", Json()), utf8(b.id))
            << "another organisation's rows never arrive";
    std::vector<std::string> devicesB = devicesOf(channelB.changes());
    // Apart from the creator's own row in full, B heard only its one new member, masked.
    std::erase(devicesB, utf8(b.device));
    EXPECT_EQ(devicesB, std::vector<std::string>{maskedDevice("b-member")});
}

// A join is granted only to a member or owner session of the organisation it
// names; a member's rows carry no other device's code, a notification for one
// device reaches that device only, a removed member hears of its removal and
// then nothing (its channels end), and a signed-out owner's channels end at
// once.
TEST_P(Realtime, JoinsAreGrantedOnlyToTheCallersOwnOrganisation)
{
    // a-reader is added before any join, so its device code alone is a member's credential from
    // the start.
    const OrgSession a = createOrg(QStringLiteral("Org A"), QStringLiteral("a-owner"));
    const OrgSession b = createOrg(QStringLiteral("Org B"), QStringLiteral("b-owner"));
    addMember(a, QStringLiteral("a-reader"), QStringLiteral("read"));
    const QString members = QStringLiteral("org_members_") + a.id;
    const QString notices = QStringLiteral("org_notifications_") + a.id;
    // Counts heartbeats so each settle uses a ref not used before, "hb1", "hb2" and so on.
    int heartbeat = 0;
    // Every frame the server sent before it answers a heartbeat has arrived.
    const auto settle = [&](Channel& channel) {
        const std::string ref = "hb" + std::to_string(++heartbeat);
        channel.send(Json{{"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", Json::object()}, {"ref", ref}});
        return channel.waitReply(ref)["payload"]["status"] == "ok";
    };

    // A credential that should be refused, with the reason the reply must give.
    struct Refused {
        const char* who;
        Json credential;
        const char* reason;
    };
    // "unauthorized" when the credential names no valid caller of organisation A. "forbidden" when
    // it is a valid owner session, but of another organisation.
    const std::vector<Refused> refused{
        {"no credential", Json::object(), "unauthorized"},
        {"the public key's holder naming a device", joinCredential(a.code, QStringLiteral("stranger")), "unauthorized"},
        {"a forged token", joinCredential(a.code, a.device, QStringLiteral("forged-token")), "unauthorized"},
        {"another organisation's owner", joinCredential(b.code, b.device, b.token), "forbidden"},
        {"another organisation's code with this device", joinCredential(b.code, a.device), "unauthorized"},
    };
    // The refused sockets are kept open to the end, to show near the end that they received no
    // rows at all.
    std::vector<std::unique_ptr<Channel>> strangers;
    for (const Refused& r : refused) {
        strangers.push_back(std::make_unique<Channel>(socketUrl()));
        ASSERT_TRUE(strangers.back()->waitOpen());
        // Both A's members and notifications topics are tried with each refused credential; each
        // must answer with the expected reason.
        for (const auto& [name, table, event] :
             {std::tuple{members, "members", "*"}, std::tuple{notices, "notifications", "INSERT"}}) {
            const Json reply = strangers.back()->join(name, table, event, filterOf(a), r.credential);
            EXPECT_EQ(reply["payload"]["status"], "error") << r.who;
            EXPECT_EQ(reply["payload"]["response"]["reason"], r.reason) << r.who;
        }
    }

    Channel owner(socketUrl());
    Channel reader(socketUrl());
    ASSERT_TRUE(owner.waitOpen() && reader.waitOpen());
    // The owner joins with its session token; the reader joins with its device code alone, as a
    // member.
    for (auto& [channel, credential] : {std::pair<Channel*, Json>{&owner, ownerOf(a)},
                                        {&reader, joinCredential(a.code, QStringLiteral("a-reader"))}}) {
        ASSERT_EQ(channel->join(members, "members", "*", filterOf(a), credential)["payload"]["status"], "ok");
        ASSERT_EQ(channel->join(notices, "notifications", "INSERT", filterOf(a), credential)["payload"]["status"],
                  "ok");
    }

    // Notifications for one device, for another and for every device.
    FunctionSpec probe;
    probe.name = "realtime_notice";
    const qint64 account = a.id.toLongLong();
    // The "to" action takes a string "device" and inserts a notification for that device. It also
    // copies the target into the row's params, so a received row tells whom it was for. An empty
    // device stands for every device.
    probe.actions["to"] =
        ActionSpec{{{"device", KeyType::String}},
                   [account](RequestContext& c) -> Json {
                       identity::insertNotification(c.store, account, qstr(c.body["device"].get<std::string>()),
                                                    QStringLiteral("probe"), QStringLiteral("t"), QStringLiteral("b"),
                                                    Json{{"to", c.body["device"]}});
                       return Json{{"success", true}};
                   },
                   false,
                   Right::Any};
    m_server->dispatcher().registerFunction(probe);
    // Three notifications: one for the owner's device, one for the reader's, and one for every
    // device.
    for (const char* to : {"a-owner", "a-reader", ""})
        ASSERT_EQ(verdict(call(QStringLiteral("realtime_notice"), Json{{"action", "to"}, {"device", to}})), "success");
    // The new member's row is awaited on the owner's channel, which gives the notices time to be
    // sent before they are counted.
    addMember(a, QStringLiteral("a-new"), QStringLiteral("create"));
    ASSERT_TRUE(owner.waitChange("a-new"));
    // Collects the targets of the probe notifications a socket received, sorted, so the order they
    // arrived in does not matter.
    const auto noticesTo = [](const Channel& channel) {
        std::vector<std::string> out;
        for (const Json& f : channel.changes()) {
            const Json& record = f["payload"]["data"].value("record", Json::object());
            if (record.value("type", "") == "probe")
                out.push_back(record["params"]["to"].get<std::string>());
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    ASSERT_TRUE(waitUntil([&] { return noticesTo(owner).size() == 2 && noticesTo(reader).size() == 2; }));
    // Each side gets its own notice and the one for every device, never the other device's notice.
    EXPECT_EQ(noticesTo(owner), (std::vector<std::string>{"", "a-owner"}));
    EXPECT_EQ(noticesTo(reader), (std::vector<std::string>{"", "a-reader"}));

    // Another device's row reaches the member, as the owner, with its code masked.
    const auto memberRows = [](const Channel& channel) {
        std::vector<Json> rows;
        for (const Json& f : channel.changes()) {
            const Json& data = f["payload"]["data"];
            if (data["table"] == "members")
                rows.push_back(data);
        }
        return rows;
    };
    // The a-new insert is the only one with role "create", which tells it apart from earlier rows.
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<Json> rows = memberRows(reader);
        return std::any_of(rows.begin(), rows.end(),
                           [](const Json& d) { return d["type"] == "INSERT" && d["record"]["role"] == "create"; });
    }));
    for (const Json& data : memberRows(reader)) {
        if (data["type"] == "INSERT" && data["record"]["role"] == "create") {
            EXPECT_EQ(data["record"]["device_code"], maskedDevice("a-new")) << data.dump();
        }
    }

    // A new role reaches the member with its own code; its removal too, and
    // then nothing more.
    const auto members_ = [&](const char* action, const QString& target, const char* role) {
        Json body{{"action", action},
                  {"org_code", utf8(a.code)},
                  {"device_code", utf8(a.device)},
                  {"target_device_code", utf8(target)},
                  {"session_token", utf8(a.token)}};
        if (role)
            body["role"] = role;
        return verdict(call(QStringLiteral("members"), body));
    };
    // The reader's role change reaches it with its own code, whole or masked as waitChange allows.
    ASSERT_EQ(members_("update", QStringLiteral("a-reader"), "both"), "success");
    ASSERT_TRUE(reader.waitChange("a-reader"));
    ASSERT_EQ(members_("remove", QStringLiteral("a-reader"), nullptr), "success");
    // The reader sees its own removal with its device code in full.
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<Json> rows = memberRows(reader);
        return std::any_of(rows.begin(), rows.end(), [](const Json& d) {
            return d["type"] == "DELETE" && d["old_record"]["device_code"] == "a-reader";
        });
    }));
    // Both of the reader's channels end with a phx_error frame.
    ASSERT_TRUE(reader.waitEnded(2)) << "a removed member's channels end";
    // How many changes the reader heard up to its removal; later rows must not add to it.
    const size_t heard = reader.changes().size();
    // A new member row and a notice for every device would both have reached the reader before its
    // removal. The owner receiving a-after marks that the member row has been sent.
    addMember(a, QStringLiteral("a-after"), QStringLiteral("read"));
    ASSERT_EQ(verdict(call(QStringLiteral("realtime_notice"), Json{{"action", "to"}, {"device", ""}})), "success");
    ASSERT_TRUE(owner.waitChange("a-after"));
    // Settling makes sure anything the server sent the reader before the heartbeat reply has
    // arrived before the count is compared.
    ASSERT_TRUE(settle(reader));
    EXPECT_EQ(reader.changes().size(), heard) << "a removed member hears nothing more";

    for (auto& stranger : strangers) {
        ASSERT_TRUE(settle(*stranger));
        EXPECT_TRUE(stranger->changes().empty());
    }

    // The owner signs out: its token is refused from then on, and its
    // channels end at once.
    EXPECT_EQ(verdict(auth(Json{{"action", "sign_out"},
                                {"identifier", utf8(a.code)},
                                {"device_code", utf8(a.device)},
                                {"session_token", utf8(a.token)}})),
              "success");
    // The signed-out token is refused, and verify gives "signed_out" as the reason the session
    // ended.
    EXPECT_EQ(verdict(verify(a.code, a.token)), "invalid_session");
    EXPECT_EQ(endReason(verify(a.code, a.token)), "signed_out");
    // The members list with the old token, and a second sign-out with it, are both refused.
    EXPECT_EQ(members_("list", QString(), nullptr), "invalid_session");
    EXPECT_EQ(verdict(auth(Json{{"action", "sign_out"},
                                {"identifier", utf8(a.code)},
                                {"device_code", utf8(a.device)},
                                {"session_token", utf8(a.token)}})),
              "invalid_session");
    // Both of the owner's channels must end. The heartbeat first keeps the socket's frames in
    // order before they are counted.
    ASSERT_TRUE(settle(owner));
    ASSERT_TRUE(waitUntil([&] {
        return std::count_if(owner.frames.begin(), owner.frames.end(),
                             [](const Json& f) { return f.value("event", "") == "phx_error"; })
            == 2;
    }));
    // How many changes the owner socket heard when its channels ended.
    const size_t ownerHeard = owner.changes().size();
    OrgSession signedInAgain = a;
    // A fresh sign-in of the same device gives a new token for the adds below; the old socket must
    // not hear of them.
    signedInAgain.token = qstr(signIn(a.code, a.device, QStringLiteral("pass1234")).value("session_token", ""));
    addMember(signedInAgain, QStringLiteral("a-last"), QStringLiteral("read"));
    Channel late(socketUrl());
    ASSERT_TRUE(late.waitOpen());
    // The owner's device code, without a token, is still granted as a member.
    ASSERT_EQ(late.join(members, "members", "*", filterOf(a), joinCredential(a.code, a.device))["payload"]["status"],
              "ok")
        << "the owner's device is still the admin member";
    addMember(signedInAgain, QStringLiteral("a-later"), QStringLiteral("read"));
    // Its device code alone is a member's credential, not the administrator's
    // session: the new row arrives without the other device's code.
    ASSERT_TRUE(waitUntil([&] {
        for (const Json& f : late.changes())
            if (f["payload"]["data"].value("record", Json::object()).value("name", "") == "a-later")
                return true;
        return false;
    }));
    for (const Json& f : late.changes())
        EXPECT_NE(f["payload"]["data"].value("record", Json::object()).value("device_code", Json()), "a-later");
    // The signed-out owner's socket heard nothing after its channels ended, although new rows were
    // committed.
    ASSERT_TRUE(settle(owner));
    EXPECT_EQ(owner.changes().size(), ownerHeard);
}

TEST_P(Realtime, HeartbeatsKeepSocketsAndSilenceClosesThem)
{
    Channel quiet(socketUrl());
    Channel chatty(socketUrl());
    ASSERT_TRUE(quiet.waitOpen() && chatty.waitOpen());
    // serverclock::advance moves the server's clock 40 s. The heartbeat then makes chatty active
    // at that moment.
    serverclock::advance(40 * 1000);
    chatty.send(Json{{"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", Json::object()}, {"ref", "1"}});
    ASSERT_EQ(chatty.waitReply("1")["payload"]["status"], "ok");
    // 21 s more: quiet has now been silent 61 s, past the 60 s limit, but chatty has been silent
    // only 21 s.
    serverclock::advance(21 * 1000);
    EXPECT_TRUE(quiet.waitClosed()) << "silent for more than 60 s";
    // Read at once after quiet has closed: by then the server has handled the silence, and chatty
    // must still be open.
    EXPECT_FALSE(chatty.closed);

    // Frames the channel does not speak close the socket.
    Channel garbage(socketUrl());
    Channel huge(socketUrl());
    ASSERT_TRUE(garbage.waitOpen() && huge.waitOpen());
    garbage.sendRaw(QStringLiteral("not json"));
    // kMaxFrameBytes + 10 ASCII characters, so the UTF-8 frame is 10 bytes over the limit.
    huge.sendRaw(QString(int(RealtimeHub::kMaxFrameBytes) + 10, QLatin1Char('x')));
    EXPECT_TRUE(garbage.waitClosed());
    EXPECT_TRUE(huge.waitClosed());
}

// One socket asks for a thousand channels of its own organisation and sends
// heartbeats by the thousand (its frame rates lifted: a flood is dropped, see
// realtime_bounds_test): it holds kMaxTopics channels, the heartbeats are only
// answered, and another client's calls are answered during the flood and
// right after it.
TEST_P(Realtime, AHeartbeatFloodOnManyChannelsLeavesOtherCallsAnswered)
{
    // The per-socket and per-address frame and byte limits are lifted for this test, so the flood
    // is processed and not dropped.
    const ScopedOverride frames(RealtimeHub::framesPerSocket, 1000000);
    const ScopedOverride addressFrames(ClientLedger::limit(ClientLedger::Resource::InboundFrames).perAddress, 1000000);
    const ScopedOverride bytes(RealtimeHub::inboundBytesPerSocket, 1LL << 30);
    const ScopedOverride addressBytes(ClientLedger::limit(ClientLedger::Resource::InboundBytes).perAddress, 1LL << 30);
    const OrgSession org = createOrg(QStringLiteral("Flood"), QStringLiteral("flood-owner"));
    // The flood and the calls come from one address: its serving time is
    // not what is tested (held to its share, the flood's 3,000 frames could
    // take longer than a wait on a loaded machine, where each stretch of
    // work takes longer too).
    restart([](ServerOptions& o) { o.servingShareMs = 1000000; });
    Channel flood(socketUrl());
    ASSERT_TRUE(flood.waitOpen());
    // A thousand joins go out with nothing awaited, followed by two thousand heartbeats, all in
    // one go.
    constexpr int kChannels = 1000;
    constexpr int kHeartbeats = 2000;
    std::vector<std::string> joins;
    // sendJoin returns each join's ref: the counter's next value, "1" to "1000" on this new
    // socket.
    for (int i = 0; i < kChannels; ++i)
        joins.push_back(flood.sendJoin(QStringLiteral("flood_%1").arg(i), "members", "*", filterOf(org), ownerOf(org)));
    for (int i = 0; i < kHeartbeats; ++i)
        flood.send(Json{{"topic", "phoenix"},
                        {"event", "heartbeat"},
                        {"payload", Json::object()},
                        {"ref", "beat-" + std::to_string(i)}});

    // A plain HTTP verify from another client must be answered while the flood is still being
    // worked through.
    EXPECT_EQ(verdict(verify(org.code, org.token)), "valid") << "during the flood";
    // The last heartbeat's reply can only come after every earlier frame on the socket was
    // handled.
    EXPECT_EQ(flood.waitReply("beat-" + std::to_string(kHeartbeats - 1))["payload"]["status"], "ok");
    EXPECT_EQ(verdict(verify(org.code, org.token)), "valid") << "right after it";

    // Heartbeat replies also land here under their "beat-" refs; only the join refs are read
    // below.
    std::map<std::string, std::string> outcomes; // by join ref: "ok" or the refusal's reason
    for (const Json& f : flood.frames) {
        if (f.value("event", "") == "phx_reply" && f["payload"].value("status", "") == "ok")
            outcomes[f.value("ref", "")] = "ok";
        else if (f.value("event", "") == "phx_reply")
            outcomes[f.value("ref", "")] = f["payload"]["response"].value("reason", "");
    }
    int granted = 0;
    for (const std::string& ref : joins) {
        // A join ref without a reply maps to "" and fails the ASSERT below, so every join must
        // have been answered.
        granted += outcomes[ref] == "ok";
        if (outcomes[ref] != "ok") {
            // Every join beyond the limit is refused with "too many channels" and nothing else.
            ASSERT_EQ(outcomes[ref], "too many channels") << ref;
        }
    }
    // Exactly kMaxTopics joins were granted, each on a different topic of the same organisation.
    EXPECT_EQ(granted, RealtimeHub::kMaxTopics);
    // The address's frames of this second spent, the next test starts in a
    // second of its own.
    ASSERT_TRUE(waitUntil([] {
        return ClientLedger::process().held(QStringLiteral("127.0.0.1"), ClientLedger::Resource::InboundFrames) == 0;
    }));
}

// Sockets per client address (in the process) and credential checks of joins
// per socket are bounded; a socket that goes frees its place.
TEST_P(Realtime, SocketsPerAddressAndJoinsPerSocketAreBounded)
{
    // Three sockets per address; all the test's sockets come from 127.0.0.1.
    const ScopedOverride perAddress(ClientLedger::limit(ClientLedger::Resource::RealtimeSockets).perAddress, 3);
    std::vector<std::unique_ptr<Channel>> sockets;
    for (int i = 0; i < 3; ++i) {
        sockets.push_back(std::make_unique<Channel>(socketUrl()));
        ASSERT_TRUE(sockets.back()->waitOpen());
    }
    Channel excess(socketUrl());
    // A fourth socket from the same address is closed by the server.
    EXPECT_TRUE(excess.waitClosed()) << "a fourth socket from the same address";
    EXPECT_EQ(m_server->realtime().socketCount(), 3);
    // Resetting the pointer closes the first socket; the hub's count must drop to two before a new
    // one is opened.
    sockets.front().reset();
    ASSERT_TRUE(waitUntil([&] { return m_server->realtime().socketCount() == 2; }));
    Channel next(socketUrl());
    ASSERT_TRUE(next.waitOpen());
    // The new socket answers a heartbeat, so it is served and not merely open.
    ASSERT_TRUE(next.settle()) << "the place a socket freed is taken again";

    const OrgSession org = createOrg(QStringLiteral("Joins"), QStringLiteral("joins-owner"));
    const QString topic = QStringLiteral("org_members_") + org.id;
    // The same topic is joined kMaxJoinsPerInterval times on one socket, and each join is granted.
    for (int i = 0; i < RealtimeHub::kMaxJoinsPerInterval; ++i)
        ASSERT_EQ(next.join(topic, "members", "*", filterOf(org), ownerOf(org))["payload"]["status"], "ok") << i;
    // One more credential check in the same interval is refused with "too many joins".
    const Json refused = next.join(topic, "members", "*", filterOf(org), ownerOf(org));
    EXPECT_EQ(refused["payload"]["status"], "error");
    EXPECT_EQ(refused["payload"]["response"]["reason"], "too many joins");
    // The address's checks of this second spent, the next test starts in a
    // second of its own.
    ASSERT_TRUE(waitUntil([] {
        return ClientLedger::process().held(QStringLiteral("127.0.0.1"), ClientLedger::Resource::CredentialChecks) == 0;
    }));
}

// Every way an owner session ends closes its channels at once, without a
// heartbeat (the socket is kept alive by other frames), and the socket hears
// no row after that; a member's channel of the same organisation stays.
TEST_P(Realtime, EndedOwnerSessionsLoseTheirChannelsAtOnce)
{
    // Short ticks keep the PostgreSQL run short.
    const ScopedOverride tick(RealtimeHub::tickInterval, std::chrono::milliseconds(20));
    // Created with a known password, because each way below signs in a new device with it.
    const OrgSession org =
        createOrg(QStringLiteral("Revoked"), QStringLiteral("revoked-owner"), QStringLiteral("pw-revoked"));
    // The creator's device code alone makes this a member's channel, which none of the ways of
    // ending a session may end.
    Channel watcher(socketUrl());
    ASSERT_TRUE(watcher.waitOpen());
    ASSERT_EQ(watcher.join(QStringLiteral("org_members_") + org.id, "members", "*", filterOf(org),
                           joinCredential(org.code, org.device))["payload"]["status"],
              "ok");

    // One way of ending an owner session: the function takes the device and token of the session
    // to end.
    struct Road {
        const char* name;
        std::function<void(const QString& device, const QString& token)> end;
    };
    const std::vector<Road> roads{
        {"sign_out",
         [&](const QString& device, const QString& token) {
             // Signing out the victim's own session.
             ASSERT_EQ(verdict(signOut(org, device, token)), "success");
         }},
        {"slot takeover",
         [&](const QString&, const QString&) {
             // The session was bound to slot-A by its claim; slot-B takes over.
             ASSERT_EQ(verdict(slot(QStringLiteral("claim_slot"), org.code, QStringLiteral("slot-B"), true,
                                          org.device, org.token)),
                       "taken_over");
         }},
        {"password change",
         [&](const QString&, const QString&) {
             // Made by the creator's session: every other one ends.
             ASSERT_EQ(verdict(auth(Json{{"action", "change_password"},
                                         {"identifier", utf8(org.code)},
                                         {"device_code", utf8(org.device)},
                                         {"session_token", utf8(org.token)},
                                         {"current_password", "pw-revoked"},
                                         {"new_password", "pw-revoked-2"}})),
                       "success");
         }},
    };
    int added = 0;
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // One fresh device per way, e.g. "revoked-slot-takeover", so each session is new and its
        // own.
        const QString device = QStringLiteral("revoked-") + QString::fromLatin1(road.name).replace(' ', '-');
        if (QLatin1String(road.name) == QLatin1String("slot takeover"))
            serverclock::advance(31 * 1000); // the creator's token is no longer fresh enough to be bound
        const QString token = qstr(signIn(org.code, device, QStringLiteral("pw-revoked")).value("session_token", ""));
        ASSERT_FALSE(token.isEmpty());
        if (QLatin1String(road.name) == QLatin1String("slot takeover")) {
            // Binds the victim's fresh session to slot-A, so the takeover that follows can end it.
            ASSERT_EQ(verdict(slot(QStringLiteral("claim_slot"), org.code, QStringLiteral("slot-A"), false, device, token)),
                      "ok");
        }
        Channel victim(socketUrl());
        ASSERT_TRUE(victim.waitOpen());
        // The victim joins both topics with its session token; both channels must end later.
        for (const auto& [name, table] :
             {std::pair{"org_members_", "members"}, {"org_notifications_", "notifications"}})
            ASSERT_EQ(victim.join(QString::fromLatin1(name) + org.id, table, "*", filterOf(org),
                                  joinCredential(org.code, device, token))["payload"]["status"],
                      "ok");
        // An access_token frame on the "phoenix" topic keeps the socket active; no reply is
        // awaited.
        victim.send(Json{{"topic", "phoenix"}, {"event", "access_token"}, {"payload", Json::object()}, {"ref", "k"}});

        road.end(device, token);
        // Both of the victim's channels end, and the token is refused from then on.
        ASSERT_TRUE(victim.waitEnded(2));
        EXPECT_EQ(verdict(verify(org.code, token)), "invalid_session");
        const size_t heard = victim.changes().size();
        // A member name unique to each way, e.g. "after-1", so each way waits for its own row.
        const QString member = QStringLiteral("after-%1").arg(++added);
        addMember(org, member, QStringLiteral("read"));
        // The watcher is the creator's device code alone, a member's channel:
        // the row arrives under its name, without the other device's code.
        ASSERT_TRUE(waitUntil([&] {
            for (const Json& f : watcher.changes())
                if (f["payload"]["data"].value("record", Json::object()).value("name", "") == utf8(member))
                    return true;
            return false;
        }));
        // After the watcher had the row, a settled victim socket must not have gained any change.
        ASSERT_TRUE(victim.settle());
        EXPECT_EQ(victim.changes().size(), heard) << "no row after the session ended";
    }
    // None of the three ways ended the watcher's device-code channel.
    EXPECT_TRUE(watcher.ended().empty()) << "a member's channel is not an owner session's";
}

// The hub's timer checks every socket again, whatever it sends: an owner
// token that ends without a change the hub hears of (its expiry) ends its
// channel; the member channel beside it on the same socket stays.
TEST_P(Realtime, EverySocketIsCheckedAgainOnTheTimerWhateverItSends)
{
    // Short ticks and a 100 ms recheck, so the timer's round reaches this socket soon.
    const ScopedOverride tick(RealtimeHub::tickInterval, std::chrono::milliseconds(20));
    const ScopedOverride every(RealtimeHub::recheckInterval, std::chrono::milliseconds(100));
    const OrgSession org = createOrg(QStringLiteral("Expiring"), QStringLiteral("expiring-owner"));
    const QString members = QStringLiteral("org_members_") + org.id;
    const QString notices = QStringLiteral("org_notifications_") + org.id;
    Channel channel(socketUrl());
    ASSERT_TRUE(channel.waitOpen());
    // One socket with two channels: members joined with the owner session, notifications with the
    // device code alone.
    ASSERT_EQ(channel.join(members, "members", "*", filterOf(org), ownerOf(org))["payload"]["status"], "ok");
    ASSERT_EQ(channel.join(notices, "notifications", "INSERT", filterOf(org),
                           joinCredential(org.code, org.device))["payload"]["status"],
              "ok");

    // Expires the owner session directly in the store, found by the hash of its token. The hub
    // hears of no change, so only its recheck can find it.
    m_server->store().exec(QStringLiteral("UPDATE owner_sessions SET expires_at = ? WHERE token_hash = ?"),
                           {serverclock::isoIn(-1), identity::sha256Hex(org.token)});
    // Any frame works here; this one makes no change the hub could react to.
    channel.send(Json{{"topic", "phoenix"}, {"event", "access_token"}, {"payload", Json::object()}, {"ref", "k"}});
    ASSERT_TRUE(channel.waitEnded(1));
    // Only the members channel, the one joined with the expired session, ended.
    EXPECT_EQ(channel.ended(), std::vector<std::string>{"realtime:" + utf8(members)});

    // A sign-in of another device adds a notification row, which the device-code channel must
    // still receive.
    signIn(org.code, QStringLiteral("expiring-marker"), QStringLiteral("pass1234")); // an "admin_login" notification
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(channel.frames.begin(), channel.frames.end(), [&](const Json& f) {
            return f.value("event", "") == "postgres_changes" && f.value("topic", "") == "realtime:" + utf8(notices);
        });
    })) << "the member channel still gets rows";
    EXPECT_EQ(channel.ended().size(), 1u);
}

// On PostgreSQL a session's sign-out and a member's removal made through one
// server process end the channels on another at once.
TEST_P(Realtime, EndedSessionsAndRemovedMembersLoseTheirChannelsOnEveryWorker)
{
    // The test needs two processes on one database, which only PostgreSQL provides here.
    if (GetParam() != DbKind::Postgres)
        GTEST_SKIP() << "several processes share a PostgreSQL database only";
    const OrgSession org = createOrg(QStringLiteral("Workers"), QStringLiteral("workers-owner"));
    addMember(org, QStringLiteral("workers-member"), QStringLiteral("read"));
    // A second owner session, on its own device, to sign out through this process.
    const QString token =
        qstr(signIn(org.code, QStringLiteral("workers-device"), QStringLiteral("pass1234")).value("session_token", ""));
    OtherProcess other;
    ASSERT_NO_FATAL_FAILURE(startOther(other));
    const QString members = QStringLiteral("org_members_") + org.id;
    // All three sockets are on the other process, while the sign-out and the removal go through
    // this one.
    Channel session(socketUrl(other.port));
    Channel member(socketUrl(other.port));
    Channel watcher(socketUrl(other.port));
    ASSERT_TRUE(session.waitOpen() && member.waitOpen() && watcher.waitOpen());
    ASSERT_EQ(session.join(members, "members", "*", filterOf(org),
                           joinCredential(org.code, QStringLiteral("workers-device"), token))["payload"]["status"],
              "ok");
    ASSERT_EQ(member.join(members, "members", "*", filterOf(org),
                          joinCredential(org.code, QStringLiteral("workers-member")))["payload"]["status"],
              "ok");
    // The watcher holds the creator's session, which neither the sign-out nor the removal ends.
    ASSERT_EQ(watcher.join(members, "members", "*", filterOf(org), ownerOf(org))["payload"]["status"], "ok");

    ASSERT_EQ(verdict(signOut(org, QStringLiteral("workers-device"), token)), "success");
    ASSERT_TRUE(session.waitEnded(1)) << "the signed-out session";
    ASSERT_EQ(verdict(call(QStringLiteral("members"),
                           Json{{"action", "remove"},
                                {"org_code", utf8(org.code)},
                                {"device_code", utf8(org.device)},
                                {"target_device_code", "workers-member"},
                                {"session_token", utf8(org.token)}})),
              "success");
    ASSERT_TRUE(member.waitEnded(1)) << "the removed member";
    const std::vector<Json> heardByMember = member.changes();
    // The removed member heard its own DELETE before its channel ended.
    EXPECT_TRUE(std::any_of(heardByMember.begin(), heardByMember.end(), [](const Json& f) {
        return f["payload"]["data"]["type"] == "DELETE";
    })) << "after hearing of its removal";

    const size_t sessionHeard = session.changes().size();
    const size_t memberHeard = member.changes().size();
    // A new row that the watcher receives, while the two ended channels must stay unchanged.
    addMember(org, QStringLiteral("workers-after"), QStringLiteral("read"));
    ASSERT_TRUE(watcher.waitChange("workers-after"));
    ASSERT_TRUE(session.settle() && member.settle());
    EXPECT_EQ(session.changes().size(), sessionHeard);
    EXPECT_EQ(member.changes().size(), memberHeard);
    EXPECT_TRUE(watcher.ended().empty());
}

// The command line seats a developer organisation's administrator on another
// device beside running servers: the old device's channels, its device-code
// ones too, end within moments on every server, before the moved row (the new
// device's code in full) is sent, and the other operators hear of the move.
TEST_P(Realtime, ASeatedAdministratorsOldDeviceLosesEveryChannelAtOnce)
{
    const ScopedOverride tick(RealtimeHub::tickInterval, std::chrono::milliseconds(20));
    // The new device the command line seats; the old device's channels must never see it in any
    // frame.
    const QString seated = QStringLiteral("3c2b1a09-8f7e-4d6c-b5a4-9382716a5b4c");
    const OrgSession org = createOrg(QStringLiteral("Seated"), QStringLiteral("seat-old"));
    // The admin command line returns 0 when it makes the organisation a developer one.
    ASSERT_EQ(admin({QStringLiteral("--make-developer"), org.code}), 0);
    // An operator with both rights, whose device-code channel must hear of the move.
    addMember(org, QStringLiteral("seat-watcher"), QStringLiteral("both"));
    OtherProcess other;
    // This process always; on PostgreSQL also a second process, which must end the channels too.
    std::vector<quint16> ports{m_server->port()};
    if (GetParam() == DbKind::Postgres) {
        ASSERT_NO_FATAL_FAILURE(startOther(other));
        ports.push_back(other.port);
    }
    const QString members = QStringLiteral("org_members_") + org.id;
    std::vector<std::unique_ptr<Channel>> old;
    std::vector<std::unique_ptr<Channel>> watchers;
    for (const quint16 port : ports) {
        // On each process the old device joins twice, once with the owner session and once with
        // its device code alone; both must end.
        for (const Json& credential : {ownerOf(org), joinCredential(org.code, org.device)}) {
            old.push_back(std::make_unique<Channel>(socketUrl(port)));
            ASSERT_TRUE(old.back()->waitOpen());
            ASSERT_EQ(old.back()->join(members, "members", "*", filterOf(org), credential)["payload"]["status"], "ok");
        }
        watchers.push_back(std::make_unique<Channel>(socketUrl(port)));
        ASSERT_TRUE(watchers.back()->waitOpen());
        ASSERT_EQ(watchers.back()->join(members, "members", "*", filterOf(org),
                                        joinCredential(org.code, QStringLiteral("seat-watcher")))["payload"]["status"],
                  "ok");
    }

    // Seats the administrator on the new device while the servers run.
    ASSERT_EQ(admin({QStringLiteral("--seat-admin"), org.code, seated}), 0);
    // Each old channel ends once, within 10 s.
    for (const auto& channel : old) {
        // Far within the timer's round of checks (30 s).
        EXPECT_TRUE(waitUntil([&] { return channel->ended().size() == 1; }, 10000));
    }
    // Each watcher receives the UPDATE of the moved members row.
    for (const auto& watcher : watchers) {
        EXPECT_TRUE(waitUntil([&] {
            const std::vector<Json> heard = watcher->changes();
            return std::any_of(heard.begin(), heard.end(),
                               [](const Json& f) { return f["payload"]["data"]["type"] == "UPDATE"; });
        }));
    }
    // After settling, no frame of any old channel contains the seated device's code.
    for (const auto& channel : old) {
        ASSERT_TRUE(channel->settle());
        for (const Json& frame : channel->frames)
            EXPECT_EQ(frame.dump().find(utf8(seated)), std::string::npos) << frame.dump();
    }
    // The creator's session ended with "admin_seated" as its reason.
    EXPECT_EQ(endReason(verify(org.code, org.token)), "admin_seated");
}

TEST_P(Realtime, TwoProcessesFanOutEveryChangeOnceInCommitOrder)
{
    if (GetParam() != DbKind::Postgres)
        GTEST_SKIP() << "several processes share a PostgreSQL database only";
    const OrgSession org = createOrg(QStringLiteral("Fan Out"), QStringLiteral("fan-owner"));

    OtherProcess other;
    ASSERT_NO_FATAL_FAILURE(startOther(other));
    const quint16 otherPort = other.port;

    // The owner on either process, and a plain member on either process:
    // both see each row with another device's code masked.
    addMember(org, QStringLiteral("fan-watch"), QStringLiteral("read"));
    std::vector<std::unique_ptr<Channel>> channels;
    std::unique_ptr<Channel> memberHere;
    std::unique_ptr<Channel> memberThere;
    // Four owner sockets alternating between the processes: channels[0] and [2] here, [1] and [3]
    // on the other.
    for (quint16 port : {m_server->port(), otherPort, m_server->port(), otherPort}) {
        channels.push_back(std::make_unique<Channel>(socketUrl(port)));
        ASSERT_TRUE(channels.back()->waitOpen());
        ASSERT_EQ(channels.back()->join(QStringLiteral("org_members_") + org.id, "members", "*", filterOf(org),
                                        ownerOf(org))["payload"]["status"],
                  "ok");
    }
    // One member socket on each process, both joined with fan-watch's device code alone.
    for (auto* member : {&memberHere, &memberThere}) {
        *member = std::make_unique<Channel>(socketUrl(member == &memberHere ? m_server->port() : otherPort));
        ASSERT_TRUE((*member)->waitOpen());
        ASSERT_EQ((*member)->join(QStringLiteral("org_members_") + org.id, "members", "*", filterOf(org),
                                  joinCredential(org.code, QStringLiteral("fan-watch")))["payload"]["status"],
                  "ok");
    }

    // Changes made alternately through either process, one after the other.
    QNetworkAccessManager nam;
    std::vector<std::string> expected;
    for (int i = 0; i < 8; ++i) {
        // Even i goes through this process, odd i through the other, so changes alternate between
        // them.
        const quint16 port = i % 2 ? otherPort : m_server->port();
        const std::string device = "fan-" + std::to_string(i);
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/functions/v1/members").arg(port)));
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("apikey", kAnonKey);
        QNetworkReply* reply = nam.post(request,
                                        dumpJson(Json{{"action", "add"},
                                                      {"org_code", utf8(org.code)},
                                                      {"device_code", utf8(org.device)},
                                                      {"target_device_code", device},
                                                      {"name", device},
                                                      {"role", "read"},
                                                      {"session_token", utf8(org.token)}}));
        // Each add is awaited before the next is sent, so commit order is the order of i.
        ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        EXPECT_EQ(verdict(parseJson(reply->readAll())), "success");
        reply->deleteLater();
        // Every socket here sees the new devices masked, since none of them is the new device.
        expected.push_back(maskedDevice(device));
    }
    // Every owner socket, on either process, must see fan-0 to fan-7 exactly once, in order.
    for (auto& channel : channels) {
        ASSERT_TRUE(channel->waitChange("fan-7"));
        // The last change arrived after every earlier one: a repeat would be in
        // between. The creator's row, committed before the joins, may come first.
        std::vector<std::string> devices = devicesOf(channel->changes());
        std::erase(devices, utf8(org.device));
        std::erase(devices, maskedDevice("fan-watch"));
        EXPECT_EQ(devices, expected);
    }
    for (auto* member : {&memberHere, &memberThere}) {
        // Picks out the member socket's rows for fan-0 to fan-7 by name; their device codes arrive
        // masked.
        const auto names = [&] {
            std::vector<std::string> out;
            for (const Json& f : (*member)->changes()) {
                const Json& record = f["payload"]["data"].value("record", Json::object());
                if (record.value("name", "").rfind("fan-", 0) == 0 && record.value("name", "") != "fan-watch")
                    out.push_back(record["device_code"].get<std::string>());
            }
            return out;
        };
        ASSERT_TRUE(waitUntil([&] { return names().size() == expected.size(); }));
        EXPECT_EQ(names(), expected) << "every change once, in commit order";
    }

    // Cutting this process's listening connection closes its sockets; a new
    // join gets changes again.
    const qint64 pid = m_server->realtime().listenerPid();
    ASSERT_GT(pid, 0);
    // The spy is attached before the connection is cut, so a quick reconnect is not missed.
    QSignalSpy reconnected(&m_server->realtime(), &RealtimeHub::listenerReconnected);
    // Ends the listening connection from a second database session.
    m_server->store().exec(QStringLiteral("SELECT pg_terminate_backend(?)"), {qlonglong(pid)});
    // Only this process's sockets close, [0] and [2], while the other process's stay open.
    EXPECT_TRUE(channels[0]->waitClosed());
    EXPECT_TRUE(channels[2]->waitClosed());
    EXPECT_FALSE(channels[1]->closed) << "the other process's sockets stay";
    // Passes if the reconnect signal already fired, and otherwise waits up to 20 s for it.
    ASSERT_TRUE(reconnected.count() > 0 || reconnected.wait(20000));
    // A new socket on this process, after the reconnect.
    Channel again(socketUrl());
    ASSERT_TRUE(again.waitOpen());
    ASSERT_EQ(again.join(QStringLiteral("org_members_") + org.id, "members", "*", filterOf(org),
                         ownerOf(org))["payload"]["status"],
              "ok");
    // The row must reach the new socket here and the untouched socket on the other process.
    addMember(org, QStringLiteral("after-reconnect"), QStringLiteral("read"));
    EXPECT_TRUE(again.waitChange("after-reconnect"));
    EXPECT_TRUE(channels[1]->waitChange("after-reconnect"));
}

TEST_P(Realtime, TheLogHoldsNoSecrets)
{
    // A random mark written to the log; only what follows its last occurrence is searched, so
    // earlier tests' output does not count.
    const QString mark = QStringLiteral("secrets-run-") + QString::number(QRandomGenerator::global()->generate());
    qInfo().noquote() << mark;
    // Device codes and passwords distinct enough that any copy of them in the log can be found.
    const OrgSession org = createOrg(QStringLiteral("Secretive"), QStringLiteral("device-secret-0123456789"),
                                     QStringLiteral("Pass-Word-One"));
    const Json owner = signIn(org.code, QStringLiteral("device-secret-0123456789"), QStringLiteral("Pass-Word-One"));
    // A failed sign-in with a wrong password, which must not log that password either.
    signIn(org.code, QStringLiteral("device-guess-9876543210"), QStringLiteral("Wrong-Guess-Two"));
    addMember(org, QStringLiteral("member-device-abcdef123456"), QStringLiteral("both"));
    auth(Json{{"action", "update_email"},
              {"identifier", utf8(org.code)},
              {"device_code", utf8(org.device)},
              {"email", "hidden.person@example.org"},
              {"session_token", utf8(org.token)}});
    // The password reset by a mailed code: lastCode reads the six-digit code sent to the address.
    auth(Json{{"action", "forgot_password_send_otp"}, {"email", "hidden.person@example.org"}, {"lang", "en"}});
    const QString code = lastCode(QStringLiteral("hidden.person@example.org"));
    ASSERT_EQ(code.size(), 6);
    auth(Json{{"action", "reset_password_verify"},
              {"email", "hidden.person@example.org"},
              {"org_code", utf8(org.code)},
              {"otp", utf8(code)}});
    auth(Json{{"action", "reset_password"},
              {"email", "hidden.person@example.org"},
              {"org_code", utf8(org.code)},
              {"otp", utf8(code)},
              {"new_password", "Pass-Word-Three"}});
    // A recovery request, whose returned token must not be logged.
    const Json recovery = auth(Json{{"action", "create_recovery_request"},
                                    {"identifier", utf8(org.code)},
                                    {"email", "hidden.person@example.org"},
                                    {"device_code", "member-device-abcdef123456"},
                                    {"lang", "en"}});
    // A members call with a made-up token, which is refused; the token must not be logged.
    call(QStringLiteral("members"),
         Json{{"action", "list"},
              {"org_code", utf8(org.code)},
              {"device_code", "member-device-abcdef123456"},
              {"session_token", "a-bogus-token-value"}});
    // Joins carry credentials, granted and refused.
    const QString later =
        qstr(signIn(org.code, QStringLiteral("device-secret-0123456789"), QStringLiteral("Pass-Word-Three"))
                 .value("session_token", ""));
    Channel channel(socketUrl());
    ASSERT_TRUE(channel.waitOpen());
    EXPECT_EQ(channel.join(QStringLiteral("org_members_") + org.id, "members", "*", filterOf(org),
                           joinCredential(org.code, org.device, later))["payload"]["status"],
              "ok");
    // A refused join carrying the made-up token.
    EXPECT_EQ(
        channel.join(QStringLiteral("org_notifications_") + org.id, "notifications", "INSERT", filterOf(org),
                     joinCredential(org.code, org.device, QStringLiteral("a-bogus-token-value")))["payload"]["status"],
        "error");

    const QString log = capturedLog().mid(capturedLog().lastIndexOf(mark));
    // A "mail_queued" event shows the logged part covers this run's mail.
    ASSERT_TRUE(log.contains(QStringLiteral("mail_queued"))) << "the run was logged";
    // The address may appear only in its masked form.
    EXPECT_TRUE(log.contains(QStringLiteral("h…@example.org")));
    const QStringList secrets{QStringLiteral("Pass-Word-One"),
                              QStringLiteral("Wrong-Guess-Two"),
                              QStringLiteral("Pass-Word-Three"),
                              org.token,
                              qstr(owner.value("session_token", "")),
                              later,
                              code,
                              qstr(recovery.value("token", "")),
                              QStringLiteral("a-bogus-token-value"),
                              QStringLiteral("device-secret-0123456789"),
                              QStringLiteral("device-guess-9876543210"),
                              QStringLiteral("member-device-abcdef123456"),
                              QStringLiteral("hidden.person@example.org"),
                              QString::fromLatin1(kAnonKey)};
    for (const QString& secret : secrets) {
        // An empty secret would mean a step gave back no token or code, and the check would prove
        // nothing.
        ASSERT_FALSE(secret.isEmpty());
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
    }
}

// Every Realtime test runs once on SQLite and once on PostgreSQL; dbKindName names each run.
INSTANTIATE_TEST_SUITE_P(Drivers, Realtime, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);

} // namespace
