// The administrator of an operators' organisation seated from the command
// line on an operator's device (--seat-admin … --replace): the program's
// session on each device ends with the notice of what happened to that
// device. The old device lost the seat; the device that received it is not
// told the administrator moved elsewhere, since it is the administrator now.
#include <QTest>
#include <gtest/gtest.h>

#include "e2e/program_backend_test.h"
#include "providers/smart_account_provider.h"
#include "services/backend/smart_account_service.h"
#include "support/event_wait.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"

namespace lumora_test_e2e_orgsession_seat_notice_e2e_test {

namespace {

using S = SmartAccountService;
// Device codes as the program makes them (random UUIDs).
const QString kOldDevice = QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
const QString kDeskDevice = QStringLiteral("9f8e7d6c-5b4a-4392-8170-6f5e4d3c2b1a");
const QString kPassword = QStringLiteral("pass-1234");

class SeatNoticeE2E : public ProgramBackendTest {
protected:
    // Signs the program in on `device` with the organisation's password.
    void signIn(SmartAccountProvider& session, const QString& device)
    {
        session.useDeviceCode(device);
        waitForTask(session.loginAsAdmin(org, kPassword));
        ASSERT_EQ(session.step(), AccountAuthStep::loggedIn);
        ASSERT_TRUE(session.isOwnerSession());
    }

    // Keeps the notice key of the session's end in `notice`.
    static void noteTheEnd(SmartAccountProvider& session, std::string& notice)
    {
        session.onSessionInvalidated = [&session, &notice] {
            notice = SmartAccountProvider::endNoticeKey(session.endReason());
        };
    }

    // The session hears of its end by itself (its channels end, and it asks
    // at once) or at its next poll; run now unless it has already ended.
    static void pollUntilEnded(SmartAccountProvider& session, const std::string& notice)
    {
        if (session.step() == AccountAuthStep::loggedIn)
            waitForTask(session.pollNow());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !notice.empty(); }, kEventWaitMs));
    }

    QString org;
};

TEST_P(SeatNoticeE2E, EachDeviceIsToldWhatHappenedToIt)
{
    const AuthResult created =
        waitForTask(S::createOrg(kOldDevice, QStringLiteral("Seat Desk"), QStringLiteral("Seat Desk"), kPassword));
    ASSERT_EQ(created.step, QStringLiteral("created"));
    org = created.orgCode.value_or(QString());
    ASSERT_EQ(admin({QStringLiteral("--make-developer"), org}), 0);
    ASSERT_TRUE(waitForTask(S::addMember(kOldDevice, QStringLiteral("Desk"), org, QStringLiteral("both"),
                                         created.sessionToken, kDeskDevice))
                    .success);

    SmartAccountProvider old;
    ASSERT_NO_FATAL_FAILURE(signIn(old, kOldDevice));
    SmartAccountProvider desk;
    ASSERT_NO_FATAL_FAILURE(signIn(desk, kDeskDevice));

    std::string oldNotice;
    std::string deskNotice;
    noteTheEnd(old, oldNotice);
    noteTheEnd(desk, deskNotice);
    ASSERT_EQ(admin({QStringLiteral("--seat-admin"), org, kDeskDevice, QStringLiteral("--replace")}), 0);

    ASSERT_NO_FATAL_FAILURE(pollUntilEnded(old, oldNotice));
    ASSERT_NO_FATAL_FAILURE(pollUntilEnded(desk, deskNotice));
    EXPECT_EQ(oldNotice, "sessionEndedAdminSeated");
    EXPECT_EQ(deskNotice, "sessionEndedRightsChanged");
    EXPECT_EQ(desk.step(), AccountAuthStep::idle);

    // Signed in again, the receiving device acts for the organisation.
    ASSERT_NO_FATAL_FAILURE(signIn(desk, kDeskDevice));
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk.operatorRightsKnown(); }, kEventWaitMs));
    EXPECT_TRUE(desk.actsForOrganisation());
}

INSTANTIATE_TEST_SUITE_P(Drivers, SeatNoticeE2E, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);

} // namespace

} // namespace lumora_test_e2e_orgsession_seat_notice_e2e_test
