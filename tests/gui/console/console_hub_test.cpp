// The console hub offscreen: screen cache on opening, rights, section cards,
// the requests tab argument, overtaken loads, failed loads, the reply message
// mapping, sections read again when they open, the balance button's place
// and the rights the settings section and the account details take.
#include "console_fixture.h"
#include "screens/console/admin_ads_tab.h"
#include "screens/console/admin_templates_tab.h"
#include "screens/console/dev_account_details_screen.h"
#include "screens/console/dev_general_settings_tab.h"
#include "screens/console/qr_request_scanner_screen.h"
#include "support/label_ink.h"
#include "ui/code_text.h"
#include "ui/overlay_host.h"
#include "widgets/reader/screen_scan_launcher.h"

namespace lumora_test_gui_console_console_hub_test {

namespace {

class ConsoleHub : public ConsoleHubFixture { };

TEST_F(ConsoleHub, OpensOnTheHubWithItsCardsAndLoadsBothLists)
{
    // Opening with tab 0 shows the hub itself with no section chosen, and the two lists and the
    // rights each load once.
    signInDeveloper();
    DeveloperScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->section(), DeveloperScreen::DevSection::none);
    EXPECT_TRUE(named(screen, QStringLiteral("consoleSection_accounts")));
    EXPECT_TRUE(named(screen, QStringLiteral("consoleSection_requests")));
    // count matches the call name exactly: an empty search and the pending filter are the first
    // loads' arguments.
    EXPECT_EQ(count("list_accounts:"), 1);
    EXPECT_EQ(count("list_requests:pending"), 1);
    EXPECT_EQ(count("get_my_permissions"), 1);
    // Every call carries the session's identity.
    for (const ordered_json& b : bodies) {
        EXPECT_EQ(b.value("org_code", ""), "OPS00001");
        EXPECT_EQ(b.value("session_token", ""), "ops-token");
    }
    // A card shows its section under the same bar; back returns to the hub.
    qobject_cast<QPushButton*>(named(screen, QStringLiteral("consoleSection_accounts")))->click();
    EXPECT_EQ(screen->section(), DeveloperScreen::DevSection::accounts);
    EXPECT_EQ(screen->findChild<ScreenTitleBar*>()->titleLabel()->text(), loc("allAccounts"));
    // The screen handles back itself: the call reports it taken, the section closes to none and
    // the same screen stays on top.
    EXPECT_TRUE(nav->offerBackToTop());
    EXPECT_EQ(screen->section(), DeveloperScreen::DevSection::none);
    EXPECT_EQ(nav->top(), screen);
}

TEST_F(ConsoleHub, ScreenCacheOnOpeningFreshAndStale)
{
    signInDeveloper();
    QDateTime now = QDateTime::currentDateTime();
    // The clock lambda reads now by reference, so moving now ages the cached lists without any
    // waiting.
    ProCache::setClockForTesting([&] { return now; });
    DeveloperScreen* first = openLoaded();
    ASSERT_TRUE(first);
    // Removing the first screen leaves its cached lists for the next opening.
    nav->removePage(first);
    asked.clear();

    struct Case {
        const char* label;
        int secondsLater;
        bool reloads;
    };
    // Sixty seconds later the cache still counts as fresh and two hundred seconds later as stale,
    // so its limit lies between the two.
    for (const Case& c : {Case{"fresh", 60, false}, Case{"stale", 200, true}}) {
        SCOPED_TRACE(c.label);
        now = now.addSecs(c.secondsLater);
        asked.clear();
        DeveloperScreen* screen = open();
        ASSERT_TRUE(screen);
        // The cached lists show at once, without a progress indicator.
        EXPECT_FALSE(screen->accountsLoading());
        EXPECT_FALSE(screen->requestsLoading());
        EXPECT_EQ(screen->accounts().size(), 3);
        // The rights are read on every opening, fresh cache or not; only the lists depend on the
        // cache's age.
        LUMORA_WAIT_EQ(rightsSettled->count(), 1);
        if (c.reloads) {
            LUMORA_WAIT_EQ(accountsSettled->count(), 1);
            LUMORA_WAIT_EQ(requestsSettled->count(), 1);
        }
        EXPECT_EQ(count("list_accounts:"), c.reloads ? 1 : 0);
        EXPECT_EQ(count("list_requests:pending"), c.reloads ? 1 : 0);
        nav->removePage(screen);
        // The clock goes back to real time between cases, so the stale case lands about two
        // hundred seconds after the first opening wrote the cache.
        now = QDateTime::currentDateTime();
        ProCache::setClockForTesting([&] { return now; });
    }
}

TEST_F(ConsoleHub, SearchAndOtherFiltersNeverReplaceTheCachedEntry)
{
    signInDeveloper();
    // A search and a status filter change what the screen shows but not what the cache keeps.
    DeveloperScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    // "acm" matches only ACME0001, by name and by code, so one account shows.
    screen->searchField()->setText(QStringLiteral("acm"));
    waitForTask(screen->loadAccounts());
    EXPECT_EQ(screen->accounts().size(), 1);
    screen->changeFilter(QStringLiteral("fulfilled"));
    // Two settled loads: the first opening and the fulfilled filter, which no fixture request
    // matches.
    LUMORA_WAIT_EQ(requestsSettled->count(), 2);
    EXPECT_TRUE(screen->requests().isEmpty());
    // The cache still holds the unfiltered three accounts and two pending requests.
    EXPECT_EQ(ProCache::get<QList<DevAccountModel>>(QStringLiteral("dev_accounts"))->size(), 3);
    EXPECT_EQ(ProCache::get<QList<PurchaseRequestModel>>(QStringLiteral("dev_requests"))->size(), 2);
}

TEST_F(ConsoleHub, RightsComeOnlyFromASuccessfulReply)
{
    // Rights come from the reply only when success is true; a refusal grants nothing even with
    // is_admin and a permission set.
    signInDeveloper();
    struct Case {
        const char* label;
        ordered_json reply;
        bool balance, remove, contact;
    };
    // is_admin grants all three rights; without it each permission grants its own: balance the
    // balance right, delete the remove right, contact the contact right.
    const Case cases[] = {
        {"no is_admin: permissions alone", {{"success", true}, {"permissions", {"balance"}}}, true, false, false},
        {"is_admin", {{"success", true}, {"is_admin", true}}, true, true, true},
        {"refused", {{"success", false}, {"is_admin", true}, {"permissions", {"delete"}}}, false, false, false},
        {"delete and contact",
         {{"success", true}, {"is_admin", false}, {"permissions", {"delete", "contact"}}},
         false,
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ProCache::clear(); // each opening loads
        rights = c.reply;
        DeveloperScreen* screen = openLoaded();
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->canBalance(), c.balance);
        EXPECT_EQ(screen->canDelete(), c.remove);
        EXPECT_EQ(screen->canContact(), c.contact);
        // The balance button shows in the accounts section only with its right.
        screen->showSection(DeveloperScreen::DevSection::accounts);
        EXPECT_EQ(!named(screen, QStringLiteral("balanceFab"))->isHidden(), c.balance);
        // Removing the page before the next case lets the next openLoaded find its new screen on
        // top.
        nav->removePage(screen);
    }
}

TEST_F(ConsoleHub, TabOneOpensTheRequests)
{
    signInDeveloper();
    // Tab 1 in the route opens straight into requests, and the list shows both pending fixture
    // requests in their order.
    DeveloperScreen* screen = openLoaded(1);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->section(), DeveloperScreen::DevSection::requests);
    EXPECT_EQ(requestIds(screen->findChild<DevRequestsTab*>()), (QStringList{"r1", "r2"}));
}

TEST_F(ConsoleHub, LateReplyOfAnOlderSearchIsDropped)
{
    signInDeveloper();
    DeveloperScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    // The reply to the search "a" is held, and the next search starts only once the server has
    // that call, so the two loads overlap.
    holds.insert("list_accounts:a");
    screen->searchField()->setText(QStringLiteral("a"));
    screen->loadAccounts();
    ASSERT_TRUE(server.waitForRequests(server.requestCount() + 1));
    screen->searchField()->setText(QStringLiteral("beta"));
    // The beta search finishes first and shows one account.
    waitForTask(screen->loadAccounts());
    EXPECT_EQ(screen->accounts().size(), 1);
    const int settledBefore = accountsSettled->count();
    // Releasing the held reply lets one reply go and settles one more load, yet the list still
    // shows only BETA0002: the older answer is not shown.
    EXPECT_EQ(server.release(QStringLiteral("list_accounts:a")), 1);
    LUMORA_WAIT_EQ(accountsSettled->count(), settledBefore + 1);
    ASSERT_EQ(screen->accounts().size(), 1);
    EXPECT_EQ(screen->accounts().first().code, QStringLiteral("BETA0002"));
}

TEST_F(ConsoleHub, LateReplyOfAnOlderFilterIsDropped)
{
    signInDeveloper();
    // r9 is the only rejected request, so the rejected filter lists one row.
    requests.push_back(request("r9", "ACME0001", "rejected"));
    DeveloperScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    holds.insert("list_requests:fulfilled");
    screen->changeFilter(QStringLiteral("fulfilled"));
    ASSERT_TRUE(server.waitForRequests(server.requestCount() + 1));
    screen->changeFilter(QStringLiteral("rejected"));
    // Two settled: the first opening and the rejected filter, while the held fulfilled load is
    // still out.
    LUMORA_WAIT_EQ(requestsSettled->count(), 2);
    server.release(QStringLiteral("list_requests:fulfilled"));
    // The held fulfilled reply still settles a third time, yet the list keeps the rejected result,
    // r9.
    LUMORA_WAIT_EQ(requestsSettled->count(), 3);
    ASSERT_EQ(screen->requests().size(), 1);
    EXPECT_EQ(screen->requests().first().id, QStringLiteral("r9"));
}

TEST_F(ConsoleHub, FailedLoadsShowTheFailureWithRetryAndWriteNoCache)
{
    signInDeveloper();
    // Both first loads are named as failing, so openLoaded still settles, but on error replies.
    failing = {"list_accounts:", "list_requests:pending"};
    DeveloperScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    // A failed load leaves no cache entry for either list.
    EXPECT_FALSE(ProCache::get<QList<DevAccountModel>>(QStringLiteral("dev_accounts")));
    EXPECT_FALSE(ProCache::get<QList<PurchaseRequestModel>>(QStringLiteral("dev_requests")));

    // accountsTab waits for the read its opening starts, and that read fails as well.
    DevAccountsTab* accountsView = accountsTab(screen);
    auto* failedAccounts = named<EmptyStateWidget>(accountsView, QStringLiteral("devAccountsFailed"));
    ASSERT_TRUE(failedAccounts);
    EXPECT_TRUE(failedAccounts->isVisible());
    EXPECT_EQ(failedAccounts->titleLabel()->text(), loc("loadFailedNetwork"));
    // The failure state and the empty state are separate widgets, and only the failure one shows.
    EXPECT_FALSE(named(accountsView, QStringLiteral("devAccountsEmpty"))->isVisible());

    // Try again loads; success replaces the failure and fills the cache.
    failing.clear();
    // The count is taken before the click so the wait sees only the retry's load.
    int settled = accountsSettled->count();
    failedAccounts->retryButton()->click();
    LUMORA_WAIT_EQ(accountsSettled->count(), settled + 1);
    EXPECT_EQ(accountsView->cards().size(), 3);
    EXPECT_EQ(ProCache::get<QList<DevAccountModel>>(QStringLiteral("dev_accounts"))->size(), 3);

    // Only the request list fails now; requestsTab waits for its opening read because the default
    // rights include balance.
    failing = {"list_requests:pending"};
    DevRequestsTab* requestsView = requestsTab(screen);
    auto* failedRequests = named<EmptyStateWidget>(requestsView, QStringLiteral("devRequestsFailed"));
    ASSERT_TRUE(failedRequests);
    EXPECT_TRUE(failedRequests->isVisible());
    failing.clear();
    settled = requestsSettled->count();
    failedRequests->retryButton()->click();
    LUMORA_WAIT_EQ(requestsSettled->count(), settled + 1);
    EXPECT_EQ(requestIds(requestsView), (QStringList{"r1", "r2"}));
}

TEST_F(ConsoleHub, ReplyMessagesMapToTheirTexts)
{
    // A missing, empty or null message falls back to the network error text, known codes map to
    // their own texts, and an unknown code is shown as it stands.
    const struct {
        ordered_json reply;
        QString shown;
    } cases[] = {
        {{{"success", false}, {"message", "no_internet"}}, loc("noInternetConnection")},
        {{{"success", false}}, loc("networkError")},
        {{{"success", false}, {"message", ""}}, loc("networkError")},
        {{{"success", false}, {"message", nullptr}}, loc("networkError")},
        {{{"success", false}, {"message", "request_not_pending"}}, loc("consoleErrRequestNotPending")},
        {{{"success", false}, {"message", "insufficient_balance"}}, loc("consoleErrInsufficientBalance")},
        {{{"success", false}, {"message", "a_code_of_tomorrow"}}, QStringLiteral("a_code_of_tomorrow")},
    };
    // errMsg is static and needs no session or screen, only the reply.
    for (const auto& c : cases)
        EXPECT_EQ(DeveloperScreen::errMsg(c.reply), c.shown) << c.reply.dump();
}

TEST_F(ConsoleHub, SortSheetTogglesTheOrderShown)
{
    signInDeveloper();
    DeveloperScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    DevAccountsTab* tab = accountsTab(screen);
    // The cards start in the backend's order of the fixture accounts.
    EXPECT_EQ(cardCodes(tab), (QStringList{"OPS00001", "ACME0001", "BETA0002"}));
    screen->showSortSheet();
    QWidget* sheet = overlay(QStringLiteral("devSortSheet"));
    ASSERT_TRUE(sheet);
    // The row is found by the sort field's numeric value in its object name.
    auto* qrRow = named<QToolButton>(sheet, QStringLiteral("devSortRow_%1").arg(int(DevSortField::qrBalance)));
    ASSERT_TRUE(qrRow);
    EXPECT_TRUE(qrRow->text().startsWith(loc("sortQrHigh")));
    // The first click sorts high to low and the second reverses it; in both orders OPS00001 stays
    // first and only the other two swap.
    qrRow->click();
    EXPECT_EQ(cardCodes(tab), (QStringList{"OPS00001", "ACME0001", "BETA0002"})); // high to low
    EXPECT_TRUE(qrRow->text().startsWith(loc("sortQrHigh")));
    qrRow->click();
    EXPECT_EQ(cardCodes(tab), (QStringList{"OPS00001", "BETA0002", "ACME0001"})); // low to high
    EXPECT_TRUE(qrRow->text().startsWith(loc("sortQrLow")));
    EXPECT_TRUE(host->isShown(sheet)); // the sheet stays open
    // The stored list keeps the backend's order.
    EXPECT_EQ(screen->accounts().at(1).code, QStringLiteral("ACME0001"));
}

TEST_F(ConsoleHub, ScannedBalanceRequestFindsItsAccountByCodeWhenASearchHidesIt)
{
    signInDeveloper();
    DeveloperScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    // With a search for beta showing only BETA0002, a scanned request for ACME0001 must find an
    // account outside the shown list.
    screen->searchField()->setText(QStringLiteral("beta"));
    waitForTask(screen->loadAccounts());
    ASSERT_EQ(screen->accounts().size(), 1);

    screen->addBalanceFromRequest(QStringLiteral("ACME0001"), 5, 0, QStringLiteral("Paula — lunch"));
    QWidget* sheet = overlay(QStringLiteral("devBalanceSheet"));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(screen->section(), DeveloperScreen::DevSection::accounts);
    // The account is looked up by one list_accounts call whose search is the code itself.
    EXPECT_EQ(count("list_accounts:ACME0001"), 1);
    // The account's code in the code face, its name as it stands.
    EXPECT_TRUE(named<QLabel>(sheet, QStringLiteral("devBalanceTarget"))
                    ->text()
                    .contains(QStringLiteral("font-family:'%1'\">(ACME0001)").arg(CodeText::family())));
    // Amounts are prefilled from the request: 5 QR shows, and a zero scan amount leaves its field
    // empty.
    EXPECT_EQ(named<UnifiedQRTextField>(sheet, QStringLiteral("devQrAmount"))->text(), QStringLiteral("5"));
    EXPECT_EQ(named<UnifiedQRTextField>(sheet, QStringLiteral("devScanAmount"))->text(), QString());
    EXPECT_EQ(named<UnifiedQRTextField>(sheet, QStringLiteral("devBalanceNotes"))->text(),
              QStringLiteral("Paula — lunch"));
    // The request kind is preselected for a sheet opened from a request.
    EXPECT_TRUE(named<QToolButton>(sheet, QStringLiteral("devKindRequest"))->isChecked());
    host->close(sheet);
    LUMORA_WAIT_UNTIL(overlaysNamed(QStringLiteral("devBalanceSheet")).isEmpty());

    // An account the backend does not know either.
    screen->addBalanceFromRequest(QStringLiteral("NOPE0000"), 5, 0, QString());
    // A code that no account matches shows the not-found toast and opens no sheet.
    LUMORA_WAIT_EQ(toast(), loc("qrRequestNotFound"));
    EXPECT_TRUE(overlaysNamed(QStringLiteral("devBalanceSheet")).isEmpty());

    // Without the balance right nothing happens.
    nav->removePage(screen);
    ProCache::clear();
    // Contact alone lacks the balance right.
    rights = {{"success", true}, {"permissions", {"contact"}}};
    screen = openLoaded();
    ASSERT_TRUE(screen);
    asked.clear();
    // With that, the call neither changes section nor sends anything, as the empty asked list
    // shows once it completes.
    waitForTask(screen->addBalanceFromRequest(QStringLiteral("ACME0001"), 5, 0, QString()));
    EXPECT_EQ(screen->section(), DeveloperScreen::DevSection::none);
    EXPECT_TRUE(asked.empty());
}

TEST_F(ConsoleHub, BalanceButtonStaysAtTheWindowsEndCornerThroughResizes)
{
    signInDeveloper();
    DeveloperScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    // The button is checked in the accounts section at three sizes, set on the root window one
    // after another.
    screen->showSection(DeveloperScreen::DevSection::accounts);
    QWidget* fab = named(screen, QStringLiteral("balanceFab"));
    ASSERT_TRUE(fab && fab->isVisible());
    for (const QSize size : {QSize(1300, 950), QSize(640, 480), QSize(1000, 720)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        // The page area lies below the message band.
        LUMORA_WAIT_EQ(screen->size(), size - QSize(0, OverlayHost::kBandHeight));
        EXPECT_TRUE(screen->rect().contains(fab->geometry())) << fab->geometry().x() << "," << fab->geometry().y();
        // The right and bottom edges keep the same 21-pixel inset at every size, so the button
        // follows the corner instead of keeping a fixed position.
        EXPECT_EQ(fab->geometry().right(), screen->width() - 21);
        EXPECT_EQ(fab->geometry().bottom(), screen->height() - 21);
    }
}

// Reads of the page behind a section, counted at the scripted server.
int consoleHubReads(const TestHttpServer& server, const QString& path, const std::string& action)
{
    int n = 0;
    for (const TestHttpServer::Request& r : server.requestsTo(path))
        n += action.empty() || r.json().value("action", "") == action ? 1 : 0;
    return n;
}

TEST_F(ConsoleHub, EachSectionReadsAgainWhenItOpensAndAfterItsChanges)
{
    signInDeveloper();
    // The ads, templates and settings pages read from their own routes, each answered with an
    // empty list.
    server.route(QStringLiteral("/functions/v1/admin_ads"),
                 Reply::json({{"success", true}, {"ads", ordered_json::array()}}));
    server.route(QStringLiteral("/functions/v1/admin_templates"),
                 Reply::json({{"success", true}, {"templates", ordered_json::array()}}));
    server.route(QStringLiteral("/rest/v1/app_settings"), Reply::json(ordered_json::array()));
    DeveloperScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    using Section = DeveloperScreen::DevSection;
    // Each row counts one section's reads its own way: the console's list calls by name, the other
    // pages by requests to their routes.
    const struct {
        Section section;
        const char* label;
        std::function<int()> reads;
    } rows[] = {
        {Section::accounts, "accounts", [&] { return count("list_accounts:"); }},
        {Section::requests, "requests", [&] { return count("list_requests:pending"); }},
        {Section::ads, "ads",
         [&] { return consoleHubReads(server, QStringLiteral("/functions/v1/admin_ads"), "list"); }},
        {Section::templates, "templates",
         [&] { return consoleHubReads(server, QStringLiteral("/functions/v1/admin_templates"), "list"); }},
        // Two settings, two reads.
        {Section::settings, "settings",
         [&] { return consoleHubReads(server, QStringLiteral("/rest/v1/app_settings"), "") / 2; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // Counts are taken relative to before, since the accounts and requests already read once
        // at opening.
        const int before = row.reads();
        screen->showSection(row.section);
        LUMORA_WAIT_EQ(row.reads(), before + 1);
        // The hub and back: the section reads again.
        screen->showSection(Section::none);
        screen->showSection(row.section);
        LUMORA_WAIT_EQ(row.reads(), before + 2);
        // The bar's refresh, where the section has no refresh of its own.
        if (auto* refresh = named<QToolButton>(screen, QStringLiteral("devRefreshButton")); !refresh->isHidden()) {
            refresh->click();
            LUMORA_WAIT_EQ(row.reads(), before + 3);
        }
        // Back to the hub, so the next row's section opens fresh and reads.
        screen->showSection(Section::none);
    }

    // After a change: a fulfilled request moves money, so the requests and the accounts read again.
    screen->showSection(Section::requests);
    LUMORA_WAIT_UNTIL(!screen->requestsLoading());
    const int accountReads = count("list_accounts:");
    const int requestReads = count("list_requests:pending");
    // r1 is taken out of the scripted list up front, so the pending list read again holds r2
    // alone.
    requests = ordered_json::array({request("r2", "BETA0002")}); // r1 is fulfilled on the backend
    // fulfill gets the first shown request, r1, and the write is answered with the default bare
    // success.
    screen->fulfill(screen->requests().first());
    LUMORA_WAIT_EQ(toast(), loc("requestFulfilled"));
    // A fulfilled request reads both the pending requests and the accounts again, one call each.
    LUMORA_WAIT_EQ(count("list_requests:pending"), requestReads + 1);
    LUMORA_WAIT_EQ(count("list_accounts:"), accountReads + 1);
    LUMORA_WAIT_EQ(requestIds(screen->findChild<DevRequestsTab*>()), QStringList{"r2"});
}

TEST_F(ConsoleHub, SettingsFollowTheRightsInPlaceAndKeepTypedGifts)
{
    signInDeveloper();
    server.route(QStringLiteral("/rest/v1/app_settings"),
                 Reply::json(ordered_json::array({{{"value", R"({"qr":2,"scans":20})"}}})));
    // With get_my_permissions held, the screen opens with its rights still unknown.
    holds.insert("get_my_permissions");
    DeveloperScreen* screen = open();
    ASSERT_TRUE(screen);
    // Clearing holds affects only later calls; the reply already held still waits for its release.
    LUMORA_WAIT_EQ(count("get_my_permissions"), 1);
    holds.clear();
    screen->showSection(DeveloperScreen::DevSection::settings);
    auto* tab = screen->findChild<DevGeneralSettingsTab*>();
    ASSERT_TRUE(tab);
    // No right is held until the reply: neither the gift nor the contact card.
    EXPECT_EQ(tab->cards().size(), 1);
    server.release(QStringLiteral("get_my_permissions"));
    LUMORA_WAIT_EQ(rightsSettled->count(), 1);
    EXPECT_EQ(screen->findChild<DevGeneralSettingsTab*>(), tab); // the same page, not a new one
    // The card count goes from one before the rights to three after them.
    EXPECT_EQ(tab->cards().size(), 3);
    // The gift read settles after the rights, and its scans value, 20, comes from the settings
    // reply.
    LUMORA_WAIT_EQ(tab->giftRead(), DevGeneralSettingsTab::ReadState::done);
    EXPECT_EQ(tab->giftScansField()->text(), QStringLiteral("20"));

    // A typed value survives the section's reload; the untouched field follows the backend.
    tab->giftQrField()->lineEdit()->selectAll();
    // Selecting all and then typing replaces the QR value with 7.
    QTest::keyClicks(tab->giftQrField()->lineEdit(), QStringLiteral("7"));
    server.route(QStringLiteral("/rest/v1/app_settings"),
                 Reply::json(ordered_json::array({{{"value", R"({"qr":3,"scans":30})"}}})));
    const int reads = int(server.requestsTo(QStringLiteral("/rest/v1/app_settings")).size());
    screen->showSection(DeveloperScreen::DevSection::none);
    screen->showSection(DeveloperScreen::DevSection::settings);
    LUMORA_WAIT_EQ(tab->giftScansField()->text(), QStringLiteral("30"));
    // Opening again reads the settings route twice more; the scans field takes 30 while the typed
    // QR stays 7 instead of 3.
    EXPECT_EQ(int(server.requestsTo(QStringLiteral("/rest/v1/app_settings")).size()), reads + 2);
    EXPECT_EQ(tab->giftQrField()->text(), QStringLiteral("7"));

    // Contact alone: no gift card (the backend writes the gift only with the balance right).
    nav->removePage(screen);
    ProCache::clear();
    rights = {{"success", true}, {"permissions", {"contact"}}};
    screen = openLoaded();
    ASSERT_TRUE(screen);
    screen->showSection(DeveloperScreen::DevSection::settings);
    tab = screen->findChild<DevGeneralSettingsTab*>();
    ASSERT_TRUE(tab);
    EXPECT_FALSE(tab->giftAllowed());
    EXPECT_TRUE(tab->contactButton());
    // The count falls to two, one card fewer than with full rights.
    EXPECT_EQ(tab->cards().size(), 2);
}

TEST_F(ConsoleHub, PasswordResetIsOfferedWhereTheBackendAllowsIt)
{
    signInDeveloper();
    // Every case answers get_account_details with a password set and no members.
    writeReplies["get_account_details"] = {
        {"success", true}, {"account", {{"code", "X"}, {"members", ordered_json::array()}, {"has_password", true}}}};
    // Delete offers the reset on an ordinary account but not on a developer one, an administrator
    // gets it even on a developer account, and balance alone never gets it.
    const struct {
        const char* label;
        ordered_json rights;
        bool developerAccount;
        bool offered;
    } cases[] = {
        {"delete, ordinary account", {{"success", true}, {"permissions", {"delete"}}}, false, true},
        {"delete, developer account", {{"success", true}, {"permissions", {"delete"}}}, true, false},
        {"administrator, developer account", {{"success", true}, {"is_admin", true}}, true, true},
        {"balance only", {{"success", true}, {"permissions", {"balance"}}}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ProCache::clear();
        rights = c.rights;
        DeveloperScreen* screen = openLoaded();
        ASSERT_TRUE(screen);
        // Index 0 is the developer account OPS00001 and index 1 an ordinary one, in the backend's
        // order.
        const DevAccountModel account = screen->accounts().at(c.developerAccount ? 0 : 1);
        ASSERT_EQ(account.isDeveloper, c.developerAccount);
        screen->openAccountDetails(account);
        DevAccountDetailsScreen* details = nullptr;
        // Waits until the details are on top and their load has finished before looking for the
        // link.
        LUMORA_WAIT_UNTIL((details = qobject_cast<DevAccountDetailsScreen*>(nav->top())) && !details->isLoading());
        EXPECT_EQ(details->findChild<QPushButton*>(QStringLiteral("resetPasswordLink")) != nullptr, c.offered);
        nav->removePage(details);
        nav->removePage(screen);
    }
}

TEST_F(ConsoleHub, AContactOnlyOperatorReadsABalanceCodeWithoutSpendingIt)
{
    signInDeveloper();
    ScreenScanLauncher::resetForTesting();
    rights = {{"success", true}, {"permissions", {"contact"}}};
    // Every scripted request is for ACME0001; only its type and payload change.
    const auto requestReply = [](const char* type, ordered_json payload) {
        return ordered_json{{"success", true},
                            {"type", type},
                            {"account_code", "ACME0001"},
                            {"account_name", "Acme"},
                            {"device_code", ""},
                            {"payload", std::move(payload)},
                            {"lang", "en"},
                            {"created_at", "2026-03-02T10:00:00Z"}};
    };
    writeReplies["read_qr_request"] = requestReply("balance_request", {{"qr_amount", 5}, {"scan_amount", 40}});
    DeveloperScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    qobject_cast<QPushButton*>(named(screen, QStringLiteral("consoleSection_scanner")))->click();
    QrRequestScannerScreen* scanner = nullptr;
    LUMORA_WAIT_UNTIL(scanner = qobject_cast<QrRequestScannerScreen*>(nav->top()));
    QSignalSpy settled(scanner, &QrRequestScannerScreen::settled);

    // deliver hands the code to the open scanner as a qr_request, and the test expects it to be
    // accepted.
    EXPECT_TRUE(ScreenScanLauncher::deliver(QStringLiteral("qr_request"), QStringLiteral("rqBALANCE"), std::nullopt,
                                            std::nullopt));
    LUMORA_WAIT_EQ(settled.count(), 1);
    EXPECT_EQ(count("read_qr_request"), 1);
    EXPECT_EQ(count("redeem_qr_request"), 0); // the code stays unspent
    ASSERT_TRUE(scanner->result().has_value());
    EXPECT_TRUE(scanner->resultUnspent());
    // The account and amounts show, with who must scan it; no add button.
    auto* notice = named<QLabel>(scanner, QStringLiteral("needsBalanceRight"));
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text(), loc("qrRequestNeedsBalanceRight"));
    EXPECT_FALSE(named(scanner, QStringLiteral("addBalanceButton")));
    EXPECT_TRUE(named(scanner, QStringLiteral("field_qrRequestedAmount")));
    EXPECT_TRUE(named(scanner, QStringLiteral("field_accountCode")));

    // A recovery request is still redeemed: the contact right handles it.
    writeReplies["read_qr_request"] = requestReply("password_recovery", {{"email", "owner@acme.example"}});
    writeReplies["redeem_qr_request"] = requestReply("password_recovery", {{"email", "owner@acme.example"}});
    EXPECT_TRUE(ScreenScanLauncher::deliver(QStringLiteral("qr_request"), QStringLiteral("rqRECOVERY"), std::nullopt,
                                            std::nullopt));
    LUMORA_WAIT_EQ(settled.count(), 2);
    // This time one redeem call goes out, the result counts as spent and the balance notice is
    // gone.
    EXPECT_EQ(count("redeem_qr_request"), 1);
    EXPECT_FALSE(scanner->resultUnspent());
    EXPECT_FALSE(named(scanner, QStringLiteral("needsBalanceRight")));
    ScreenScanLauncher::resetForTesting();
}

TEST_F(ConsoleHub, ArabicAccountCardsKeepLatinNamesBesideTheirBadgeAndTheSearchCursorAtTheStart)
{
    signInDeveloper();
    // Right to left is set on the root window before opening, so the screen lays out in that
    // direction.
    window->setLayoutDirection(Qt::RightToLeft);
    DeveloperScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    DevAccountsTab* tab = accountsTab(screen);
    LUMORA_WAIT_EQ(tab->cards().size(), 3);
    for (DevAccountCard* card : tab->cards()) {
        SCOPED_TRACE(card->account().code.toStdString());
        auto* name = named<QLabel>(card, QStringLiteral("devAccountName"));
        auto* badge = named<QLabel>(card, QStringLiteral("devAccountBadge"));
        ASSERT_TRUE(name && badge);
        LUMORA_WAIT_UNTIL(name->isVisible() && name->width() > 0);
        // The badge is at the card's right: the name's ink ends beside it.
        const int inkEnd = name->mapTo(card, QPoint(labelInkSpan(name).second, 0)).x();
        // The badge starts after that point and less than 24 pixels past it, so the name sits
        // right beside its badge.
        EXPECT_LT(badge->mapTo(card, QPoint(0, 0)).x() - inkEnd, 24);
        EXPECT_GT(badge->mapTo(card, QPoint(0, 0)).x(), inkEnd);
        // The code's ink starts at the leading edge for right to left, and the code uses the code
        // font.
        expectInkAtLeadingEdge(named<QLabel>(card, QStringLiteral("devAccountCode")), Qt::RightToLeft);
        EXPECT_TRUE(CodeText::isApplied(named<QLabel>(card, QStringLiteral("devAccountCode"))));
    }
    QLineEdit* search = screen->searchField();
    search->setFocus();
    search->grab(); // a line edit places its text and cursor when it paints
    // The empty field's cursor stands at the right, where an Arabic search starts.
    EXPECT_GT(search->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(), search->width() / 2);
}

} // namespace

} // namespace lumora_test_gui_console_console_hub_test
