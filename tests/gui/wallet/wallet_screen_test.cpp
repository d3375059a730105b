// The wallet page offscreen: opening with and without the screen cache, the
// failed balance and its retry, member and owner sessions, the filter chips
// with a late answer, the PDF of a filtered list, the balance-added reload
// and leaving through the exit gate.
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "models/org_code_models.h"
#include "platform/realtime_client.h"
#include "platform/share_sheet.h"
#include "support/label_ink.h"
#include "support/pdf_probe.h"
#include "support/share_capture.h"
#include "support/test_gate.h"
#include "support/toast_watch.h"
#include "ui/navigator.h"
#include "wallet_fixture.h"
#include "widgets/common/empty_state_widget.h"

namespace lumora_test_gui_wallet_wallet_screen_test {

namespace {

// Empty subclass that gives these tests their own suite name over the fixture.
class WalletScreenTest : public WalletFixture { };

TEST_F(WalletScreenTest, WithoutCacheShowsProgressThenTheBalancesAndCachesThem)
{
    signInOwner();
    // Holding the balance keeps the page in its first load so the progress state can be checked.
    holds.insert("get_balance");
    WalletScreen* screen = open();
    ASSERT_TRUE(screen);
    // The held call is still recorded, so this wait confirms the request arrived while its answer
    // is held back.
    LUMORA_WAIT_EQ(count("get_balance"), 1);
    EXPECT_TRUE(screen->isLoading());
    EXPECT_TRUE(named(screen, QStringLiteral("walletProgress"))->isVisible());
    EXPECT_FALSE(named(screen, QStringLiteral("walletPdfButton"))->isEnabled());
    // The other four start together with the balance; the statistics wait.
    LUMORA_WAIT_UNTIL(count("get_transactions:all") == 1 && count("get_pending_request") == 1
                      && count("get_contact_settings") == 1 && countPrefix("list_requests:") == 3);
    EXPECT_EQ(count("get_stats"), 0);

    // Releasing the balance lets the first load end, after which the statistics are asked for.
    server.release(QStringLiteral("get_balance"));
    LUMORA_WAIT_UNTIL(!screen->isLoading());
    EXPECT_EQ(screen->currentTab(), WalletScreen::balanceTab);
    EXPECT_EQ(valueOf(screen, "qrBalanceCard"), QStringLiteral("42"));
    EXPECT_EQ(valueOf(screen, "scanBalanceCard"), QStringLiteral("900"));
    LUMORA_WAIT_UNTIL(!screen->isStatsLoading());
    EXPECT_EQ(count("get_stats"), 1);
    // The load fills the cache keys "wallet" and "wallet_tx". The size of 2 is both default rows.
    ASSERT_TRUE(ProCache::get<WalletModel>(QStringLiteral("wallet")));
    EXPECT_EQ(ProCache::get<WalletModel>(QStringLiteral("wallet"))->qrBalance, 42);
    EXPECT_EQ(ProCache::get<QList<WalletTransactionModel>>(QStringLiteral("wallet_tx"))->size(), 2);

    // Statistics: USD above 0 with two decimals, top members numbered.
    screen->setCurrentTab(WalletScreen::statsTab);
    // Labels and values are read in the same child order, so a label's index finds its value. For
    // example, usd 12.5 gives "$12.50".
    const QStringList labels = texts(screen, "statLabel");
    const QStringList values = texts(screen, "statValue");
    ASSERT_EQ(labels.size(), values.size());
    EXPECT_TRUE(labels.contains(QStringLiteral("USD")));
    EXPECT_EQ(values[labels.indexOf(QStringLiteral("USD"))], QStringLiteral("$12.50"));
    EXPECT_EQ(values[labels.indexOf(QStringLiteral("1. Connor"))], QStringLiteral("6 QR"));
    EXPECT_EQ(values[labels.indexOf(QStringLiteral("2. Paula"))], QStringLiteral("2 QR"));
}

TEST_F(WalletScreenTest, FreshCacheShowsAtOnceAndLoadsOnlyWhatIsNotCached)
{
    signInOwner();
    // Entries put just now are fresh, so the page should skip the balance and transactions calls.
    ProCache::put(QStringLiteral("wallet"), WalletModel{7, 70});
    ProCache::put(QStringLiteral("wallet_tx"),
                  QList<WalletTransactionModel>{
                      WalletTransactionModel::fromJson(txRow("bonus", 1, 10, "Bo", "2026-03-01T09:00:00"))});
    // A pending request is scripted so the pending banner has something to show.
    pending = {{"id", "p1"},
               {"account_code", "ACME0001"},
               {"qr_amount", 5},
               {"status", "pending"},
               {"requested_at", "2026-03-04T09:00:00"}};
    WalletScreen* screen = open();
    ASSERT_TRUE(screen);
    // Cached data shows as soon as the page opens, so there is no progress state.
    EXPECT_FALSE(screen->isLoading());
    EXPECT_EQ(valueOf(screen, "qrBalanceCard"), QStringLiteral("7"));
    LUMORA_WAIT_EQ(settled->count(), 1);
    // Only the parts that were not cached are asked for: pending, contact, the three console lists
    // and the stats.
    EXPECT_EQ(count("get_balance"), 0);
    EXPECT_EQ(countPrefix("get_transactions"), 0);
    EXPECT_EQ(count("get_pending_request"), 1);
    EXPECT_EQ(count("get_contact_settings"), 1);
    EXPECT_EQ(countPrefix("list_requests:"), 3);
    EXPECT_EQ(count("get_stats"), 1);
    EXPECT_EQ(valueOf(screen, "qrBalanceCard"), QStringLiteral("7"));
    // The single cached row is shown, not the two rows the server would give.
    EXPECT_EQ(screen->transactions().size(), 1);
    EXPECT_TRUE(named(screen, QStringLiteral("pendingBanner")));
    EXPECT_TRUE(named(screen, QStringLiteral("specialRequests")));
    EXPECT_TRUE(screen->stats());
}

TEST_F(WalletScreenTest, StaleCacheShowsAtOnceAndReloadsSilently)
{
    signInOwner();
    const QDateTime earlier = QDateTime::currentDateTime().addSecs(-300);
    // The entry is stamped five minutes in the past, which this test expects to count as stale.
    // The clock is reset so later reads use real time.
    ProCache::setClockForTesting([earlier] { return earlier; });
    ProCache::put(QStringLiteral("wallet"), WalletModel{7, 70});
    ProCache::setClockForTesting(nullptr);
    holds.insert("get_balance");
    WalletScreen* screen = open();
    ASSERT_TRUE(screen);
    LUMORA_WAIT_EQ(count("get_balance"), 1);
    // The cached balance is on screen while the reload runs, without progress.
    EXPECT_FALSE(screen->isLoading());
    EXPECT_EQ(valueOf(screen, "qrBalanceCard"), QStringLiteral("7"));
    EXPECT_EQ(screen->findChild<QStackedWidget*>(QStringLiteral("walletTabs"))->isVisible(), true);
    server.release(QStringLiteral("get_balance"));
    // Once released, the fresh 42 replaces the cached 7.
    LUMORA_WAIT_EQ(valueOf(screen, "qrBalanceCard"), QStringLiteral("42"));
    EXPECT_FALSE(screen->isLoading());
}

TEST_F(WalletScreenTest, FailedBalanceOffersARetry)
{
    signInOwner();
    // A null balance makes get_balance answer success false, which should bring up the failed
    // state.
    balance = nullptr;
    WalletScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    auto* failed = named<EmptyStateWidget>(screen, QStringLiteral("walletFailedState"));
    ASSERT_TRUE(failed);
    LUMORA_WAIT_UNTIL(failed->isVisible());
    EXPECT_EQ(failed->titleLabel()->text(), loc("loadFailedNetwork"));
    ASSERT_TRUE(failed->retryButton());
    EXPECT_EQ(failed->retryButton()->text(), loc("tryAgain"));

    // The answer is changed before the retry, so the card showing 3 proves the retry loaded again.
    // The count of 2 is the failed call plus the retry.
    balance = {{"qr_balance", 3}, {"scan_balance", 4}};
    failed->retryButton()->click();
    LUMORA_WAIT_EQ(valueOf(screen, "qrBalanceCard"), QStringLiteral("3"));
    EXPECT_EQ(count("get_balance"), 2);
    EXPECT_TRUE(named(screen, QStringLiteral("walletTabs"))->isVisible());
}

TEST_F(WalletScreenTest, MemberSessionAsksNoConsoleAndItsRequestChipShowsThePendingRequest)
{
    // A member session with the default read role.
    signInMember();
    pending = {{"id", "p1"},       {"account_code", "ORG-77"}, {"qr_amount", 5},
               {"scan_amount", 0}, {"status", "pending"},      {"requested_at", "2026-03-04T09:00:00"}};
    WalletScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    // A member session must send no list_requests and no call to developer_wallet.
    EXPECT_EQ(countPrefix("list_requests"), 0);
    for (const TestHttpServer::Request& r : server.requests())
        EXPECT_FALSE(r.path.endsWith(QStringLiteral("developer_wallet"))) << r.path.toStdString();
    clickChip(screen, "request");
    EXPECT_EQ(screen->txFilter(), QStringLiteral("request"));
    LUMORA_WAIT_EQ(screen->findChildren<QWidget*>(QStringLiteral("requestTile")).size(), 1);
    // The pending request shows as a tile with the pending badge and qr_amount 5 as "+5 QR".
    EXPECT_EQ(texts(screen, "requestBadge"), QStringList{loc("walletRequestPending")});
    EXPECT_EQ(texts(screen, "requestQr"), QStringList{QStringLiteral("+5 QR")});
    // The "request" chip loads nothing.
    EXPECT_EQ(countPrefix("get_transactions"), 1);
}

TEST_F(WalletScreenTest, OwnerListsTheAccountsRequestsFromTheConsoleNewestFirst)
{
    signInOwner();
    // Three rows over three statuses. Row "b" belongs to OTHER.
    requestRows = ordered_json::array({{{"id", "a"},
                                        {"account_code", "ACME0001"},
                                        {"qr_amount", 5},
                                        {"status", "fulfilled"},
                                        {"purchase_amount_usd", 12.4},
                                        {"requested_at", "2026-03-01T09:00:00"}},
                                       {{"id", "b"},
                                        {"account_code", "OTHER"},
                                        {"qr_amount", 9},
                                        {"status", "pending"},
                                        {"requested_at", "2026-03-09T09:00:00"}},
                                       {{"id", "c"},
                                        {"account_code", "ACME0001"},
                                        {"scan_amount", 300},
                                        {"status", "rejected"},
                                        {"requested_at", "2026-03-05T09:00:00"}}});
    WalletScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    std::vector<std::string> statuses;
    // Each console call carries the owner's token and org code. Statuses are sorted because the
    // three calls may arrive in any order.
    for (const TestHttpServer::Request& r : server.requestsTo(QStringLiteral("/functions/v1/developer_wallet"))) {
        const ordered_json body = r.json();
        EXPECT_EQ(body.value("session_token", ""), "owner-token");
        EXPECT_EQ(body.value("org_code", ""), "ACME0001");
        statuses.push_back(body.value("status_filter", ""));
    }
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (std::vector<std::string>{"fulfilled", "pending", "rejected"}));

    // Only the two ACME0001 rows are kept, newest first: "c" (March 5) before "a" (March 1).
    ASSERT_EQ(screen->requests().size(), 2);
    EXPECT_EQ(screen->requests()[0].id, QStringLiteral("c"));
    EXPECT_EQ(screen->requests()[1].id, QStringLiteral("a"));
    clickChip(screen, "request");
    // Rejected shows the rejected badge and fulfilled shows the approved badge.
    // purchase_amount_usd 12.4 shows as "$12.40" and scan_amount 300 as "+300".
    LUMORA_WAIT_EQ(texts(screen, "requestBadge"),
                   (QStringList{loc("walletRequestRejected"), loc("walletRequestApproved")}));
    EXPECT_EQ(texts(screen, "requestUsd"), QStringList{QStringLiteral("$12.40")});
    EXPECT_EQ(texts(screen, "requestScan"), QStringList{QStringLiteral("+300")});
}

TEST_F(WalletScreenTest, ConsumeChipNarrowsTheListAndThePdf)
{
    AppLocalizations::selectTable(QStringLiteral("en"));
    signInOwner();
    WalletScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    screen->setCurrentTab(WalletScreen::transactionsTab);
    EXPECT_EQ(texts(screen, "txMember"), (QStringList{"Paula", "Connor"}));
    // The chip sends its own request with type_filter consume. qr_delta -1 shows as "-1 QR" and
    // scan_delta -10 as "-10".
    clickChip(screen, "consume");
    LUMORA_WAIT_EQ(texts(screen, "txMember"), QStringList{"Connor"});
    EXPECT_EQ(count("get_transactions:consume"), 1);
    EXPECT_FALSE(screen->isLoading()); // no progress for a chip
    EXPECT_EQ(texts(screen, "txQr"), QStringList{"-1 QR"});
    EXPECT_EQ(texts(screen, "txScan"), QStringList{"-10"});
    // The cache keeps the unfiltered list.
    EXPECT_EQ(ProCache::get<QList<WalletTransactionModel>>(QStringLiteral("wallet_tx"))->size(), 2);

    // The report this click writes, and the toast it raises once written.
    ShareCapture shares;
    // ShareCapture records the file the report offers, and ToastWatch records the toast raised
    // once it is written.
    const ToastWatch toasts;
    named<QAbstractButton>(screen, QStringLiteral("walletPdfButton"))->click();
    LUMORA_WAIT_UNTIL(shares.finished(1));
    LUMORA_WAIT_EQ(toasts.message(), loc("pdfGenerated"));
    EXPECT_TRUE(shares.offeredName(0).startsWith(QStringLiteral("wallet_ACME0001_")))
        << shares.offeredName(0).toStdString();
    const QString text = pdf_probe::text(shares.path(0));
    EXPECT_TRUE(text.contains(QStringLiteral("Connor"))) << text.toStdString();
    // Paula's purchase row must not appear in the report of the filtered list.
    EXPECT_FALSE(text.contains(QStringLiteral("Paula — "))) << text.toStdString();
    // The history lists only the consumed row ("Purchased" still titles a statistic above it).
    const qsizetype history = text.indexOf(loc("walletTransactions"));
    ASSERT_GE(history, 0) << text.toStdString();
    EXPECT_TRUE(text.mid(history).contains(loc("walletConsume"))) << text.toStdString();
    EXPECT_FALSE(text.mid(history).contains(loc("walletPurchase"))) << text.toStdString();
}

// Tapping the chip already selected loads its list again, as a refresh of it.
TEST_F(WalletScreenTest, TheSelectedChipReloadsItsList)
{
    signInOwner();
    WalletScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    screen->setCurrentTab(WalletScreen::transactionsTab);
    clickChip(screen, "consume");
    LUMORA_WAIT_EQ(count("get_transactions:consume"), 1);
    LUMORA_WAIT_EQ(texts(screen, "txMember"), QStringList{"Connor"});
    // Dana is added after the first consume load, so seeing her proves the second click fetched
    // again rather than reusing the list.
    transactions.push_back(txRow("consume", -2, 0, "Dana", "2026-03-04T09:00:00"));
    clickChip(screen, "consume");
    LUMORA_WAIT_EQ(count("get_transactions:consume"), 2);
    LUMORA_WAIT_EQ(texts(screen, "txMember"), (QStringList{"Connor", "Dana"}));
    EXPECT_EQ(screen->txFilter(), QStringLiteral("consume"));
}

// In a right-to-left screen a member's Latin name starts at the leading edge of
// its row, under the reason, away from the time at the row's end.
TEST_F(WalletScreenTest, MemberNamesStartAtTheLeadingEdge)
{
    signInOwner();
    // The program's direction as an Arabic session sets it, put back however the test ends.
    struct LeftToRightAfter {
        // Runs on every exit, including an early return from a failed ASSERT, so later tests get
        // left-to-right again.
        ~LeftToRightAfter() { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }
    } restore;
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    window->setLayoutDirection(Qt::RightToLeft);
    WalletScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    screen->setCurrentTab(WalletScreen::transactionsTab);
    QList<QLabel*> names;
    // Waits until the names exist and the first one is visible, so their geometry is laid out
    // before the ink is measured.
    LUMORA_WAIT_UNTIL(!(names = screen->findChildren<QLabel*>(QStringLiteral("txMember"))).isEmpty()
                      && names.first()->isVisible());
    for (QLabel* name : names)
        expectInkAtLeadingEdge(name, Qt::RightToLeft);
}

TEST_F(WalletScreenTest, AnAnswerOvertakenByANewerChipIsDropped)
{
    signInOwner();
    WalletScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    // Holds the purchase answer so the consume chip can overtake it.
    holds.insert("get_transactions:purchase");
    clickChip(screen, "purchase");
    LUMORA_WAIT_EQ(count("get_transactions:purchase"), 1);
    clickChip(screen, "consume");
    // Two settles: the first load and the consume answer.
    LUMORA_WAIT_EQ(settled->count(), 2);
    EXPECT_EQ(texts(screen, "txMember"), QStringList{"Connor"});
    // The purchase answer comes last and changes nothing.
    EXPECT_EQ(server.release(QStringLiteral("get_transactions:purchase")), 1);
    LUMORA_WAIT_EQ(settled->count(), 3);
    EXPECT_EQ(texts(screen, "txMember"), QStringList{"Connor"});
    EXPECT_EQ(screen->txFilter(), QStringLiteral("consume"));
}

TEST_F(WalletScreenTest, BalanceAddedReloadsWithProgressAndClosingEmptiesTheSlot)
{
    signInOwner();
    WalletScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    // The page fills session->onBalanceAdded once loaded, and the notification below needs that
    // slot.
    LUMORA_WAIT_UNTIL(session->onBalanceAdded != nullptr);
    ASSERT_TRUE(realtime);
    balance = {{"qr_balance", 47}, {"scan_balance", 900}};
    holds.insert("get_balance");
    RealtimeChange inserted;
    inserted.event = QStringLiteral("INSERT");
    inserted.table = QStringLiteral("notifications");
    // A notifications insert of type balance_added on the org channel starts a reload that shows
    // progress, unlike F5. The count of 2 is the first load plus this reload.
    inserted.newRecord = {{"id", "n1"}, {"type", "balance_added"}, {"device_code", ""}, {"title", "t"}};
    ASSERT_TRUE(realtime->push(QStringLiteral("org_notifications_77"), inserted));
    LUMORA_WAIT_EQ(count("get_balance"), 2);
    EXPECT_TRUE(screen->isLoading());
    EXPECT_TRUE(named(screen, QStringLiteral("walletProgress"))->isVisible());
    server.release(QStringLiteral("get_balance"));
    LUMORA_WAIT_EQ(valueOf(screen, "qrBalanceCard"), QStringLiteral("47"));

    // QPointer becomes null when the page is deleted. Removing the page must also clear the
    // session's slot.
    QPointer<WalletScreen> page(screen);
    nav->removePage(screen);
    LUMORA_WAIT_UNTIL(!page);
    EXPECT_EQ(session->onBalanceAdded, nullptr);
}

// An operator's deduction and the other notifications that move the balance
// reload the open wallet and leave no stale entry behind; a scan's does neither
// to the page (a limited code's scan moves no balance) but drops the entries.
TEST_F(WalletScreenTest, EveryBalanceEventReloadsTheOpenWallet)
{
    signInOwner();
    WalletScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    LUMORA_WAIT_UNTIL(session->onBalanceAdded != nullptr);
    ASSERT_TRUE(realtime);
    const auto notify = [this](const char* type) {
        RealtimeChange inserted;
        inserted.event = QStringLiteral("INSERT");
        inserted.table = QStringLiteral("notifications");
        inserted.newRecord = {{"id", type}, {"type", type}, {"device_code", ""}, {"title", "t"}};
        return realtime->push(QStringLiteral("org_notifications_77"), inserted);
    };
    qint64 qr = 42;
    // Each type lowers qr by one before the push (41, 40, 39, 38), so the card must show the new
    // value. The cache entry is already stale straight after the push.
    for (const char* type : {"balance_deducted", "scan_refund", "qr_deleted", "wallet_low"}) {
        SCOPED_TRACE(type);
        // The previous round's reload refilled the wallet entry, so each round starts with it
        // cached.
        ASSERT_TRUE(ProCache::get<WalletModel>(QStringLiteral("wallet")));
        const int loads = count("get_balance");
        balance = {{"qr_balance", --qr}, {"scan_balance", 900}};
        ASSERT_TRUE(notify(type));
        EXPECT_FALSE(ProCache::isFresh(QStringLiteral("wallet")));
        LUMORA_WAIT_EQ(count("get_balance"), loads + 1);
        LUMORA_WAIT_EQ(valueOf(screen, "qrBalanceCard"), QString::number(qr));
        LUMORA_WAIT_UNTIL(!screen->isLoading());
    }

    // Fills org_codes so the test can see that the scan notification removes it.
    ProCache::put(QStringLiteral("org_codes"), QList<OrgCodeModel>{});
    const int loads = count("get_balance");
    // qr_scanned drops both cache entries but starts no load. Only the deduction that follows
    // reloads, and the count is checked again after loading ends.
    ASSERT_TRUE(notify("qr_scanned"));
    EXPECT_FALSE(ProCache::get<QList<OrgCodeModel>>(QStringLiteral("org_codes")));
    EXPECT_FALSE(ProCache::get<WalletModel>(QStringLiteral("wallet")));
    // The deduction after it is the only reload.
    ASSERT_TRUE(notify("balance_deducted"));
    LUMORA_WAIT_EQ(count("get_balance"), loads + 1);
    LUMORA_WAIT_UNTIL(!screen->isLoading());
    EXPECT_EQ(count("get_balance"), loads + 1);
}

TEST_F(WalletScreenTest, LeavingRunsTheExitGateAndClosesWhateverItAnswers)
{
    signInOwner();
    WalletScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    TestGate gate;
    int shown = 0;
    // The step counts how often it is shown and waits on the gate. It answers false, yet the page
    // must still close.
    AdsService::instance().setRewardedStepForTesting([&]() -> QCoro::Task<bool> {
        ++shown;
        co_await gate.wait();
        co_return false;
    });
    QPointer<WalletScreen> page(screen);
    // Esc asks the page; a second back meanwhile starts no second gate.
    QTest::keyClick(screen, Qt::Key_Escape);
    LUMORA_WAIT_EQ(shown, 1);
    EXPECT_EQ(nav->top(), screen);
    ASSERT_TRUE(nav->offerBackToTop());
    // Lets events run so that a second gate, if one were started, would show up in shown.
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(nav->top(), screen);
    // Opening the gate ends the step with false. The page is then removed and home is back on top.
    gate.open();
    LUMORA_WAIT_UNTIL(!page);
    EXPECT_EQ(nav->top(), home);
}

TEST_F(WalletScreenTest, F5ReloadsSilentlyKeepingTheTabs)
{
    signInOwner();
    WalletScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    screen->setCurrentTab(WalletScreen::statsTab);
    holds.insert("get_balance");
    // F5 reloads without progress, keeps the stats tab, and settles a second time once the held
    // balance is released.
    QTest::keyClick(screen, Qt::Key_F5);
    LUMORA_WAIT_EQ(count("get_balance"), 2);
    EXPECT_FALSE(screen->isLoading());
    EXPECT_EQ(screen->currentTab(), WalletScreen::statsTab);
    EXPECT_TRUE(named(screen, QStringLiteral("walletTabs"))->isVisible());
    server.release(QStringLiteral("get_balance"));
    LUMORA_WAIT_EQ(settled->count(), 2);
}

TEST_F(WalletScreenTest, TabReachesTheBarTheTabsAndTheChips)
{
    signInOwner();
    WalletScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    window->activateWindow();
    screen->setCurrentTab(WalletScreen::transactionsTab);
    LUMORA_WAIT_UNTIL(named(screen, QStringLiteral("chip_consume"))
                      && named(screen, QStringLiteral("chip_consume"))->isVisible());
    QSet<QString> reached;
    // Each Tab press goes to the focused widget, or to the screen while nothing has focus. The
    // object name of every widget focus lands on during forty presses is collected.
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : screen, Qt::Key_Tab);
        if (QWidget* focus = QApplication::focusWidget())
            reached.insert(focus->objectName());
    }
    for (const char* name : {"walletPdfButton", "walletRefreshButton", "walletTab0", "walletTab2", "chip_all",
                             "chip_request", "chip_consume", "chip_refund"})
        EXPECT_TRUE(reached.contains(QString::fromLatin1(name))) << name;
    // Enter on a focused chip selects it.
    named(screen, QStringLiteral("chip_consume"))->setFocus();
    QTest::keyClick(named(screen, QStringLiteral("chip_consume")), Qt::Key_Return);
    LUMORA_WAIT_EQ(screen->txFilter(), QStringLiteral("consume"));
}

} // namespace

} // namespace lumora_test_gui_wallet_wallet_screen_test
