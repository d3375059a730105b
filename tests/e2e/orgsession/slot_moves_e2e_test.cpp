// Two operators of the console sign in close together on their own
// installations while a third holds the slot, and both press "Move to this
// device", one after the other: the one who moved it last keeps the console,
// the other's session ends as taken over.
#include <QTest>
#include <gtest/gtest.h>

#include "core/preferences.h"
#include "e2e/program_backend_test.h"
#include "providers/smart_account_provider.h"
#include "services/backend/account_slot_service.h"
#include "services/backend/smart_account_service.h"
#include "support/event_wait.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"

namespace lumora_test_e2e_orgsession_slot_moves_e2e_test {

namespace {

using S = SmartAccountService;
// Device codes as the program makes them (random UUIDs).
const QString kCreator = QStringLiteral("4d3c2b1a-0f9e-4d8c-a7b6-5a4f3e2d1c0b");
const QString kDeskOne = QStringLiteral("7e6d5c4b-3a29-4180-9f7e-6d5c4b3a2918");
const QString kDeskTwo = QStringLiteral("1a2b3c4d-5e6f-4071-8293-a4b5c6d7e8f9");
const QString kPassword = QStringLiteral("pass-1234");

// The slot id of the installation the next slot request speaks for.
void useSlotId(const QString& id) { Preferences::instance().setString(AccountSlotService::kSlotIdKey, id); }

class SlotMovesE2E : public ProgramBackendTest { };

TEST_P(SlotMovesE2E, TheLastOfTwoOperatorsWhoMoveTheConsoleKeepsIt)
{
    const AuthResult created =
        waitForTask(S::createOrg(kCreator, QStringLiteral("Two Desks"), QStringLiteral("Two Desks"), kPassword));
    ASSERT_EQ(created.step, QStringLiteral("created"));
    const QString org = created.orgCode.value_or(QString());
    ASSERT_EQ(admin({QStringLiteral("--make-developer"), org}), 0);
    for (const QString& desk : {kDeskOne, kDeskTwo})
        ASSERT_TRUE(
            waitForTask(S::addMember(kCreator, desk, org, QStringLiteral("both"), created.sessionToken, desk)).success);
    useSlotId(QStringLiteral("slot-creator"));
    ASSERT_EQ(waitForTask(AccountSlotService::claim(org, SlotCredential{kCreator, created.sessionToken})),
              AccountSlotResult::ok);

    // Both sign in within seconds of each other and find the slot busy.
    SmartAccountProvider one;
    SmartAccountProvider two;
    struct Desk {
        SmartAccountProvider* session;
        QString device;
        QString slotId;
    };
    const Desk desks[] = {{&one, kDeskOne, QStringLiteral("slot-desk-one")},
                          {&two, kDeskTwo, QStringLiteral("slot-desk-two")}};
    for (const Desk& desk : desks) {
        bool busy = false;
        desk.session->onSlotBusy = [&] { busy = true; };
        useSlotId(desk.slotId);
        desk.session->useDeviceCode(desk.device);
        waitForTask(desk.session->loginAsAdmin(org, kPassword));
        ASSERT_EQ(desk.session->step(), AccountAuthStep::loggedIn);
        ASSERT_TRUE(QTest::qWaitFor([&] { return busy; }, kEventWaitMs));
        desk.session->onSlotBusy = nullptr;
    }

    // "Move to this device" on the first, then on the second. The first
    // hears of its end by itself (its channels end, and it asks at once) or
    // at its next poll; the second is still signed in at its next poll.
    std::string oneEnded;
    one.onSessionInvalidated = [&] { oneEnded = one.endReason().toStdString(); };
    bool twoEnded = false;
    two.onSessionInvalidated = [&] { twoEnded = true; };
    for (const Desk& desk : desks) {
        useSlotId(desk.slotId);
        waitForTask(desk.session->claimAccountSlot(true));
    }
    if (one.step() == AccountAuthStep::loggedIn)
        waitForTask(one.pollNow());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !oneEnded.empty(); }, kEventWaitMs));
    EXPECT_EQ(oneEnded, "slot_taken");
    waitForTask(two.pollNow());
    EXPECT_FALSE(twoEnded) << two.endReason().toStdString();
    EXPECT_EQ(two.step(), AccountAuthStep::loggedIn);
    EXPECT_EQ(waitForTask(S::verifyAdminSession(org, *created.sessionToken)), SessionCheck::invalid);
}

INSTANTIATE_TEST_SUITE_P(Drivers, SlotMovesE2E, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);

} // namespace

} // namespace lumora_test_e2e_orgsession_slot_moves_e2e_test
