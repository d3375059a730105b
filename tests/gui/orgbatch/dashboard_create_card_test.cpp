// The dashboard's code-creation card: shown only to sessions with the right
// to create, it opens the creator in organisation mode with the session.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "gui/orgsession/org_screen_test.h"
#include "screens/create/qr_creator_screen.h"
#include "screens/org/dashboard_card.h"
#include "screens/org/smart_account_dashboard_screen.h"
#include "support/event_wait.h"
#include "support/qt_printers.h"
#include "ui/page_routes.h"

namespace lumora_test_gui_orgbatch_dashboard_create_card_test {

namespace {

// Fixture over OrgScreenTest; it uses the base's session to log in and its nav to push routes and
// read the top page.
class DashboardCreateCard : public OrgScreenTest {
protected:
    // Logs in with an account of the given role and pushes the dashboard. It returns the dashboard
    // only once its "orgName" label exists, so callers get a built screen. It returns null if the
    // top page is not a dashboard or the label does not appear within kEventWaitMs.
    SmartAccountDashboardScreen* openDashboard(const char* role)
    {
        session->loginWithChosenAccount({{"code", "ORG-77"}, {"name", "Acme"}, {"role", role}, {"org_id", "77"}});
        nav->pushRoute(PageRoutes::dashboard);
        auto* dashboard = qobject_cast<SmartAccountDashboardScreen*>(nav->top());
        if (!dashboard
            || !QTest::qWaitFor([&] { return dashboard->findChild<QLabel*>(QStringLiteral("orgName")) != nullptr; },
                                kEventWaitMs))
            return nullptr;
        return dashboard;
    }
    // Finds the card by object name; null means the dashboard built no card for this session.
    static DashboardCard* card(QWidget* dashboard)
    {
        return dashboard->findChild<DashboardCard*>(QStringLiteral("createCodeCard"));
    }
};

TEST_F(DashboardCreateCard, OnlyRolesThatCreateSeeIt)
{
    struct Case {
        const char* role;
        bool shown;
    };
    // Of the four roles, only "read" is expected to lack the card; "create", "both" and "admin"
    // each show it.
    for (const Case& c : {Case{"read", false}, Case{"create", true}, Case{"both", true}, Case{"admin", true}}) {
        SCOPED_TRACE(c.role);
        SmartAccountDashboardScreen* dashboard = openDashboard(c.role);
        ASSERT_TRUE(dashboard);
        EXPECT_EQ(card(dashboard) != nullptr, c.shown);
        if (c.shown) {
            EXPECT_EQ(card(dashboard)->title(), loc("smartInviteCreateCode"));
            EXPECT_EQ(card(dashboard)->description(), loc("smartInviteCreateDesc"));
        }
        // Logging out and popping to the root gives each role a fresh dashboard. processEvents
        // lets events queued by the logout and the pop run before the next case logs in.
        session->logout();
        nav->popToRoot();
        QCoreApplication::processEvents();
    }
}

TEST_F(DashboardCreateCard, OpensTheCreatorInOrganisationModeWithTheSession)
{
    SmartAccountDashboardScreen* dashboard = openDashboard("create");
    ASSERT_TRUE(dashboard);
    ASSERT_TRUE(card(dashboard));
    // The click pushes the creator, so its parameters are read straight from the new top page.
    QTest::mouseClick(card(dashboard), Qt::LeftButton);
    auto* creator = qobject_cast<QRCreatorScreen*>(nav->top());
    ASSERT_TRUE(creator);
    EXPECT_EQ(creator->params().mode, QRCreatorMode::smart);
    // The provider is compared by pointer: the creator must hold this very session.
    EXPECT_EQ(creator->params().accountProvider, session);
    // A fresh creation: there is no template to edit and it is not a duplicate.
    EXPECT_FALSE(creator->params().editTemplate.has_value());
    EXPECT_FALSE(creator->params().isFreshDuplicate);
    // No visibility is chosen at start in organisation mode.
    EXPECT_EQ(creator->state().settings.visibility, std::nullopt);
}

} // namespace

} // namespace lumora_test_gui_orgbatch_dashboard_create_card_test
