// A member's scans end to end: the program's main window on a real X server,
// the backend server in-process on a free port with a database file. The
// organisation is registered from another device, whose owner token makes the
// codes with the program's own client calls and pictures and adds this device
// as a reader. A browser opens the tracked link; the member signs in with the
// device, scans from the dashboard's scan page, follows the scans through the
// code's details, its analytics and the device pages, takes both reports, and
// loses the scan page when the owner changes the role.
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "platform/platform_image_picker.h"
#include "platform/realtime_client.h"
#include "platform/share_sheet.h"
#include "providers/smart_account_provider.h"
#include "screens/main_menu/main_menu_card.h"
#include "screens/main_menu/main_menu_screen.h"
#include "screens/org/dashboard_card.h"
#include "screens/org/dashboard_grid.h"
#include "screens/org/device_scans_page.h"
#include "screens/org/org_details_sheet.h"
#include "screens/org/org_scan_groups.h"
#include "screens/org/smart_account_analytics_screen.h"
#include "screens/org/smart_account_codes_screen.h"
#include "screens/org/smart_account_dashboard_screen.h"
#include "screens/org/smart_account_scan_screen.h"
#include "screens/org/smart_account_screen.h"
#include "services/backend/pro_cache.h"
#include "services/backend/resolver_url_service.h"
#include "services/backend/smart_account_service.h"
#include "services/create/org_batch_creation.h"
#include "services/files/network_image_loader.h"
#include "services/stores/qr_history_service.h"
#include "support/org_window_fixture.h"
#include "support/org_window_session.h"
#include "support/pdf_probe.h"
#include "support/qt_printers.h"
#include "support/share_capture.h"
#include "support/toast_watch.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/smart_text_field.h"
#include "widgets/reader/picker_area.h"
#include "widgets/reader/qr_result_card.h"
#include "widgets/reader/scan_count_row.h"
#include "widgets/settings/animated_settings_card.h"

namespace lumora_test_x11_orgscans_scans_member_x11_test {

namespace {

using S = SmartAccountService;

const QByteArray kBrowserAgent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36";

// Fixture for the member's test. It builds on OrgWindowTest for the window and the in-process
// server, and keeps an owner session on another device that makes the codes and later changes this
// device's role. Each report the program shares is caught as a file.
class OrgScansMemberX11 : public OrgWindowTest {
protected:
    // Order matters: the base fixture must come up first, and when it has skipped the test nothing
    // of this fixture's own is prepared.
    void SetUp() override
    {
        OrgWindowTest::SetUp();
        if (IsSkipped())
            return;
        clearCodeCaches();
        // The history has to start empty, because later checks expect exactly one group: the one
        // made by the picked picture of the tracked code.
        QRHistoryService::instance().resetForTesting();
        // The share facility's stand-in: each report is saved under the offered name.
        m_reports.emplace();
    }
    // Teardown runs in the reverse order of setup. The report capture goes first, while the base
    // fixture still runs, and the base teardown comes last.
    void TearDown() override
    {
        m_reports.reset();
        // The test installs a chooser lambda that captures locals by reference; clearing it here
        // keeps that hook from outliving them.
        PlatformImagePicker::setFileChooser(nullptr);
        // Pending history writes are flushed before the caches are cleared and the base fixture
        // shuts down.
        QRHistoryService::instance().flushPendingWrites();
        clearCodeCaches();
        OrgWindowTest::TearDown();
    }

    // The link opened by a browser: no key, a browser's User-Agent.
    HttpResult openAsBrowser(const QString& link)
    {
        // A link that is not on this test's server is reported, but the request is still made so
        // the caller gets a result.
        EXPECT_TRUE(link.startsWith(baseUrl())) << link.toStdString();
        // No key is sent, only the browser header. The backend counts this as a scan from a web
        // device, which later shows in analytics as a "web_" row with Linux and Chrome.
        return getUrl(link, {{"User-Agent", kBrowserAgent}});
    }

    // Main menu → organisation → the device's sign-in → dashboard.
    SmartAccountDashboardScreen* signInWithDevice()
    {
        // Returns null on failure after recording it with EXPECT, so the caller's ASSERT on the
        // pointer ends the test.
        SmartAccountScreen* screen = openSignInScreen();
        EXPECT_TRUE(screen);
        if (!screen)
            return nullptr;
        // The device-login button signs in with this device's own code, which the owner added as a
        // reader, so no password is typed.
        QTest::mouseClick(child(screen->currentForm(), "deviceLoginButton"), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return qobject_cast<SmartAccountDashboardScreen*>(top()) != nullptr; },
                                    kEventWaitMs));
        // The dashboard is whatever page is on top once the wait ends; this is null if the wait
        // timed out.
        return qobject_cast<SmartAccountDashboardScreen*>(top());
    }

    // A click on the dashboard's scan card, once the card shows.
    SmartAccountScanScreen* openScanPage(SmartAccountDashboardScreen* dashboard)
    {
        // The scan card is not there at once, so the wait keeps looking it up in the grid and
        // keeps the last lookup in card.
        DashboardCard* card = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return (card = dashboard->grid()->findChild<DashboardCard*>(QStringLiteral("scanCard"))) != nullptr;
            },
            kEventWaitMs));
        // Timed out: the failed EXPECT has been recorded and the caller gets null.
        if (!card)
            return nullptr;
        QTest::mouseClick(card, Qt::LeftButton);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return qobject_cast<SmartAccountScanScreen*>(top()) != nullptr; }, kEventWaitMs));
        // This helper is used twice, the second time to have the page open when the owner changes
        // the role.
        return qobject_cast<SmartAccountScanScreen*>(top());
    }

    // Polls the top of the navigation stack until it is a Page and returns it, or returns null on
    // timeout. After a pop, the caller compares the pointer with the earlier page to prove the
    // same instance came back.
    template <typename Page>
    Page* waitForPage()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return qobject_cast<Page*>(top()) != nullptr; }, kEventWaitMs));
        return qobject_cast<Page*>(top());
    }

    // The shown text of a named label under `root`.
    static QString labelText(QWidget* root, const char* name)
    {
        auto* label = root ? root->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    }
    static QString figure(QWidget* page, const char* name)
    {
        // Each analytics figure is a tile named "analyticsStat_" plus the figure's name, with a
        // "value" label inside. For example, figure(analytics, "total") reads the value label of
        // analyticsStat_total.
        return labelText(page->findChild<QWidget*>(QStringLiteral("analyticsStat_") + QLatin1String(name)), "value");
    }
    static QPushButton* deviceRow(QWidget* page, const QString& nameStart)
    {
        // Rows are matched on the name label's "fullText" property rather than its shown text. The
        // match is by prefix because the member's row reads "Desk ★" and a web row's name is only
        // known to start with "web_".
        for (QPushButton* row : page->findChildren<QPushButton*>(QStringLiteral("analyticsDeviceRow")))
            if (row->findChild<QLabel*>(QStringLiteral("name"))->property("fullText").toString().startsWith(nameStart))
                return row;
        // Null when no row matches; callers assert on it before clicking.
        return nullptr;
    }
    static QStringList rowNames(QWidget* page)
    {
        // Names come in the order findChildren returns the rows.
        QStringList names;
        for (QPushButton* row : page->findChildren<QPushButton*>(QStringLiteral("analyticsDeviceRow")))
            names << row->findChild<QLabel*>(QStringLiteral("name"))->property("fullText").toString();
        return names;
    }
    // The text of a PDF with every run of blanks and line breaks made one space.
    static QString flatText(const QString& path)
    {
        // Text split across PDF lines and cells, such as "Status\n  Member", becomes "Status
        // Member", so the checks can use single spaces.
        return pdf_probe::text(path).replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    }

    // The owner works from a device code of its own, separate from this program's device, which
    // the test adds as a member.
    OrgWindowSession m_org{QStringLiteral("dev-owner-elsewhere-0003")};
    // Optional so the capture is made in SetUp after the base fixture, and destroyed in TearDown
    // before it.
    std::optional<ShareCapture> m_reports;
};

} // namespace

TEST_P(OrgScansMemberX11, AMemberScansAndFollowsTheScansOfACode)
{
    // The welcome gift (20 codes, 200 scans) is set before the organisation is registered; every
    // code below draws on it.
    ASSERT_NO_FATAL_FAILURE(runServerCommand(
        {QStringLiteral("--set-setting"), QStringLiteral("welcome_gift"), QStringLiteral(R"({"qr":20,"scans":200})")}));
    ASSERT_TRUE(m_org.registerOrg(QStringLiteral("Acme"), QStringLiteral("pass-1234")));
    // The tracked code: public and tracked, limit 5, text content "Welcome to Acme" and label
    // "Front door". The label later names the analytics report and appears in the device report.
    const OrgWindowSession::Code tracked =
        m_org.makeCode({QStringLiteral("public_tracked"), 5, 3, std::nullopt, ordered_json{{"text", "Welcome to Acme"}},
                        QStringLiteral("text"), QStringLiteral("Front door")});
    const OrgWindowSession::Code staff =
        m_org.makeCode({QStringLiteral("private_org"), std::nullopt, std::nullopt, std::nullopt,
                        ordered_json{{"text", "Staff only"}}, QStringLiteral("text"), QStringLiteral("Staff door")});
    // The staff code must be the organisation's second, numbered "-00002", because the scan page
    // gets only "00002" typed.
    ASSERT_TRUE(staff.fullCode.endsWith(QStringLiteral("-00002"))) << staff.fullCode.toStdString();
    // This program's own device code is added by the owner as member "Desk" with the read role.
    // The device page later expects exactly this code.
    const QString device = waitForTask(S::getDeviceCode());
    ASSERT_TRUE(waitForTask(S::addMember(m_org.ownerDevice(), QStringLiteral("Desk"), m_org.org(),
                                         QStringLiteral("read"), m_org.token(), device))
                    .success);

    // A browser opens the tracked link: a counted scan from a web device, and the content's page.
    const QString link = OrgBatchCreation::trackedLink(ResolverUrlService::url(), tracked.fullCode);
    // The browser's visit is the tracked code's first counted scan.
    const HttpResult page = openAsBrowser(link);
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("Welcome to Acme")) << page.body.toStdString();

    showApp();
    SmartAccountDashboardScreen* dashboard = signInWithDevice();
    ASSERT_NE(dashboard, nullptr);
    // The session must be a plain reader: the read role, not an owner session, so the owner
    // controls stay hidden later.
    ASSERT_EQ(app->session()->role(), QStringLiteral("read"));
    ASSERT_FALSE(app->session()->isAdminSession());

    // ---- The scan page: the tracked picture picked, then the private code typed ----
    const QString picture = writeFile(QStringLiteral("front-door.png"), tracked.png);
    // Counts the chooser's calls to prove one click opened it exactly once.
    int chooserCalls = 0;
    // The file chooser is replaced by a coroutine that returns the written picture, so no dialog
    // opens.
    PlatformImagePicker::setFileChooser([&](QWidget*) -> QCoro::Task<std::optional<QString>> {
        ++chooserCalls;
        co_return picture;
    });
    SmartAccountScanScreen* scanPage = openScanPage(dashboard);
    ASSERT_NE(scanPage, nullptr);
    QTest::mouseClick(scanPage->pickerArea(), Qt::LeftButton);
    // Both conditions are needed: a result word alone can appear while the page is still busy.
    LUMORA_WAIT_UNTIL(scanPage->resultWord().has_value() && !scanPage->isBusy());
    EXPECT_EQ(chooserCalls, 1);
    ASSERT_EQ(scanPage->resultWord(), QStringLiteral("success"));
    ASSERT_TRUE(scanPage->resultCard());
    EXPECT_EQ(scanPage->resultCard()->result().raw, QStringLiteral("Welcome to Acme"));
    // A public kind: recorded in the history with the picked picture, counted there.
    ASSERT_TRUE(scanPage->countRow());
    // The count row shows the history's count for this content: its first scan.
    EXPECT_EQ(scanPage->countRow()->count(), 1);
    const QList<QRRecordGroup> groups = waitForTask(QRHistoryService::instance().getAllGroups());
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].rawData, QStringLiteral("Welcome to Acme"));
    ASSERT_EQ(groups[0].scans.size(), 1);
    // Compared as decoded images, so equal pictures pass even if the stored bytes are encoded
    // differently.
    EXPECT_EQ(QImage::fromData(groups[0].scans[0].qrImageBytes.value_or(QByteArray())), QImage::fromData(tracked.png));

    // Only the number part of the staff code is typed; verification succeeds, so the page resolves
    // it within the signed-in organisation.
    QTest::keyClicks(scanPage->codeField()->lineEdit(), QStringLiteral("00002"));
    QTest::mouseClick(scanPage->verifyButton(), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(scanPage->resultWord().has_value() && !scanPage->isVerifying());
    ASSERT_EQ(scanPage->resultWord(), QStringLiteral("success"));
    ASSERT_TRUE(scanPage->resultCard());
    EXPECT_EQ(scanPage->resultCard()->result().raw, QStringLiteral("Staff only"));
    ASSERT_TRUE(scanPage->countRow());
    EXPECT_EQ(scanPage->countRow()->count(), 1); // the backend's count of the private code
    const std::optional<QList<OrgCodeModel>> stored =
        waitForTask(S::listOrgCodes(m_org.ownerDevice(), m_org.org(), m_org.token()));
    ASSERT_TRUE(stored);
    // By now the tracked code has two scans, the browser's and the picked picture's, and the staff
    // code one.
    for (const OrgCodeModel& c : *stored)
        EXPECT_EQ(c.scanCount, c.fullCode == staff.fullCode ? 1 : 2) << c.fullCode.toStdString();
    // A private code stays out of the history.
    EXPECT_EQ(waitForTask(QRHistoryService::instance().getAllGroups()).size(), 1);
    // A code the account does not have is not found, and stays out of it too.
    scanPage->codeField()->setText(QStringLiteral("09999"));
    QTest::mouseClick(scanPage->verifyButton(), Qt::LeftButton);
    // A failed verify shows a failure card and no result card, so the wait is on the failure card.
    LUMORA_WAIT_UNTIL(scanPage->failureCard() != nullptr && !scanPage->isVerifying());
    EXPECT_EQ(scanPage->resultWord(), QStringLiteral("smartInviteNotFound"));
    EXPECT_FALSE(scanPage->resultCard());
    EXPECT_EQ(waitForTask(QRHistoryService::instance().getAllGroups()).size(), 1);
    // Popping the scan page must return the same dashboard instance.
    app->navigator()->pop();
    ASSERT_EQ(waitForPage<SmartAccountDashboardScreen>(), dashboard);

    // ---- The tracked code's details: two scans, a member's and a browser's; no owner controls ----
    SmartAccountCodesScreen* codes = openCodeListFromDashboard();
    ASSERT_NE(codes, nullptr);
    OrgDetailsSheet* sheet = OrgWindowSession::openDetails(codes, tracked.fullCode);
    ASSERT_NE(sheet, nullptr);
    // A reader's details hide the pause/resume button and the edit chip, but still show the count
    // of two scans.
    EXPECT_FALSE(sheet->isAdmin());
    EXPECT_FALSE(sheet->statusButton()->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->editChip()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->countChip()->text(), QStringLiteral("×2"));
    AnimatedSettingsCard* log = sheet->scanLogCard();
    // The scan log loads only after the card opens; the click is aimed at the centre of the card's
    // header.
    QTest::mouseClick(log, Qt::LeftButton, Qt::NoModifier, log->headerRect().center());
    LUMORA_WAIT_UNTIL(sheet->scansLoaded());
    const QList<QWidget*> items = sheet->scanBody()->findChildren<QWidget*>(QStringLiteral("scanItem"));
    ASSERT_EQ(items.size(), 2);
    QStringList members, systems;
    for (QWidget* item : items) {
        members << labelText(item, "scanMember");
        systems << labelText(item, "scanOs");
    }
    EXPECT_TRUE(members.contains(QStringLiteral("Desk"))) << members.join('|').toStdString();
    // The browser's scan shows its system and browser as "Linux — Chrome", taken from the
    // User-Agent sent earlier.
    EXPECT_TRUE(systems.contains(QStringLiteral("Linux \u2014 Chrome"))) << systems.join('|').toStdString();
    EXPECT_EQ(log->subtitle(), QStringLiteral("2"));

    // ---- Analytics: figures, the member filter, the device pages and both reports ----
    QTest::mouseClick(sheet->analyticsButton(), Qt::LeftButton);
    auto* analytics = waitForPage<SmartAccountAnalyticsScreen>();
    ASSERT_NE(analytics, nullptr);
    EXPECT_EQ(analytics->code().fullCode, tracked.fullCode);
    LUMORA_WAIT_UNTIL(!analytics->isLoading());
    EXPECT_FALSE(analytics->loadFailed());
    // Two scans from two devices: one belongs to a member (Desk), the other (the browser) does
    // not.
    EXPECT_EQ(figure(analytics, "total"), "2");
    EXPECT_EQ(figure(analytics, "devices"), "2");
    EXPECT_EQ(figure(analytics, "members"), "1");
    EXPECT_EQ(figure(analytics, "nonMembers"), "1");
    EXPECT_EQ(rowNames(analytics).size(), 2);

    // The members filter leaves only Desk, starred, and the total drops to that device's single
    // scan.
    QTest::mouseClick(analytics->findChild<QPushButton*>(QStringLiteral("analyticsFilter_members")), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(analytics->filter() == QStringLiteral("members") && !analytics->isLoading());
    EXPECT_EQ(rowNames(analytics), QStringList{QStringLiteral("Desk \u2605")});
    EXPECT_EQ(figure(analytics, "total"), "1");
    QTest::mouseClick(analytics->findChild<QPushButton*>(QStringLiteral("analyticsFilter_non_members")),
                      Qt::LeftButton);
    LUMORA_WAIT_UNTIL(analytics->filter() == QStringLiteral("non_members") && !analytics->isLoading());
    ASSERT_EQ(rowNames(analytics).size(), 1);
    // A device with no member name is listed under its web device name.
    EXPECT_TRUE(rowNames(analytics)[0].startsWith(QStringLiteral("web_"))) << rowNames(analytics)[0].toStdString();
    QTest::mouseClick(analytics->findChild<QPushButton*>(QStringLiteral("analyticsFilter_all")), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(analytics->filter() == QStringLiteral("all") && !analytics->isLoading());
    // Back to all, both rows must return before rows are looked up by name.
    ASSERT_EQ(rowNames(analytics).size(), 2);

    // The member's device: an app device whose scan came from this program.
    QPushButton* memberRow = deviceRow(analytics, QStringLiteral("Desk"));
    ASSERT_TRUE(memberRow);
    QTest::mouseClick(memberRow, Qt::LeftButton);
    auto* appPage = waitForPage<DeviceScansPage>();
    ASSERT_NE(appPage, nullptr);
    // The member's page carries this device's whole code, the one the owner added.
    EXPECT_EQ(appPage->deviceCode(), device) << "its own code, whole";
    EXPECT_FALSE(appPage->isWeb());
    EXPECT_TRUE(appPage->isMemberDevice());
    EXPECT_EQ(labelText(appPage->findChild<QWidget*>(QStringLiteral("deviceSourceChip")), "text"),
              loc("orgScanSourceApp"));
    QWidget* appSource = appPage->findChild<QWidget*>(QStringLiteral("source"));
    ASSERT_TRUE(appSource);
    EXPECT_EQ(labelText(appSource, "text"), QStringLiteral("Lumora"));
    // The source kind is stored as an int property; it is compared with the own-app kind of
    // OrgScanSource.
    EXPECT_EQ(appSource->property("sourceKind").toInt(), int(OrgScanGroups::OrgScanSource::Kind::ownApp));
    // The member's role in words of the program's language.
    EXPECT_EQ(labelText(appPage->findChild<QWidget*>(QStringLiteral("member")), "text"),
              QStringLiteral("Desk  (") + loc("smartInviteRole_read") + QLatin1Char(')'));

    ToastWatch toasts;
    QTest::mouseClick(appPage->findChild<QToolButton*>(QStringLiteral("devicePdfButton")), Qt::LeftButton);
    // The wait covers the first shared report; the success toast is checked after it.
    LUMORA_WAIT_UNTIL(m_reports->finished(1));
    LUMORA_WAIT_EQ(toasts.message(), loc("pdfGenerated"));
    ASSERT_EQ(m_reports->paths().size(), 1);
    EXPECT_EQ(QFileInfo(m_reports->path(0)).fileName(),
              QStringLiteral("device_Desk_%1.pdf").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
    const QString devicePdf = flatText(m_reports->path(0));
    // The device's facts, its one scan counted, and that scan's row of the log.
    for (const char* shown :
         {"OS Windows \u2014 Lumora", "QR Code Front door", "Status Member", "1 Total Scans", "camera Counted"})
        EXPECT_TRUE(devicePdf.contains(QString::fromUtf8(shown))) << shown << "\n" << devicePdf.toStdString();
    app->navigator()->pop();
    ASSERT_EQ(waitForPage<SmartAccountAnalyticsScreen>(), analytics);

    // The browser's device: a web device, its browser as the source.
    QPushButton* webRow = deviceRow(analytics, QStringLiteral("web_"));
    ASSERT_TRUE(webRow);
    QTest::mouseClick(webRow, Qt::LeftButton);
    auto* webPage = waitForPage<DeviceScansPage>();
    ASSERT_NE(webPage, nullptr);
    EXPECT_TRUE(webPage->isWeb());
    EXPECT_FALSE(webPage->isMemberDevice());
    EXPECT_EQ(labelText(webPage->findChild<QWidget*>(QStringLiteral("deviceSourceChip")), "text"),
              loc("orgScanSourceWeb"));
    QWidget* webSource = webPage->findChild<QWidget*>(QStringLiteral("source"));
    ASSERT_TRUE(webSource);
    EXPECT_EQ(labelText(webSource, "text"), QStringLiteral("Chrome"));
    EXPECT_EQ(webSource->property("sourceKind").toInt(), int(OrgScanGroups::OrgScanSource::Kind::web));
    // The device part of the source is a sibling widget under the same parent, and it shows Linux.
    EXPECT_EQ(labelText(webSource->parentWidget()->findChild<QWidget*>(QStringLiteral("devicePart")), "text"),
              QStringLiteral("Linux"));
    app->navigator()->pop();
    ASSERT_EQ(waitForPage<SmartAccountAnalyticsScreen>(), analytics);

    toasts.restart();
    QTest::mouseClick(analytics->findChild<QToolButton*>(QStringLiteral("analyticsPdfButton")), Qt::LeftButton);
    // The second report is the analytics one; the first is still kept at index 0.
    LUMORA_WAIT_UNTIL(m_reports->finished(2));
    LUMORA_WAIT_EQ(toasts.message(), loc("pdfGenerated"));
    ASSERT_EQ(m_reports->paths().size(), 2);
    EXPECT_EQ(
        QFileInfo(m_reports->path(1)).fileName(),
        QStringLiteral("analytics_Front door_%1.pdf").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
    const QString analyticsPdf = flatText(m_reports->path(1));
    // The figures (devices, members, non-members; the limit and what is left of
    // it), then one line per device, most scans first.
    for (const QString& shown : {QStringLiteral("2 1 1 Unique Devices Members only Non-members only"),
                                 QStringLiteral("5 3 First Scan Last Scan Max Scans Scans remaining"),
                                 QStringLiteral("2 Total Scans"), QStringLiteral("Desk 1 Windows \u2014 Lumora")})
        EXPECT_TRUE(analyticsPdf.contains(shown)) << shown.toStdString() << "\n" << analyticsPdf.toStdString();
    // The web device's name past "web_" is not known in advance, so its line is matched by
    // pattern.
    EXPECT_TRUE(analyticsPdf.contains(QRegularExpression(QStringLiteral("web_\\w+ 1 Linux \u2014 Chrome"))))
        << analyticsPdf.toStdString();
    // Two pops go back from analytics to the code list, then to the same dashboard instance.
    app->navigator()->pop();
    ASSERT_EQ(waitForPage<SmartAccountCodesScreen>(), codes);
    app->navigator()->pop();
    ASSERT_EQ(waitForPage<SmartAccountDashboardScreen>(), dashboard);

    // ---- The owner takes the read right away: the open scan page says so and closes ----
    scanPage = openScanPage(dashboard);
    ASSERT_NE(scanPage, nullptr);
    // The members channel must be subscribed before the role changes; the change then reaches the
    // session as a push.
    LUMORA_WAIT_UNTIL(app->session()->membersChannel()
                      && app->session()->membersChannel()->status() == RealtimeStatus::subscribed);
    // The page may be destroyed once it closes; the guard turns null instead of dangling.
    QPointer<SmartAccountScanScreen> guarded(scanPage);
    bool deniedShown = false;
    // The page is the connection's context, so the connection drops if the page is destroyed. It
    // records whether the no-permission view, with its text, was visible when the session's role
    // became "create".
    const QMetaObject::Connection watch =
        QObject::connect(app->session(), &SmartAccountProvider::changed, scanPage, [&] {
            if (guarded && app->session()->role() == QStringLiteral("create"))
                deniedShown = guarded->noPermissionView()->isVisibleTo(guarded)
                    && labelText(guarded->noPermissionView(), "text") == loc("noPermission");
        });
    ASSERT_TRUE(waitForTask(
        S::updateMemberRole(m_org.ownerDevice(), m_org.org(), QStringLiteral("create"), m_org.token(), device)));
    // The page counts as closed once it is destroyed or no longer on top.
    LUMORA_WAIT_UNTIL(guarded.isNull() || top() != guarded);
    // Disconnected before the captured locals go out of scope.
    QObject::disconnect(watch);
    EXPECT_TRUE(deniedShown);
    EXPECT_EQ(app->session()->role(), QStringLiteral("create"));
    EXPECT_FALSE(qobject_cast<SmartAccountScanScreen*>(top()));
}

// The suite runs once, on SQLite, named by dbKindName.
INSTANTIATE_TEST_SUITE_P(Drivers, OrgScansMemberX11, ::testing::Values(DbKind::Sqlite), dbKindName);

} // namespace lumora_test_x11_orgscans_scans_member_x11_test
