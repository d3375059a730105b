// The members, notifications and settings pages offscreen, in a root window
// with a signed-in owner session against the scripted backend: the cache,
// the members callback chain, and what each page does when the backend
// refuses or fails.
#include <QAccessible>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <map>

#include "core/app_localizations.h"
#include "gui/orgsession/org_screen_test.h"
#include "screens/org/notifications_screen.h"
#include "screens/org/smart_account_members_screen.h"
#include "screens/org/smart_account_settings_screen.h"
#include "services/backend/pro_cache.h"
#include "support/scoped_routes.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"
#include "ui/code_text.h"
#include "widgets/common/clamped_label.h"
#include "widgets/common/smart_text_field.h"
#include "widgets/reader/qr_result_links.h"

namespace lumora_test_gui_orgpeople_org_people_pages_test {

namespace {

using Reply = TestHttpServer::Reply;
using Request = TestHttpServer::Request;

// Builds one row of a members list. The row id is "id-" plus the device code, so "D1" gets
// "id-D1", the name a held permission reply is later released by. The default argument is a null
// json value, so a row gets a "developer_permissions" field only when the caller passes
// permissions, for example an array holding "delete".
ordered_json memberRow(const char* device, const char* name, const char* role, ordered_json permissions = {})
{
    ordered_json row{{"id", std::string("id-") + device}, {"device_code", device}, {"name", name}, {"role", role}};
    if (!permissions.is_null())
        row["developer_permissions"] = permissions;
    return row;
}

// Builds one notification row whose title and body are localization keys filled from "params". Its
// creation time is 90 seconds before now, written as an ISO time with milliseconds, so every row
// reads as recent.
ordered_json notifRow(const char* id, bool read, const char* type = "balance_added")
{
    return {{"id", id},
            {"type", type},
            {"title", "notif_balance_added_title"},
            {"body", "notif_balance_added_body"},
            {"params", {{"qr", 1}, {"scans", 2}}},
            {"is_read", read},
            {"created_at", QDateTime::currentDateTimeUtc().addSecs(-90).toString(Qt::ISODateWithMs).toStdString()}};
}

// Each page is opened through the navigator by its route, in a window with a signed-in session.
// Every backend call is answered from the per-test answers map, which is keyed by function name
// and action.
class OrgPeoplePages : public OrgScreenTest {
protected:
    using Answer = std::function<std::optional<Reply>(const Request&)>;

    // The base set-up comes first, because the handler and the routes use its server, session and
    // navigator.
    void SetUp() override
    {
        OrgScreenTest::SetUp();
        // The cache is emptied so an entry left by an earlier test cannot make a page skip the
        // request this test scripts.
        ProCache::clear();
        // Every request is counted in asked before it is answered, including requests with no
        // answer, so a test can check that a call was or was not made. Scripted answers are tried
        // first, so a test can replace the two defaults below.
        server.setHandler([this](const Request& r) -> std::optional<Reply> {
            // The last path segment names the function: "/functions/v1/members" gives "members".
            const QString function = r.path.section(QLatin1Char('/'), -1);
            // A body without "action" gives an empty action, so the sign-in call is keyed
            // "account_auth:" with a trailing colon, the key signInOwner answers.
            const std::string key = function.toStdString() + ":" + r.json().value("action", "");
            ++asked[key];
            if (auto it = answers.find(key); it != answers.end())
                return it->second(r);
            // Default so the unread count asked for when a session starts succeeds as zero, unless
            // a test scripts its own.
            if (key == "notifications:unread_count")
                return Reply::json({{"success", true}, {"count", 0}});
            // Default so the slot claim made on sign-in succeeds without every test scripting it.
            if (key == "account_auth:claim_slot")
                return Reply::json({{"status", "claimed"}});
            return std::nullopt;
        });
        // The members page is handed this fixture's session. The two pages below are built without
        // arguments. All three stay registered until TearDown restores the routes.
        routes.add(PageRoutes::orgMembers, [this](const QVariant&) { return new SmartAccountMembersScreen(session); });
        routes.add(PageRoutes::notifications, [](const QVariant&) { return new NotificationsScreen(); });
        routes.add(PageRoutes::orgSettings, [](const QVariant&) { return new SmartAccountSettingsScreen(); });
    }
    // The test clock and the URL opener are lambdas that capture a test's locals by reference.
    // Both are reset here, before the base tear-down, so no later code calls into a finished
    // test's stack.
    void TearDown() override
    {
        routes.restore();
        ProCache::setClockForTesting(nullptr);
        ProCache::clear();
        QRResultLinks::setUrlOpener(nullptr);
        OrgScreenTest::TearDown();
    }

    // The body is copied into the lambda, and assigning to the map replaces any earlier answer for
    // the key. This is how tests change a reply partway through.
    void answer(const std::string& key, ordered_json body)
    {
        answers[key] = [body](const Request&) { return Reply::json(body); };
    }
    // An HTML body with status 502 is not the JSON the pages expect, so the call counts as failed
    // rather than refused.
    void fail(const std::string& key)
    {
        answers[key] = [](const Request&) { return Reply::text("gateway down", "text/html", 502); };
    }

    // With developer set, the reply marks the account as a developer account. The ASSERT ends only
    // this helper, so callers that depend on the sign-in must not continue past a failure
    // unchecked.
    void signInOwner(bool developer = false)
    {
        answer("account_auth:", ownerSignInReply({{"is_developer", developer}}));
        waitForTask(session->loginAsAdmin(QStringLiteral("ACME0001"), QStringLiteral("pw")));
        ASSERT_EQ(session->step(), AccountAuthStep::loggedIn);
    }

    // qobject_cast gives null when the top page is missing or of another type, so each test's
    // ASSERT_TRUE on the result catches a wrong route.
    template <typename T>
    T* openPage(const QString& route)
    {
        nav->pushRoute(route);
        return qobject_cast<T*>(nav->top());
    }

    // The scripted replies, looked up by the same "function:action" key that asked counts.
    std::map<std::string, Answer> answers;
    // Requests seen per key. Reading a key that was never asked returns 0 through operator[].
    std::map<std::string, int> asked;
    // The route overrides added in SetUp, restored in TearDown so later suites get the program's
    // pages again.
    ScopedRoutes routes;
};

// ---- Members ----------------------------------------------------------------

TEST_F(OrgPeoplePages, MembersCacheFreshStaleAndAFailedSilentReload)
{
    signInOwner();
    // The cache clock reads this local by reference, so moving it forward ages the cached entries
    // without waiting.
    QDateTime clock = QDateTime::currentDateTime();
    ProCache::setClockForTesting([&clock] { return clock; });
    // A one-member entry is put in before the page opens, so the first open can be served from it.
    ProCache::put(QStringLiteral("members"), QList<MemberModel>{MemberModel::fromJson(memberRow("D1", "Ann", "read"))});

    auto* page = openPage<SmartAccountMembersScreen>(PageRoutes::orgMembers);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->members().size(), 1);
    LUMORA_WAIT_UNTIL(page->findChild<QLabel*>(QStringLiteral("memberCode")) != nullptr);
    EXPECT_TRUE(CodeText::isApplied(page->findChild<QLabel*>(QStringLiteral("memberCode"))));
    QCoreApplication::processEvents();
    // processEvents gives a queued request the chance to go out before the count is read.
    EXPECT_EQ(asked["members:list"], 0) << "a fresh entry is shown without a request";
    nav->pop();

    // 181 seconds is one second past the 180-second freshness window, so the entry is now stale.
    clock = clock.addSecs(181);
    // The reload after the stale entry is shown will fail, which is how the silent failure below
    // is reached.
    fail("members:list");
    page = openPage<SmartAccountMembersScreen>(PageRoutes::orgMembers);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->members().size(), 1) << "a stale entry shows at once";
    LUMORA_WAIT_EQ(asked["members:list"], 1);
    LUMORA_WAIT_UNTIL(page->hasError());
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("errorView")));
    // The failure shows only as the page's error view, because the load was started silently
    // behind cached data.
    EXPECT_EQ(CustomSnackBar::currentToast(), nullptr) << "a silent reload shows no toast";
}

// The role choices of the Add Member sheet read as written: the "&" of
// "Reader & Creator" is text, not the mark of a keyboard mnemonic.
TEST_F(OrgPeoplePages, AddMemberRoleChoicesReadAsWritten)
{
    // The English table is chosen because the check depends on its role labels. The last assertion
    // below confirms one of them holds an '&'.
    AppLocalizations::selectTable(QStringLiteral("en"));
    signInOwner();
    answer("members:list", {{"success", true}, {"members", ordered_json::array()}});
    auto* page = openPage<SmartAccountMembersScreen>(PageRoutes::orgMembers);
    ASSERT_TRUE(page);
    page->findChild<QAbstractButton*>(QStringLiteral("addMemberButton"))->click();
    QWidget* sheet = nullptr;
    LUMORA_WAIT_UNTIL((sheet = window->findChild<QWidget*>(QStringLiteral("addMemberSheet"))) != nullptr);
    // The four role choices the sheet offers, each found by its "roleOption_" object name.
    for (const char* role : {"read", "create", "both", "admin"}) {
        auto* option = sheet->findChild<QPushButton*>(QStringLiteral("roleOption_") + QLatin1String(role));
        ASSERT_TRUE(option) << role;
        const QString written = loc(QStringLiteral("smartInviteRole_") + QLatin1String(role));
        // What the button shows and says: its accessible name is its text as drawn.
        QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(option);
        ASSERT_TRUE(shown) << role;
        EXPECT_EQ(shown->text(QAccessible::Name), written) << role;
        // mnemonic() returns a key only when the text marks one with a single '&'. An empty result
        // means the button takes no keyboard shortcut from its label.
        EXPECT_TRUE(QKeySequence::mnemonic(option->text()).isEmpty()) << role << " takes no shortcut";
    }
    EXPECT_TRUE(loc("smartInviteRole_both").contains(QLatin1Char('&')));
}

// The dashboard's callback, told apart from the page's by its type.
struct DashboardCallback {
    // Points at the test's counter, so calls made through a copy stored in the session are still
    // counted.
    int* calls;
    void operator()() const { ++*calls; }
};

TEST_F(OrgPeoplePages, MembersPageChainsTheCallbackItFoundAndPutsItBack)
{
    signInOwner();
    answer("members:list", {{"success", true}, {"members", {memberRow("D1", "Ann", "read")}}});
    int dashboardCalls = 0;
    session->onMembersChanged = DashboardCallback{&dashboardCalls};
    // std::function::target gives non-null only when the stored callable is exactly a
    // DashboardCallback, so this is false while the page's own wrapper holds the slot.
    const auto dashboardHolds = [&] { return session->onMembersChanged.target<DashboardCallback>() != nullptr; };

    // Two rounds show that putting the callback back leaves the slot ready for the page to chain
    // again on the next open.
    for (int round = 0; round < 2; ++round) {
        auto* page = openPage<SmartAccountMembersScreen>(PageRoutes::orgMembers);
        ASSERT_TRUE(page);
        LUMORA_WAIT_UNTIL(!page->isLoading());
        // After its first frame the page holds the slot: one call runs the
        // found callback once and reloads once.
        LUMORA_WAIT_UNTIL(session->onMembersChanged && !dashboardHolds());
        // Counts are taken just before the call, so the checks below measure only this one call.
        const int before = asked["members:list"];
        const int calls = dashboardCalls;
        session->onMembersChanged();
        // The page's wrapper calls the callback it found straight away, once.
        EXPECT_EQ(dashboardCalls, calls + 1);
        // ...and starts one reload of the list.
        LUMORA_WAIT_EQ(asked["members:list"], before + 1);
        nav->pop();
        // After the page closes, the slot again holds the dashboard's own callback, not a wrapper.
        LUMORA_WAIT_UNTIL(dashboardHolds());
        const int lists = asked["members:list"];
        session->onMembersChanged();
        EXPECT_EQ(dashboardCalls, calls + 2) << "the found callback is back";
        // processEvents lets any reload a leftover wrapper queued go out before the count is
        // compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(asked["members:list"], lists) << "the closed page no longer reloads";
    }

    // A slot that was cleared while the page was open stays cleared.
    auto* page = openPage<SmartAccountMembersScreen>(PageRoutes::orgMembers);
    ASSERT_TRUE(page);
    LUMORA_WAIT_UNTIL(session->onMembersChanged && !dashboardHolds());
    // The slot is emptied from outside while the page holds it. Closing the page must then not put
    // the found callback back.
    session->onMembersChanged = nullptr;
    // QPointer turns null once the page is deleted, which is what the wait below watches for.
    QPointer<QWidget> gone(page);
    nav->pop();
    LUMORA_WAIT_UNTIL(!gone);
    EXPECT_FALSE(session->onMembersChanged);
}

TEST_F(OrgPeoplePages, RefusedRenameAndPermissionSaveLeaveTheStoredValues)
{
    // A developer owner session. The own row with the admin role is what makes the permission
    // chips appear.
    signInOwner(true);
    // This device's own row is the administrator's: the chips are offered.
    answer("members:list",
           {{"success", true},
            {"members",
             {memberRow("D1", "Ann", "read", ordered_json::array({"delete"})), memberRow("D2", "Bob", "read"),
              memberRow("dev-gui-000111", "Owner", "admin")}}});
    // A refusal with a message, as opposed to a failed request, for both the rename and the
    // permission save.
    answer("members:rename_member", {{"success", false}, {"message", "forbidden"}});
    answer("developer_wallet:set_member_permissions", {{"success", false}, {"message", "forbidden"}});
    auto* page = openPage<SmartAccountMembersScreen>(PageRoutes::orgMembers);
    ASSERT_TRUE(page);
    LUMORA_WAIT_EQ(page->members().size(), 3);

    // A chip toggled and refused: the chips show the stored permissions again.
    const auto chip = [&](const char* device, const char* id) -> QPushButton* {
        for (QWidget* tile : page->findChildren<QWidget*>(QStringLiteral("memberTile")))
            if (tile->property("deviceCode").toString() == QLatin1String(device))
                return tile->findChild<QPushButton*>(QStringLiteral("permChip_") + QLatin1String(id));
        return nullptr;
    };
    ASSERT_TRUE(chip("D1", "balance"));
    EXPECT_TRUE(chip("D1", "delete")->isChecked());
    // Turns on "balance" for D1, which already holds only "delete". The save is refused.
    chip("D1", "balance")->click();
    LUMORA_WAIT_EQ(asked["developer_wallet:set_member_permissions"], 1);
    LUMORA_WAIT_UNTIL(CustomSnackBar::currentToastMessage() == loc("networkError"));
    // The chip is missing while the save is on its way, so the test waits for it to return before
    // reading its state.
    LUMORA_WAIT_UNTIL(chip("D1", "balance"));
    EXPECT_FALSE(chip("D1", "balance")->isChecked());
    EXPECT_TRUE(chip("D1", "delete")->isChecked());
    // The member model keeps the stored list, so the refused toggle never reached it.
    EXPECT_EQ(page->members()[0].developerPermissions, QStringList{"delete"});
    // The toast is dismissed so the rename's wait below sees a new toast, not this one.
    CustomSnackBar::dismissCurrent();

    // A refused rename changes nothing and says so.
    QWidget* tile = page->findChildren<QWidget*>(QStringLiteral("memberTile")).value(1);
    ASSERT_TRUE(tile);
    tile->findChild<QToolButton*>(QStringLiteral("renameButton"))->click();
    LUMORA_WAIT_UNTIL(!host->contents().isEmpty() && host->contents().last()->objectName() == "renameDialog");
    QWidget* dialog = host->contents().last();
    // Spaces around the name test trimming. The request carries "Robert", as checked below, while
    // the stored name stays "Bob".
    dialog->findChild<SmartTextField*>(QStringLiteral("renameField"))->setText(QStringLiteral(" Robert "));
    dialog->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
    LUMORA_WAIT_EQ(asked["members:rename_member"], 1);
    LUMORA_WAIT_UNTIL(CustomSnackBar::currentToastMessage() == loc("networkError"));
    EXPECT_EQ(page->members()[1].name, QStringLiteral("Bob"));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/functions/v1/members")).last().json().value("name", ""), "Robert");
}

// ---- Notifications ----------------------------------------------------------

TEST_F(OrgPeoplePages, FailedDeleteComesBackAndFailedMarkLeavesItUnread)
{
    signInOwner();
    answer("notifications:list",
           {{"success", true}, {"notifications", {notifRow("n1", false), notifRow("n2", true), notifRow("n3", true)}}});
    // Both the delete and the mark are refused, so the page's optimistic changes have to be
    // undone.
    answer("notifications:delete", {{"success", false}});
    answer("notifications:mark_read", {{"success", false}});
    auto* page = openPage<NotificationsScreen>(PageRoutes::notifications);
    ASSERT_TRUE(page);
    LUMORA_WAIT_EQ(page->notifications().size(), 3);

    // The tile is removed before any answer arrives. The refusal then has to put it back.
    page->remove(QStringLiteral("n2"));
    EXPECT_EQ(page->notifications().size(), 2) << "the tile goes at once";
    LUMORA_WAIT_UNTIL(CustomSnackBar::currentToastMessage() == loc("networkError"));
    // After the refusal there are three entries again, with n2 back at index 1, between n1 and n3.
    ASSERT_EQ(page->notifications().size(), 3);
    EXPECT_EQ(page->notifications()[1].id, QStringLiteral("n2")) << "back in its place";
    CustomSnackBar::dismissCurrent();

    // A failed mark leaves the entry unread; the sheet opens all the same.
    page->open(QStringLiteral("n1"));
    LUMORA_WAIT_UNTIL(page->sheet());
    EXPECT_FALSE(page->notifications()[0].isRead);

    // A delete the backend accepts also leaves the cache entry the page loaded.
    host->close(page->sheet());
    // From here deletes succeed. The count is taken first so the wait below checks for exactly one
    // more delete.
    answer("notifications:delete", {{"success", true}});
    const int deletes = asked["notifications:delete"];
    // value(2) is the third tile, n3, in the list restored above.
    QWidget* tile = page->findChildren<QWidget*>(QStringLiteral("notifTile")).value(2);
    ASSERT_TRUE(tile);
    tile->setFocus();
    // The Delete key on a focused tile deletes it, the same as the remove call.
    QTest::keyClick(tile, Qt::Key_Delete);
    LUMORA_WAIT_EQ(asked["notifications:delete"], deletes + 1);
    LUMORA_WAIT_EQ(page->notifications().size(), 2);
    // This page loaded its list itself, so its accepted delete is written through to the cache
    // entry as well.
    const auto cached = ProCache::get<QList<OrgNotificationModel>>(QStringLiteral("notifications"));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->size(), 2);
}

// Shown again from below (the dashboard's notice View while it is open), the
// page reads the list again and shows what arrived meanwhile.
TEST_F(OrgPeoplePages, ShownAgainTheNotificationsPageReadsItsListAgain)
{
    signInOwner();
    answer("notifications:list", {{"success", true}, {"notifications", {notifRow("n1", false)}}});
    auto* page = openPage<NotificationsScreen>(PageRoutes::notifications);
    ASSERT_TRUE(page);
    LUMORA_WAIT_EQ(page->notifications().size(), 1);
    const int depth = nav->depth();
    answer("notifications:list",
           {{"success", true}, {"notifications", {notifRow("n2", false), notifRow("n1", false)}}});
    // showRoute brings the open page to the front instead of pushing a second one, as the
    // unchanged depth checks.
    ASSERT_TRUE(nav->showRoute(PageRoutes::notifications));
    // The second list answer, with n2 ahead of n1, is read again when the page is shown.
    LUMORA_WAIT_EQ(page->notifications().size(), 2);
    EXPECT_EQ(page->notifications()[0].id, QStringLiteral("n2"));
    EXPECT_EQ(nav->top(), page);
    EXPECT_EQ(nav->depth(), depth);
}

// A delete refused once the page was left: the page's entry, written without
// the notification, no longer hides it; the next opening shows it again.
TEST_F(OrgPeoplePages, ADeleteRefusedAfterThePageWasLeftShowsTheNotificationAgain)
{
    signInOwner();
    answer("notifications:list", {{"success", true}, {"notifications", {notifRow("n1", false), notifRow("n2", true)}}});
    // held() keeps the reply on the server under the name "delete" until the test releases it, so
    // the page can be closed first.
    answers["notifications:delete"] = [](const Request&) {
        return Reply::json({{"success", false}, {"message", "forbidden"}}).held(QStringLiteral("delete"));
    };
    auto* page = openPage<NotificationsScreen>(PageRoutes::notifications);
    ASSERT_TRUE(page);
    LUMORA_WAIT_EQ(page->notifications().size(), 2);
    page->remove(QStringLiteral("n2"));
    LUMORA_WAIT_EQ(asked["notifications:delete"], 1);
    // The page is gone before the refusal arrives.
    nav->pop();
    // release returns how many held replies it let go: one.
    ASSERT_EQ(server.release(QStringLiteral("delete")), 1);
    // The refusal arriving after the page closed removes the cache entry that was written without
    // n2, so nothing hides n2 any longer.
    LUMORA_WAIT_UNTIL(!ProCache::get<QList<OrgNotificationModel>>(QStringLiteral("notifications")));

    page = openPage<NotificationsScreen>(PageRoutes::notifications);
    ASSERT_TRUE(page);
    // With no cache entry, the new page loads the list and n2 is back as the second entry.
    LUMORA_WAIT_EQ(page->notifications().size(), 2);
    EXPECT_EQ(page->notifications()[1].id, QStringLiteral("n2"));
}

TEST_F(OrgPeoplePages, TwelveUnreadShowTheirCountsAndAFailedMarkAllReloads)
{
    signInOwner();
    ordered_json rows = ordered_json::array();
    // Twelve unread rows with ids "0" to "11".
    for (int i = 0; i < 12; ++i)
        rows.push_back(notifRow(std::to_string(i).c_str(), false));
    answer("notifications:list", {{"success", true}, {"notifications", rows}});
    answer("notifications:mark_all_read", {{"success", false}});
    auto* page = openPage<NotificationsScreen>(PageRoutes::notifications);
    ASSERT_TRUE(page);
    LUMORA_WAIT_EQ(page->notifications().size(), 12);
    QLabel* count = page->findChild<QLabel*>(QStringLiteral("unreadFilterCount"));
    ASSERT_TRUE(count);
    // The filter count shows the exact number, 12, not a capped form.
    EXPECT_EQ(count->text(), QStringLiteral("12"));
    QToolButton* markAll = nullptr;
    // Several bar buttons share the name "barExtra". The mark-all button is the visible one whose
    // "role" property is "markAllRead".
    for (QToolButton* b : page->findChildren<QToolButton*>(QStringLiteral("barExtra")))
        if (b->property("role").toString() == QLatin1String("markAllRead") && !b->isHidden())
            markAll = b;
    ASSERT_TRUE(markAll);
    // The list count before the click, so the wait below checks for exactly one reload after the
    // failed mark-all.
    const int lists = asked["notifications:list"];
    markAll->click();
    LUMORA_WAIT_UNTIL(CustomSnackBar::currentToastMessage() == loc("networkError"));
    LUMORA_WAIT_EQ(asked["notifications:list"], lists + 1);
}

// The cached list shows at once while fresh; past 180 s it still shows at once
// and a silent load replaces it. A page that loaded the entry changes it in
// place without making it younger; a page started from the entry works on a copy.
TEST_F(OrgPeoplePages, NotificationsCacheFreshStaleAndItsAgeKeptByChanges)
{
    signInOwner();
    QDateTime clock = QDateTime::currentDateTime();
    ProCache::setClockForTesting([&clock] { return clock; });
    const QString key = QStringLiteral("notifications");
    // A one-notification entry stored at the test clock's time.
    ProCache::put(key, QList<OrgNotificationModel>{OrgNotificationModel::fromJson(notifRow("c1", false))});
    // Deletes succeed, so each change below is an accepted one.
    answer("notifications:delete", {{"success", true}});

    auto* page = openPage<NotificationsScreen>(PageRoutes::notifications);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->notifications().size(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(asked["notifications:list"], 0) << "a fresh entry is shown without a request";
    // This page started from the cache entry, so its delete changes only its own copy.
    page->remove(QStringLiteral("c1"));
    LUMORA_WAIT_EQ(asked["notifications:delete"], 1);
    LUMORA_WAIT_UNTIL(page->notifications().isEmpty());
    ASSERT_TRUE(ProCache::get<QList<OrgNotificationModel>>(key));
    // The page's list is empty, yet the entry still holds c1.
    EXPECT_EQ(ProCache::get<QList<OrgNotificationModel>>(key)->size(), 1) << "a page started from the entry has a copy";
    nav->pop();

    // 181 seconds after the put, one past the 180-second window, the entry is stale.
    clock = clock.addSecs(181);
    EXPECT_FALSE(ProCache::isFresh(key));
    answer(
        "notifications:list",
        {{"success", true}, {"notifications", {notifRow("n1", false), notifRow("n2", false), notifRow("n3", true)}}});
    page = openPage<NotificationsScreen>(PageRoutes::notifications);
    ASSERT_TRUE(page);
    // The stale single entry is shown at once, and the three-row answer replaces it when the
    // silent load ends.
    EXPECT_EQ(page->notifications().size(), 1) << "a stale entry shows at once";
    LUMORA_WAIT_EQ(asked["notifications:list"], 1);
    LUMORA_WAIT_EQ(page->notifications().size(), 3);
    // The load wrote a new entry at the clock's current time, so it is fresh.
    EXPECT_TRUE(ProCache::isFresh(key));

    // The loaded entry follows the page's delete but keeps its age.
    clock = clock.addSecs(100);
    page->remove(QStringLiteral("n2"));
    LUMORA_WAIT_EQ(asked["notifications:delete"], 2);
    // The entry this page loaded follows its delete, from three rows to two, in place.
    LUMORA_WAIT_UNTIL(ProCache::get<QList<OrgNotificationModel>>(key)->size() == 2);
    // Still fresh: the change kept the load's time, 100 seconds ago.
    EXPECT_TRUE(ProCache::isFresh(key));
    // 100 plus 81 is 181 seconds since the load, past the window, even though the delete came
    // later.
    clock = clock.addSecs(81);
    EXPECT_FALSE(ProCache::isFresh(key)) << "181 s after the load, whatever changed since";
}

// Two permission saves on their way at once, answered in the other order:
// each member ends with its own selection.
TEST_F(OrgPeoplePages, TwoMemberActionsAtOnceUpdateTheirOwnEntries)
{
    signInOwner(true);
    answer("members:list",
           {{"success", true},
            {"members",
             {memberRow("D1", "Ann", "read"), memberRow("D2", "Bob", "read"),
              memberRow("dev-gui-000111", "Owner", "admin")}}});
    // Each reply is held under the target member's row id, "id-D1" or "id-D2", so the test can
    // answer them in any order.
    answers["developer_wallet:set_member_permissions"] = [](const Request& r) {
        // The page names each member by its row id.
        return Reply::json({{"success", true}}).held(QString::fromStdString(r.json().value("target_member_id", "")));
    };
    auto* page = openPage<SmartAccountMembersScreen>(PageRoutes::orgMembers);
    ASSERT_TRUE(page);
    LUMORA_WAIT_EQ(page->members().size(), 3);
    const auto chip = [&](const char* device, const char* id) -> QPushButton* {
        for (QWidget* tile : page->findChildren<QWidget*>(QStringLiteral("memberTile")))
            if (tile->property("deviceCode").toString() == QLatin1String(device))
                return tile->findChild<QPushButton*>(QStringLiteral("permChip_") + QLatin1String(id));
        return nullptr;
    };
    ASSERT_TRUE(chip("D1", "balance"));
    // D1's save starts first. D2's chip is waited for because building D1's saving state may
    // rebuild the tiles.
    chip("D1", "balance")->click();
    LUMORA_WAIT_UNTIL(chip("D2", "contact"));
    chip("D2", "contact")->click();
    // Both saves are now on their way, with neither answered.
    LUMORA_WAIT_EQ(asked["developer_wallet:set_member_permissions"], 2);

    // D2's reply is let go first, the reverse of the order in which they were sent.
    EXPECT_EQ(server.release(QStringLiteral("id-D2")), 1);
    LUMORA_WAIT_UNTIL(chip("D2", "contact") && chip("D2", "contact")->isChecked());
    // D2 ends with only "contact", and D1's pending save has not touched it.
    EXPECT_EQ(page->members()[1].developerPermissions, QStringList{"contact"});
    EXPECT_TRUE(page->members()[0].developerPermissions.isEmpty()) << "D1's save is still on its way";
    EXPECT_FALSE(chip("D1", "balance")) << "D1 still shows its saving ring";
    // D1's reply arrives last and sets only D1's entry.
    EXPECT_EQ(server.release(QStringLiteral("id-D1")), 1);
    LUMORA_WAIT_UNTIL(chip("D1", "balance") && chip("D1", "balance")->isChecked());
    EXPECT_EQ(page->members()[0].developerPermissions, QStringList{"balance"});
    EXPECT_EQ(page->members()[1].developerPermissions, QStringList{"contact"});
    // Neither member took the other's selection.
    EXPECT_FALSE(chip("D1", "contact")->isChecked());
    EXPECT_FALSE(chip("D2", "balance")->isChecked());
}

// A balance request's contact links go to the opener encoded; the sheet's
// "viewRequests" is there only for a developer account's owner session, and it
// opens the operators' requests tab.
TEST_F(OrgPeoplePages, RequestLinksGoToTheOpenerAndViewRequestsOnlyForDevelopers)
{
    QVariant developerArgument;
    int developerPages = 0;
    // Records how often the console page is built and with what argument. The lambda captures
    // locals by reference, which is fine because routes are restored in TearDown, inside this
    // test.
    routes.add(PageRoutes::developer, [&](const QVariant& argument) {
        ++developerPages;
        developerArgument = argument;
        return new QWidget();
    });
    QList<QUrl> opened;
    // Catches opened links instead of handing them to the system, and reports each one as opened.
    // TearDown clears it.
    QRResultLinks::setUrlOpener([&opened](const QUrl& url) {
        opened << url;
        return true;
    });

    // The ordinary owner first, then the developer owner. Each round signs in anew with its own
    // flag.
    for (const bool developer : {false, true}) {
        SCOPED_TRACE(developer ? "developer" : "owner");
        // Cleared so each round's page loads its own list answer rather than the previous round's
        // entry.
        ProCache::clear();
        signInOwner(developer);
        ordered_json row = notifRow("p1", true, "purchase_request");
        // The phone has spaces, a plus sign and punctuation. The address contains '&' and '=',
        // which would otherwise start new fields in a mailto link.
        row["params"] = {{"phone", " +90 (555) 123-45 "}, {"email", "x&cc=y@z.w"}, {"account_code", "ACME"}};
        answer("notifications:list", {{"success", true}, {"notifications", {row}}});
        auto* page = openPage<NotificationsScreen>(PageRoutes::notifications);
        ASSERT_TRUE(page);
        LUMORA_WAIT_EQ(page->notifications().size(), 1);

        opened.clear();
        page->findChild<QPushButton*>(QStringLiteral("whatsappLink"))->click();
        page->findChild<QPushButton*>(QStringLiteral("emailLink"))->click();
        ASSERT_EQ(opened.size(), 2);
        // Only the phone's digits go into the link.
        EXPECT_TRUE(opened[0].toEncoded().startsWith("https://wa.me/9055512345?")) << opened[0].toEncoded().constData();
        // '&' and '=' are percent-encoded, so they stay part of the address.
        EXPECT_TRUE(opened[1].toEncoded().startsWith("mailto:x%26cc%3Dy@z.w?")) << opened[1].toEncoded().constData();

        page->open(QStringLiteral("p1"));
        LUMORA_WAIT_UNTIL(page->sheet());
        auto* view = page->sheet()->findChild<QPushButton*>(QStringLiteral("viewRequestsButton"));
        // Without a developer account there is no button. The sheet is closed, the page popped and
        // the session ended so the next round starts clean.
        if (!developer) {
            EXPECT_FALSE(view);
            host->close(page->sheet());
            LUMORA_WAIT_UNTIL(!page->sheet());
            nav->pop();
            session->logout();
            continue;
        }
        ASSERT_TRUE(view);
        EXPECT_EQ(developerPages, 0);
        view->click();
        LUMORA_WAIT_EQ(developerPages, 1);
        // The sheet's button opens the console on tab 1, while the dashboard's card opens it on
        // tab 0.
        EXPECT_EQ(developerArgument.toMap().value(QStringLiteral("tab")).toInt(), 1);
    }

    // A developer account's member session: the console serves only owner
    // sessions, so it is not offered.
    nav->pop();
    session->logout();
    // A member session, with member id and name, on an account flagged as a developer account.
    session->loginWithChosenAccount({{"code", "ACME0001"},
                                     {"name", "Acme"},
                                     {"role", "admin"},
                                     {"member_id", "m-1"},
                                     {"member_name", "Desk"},
                                     {"org_id", "77"},
                                     {"org_key", "k"},
                                     {"is_developer", true}});
    // These two checks establish the case tested: a developer account, but not an owner session.
    ASSERT_TRUE(session->isDeveloper());
    ASSERT_FALSE(session->isAdminSession());
    ProCache::clear();
    ordered_json row = notifRow("p2", true, "purchase_request");
    answer("notifications:list", {{"success", true}, {"notifications", {row}}});
    auto* page = openPage<NotificationsScreen>(PageRoutes::notifications);
    ASSERT_TRUE(page);
    LUMORA_WAIT_EQ(page->notifications().size(), 1);
    page->open(QStringLiteral("p2"));
    LUMORA_WAIT_UNTIL(page->sheet());
    EXPECT_FALSE(page->sheet()->findChild<QPushButton*>(QStringLiteral("viewRequestsButton")));
}

// ---- Settings: cards ------------------------------------------------------------

// A card opens with its content fading in and closes by folding it away; the
// name editor and the e-mail form fade in. Every fade ends fully shown, with
// no effect left on the widget.
// A body of three lines keeps to the two lines of its tile: the last line
// shown ends with an ellipsis and no line is cut through or runs past the tile.
TEST_F(OrgPeoplePages, AThreeLineNotificationBodyKeepsToItsTile)
{
    // The English table, because the expected start and end of the shown text are English.
    AppLocalizations::selectTable(QStringLiteral("en"));
    signInOwner();
    ordered_json row = notifRow("n1", false);
    row["title"] = "notif_dev_balance_added_title";
    row["body"] = "notif_dev_balance_added_body";
    // These parameters fill the body past two lines.
    row["params"] = {{"account_name", "Blue Harbor Logistics"},
                     {"account_code", "BLUE0001"},
                     {"qr", 25},
                     {"scans", 400},
                     {"at", "2026-04-02T10:00:00Z"}};
    answer("notifications:list", {{"success", true}, {"notifications", {row}}});
    auto* page = openPage<NotificationsScreen>(PageRoutes::notifications);
    ASSERT_TRUE(page);
    LUMORA_WAIT_UNTIL(page->findChild<QLabel*>(QStringLiteral("notifBody")));
    auto* tile = page->findChild<QWidget*>(QStringLiteral("notifTile"));
    auto* body = page->findChild<ClampedLabel*>(QStringLiteral("notifBody"));
    ASSERT_TRUE(tile && body);
    // Eliding depends on the label's width, so the test waits until it is laid out at a usable
    // size.
    LUMORA_WAIT_UNTIL(body->isVisible() && body->width() > 100);
    QCoreApplication::processEvents();

    const QString shown = body->shownText();
    const QRect room = body->contentsRect();
    // Word-wrapped in the label's content rectangle, this gives the height the shown text really
    // takes.
    const QRect needed = body->fontMetrics().boundingRect(room, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, shown);
    EXPECT_LE(needed.height(), room.height()) << shown.toStdString();
    EXPECT_LE(body->sizeHint().height(), room.height() + 1) << "the label's own height holds its lines";
    // Two line spacings plus 2 pixels of slack bound the shown text to two lines.
    EXPECT_LE(needed.height(), body->fontMetrics().lineSpacing() * 2 + 2) << "two lines at most";
    // QChar(0x2026) is the ellipsis character. The second line is cut right after "scans".
    EXPECT_TRUE(shown.endsWith(QStringLiteral("scans") + QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Account: Blue Harbor Logistics (BLUE0001)"))) << shown.toStdString();
    // The body's rectangle in the tile's coordinates, so containment checks that no part runs past
    // the tile.
    const QRect inTile(body->mapTo(tile, QPoint(0, 0)), body->size());
    EXPECT_TRUE(tile->rect().contains(inTile))
        << "the body stays inside its tile: " << inTile.y() << "+" << inTile.height() << " in " << tile->height();
}

// An organisation's code and a code's number inside a notification's text are
// shown in the code face, on the tile and on the opened notice, in either
// language; the rest of the text stays plain text, markup in it shown as typed.
TEST_F(OrgPeoplePages, CodesInNotificationTextsAreShownInTheCodeFace)
{
    signInOwner();
    ordered_json limit = notifRow("n1", false, "qr_limit_reached");
    limit["title"] = "notif_qr_limit_reached_title";
    limit["body"] = "notif_qr_limit_reached_body";
    limit["params"] = {{"code", "ACME0001-00042"}};
    ordered_json added = notifRow("n2", false, "dev_balance_added");
    added["title"] = "notif_dev_balance_added_title";
    added["body"] = "notif_dev_balance_added_body";
    // Markup and an '&' in the account name check that names are escaped in the rich text, not
    // read as markup.
    added["params"] = {{"account_name", "<b>Blue</b> & Co"},
                       {"account_code", "BLUE0001"},
                       {"qr", 2},
                       {"scans", 0},
                       {"at", "2026-04-02T10:00:00Z"}};
    answer("notifications:list", {{"success", true}, {"notifications", {limit, added}}});
    // Each notice and the one code its body should show in the code face.
    const struct {
        const char* id;
        const char* code;
    } notices[] = {{"n1", "ACME0001-00042"}, {"n2", "BLUE0001"}};
    // English and Arabic, so the code spans are found whichever table fills the text.
    for (const char* language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        AppLocalizations::selectTable(QLatin1String(language));
        // Cleared so each language's page loads the list and builds its tiles anew.
        ProCache::clear();
        auto* page = openPage<NotificationsScreen>(PageRoutes::notifications);
        ASSERT_TRUE(page);
        LUMORA_WAIT_EQ(page->findChildren<QWidget*>(QStringLiteral("notifTile")).size(), 2);
        for (const auto& notice : notices) {
            SCOPED_TRACE(notice.id);
            const QString code = QString::fromLatin1(notice.code);
            QWidget* tile = nullptr;
            for (QWidget* t : page->findChildren<QWidget*>(QStringLiteral("notifTile")))
                if (t->property("notificationId").toString() == QLatin1String(notice.id))
                    tile = t;
            ASSERT_TRUE(tile);
            auto* body = tile->findChild<ClampedLabel*>(QStringLiteral("notifBody"));
            ASSERT_TRUE(body);
            // Exactly one code span, and the checks below confirm it covers precisely the code in
            // the full text.
            ASSERT_EQ(body->codeSpans().size(), 1);
            EXPECT_EQ(body->fullText().mid(body->codeSpans()[0].start, body->codeSpans()[0].length), code);
            EXPECT_EQ(body->textFormat(), Qt::RichText);
            LUMORA_WAIT_UNTIL(body->isVisible() && body->width() > 100);
            // The code's part on the tile (the tile may cut the code's end) in the code face.
            EXPECT_TRUE(body->text().contains(CodeText::html(code.left(8)).chopped(7)))
                << body->text().toStdString();

            page->open(QString::fromLatin1(notice.id));
            LUMORA_WAIT_UNTIL(page->sheet());
            auto* sheetBody = page->sheet()->findChild<QLabel*>(QStringLiteral("sheetBody"));
            ASSERT_TRUE(sheetBody);
            EXPECT_EQ(sheetBody->textFormat(), Qt::RichText);
            EXPECT_TRUE(sheetBody->text().contains(CodeText::html(code))) << sheetBody->text().toStdString();
            // The account's name is shown as typed, never read as markup.
            if (QLatin1String(notice.id) == QLatin1String("n2")) {
                // The name's markup and '&' appear as escaped entities, so they display as typed.
                EXPECT_TRUE(sheetBody->text().contains(QStringLiteral("&lt;b&gt;Blue&lt;/b&gt; &amp; Co")))
                    << sheetBody->text().toStdString();
            }
            QWidget* sheet = page->sheet();
            host->close(sheet);
            // The sheet must be gone before the next notice opens its own.
            LUMORA_WAIT_UNTIL(page->sheet() == nullptr);
        }
        // A title without a code stays plain text.
        EXPECT_EQ(page->findChild<ClampedLabel*>(QStringLiteral("notifTitle"))->textFormat(), Qt::PlainText);
        nav->pop();
    }
    // English is selected again so later tests do not inherit the Arabic table.
    AppLocalizations::selectTable(QStringLiteral("en"));
}

TEST_F(OrgPeoplePages, SettingsCardsOpenFadingInAndCloseFolding)
{
    signInOwner();
    auto* page = openPage<SmartAccountSettingsScreen>(PageRoutes::orgSettings);
    ASSERT_TRUE(page);
    // Card headers share one object name and are told apart by their accessible name, the
    // localized title.
    const auto header = [&](const char* titleKey) -> QPushButton* {
        for (QPushButton* h : page->findChildren<QPushButton*>(QStringLiteral("cardHeader")))
            if (h->accessibleName() == loc(titleKey))
                return h;
        return nullptr;
    };
    const auto row = [&](const char* name) { return page->findChild<QWidget*>(QString::fromLatin1(name)); };
    // True once the widget is shown and its fade has removed its effect.
    const auto fadedIn = [&](const char* name) {
        QWidget* w = row(name);
        return w && w->isVisible() && w->graphicsEffect() == nullptr;
    };
    ASSERT_TRUE(header("recoveryEmail"));
    // The card starts closed: its row exists but is hidden.
    EXPECT_FALSE(row("emailRow")->isVisible());

    header("recoveryEmail")->click();
    ASSERT_TRUE(row("emailRow"));
    QWidget* content = row("emailRow")->parentWidget();
    // Right after the click the content carries an opacity effect. The wait below checks the
    // effect is removed when the fade ends.
    EXPECT_TRUE(qobject_cast<QGraphicsOpacityEffect*>(content->graphicsEffect())) << "the content fades in";
    LUMORA_WAIT_UNTIL(content->graphicsEffect() == nullptr);
    EXPECT_TRUE(content->isVisible());

    page->findChild<QPushButton*>(QStringLiteral("emailRow"))->click();
    ASSERT_TRUE(row("emailForm"));
    EXPECT_TRUE(row("emailForm")->graphicsEffect());
    LUMORA_WAIT_UNTIL(fadedIn("emailForm"));

    page->findChild<QToolButton*>(QStringLiteral("editNameButton"))->click();
    ASSERT_TRUE(row("nameEditor"));
    EXPECT_TRUE(row("nameEditor")->graphicsEffect());
    LUMORA_WAIT_UNTIL(fadedIn("nameEditor"));
    // The editor's rebuild leaves the form without an effect, so it does not fade again.
    EXPECT_TRUE(fadedIn("emailForm")) << "rebuilding for the editor does not fade the form again";

    // Closing folds the shown content away before the closed card is built.
    QPointer<QWidget> folding(row("emailRow")->parentWidget());
    header("recoveryEmail")->click();
    ASSERT_TRUE(folding);
    EXPECT_TRUE(folding->isVisible()) << "still shown while it folds";
    LUMORA_WAIT_UNTIL(!folding);
    // The closed card's row is built again, hidden.
    LUMORA_WAIT_UNTIL(row("emailRow") && !row("emailRow")->isVisible());
    // The organisation's code, hidden or shown, in the code face; its name not.
    ASSERT_TRUE(row("codeRow"));
    // The code's value label uses the code face and the name's does not.
    EXPECT_TRUE(CodeText::isApplied(row("codeRow")->findChild<QLabel*>(QStringLiteral("value"))));
    EXPECT_FALSE(CodeText::isApplied(row("nameRow")->findChild<QLabel*>(QStringLiteral("value"))));
}

// A refused password change names its reason on the field it concerns; only a
// reply without one is a network error.
TEST_F(OrgPeoplePages, PasswordChangeRefusalsReadAsTheirReason)
{
    signInOwner();
    const struct {
        const char* message;
        const char* currentKey; // the current-password field's error, or null
        const char* newKey; // the new-password field's error, or null
    } cases[] = {
        {"wrong_current_password", "wrongCurrentPassword", nullptr},
        {"rate_limited", "tooManyAttempts", nullptr},
        {"weak_password", nullptr, "weakPassword"},
    };
    for (const auto& c : cases) {
        // Clearing also removes the sign-in answer, which is no longer needed because the session
        // is already signed in.
        answers.clear();
        answer("account_auth:change_password", {{"success", false}, {"message", c.message}});
        auto* page = openPage<SmartAccountSettingsScreen>(PageRoutes::orgSettings);
        ASSERT_TRUE(page) << c.message;
        for (QPushButton* header : page->findChildren<QPushButton*>(QStringLiteral("cardHeader")))
            if (header->accessibleName() == loc("changePasswordTitle"))
                header->click();
        auto* current = page->findChild<SmartTextField*>(QStringLiteral("currentPasswordField"));
        auto* next = page->findChild<SmartTextField*>(QStringLiteral("newPasswordField"));
        ASSERT_TRUE(current && next) << c.message;
        current->setText(QStringLiteral("old-secret"));
        next->setText(QStringLiteral("new-secret"));
        // The change is awaited, so the refusal has been applied before the fields are read.
        waitForTask(page->changePassword());
        // The fields are looked up again because the form may be rebuilt when the refusal is
        // shown.
        current = page->findChild<SmartTextField*>(QStringLiteral("currentPasswordField"));
        next = page->findChild<SmartTextField*>(QStringLiteral("newPasswordField"));
        ASSERT_TRUE(current && next) << c.message;
        // A null key means that field shows no error. Comparing with nullopt checks that the error
        // is absent, not merely empty.
        const auto shown = [](const char* key) { return key ? std::optional<QString>(loc(key)) : std::nullopt; };
        EXPECT_EQ(current->errorText(), shown(c.currentKey)) << c.message;
        EXPECT_EQ(next->errorText(), shown(c.newKey)) << c.message;
        // The page is removed so each case opens a fresh page on a clean stack.
        nav->removePage(page);
    }
}

// ---- Settings: the recovery e-mail's one-time code ----------------------------

TEST_F(OrgPeoplePages, OneTimeCodeAttemptsAndCountdownEndInTheBanner)
{
    // A 5 ms tick makes the code countdown run out within the test.
    ScopedOverride tick(SmartAccountSettingsScreen::otpTick, std::chrono::milliseconds(5));
    signInOwner();
    // With an address on record, saving requests a code directly, as in the refusal cases below,
    // which pair an address on record with the code request.
    session->updateRecoveryEmail(QStringLiteral("old@acme.example"));
    answer("account_auth:request_email_otp", {{"success", true}});
    answer("account_auth:verify_email_otp", {{"success", false}, {"message", "wrong_otp"}});
    auto* page = openPage<SmartAccountSettingsScreen>(PageRoutes::orgSettings);
    ASSERT_TRUE(page);
    using State = SmartAccountSettingsScreen::EmailFormState;

    const auto requestCode = [&] {
        page->findChild<QPushButton*>(QStringLiteral("emailRow"))->click();
        // The spaces around the typed address test trimming. The request must carry the bare
        // address.
        page->findChild<SmartTextField*>(QStringLiteral("emailField"))->setText(QStringLiteral(" new@acme.example "));
        page->saveEmail();
    };
    // Opening the card shows its row.
    for (QPushButton* header : page->findChildren<QPushButton*>(QStringLiteral("cardHeader")))
        if (header->accessibleName() == loc("recoveryEmail"))
            header->click();
    requestCode();
    LUMORA_WAIT_EQ(page->emailState(), State::otpEntry);
    const ordered_json sent = server.lastRequest().json();
    EXPECT_EQ(sent.value("email", ""), "new@acme.example");

    const auto enter = [&](const char* code) {
        page->findChild<SmartTextField*>(QStringLiteral("otpField"))->setText(QString::fromLatin1(code));
        page->verifyOtp();
    };
    // Five digits are refused before any request is made, as the zero count shows.
    enter("12345");
    EXPECT_EQ(page->emailState(), State::otpEntry) << "five digits are refused here";
    EXPECT_EQ(asked["account_auth:verify_email_otp"], 0);
    // A full-length wrong code costs one of three attempts, shown as "2/3".
    enter("111111");
    LUMORA_WAIT_EQ(page->attemptsLeft(), 2);
    LUMORA_WAIT_EQ(page->emailState(), State::otpEntry);
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("otpAttempts"))->text(), QStringLiteral("2/3"));

    // Cancel returns to the form with the address kept; a new request starts over.
    page->cancelOtp();
    EXPECT_EQ(page->emailState(), State::idle);
    EXPECT_FALSE(page->otpTimerRunning());
    EXPECT_EQ(page->findChild<SmartTextField*>(QStringLiteral("emailField"))->text(),
              QStringLiteral(" new@acme.example "));
    // A new request starts over with three attempts.
    page->saveEmail();
    LUMORA_WAIT_EQ(page->emailState(), State::otpEntry);
    EXPECT_EQ(page->attemptsLeft(), 3);

    // The countdown runs out: the banner, and the timer stops.
    LUMORA_WAIT_EQ(page->emailState(), State::banned);
    EXPECT_FALSE(page->otpTimerRunning());
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("bannedBanner")));
}

// Each refusal of a recovery e-mail step reads as its reason; an address set
// meanwhile from another session is taken by this session, and the save goes
// on to the code step for the typed address.
TEST_F(OrgPeoplePages, RecoveryEmailRefusalsReadAsTheirReason)
{
    signInOwner();
    using State = SmartAccountSettingsScreen::EmailFormState;
    const struct {
        const char* label;
        // An empty address means the save goes through update_email. An address on record sends it
        // straight to request_email_otp.
        const char* onRecord; // the session's address when the page opens
        std::string step; // the refused call
        ordered_json reply;
        const char* errorKey;
    } cases[] = {
        {"save: invalid address",
         "",
         "account_auth:update_email",
         {{"step", "error"}, {"message", "invalid_email"}},
         "emailInvalid"},
        {"save: no answer", "", "account_auth:update_email", {{"step", "error"}}, "otpNetworkError"},
        {"code: invalid address",
         "old@acme.example",
         "account_auth:request_email_otp",
         {{"success", false}, {"message", "invalid_email"}},
         "emailInvalid"},
        {"code: too many",
         "old@acme.example",
         "account_auth:request_email_otp",
         {{"success", false}, {"message", "rate_limited"}},
         "tooManyAttempts"},
        {"code: mail not sent",
         "old@acme.example",
         "account_auth:request_email_otp",
         {{"success", false}, {"message", "email_send_failed"}},
         "emailSendFailed"},
    };
    // Opens the card and its form and types the new address.
    const auto typeAddress = [](SmartAccountSettingsScreen* page) {
        for (QPushButton* header : page->findChildren<QPushButton*>(QStringLiteral("cardHeader")))
            if (header->accessibleName() == loc("recoveryEmail"))
                header->click();
        page->findChild<QPushButton*>(QStringLiteral("emailRow"))->click();
        page->findChild<SmartTextField*>(QStringLiteral("emailField"))->setText(QStringLiteral("new@acme.example"));
    };
    for (const auto& c : cases) {
        // Each case has only its own refused step scripted.
        answers.clear();
        answer(c.step, c.reply);
        // Set before the page opens, so the page reads this case's address.
        session->updateRecoveryEmail(QString::fromLatin1(c.onRecord));
        auto* page = openPage<SmartAccountSettingsScreen>(PageRoutes::orgSettings);
        ASSERT_TRUE(page) << c.label;
        typeAddress(page);
        waitForTask(page->saveEmail());
        EXPECT_EQ(page->emailState(), State::idle) << c.label;
        auto* field = page->findChild<SmartTextField*>(QStringLiteral("emailField"));
        ASSERT_TRUE(field) << c.label;
        // Each refusal names its reason on the address field, and the form returns to idle.
        EXPECT_EQ(field->errorText(), loc(c.errorKey)) << c.label;
        nav->removePage(page);
    }

    // Set from another session: the session takes the address on record and a
    // code goes to the typed address.
    answers.clear();
    // Cleared so the code-request count below covers only this flow.
    asked.clear();
    // Another session has already set an address. The reply carries the address now on record.
    answer("account_auth:update_email",
           {{"step", "error"}, {"message", "email_already_set"}, {"recovery_email", "other@acme.example"}});
    answer("account_auth:request_email_otp", {{"success", true}});
    // No address on record, so the save starts with update_email.
    session->updateRecoveryEmail(QString());
    auto* page = openPage<SmartAccountSettingsScreen>(PageRoutes::orgSettings);
    ASSERT_TRUE(page);
    typeAddress(page);
    waitForTask(page->saveEmail());
    // The session takes the address the reply reported, not the typed one.
    EXPECT_EQ(session->recoveryEmail(), QStringLiteral("other@acme.example"));
    EXPECT_EQ(page->emailState(), State::otpEntry);
    EXPECT_TRUE(page->otpTimerRunning());
    EXPECT_EQ(asked["account_auth:request_email_otp"], 1);
    // The code still goes to the address typed on this page.
    EXPECT_EQ(server.lastRequest().json().value("email", ""), "new@acme.example");
    EXPECT_TRUE(page->findChild<SmartTextField*>(QStringLiteral("otpField")));
}

// A wrong code answered only after the countdown has run out keeps the banner:
// the entry is over, so no attempt is counted and the code field does not return.
TEST_F(OrgPeoplePages, WrongCodeAnsweredAfterTheCountdownKeepsTheBanner)
{
    ScopedOverride tick(SmartAccountSettingsScreen::otpTick, std::chrono::milliseconds(5));
    signInOwner();
    session->updateRecoveryEmail(QStringLiteral("old@acme.example"));
    answer("account_auth:request_email_otp", {{"success", true}});
    // The wrong-code reply is held under "verify" until the countdown has ended.
    answers["account_auth:verify_email_otp"] = [](const Request&) {
        return Reply::json({{"success", false}, {"message", "wrong_otp"}}).held(QStringLiteral("verify"));
    };
    auto* page = openPage<SmartAccountSettingsScreen>(PageRoutes::orgSettings);
    ASSERT_TRUE(page);
    using State = SmartAccountSettingsScreen::EmailFormState;
    for (QPushButton* header : page->findChildren<QPushButton*>(QStringLiteral("cardHeader")))
        if (header->accessibleName() == loc("recoveryEmail"))
            header->click();
    page->findChild<QPushButton*>(QStringLiteral("emailRow"))->click();
    page->findChild<SmartTextField*>(QStringLiteral("emailField"))->setText(QStringLiteral("new@acme.example"));
    page->saveEmail();
    LUMORA_WAIT_EQ(page->emailState(), State::otpEntry);
    page->findChild<SmartTextField*>(QStringLiteral("otpField"))->setText(QStringLiteral("111111"));
    // The task is kept so it can be awaited once the held reply is released.
    QCoro::Task<> checking = page->verifyOtp();
    // The state moves to verifying before the answer arrives.
    EXPECT_EQ(page->emailState(), State::verifying);
    LUMORA_WAIT_EQ(asked["account_auth:verify_email_otp"], 1);

    // The countdown ends while the check is on its way.
    LUMORA_WAIT_EQ(page->emailState(), State::banned);
    EXPECT_EQ(server.release(QStringLiteral("verify")), 1);
    waitForTask(std::move(checking));
    EXPECT_EQ(page->emailState(), State::banned);
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("bannedBanner")));
    // The late wrong answer counts no attempt, so three remain.
    EXPECT_EQ(page->attemptsLeft(), 3);
    EXPECT_FALSE(page->findChild<SmartTextField*>(QStringLiteral("otpField")));
    EXPECT_FALSE(page->otpTimerRunning());
}

} // namespace

} // namespace lumora_test_gui_orgpeople_org_people_pages_test
