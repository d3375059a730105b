// The member and notification operations of an owner against the local
// backend server on a fresh database, over real HTTP.
#include <gtest/gtest.h>

#include "e2e/program_backend_test.h"
#include "identity.h"
#include "services/backend/pro_gate_service.h"
#include "services/backend/smart_account_service.h"
#include "support/qt_printers.h"
#include "support/temp_data_folder.h"
#include "support/wait_for_task.h"

namespace lumora_test_e2e_backendclient_members_e2e_test {

namespace {

using S = SmartAccountService;
// The owner's device, which creates the organisation in SetUp.
const QString kOwnerDevice = QStringLiteral("dev-owner-0100");
// The device added as a member and later removed.
const QString kMemberDevice = QStringLiteral("dev-member-0200");

// Each test starts with a new organisation created from the owner device, keeping its code and
// owner token for the calls that follow.
class MembersE2E : public ProgramBackendTest {
protected:
    void SetUp() override
    {
        ProgramBackendTest::SetUp();
        // A skipped base SetUp means no server, so no organisation is created.
        if (IsSkipped())
            return;
        const AuthResult created =
            waitForTask(S::createOrg(kOwnerDevice, QStringLiteral("Member Works"), "Member Works", "pass-1234"));
        // A fatal failure here stops SetUp, and the test body does not run.
        ASSERT_EQ(created.step, QStringLiteral("created"));
        // If the reply carries no code, an empty one is kept.
        org = created.orgCode.value_or(QString());
        token = created.sessionToken;
    }
    QString org;
    std::optional<QString> token;
};

TEST_P(MembersE2E, MembersAreAddedListedChangedRenamedAndRemoved)
{
    // Adds the member device under the name "Front desk" with the "read" role, using the owner's
    // token.
    const AddMemberResult added =
        waitForTask(S::addMember(kOwnerDevice, QStringLiteral("Front desk"), org, "read", token, kMemberDevice));
    ASSERT_TRUE(added.success) << added.message.value_or(QString()).toStdString();
    ASSERT_TRUE(added.member);
    // The added member's device code comes back masked, because it is a different device from the
    // caller's.
    EXPECT_EQ(added.member->deviceCode, identity::maskDevice(kMemberDevice)) << "another device's code, masked";
    EXPECT_EQ(added.member->role, QStringLiteral("read"));

    EXPECT_TRUE(waitForTask(S::updateMemberRole(kOwnerDevice, org, "both", token, kMemberDevice, true)));
    EXPECT_TRUE(waitForTask(S::renameMember(kOwnerDevice, "Reception", org, token, kMemberDevice)));
    const std::optional<QList<MemberModel>> members = waitForTask(S::listMembers(kOwnerDevice, org, token));
    ASSERT_TRUE(members);
    // The member is found by its id rather than by position, since the listing's order and its
    // other rows are not relied on.
    const auto it = std::find_if(members->begin(), members->end(),
                                 [&](const MemberModel& m) { return m.id == added.member->id; });
    ASSERT_NE(it, members->end());
    EXPECT_EQ(it->name, QStringLiteral("Reception"));
    EXPECT_EQ(it->role, QStringLiteral("both"));
    EXPECT_TRUE(it->canViewAccount);

    // The member's own status check sees the new role.
    const std::optional<ordered_json> status = waitForTask(S::checkMemberStatus(kMemberDevice, org));
    ASSERT_TRUE(status);
    EXPECT_EQ((*status)["role"], "both");

    // Renaming returns the new name as stored.
    EXPECT_EQ(waitForTask(S::renameOrg(kOwnerDevice, "Member Works Two", org, token)),
              QStringLiteral("Member Works Two"));
    // The members page names the member by its listed row.
    EXPECT_TRUE(waitForTask(S::removeMember(kOwnerDevice, org, token, MemberTarget::of(*it))));
    const std::optional<ordered_json> gone = waitForTask(S::checkMemberStatus(kMemberDevice, org));
    ASSERT_TRUE(gone);
    // After removal, the status reply is exactly {"deleted":true} and holds nothing else.
    EXPECT_EQ(gone->dump(), R"({"deleted":true})");
    // A member without the right cannot add anyone.
    const AddMemberResult refused =
        waitForTask(S::addMember(QStringLiteral("dev-nobody"), std::nullopt, org, "read", std::nullopt, "dev-x"));
    EXPECT_FALSE(refused.success);
    EXPECT_TRUE(refused.message.has_value());
}

TEST_P(MembersE2E, TheServersNotificationsAreListedCountedMarkedAndDeleted)
{
    // A fresh organisation already has notifications, including an unread balance-added one.
    const std::optional<QList<OrgNotificationModel>> all = waitForTask(S::getNotifications(kOwnerDevice, org, token));
    ASSERT_TRUE(all);
    ASSERT_FALSE(all->isEmpty());
    const auto gift = std::find_if(all->begin(), all->end(), [](const OrgNotificationModel& n) {
        return n.type == OrgNotificationType::balanceAdded;
    });
    ASSERT_NE(gift, all->end());
    EXPECT_FALSE(gift->isRead);

    const qint64 unread = waitForTask(S::getUnreadNotificationsCount(kOwnerDevice, org, token));
    EXPECT_GE(unread, 1);
    EXPECT_TRUE(waitForTask(S::markNotificationRead(kOwnerDevice, gift->id, org, token)));
    // Marking one notice as read lowers the unread count by exactly one.
    EXPECT_EQ(waitForTask(S::getUnreadNotificationsCount(kOwnerDevice, org, token)), unread - 1);
    EXPECT_TRUE(waitForTask(S::markAllNotificationsRead(kOwnerDevice, org, token)));
    EXPECT_EQ(waitForTask(S::getUnreadNotificationsCount(kOwnerDevice, org, token)), 0);
    const std::optional<QList<OrgNotificationModel>> unreadOnly =
        waitForTask(S::getNotifications(kOwnerDevice, org, token, true));
    ASSERT_TRUE(unreadOnly);
    EXPECT_TRUE(unreadOnly->isEmpty());

    EXPECT_TRUE(waitForTask(S::deleteNotification(kOwnerDevice, gift->id, org, token)));
    const std::optional<QList<OrgNotificationModel>> after = waitForTask(S::getNotifications(kOwnerDevice, org, token));
    ASSERT_TRUE(after);
    // Deleting removes exactly one notice from the full list.
    EXPECT_EQ(after->size(), all->size() - 1);
}

// Each test runs once on SQLite and once on Postgres.
INSTANTIATE_TEST_SUITE_P(Drivers, MembersE2E, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);

} // namespace

} // namespace lumora_test_e2e_backendclient_members_e2e_test
