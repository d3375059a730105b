// The analytics page, the device scans page and the organisation's scan page
// against a scripted backend: what they show, their failure views, dropped
// stale answers, the rights guard and the screen-scan registration.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "core/app_paths.h"
#include "gui/orgsession/org_screen_test.h"
#include "platform/share_sheet.h"
#include "screens/org/device_scans_page.h"
#include "screens/org/org_scan_groups.h"
#include "screens/org/smart_account_analytics_screen.h"
#include "screens/org/smart_account_scan_screen.h"
#include "services/stores/qr_history_service.h"
#include "support/bad_pictures.h"
#include "support/event_wait.h"
#include "support/label_ink.h"
#include "support/pdf_probe.h"
#include "support/png_bytes.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"
#include "ui/code_text.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/empty_state_widget.h"
#include "widgets/common/smart_text_field.h"
#include "widgets/reader/desktop_image_drop_zone.h"
#include "widgets/reader/qr_result_card.h"
#include "widgets/reader/reveal_count_badge.h"
#include "widgets/reader/scan_count_row.h"
#include "widgets/reader/screen_scan_launcher.h"

namespace lumora_test_gui_orgscans_scans_pages_test {

namespace {

using Reply = TestHttpServer::Reply;
using Request = TestHttpServer::Request;

// Builds one list_scans row with the method set to app. member_name and os_name are added only
// when given. No result key is set, so the row is a plain scan; the refused helper below adds one.
ordered_json orgScansRow(const char* device, bool member, const char* at, const char* name = nullptr,
                         const char* os = nullptr)
{
    ordered_json row{{"device_code", device}, {"is_org_member", member}, {"scanned_at", at}, {"method", "app"}};
    if (name)
        row["member_name"] = name;
    if (os)
        row["os_name"] = os;
    return row;
}

class OrgScansPagesTest : public OrgScreenTest {
protected:
    // Resets the screen scan launcher so no registration from an earlier test reaches this one.
    // The handler answers list_scans with the oldest reply still queued in listReplies, or with
    // scans once the queue is empty, and records each filter, "all" when the body has none.
    // scan_code bodies are kept and answered with scanReply; other requests get no reply from this
    // handler.
    void SetUp() override
    {
        OrgScreenTest::SetUp();
        ScreenScanLauncher::resetForTesting();
        server.setHandler([this](const Request& r) -> std::optional<Reply> {
            const ordered_json body = r.json();
            if (r.path == QStringLiteral("/functions/v1/image_codes") && body.value("action", "") == "list_scans") {
                filters.push_back(body.value("filter", std::string("all")));
                Reply reply =
                    listReplies.empty() ? Reply::json({{"success", true}, {"scans", scans}}) : listReplies.front();
                if (!listReplies.empty())
                    listReplies.erase(listReplies.begin());
                return reply;
            }
            if (r.path == QStringLiteral("/functions/v1/scan_code")) {
                scanned.push_back(body);
                return scanReply;
            }
            return std::nullopt;
        });
    }
    // Clears the share dialog override and the launcher before the base teardown, so neither
    // outlives the test.
    void TearDown() override
    {
        ShareSheet::setDialog(nullptr);
        ScreenScanLauncher::resetForTesting();
        OrgScreenTest::TearDown();
    }

    // The role decides the page's rights: most tests use read, and the rights test switches to
    // create to lose the right to read.
    void signIn(const char* role)
    {
        session->loginWithChosenAccount({{"code", "ACME0001"}, {"name", "Acme"}, {"role", role}, {"org_id", "77"}});
    }

    // A tracked code of the organisation with a total and a per device limit, 100 and 5 unless
    // given; nullopt means no limit.
    OrgCodeModel code(std::optional<qint64> total = 100, std::optional<qint64> perDevice = 5)
    {
        OrgCodeModel c;
        c.fullCode = QStringLiteral("ACME0001-00001");
        c.orgCode = QStringLiteral("ACME0001");
        c.label = QStringLiteral("Front door");
        c.visibility = QStringLiteral("public_tracked");
        c.maxTotalScans = total;
        c.maxScansPerDevice = perDevice;
        return c;
    }

    // The spy on settled exists before the page is pushed, so the first load is counted; tests
    // wait for count n after the n-th load.
    SmartAccountAnalyticsScreen* openAnalytics(OrgCodeModel c)
    {
        auto* page = new SmartAccountAnalyticsScreen(std::move(c), QStringLiteral("ACME0001"),
                                                     QStringLiteral("dev-gui-000111"), std::nullopt);
        spy = std::make_unique<QSignalSpy>(page, &SmartAccountAnalyticsScreen::settled);
        nav->pushAndForget(page);
        return page;
    }

    SmartAccountScanScreen* openScan()
    {
        auto* page = new SmartAccountScanScreen();
        nav->pushAndForget(page);
        // Lets the events the push queued run before the page is handed to the test.
        QCoreApplication::processEvents();
        return page;
    }

    static QString text(QWidget* root, const QString& name)
    {
        auto* label = root ? root->findChild<QLabel*>(name) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    }
    // Reads the value label of the stat chip named analyticsStat_ followed by name.
    static QString statValue(QWidget* root, const char* name)
    {
        QWidget* chip = root->findChild<QWidget*>(QStringLiteral("analyticsStat_") + QLatin1String(name));
        return chip ? text(chip, QStringLiteral("value")) : QStringLiteral("<none>");
    }
    // Each device row's name comes from the label's fullText property, the whole name, in row
    // order.
    static QStringList rowNames(QWidget* root)
    {
        QStringList out;
        for (auto* row : root->findChildren<QPushButton*>(QStringLiteral("analyticsDeviceRow")))
            out << row->findChild<QLabel*>(QStringLiteral("name"))->property("fullText").toString();
        return out;
    }

    // The default list_scans answer, used once listReplies is empty.
    ordered_json scans = ordered_json::array();
    std::vector<Reply> listReplies;
    std::vector<std::string> filters;
    Reply scanReply = Reply::json({{"result", "success"}, {"scan_count", 4}, {"data", {{"text", "hello"}}}});
    // Every scan_code body, in order, so tests can count attempts and read full_code.
    std::vector<ordered_json> scanned;
    std::unique_ptr<QSignalSpy> spy;
};

} // namespace

// Four scans on two devices: one non-member scan on a device with a 14 character code, three on
// another, two of them by a member. Total 4, devices 2, member and non-member scans 2 each. With a
// limit of 3 the usage text reads 4 / 3, but the percent and the bar stop at full, 100% and 1000.
// The busier device comes first, named by the member with a star, showing 3 of its limit of 5; its
// detail has the system of the one row that has one and the time of its latest scan. The other is
// named by its first 8 characters.
TEST_F(OrgScansPagesTest, AnalyticsFiguresUsageRowsAndFilters)
{
    signIn("read");
    scans = ordered_json::array({orgScansRow("abcdefghijklmn", false, "2026-03-01T10:00:00"),
                                 orgScansRow("m-device", true, "2026-03-02T10:00:00", "Mona", "Windows 11"),
                                 orgScansRow("m-device", false, "2026-03-03T11:30:00"),
                                 orgScansRow("m-device", true, "2026-03-01T09:00:00", "Mona")});
    SmartAccountAnalyticsScreen* page = openAnalytics(code(3, 5));
    LUMORA_WAIT_UNTIL(spy->count() >= 1);
    EXPECT_EQ(statValue(page, "total"), "4");
    EXPECT_EQ(statValue(page, "devices"), "2");
    EXPECT_EQ(statValue(page, "members"), "2");
    EXPECT_EQ(statValue(page, "nonMembers"), "2");
    // 4 of 3: full, never past 100 %.
    EXPECT_EQ(text(page, "analyticsUsageText"), "4 / 3");
    EXPECT_EQ(text(page, "analyticsUsagePercent"), "100%");
    EXPECT_EQ(page->findChild<QProgressBar*>("analyticsUsageBar")->value(), 1000);
    // Largest first; the member device is starred, the other named by 8 characters.
    EXPECT_EQ(rowNames(page), (QStringList{QStringLiteral("Mona \u2605"), QStringLiteral("abcdefgh")}));
    auto rows = page->findChildren<QPushButton*>("analyticsDeviceRow");
    EXPECT_EQ(text(rows[0], "count"), "3 / 5");
    EXPECT_EQ(text(rows[0], "detail"), QStringLiteral("Windows 11  \u00b7  2026/03/03 11:30"));

    // Every chip tap reloads with its filter (the selected one too); members keeps member devices only.
    page->findChild<QPushButton*>("analyticsFilter_members")->click();
    LUMORA_WAIT_UNTIL(spy->count() >= 2);
    EXPECT_EQ(rowNames(page), (QStringList{QStringLiteral("Mona \u2605")}));
    page->findChild<QPushButton*>("analyticsFilter_members")->click();
    LUMORA_WAIT_UNTIL(spy->count() >= 3);
    page->findChild<QPushButton*>("analyticsFilter_non_members")->click();
    LUMORA_WAIT_UNTIL(spy->count() >= 4);
    EXPECT_EQ(rowNames(page), (QStringList{QStringLiteral("abcdefgh")}));
    EXPECT_EQ(filters, (std::vector<std::string>{"all", "members", "members", "non_members"}));

    // A device row opens that device's scans, in loaded order.
    page->findChild<QPushButton*>("analyticsFilter_all")->click();
    LUMORA_WAIT_UNTIL(spy->count() >= 5);
    // The first row is the three scan device; its page gets those scans in loaded order, so index
    // 1 is the latest.
    page->findChildren<QPushButton*>("analyticsDeviceRow")[0]->click();
    auto* device = qobject_cast<DeviceScansPage*>(nav->top());
    ASSERT_TRUE(device);
    EXPECT_EQ(device->deviceCode(), "m-device");
    EXPECT_EQ(device->scans().size(), 3);
    EXPECT_EQ(device->scans()[1].scannedAt, QDateTime::fromString("2026-03-03T11:30:00", Qt::ISODate));
}

// The page was opened with the code record of a list read before three scans
// made elsewhere: the report prints the figures the page shows, not the record's.
TEST_F(OrgScansPagesTest, TheAnalyticsReportPrintsTheFiguresThePageShows)
{
    // The code record says 0 scans and 6 remaining, while the loaded log holds 3. The report must
    // print total 3 and remaining 6 − 3 = 3, the page's figures, not 0 and 6.
    AppLocalizations::selectTable(QStringLiteral("en"));
    signIn("read");
    scans = ordered_json::array({orgScansRow("abcdefghijklmn", false, "2026-03-01T10:00:00"),
                                 orgScansRow("m-device", true, "2026-03-02T10:00:00", "Mona"),
                                 orgScansRow("m-device", true, "2026-03-03T11:30:00", "Mona")});
    OrgCodeModel before = code(6, std::nullopt);
    before.scanCount = 0;
    before.scansRemaining = 6;
    SmartAccountAnalyticsScreen* page = openAnalytics(before);
    LUMORA_WAIT_UNTIL(spy->count() >= 1);
    ASSERT_EQ(statValue(page, "total"), "3");
    ASSERT_EQ(text(page, "analyticsUsageText"), "3 / 6");

    const QString target = QDir(data.root()).filePath(QStringLiteral("analytics.pdf"));
    // The dialog override returns the target path as the chosen save place; the scope guard clears
    // it even if a check below stops the test.
    ShareSheet::setDialog(
        [&](QWidget*, ShareSheet::DialogRequest) -> QCoro::Task<std::optional<QString>> { co_return target; });
    const auto shareDialog = qScopeGuard([] { ShareSheet::setDialog(nullptr); });
    waitForTask(page->sharePdf());
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), loc("pdfGenerated"));
    const QString layout = pdf_probe::text(target, {QStringLiteral("-layout")});
    // The figure printed over a caption, in the caption's column.
    const auto figureOver = [&](const char* key) {
        const QString caption = loc(key);
        const QStringList lines = layout.split(QLatin1Char('\n'));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype at = lines[i].indexOf(caption);
            if (at < 0)
                continue;
            for (qsizetype up = i - 1; up >= std::max<qsizetype>(0, i - 3); --up) {
                const QString above = lines[up].mid(std::max<qsizetype>(0, at - 4), caption.size() + 8);
                if (!above.trimmed().isEmpty())
                    return above.simplified();
            }
        }
        return QStringLiteral("<none>");
    };
    EXPECT_EQ(figureOver("orgTotalScans"), "3") << layout.toStdString();
    EXPECT_EQ(figureOver("orgScansRemaining"), "3") << layout.toStdString();
}

// The log holds the attempts the backend refused beside the scans: the figures
// count the scans only, and the device page lists every attempt, each refused
// one marked with its reason in words.
TEST_F(OrgScansPagesTest, RefusedAttemptsAreListedMarkedAndNeverCounted)
{
    // Scans: m-device 2 and a refused one, v-device 2, w-device 1 and a refused one, x-device only
    // a refused one. Only the 5 scans count: total 5, devices 3 since x-device scanned nothing,
    // member 2, non-member 3, usage 5 / 20 = 25%. Every device still gets a row, x-device reading
    // 0 / 2, and the member's detail ends with a refused count of 1.
    signIn("read");
    const auto refused = [](const char* device, const char* at, const char* result, const char* name = nullptr) {
        // A row given a name is a member row.
        ordered_json row = orgScansRow(device, name != nullptr, at, name);
        row["result"] = result;
        return row;
    };
    scans = ordered_json::array(
        {orgScansRow("m-device", true, "2026-03-01T09:00:00", "Mona"),
         orgScansRow("m-device", true, "2026-03-01T10:00:00", "Mona"),
         refused("m-device", "2026-03-01T10:05:00", "device_limit_reached", "Mona"),
         orgScansRow("v-device", false, "2026-03-02T10:00:00"), orgScansRow("v-device", false, "2026-03-02T11:00:00"),
         orgScansRow("w-device", false, "2026-03-03T10:00:00"), refused("w-device", "2026-03-04T10:00:00", "paused"),
         refused("x-device", "2026-03-05T10:00:00", "limit_reached")});
    OrgCodeModel c = code(20, 2);
    c.scanCount = 5;
    SmartAccountAnalyticsScreen* page = openAnalytics(c);
    LUMORA_WAIT_UNTIL(spy->count() >= 1);
    EXPECT_EQ(statValue(page, "total"), "5");
    EXPECT_EQ(statValue(page, "devices"), "3");
    EXPECT_EQ(statValue(page, "members"), "2");
    EXPECT_EQ(statValue(page, "nonMembers"), "3");
    EXPECT_EQ(text(page, "analyticsUsageText"), "5 / 20");
    EXPECT_EQ(text(page, "analyticsUsagePercent"), "25%");
    QStringList counts;
    for (QPushButton* row : page->findChildren<QPushButton*>("analyticsDeviceRow"))
        counts << text(row, "count");
    EXPECT_EQ(counts, (QStringList{"2 / 2", "2 / 2", "1 / 2", "0 / 2"}));
    QPushButton* mona = page->findChildren<QPushButton*>("analyticsDeviceRow").value(0);
    ASSERT_TRUE(mona);
    EXPECT_TRUE(text(mona, "detail")
                    .endsWith(AppLocalizations::translateParams(QStringLiteral("orgScanRefusedCount"),
                                                                {{QStringLiteral("n"), 1}})))
        << text(mona, "detail").toStdString();

    // The member's device page lists all three attempts in order, with only the third marked by
    // the device limit reason.
    mona->click();
    auto* device = qobject_cast<DeviceScansPage*>(nav->top());
    ASSERT_TRUE(device);
    const QList<QWidget*> rows = device->findChildren<QWidget*>("deviceScanRow");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_FALSE(rows[0]->findChild<QWidget*>("refusal"));
    EXPECT_FALSE(rows[1]->findChild<QWidget*>("refusal"));
    EXPECT_EQ(text(rows[2]->findChild<QWidget*>("refusal"), "text"), loc("orgScanRefusedDeviceLimit"));
}

// The first load fails and the second returns an empty log. The failure view has a retry button;
// retrying shows the empty view with zero figures against the limit of 100, and no per device
// limit line, since the code has none.
TEST_F(OrgScansPagesTest, AnalyticsWithoutScansAndAfterAFailedLoad)
{
    signIn("read");
    listReplies = {Reply::json({{"success", false}}),
                   Reply::json({{"success", true}, {"scans", ordered_json::array()}})};
    SmartAccountAnalyticsScreen* page = openAnalytics(code(100, std::nullopt));
    LUMORA_WAIT_UNTIL(spy->count() >= 1);
    // A failed load is no empty log: the failure view offers to try again.
    EXPECT_TRUE(page->loadFailed());
    auto* failed = page->findChild<EmptyStateWidget*>("analyticsFailedState");
    ASSERT_TRUE(failed);
    EXPECT_FALSE(page->findChild<EmptyStateWidget*>("analyticsEmptyState"));
    ASSERT_TRUE(failed->retryButton());
    EXPECT_EQ(failed->retryButton()->text(), loc("tryAgain"));
    failed->retryButton()->click();
    LUMORA_WAIT_UNTIL(spy->count() >= 2);
    EXPECT_FALSE(page->loadFailed());
    EXPECT_TRUE(page->findChild<EmptyStateWidget*>("analyticsEmptyState"));
    EXPECT_EQ(statValue(page, "total"), "0");
    EXPECT_EQ(text(page, "analyticsUsageText"), "0 / 100");
    EXPECT_EQ(text(page, "analyticsUsagePercent"), "0%");
    EXPECT_FALSE(page->findChild<QLabel*>("analyticsPerDeviceLimit"));
}

// The first reply is held. Once its request is out, choosing members sends a second one that
// answers at once with two scans. Releasing the first settles the page again, but that older
// answer is dropped and the two new scans stay.
TEST_F(OrgScansPagesTest, AnalyticsDropsAnAnswerOvertakenByALaterLoad)
{
    signIn("read");
    listReplies = {
        Reply::json({{"success", true}, {"scans", {orgScansRow("old", false, "2026-03-01T10:00:00")}}}).held("first"),
        Reply::json(
            {{"success", true},
             {"scans",
              {orgScansRow("new", true, "2026-03-02T10:00:00"), orgScansRow("new", true, "2026-03-02T11:00:00")}}})};
    SmartAccountAnalyticsScreen* page = openAnalytics(code());
    LUMORA_WAIT_UNTIL(filters.size() == 1);
    page->selectFilter(QStringLiteral("members"));
    LUMORA_WAIT_UNTIL(spy->count() >= 1);
    EXPECT_EQ(page->scans().size(), 2);
    EXPECT_EQ(server.release(QStringLiteral("first")), 1);
    LUMORA_WAIT_UNTIL(spy->count() >= 2);
    // The first load answered last and was dropped.
    ASSERT_EQ(page->scans().size(), 2);
    EXPECT_EQ(page->scans()[0].deviceCode, "new");
    EXPECT_EQ(statValue(page, "total"), "2");
}

// A member device with a 21 character code is named by its first 12 characters and a star. Linked
// codes join the scans' sameDeviceCodes in first seen order, each once. Each row splits the system
// name at the dash into system and source; with no dash the source falls back to the app caption.
// The place reads city, country; the new device chip is on the first row, the proxy chip on the
// second.
TEST_F(OrgScansPagesTest, DevicePageReadsTheDeviceAndItsScans)
{
    ScanLogModel a;
    a.deviceCode = QStringLiteral("win_0123456789abcdefg"); // 21 characters
    a.osName = QStringLiteral("Windows 11 \u2014 Lumora 3.2");
    a.sameDeviceCodes = {"web_1", "web_2"};
    a.isNewDevice = true;
    a.isOrgMember = true; // a member scan without a name: no member line
    a.scannedAt = QDateTime::fromString("2026-03-02T10:05:00", Qt::ISODate);
    ScanLogModel b = a;
    b.osName = QStringLiteral("Linux");
    b.sameDeviceCodes = {"web_2", "web_3"};
    b.isNewDevice = false;
    b.isProxy = true;
    b.isOrgMember = false;
    b.city = QStringLiteral("Lyon");
    b.country = QStringLiteral("FR");
    auto* page = new DeviceScansPage(a.deviceCode, {a, b}, code());
    nav->pushAndForget(page);
    EXPECT_FALSE(page->isWeb());
    EXPECT_TRUE(page->isMemberDevice());
    EXPECT_EQ(page->findChild<QLabel*>("deviceName")->property("fullText").toString(),
              QStringLiteral("win_01234567 \u2605"));
    EXPECT_EQ(text(page->findChild<QWidget*>("deviceSourceChip"), "text"), loc("orgScanSourceApp"));
    QStringList linked;
    for (QLabel* l : page->findChildren<QLabel*>("deviceLinkedCode"))
        linked << l->text();
    EXPECT_EQ(linked, (QStringList{"web_1", "web_2", "web_3"}));

    const QList<QWidget*> rows = page->findChildren<QWidget*>("deviceScanRow");
    ASSERT_EQ(rows.size(), 2);
    QWidget* source0 = rows[0]->findChild<QWidget*>("source");
    EXPECT_EQ(text(source0, "text"), "Lumora 3.2");
    // The source widget carries the kind it was classed as in its sourceKind property.
    EXPECT_EQ(source0->property("sourceKind").toInt(), int(OrgScanGroups::OrgScanSource::Kind::ownApp));
    EXPECT_EQ(text(rows[0]->findChild<QWidget*>("devicePart"), "text"), "Windows 11");
    // A member scan without memberName gives no member line.
    EXPECT_FALSE(rows[0]->findChild<QWidget*>("member"));
    EXPECT_EQ(text(rows[0], "time"), "2026/03/02  10:05");
    QWidget* source1 = rows[1]->findChild<QWidget*>("source");
    EXPECT_EQ(text(source1, "text"), loc("orgScanSourceApp"));
    EXPECT_EQ(text(rows[1]->findChild<QWidget*>("devicePart"), "text"), "Linux");
    EXPECT_EQ(text(rows[1]->findChild<QWidget*>("place"), "text"), "Lyon, FR");
    QStringList chips;
    for (QWidget* row : rows)
        for (QLabel* chip : row->findChildren<QLabel*>("deviceMiniChip"))
            chips << chip->text();
    EXPECT_EQ(chips, (QStringList{loc("orgNewDevice"), QStringLiteral("VPN/Proxy")}));

    // A web device: the globe chip, and a browser after the separator in the web colour.
    ScanLogModel w;
    w.deviceCode = QStringLiteral("wfp_abc");
    w.osName = QStringLiteral("Android \u2014 Chrome");
    w.memberName = QStringLiteral("Nour");
    // A member name, when present, is the device's name, and a device with no sameDeviceCodes
    // lists no linked codes.
    auto* web = new DeviceScansPage(w.deviceCode, {w}, code());
    nav->pushAndForget(web);
    EXPECT_TRUE(web->isWeb());
    EXPECT_EQ(web->deviceName(), "Nour");
    EXPECT_EQ(text(web->findChild<QWidget*>("deviceSourceChip"), "text"), loc("orgScanSourceWeb"));
    EXPECT_EQ(web->findChild<QWidget*>("source")->property("sourceKind").toInt(),
              int(OrgScanGroups::OrgScanSource::Kind::web));
    EXPECT_TRUE(web->findChildren<QLabel*>("deviceLinkedCode").isEmpty());
}

// The device page's captions, a member's role and a system and browser the
// server could not name ("Unknown — Browser", as the server writes them) are
// written in the program's language: an Arabic page shows no English word.
TEST_F(OrgScansPagesTest, TheDevicePageWritesItsCaptionsRoleAndUnknownSystemInThePagesLanguage)
{
    // Runs in English, then Arabic: the captions, the system and browser the server could not
    // name, and the member's role all come from the table in use. In Arabic no label may hold any
    // of the English words listed. Each page is removed after its language, and the table is reset
    // to English at the end.
    ScanLogModel scan;
    scan.deviceCode = QStringLiteral("win_0123456789abcdefg");
    scan.osName = QStringLiteral("Unknown \u2014 Browser");
    scan.sameDeviceCodes = {"web_1"};
    scan.isOrgMember = true;
    scan.memberName = QStringLiteral("Nour");
    scan.memberRole = QStringLiteral("read");
    scan.scannedAt = QDateTime::fromString("2026-03-02T10:05:00", Qt::ISODate);
    for (const char* language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        AppLocalizations::selectTable(QLatin1String(language));
        auto* page = new DeviceScansPage(scan.deviceCode, {scan}, code());
        nav->pushAndForget(page);
        EXPECT_EQ(text(page->findChild<QWidget*>("deviceIdCaption"), "text"), loc("deviceIdCaption"));
        EXPECT_EQ(text(page->findChild<QWidget*>("deviceLinkedCaption"), "text"), loc("deviceLinkedCaption"));
        QWidget* row = page->findChild<QWidget*>("deviceScanRow");
        ASSERT_TRUE(row);
        EXPECT_EQ(text(row->findChild<QWidget*>("devicePart"), "text"), loc("scanOsUnknown"));
        EXPECT_EQ(text(row->findChild<QWidget*>("source"), "text"), loc("scanBrowserUnnamed"));
        // Each part isolated on a right-to-left page, so the words keep their order.
        EXPECT_EQ(text(page, "deviceOsName"),
                  AppLocalizations::isolate(loc("scanOsUnknown")) + QStringLiteral(" \u2014 ")
                      + AppLocalizations::isolate(loc("scanBrowserUnnamed")));
        EXPECT_EQ(text(row->findChild<QWidget*>("member"), "text"),
                  AppLocalizations::isolate(QStringLiteral("Nour")) + QStringLiteral("  (")
                      + loc("smartInviteRole_read") + QLatin1Char(')'));
        if (QLatin1String(language) == QLatin1String("ar")) {
            for (QLabel* label : page->findChildren<QLabel*>())
                for (const char* english : {"Device ID", "Unknown", "Browser", "(read)"}) {
                    EXPECT_FALSE(label->text().contains(QLatin1String(english))) << label->text().toStdString();
                }
        }
        nav->removePage(page);
    }
    AppLocalizations::selectTable(QStringLiteral("en"));
}

// A system the server could not name reads in the program's language in the
// analytics list, on the device page and in the device's report, the
// program's own name beside it as it stands.
TEST_F(OrgScansPagesTest, AnUnknownSystemReadsInThePagesLanguageInTheListThePageAndTheReport)
{
    // Under the French table the unknown system is translated and the app name after the dash
    // kept, in the analytics detail, on the device page and in the device's PDF.
    signIn("read");
    scans = ordered_json::array(
        {orgScansRow("app_5f0c7e21d9a4b3c8", false, "2026-03-01T10:00:00", nullptr, "Unknown \u2014 Lumora")});
    AppLocalizations::selectTable(QStringLiteral("fr"));
    SmartAccountAnalyticsScreen* analytics = openAnalytics(code());
    LUMORA_WAIT_UNTIL(spy->count() >= 1);
    const QList<QPushButton*> rows = analytics->findChildren<QPushButton*>("analyticsDeviceRow");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(text(rows[0], "detail"), QStringLiteral("Inconnu \u2014 Lumora  \u00b7  2026/03/01 10:00"));

    rows[0]->click();
    auto* device = qobject_cast<DeviceScansPage*>(nav->top());
    ASSERT_TRUE(device);
    EXPECT_EQ(text(device, "deviceOsName"), QStringLiteral("Inconnu \u2014 Lumora"));

    // The report as it is offered for saving.
    QByteArray report;
    // The override reads the report file the share sheet offers, found by name in the temp
    // directory, and returns nullopt so nothing is saved.
    ShareSheet::setDialog(
        [&report](QWidget*, ShareSheet::DialogRequest request) -> QCoro::Task<std::optional<QString>> {
            QFile offered(QDir(AppPaths::tempDir()).filePath(QFileInfo(request.startPath).fileName()));
            if (offered.open(QIODevice::ReadOnly))
                report = offered.readAll();
            co_return std::nullopt;
        });
    QTest::mouseClick(device->findChild<QToolButton*>(QStringLiteral("devicePdfButton")), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(!report.isEmpty());
    ShareSheet::setDialog(nullptr);
    // The bytes are written to a temporary file so that pdf_probe can extract the report's text
    // from it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("device.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(report);
    file.close();
    const QString pdfText = pdf_probe::text(path);
    EXPECT_TRUE(pdfText.contains(QStringLiteral("Inconnu"))) << pdfText.toStdString();
    EXPECT_FALSE(pdfText.contains(QStringLiteral("Unknown"))) << pdfText.toStdString();
    AppLocalizations::selectTable(QStringLiteral("en"));
}

// In each direction, Latin text in the analytics header and device row and on the device page must
// start at the leading edge, and the full code label must also have CodeText applied. Both pages
// are removed before the next direction.
TEST_F(OrgScansPagesTest, LatinTextsStartAtTheLeadingEdgeOfEitherDirection)
{
    signIn("read");
    scans = ordered_json::array(
        {orgScansRow("web_4f1c9a7e22b0d913", false, "2026-03-01T10:00:00", nullptr, "Linux \u2014 Firefox")});
    ScanLogModel web;
    web.deviceCode = QStringLiteral("web_4f1c9a7e22b0d913");
    web.osName = QStringLiteral("Linux \u2014 Firefox");
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        window->setLayoutDirection(direction);
        // A name, a device code and a browser in Latin letters start on the
        // page's leading side, next to their icons, in either direction.
        const auto expectLeading = [direction](QLabel* label) { expectInkAtLeadingEdge(label, direction); };
        SmartAccountAnalyticsScreen* analytics = openAnalytics(code());
        LUMORA_WAIT_UNTIL(spy->count() >= 1);
        QPushButton* row = analytics->findChild<QPushButton*>("analyticsDeviceRow");
        ASSERT_TRUE(row);
        // The row needs a size before its labels' ink can be measured.
        LUMORA_WAIT_UNTIL(row->isVisible() && row->width() > 0);
        expectLeading(analytics->findChild<QLabel*>("analyticsCodeName"));
        expectLeading(row->findChild<QLabel*>("name"));
        expectLeading(row->findChild<QLabel*>("detail"));

        auto* device = new DeviceScansPage(web.deviceCode, {web}, code());
        nav->pushAndForget(device);
        QWidget* source = device->findChild<QWidget*>("source");
        ASSERT_TRUE(source);
        LUMORA_WAIT_UNTIL(source->isVisible() && source->width() > 0);
        expectLeading(device->findChild<QLabel*>("deviceName"));
        expectLeading(device->findChild<QLabel*>("deviceFullCode"));
        EXPECT_TRUE(CodeText::isApplied(device->findChild<QLabel*>("deviceFullCode")));
        expectLeading(source->findChild<QLabel*>("text"));
        nav->removePage(device);
        nav->removePage(analytics);
    }
}

// Each backend answer is verified in turn and must give a failure card with its own text key, the
// colour failureStyle gives for the result word, and no result panel. disabled shares
// limit_reached's key and colour, and a 500 gives the network error.
TEST_F(OrgScansPagesTest, ScanPageFailureCardPerBackendAnswer)
{
    signIn("read");
    SmartAccountScanScreen* page = openScan();
    const struct {
        Reply reply;
        const char* textKey;
        QColor color;
    } cases[] = {
        {Reply::json({{"result", "expired"}}), "qrExpired", QColor(0xFB, 0x8C, 0x00)},
        {Reply::json({{"result", "limit_reached"}}), "qrLimitReached", QColor(0xE5, 0x39, 0x35)},
        {Reply::json({{"result", "disabled"}}), "qrLimitReached", QColor(0xE5, 0x39, 0x35)},
        {Reply::json({{"result", "device_limit_reached"}}), "qrDeviceLimit", QColor(0xF4, 0x51, 0x1E)},
        {Reply::json({{"result", "paused"}}), "smartInviteNotFound", QColor(0xE5, 0x39, 0x35)},
        {Reply::json({{"message", "down"}}, 500), "networkError", QColor(0xE5, 0x39, 0x35)},
    };
    // Typed with spaces around it, the short id is trimmed and completed with the organisation's
    // code before it is sent.
    page->codeField()->setText(QStringLiteral(" 00002 "));
    for (const auto& c : cases) {
        scanReply = c.reply;
        waitForTask(page->verifyTyped());
        ASSERT_TRUE(page->failureCard()) << c.textKey;
        EXPECT_EQ(page->failureCard()->property("textKey").toString(), c.textKey);
        EXPECT_EQ(SmartAccountScanScreen::failureStyle(*page->resultWord()).color, c.color) << c.textKey;
        EXPECT_EQ(text(page->failureCard(), "text"), loc(c.textKey));
        EXPECT_FALSE(page->resultPanel());
    }
    // The short id went out completed to the organisation's full code; the field keeps its text.
    ASSERT_FALSE(scanned.empty());
    EXPECT_EQ(scanned.back()["full_code"], "ACME0001-00002");
    EXPECT_EQ(page->codeField()->text(), " 00002 ");

    // A code of spaces does nothing.
    const size_t before = scanned.size();
    page->codeField()->setText(QStringLiteral("   "));
    page->verifyButton()->click();
    EXPECT_FALSE(page->isVerifying());
    EXPECT_TRUE(page->verifyButton()->isEnabled());
    EXPECT_EQ(scanned.size(), before);

    // Success: the backend's count in the organisation's badge, the card with no count of its own.
    scanReply = Reply::json({{"result", "success"}, {"scan_count", 7}, {"data", {{"text", "hello"}}}});
    page->codeField()->setText(QStringLiteral("00002"));
    waitForTask(page->verifyTyped());
    ASSERT_TRUE(page->resultCard());
    EXPECT_EQ(page->resultCard()->scanCount(), 0);
    EXPECT_EQ(page->resultCard()->result().raw, "hello");
    ASSERT_TRUE(page->countRow());
    EXPECT_EQ(page->countRow()->count(), 7);
    EXPECT_TRUE(page->countRow()->revealScanCountPro());
    EXPECT_TRUE(page->countRow()->badge()->pro());
    EXPECT_FALSE(page->failureCard());
}

// A code the backend refuses is a failure with its own message, never a
// successful read of the text as typed, and nothing of it reaches the history.
TEST_F(OrgScansPagesTest, ScanPageRefusalsShowTheirReasonAndStayOutOfTheHistory)
{
    // Each refusal, typed as a short id and as a full code, gives its failure card and key, no
    // parsed result and no panel. Every attempt reaches the backend, twice the number of cases,
    // and nothing is written to the history.
    signIn("read");
    QRHistoryService::instance().resetForTesting();
    SmartAccountScanScreen* page = openScan();
    const struct {
        Reply reply;
        const char* textKey;
    } cases[] = {
        {Reply::json({{"result", "not_found"}}), "smartInviteNotFound"},
        {Reply::json({{"result", "not_member"}}), "qrNotMember"},
        {Reply::json({{"success", false}, {"message", "forbidden"}}, 403), "qrNotMember"},
        {Reply::json({{"result", "rate_limited"}, {"message", "rate_limited"}}), "tooManyAttempts"},
        {Reply::text("<html>down</html>", "text/html", 502), "networkError"},
    };
    for (const char* typed : {"00009", "ACME0001-00009"}) {
        // Both forms get the same answers; the short id is completed before it is sent.
        page->codeField()->setText(QString::fromLatin1(typed));
        for (const auto& c : cases) {
            scanReply = c.reply;
            waitForTask(page->verifyTyped());
            EXPECT_EQ(page->resultWord(), QString::fromLatin1(c.textKey)) << typed;
            EXPECT_FALSE(page->parsedResult()) << typed << " " << c.textKey;
            EXPECT_FALSE(page->resultPanel()) << typed << " " << c.textKey;
            ASSERT_TRUE(page->failureCard()) << typed << " " << c.textKey;
            EXPECT_EQ(text(page->failureCard(), "text"), loc(c.textKey)) << typed;
        }
        // The typed text's scan count stays 0, so no refusal was recorded.
        EXPECT_EQ(waitForTask(QRHistoryService::instance().getScanCount(QString::fromLatin1(typed))), 0) << typed;
    }
    EXPECT_EQ(scanned.size(), 2 * std::size(cases));
    EXPECT_TRUE(waitForTask(QRHistoryService::instance().getAllGroups()).isEmpty());
    // Pending history writes are flushed so none run after the test.
    QRHistoryService::instance().flushPendingWrites();
}

// A typed URL is public content: it is never sent to the backend, and two verifications count 2
// from the local history.
TEST_F(OrgScansPagesTest, ScanPageRecordsPublicContentWithItsImage)
{
    signIn("read");
    QRHistoryService::instance().resetForTesting();
    SmartAccountScanScreen* page = openScan();
    page->codeField()->setText(QStringLiteral("https://example.org/scan-page"));
    waitForTask(page->verifyTyped());
    waitForTask(page->verifyTyped());
    ASSERT_TRUE(page->parsedResult());
    // Public content: not sent to the backend, counted from the local history.
    EXPECT_TRUE(scanned.empty());
    ASSERT_TRUE(page->scanCount());
    EXPECT_EQ(*page->scanCount(), 2);
    EXPECT_EQ(waitForTask(QRHistoryService::instance().getScanCount(QStringLiteral("https://example.org/scan-page"))),
              2);
    QRHistoryService::instance().flushPendingWrites();
}

// Each bad picture leaves the page free, with its own toast. A blank PNG drop then makes the page
// busy; a screen scan delivered meanwhile is accepted by the launcher but dropped by the page,
// which ends with no code. A delivery after that is verified and sent once.
TEST_F(OrgScansPagesTest, ScanPageDropThatFailsAndResultsWhileBusy)
{
    signIn("read");
    SmartAccountScanScreen* page = openScan();
    // Each kind of bad picture: the page is free again and says which it is, never a network error.
    for (const BadPicture& bad : writeBadPictures(data.root() + QStringLiteral("/bad"))) {
        SCOPED_TRACE(bad.kind);
        CustomSnackBar::dismissCurrent();
        waitForTask(page->dropZone()->handleDrop({QUrl::fromLocalFile(bad.path)}));
        LUMORA_WAIT_UNTIL(!page->isBusy() && !CustomSnackBar::currentToastMessage().isEmpty());
        EXPECT_EQ(CustomSnackBar::currentToastMessage(), bad.message);
    }
    EXPECT_TRUE(scanned.empty());

    // A screen-scan result delivered while an image is read is dropped.
    const QByteArray png = solidPng(QSize(64, 64), Qt::white, QImage::Format_RGB32);
    QCoro::Task<> dropping = page->handleDroppedImage({png, QStringLiteral("blank.png")});
    ASSERT_TRUE(page->isBusy());
    // deliver returns true even though the busy page drops the result.
    EXPECT_TRUE(
        ScreenScanLauncher::deliver(QStringLiteral("pro_scan"), QStringLiteral("00002"), std::nullopt, std::nullopt));
    waitForTask(std::move(dropping));
    EXPECT_TRUE(scanned.empty());
    EXPECT_FALSE(page->isBusy());
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), loc("scanNoCode"));

    // Once free, a delivered result is verified.
    EXPECT_TRUE(
        ScreenScanLauncher::deliver(QStringLiteral("pro_scan"), QStringLiteral("00002"), std::nullopt, std::nullopt));
    LUMORA_WAIT_UNTIL(page->parsedResult().has_value());
    EXPECT_EQ(scanned.size(), 1u);
}

// The newer page's registration must outlive the removal of the older page, so a delivery reaches
// the second page. Signing in with a role without the read right shows noPermission, then the page
// leaves and home is on top; the QPointer shows whether the page was deleted.
TEST_F(OrgScansPagesTest, ScanPageRegistrationAndRightsGuard)
{
    signIn("read");
    SmartAccountScanScreen* first = openScan();
    const ScreenScanLauncher::HandlerRef firstHandler = first->overlayHandler();
    SmartAccountScanScreen* second = openScan();
    // The older page goes; the newer page's registration stays.
    nav->removePage(first);
    // Once the removed page releases its registration, the test's handle is the only one left.
    LUMORA_WAIT_UNTIL(firstHandler.use_count() == 1);
    EXPECT_TRUE(
        ScreenScanLauncher::deliver(QStringLiteral("pro_scan"), QStringLiteral("00002"), std::nullopt, std::nullopt));
    LUMORA_WAIT_UNTIL(second->parsedResult().has_value());

    // A role without the read right: "noPermission", then the page closes.
    QPointer<SmartAccountScanScreen> guarded(second);
    signIn("create");
    ASSERT_TRUE(guarded);
    EXPECT_TRUE(guarded->noPermissionView()->isVisible());
    EXPECT_EQ(text(guarded->noPermissionView(), "text"), loc("noPermission"));
    LUMORA_WAIT_UNTIL(guarded.isNull() || nav->top() != guarded);
    EXPECT_EQ(nav->top(), home);
}

} // namespace lumora_test_gui_orgscans_scans_pages_test
