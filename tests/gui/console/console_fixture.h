/*
 * Provides a gtest fixture that signs in a developer admin session and answers every
 * developer_wallet call from its own fields. Rights come back for get_my_permissions, filtered
 * rows of accounts and requests come back for the two list actions, and writeHook, writeReplies or
 * a plain success answers any other action. Each call is first recorded under a name built from
 * its action and its search or status filter, so tests count calls with count() and read what was
 * sent with bodiesOf(). A name listed in failing gets an error reply, and a name listed in holds
 * is held until the test releases it. Tests call signInDeveloper before open or openLoaded, and
 * the spies that open creates are what openLoaded, accountsTab and requestsTab wait on.
 */
#pragma once

// The operators' console in a root window with a developer account's owner
// session against a scripted backend: the console function's actions answer
// from the fixture's fields, and any of them can be held until the test
// releases it (named after the action, with the search or filter:
// "list_accounts:acm", "list_requests:pending").
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <set>

#include "core/app_localizations.h"
#include "gui/orgsession/org_screen_test.h"
#include "screens/console/dev_account_card.h"
#include "screens/console/dev_accounts_tab.h"
#include "screens/console/dev_request_card.h"
#include "screens/console/dev_requests_tab.h"
#include "screens/console/developer_screen.h"
#include "services/backend/pro_cache.h"
#include "support/event_wait.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"
#include "ui/page_routes.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/empty_state_widget.h"
#include "widgets/common/screen_title_bar.h"
#include "widgets/common/unified_qr_text_field.h"

// Builds on OrgScreenTest, whose server, session, nav, window and host members the helpers and
// tests here use.
class ConsoleHubFixture : public OrgScreenTest {
protected:
    using Reply = TestHttpServer::Reply;
    using Request = TestHttpServer::Request;

    void SetUp() override
    {
        OrgScreenTest::SetUp();
        // Clearing the cache makes the first opening load both lists from the server instead of
        // showing entries left by an earlier test.
        ProCache::clear();
        server.setHandler([this](const Request& r) -> std::optional<Reply> {
            // Only calls to a path ending in developer_wallet are scripted here; this handler
            // gives any other path no reply.
            if (!r.path.endsWith(QStringLiteral("/developer_wallet")))
                return std::nullopt;
            const ordered_json body = r.json();
            const std::string action = body.value("action", "");
            // The name is the bare action except for the two lists: an empty search gives
            // "list_accounts:", a search "acm" gives "list_accounts:acm", and the pending filter
            // gives "list_requests:pending".
            std::string name = action;
            if (action == "list_accounts")
                name += ":" + body.value("search", std::string());
            if (action == "list_requests")
                name += ":" + body.value("status_filter", std::string());
            // Calls are recorded before any reply is built, so held and failing calls are counted
            // too.
            asked.push_back(name);
            bodies.push_back(body);
            Reply reply = replyFor(action, name, body);
            // A held reply is keyed by the same name, and server.release with that name lets it
            // go.
            if (holds.count(name))
                reply = reply.held(QString::fromStdString(name));
            return reply;
        });
    }
    void TearDown() override
    {
        ProCache::clear();
        // The test clock is dropped so a clock set by one test does not stay in place for the
        // next.
        ProCache::setClockForTesting(nullptr);
        OrgScreenTest::TearDown();
    }

    Reply replyFor(const std::string& action, const std::string& name, const ordered_json& body)
    {
        // A failing name is checked before every other branch, get_my_permissions included, so any
        // named call comes back with success false and message server_error.
        if (failing.count(name))
            return Reply::json({{"success", false}, {"message", "server_error"}});
        if (action == "get_my_permissions")
            return Reply::json(rights);
        if (action == "list_accounts") {
            // Search is a case-insensitive substring match on name or code: "acm" keeps only
            // ACME0001 of the three default accounts, "beta" keeps only BETA0002, and an empty
            // search keeps all three.
            const QString search = QString::fromStdString(body.value("search", std::string())).toLower();
            ordered_json rows = ordered_json::array();
            for (const ordered_json& a : accounts) {
                const QString n = QString::fromStdString(a.value("name", "")).toLower();
                const QString c = QString::fromStdString(a.value("code", "")).toLower();
                if (search.isEmpty() || n.contains(search) || c.contains(search))
                    rows.push_back(a);
            }
            return Reply::json({{"success", true}, {"accounts", rows}});
        }
        if (action == "list_requests") {
            // Requests must match the filter exactly on status, so both default requests answer
            // "pending" and none answers "fulfilled" until a row is marked so.
            const std::string status = body.value("status_filter", "");
            ordered_json rows = ordered_json::array();
            for (const ordered_json& row : requests)
                if (row.value("status", "") == status)
                    rows.push_back(row);
            return Reply::json({{"success", true}, {"requests", rows}});
        }
        // Any other action is answered, in this order, by writeHook when it returns a value, then
        // by writeReplies for that action, else by a bare success.
        ordered_json answer = {{"success", true}};
        if (std::optional<ordered_json> hooked = writeHook ? writeHook(action, body) : std::nullopt)
            answer = *hooked;
        else if (writeReplies.count(action))
            answer = writeReplies.at(action);
        // A request fulfilled or rejected leaves the pending list, as on the backend.
        if ((action == "fulfill_request" || action == "reject_request") && answer.value("success", false)) {
            // Only a successful answer marks the row, so a write scripted to fail leaves its
            // request pending.
            for (ordered_json& row : requests)
                if (row.value("id", "") == body.value("request_id", ""))
                    row["status"] = action == "fulfill_request" ? "fulfilled" : "rejected";
        }
        return Reply::json(answer);
    }

    // Counts exact names, so count("list_accounts:") sees only unfiltered account lists and not a
    // search for "beta".
    int count(const std::string& name) const { return int(std::count(asked.begin(), asked.end(), name)); }
    // Returns the recorded bodies whose action matches, in call order, so a test can check what a
    // call sent.
    std::vector<ordered_json> bodiesOf(const std::string& action) const
    {
        std::vector<ordered_json> out;
        for (const ordered_json& b : bodies)
            if (b.value("action", "") == action)
                out.push_back(b);
        return out;
    }

    void signInDeveloper()
    {
        // The auth route answers an admin login that flags the account as a developer, which the
        // two assertions below rely on.
        server.route(QStringLiteral("/functions/v1/account_auth"),
                     Reply::json({{"success", true},
                                  {"step", "admin_login"},
                                  {"org_code", "OPS00001"},
                                  {"org_name", "Ops"},
                                  {"role", "admin"},
                                  {"org_id", "1"},
                                  {"org_key", "key-1"},
                                  {"session_token", "ops-token"},
                                  {"is_developer", true},
                                  {"valid", true}}));
        waitForTask(session->loginAsAdmin(QStringLiteral("OPS00001"), QStringLiteral("pw")));
        ASSERT_TRUE(session->isAdminSession());
        ASSERT_TRUE(session->isDeveloper());
        // The session reads its own rights once signed in; the console's
        // calls are counted from here.
        LUMORA_WAIT_UNTIL(session->operatorRightsKnown());
        asked.clear();
        bodies.clear();
    }

    // Opens the console by its route (argument "tab"); the spies count its
    // settled loads and rights from the start.
    DeveloperScreen* open(int tab = 0)
    {
        // The tab argument rides in the route's variant map; tab 1 opens the requests section, as
        // TabOneOpensTheRequests checks.
        nav->pushRoute(PageRoutes::developer, QVariantMap{{QStringLiteral("tab"), tab}});
        auto* screen = qobject_cast<DeveloperScreen*>(nav->top());
        // Spies are only made when the top page is a DeveloperScreen; a null screen leaves the
        // previous spies in place.
        if (screen) {
            accountsSettled = std::make_unique<QSignalSpy>(screen, &DeveloperScreen::accountsSettled);
            requestsSettled = std::make_unique<QSignalSpy>(screen, &DeveloperScreen::requestsSettled);
            rightsSettled = std::make_unique<QSignalSpy>(screen, &DeveloperScreen::rightsSettled);
        }
        return screen;
    }
    // Opens the console and waits for the rights and both first loads.
    DeveloperScreen* openLoaded(int tab = 0)
    {
        DeveloperScreen* screen = open(tab);
        if (!screen)
            return nullptr;
        // Waits up to kEventWaitMs for at least one of each signal; on timeout it returns null,
        // which the callers' ASSERT_TRUE turns into a failure.
        if (!QTest::qWaitFor(
                [&] {
                    return rightsSettled->count() >= 1 && accountsSettled->count() >= 1
                        && requestsSettled->count() >= 1;
                },
                kEventWaitMs))
            return nullptr;
        return screen;
    }

    template <typename T = QWidget>
    static T* named(QWidget* parent, const QString& name)
    {
        // A null parent gives null, so a chain of lookups can be checked once at its end.
        return parent ? parent->findChild<T*>(name) : nullptr;
    }
    // Opens a list section; a section that opens reads its list again, and
    // the section is returned once that read has settled.
    DevAccountsTab* accountsTab(DeveloperScreen* screen)
    {
        // The accounts list is always awaited when its section opens.
        showListSection(screen, DeveloperScreen::DevSection::accounts, accountsSettled.get(), true);
        return screen->findChild<DevAccountsTab*>();
    }
    DevRequestsTab* requestsTab(DeveloperScreen* screen)
    {
        // Requests are awaited only when the screen holds the balance right; without it, opening
        // the section is not waited on.
        showListSection(screen, DeveloperScreen::DevSection::requests, requestsSettled.get(), screen->canBalance());
        return screen->findChild<DevRequestsTab*>();
    }
    static void showListSection(DeveloperScreen* screen, DeveloperScreen::DevSection section, QSignalSpy* settled,
                                bool reads)
    {
        // Only a change of section counts as opening; showing the current section again waits for
        // nothing.
        const bool opening = screen->section() != section;
        // The settle count is taken before showSection so that a reply settling during the call
        // still counts as new.
        const int before = settled ? int(settled->count()) : 0;
        screen->showSection(section);
        if (opening && reads && settled) {
            // A timeout is an EXPECT failure, so the caller still gets the tab back and goes on.
            EXPECT_TRUE(QTest::qWaitFor([&] { return settled->count() > before; }, kEventWaitMs));
        }
    }
    static QStringList cardCodes(DevAccountsTab* tab)
    {
        QStringList out;
        for (DevAccountCard* c : tab->cards())
            out << c->account().code;
        return out;
    }
    static QStringList requestIds(DevRequestsTab* tab)
    {
        QStringList out;
        for (DevRequestCard* c : tab->cards())
            out << c->request().id;
        return out;
    }
    QWidget* overlay(const QString& name)
    {
        // Polls overlaysNamed until an overlay with that name appears, then returns the first one,
        // or null after kEventWaitMs.
        if (!QTest::qWaitFor([&] { return !overlaysNamed(name).isEmpty(); }, kEventWaitMs))
            return nullptr;
        return overlaysNamed(name).first();
    }
    static void type(QWidget* parent, const char* field, const QString& text)
    {
        // The field is found by object name under the parent; ASSERT_TRUE here returns only from
        // this helper, so the caller goes on after a missing field.
        auto* f = parent->findChild<UnifiedQRTextField*>(QString::fromLatin1(field));
        ASSERT_TRUE(f) << field;
        // Clearing first makes the field hold exactly the typed text instead of adding to an
        // earlier value.
        f->lineEdit()->clear();
        QTest::keyClicks(f->lineEdit(), text);
    }
    static QString toast() { return CustomSnackBar::currentToastMessage(); }

    static ordered_json account(const char* code, const char* name, qint64 qr = 0, qint64 scan = 0,
                                bool developer = false, const char* created = "2026-01-01T00:00:00Z")
    {
        // The id is the code with an "id-" prefix, and both balances sit under wallets, the shape
        // the list replies carry.
        return {{"id", std::string("id-") + code},
                {"code", code},
                {"name", name},
                {"created_at", created},
                {"is_developer", developer},
                {"wallets", {{"qr_balance", qr}, {"scan_balance", scan}}},
                {"member_count", 1},
                {"last_activity", nullptr}};
    }
    static ordered_json request(const char* id, const char* code, const char* status = "pending")
    {
        // Every request asks for five QR and no scans under the same account name; only its id,
        // account code and status vary.
        return {{"id", id},         {"account_code", code}, {"account_name", "Acme"},
                {"qr_amount", 5},   {"scan_amount", 0},     {"purchase_amount_usd", nullptr},
                {"notes", nullptr}, {"status", status},     {"requested_at", "2026-03-02T10:00:00Z"}};
    }

    // The default rights reply grants administrator with no listed permissions, which the tests
    // find gives balance, delete and contact alike.
    ordered_json rights{{"success", true}, {"is_admin", true}, {"permissions", ordered_json::array()}};
    // OPS00001 is the signed-in developer's own account and the only developer one; ACME0001 holds
    // 10 QR and 200 scans and BETA0002 holds 3 and 50, the figures the sort test works from.
    ordered_json accounts =
        ordered_json::array({account("OPS00001", "Ops", 0, 0, true), account("ACME0001", "Acme", 10, 200),
                             account("BETA0002", "beta", 3, 50)});
    ordered_json requests = ordered_json::array({request("r1", "ACME0001"), request("r2", "BETA0002")});
    // writeReplies is keyed by bare action, while holds and failing are keyed by the full name
    // built in SetUp; asked and bodies grow with every developer_wallet call until signInDeveloper
    // or a test clears them.
    std::map<std::string, ordered_json> writeReplies;
    std::function<std::optional<ordered_json>(const std::string& action, const ordered_json& body)> writeHook;
    std::set<std::string> holds;
    std::set<std::string> failing;
    std::vector<std::string> asked;
    std::vector<ordered_json> bodies;
    // Each open makes these afresh, so their counts start at zero for each opened screen.
    std::unique_ptr<QSignalSpy> accountsSettled;
    std::unique_ptr<QSignalSpy> requestsSettled;
    std::unique_ptr<QSignalSpy> rightsSettled;
};
