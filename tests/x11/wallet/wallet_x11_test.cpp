// The wallet end to end: the program's main window on a real X server and the
// backend server in-process on a free port. The owner opens the wallet from
// the dashboard, sees a code saved meanwhile after F5, filters, reads the
// statistics and saves the PDF; sends a request code that the operators (a
// second organisation marked as developer) redeem once; sends a direct request
// that the operators fulfil, which reloads the open page by itself; and leaves
// through the exit gate.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/my_app.h"
#include "core/app_localizations.h"
#include "core/preferences.h"
#include "platform/share_sheet.h"
#include "providers/smart_account_provider.h"
#include "qr/read/qr_decoder_desktop.h"
#include "screens/main_menu/main_menu_card.h"
#include "screens/main_menu/main_menu_screen.h"
#include "screens/org/dashboard_card.h"
#include "screens/org/dashboard_grid.h"
#include "screens/org/smart_account_dashboard_screen.h"
#include "screens/org/smart_account_screen.h"
#include "screens/org/wallet_screen.h"
#include "services/ads/ads_service.h"
#include "services/backend/developer_service.h"
#include "services/backend/smart_account_service.h"
#include "support/org_window_fixture.h"
#include "support/pdf_probe.h"
#include "support/qt_printers.h"
#include "support/scoped_override.h"
#include "support/share_capture.h"
#include "support/toast_watch.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"
#include "ui/overlay_host.h"
#include "widgets/common/smart_text_field.h"
#include "widgets/common/unified_qr_text_field.h"

namespace lumora_test_x11_wallet_wallet_x11_test {

namespace {

using S = SmartAccountService;
using D = DeveloperService;

const QString kPassword = QStringLiteral("wallet-pass-1");
const QString kOpsDevice = QStringLiteral("ops-device-0001");

class WalletX11 : public OrgWindowTest {
protected:
    void SetUp() override
    {
        OrgWindowTest::SetUp();
        if (IsSkipped())
            return;
        passRewardedSteps();

        const RegisteredOrg owner =
            registerOrg(QStringLiteral("founder-device-01"), QStringLiteral("Acme"), QStringLiteral("Acme"), kPassword);
        const RegisteredOrg ops = registerOrg(kOpsDevice, QStringLiteral("Ops"), QStringLiteral("Ops Desk"), kPassword);
        orgCode = owner.code;
        ownerToken = owner.token;
        opsCode = ops.code;
        opsToken = ops.token;
        ASSERT_FALSE(orgCode.isEmpty());
        ASSERT_FALSE(opsCode.isEmpty());
        ASSERT_EQ(makeDeveloper(opsCode), 0);

        // The operators publish a WhatsApp number and switch direct requests on.
        D::ContactSettingsUpdate contact;
        contact.whatsappNumber = QStringLiteral("+90 555 000 11 22");
        contact.whatsappEnabled = true;
        contact.directRequestEnabled = true;
        const ordered_json saved = waitForTask(D::updateContactSettings(opsCode, kOpsDevice, opsToken, contact));
        ASSERT_TRUE(saved.value("success", false)) << saved.dump();
        ASSERT_TRUE(waitForTask(D::addBalance(opsCode, kOpsDevice, opsToken, orgCode, 20, 200, std::nullopt,
                                              D::BalanceKind::gift))
                        .value("success", false));

        // The share facility's stand-in: each file is saved under the offered name.
        shares.emplace();
        showApp();
    }
    void TearDown() override
    {
        shares.reset();
        OrgWindowTest::TearDown();
    }

    // Main menu → organisation → owner sign-in → dashboard → wallet card.
    WalletScreen* openWallet()
    {
        SmartAccountDashboardScreen* dashboard = signInOwner(orgCode, kPassword);
        if (!dashboard)
            return nullptr;
        auto* wallet = openDashboardCard<WalletScreen>(dashboard, "walletCard");
        if (!wallet)
            return nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !wallet->isLoading() && !wallet->isStatsLoading(); }, kEventWaitMs));
        return wallet;
    }

    static QString value(WalletScreen* s, const char* card)
    {
        QWidget* c = s->findChild<QWidget*>(QString::fromLatin1(card));
        QLabel* v = c ? c->findChild<QLabel*>(QStringLiteral("value")) : nullptr;
        return v ? v->text() : QString();
    }
    static QStringList texts(WalletScreen* s, const char* name)
    {
        QStringList out;
        for (QLabel* l : s->findChildren<QLabel*>(QString::fromLatin1(name)))
            out << l->text();
        return out;
    }
    QWidget* openRequestDialog(WalletScreen* s)
    {
        s->setCurrentTab(WalletScreen::balanceTab);
        auto* open = s->findChild<QPushButton*>(QStringLiteral("openRequestDialog"));
        EXPECT_TRUE(open);
        if (!open)
            return nullptr;
        QTest::mouseClick(open, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return overlay("requestDialog") != nullptr; }, kEventWaitMs));
        return overlay("requestDialog");
    }
    static void type(QWidget* dialog, const char* field, const QString& text)
    {
        auto* f = dialog->findChild<UnifiedQRTextField*>(QString::fromLatin1(field));
        ASSERT_TRUE(f) << field;
        QTest::keyClicks(f->lineEdit(), text);
    }

    QString orgCode, opsCode;
    std::optional<QString> ownerToken, opsToken;
    std::optional<ShareCapture> shares;
};

TEST_P(WalletX11, OwnerFollowsTheWalletAndTheOperatorsAnswerItsRequests)
{
    WalletScreen* wallet = openWallet();
    ASSERT_TRUE(wallet);
    const QString qrBefore = value(wallet, "qrBalanceCard");
    EXPECT_EQ(qrBefore.toInt(), 21) << qrBefore.toStdString(); // the welcome gift's 1 and the operators' 20

    // A code saved by the client calls; F5 brings its consume row.
    const QString full =
        waitForTask(S::generateNextCode(QStringLiteral("founder-device-01"), orgCode, ownerToken)).fullCode;
    CodeSave save;
    save.code = full;
    save.data = {{"url", "https://acme.example"}};
    save.dataType = QStringLiteral("url");
    save.deviceCode = QStringLiteral("founder-device-01");
    save.imageUrl = QStringLiteral("https://acme.example/code.png");
    save.orgCode = orgCode;
    save.sessionToken = ownerToken;
    save.visibility = QStringLiteral("public_tracked");
    waitForTask(S::saveImageCode(save));
    wallet->setFocus();
    QTest::keyClick(wallet, Qt::Key_F5);
    LUMORA_WAIT_EQ(value(wallet, "qrBalanceCard"), QString::number(qrBefore.toInt() - 1));
    wallet->setCurrentTab(WalletScreen::transactionsTab);
    LUMORA_WAIT_UNTIL(texts(wallet, "txLabel").contains(loc("walletConsume")));

    // The "consume" chip, the statistics and the PDF of the filtered list.
    QTest::mouseClick(wallet->findChild<QPushButton*>(QStringLiteral("chip_consume")), Qt::LeftButton);
    LUMORA_WAIT_EQ(texts(wallet, "txLabel"), QStringList{loc("walletConsume")});
    wallet->setCurrentTab(WalletScreen::statsTab);
    EXPECT_TRUE(texts(wallet, "sectionTitle").contains(loc("walletTotalConsumed")));
    ToastWatch toasts;
    QTest::mouseClick(wallet->findChild<QAbstractButton*>(QStringLiteral("walletPdfButton")), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(shares->finished(1));
    LUMORA_WAIT_EQ(toasts.message(), loc("pdfGenerated"));
    const QString report = pdf_probe::text(shares->path(0));
    EXPECT_TRUE(report.contains(loc("walletConsume"))) << report.toStdString();
    EXPECT_FALSE(report.contains(loc("walletBonus"))) << report.toStdString();

    // A request code for 5 QR via WhatsApp: the saved image holds the token.
    QWidget* dialog = openRequestDialog(wallet);
    ASSERT_TRUE(dialog);
    type(dialog, "qrAmountField", QStringLiteral("5"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("viaWhatsappButton")), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(shares->finished(2));
    ASSERT_EQ(shares->lastResult().status, ShareStatus::shared);
    QFile image(shares->path(1));
    ASSERT_TRUE(image.open(QIODevice::ReadOnly));
    const std::optional<QString> token = waitForTask(QRDecoderDesktop::decodeFromBytes(image.readAll()));
    image.close();
    ASSERT_TRUE(token);
    const QrRequestResult redeemed = waitForTask(D::redeemQrRequest(opsCode, kOpsDevice, opsToken, *token));
    ASSERT_TRUE(redeemed.success) << redeemed.message.value_or(QString()).toStdString();
    EXPECT_EQ(redeemed.type, QStringLiteral("balance_request"));
    EXPECT_EQ(redeemed.accountCode, orgCode);
    EXPECT_EQ(redeemed.payload.value("qr_amount", -1), 5);
    EXPECT_EQ(redeemed.payload.value("scan_amount", -1), 0);
    const QrRequestResult again = waitForTask(D::redeemQrRequest(opsCode, kOpsDevice, opsToken, *token));
    EXPECT_FALSE(again.success);
    EXPECT_EQ(again.message, QStringLiteral("already_redeemed"));

    // A direct request with the account's contacts: the banner and its tile after F5.
    dialog = openRequestDialog(wallet);
    ASSERT_TRUE(dialog);
    type(dialog, "qrAmountField", QStringLiteral("7"));
    if (dialog->findChild<UnifiedQRTextField*>(QStringLiteral("contactPhoneField")))
        type(dialog, "contactPhoneField", QStringLiteral("+90 555 123 45 67"));
    if (dialog->findChild<UnifiedQRTextField*>(QStringLiteral("contactEmailField")))
        type(dialog, "contactEmailField", QStringLiteral("owner@acme.example"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("directRequestButton")), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(overlay("requestSentDialog") != nullptr);
    QTest::mouseClick(overlay("requestSentDialog")->findChild<QPushButton*>(QStringLiteral("okButton")),
                      Qt::LeftButton);
    LUMORA_WAIT_UNTIL(overlay("requestSentDialog") == nullptr);
    wallet->setFocus();
    QTest::keyClick(wallet, Qt::Key_F5);
    LUMORA_WAIT_UNTIL(wallet->findChild<QWidget*>(QStringLiteral("pendingBanner")) != nullptr);
    wallet->setCurrentTab(WalletScreen::transactionsTab);
    QTest::mouseClick(wallet->findChild<QPushButton*>(QStringLiteral("chip_request")), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(texts(wallet, "requestBadge").contains(loc("walletRequestPending")));

    // The operators fulfil it: the open page reloads by itself.
    const QList<PurchaseRequestModel> pending =
        waitForTask(D::listRequests(opsCode, kOpsDevice, opsToken, QStringLiteral("pending")));
    QString requestId;
    for (const PurchaseRequestModel& r : pending)
        if (r.accountCode == orgCode)
            requestId = r.id;
    ASSERT_FALSE(requestId.isEmpty());
    const QString qrNow = value(wallet, "qrBalanceCard");
    // The notice of the operators' answer stays until the test closes it.
    const ScopedOverride<int> noticeStays(CustomSnackBar::noticeDurationMs, 3600 * 1000);
    toasts.restart();
    ASSERT_TRUE(waitForTask(D::fulfillRequest(opsCode, kOpsDevice, opsToken, requestId)).value("success", false));
    LUMORA_WAIT_EQ(value(wallet, "qrBalanceCard"), QString::number(qrNow.toInt() + 7));
    LUMORA_WAIT_UNTIL(texts(wallet, "requestBadge").contains(loc("walletRequestApproved")));
    EXPECT_FALSE(wallet->findChild<QWidget*>(QStringLiteral("pendingBanner")));

    // Esc leaves through the exit gate, back to the dashboard. The entry's ad
    // covered the day: forget it, so the exit gate shows its own.
    Preferences::instance().remove(QStringLiteral("pro_ad_day"));
    AdsService::instance().resetForTesting();
    int gateRuns = 0;
    AdsService::instance().setRewardedStepForTesting([&]() -> QCoro::Task<bool> {
        ++gateRuns;
        co_return false;
    });
    QPointer<WalletScreen> page(wallet);
    wallet->setFocus();
    // The operators' answer brought a notification; its notice at the top goes
    // with the first Esc, and the page stays.
    const auto notice = [&] { return app->findChild<QWidget*>(QStringLiteral("noticeBar")); };
    LUMORA_WAIT_UNTIL(toasts.noticeRaised() && notice() != nullptr);
    QTest::keyClick(wallet, Qt::Key_Escape);
    LUMORA_WAIT_UNTIL(notice() == nullptr);
    ASSERT_TRUE(page);
    QTest::keyClick(wallet, Qt::Key_Escape);
    LUMORA_WAIT_UNTIL(!page);
    EXPECT_EQ(gateRuns, 1);
    EXPECT_TRUE(qobject_cast<SmartAccountDashboardScreen*>(top()));
}

INSTANTIATE_TEST_SUITE_P(Drivers, WalletX11, ::testing::Values(DbKind::Sqlite), dbKindName);

} // namespace

} // namespace lumora_test_x11_wallet_wallet_x11_test
