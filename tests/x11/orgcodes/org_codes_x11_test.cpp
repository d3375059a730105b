// The organisation's code list end to end: the program's main window on a
// real X server, the backend server in-process on a free port with a database
// file. An organisation registered from another device makes its codes with
// the program's own client calls and images; this device is a member first,
// then signs in as the owner.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "core/app_paths.h"
#include "platform/share_sheet.h"
#include "providers/smart_account_provider.h"
#include "qr/render/qr_image_service.h"
#include "screens/org/dashboard_card.h"
#include "screens/org/dashboard_grid.h"
#include "screens/org/smart_account_codes_screen.h"
#include "screens/org/smart_account_dashboard_screen.h"
#include "services/backend/pro_cache.h"
#include "services/backend/resolver_url_service.h"
#include "services/backend/smart_account_service.h"
#include "services/create/org_batch_creation.h"
#include "services/files/network_image_loader.h"
#include "support/manual_undo_clock.h"
#include "support/org_window_fixture.h"
#include "support/pdf_probe.h"
#include "support/qt_printers.h"
#include "support/share_capture.h"
#include "support/toast_watch.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"
#include "ui/overlay_host.h"
#include "ui/page_routes.h"
#include "widgets/records/qr_card_list.h"
#include "widgets/records/qr_filter_sort_sheet.h"

namespace lumora_test_x11_orgcodes_org_codes_x11_test {

namespace {

using S = SmartAccountService;

// Adds helpers that make the owner's codes through the client's own service calls and that find
// cards, overlays and entries on the codes screen. m_org and m_token stay empty until the test
// creates the organisation.
class OrgCodesX11 : public OrgWindowTest {
protected:
    void SetUp() override
    {
        OrgWindowTest::SetUp();
        // When the base SetUp skips the test, the caches are left alone here too.
        if (IsSkipped())
            return;
        // Clearing both before and after each test keeps code lists from another test out of the
        // screen's first load.
        clearCodeCaches();
    }
    void TearDown() override
    {
        clearCodeCaches();
        OrgWindowTest::TearDown();
    }

    // The owner's code, made as the creator makes one: next code, image, upload, save.
    struct Made {
        QString fullCode;
        QByteArray png;
    };
    // Keeps the creator's order. The server issues the next code, the QR picture is drawn, the
    // picture is uploaded, and only then is the code saved with the returned image URL. For
    // public_tracked the QR holds the resolver's tracked link; for any other visibility it holds
    // the bare code.
    Made makeCode(const QString& visibility, std::optional<QString> label, std::optional<qint64> limit)
    {
        Made made;
        const IssuedCode issued = waitForTask(S::generateNextCode(m_ownerDevice, m_org, m_token));
        made.fullCode = issued.fullCode;
        const QString payload = visibility == QLatin1String("public_tracked")
            ? OrgBatchCreation::trackedLink(ResolverUrlService::url(), made.fullCode)
            : made.fullCode;
        // A failed picture gives an empty array; the expectation records it without stopping, so
        // the upload still runs.
        made.png = waitForTask(QRImageService::generateQRImage(payload)).value_or(QByteArray());
        EXPECT_FALSE(made.png.isEmpty());
        const QString shortId = OrgBatchCreation::shortId(made.fullCode);
        const QString url =
            waitForTask(S::uploadImage(issued, OrgBatchCreation::imageFileName(shortId), made.png, m_org));
        CodeSave save;
        save.code = made.fullCode;
        save.data = ordered_json{{"url", "https://example.org/menu"}};
        save.dataType = QStringLiteral("url");
        save.deviceCode = m_ownerDevice;
        save.imageUrl = url;
        save.label = std::move(label);
        save.maxTotalScans = limit;
        save.orgCode = m_org;
        save.sessionToken = m_token;
        save.visibility = visibility;
        waitForTask(S::saveImageCode(std::move(save)));
        return made;
    }

    // Lists the codes through the owner's session and sorts their full codes, so comparisons with
    // a list literal do not depend on server order. A failed call records a failure and yields an
    // empty list.
    QStringList backendCodes()
    {
        QStringList out;
        const std::optional<QList<OrgCodeModel>> codes = waitForTask(S::listOrgCodes(m_ownerDevice, m_org, m_token));
        EXPECT_TRUE(codes.has_value());
        for (const OrgCodeModel& c : codes.value_or(QList<OrgCodeModel>{}))
            out << c.fullCode;
        out.sort();
        return out;
    }

    // The shown overlay whose content has this name, or null.
    static QWidget* overlayNamed(QWidget* page, const QString& name)
    {
        for (QWidget* w : OverlayHost::of(page)->contents())
            if (w->objectName() == name)
                return w;
        return nullptr;
    }
    // Waits for the confirmation overlay, which shows up after the triggering call, then clicks
    // its confirm button.
    static void pressConfirm(QWidget* page)
    {
        QWidget* dialog = nullptr;
        LUMORA_WAIT_UNTIL((dialog = overlayNamed(page, QStringLiteral("confirmDialog"))) != nullptr);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("confirmButton")), Qt::LeftButton);
    }

    // Gives -1 when no card has the key; callers pass the result straight on to the list.
    static int rowOf(SmartAccountCodesScreen* screen, const QString& key)
    {
        for (int i = 0; i < screen->list()->count(); ++i)
            if (screen->list()->card(i).key == key)
                return i;
        return -1;
    }
    // Null when the screen has no entry for the code.
    static const OrgCodeModel* entryOf(SmartAccountCodesScreen* screen, const QString& fullCode)
    {
        const int i = screen->indexOfCode(fullCode);
        return i < 0 ? nullptr : &screen->entries().at(i).item;
    }

    // Differs from the device running the program, whose own code comes from getDeviceCode and
    // becomes the member.
    QString m_ownerDevice = QStringLiteral("dev-owner-elsewhere-0001");
    QString m_org;
    std::optional<QString> m_token;
};

} // namespace

TEST_P(OrgCodesX11, AMemberAndTheOwnerWorkTheOrganisationsCodes)
{
    // The welcome gift, raised by the server's own command line.
    ASSERT_NO_FATAL_FAILURE(runServerCommand(
        {QStringLiteral("--set-setting"), QStringLiteral("welcome_gift"), QStringLiteral(R"({"qr":20,"scans":200})")}));

    const AuthResult created = waitForTask(S::createOrg(m_ownerDevice, QStringLiteral("Owner PC"),
                                                        QStringLiteral("Acme Codes"), QStringLiteral("pass-1234")));
    ASSERT_TRUE(created.orgCode && created.sessionToken) << created.step.toStdString();
    m_org = *created.orgCode;
    m_token = created.sessionToken;
    // Must run before makeCode, which builds tracked links from the resolver URL.
    waitForTask(ResolverUrlService::init());

    // Five codes: tracked with a limit of 5, private and labelled, a limited public one that will
    // be expired, and two unlimited ones. A is used for the member's deletion check, and B
    // survives until delete-all.
    const Made tracked = makeCode(QStringLiteral("public_tracked"), std::nullopt, 5);
    const Made privateCode = makeCode(QStringLiteral("private_org"), QStringLiteral("Staff door"), std::nullopt);
    const Made old = makeCode(QStringLiteral("public_direct"), QStringLiteral("Old offer"), 10);
    const Made unlimitedA = makeCode(QStringLiteral("public_direct"), QStringLiteral("Open A"), std::nullopt);
    const Made unlimitedB = makeCode(QStringLiteral("public_direct"), QStringLiteral("Open B"), std::nullopt);
    CodeUpdate past;
    past.deviceCode = m_ownerDevice;
    past.fullCode = old.fullCode;
    past.orgCode = m_org;
    past.sessionToken = m_token;
    // An expiry a day in the past lets the server's sweep mark it expired and return its unused
    // scans.
    past.expiry = QDateTime::currentDateTimeUtc().addDays(-1);
    ASSERT_EQ(waitForTask(S::updateCode(past)).error, std::nullopt);

    const QString device = waitForTask(S::getDeviceCode());
    // This device joins as a read member, so the session check below signs it in without admin
    // rights.
    ASSERT_TRUE(
        waitForTask(S::addMember(m_ownerDevice, QStringLiteral("Desk"), m_org, QStringLiteral("read"), m_token, device))
            .success);
    // The tracked link opened twice by a browser.
    const QString link = OrgBatchCreation::trackedLink(ResolverUrlService::url(), tracked.fullCode);
    // Each open goes through the resolver as a scan of the tracked code, before its card's count
    // is checked.
    for (int i = 0; i < 2; ++i)
        EXPECT_LT(getUrl(link).status, 400);

    // The limit of 10 is held by the code until it expires.
    const qint64 scansBefore = waitForTask(S::getWalletBalance(m_ownerDevice, m_org, m_token)).value().scanBalance;
    // The balance is read before the program's screens load, because the member's list runs the
    // sweep that adds back the expired code's 10 scans.
    showApp();
    // Undo delays elapse only through advance: 4000 ms commits a pending deletion below, while
    // 1500 ms leaves one pending.
    ManualUndoClock clock;

    // ---- The member ----
    waitForTask(app->session()->checkDeviceAccounts());
    ASSERT_EQ(app->session()->step(), AccountAuthStep::loggedIn);
    ASSERT_FALSE(app->session()->isAdminSession());
    SmartAccountCodesScreen* screen = openCodeListFromDashboard();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->isAdmin());
    EXPECT_FALSE(screen->deleteAllButton()->isVisibleTo(screen));
    // A member's cards show no pause or resume control.
    for (int i = 0; i < screen->list()->count(); ++i)
        EXPECT_FALSE(screen->list()->card(i).onStatus) << i;
    // A code the owner made is not a member's to delete: its card offers no
    // deletion, and the server would refuse one.
    EXPECT_FALSE(screen->list()->offers(rowOf(screen, unlimitedA.fullCode), QRCardList::Action::remove));
    // Triggered anyway. Once the delay has passed, the entry and the server's code are both still
    // there, so no deletion was sent.
    screen->list()->trigger(rowOf(screen, unlimitedA.fullCode), QRCardList::Action::remove);
    clock.advance(4000);
    EXPECT_NE(entryOf(screen, unlimitedA.fullCode), nullptr);
    EXPECT_FALSE(waitForTask(S::deleteCode(device, unlimitedA.fullCode, m_org, std::nullopt)).success);
    EXPECT_TRUE(backendCodes().contains(unlimitedA.fullCode));
    // The owner's session deletes it.
    ASSERT_TRUE(waitForTask(S::deleteCode(m_ownerDevice, unlimitedA.fullCode, m_org, m_token)).success);
    // Back at the root, so openCodeListFromDashboard starts from the same place for the owner.
    app->navigator()->popToRoot();

    // ---- The owner ----
    app->session()->logout();
    ProCache::clear();
    waitForTask(app->session()->loginAsAdmin(m_org, QStringLiteral("pass-1234")));
    ASSERT_TRUE(app->session()->isAdminSession());
    screen = openCodeListFromDashboard();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isAdmin());
    EXPECT_TRUE(screen->deleteAllButton()->isVisibleTo(screen));
    ASSERT_NE(entryOf(screen, tracked.fullCode), nullptr);
    EXPECT_EQ(screen->list()->card(rowOf(screen, tracked.fullCode)).countText, QStringLiteral("5 / 3"));
    // The sweep (the member's list ran it first) expired the old code, and its unused scans came back.
    const auto statusOf = [&](const QString& fullCode) {
        const OrgCodeModel* entry = entryOf(screen, fullCode);
        return entry ? entry->status : QString();
    };
    // Waits, since the sweep's result can reach the screen after it opens.
    LUMORA_WAIT_EQ(statusOf(old.fullCode), QStringLiteral("expired"));
    LUMORA_WAIT_EQ(waitForTask(S::getWalletBalance(m_ownerDevice, m_org, m_token)).value().scanBalance,
                   scansBefore + 10);

    // Pause and resume from the card's control.
    QRCardList* list = screen->list();
    const int trackedRow = rowOf(screen, tracked.fullCode);
    list->scrollTo(list->model()->index(trackedRow, 0)); // in sight whatever the window's height
    QCoreApplication::processEvents();
    // The control's rectangle takes the layout direction, so the click lands on it in
    // right-to-left layouts as well.
    const QRectF control = list->look().statusArea(list->cardRect(trackedRow), trackedRow, list->layoutDirection());
    ToastWatch toasts;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, control.center().toPoint());
    LUMORA_WAIT_EQ(toasts.message(), loc("qrPaused"));
    LUMORA_WAIT_EQ(statusOf(tracked.fullCode), QStringLiteral("paused"));
    toasts.restart();
    // Resumes through the screen's call rather than a click, turning the paused code back on.
    waitForTask(screen->toggleStatus(tracked.fullCode));
    EXPECT_EQ(toasts.message(), loc("qrResumed"));

    // The downloaded file is the picture that was uploaded.
    QDir().mkpath(AppPaths::downloadsDir());
    // Listed first, so the one file the download adds can be found even when Downloads already
    // holds files.
    const QStringList before = QDir(AppPaths::downloadsDir()).entryList(QDir::Files);
    toasts.restart();
    waitForTask(screen->downloadImage(tracked.fullCode));
    EXPECT_EQ(toasts.message(), loc("imageSaved"));
    QStringList added = QDir(AppPaths::downloadsDir()).entryList(QDir::Files);
    for (const QString& f : before)
        added.removeAll(f);
    ASSERT_EQ(added.size(), 1);
    // Compares decoded images rather than raw bytes.
    EXPECT_EQ(QImage(QDir(AppPaths::downloadsDir()).filePath(added[0])), QImage::fromData(tracked.png));

    // The all-codes report of the filtered list through "Save as…", into the test's own folder.
    const ShareCapture shares;
    // Only the label "Staff door" matches the search, so the report holds it and leaves out "Open
    // B".
    screen->setSearchText(QStringLiteral("staff"));
    toasts.restart();
    waitForTask(screen->exportAllPDF());
    ASSERT_TRUE(shares.finished(1));
    EXPECT_EQ(toasts.message(), loc("pdfGenerated"));
    // The offered name is built from the organisation code and today's date as yyyyMMdd.
    EXPECT_EQ(shares.offeredName(0),
              QStringLiteral("account_%1_%2.pdf").arg(m_org, QDate::currentDate().toString("yyyyMMdd")));
    const QString text = pdf_probe::text(shares.path(0));
    EXPECT_TRUE(text.contains(QStringLiteral("Staff door")));
    EXPECT_FALSE(text.contains(QStringLiteral("Open B")));
    // Cleared so later row lookups see every code again.
    screen->setSearchText(QString());

    // A deletion that commits.
    list->trigger(rowOf(screen, privateCode.fullCode), QRCardList::Action::remove);
    clock.advance(4000);
    LUMORA_WAIT_UNTIL(!backendCodes().contains(privateCode.fullCode));
    // One sent on leaving within the delay.
    list->trigger(rowOf(screen, tracked.fullCode), QRCardList::Action::remove);
    // Still within the delay; leaving the screen sends the pending deletion at once.
    clock.advance(1500);
    app->navigator()->pop();
    LUMORA_WAIT_UNTIL(!backendCodes().contains(tracked.fullCode));
    app->navigator()->popToRoot();

    // Delete-all, undone, then committed.
    screen = openCodeListFromDashboard();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(entryOf(screen, tracked.fullCode));
    screen->deleteAll();
    pressConfirm(screen);
    LUMORA_WAIT_UNTIL(screen->isDeleteAllPending());
    QWidget* bar = nullptr;
    LUMORA_WAIT_UNTIL((bar = overlayNamed(screen, QStringLiteral("undoBar"))) != nullptr);
    QTest::mouseClick(bar->findChild<QPushButton*>(QStringLiteral("undoAction")), Qt::LeftButton);
    // Only old and unlimitedB remain after the earlier deletions, and undo leaves both on the
    // server.
    EXPECT_EQ(backendCodes(), (QStringList{old.fullCode, unlimitedB.fullCode}));
    EXPECT_FALSE(screen->isDeleteAllPending());
    screen->deleteAll();
    pressConfirm(screen);
    LUMORA_WAIT_UNTIL(screen->isDeleteAllPending());
    // Past the delay, the confirmed delete-all commits and empties the server's list.
    clock.advance(4000);
    LUMORA_WAIT_UNTIL(backendCodes().isEmpty());
    EXPECT_EQ(screen->body(), SmartAccountCodesScreen::Body::empty);
}

// Runs only against the SQLite database, with dbKindName naming the instance.
INSTANTIATE_TEST_SUITE_P(Drivers, OrgCodesX11, ::testing::Values(DbKind::Sqlite), dbKindName);

} // namespace lumora_test_x11_orgcodes_org_codes_x11_test
