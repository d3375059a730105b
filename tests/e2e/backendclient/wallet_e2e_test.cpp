// The program's wallet operations against the local backend server on a fresh
// database, over real HTTP: the welcome gift, statistics, the operators'
// contact settings, a balance-request token and a refused direct request.
#include <gtest/gtest.h>

#include "e2e/program_backend_test.h"
#include "services/backend/smart_account_service.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"

namespace lumora_test_e2e_backendclient_wallet_e2e_test {

namespace {

using S = SmartAccountService;
const QString kOwnerDevice = QStringLiteral("dev-wallet-0001");

using WalletE2E = ProgramBackendTest;

TEST_P(WalletE2E, ANewOrganisationSeesItsWelcomeGiftAndTheOperatorsSettings)
{
    const AuthResult created = waitForTask(
        S::createOrg(kOwnerDevice, QStringLiteral("Wallet Co"), QStringLiteral("Wallet Co"), QStringLiteral("pw-1")));
    ASSERT_EQ(created.step, QStringLiteral("created"));
    const QString org = created.orgCode.value_or(QString());
    const std::optional<QString> token = created.sessionToken;

    // The welcome gift: 1 code and 10 scans, recorded as one bonus.
    const std::optional<WalletModel> wallet = waitForTask(S::getWalletBalance(kOwnerDevice, org, token));
    ASSERT_TRUE(wallet);
    EXPECT_EQ(wallet->qrBalance, 1);
    EXPECT_EQ(wallet->scanBalance, 10);
    const QList<WalletTransactionModel> all = waitForTask(S::getWalletTransactions(kOwnerDevice, org, token));
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].type, WalletTxType::bonus);
    EXPECT_EQ(all[0].qrDelta, 1);
    EXPECT_EQ(all[0].scanDelta, 10);
    // The purchase filter takes bonuses too; nothing was consumed yet.
    EXPECT_EQ(waitForTask(S::getWalletTransactions(kOwnerDevice, org, token, QStringLiteral("purchase"))).size(), 1);
    EXPECT_TRUE(waitForTask(S::getWalletTransactions(kOwnerDevice, org, token, QStringLiteral("consume"))).isEmpty());

    const std::optional<WalletStats> stats = waitForTask(S::getWalletStats(kOwnerDevice, org, token));
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->purchasedQr, 1);
    EXPECT_EQ(stats->purchasedScans, 10);
    EXPECT_EQ(stats->consumedQr, 0);
    EXPECT_TRUE(stats->topMembers.isEmpty());
    EXPECT_FALSE(waitForTask(S::getPendingRequest(kOwnerDevice, org)));

    // The seeded contact record: empty texts, no addresses, only WhatsApp on;
    // it answers without any session, even for a typed account code.
    const std::optional<ContactSettings> contact = waitForTask(S::getContactSettings(QString(), org));
    ASSERT_TRUE(contact);
    EXPECT_TRUE(contact->whatsappEnabled);
    EXPECT_FALSE(contact->emailEnabled);
    EXPECT_FALSE(contact->recoveryWaEnabled);
    EXPECT_FALSE(contact->recoveryEmailEnabled);
    EXPECT_FALSE(contact->directRequestEnabled);
    EXPECT_EQ(contact->whatsappNumber, std::nullopt);
    EXPECT_EQ(contact->contactMessage, QString());

    // A balance request hands back a token for the operators.
    const TokenResult request = waitForTask(S::createBalanceRequest(kOwnerDevice, QStringLiteral("en"), org, 5, 100));
    EXPECT_TRUE(request.success) << request.message.value_or(QString()).toStdString();
    ASSERT_TRUE(request.token);
    EXPECT_FALSE(request.token->isEmpty());

    // The direct road is closed in the seeded record.
    EXPECT_EQ(waitForTask(S::requestPurchase(QStringLiteral("ops@wallet.test"), QStringLiteral("+90 555 000 11 22"),
                                             kOwnerDevice, org, 5, 100)),
              QStringLiteral("direct_request_disabled"));
}

INSTANTIATE_TEST_SUITE_P(Drivers, WalletE2E, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);

} // namespace

} // namespace lumora_test_e2e_backendclient_wallet_e2e_test
