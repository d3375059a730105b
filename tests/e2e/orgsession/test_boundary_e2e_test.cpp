// A test leaves nothing behind for the next one: a call of the program still
// on its way when the fixture ends a test changes no process-wide state after
// it, however late its answer comes.
#include <gtest/gtest.h>

#include "e2e/program_backend_test.h"
#include "services/backend/pro_gate_service.h"
#include "services/backend/smart_account_service.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"

namespace lumora_test_e2e_orgsession_test_boundary_e2e_test {

namespace {

using S = SmartAccountService;

class TestBoundaryE2E : public ProgramBackendTest { };

// The answer that would close the section's gate ("pro_closed" to a session
// check) is on its way when the fixture moves on: the next test starts with
// the gate open and keeps it open, and the call ends without an answer.
TEST_P(TestBoundaryE2E, AnAnswerToACallOfAnEndedTestReachesNoOneAfterIt)
{
    const AuthResult made = waitForTask(S::createOrg(QStringLiteral("dev-boundary-0100"), QStringLiteral("Desk"),
                                                     QStringLiteral("Acme"), QStringLiteral("pass-1234")));
    ASSERT_TRUE(made.orgCode.has_value());
    ASSERT_TRUE(made.sessionToken.has_value());
    ASSERT_EQ(
        admin({QStringLiteral("--set-setting"), QStringLiteral("pro_section"), QStringLiteral(R"({"enabled":false})")}),
        0);

    QCoro::Task<SessionCheck> checking = S::verifyAdminSession(*made.orgCode, *made.sessionToken, false);
    resetServices(); // the end of this test and the start of the next
    EXPECT_TRUE(ProGateService::isOpen());
    EXPECT_EQ(waitForTask(std::move(checking)), SessionCheck::noAnswer);
    EXPECT_TRUE(ProGateService::isOpen()) << "the ended test's answer closed the next test's gate";

    // A call made after the switch is answered as usual.
    EXPECT_EQ(waitForTask(S::verifyAdminSession(*made.orgCode, *made.sessionToken, false)), SessionCheck::invalid);
    EXPECT_FALSE(ProGateService::isOpen());
}

INSTANTIATE_TEST_SUITE_P(Drivers, TestBoundaryE2E, ::testing::Values(DbKind::Sqlite), dbKindName);

} // namespace

} // namespace lumora_test_e2e_orgsession_test_boundary_e2e_test
