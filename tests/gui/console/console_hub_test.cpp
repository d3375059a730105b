// The console hub offscreen: screen cache on opening, rights, section cards,
// the requests tab argument, overtaken loads, failed loads and the reply
// message mapping.
#include "console_fixture.h"

namespace lumora_test_gui_console_console_hub_test {

namespace {

class ConsoleHub : public ConsoleHubFixture { };

TEST_F(ConsoleHub, OpensOnTheHubWithItsCardsAndLoadsBothLists)
{
    signInDeveloper();
    DeveloperScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->section(), DeveloperScreen::DevSection::none);
    EXPECT_TRUE(named(screen, QStringLiteral("consoleSection_accounts")));
    EXPECT_TRUE(named(screen, QStringLiteral("consoleSection_requests")));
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
    EXPECT_TRUE(nav->offerBackToTop());
    EXPECT_EQ(screen->section(), DeveloperScreen::DevSection::none);
    EXPECT_EQ(nav->top(), screen);
}

TEST_F(ConsoleHub, ScreenCacheOnOpeningFreshAndStale)
{
    signInDeveloper();
    QDateTime now = QDateTime::currentDateTime();
    ProCache::setClockForTesting([&] { return now; });
    DeveloperScreen* first = openLoaded();
    ASSERT_TRUE(first);
    nav->removePage(first);
    asked.clear();

    struct Case {
        const char* label;
        int secondsLater;
        bool reloads;
    };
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
        LUMORA_WAIT_EQ(rightsSettled->count(), 1);
        if (c.reloads) {
            LUMORA_WAIT_EQ(accountsSettled->count(), 1);
            LUMORA_WAIT_EQ(requestsSettled->count(), 1);
        }
        EXPECT_EQ(count("list_accounts:"), c.reloads ? 1 : 0);
        EXPECT_EQ(count("list_requests:pending"), c.reloads ? 1 : 0);
        nav->removePage(screen);
        now = QDateTime::currentDateTime();
        ProCache::setClockForTesting([&] { return now; });
    }
}

TEST_F(ConsoleHub, SearchAndOtherFiltersNeverReplaceTheCachedEntry)
{
    signInDeveloper();
    DeveloperScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    screen->searchField()->setText(QStringLiteral("acm"));
    waitForTask(screen->loadAccounts());
    EXPECT_EQ(screen->accounts().size(), 1);
    screen->changeFilter(QStringLiteral("fulfilled"));
    LUMORA_WAIT_EQ(requestsSettled->count(), 2);
    EXPECT_TRUE(screen->requests().isEmpty());
    EXPECT_EQ(ProCache::get<QList<DevAccountModel>>(QStringLiteral("dev_accounts"))->size(), 3);
    EXPECT_EQ(ProCache::get<QList<PurchaseRequestModel>>(QStringLiteral("dev_requests"))->size(), 2);
}

TEST_F(ConsoleHub, RightsComeOnlyFromASuccessfulReply)
{
    signInDeveloper();
    struct Case {
        const char* label;
        ordered_json reply;
        bool balance, remove, contact;
    };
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
        nav->removePage(screen);
    }
}

TEST_F(ConsoleHub, TabOneOpensTheRequests)
{
    signInDeveloper();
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
    holds.insert("list_accounts:a");
    screen->searchField()->setText(QStringLiteral("a"));
    screen->loadAccounts();
    ASSERT_TRUE(server.waitForRequests(server.requestCount() + 1));
    screen->searchField()->setText(QStringLiteral("beta"));
    waitForTask(screen->loadAccounts());
    EXPECT_EQ(screen->accounts().size(), 1);
    const int settledBefore = accountsSettled->count();
    EXPECT_EQ(server.release(QStringLiteral("list_accounts:a")), 1);
    LUMORA_WAIT_EQ(accountsSettled->count(), settledBefore + 1);
    ASSERT_EQ(screen->accounts().size(), 1);
    EXPECT_EQ(screen->accounts().first().code, QStringLiteral("BETA0002"));
}

TEST_F(ConsoleHub, LateReplyOfAnOlderFilterIsDropped)
{
    signInDeveloper();
    requests.push_back(request("r9", "ACME0001", "rejected"));
    DeveloperScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    holds.insert("list_requests:fulfilled");
    screen->changeFilter(QStringLiteral("fulfilled"));
    ASSERT_TRUE(server.waitForRequests(server.requestCount() + 1));
    screen->changeFilter(QStringLiteral("rejected"));
    LUMORA_WAIT_EQ(requestsSettled->count(), 2);
    server.release(QStringLiteral("list_requests:fulfilled"));
    LUMORA_WAIT_EQ(requestsSettled->count(), 3);
    ASSERT_EQ(screen->requests().size(), 1);
    EXPECT_EQ(screen->requests().first().id, QStringLiteral("r9"));
}

TEST_F(ConsoleHub, FailedLoadsShowTheFailureWithRetryAndWriteNoCache)
{
    signInDeveloper();
    failing = {"list_accounts:", "list_requests:pending"};
    DeveloperScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(ProCache::get<QList<DevAccountModel>>(QStringLiteral("dev_accounts")));
    EXPECT_FALSE(ProCache::get<QList<PurchaseRequestModel>>(QStringLiteral("dev_requests")));

    DevAccountsTab* accountsView = accountsTab(screen);
    auto* failedAccounts = named<EmptyStateWidget>(accountsView, QStringLiteral("devAccountsFailed"));
    ASSERT_TRUE(failedAccounts);
    EXPECT_TRUE(failedAccounts->isVisible());
    EXPECT_EQ(failedAccounts->titleLabel()->text(), loc("loadFailedNetwork"));
    EXPECT_FALSE(named(accountsView, QStringLiteral("devAccountsEmpty"))->isVisible());

    DevRequestsTab* requestsView = requestsTab(screen);
    auto* failedRequests = named<EmptyStateWidget>(requestsView, QStringLiteral("devRequestsFailed"));
    ASSERT_TRUE(failedRequests);
    EXPECT_TRUE(failedRequests->isVisible());

    // Try again loads; success replaces the failure and fills the cache.
    failing.clear();
    failedRequests->retryButton()->click();
    LUMORA_WAIT_EQ(requestsSettled->count(), 2);
    EXPECT_EQ(requestIds(requestsView), (QStringList{"r1", "r2"}));
    accountsTab(screen);
    failedAccounts->retryButton()->click();
    LUMORA_WAIT_EQ(accountsSettled->count(), 2);
    EXPECT_EQ(accountsView->cards().size(), 3);
    EXPECT_EQ(ProCache::get<QList<DevAccountModel>>(QStringLiteral("dev_accounts"))->size(), 3);
}

TEST_F(ConsoleHub, ReplyMessagesMapToTheirTexts)
{
    const struct {
        ordered_json reply;
        QString shown;
    } cases[] = {
        {{{"success", false}, {"message", "no_internet"}}, loc("noInternetConnection")},
        {{{"success", false}}, loc("networkError")},
        {{{"success", false}, {"message", ""}}, loc("networkError")},
        {{{"success", false}, {"message", nullptr}}, loc("networkError")},
        {{{"success", false}, {"message", "request_not_pending"}}, QStringLiteral("request_not_pending")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeveloperScreen::errMsg(c.reply), c.shown) << c.reply.dump();
}

TEST_F(ConsoleHub, SortSheetTogglesTheOrderShown)
{
    signInDeveloper();
    DeveloperScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    DevAccountsTab* tab = accountsTab(screen);
    EXPECT_EQ(cardCodes(tab), (QStringList{"OPS00001", "ACME0001", "BETA0002"}));
    screen->showSortSheet();
    QWidget* sheet = overlay(QStringLiteral("devSortSheet"));
    ASSERT_TRUE(sheet);
    auto* qrRow = named<QToolButton>(sheet, QStringLiteral("devSortRow_%1").arg(int(DevSortField::qrBalance)));
    ASSERT_TRUE(qrRow);
    EXPECT_TRUE(qrRow->text().startsWith(loc("sortQrHigh")));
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
    screen->searchField()->setText(QStringLiteral("beta"));
    waitForTask(screen->loadAccounts());
    ASSERT_EQ(screen->accounts().size(), 1);

    screen->addBalanceFromRequest(QStringLiteral("ACME0001"), 5, 0, QStringLiteral("Paula — lunch"));
    QWidget* sheet = overlay(QStringLiteral("devBalanceSheet"));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(screen->section(), DeveloperScreen::DevSection::accounts);
    EXPECT_EQ(count("list_accounts:ACME0001"), 1);
    EXPECT_TRUE(named<QLabel>(sheet, QStringLiteral("devBalanceTarget"))->text().contains(QStringLiteral("ACME0001")));
    EXPECT_EQ(named<UnifiedQRTextField>(sheet, QStringLiteral("devQrAmount"))->text(), QStringLiteral("5"));
    EXPECT_EQ(named<UnifiedQRTextField>(sheet, QStringLiteral("devScanAmount"))->text(), QString());
    EXPECT_EQ(named<UnifiedQRTextField>(sheet, QStringLiteral("devBalanceNotes"))->text(),
              QStringLiteral("Paula — lunch"));
    EXPECT_TRUE(named<QToolButton>(sheet, QStringLiteral("devKindRequest"))->isChecked());
    host->close(sheet);
    LUMORA_WAIT_UNTIL(overlaysNamed(QStringLiteral("devBalanceSheet")).isEmpty());

    // An account the backend does not know either.
    screen->addBalanceFromRequest(QStringLiteral("NOPE0000"), 5, 0, QString());
    LUMORA_WAIT_EQ(toast(), loc("qrRequestNotFound"));
    EXPECT_TRUE(overlaysNamed(QStringLiteral("devBalanceSheet")).isEmpty());

    // Without the balance right nothing happens.
    nav->removePage(screen);
    ProCache::clear();
    rights = {{"success", true}, {"permissions", {"contact"}}};
    screen = openLoaded();
    ASSERT_TRUE(screen);
    asked.clear();
    waitForTask(screen->addBalanceFromRequest(QStringLiteral("ACME0001"), 5, 0, QString()));
    EXPECT_EQ(screen->section(), DeveloperScreen::DevSection::none);
    EXPECT_TRUE(asked.empty());
}

} // namespace

} // namespace lumora_test_gui_console_console_hub_test
