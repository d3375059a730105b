// The program's realtime client against the local backend server: the join
// reply, row changes of an organisation's members, a refused binding, joins
// refused without the caller's credential and with another device's, the
// member's own rows only carrying its code, the heartbeat, a leave, and the
// close when the server stops.
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "e2e/program_backend_test.h"
#include "identity.h"
#include "platform/realtime_client.h"
#include "services/backend/smart_account_service.h"
#include "support/event_wait.h"
#include "support/qt_printers.h"
#include "support/scoped_override.h"
#include "support/wait_for_task.h"

namespace lumora_test_e2e_orgsession_realtime_client_e2e_test {

namespace {

using S = SmartAccountService;
const QString kOwnerDevice = QStringLiteral("dev-owner-rt-0100");
const QString kMemberDevice = QStringLiteral("dev-member-rt-0200");

class RealtimeClientE2E : public ProgramBackendTest { };

// An empty string when the key is missing or not a string, so comparisons need no optional checks.
QString text(const ordered_json& row, const char* key) { return json::optString(row, key).value_or(QString()); }

TEST_P(RealtimeClientE2E, JoinsReceivesChangesBeatsLeavesAndSeesTheClose)
{
    const AuthResult created =
        waitForTask(S::createOrg(kOwnerDevice, QStringLiteral("Live Works"), "Live Works", "pass-1234"));
    ASSERT_EQ(created.step, QStringLiteral("created"));
    const QString org = created.orgCode.value_or(QString());
    const QString orgId = created.orgId.value_or(QString());
    // The member joins with the "read" role, which the UPDATE below must show as the old value.
    ASSERT_TRUE(waitForTask(S::addMember(kOwnerDevice, QStringLiteral("Desk"), org, "read", created.sessionToken,
                                         kMemberDevice))
                    .success);

    // Heartbeats every 100 ms so an acknowledgement comes within the wait; the interval is
    // restored when beat leaves scope.
    ScopedOverride beat(WebSocketRealtimeClient::heartbeatInterval, std::chrono::milliseconds(100));
    WebSocketRealtimeClient client(m_server->publicUrl(), QString::fromLatin1(kAnonKey));
    QList<RealtimeChange> changes;
    QMap<QString, QStringList> statuses;
    // Appends each status name under the channel's name in order, so assertions compare whole
    // sequences such as SUBSCRIBED then CLOSED.
    const auto follow = [&](RealtimeChannel* channel) {
        const QString name = channel->name();
        channel->subscribe(
            [&statuses, name](RealtimeStatus s, const QString&) { statuses[name] << realtimeStatusName(s); });
    };
    RealtimeChannel* members = client.channel(QStringLiteral("org_members_") + orgId);
    members->onPostgresChanges(QStringLiteral("*"), QStringLiteral("members"), QStringLiteral("account_id"), orgId,
                               [&](const RealtimeChange& c) { changes << c; });
    RealtimeChannel* notes = client.channel(QStringLiteral("org_notifications_") + orgId);
    notes->onPostgresChanges(QStringLiteral("INSERT"), QStringLiteral("notifications"), QStringLiteral("account_id"),
                             orgId, [](const RealtimeChange&) {});
    // A binding on the codes table that the server is expected to refuse with CHANNEL_ERROR.
    RealtimeChannel* refused = client.channel(QStringLiteral("org_codes_") + orgId);
    refused->onPostgresChanges(QStringLiteral("*"), QStringLiteral("codes"), QStringLiteral("account_id"), orgId,
                               [](const RealtimeChange&) {});
    // The owner credential carries the session token and goes to all three channels.
    const RealtimeCredential owner{org, kOwnerDevice, created.sessionToken};
    for (RealtimeChannel* channel : {members, notes, refused})
        channel->setCredential(owner);
    follow(members);
    follow(notes);
    follow(refused);

    // Another installation's joins: without a credential, with a device that
    // is no member, then as the member itself.
    WebSocketRealtimeClient other(m_server->publicUrl(), QString::fromLatin1(kAnonKey));
    QList<RealtimeChange> memberChanges;
    // Joins on the second client with the given credential, listening to the same member rows.
    const auto join = [&](const QString& name, const RealtimeCredential& credential) {
        RealtimeChannel* channel = other.channel(name);
        channel->setCredential(credential);
        channel->onPostgresChanges(QStringLiteral("*"), QStringLiteral("members"), QStringLiteral("account_id"), orgId,
                                   [&](const RealtimeChange& c) { memberChanges << c; });
        follow(channel);
        return channel;
    };
    // An empty credential gives CHANNEL_ERROR alone; the channel is removed before the next join.
    RealtimeChannel* anonymous = join(QStringLiteral("anonymous"), RealtimeCredential{});
    ASSERT_TRUE(QTest::qWaitFor([&] { return (statuses.value(anonymous->name())) == (QStringList{"CHANNEL_ERROR"}); },
                                kEventWaitMs));
    other.removeChannel(anonymous);
    RealtimeChannel* stranger =
        join(QStringLiteral("stranger"), RealtimeCredential{org, QStringLiteral("no-member"), {}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return (statuses.value(stranger->name())) == (QStringList{"CHANNEL_ERROR"}); },
                                kEventWaitMs));
    // The member device subscribes without a session token.
    RealtimeChannel* member = join(QStringLiteral("member"), RealtimeCredential{org, kMemberDevice, {}});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (statuses.value(member->name())) == (QStringList{"SUBSCRIBED"}); }, kEventWaitMs));
    // Adding a third device must bring one INSERT to the owner and one to the member.
    ASSERT_TRUE(waitForTask(S::addMember(kOwnerDevice, QStringLiteral("Till"), org, "read", created.sessionToken,
                                         QStringLiteral("dev-third-rt-0300")))
                    .success);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes.size() == 1 && memberChanges.size() == 1; }, kEventWaitMs));
    // Another device's code reaches the owner and the member masked alike.
    const QString third = identity::maskDevice(QStringLiteral("dev-third-rt-0300"));
    EXPECT_EQ(text(changes.takeFirst().newRecord, "device_code"), third);
    EXPECT_EQ(text(memberChanges[0].newRecord, "device_code"), third) << "another device's code";
    EXPECT_EQ(text(memberChanges[0].newRecord, "name"), QStringLiteral("Till"));
    // Each list must hold exactly one status, so no channel reported anything extra.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (statuses.value(members->name())) == (QStringList{"SUBSCRIBED"}); }, kEventWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return (statuses.value(notes->name())) == (QStringList{"SUBSCRIBED"}); }, kEventWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return (statuses.value(refused->name())) == (QStringList{"CHANNEL_ERROR"}); }, kEventWaitMs));

    // A role change arrives with both rows, a removal with the whole old row.
    ASSERT_TRUE(waitForTask(S::updateMemberRole(kOwnerDevice, org, "both", created.sessionToken, kMemberDevice)));
    // An UPDATE carries both the new and the old row.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changes.isEmpty(); }, kEventWaitMs));
    EXPECT_EQ(changes[0].event, QStringLiteral("UPDATE"));
    EXPECT_EQ(text(changes[0].newRecord, "role"), QStringLiteral("both"));
    EXPECT_EQ(text(changes[0].oldRecord, "role"), QStringLiteral("read"));
    EXPECT_EQ(text(changes[0].newRecord, "device_code"), identity::maskDevice(kMemberDevice));
    ASSERT_TRUE(QTest::qWaitFor([&] { return memberChanges.size() == 2; }, kEventWaitMs));
    // The member's own row reaches it unmasked.
    EXPECT_EQ(text(memberChanges[1].newRecord, "device_code"), kMemberDevice) << "its own code";

    ASSERT_TRUE(waitForTask(S::removeMember(kOwnerDevice, org, created.sessionToken, kMemberDevice)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes.size() > 1; }, kEventWaitMs));
    EXPECT_EQ(changes[1].event, QStringLiteral("DELETE"));
    // A DELETE has an empty new row and the whole old row, including account_id and role.
    EXPECT_TRUE(changes[1].newRecord.empty());
    EXPECT_EQ(text(changes[1].oldRecord, "device_code"), identity::maskDevice(kMemberDevice));
    EXPECT_EQ(text(changes[1].oldRecord, "account_id"), orgId);
    EXPECT_EQ(text(changes[1].oldRecord, "role"), QStringLiteral("both"));

    // With the 100 ms interval an acknowledgement comes well within the wait.
    QSignalSpy beats(&client, &WebSocketRealtimeClient::heartbeatAcknowledged);
    EXPECT_TRUE(beats.wait(kEventWaitMs));

    QSignalSpy left(&client, &WebSocketRealtimeClient::leaveAcknowledged);
    client.removeChannel(notes);
    ASSERT_TRUE(left.wait(kEventWaitMs));
    // The leave is acknowledged for the channel's topic, its name prefixed with "realtime:"; the
    // socket stays open.
    EXPECT_EQ(left.at(0).at(0).toString(), QStringLiteral("realtime:org_notifications_") + orgId);
    EXPECT_TRUE(client.isConnected());

    QSignalSpy closed(&client, &WebSocketRealtimeClient::socketClosed);
    // Destroying the server closes the socket; checking size first covers a signal that came
    // before wait was called.
    m_server.reset();
    ASSERT_TRUE(closed.size() > 0 || closed.wait(kEventWaitMs));
    // The members channel sees CLOSED after SUBSCRIBED, nothing else.
    EXPECT_EQ(statuses.value(members->name()), (QStringList{"SUBSCRIBED", "CLOSED"}));
}

// The suite runs with the Sqlite driver only.
INSTANTIATE_TEST_SUITE_P(Drivers, RealtimeClientE2E, ::testing::Values(DbKind::Sqlite), dbKindName);

} // namespace

} // namespace lumora_test_e2e_orgsession_realtime_client_e2e_test
