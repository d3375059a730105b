// The program's own scan clients against the local backend server: an
// organisation's codes scanned in-account through SmartAccountService.scanCode
// and QRScanService.resolve (tracked links and private short ids), each
// verdict arriving as the key the screens show.
#include <gtest/gtest.h>

#include "code_fixture.h"
#include "identity.h"
#include "e2e/program_backend_test.h"
#include "services/backend/smart_account_service.h"
#include "services/scan/qr_scan_service.h"
#include "support/wait_for_task.h"

namespace lumora_test_e2e_backend_org_codes_e2e_test {

namespace {

// Checks that scans made inside an organisation's account reach the program as the error keys its
// screens show, against the local backend on each database driver. The test builds one code for
// each verdict through the fixture's helpers. It scans one code directly with
// SmartAccountService::scanCode, then passes every code, as a tracked link or a short id, through
// QRScanService::resolve. Each result's error key, scan count and payload are compared with the
// table. trackedLink builds the server link that carries a full code, and SetUp points the
// program's backend settings at the test server.
class OrgCodes : public CodeTest {
protected:
    void SetUp() override
    {
        CodeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Set only after the base set-up succeeded, since it needs m_server's public URL.
        m_program = std::make_unique<ProgramBackendSettings>(m_server->publicUrl(), kAnonKey);
    }
    void TearDown() override
    {
        m_program.reset();
        CodeTest::TearDown();
    }

    QString trackedLink(const QString& fullCode) const
    {
        // The full code goes after t= as URL-safe base64 without padding. For example, a code of
        // ABC gives publicUrl/q/?t=QUJD.
        return m_server->publicUrl() + QStringLiteral("/q/?t=")
            + QString::fromLatin1(
                   fullCode.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    }

    std::unique_ptr<ProgramBackendSettings> m_program;
};

TEST_P(OrgCodes, ScansInTheAccountGiveEachVerdictsKey)
{
    // An organisation starts with the gift in force when it is created. broke is made under
    // setGift(1, 0), and its code resolves as qrDisabled below.
    setGift(100, 1000);
    const OrgSession org = createOrg(QStringLiteral("E2E Codes"), QStringLiteral("e2e-owner"));
    setGift(1, 0);
    const OrgSession broke = createOrg(QStringLiteral("E2E Broke"), QStringLiteral("broke-owner"));
    // The device code the program itself reports, added to org as a read member so that its
    // in-account scans go through.
    const QString device = waitForTask(SmartAccountService::getDeviceCode());
    ASSERT_FALSE(device.isEmpty());
    addMember(org, device, QStringLiteral("read"));

    // Setting next_seq to 42 makes the next code's number 42. The private code therefore ends in
    // -00042, and its short id in the table is 0042.
    m_server->store().exec(QStringLiteral("UPDATE accounts SET next_seq = 42 WHERE id = ?"), {org.id.toLongLong()});
    const QString privateCode =
        makeCode(org, Json{{"visibility", "private_org"}, {"data_type", "text"}, {"data", {{"text", "Members only"}}}});
    ASSERT_EQ(privateCode, org.code + QStringLiteral("-00042"));
    const QString tracked = makeCode(org);
    const QString expired = makeCode(org, Json{{"expires_at", "2020-01-01T00:00:00Z"}});
    const QString paused = makeCode(org);
    // toggle_status is applied to this code, which then resolves as qrScanPaused.
    codes("toggle_status", org, Json{{"full_code", utf8(paused)}});
    const QString full = makeCode(org, Json{{"max_total_scans", 1}});
    // One scan from another device uses the code's single total scan, so the program's scan hits
    // the limit.
    ASSERT_EQ(scan(full, QStringLiteral("someone-else")).value("result", ""), "success");
    // One scan per device: the first resolve in the table succeeds and the later one is refused,
    // so the order of the cases matters.
    const QString perDevice = makeCode(org, Json{{"max_scans_per_device", 1}});
    const QString disabled = makeCode(broke);

    // The client call itself.
    const SmartScanResult direct = waitForTask(SmartAccountService::scanCode(device, tracked, org.code));
    EXPECT_EQ(direct.result, QStringLiteral("success"));
    EXPECT_EQ(direct.scanCount, std::optional<qint64>(1));
    EXPECT_EQ(direct.visibility, std::optional<QString>(QStringLiteral("public_tracked")));
    ASSERT_TRUE(direct.data.has_value());
    EXPECT_EQ((*direct.data)["url"], "https://example.org/a");

    // A case with no errorKey is a success, and only then are count and payload checked. An empty
    // payload skips the payload check.
    struct Case {
        const char* what;
        QString scanned;
        std::optional<QString> errorKey;
        std::optional<qint64> count = std::nullopt;
        QString payload = {};
    };
    const std::vector<Case> cases{
        {"tracked link", trackedLink(tracked), std::nullopt, 2, QStringLiteral("https://example.org/a")},
        {"private short id", QStringLiteral("0042"), std::nullopt, 1, QStringLiteral("Members only")},
        {"first scan of a per-device code", trackedLink(perDevice), std::nullopt, 1},
        {"expired", trackedLink(expired), QStringLiteral("qrExpired")},
        {"paused", trackedLink(paused), QStringLiteral("qrScanPaused")},
        {"limit reached", trackedLink(full), QStringLiteral("qrLimitReached")},
        {"device limit", trackedLink(perDevice), QStringLiteral("qrDeviceLimit")},
        {"another organisation's empty wallet", trackedLink(disabled), QStringLiteral("qrDisabled")},
    };
    for (const Case& c : cases) {
        const QRResolvedResult resolved = waitForTask(QRScanService::resolve(c.scanned, device, org.code));
        EXPECT_EQ(resolved.errorKey, c.errorKey) << c.what;
        if (!c.errorKey) {
            EXPECT_EQ(resolved.scanCount, c.count) << c.what;
            ASSERT_TRUE(resolved.result.has_value()) << c.what;
            if (!c.payload.isEmpty()) {
                EXPECT_EQ(resolved.result->raw, c.payload) << c.what;
            }
        }
    }
    // Each refused attempt is in the code's scan log under the program's
    // device, which the owner's other device reads masked.
    const Json log = codes("list_scans", org, Json{{"full_code", utf8(expired)}})["scans"];
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["device_code"], utf8(identity::maskDevice(device)));
    EXPECT_EQ(log[0]["result"], "expired");
}

INSTANTIATE_TEST_SUITE_P(Drivers, OrgCodes, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);

} // namespace

} // namespace lumora_test_e2e_backend_org_codes_e2e_test
