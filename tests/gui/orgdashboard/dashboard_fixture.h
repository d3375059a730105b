#pragma once

// The dashboard in a root window with a session against a scripted backend:
// sign-ins of members and owners, stand-in pages for the organisation routes
// that have no page yet, and the backend's unread count and slot answers.
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <map>

#include "gui/orgsession/org_screen_test.h"
#include "screens/org/dashboard_bell.h"
#include "screens/org/dashboard_card.h"
#include "screens/org/dashboard_grid.h"
#include "screens/org/smart_account_dashboard_screen.h"
#include "support/event_wait.h"
#include "support/scoped_routes.h"
#include "support/wait_for_task.h"
#include "ui/page_routes.h"

class DashboardFixture : public OrgScreenTest {
protected:
    using Reply = TestHttpServer::Reply;
    using Request = TestHttpServer::Request;

    void SetUp() override
    {
        OrgScreenTest::SetUp();
        server.setHandler([this](const Request& r) -> std::optional<Reply> {
            // Reads without a body (the resolver link asked for as the section opens) are
            // left to the routes.
            const ordered_json body = r.json();
            if (!body.is_object())
                return std::nullopt;
            const std::string action = body.value("action", "");
            if (action == "unread_count") {
                ++unreadAsked;
                if (unreadFails)
                    return Reply::text("gateway down", "text/html", 502);
                return Reply::json({{"success", true}, {"count", unreadReply}});
            }
            if (action == "claim_slot") {
                const bool takeover = body.value("takeover", false);
                if (takeover)
                    ++takeoverClaims;
                const bool busy = takeover ? takeoverBusy : claimBusy;
                if (busy)
                    return Reply::json({{"status", "slot_busy"}, {"other_name", "Desk PC"}});
                return Reply::json({{"status", takeover ? "taken_over" : "claimed"}});
            }
            return std::nullopt;
        });
    }
    void TearDown() override
    {
        m_routes.restore();
        OrgScreenTest::TearDown();
    }

    // Registers a stand-in page for a route until the test ends, when the
    // route's own page comes back; it records the arguments it was opened with.
    void standIn(const QString& route)
    {
        m_routes.add(route, [this, route](const QVariant& arguments) -> QWidget* {
            opened[route] = arguments.toMap();
            auto* page = new QLabel(route);
            page->setObjectName(route);
            return page;
        });
    }
    // Leaves a route without a page until the test ends.
    void dropRoute(const QString& route) { m_routes.add(route, nullptr); }
    void standInAllOrgPages()
    {
        for (const QString& r : {PageRoutes::orgScan, PageRoutes::orgCodes, PageRoutes::wallet, PageRoutes::orgMembers,
                                 PageRoutes::orgSettings, PageRoutes::developer, PageRoutes::notifications})
            standIn(r);
    }

    void signInMember(const char* role, ordered_json extra = ordered_json::object())
    {
        ordered_json e{{"code", "ORG-77"}, {"name", "Acme"}, {"role", role}, {"org_id", "77"}};
        for (auto& [k, v] : extra.items())
            e[k] = v;
        session->loginWithChosenAccount(e);
    }
    void signInOwner(const char* code = "ACME0001", bool developer = false)
    {
        server.route(QStringLiteral("/functions/v1/account_auth"),
                     Reply::json(ownerSignInReply({{"is_developer", developer}}, code)));
        waitForTask(session->loginAsAdmin(QString::fromLatin1(code), QStringLiteral("pw")));
        ASSERT_TRUE(session->isAdminSession());
    }

    SmartAccountDashboardScreen* openDashboard()
    {
        nav->pushRoute(PageRoutes::dashboard);
        auto* dashboard = qobject_cast<SmartAccountDashboardScreen*>(nav->top());
        if (!dashboard)
            return nullptr;
        // Started: the callbacks are in and, for a session signed in, the
        // first unread count has come back (its answer cannot have been
        // applied before the spy exists: it needs the event loop).
        QSignalSpy unread(dashboard, &SmartAccountDashboardScreen::unreadSettled);
        const bool counts = session->step() == AccountAuthStep::loggedIn;
        if (!QTest::qWaitFor([&] { return session->onSlotBusy != nullptr && (!counts || !unread.isEmpty()); },
                             kEventWaitMs))
            return nullptr;
        return dashboard;
    }

    static QStringList cardNames(SmartAccountDashboardScreen* dashboard)
    {
        QStringList names;
        for (DashboardCard* card : dashboard->grid()->cards())
            names << card->objectName();
        return names;
    }
    static DashboardCard* card(SmartAccountDashboardScreen* dashboard, const char* name)
    {
        return dashboard->grid()->findChild<DashboardCard*>(QLatin1String(name));
    }

    qint64 unreadReply = 0;
    bool unreadFails = false;
    int unreadAsked = 0;
    bool claimBusy = false; // a plain claim finds the slot held elsewhere
    bool takeoverBusy = false; // so does a takeover
    int takeoverClaims = 0;
    std::map<QString, QVariantMap> opened;

private:
    ScopedRoutes m_routes;
};
