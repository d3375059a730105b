// A code's details and edit end to end, in the owner's session: the program's
// main window on a real X server, the backend server in-process on a free port
// with a database file. The organisation is registered from another device,
// whose token makes the codes with the program's own client calls and images.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "providers/smart_account_provider.h"
#include "screens/create/types/base_qr_input_screen.h"
#include "screens/org/edit_review_sheet.h"
#include "screens/org/org_details_sheet.h"
#include "screens/org/smart_account_codes_screen.h"
#include "services/backend/pro_cache.h"
#include "services/backend/resolver_url_service.h"
#include "services/backend/smart_account_service.h"
#include "services/create/org_batch_creation.h"
#include "services/files/network_image_loader.h"
#include "support/org_window_fixture.h"
#include "support/org_window_session.h"
#include "support/qt_printers.h"
#include "support/toast_watch.h"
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

    QString makeCode(const QString& visibility, qint64 limit, std::optional<QDateTime> expiry = {})
    {
        return m_org.makeCode({visibility, limit, std::nullopt, std::move(expiry)}).fullCode;
    }

    OrgWindowSession m_org{QStringLiteral("dev-owner-elsewhere-0002")};
};

} // namespace

TEST_P(OrgDetailsOwnerX11, TheOwnerExpiresPausesAndEditsCodesFromTheirDetails)
{
    ASSERT_NO_FATAL_FAILURE(runServerCommand(
        {QStringLiteral("--set-setting"), QStringLiteral("welcome_gift"), QStringLiteral(R"({"qr":20,"scans":200})")}));
    ASSERT_TRUE(m_org.registerOrg(QStringLiteral("Acme"), QStringLiteral("pass-1234")));

    const QString tracked = makeCode(QStringLiteral("public_tracked"), 5);
    const QString link = OrgBatchCreation::trackedLink(ResolverUrlService::url(), tracked);
    for (int i = 0; i < 2; ++i)
        EXPECT_LT(getUrl(link).status, 400);

    showApp();
    waitForTask(app->session()->loginAsAdmin(m_org.org(), QStringLiteral("pass-1234")));
    ASSERT_TRUE(app->session()->isAdminSession());

    // A code of limit 10 that expires 20 seconds after it is made (room for a
    // loaded machine to list it), listed before then.
    const QDateTime expiry = QDateTime::currentDateTimeUtc().addSecs(20);
    const QString soon = makeCode(QStringLiteral("public_direct"), 10, expiry);
    const qint64 beforeExpiry = m_org.scanBalance();
    SmartAccountCodesScreen* screen = openCodeListFromDashboard();
    ASSERT_NE(screen, nullptr);
    ASSERT_GE(screen->indexOfCode(soon), 0);
    ASSERT_EQ(screen->entries().at(screen->indexOfCode(soon)).item.status, "active")
        << "the list was loaded after the code's expiry";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QDateTime::currentDateTimeUtc() > expiry.addSecs(1); }, kEventWaitMs));

    // Its details expire it: the refund shows and reaches the wallet and the list.
    ToastWatch toasts;
    OrgDetailsSheet* sheet = OrgWindowSession::openDetails(screen, soon);
    ASSERT_NE(sheet, nullptr);
    LUMORA_WAIT_EQ(toasts.message(),
                   AppLocalizations::translateParams(QStringLiteral("expiredScansRefunded"),
                                                     {{QStringLiteral("n"), qlonglong(10)}}));
    EXPECT_TRUE(sheet->expiredBadge()->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->statusButton()->isVisibleTo(sheet));
    EXPECT_EQ(screen->entries().at(screen->indexOfCode(soon)).item.status, "expired");
    EXPECT_EQ(m_org.scanBalance(), beforeExpiry + 10);
    sheet->closeSheet();

    // The tracked code paused and resumed from its details.
    sheet = OrgWindowSession::openDetails(screen, tracked);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->countChip()->text(), "×2");
    toasts.restart();
    QTest::mouseClick(sheet->statusButton(), Qt::LeftButton);
    LUMORA_WAIT_EQ(toasts.message(), loc("qrPaused"));
    EXPECT_EQ(screen->entries().at(screen->indexOfCode(tracked)).item.status, "paused");
    EXPECT_TRUE(sheet->pausedBadge()->isVisibleTo(sheet));
    LUMORA_WAIT_UNTIL(sheet->statusButton()->isVisibleTo(sheet));
    toasts.restart();
    QTest::mouseClick(sheet->statusButton(), Qt::LeftButton);
    LUMORA_WAIT_EQ(toasts.message(), loc("qrResumed"));
    EXPECT_EQ(screen->entries().at(screen->indexOfCode(tracked)).item.status, "active");

    // The edit: a new label, the limit from 5 to 8 (3 scan credits) and a
    // network as the new content, entered in its own input screen.
    const qint64 beforeEdit = m_org.scanBalance();
    QTest::mouseClick(sheet->editChip(), Qt::LeftButton);
    EditReviewSheet* edit = nullptr;
    LUMORA_WAIT_UNTIL((edit = qobject_cast<EditReviewSheet*>(overlay("editReviewSheet"))) != nullptr);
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
    toasts.restart();
    QTest::mouseClick(edit->confirmButton(), Qt::LeftButton);
    LUMORA_WAIT_EQ(toasts.message(), loc("orgEditSuccess"));

    // The list shows the edit (the card's count and title as the edit left them).
    const auto card = [&]() -> QRCard {
        for (int i = 0; i < screen->list()->count(); ++i)
            if (screen->list()->card(i).key == tracked)
                return screen->list()->card(i);
        return QRCard();
    };
    LUMORA_WAIT_EQ(card().countText.value_or(QString()), QString("8 / 6"));
    EXPECT_EQ(card().title, "Front desk");
    LUMORA_WAIT_EQ(sheet->currentCode().dataType, QString("wifi"));
    QStringList values;
    for (QLabel* l : sheet->contentBody()->findChildren<QLabel*>("contentValue"))
        values << l->text();
    EXPECT_TRUE(values.contains("Guest;5G")) << values.join('|').toStdString();
    EXPECT_TRUE(values.contains("welcome-2026"));
    EXPECT_EQ(m_org.scanBalance(), beforeEdit - 3);
    const std::optional<QList<OrgCodeModel>> stored =
        waitForTask(S::listOrgCodes(m_org.ownerDevice(), m_org.org(), m_org.token()));
    ASSERT_TRUE(stored);
    for (const OrgCodeModel& c : *stored)
        if (c.fullCode == tracked) {
            EXPECT_EQ(c.maxTotalScans, 8);
            EXPECT_EQ(c.data.value_or(ordered_json()).value("ssid", ""), "Guest;5G");
        }
}

INSTANTIATE_TEST_SUITE_P(Drivers, OrgDetailsOwnerX11, ::testing::Values(DbKind::Sqlite), dbKindName);

} // namespace lumora_test_x11_orgscans_details_owner_x11_test
