// The dashboard's card table by role and session kind, and its grid arithmetic.
#include <gtest/gtest.h>

#include "screens/org/dashboard_bell.h"
#include "screens/org/dashboard_cards.h"
#include "support/qt_printers.h"
#include "ui/page_routes.h"

namespace lumora_test_gui_orgdashboard_dashboard_cards_test {

namespace {

using Id = DashCardId;

// Collects the card ids in the order the table returns them, so the comparisons below also catch
// reordered cards and not just missing ones.
std::vector<Id> ids(const QList<DashCardSpec>& cards)
{
    std::vector<Id> out;
    for (const DashCardSpec& c : cards)
        out.push_back(c.id);
    return out;
}

// One row of the role table: the name serves as both the generated test's suffix and its printed
// parameter.
struct RoleCase {
    const char* name;
    DashSessionView session;
    std::vector<Id> cards;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const RoleCase& c, std::ostream* os) { *os << c.name; }

class CardTable : public ::testing::TestWithParam<RoleCase> { };

TEST_P(CardTable, ShowsTheCardsOfTheRoleAndSessionInOrder)
{
    // Compares the whole id vector, so an extra, missing or misplaced card fails the case.
    EXPECT_EQ(ids(DashboardCards::forSession(GetParam().session)), GetParam().cards);
}

// Member sessions carry no token; owners' do. "admin" reads and creates.
INSTANTIATE_TEST_SUITE_P(
    Sessions, CardTable,
    ::testing::Values(
        RoleCase{"ReadMember", {.canRead = true}, {Id::scan, Id::orgCodes, Id::wallet}},
        RoleCase{"CreateMember", {.canCreate = true}, {Id::create, Id::orgCodes, Id::wallet}},
        RoleCase{"BothMember", {.canRead = true, .canCreate = true}, {Id::scan, Id::create, Id::orgCodes, Id::wallet}},
        RoleCase{"MemberWithTheViewRight",
                 {.canRead = true, .canViewAccount = true},
                 {Id::scan, Id::orgCodes, Id::wallet, Id::accountInfo}},
        RoleCase{"AdminMemberWithoutToken",
                 {.canRead = true, .canCreate = true, .isAdmin = true},
                 {Id::scan, Id::create, Id::orgCodes, Id::wallet, Id::members}},
        RoleCase{"OwnerWithToken",
                 {.canRead = true, .canCreate = true, .isAdmin = true, .canViewAccount = true, .hasSessionToken = true},
                 {Id::scan, Id::create, Id::orgCodes, Id::wallet, Id::members, Id::orgSettings}},
        RoleCase{"DeveloperOwner",
                 {.canRead = true,
                  .canCreate = true,
                  .isAdmin = true,
                  .canViewAccount = true,
                  .hasSessionToken = true,
                  .isDeveloper = true},
                 {Id::scan, Id::create, Id::orgCodes, Id::wallet, Id::members, Id::orgSettings, Id::developer}},
        RoleCase{"DeveloperMemberWithoutToken",
                 {.canRead = true, .canViewAccount = true, .isDeveloper = true},
                 {Id::scan, Id::orgCodes, Id::wallet, Id::accountInfo}},
        RoleCase{"NoRole", {}, {Id::orgCodes, Id::wallet}}),
    [](const ::testing::TestParamInfo<RoleCase>& info) { return std::string(info.param.name); });

TEST(DashboardCardSpecs, GatedCardsNameTheirPlacementAndEveryCardItsPage)
{
    // Every flag set, so every gated card except account details, which appears only without a
    // token, is in the list.
    const DashSessionView all{.canRead = true,
                              .canCreate = true,
                              .isAdmin = true,
                              .canViewAccount = true,
                              .hasSessionToken = true,
                              .isDeveloper = true};
    // Keyed by id, so the check ignores the order already covered by the table; a repeated id
    // would overwrite its earlier entry here.
    std::map<Id, std::pair<std::optional<AdPlacement>, QString>> seen;
    for (const DashCardSpec& c : DashboardCards::forSession(all))
        seen[c.id] = {c.placement, c.route};
    const std::map<Id, std::pair<std::optional<AdPlacement>, QString>> expected{
        {Id::scan, {std::nullopt, PageRoutes::orgScan}},
        {Id::create, {std::nullopt, PageRoutes::creator}},
        {Id::orgCodes, {AdPlacement::openOrgCodes, PageRoutes::orgCodes}},
        {Id::wallet, {AdPlacement::openWallet, PageRoutes::wallet}},
        {Id::members, {AdPlacement::openMembers, PageRoutes::orgMembers}},
        {Id::orgSettings, {std::nullopt, PageRoutes::orgSettings}},
        {Id::developer, {std::nullopt, PageRoutes::developer}},
    };
    // Checks each card's placement and route together; a card that is absent from or extra to the
    // expected set also fails.
    EXPECT_EQ(seen, expected);
    // The account-details card (only without a token) opens the details page.
    const QList<DashCardSpec> member = DashboardCards::forSession({.canViewAccount = true});
    // ASSERT rather than EXPECT: if the last card is not account details, the route and title
    // checks below would read the wrong card, so the test stops here.
    ASSERT_EQ(ids(member).back(), Id::accountInfo);
    EXPECT_EQ(member.back().route, PageRoutes::accountInfo);
    EXPECT_EQ(member.back().titleKey, QStringLiteral("accountInfoTitle"));
}

// Columns and ratio step at different widths: for example, 400 and 401 both give 2 columns but
// ratios 0.8 and 0.9, while 749 gives 4 columns and 750 gives 5 at the same 1.0.
TEST(DashboardGridTable, ColumnsAndRatioFollowTheWidth)
{
    struct Case {
        double width;
        int columns;
        double ratio;
    };
    // Every threshold is strict: a width of exactly 400, 600, 900 or 1200 stays below it.
    const Case cases[] = {{320, 2, 0.8},  {400, 2, 0.8},  {401, 2, 0.9},  {500, 3, 0.9},  {600, 4, 0.9},
                          {601, 4, 1.0},  {900, 6, 1.0},  {901, 6, 1.1},  {1200, 6, 1.1}, {1201, 6, 1.2},
                          {1300, 6, 1.2}, {100, 2, 0.8},  {2000, 6, 1.2}, {749, 4, 1.0},  {750, 5, 1.0}};
    // The cases run in one loop, so each failure is tagged with its width to show which case
    // broke.
    for (const Case& c : cases) {
        const DashboardCards::Grid grid = DashboardCards::gridFor(c.width);
        EXPECT_EQ(grid.columns, c.columns) << c.width;
        // Compares within a few units in the last place, so a ratio computed with rounding still
        // matches its literal.
        EXPECT_DOUBLE_EQ(grid.ratio, c.ratio) << c.width;
    }
}

TEST(DashboardBellBadge, HiddenAtZeroThenTheCountThenNinePlus)
{
    // A negative count is hidden like zero, and any count above nine, such as 10 or 250, is capped
    // at "9+".
    const std::pair<qint64, const char*> cases[] = {{-1, ""}, {0, ""}, {1, "1"}, {9, "9"}, {10, "9+"}, {250, "9+"}};
    // The expected text is turned from Latin-1 into a QString, and the count is streamed so a
    // failure names its input.
    for (const auto& [count, text] : cases)
        EXPECT_EQ(DashboardBell::badgeText(count), QString::fromLatin1(text)) << count;
}

} // namespace

} // namespace lumora_test_gui_orgdashboard_dashboard_cards_test
