// A code's details and edit end to end, in the owner's session: the program's
// main window on a real X server, the backend server in-process on a free port
// with a database file. The organisation is registered from another device,
// whose token makes the codes with the program's own client calls and images.
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "providers/smart_account_provider.h"
#include "qr/render/qr_image_service.h"
#include "screens/create/types/base_qr_input_screen.h"
#include "screens/org/dashboard_card.h"
#include "screens/org/dashboard_grid.h"
#include "screens/org/edit_review_sheet.h"
#include "screens/org/org_details_sheet.h"
#include "screens/org/smart_account_codes_screen.h"
#include "screens/org/smart_account_dashboard_screen.h"
#include "services/backend/pro_cache.h"
#include "services/backend/resolver_url_service.h"
#include "services/backend/smart_account_service.h"
#include "services/create/org_batch_creation.h"
#include "services/files/network_image_loader.h"
#include "support/org_window_fixture.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"
#include "ui/overlay_host.h"
#include "ui/page_routes.h"
#include "widgets/common/smart_text_field.h"
#include "widgets/records/qr_card_list.h"

namespace lumora_test_x11_orgscans_details_owner_x11_test {

namespace {

using S = SmartAccountService;

class OrgDetailsOwnerX11 : public OrgWindowTest {
protected:
    void SetUp() override
    {
        OrgWindowTest::SetUp();
        if (IsSkipped())
            return;
        clearCodeCaches();
    }
    void TearDown() override
    {
        clearCodeCaches();
        OrgWindowTest::TearDown();
    }

    // A code made as the creator makes one: next code, image, upload, save.
    QString makeCode(const QString& visibility, qint64 limit, std::optional<QDateTime> expiry = {})
    {
        const QString fullCode = waitForTask(S::generateNextCode(m_ownerDevice, m_org, m_token));
        const QString payload = visibility == QLatin1String("public_tracked")
            ? OrgBatchCreation::trackedLink(ResolverUrlService::url(), fullCode)
            : fullCode;
        const QByteArray png = waitForTask(QRImageService::generateQRImage(payload)).value_or(QByteArray());
        EXPECT_FALSE(png.isEmpty());
        const QString shortId = OrgBatchCreation::shortId(fullCode);
        CodeSave save;
        save.code = fullCode;
        save.imageUrl = waitForTask(S::uploadImage(fullCode, OrgBatchCreation::imageFileName(shortId), png, m_org));
        save.data = ordered_json{{"url", "https://example.org/menu"}};
        save.dataType = QStringLiteral("url");
        save.deviceCode = m_ownerDevice;
        save.maxTotalScans = limit;
        save.expiry = std::move(expiry);
        save.orgCode = m_org;
        save.sessionToken = m_token;
        save.visibility = visibility;
        waitForTask(S::saveImageCode(std::move(save)));
        return fullCode;
    }

    qint64 scanBalance() { return waitForTask(S::getWalletBalance(m_ownerDevice, m_org, m_token)).value().scanBalance; }

    // Opens a code's details with Enter on its card.
    static OrgDetailsSheet* details(SmartAccountCodesScreen* screen, const QString& fullCode)
    {
        QRCardList* list = screen->list();
        int row = -1;
        for (int i = 0; i < list->count(); ++i)
            if (list->card(i).key == fullCode)
                row = i;
        EXPECT_GE(row, 0) << fullCode.toStdString();
        if (row < 0)
            return nullptr;
        list->setFocus();
        list->setCurrentIndex(list->model()->index(row, 0));
        QTest::keyClick(list, Qt::Key_Return);
        return screen->detailsSheet();
    }
    static QWidget* overlayNamed(QWidget* page, const QString& name)
    {
        for (QWidget* w : OverlayHost::of(page)->contents())
            if (w->objectName() == name)
                return w;
        return nullptr;
    }
    static QString toast() { return CustomSnackBar::currentToastMessage(); }

    QString m_ownerDevice = QStringLiteral("dev-owner-elsewhere-0002");
    QString m_org;
    std::optional<QString> m_token;
};

} // namespace

TEST_P(OrgDetailsOwnerX11, TheOwnerExpiresPausesAndEditsCodesFromTheirDetails)
{
    ASSERT_NO_FATAL_FAILURE(runServerCommand(
        {QStringLiteral("--set-setting"), QStringLiteral("welcome_gift"), QStringLiteral(R"({"qr":20,"scans":200})")}));
    const AuthResult created = waitForTask(
        S::createOrg(m_ownerDevice, QStringLiteral("Owner PC"), QStringLiteral("Acme"), QStringLiteral("pass-1234")));
    ASSERT_TRUE(created.orgCode && created.sessionToken) << created.step.toStdString();
    m_org = *created.orgCode;
    m_token = created.sessionToken;
    waitForTask(ResolverUrlService::init());

    const QString tracked = makeCode(QStringLiteral("public_tracked"), 5);
    const QString link = OrgBatchCreation::trackedLink(ResolverUrlService::url(), tracked);
    for (int i = 0; i < 2; ++i)
        EXPECT_LT(getUrl(link).status, 400);

    showApp();
    waitForTask(app->session()->loginAsAdmin(m_org, QStringLiteral("pass-1234")));
    ASSERT_TRUE(app->session()->isAdminSession());

    // A code of limit 10 that expires 10 seconds after it is made, listed before then.
    const QDateTime expiry = QDateTime::currentDateTimeUtc().addSecs(10);
    const QString soon = makeCode(QStringLiteral("public_direct"), 10, expiry);
    const qint64 beforeExpiry = scanBalance();
    SmartAccountCodesScreen* screen = openCodeListFromDashboard();
    ASSERT_NE(screen, nullptr);
    ASSERT_GE(screen->indexOfCode(soon), 0);
    ASSERT_EQ(screen->entries().at(screen->indexOfCode(soon)).item.status, "active")
        << "the list was loaded after the code's expiry";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QDateTime::currentDateTimeUtc() > expiry.addSecs(1); }, kEventWaitMs));

    // Its details expire it: the refund shows and reaches the wallet and the list.
    OrgDetailsSheet* sheet = details(screen, soon);
    ASSERT_NE(sheet, nullptr);
    LUMORA_WAIT_EQ(toast(), loc("expiredScansRefunded").replace("{n}", "10"));
    EXPECT_TRUE(sheet->expiredBadge()->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->statusButton()->isVisibleTo(sheet));
    EXPECT_EQ(screen->entries().at(screen->indexOfCode(soon)).item.status, "expired");
    EXPECT_EQ(scanBalance(), beforeExpiry + 10);
    sheet->closeSheet();

    // The tracked code paused and resumed from its details.
    sheet = details(screen, tracked);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->countChip()->text(), "×2");
    QTest::mouseClick(sheet->statusButton(), Qt::LeftButton);
    LUMORA_WAIT_EQ(toast(), loc("qrPaused"));
    EXPECT_EQ(screen->entries().at(screen->indexOfCode(tracked)).item.status, "paused");
    EXPECT_TRUE(sheet->pausedBadge()->isVisibleTo(sheet));
    LUMORA_WAIT_UNTIL(sheet->statusButton()->isVisibleTo(sheet));
    QTest::mouseClick(sheet->statusButton(), Qt::LeftButton);
    LUMORA_WAIT_EQ(toast(), loc("qrResumed"));
    EXPECT_EQ(screen->entries().at(screen->indexOfCode(tracked)).item.status, "active");

    // The edit: a new label, the limit from 5 to 8 (3 scan credits) and a
    // network as the new content, entered in its own input screen.
    const qint64 beforeEdit = scanBalance();
    QTest::mouseClick(sheet->editChip(), Qt::LeftButton);
    EditReviewSheet* edit = nullptr;
    LUMORA_WAIT_UNTIL((edit = qobject_cast<EditReviewSheet*>(overlayNamed(screen, "editReviewSheet"))) != nullptr);
    LUMORA_WAIT_UNTIL(edit->isBalanceLoaded());
    EXPECT_EQ(edit->scanBalance(), beforeEdit);
    QTest::keyClicks(edit->labelField()->lineEdit(), "Front desk");
    edit->totalField()->lineEdit()->selectAll();
    QTest::keyClicks(edit->totalField()->lineEdit(), "8");
    QTest::mouseClick(edit->contentHeader(), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(edit->typeCell("wifi")->isVisible());
    edit->typeCell("wifi")->click();
    BaseQRInputScreen* input = nullptr;
    LUMORA_WAIT_UNTIL((input = qobject_cast<BaseQRInputScreen*>(top())) != nullptr);
    QTest::keyClicks(input->findChild<QWidget*>("wifiNameField")->findChild<QLineEdit*>(), "Guest;5G");
    QTest::keyClicks(input->findChild<QLineEdit*>("wifiPasswordField"), "welcome-2026");
    QTest::mouseClick(input->confirmButton(), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(edit->isContentChanged());
    EXPECT_EQ(top(), screen);
    QTest::mouseClick(edit->confirmButton(), Qt::LeftButton);
    LUMORA_WAIT_EQ(toast(), loc("orgEditSuccess"));

    const int row = [&] {
        for (int i = 0; i < screen->list()->count(); ++i)
            if (screen->list()->card(i).key == tracked)
                return i;
        return -1;
    }();
    ASSERT_GE(row, 0);
    EXPECT_EQ(screen->list()->card(row).countText, "8 / 6");
    EXPECT_EQ(screen->list()->card(row).title, "Front desk");
    LUMORA_WAIT_EQ(sheet->currentCode().dataType, QString("wifi"));
    QStringList values;
    for (QLabel* l : sheet->contentBody()->findChildren<QLabel*>("contentValue"))
        values << l->text();
    EXPECT_TRUE(values.contains("Guest;5G")) << values.join('|').toStdString();
    EXPECT_TRUE(values.contains("welcome-2026"));
    EXPECT_EQ(scanBalance(), beforeEdit - 3);
    const std::optional<QList<OrgCodeModel>> stored = waitForTask(S::listOrgCodes(m_ownerDevice, m_org, m_token));
    ASSERT_TRUE(stored);
    for (const OrgCodeModel& c : *stored)
        if (c.fullCode == tracked) {
            EXPECT_EQ(c.maxTotalScans, 8);
            EXPECT_EQ(c.data.value_or(ordered_json()).value("ssid", ""), "Guest;5G");
        }
}

INSTANTIATE_TEST_SUITE_P(Drivers, OrgDetailsOwnerX11, ::testing::Values(DbKind::Sqlite), dbKindName);

} // namespace lumora_test_x11_orgscans_details_owner_x11_test
