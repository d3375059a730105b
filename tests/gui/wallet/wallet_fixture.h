/*
 * Runs the wallet page on top of OrgScreenTest, with a server handler that answers the wallet and
 * developer_wallet calls from fields the test can change. SetUp empties the ProCache and makes the
 * ads rewarded step succeed at once. It then installs the handler. For each request the handler
 * works out a name from the body, appends it to asked, builds the answer with replyFor, and marks
 * that answer held when the name is in holds. Tests set fields such as balance or transactions
 * before the page asks for them, then check traffic through count and countPrefix. open and
 * openLoaded push the wallet route and attach the settled spy, and TearDown puts back any routes
 * that standIn or dropRoute replaced.
 */
#pragma once

// The wallet page in a root window with an organisation session against a
// scripted backend: the wallet function's six actions and the console's
// request list answer from the fixture's fields; any of them can be held
// until the test releases it (named after the action, with the filter for
// transactions: "get_transactions:consume").
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

#include "gui/orgsession/org_screen_test.h"
#include "screens/org/wallet_screen.h"
#include "services/ads/ads_service.h"
#include "services/backend/pro_cache.h"
#include "support/event_wait.h"
#include "support/qt_printers.h"
#include "support/scoped_routes.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"
#include "ui/page_routes.h"

class WalletFixture : public OrgScreenTest {
protected:
    using Reply = TestHttpServer::Reply;
    using Request = TestHttpServer::Request;

    void SetUp() override
    {
        OrgScreenTest::SetUp();
        // Empties the cache so that wallet entries left by an earlier test cannot send open() down
        // the cached path.
        ProCache::clear();
        AdsService::instance().resetForTesting();
        // The step completes at once with true, so any ad gate the page runs passes without
        // waiting. LeavingRunsTheExitGate swaps in its own step.
        AdsService::instance().setRewardedStepForTesting([]() -> QCoro::Task<bool> { co_return true; });
        // Returning std::nullopt for other paths means this handler gives no answer to them, such
        // as the account_auth call that signInOwner routes.
        server.setHandler([this](const Request& r) -> std::optional<Reply> {
            const ordered_json body = r.json();
            // Only the wallet and the console functions are scripted here.
            if (!r.path.endsWith(QStringLiteral("/wallet")) && !r.path.endsWith(QStringLiteral("/developer_wallet")))
                return std::nullopt;
            // A body without an action gives an empty name, which matches nothing in replyFor and
            // gets the "unknown" failure.
            const std::string action = body.value("action", "");
            std::string name = action;
            // For example, {"action":"get_transactions","type_filter":"consume"} becomes
            // "get_transactions:consume", and a body with no type_filter becomes
            // "get_transactions:all".
            if (action == "get_transactions")
                name += ":" + body.value("type_filter", std::string("all"));
            // With no status_filter the name is "list_requests:", which matches only rows whose
            // status is missing or empty.
            if (action == "list_requests")
                name += ":" + body.value("status_filter", std::string());
            // The name is recorded before the answer is built, so a held request is already
            // counted. Tests wait on count() to know that a held call has arrived.
            asked.push_back(name);
            Reply reply = replyFor(name, body);
            // The hold key is the full name, so holding "get_transactions:purchase" leaves
            // "get_transactions:consume" answered at once. server.release takes the same name.
            if (holds.count(name))
                reply = reply.held(QString::fromStdString(name));
            return reply;
        });
    }
    void TearDown() override
    {
        // Puts back the page factories that standIn and dropRoute replaced.
        m_routes.restore();
        // Drops the test's rewarded step, so a step that captured test locals, like the gate in
        // the exit-gate test, does not outlive them.
        AdsService::instance().setRewardedStepForTesting(nullptr);
        AdsService::instance().resetForTesting();
        ProCache::clear();
        OrgScreenTest::TearDown();
    }

    // When balance, stats or contact is null the answer is success false. pending is sent as it
    // stands, so null arrives as a null request.
    Reply replyFor(const std::string& name, const ordered_json& body)
    {
        if (name == "get_balance")
            return balance.is_null() ? Reply::json({{"success", false}})
                                     : Reply::json({{"success", true}, {"wallet", balance}});
        if (name.rfind("get_transactions:", 0) == 0) {
            // 17 is the length of "get_transactions:". A filter of "all" keeps every row, and any
            // other filter keeps rows whose type equals it. With the default rows, "consume" keeps
            // only Connor.
            const std::string filter = name.substr(17);
            ordered_json rows = ordered_json::array();
            for (const ordered_json& t : transactions)
                if (filter == "all" || t.value("type", "") == filter)
                    rows.push_back(t);
            return Reply::json({{"success", true}, {"transactions", rows}});
        }
        if (name == "get_stats")
            return stats.is_null() ? Reply::json({{"success", false}})
                                   : Reply::json({{"success", true}, {"stats", stats}});
        if (name == "get_pending_request")
            return Reply::json({{"success", true}, {"request", pending}});
        if (name == "get_contact_settings")
            return contact.is_null() ? Reply::json({{"success", false}})
                                     : Reply::json({{"success", true}, {"settings", contact}});
        if (name.rfind("list_requests:", 0) == 0) {
            // 14 is the length of "list_requests:". Rows are matched by exact status, so the
            // page's three status filters split requestRows between them.
            const std::string status = name.substr(14);
            ordered_json rows = ordered_json::array();
            for (const ordered_json& row : requestRows)
                if (row.value("status", "") == status)
                    rows.push_back(row);
            return Reply::json({{"success", true}, {"requests", rows}});
        }
        if (name == "create_balance_request") {
            // The body is kept for the test to inspect, and the token in the answer is fixed.
            created.push_back(body);
            return Reply::json({{"success", true}, {"token", "REQ-TOKEN-0005"}});
        }
        if (name == "request_purchase") {
            purchases.push_back(body);
            // purchaseReply can be replaced by a test to script a failed or different purchase
            // answer.
            return purchaseReply;
        }
        return Reply::json({{"success", false}, {"message", "unknown"}});
    }

    int count(const std::string& name) const { return int(std::count(asked.begin(), asked.end(), name)); }
    // Matches names by prefix, so "list_requests:" counts all three status calls and
    // "get_transactions" counts every filter.
    int countPrefix(const std::string& prefix) const
    {
        return int(
            std::count_if(asked.begin(), asked.end(), [&](const std::string& a) { return a.rfind(prefix, 0) == 0; }));
    }

    // Fields in extra overwrite the defaults with the same key. Because an ASSERT inside a void
    // helper only ends the helper, the calling test keeps running after a failed sign-in.
    void signInMember(const char* role = "read", ordered_json extra = ordered_json::object())
    {
        ordered_json e{{"code", "ORG-77"}, {"name", "Acme"}, {"role", role}, {"org_id", "77"}};
        for (auto& [k, v] : extra.items())
            e[k] = v;
        session->loginWithChosenAccount(e);
        ASSERT_EQ(session->step(), AccountAuthStep::loggedIn);
    }
    void signInOwner()
    {
        // The auth route answers with an owner reply that has valid true. waitForTask returns only
        // once the admin login has finished.
        server.route(QStringLiteral("/functions/v1/account_auth"), Reply::json(ownerSignInReply({{"valid", true}})));
        waitForTask(session->loginAsAdmin(QStringLiteral("ACME0001"), QStringLiteral("pw")));
        ASSERT_TRUE(session->isAdminSession());
    }

    // Opens the page by its route; the spy counts its settled loads from the start.
    WalletScreen* open()
    {
        nav->pushRoute(PageRoutes::wallet);
        // When the route's top page is not a WalletScreen the cast gives null, and settled is left
        // unchanged.
        auto* screen = qobject_cast<WalletScreen*>(nav->top());
        if (screen)
            settled = std::make_unique<QSignalSpy>(screen, &WalletScreen::settled);
        return screen;
    }
    // Opens the page and waits until its first load (with the statistics) has ended.
    WalletScreen* openLoaded()
    {
        WalletScreen* screen = open();
        // qWaitFor processes events until the spy has a count or kEventWaitMs runs out. On a
        // timeout this returns null, so the caller's ASSERT_TRUE(screen) fails.
        if (screen && !QTest::qWaitFor([&] { return settled->count() >= 1; }, kEventWaitMs))
            return nullptr;
        return screen;
    }

    // A stand-in page for the route until the test ends, when the route's
    // own page comes back.
    void standIn(const QString& route)
    {
        m_routes.add(route, [route](const QVariant&) -> QWidget* {
            auto* page = new QLabel(route);
            page->setObjectName(route);
            return page;
        });
    }
    // Leaves the route without a page until the test ends.
    void dropRoute(const QString& route) { m_routes.add(route, nullptr); }

    template <typename T = QWidget>
    static T* named(QWidget* parent, const QString& name)
    {
        // findChild searches the whole subtree by object name. A null parent gives null instead of
        // a crash.
        return parent ? parent->findChild<T*>(name) : nullptr;
    }
    static QString valueOf(WalletScreen* screen, const char* card)
    {
        QWidget* c = named(screen, QString::fromLatin1(card));
        QLabel* value = c ? c->findChild<QLabel*>(QStringLiteral("value")) : nullptr;
        return value ? value->text() : QStringLiteral("<none>");
    }
    // The visible texts of the named labels under the transactions tab, in order.
    static QStringList texts(WalletScreen* screen, const char* name)
    {
        QStringList out;
        for (QLabel* l : screen->findChildren<QLabel*>(QString::fromLatin1(name)))
            if (l->isVisibleTo(screen) || !l->isHidden())
                out << l->text();
        return out;
    }
    void clickChip(WalletScreen* screen, const char* key)
    {
        // Selects the transactions tab first, as a user would have to before reaching the chip.
        screen->setCurrentTab(WalletScreen::transactionsTab);
        auto* chip = named<QPushButton>(screen, QStringLiteral("chip_") + QLatin1String(key));
        ASSERT_TRUE(chip) << key;
        chip->click();
    }

    // Deltas are signed, so a consumption carries negative qr_delta and scan_delta.
    static ordered_json txRow(const char* type, qint64 qr, qint64 scan, const char* member, const char* at)
    {
        return {{"type", type}, {"qr_delta", qr}, {"scan_delta", scan}, {"member_name", member}, {"created_at", at}};
    }

    // Tests compare the balance cards against "42" and "900".
    ordered_json balance{{"qr_balance", 42}, {"scan_balance", 900}};
    // One purchase row and one consume row, so the consume filter keeps Connor alone.
    ordered_json transactions = ordered_json::array({txRow("purchase", 50, 1000, "Paula", "2026-03-02T10:00:00"),
                                                     txRow("consume", -1, -10, "Connor", "2026-03-03T11:00:00")});
    // A usd of 12.5 is expected to show as "$12.50", and top_members keeps Connor before Paula.
    ordered_json stats{
        {"total_purchased", {{"qr", 50}, {"scans", 1000}, {"usd", 12.5}}},
        {"total_consumed", {{"qr", 8}, {"scans", 100}}},
        {"total_refunded", {{"scans", 4}}},
        {"top_members", {{{"name", "Connor"}, {"qr_consumed", 6}}, {{"name", "Paula"}, {"qr_consumed", 2}}}}};
    // Null means no pending request until a test sets one.
    ordered_json pending = nullptr;
    ordered_json contact{{"whatsapp_enabled", true}, {"whatsapp_number", "+90 555 000 11 22"}};
    // Empty, so the console lists return no rows by default.
    ordered_json requestRows = ordered_json::array();
    Reply purchaseReply = Reply::json({{"success", true}});
    std::set<std::string> holds;
    // Every scripted call by name, in arrival order, including held ones.
    std::vector<std::string> asked;
    std::vector<ordered_json> created;
    std::vector<ordered_json> purchases;
    // Created by open() for each opened page. Tests compare its count to know how many loads have
    // finished.
    std::unique_ptr<QSignalSpy> settled;

private:
    ScopedRoutes m_routes;
};
