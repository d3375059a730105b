// The request-code scanner of an operator who holds only the contact right,
// against the local backend server: a balance request code it scans shows its
// account and amounts and stays unspent on the server, so an operator with
// the balance right redeems it afterwards; a recovery code is redeemed.
#include <QSignalSpy>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include "code_fixture.h"
#include "e2e/program_backend_test.h"
#include "screens/console/qr_request_scanner_screen.h"
#include "support/qt_printers.h"
#include "support/wait_until.h"
#include "widgets/reader/screen_scan_launcher.h"

namespace lumora_test_e2e_console_consolepages_scanner_e2e_test {

namespace {

const QString kScanOpsPassword = QStringLiteral("pw-scan-ops");
const QString kContactDevice = QStringLiteral("e2e-scan-contact-op");

class ConsolePagesScannerE2e : public CodeTest {
protected:
    void SetUp() override
    {
        CodeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_program = std::make_unique<ProgramBackendSettings>(m_server->publicUrl(), kAnonKey);
        ScreenScanLauncher::resetForTesting();
        ops = createOrg(QStringLiteral("Ops"), QStringLiteral("e2e-scan-owner"), kScanOpsPassword);
        ASSERT_EQ(admin({QStringLiteral("--make-developer"), ops.code}), 0);
        // An operator's device with the contact right alone, signed in as the console signs in.
        addMember(ops, kContactDevice, QStringLiteral("both"));
        ASSERT_EQ(console("set_member_permissions", ops.device, ops.token,
                          Json{{"target_device_code", utf8(kContactDevice)}, {"permissions", Json::array({"contact"})}})
                      .value("success", false),
                  true);
        contactToken = qstr(signIn(ops.code, kContactDevice, kScanOpsPassword).value("session_token", ""));
        ASSERT_FALSE(contactToken.isEmpty());
        shop = createOrg(QStringLiteral("Corner Shop"), QStringLiteral("e2e-scan-shop"));
    }
    void TearDown() override
    {
        ScreenScanLauncher::resetForTesting();
        m_program.reset();
        CodeTest::TearDown();
    }

    Json console(const char* action, const QString& device, const QString& token, Json extra)
    {
        extra["action"] = action;
        extra["org_code"] = utf8(ops.code);
        extra["device_code"] = utf8(device);
        extra["session_token"] = utf8(token);
        return call(QStringLiteral("developer_wallet"), extra);
    }
    bool spent(const QString& token)
    {
        QSqlQuery& q =
            m_server->store().exec(QStringLiteral("SELECT redeemed_at FROM qr_requests WHERE token = ?"), {token});
        const bool redeemed = q.next() && !q.value(0).isNull();
        q.finish();
        return redeemed;
    }

    OrgSession ops;
    OrgSession shop;
    QString contactToken;
    std::unique_ptr<ProgramBackendSettings> m_program;
};

TEST_P(ConsolePagesScannerE2e, AContactOnlyScanLeavesABalanceCodeUnspent)
{
    const QString token = qstr(walletCall("create_balance_request", shop, Json{{"qr_amount", 2}, {"scan_amount", 20}})
                                   .value("token", ""));
    ASSERT_FALSE(token.isEmpty());
    QrRequestScannerScreen page(ops.code, kContactDevice, contactToken, false);
    page.resize(700, 900);
    page.show();
    QSignalSpy settled(&page, &QrRequestScannerScreen::settled);

    ASSERT_TRUE(ScreenScanLauncher::deliver(QStringLiteral("qr_request"), token, std::nullopt, std::nullopt));
    LUMORA_WAIT_EQ(settled.count(), 1);
    ASSERT_TRUE(page.result().has_value());
    EXPECT_EQ(page.result()->type, QStringLiteral("balance_request"));
    EXPECT_EQ(page.result()->accountCode, shop.code);
    EXPECT_EQ(page.result()->payload.value("qr_amount", 0), 2);
    EXPECT_TRUE(page.resultUnspent());
    EXPECT_FALSE(spent(token));

    // Scanned again, the same; an operator with the balance right (the administrator) then redeems it.
    ASSERT_TRUE(ScreenScanLauncher::deliver(QStringLiteral("qr_request"), token, std::nullopt, std::nullopt));
    LUMORA_WAIT_EQ(settled.count(), 2);
    EXPECT_TRUE(page.result().has_value());
    EXPECT_FALSE(spent(token));
    EXPECT_EQ(console("redeem_qr_request", ops.device, ops.token, Json{{"token", utf8(token)}}).value("type", ""),
              "balance_request");
    EXPECT_TRUE(spent(token));
}

INSTANTIATE_TEST_SUITE_P(Drivers, ConsolePagesScannerE2e, ::testing::Values(DbKind::Sqlite), dbKindName);

} // namespace

} // namespace lumora_test_e2e_console_consolepages_scanner_e2e_test
