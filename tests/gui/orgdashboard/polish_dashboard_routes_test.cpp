// The dashboard fixture stands in for organisation pages during a test and
// hands the registry back as it found it: all suites of a kind share one
// process, and a later suite opens the real pages by the same routes.
#include <memory>

#include "dashboard_fixture.h"
#include "support/scoped_routes.h"

namespace lumora_test_gui_orgdashboard_polish_dashboard_routes_test {

namespace {

// Runs the fixture's set-up, stand-ins and tear-down as a test of it would.
class PolishDashboardProbe : public DashboardFixture {
public:
    void TestBody() override { }
    void runWithStandIns()
    {
        SetUp();
        standInAllOrgPages();
        dropRoute(PageRoutes::notifications);
        standIn(PageRoutes::notifications);
        TearDown();
    }
};

TEST(PolishDashboardRoutes, TheFixtureHandsBackThePagesItStoodInFor)
{
    const QStringList routes{PageRoutes::orgScan,      PageRoutes::orgCodes,    PageRoutes::wallet,
                             PageRoutes::orgMembers,   PageRoutes::orgSettings, PageRoutes::developer,
                             PageRoutes::notifications};
    // Marked pages in place of the program's, so the test can tell them apart.
    ScopedRoutes marked;
    for (const QString& route : routes)
        marked.add(route, [route](const QVariant&) {
            auto* page = new QWidget();
            page->setObjectName(QStringLiteral("marked:") + route);
            return page;
        });

    PolishDashboardProbe probe;
    probe.runWithStandIns();

    for (const QString& route : routes) {
        SCOPED_TRACE(route.toStdString());
        const std::unique_ptr<QWidget> page(PageRoutes::create(route));
        ASSERT_TRUE(page);
        EXPECT_EQ(page->objectName(), QStringLiteral("marked:") + route);
    }
}

} // namespace

} // namespace lumora_test_gui_orgdashboard_polish_dashboard_routes_test
