/*
 * Tests the organisation's code screen on OrgCodesFixture. A single deletion waits behind an undo
 * banner in its row, and delete-all waits behind an undo bar. Both commit when the manual clock
 * reaches the delay or when the page goes away. Further tests cover the status control, cache
 * freshness, the expiry sweep, failed loads, image downloads, keyboard and slide-pane actions, and
 * PDF reports through a replaced share dialog. OrgCodesUnderDashboard opens the list over an
 * administrator's dashboard to keep the undo bar clear of notices. OrgCodesReports records which
 * file names the share dialog is offered.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "widgets/settings/animated_settings_card.h"
#include "core/app_paths.h"
#include "gui/orgcodes/org_codes_fixture.h"
#include "platform/realtime_client.h"
#include "platform/share_sheet.h"
#include "screens/org/org_details_sheet.h"
#include "screens/org/org_vis_style.h"
#include "screens/org/smart_account_dashboard_screen.h"
#include "support/pdf_probe.h"
#include "support/scoped_override.h"
#include "ui/code_text.h"
#include "widgets/common/app_dialogs.h"
#include "widgets/records/qr_filter_sort_sheet.h"
#include "widgets/records/qr_search_bar.h"
#include "widgets/records/qr_type_filter_dropdown.h"

namespace lumora_test_gui_orgcodes_org_codes_screen_test {

using Body = SmartAccountCodesScreen::Body;

// Helpers that reach the list's delete paths and the overlays that delete-all opens.
class OrgCodesScreen : public OrgCodesFixture {
protected:
    // The labels of the context menu the Menu key opens on the list's current
    // card; the menu is closed again.
    static QStringList menuKeyLabels(QRCardList* list)
    {
        // What the Menu key sends.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5), list->mapToGlobal(QPoint(5, 5)));
        // sendEvent delivers the event synchronously, so any menu the list opens can be read right
        // after.
        QApplication::sendEvent(list, &menuKey);
        QStringList labels;
        if (!list->contextMenu()) {
            ADD_FAILURE() << "the Menu key opened no context menu";
            return labels;
        }
        for (QAction* a : list->contextMenu()->actions())
            labels << a->text();
        // The menu is closed so it does not take later input in the test.
        list->contextMenu()->close();
        return labels;
    }
    // Deletes a row's code from its card the way the context menu does.
    void deleteRow(SmartAccountCodesScreen* screen, const QString& fullCode)
    {
        const int row = rowKeys(screen).indexOf(fullCode);
        ASSERT_GE(row, 0) << fullCode.toStdString();
        // Triggering remove behaves like the menu's delete: the row must become a banner, and no
        // request is sent yet.
        screen->list()->trigger(row, QRCardList::Action::remove);
        ASSERT_TRUE(screen->list()->isBanner(row));
    }
    void pressConfirm()
    {
        QWidget* dialog = nullptr;
        // The confirm dialog is an overlay that may appear only after deleteAll() returns, so the
        // helper waits for it.
        LUMORA_WAIT_UNTIL((dialog = overlaysNamed(QStringLiteral("confirmDialog")).value(0)) != nullptr);
        auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"));
        ASSERT_NE(confirm, nullptr);
        QTest::mouseClick(confirm, Qt::LeftButton);
    }
    QPushButton* undoBarAction()
    {
        const QList<QWidget*> bars = overlaysNamed(QStringLiteral("undoBar"));
        // Null when no undo bar is showing; tests use this to check that the bar has closed.
        return bars.isEmpty() ? nullptr : bars.first()->findChild<QPushButton*>(QStringLiteral("undoAction"));
    }
};

TEST_F(OrgCodesScreen, UndoBeforeTheDelayRestoresAndTheDelayCommits)
{
    seed(3);
    SmartAccountCodesScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(rowKeys(screen), (QStringList{"ORG1-C1", "ORG1-C2", "ORG1-C3"}));

    deleteRow(screen, "ORG1-C2");
    // The row keeps its place as a banner, while the count pill already drops from 3 to 2.
    EXPECT_EQ(rowKeys(screen), (QStringList{"ORG1-C1", "undo_ORG1-C2", "ORG1-C3"}));
    EXPECT_EQ(screen->list()->card(1).banner->undoLabel, "Undo");
    // The delay is four seconds: the banner shows 4 at first and 3 after 1000 ms.
    EXPECT_EQ(screen->list()->card(1).banner->secondsLeft, 4);
    EXPECT_EQ(screen->countPill()->text(), "2");
    clock.advance(1000);
    EXPECT_EQ(screen->list()->card(1).banner->secondsLeft, 3);
    // At 1000 + 2999 = 3999 ms, one millisecond before the delay ends, a tap on the banner undoes
    // the deletion.
    clock.advance(2999);
    clickRow(screen->list(), 1);
    EXPECT_EQ(rowKeys(screen), (QStringList{"ORG1-C1", "ORG1-C2", "ORG1-C3"}));
    // Advancing well past the delay after the undo sends nothing.
    clock.advance(10000);
    EXPECT_TRUE(deleted.isEmpty());

    deleteRow(screen, "ORG1-C3");
    // Exactly 4000 ms commits. A successful answer removes the row and shows no toast.
    clock.advance(4000);
    LUMORA_WAIT_EQ(deleted, QStringList{"ORG1-C3"});
    EXPECT_EQ(rowKeys(screen), (QStringList{"ORG1-C1", "ORG1-C2"}));
    EXPECT_EQ(toast(), QString());
}

TEST_F(OrgCodesScreen, ARefusedDeletionComesBackAtItsPlaceWithAMessage)
{
    // A member's page (open(false)) with every row owned, so the member may delete C2 and the
    // backend then refuses it.
    seed(4);
    ownAll();
    refuse << "ORG1-C2";
    SmartAccountCodesScreen* screen = open(false);
    ASSERT_NE(screen, nullptr);
    deleteRow(screen, "ORG1-C2");
    clock.advance(4000);
    LUMORA_WAIT_EQ(deleted, QStringList{"ORG1-C2"});
    LUMORA_WAIT_EQ(toast(), loc("errorDeleting"));
    // The refused code returns between C1 and C3, where it was before.
    EXPECT_EQ(rowKeys(screen), (QStringList{"ORG1-C1", "ORG1-C2", "ORG1-C3", "ORG1-C4"}));
}

TEST_F(OrgCodesScreen, LeavingWithinTheDelaySendsTheDeletionAtOnce)
{
    seed(2);
    ownAll();
    SmartAccountCodesScreen* screen = open(false);
    ASSERT_NE(screen, nullptr);
    deleteRow(screen, "ORG1-C1");
    clock.advance(1500);
    // Removing the page 1500 ms into the delay sends the deletion at once instead of waiting for
    // the timer.
    nav->removePage(screen);
    LUMORA_WAIT_EQ(deleted, QStringList{"ORG1-C1"});
    // Its timer later finds nothing more to do.
    clock.advance(10000);
    QCoreApplication::processEvents();
    EXPECT_EQ(deleted, QStringList{"ORG1-C1"});
    // The cache was dropped: the next opening loads and no longer shows it.
    const int before = listed;
    SmartAccountCodesScreen* again = open(false);
    ASSERT_NE(again, nullptr);
    // One more list request shows the cache was not used; the backend has already dropped C1, so
    // only C2 comes back.
    EXPECT_EQ(listed, before + 1);
    EXPECT_EQ(rowKeys(again), QStringList{"ORG1-C2"});
}

TEST_F(OrgCodesScreen, AReloadWithinTheDelayKeepsTheBannerAndItsTimer)
{
    seed(3);
    SmartAccountCodesScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    deleteRow(screen, "ORG1-C2");
    clock.advance(2000);
    // F5 reloads while the banner is 2000 ms into its delay.
    QTest::keyClick(screen, Qt::Key_F5);
    LUMORA_WAIT_EQ(screen->body(), Body::list);
    EXPECT_EQ(rowKeys(screen), (QStringList{"ORG1-C1", "undo_ORG1-C2", "ORG1-C3"}));
    // After the reload the banner shows 2 seconds left, so it keeps its first deadline rather than
    // starting again at 4.
    EXPECT_EQ(screen->list()->card(1).banner->secondsLeft, 2);
    clock.advance(2000);
    LUMORA_WAIT_EQ(deleted, QStringList{"ORG1-C2"});
    EXPECT_EQ(rowKeys(screen), (QStringList{"ORG1-C1", "ORG1-C3"}));
}

TEST_F(OrgCodesScreen, DeleteAllTakesPendingCodesAndItsUndoRestoresPlaceholders)
{
    seed(3);
    SmartAccountCodesScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->deleteAllButton()->isVisibleTo(screen));
    deleteRow(screen, "ORG1-C1");
    // Delete-all starts while C1 is still pending as a banner.
    screen->deleteAll();
    pressConfirm();
    LUMORA_WAIT_UNTIL(screen->isDeleteAllPending());
    // While delete-all is pending every row is hidden, so the body is empty and the delete-all
    // button is hidden.
    EXPECT_EQ(screen->body(), Body::empty);
    EXPECT_FALSE(screen->deleteAllButton()->isVisibleTo(screen));

    // The single deletion's delay ends while the list is away; undo brings
    // everything back, the banner included, and that deletion then goes.
    clock.advance(3000);
    QPushButton* undo = undoBarAction();
    ASSERT_NE(undo, nullptr);
    // At 3000 ms on the clock, the undo restores all rows, with C1 still shown as its banner.
    QTest::mouseClick(undo, Qt::LeftButton);
    EXPECT_FALSE(screen->isDeleteAllPending());
    EXPECT_EQ(rowKeys(screen), (QStringList{"undo_ORG1-C1", "ORG1-C2", "ORG1-C3"}));
    // One more 1000 ms reaches C1's own 4000 ms, so C1 alone is sent.
    clock.advance(1000);
    LUMORA_WAIT_EQ(deleted, QStringList{"ORG1-C1"});
    EXPECT_EQ(rowKeys(screen), (QStringList{"ORG1-C2", "ORG1-C3"}));
    // Another 10000 ms sends nothing, so the undone delete-all left no pending deletion.
    clock.advance(10000);
    EXPECT_EQ(deleted, QStringList{"ORG1-C1"});

    // Again, with a deletion pending: the bar closes by itself and every code goes.
    deleteRow(screen, "ORG1-C2");
    screen->deleteAll();
    pressConfirm();
    LUMORA_WAIT_UNTIL(screen->isDeleteAllPending());
    // The banner and the bar started at the same clock time, so both delays end at 4000 ms. C2 is
    // sent once, not twice: deleted holds the earlier C1, then C2 and C3.
    clock.advance(4000);
    LUMORA_WAIT_EQ(deleted.size(), 3);
    EXPECT_EQ(deleted.mid(1), (QStringList{"ORG1-C2", "ORG1-C3"}));
    EXPECT_TRUE(overlaysNamed(QStringLiteral("undoBar")).isEmpty());
    EXPECT_FALSE(screen->isDeleteAllPending());
    EXPECT_EQ(screen->body(), Body::empty);
    // Nothing more is sent later, which shows no timer was left behind.
    clock.advance(10000);
    EXPECT_EQ(deleted.size(), 3);
}

TEST_F(OrgCodesScreen, AFailedAnswerOfThreeShowsAnErrorAndReloads)
{
    seed(3);
    refuse << "ORG1-C2";
    SmartAccountCodesScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    const int before = listed;
    screen->deleteAll();
    pressConfirm();
    LUMORA_WAIT_UNTIL(screen->isDeleteAllPending());
    clock.advance(4000);
    // All three deletions are sent even though C2 is refused.
    LUMORA_WAIT_EQ(deleted.size(), 3);
    LUMORA_WAIT_EQ(toast(), loc("errorDeleting"));
    // The reload shows only the refused C2, because the backend removed the others, and it costs
    // exactly one list request.
    LUMORA_WAIT_EQ(rowKeys(screen), QStringList{"ORG1-C2"});
    EXPECT_EQ(listed, before + 1);
}

// The list above the dashboard of an administrator's session, so that new
// notifications reach the dashboard's notice while the list is open.
class OrgCodesUnderDashboard : public OrgCodesScreen {
protected:
    // Logs in as administrator of org 77 and waits until the dashboard has set
    // session->onNewNotification. Only then is the list pushed on top, so notifications reach the
    // dashboard underneath.
    SmartAccountCodesScreen* openOverDashboard(int codes)
    {
        seed(codes);
        session->loginWithChosenAccount(
            ordered_json{{"code", "ORG1"}, {"name", "Acme"}, {"role", "admin"}, {"org_id", "77"}});
        nav->pushRoute(PageRoutes::dashboard);
        dashboard = qobject_cast<SmartAccountDashboardScreen*>(nav->top());
        if (!dashboard || !QTest::qWaitFor([&] { return session->onNewNotification != nullptr; }, kEventWaitMs))
            return nullptr;
        return open();
    }
    void notify()
    {
        RealtimeChange inserted;
        inserted.event = QStringLiteral("INSERT");
        inserted.table = QStringLiteral("notifications");
        // Each call uses a new id ("n-1", "n-2", …), so each push is a separate notification.
        inserted.newRecord = {{"id", "n-" + std::to_string(++notified)}, {"type", "qr_deleted"}};
        // The channel name carries org_id 77 from the login; the assert fails if the push is not
        // accepted.
        ASSERT_TRUE(realtime->push(QStringLiteral("org_notifications_77"), inserted));
    }
    // Rect in window coordinates, so widgets with different parents can be tested for overlap.
    static QRect onWindow(QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

    SmartAccountDashboardScreen* dashboard = nullptr;
    int notified = 0;
    // The notice duration is raised to one hour so the notice stays up for the whole test.
    ScopedOverride<int> noticeStays{CustomSnackBar::noticeDurationMs, 3600 * 1000};
};

// A notification arriving inside the undo window (the list's own deletions
// and any scan send them) stands apart from the undo bar: nothing is deleted
// until the window has run out unattended.
TEST_F(OrgCodesUnderDashboard, ANotificationInsideTheWindowLeavesTheUndoBarAlone)
{
    SmartAccountCodesScreen* screen = openOverDashboard(3);
    ASSERT_NE(screen, nullptr);
    screen->deleteAll();
    pressConfirm();
    LUMORA_WAIT_UNTIL(screen->isDeleteAllPending());
    // The first notification comes 500 ms into the delete-all window.
    clock.advance(500);
    notify();
    ASSERT_NE(dashboard->notice(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(deleted.isEmpty());
    ASSERT_NE(undoBarAction(), nullptr);
    EXPECT_FALSE(onWindow(undoBarAction()->parentWidget()).intersects(onWindow(dashboard->notice())));
    // 500 + 3499 = 3999 ms: the second notification arrives one millisecond before the window
    // ends, and nothing has been sent.
    clock.advance(3499);
    notify();
    QCoreApplication::processEvents();
    EXPECT_TRUE(deleted.isEmpty());
    EXPECT_TRUE(screen->isDeleteAllPending());
    // The last millisecond reaches 4000 ms, and all three codes are deleted in list order.
    clock.advance(1);
    LUMORA_WAIT_EQ(deleted, (QStringList{"ORG1-C1", "ORG1-C2", "ORG1-C3"}));
}

// With the notice already showing, the undo bar stands elsewhere: its Undo is
// not where the notice's View is, and it brings everything back.
TEST_F(OrgCodesUnderDashboard, WithTheNoticeShowingUndoIsNotWhereViewIsAndRestoresAll)
{
    SmartAccountCodesScreen* screen = openOverDashboard(3);
    ASSERT_NE(screen, nullptr);
    notify();
    QWidget* notice = dashboard->notice();
    ASSERT_NE(notice, nullptr);
    auto* view = notice->findChild<QPushButton*>(QStringLiteral("noticeAction"));
    ASSERT_NE(view, nullptr);
    // The View button's position is taken before delete-all, to check later that the undo bar did
    // not land on it.
    const QRect viewAt = onWindow(view);
    screen->deleteAll();
    pressConfirm();
    LUMORA_WAIT_UNTIL(screen->isDeleteAllPending());
    EXPECT_EQ(dashboard->notice(), notice); // not replaced
    QPushButton* undo = undoBarAction();
    ASSERT_NE(undo, nullptr);
    EXPECT_FALSE(onWindow(undo).intersects(viewAt));
    EXPECT_FALSE(onWindow(undo->parentWidget()).intersects(onWindow(notice)));
    // The undo comes at 3900 ms, inside the 4000 ms window.
    clock.advance(3900);
    QTest::mouseClick(undo, Qt::LeftButton);
    EXPECT_FALSE(screen->isDeleteAllPending());
    EXPECT_EQ(rowKeys(screen), (QStringList{"ORG1-C1", "ORG1-C2", "ORG1-C3"}));
    // Undo leaves the list on top; it does not move to the dashboard.
    EXPECT_EQ(nav->top(), screen);
    clock.advance(10000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(deleted.isEmpty());
    EXPECT_EQ(dashboard->notice(), notice);
}

// A reload inside the window keeps the codes being deleted hidden (a code
// made elsewhere meanwhile shows, and stays); once the deletion is answered,
// the list reloads.
TEST_F(OrgCodesScreen, ARefreshInsideTheDeleteAllWindowKeepsItsCodesHidden)
{
    seed(3);
    SmartAccountCodesScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    screen->deleteAll();
    pressConfirm();
    LUMORA_WAIT_UNTIL(screen->isDeleteAllPending());
    // A code created elsewhere during the window, at minute 200 and so newest.
    rows.insert(rows.begin(), row(QStringLiteral("ORG1-NEW"), "url", 200));
    int before = listed;
    screen->refreshButton()->click();
    // The refresh makes one list request; C1 to C3 stay hidden, so only the new code shows.
    LUMORA_WAIT_EQ(listed, before + 1);
    LUMORA_WAIT_EQ(screen->body(), Body::list);
    EXPECT_EQ(rowKeys(screen), QStringList{"ORG1-NEW"});
    // Undo brings back the list as loaded.
    QTest::mouseClick(undoBarAction(), Qt::LeftButton);
    // Undo restores the list as reloaded, with the new code first.
    EXPECT_EQ(rowKeys(screen), (QStringList{"ORG1-NEW", "ORG1-C1", "ORG1-C2", "ORG1-C3"}));

    rows.erase(rows.begin());
    screen->refreshButton()->click();
    LUMORA_WAIT_EQ(rowKeys(screen), (QStringList{"ORG1-C1", "ORG1-C2", "ORG1-C3"}));
    screen->deleteAll();
    pressConfirm();
    LUMORA_WAIT_UNTIL(screen->isDeleteAllPending());
    clock.advance(2000);
    // F5 at 2000 ms into a second delete-all leaves an empty body.
    QTest::keyClick(screen, Qt::Key_F5);
    LUMORA_WAIT_EQ(screen->body(), Body::empty);
    EXPECT_EQ(screen->list()->count(), 0);
    // A code added to the backend before the window ends.
    rows.push_back(row(QStringLiteral("ORG1-LATE"), "url", 10));
    before = listed;
    // The second 2000 ms reaches 4000 ms: the three deletions are sent, then one list request
    // shows only the late code, and no toast appears.
    clock.advance(2000);
    LUMORA_WAIT_EQ(deleted, (QStringList{"ORG1-C1", "ORG1-C2", "ORG1-C3"}));
    LUMORA_WAIT_EQ(listed, before + 1);
    LUMORA_WAIT_EQ(rowKeys(screen), QStringList{"ORG1-LATE"});
    EXPECT_EQ(toast(), QString());
}

TEST_F(OrgCodesScreen, MembersSeeNeitherStatusControlNorDeleteAll)
{
    seed(2);
    rows[0]["status"] = "paused";
    SmartAccountCodesScreen* screen = open(false);
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->deleteAllButton()->isVisibleTo(screen));
    EXPECT_TRUE(screen->exportButton()->isVisibleTo(screen));
    for (int row = 0; row < screen->list()->count(); ++row)
        EXPECT_FALSE(screen->list()->card(row).onStatus) << row;
    // A tap where an administrator's control would be opens nothing and toggles nothing.
    clickRow(screen->list(), 0);
    QCoreApplication::processEvents();
    // The request count still equals the list loads, so the tap sent no toggle and opened nothing
    // that loads.
    EXPECT_EQ(server.requestCount(), listed);
}

TEST_F(OrgCodesScreen, TheStatusControlPausesAndResumesWithToasts)
{
    seed(2);
    rows[1]["status"] = "expired";
    SmartAccountCodesScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    // An empty cached list is stored so the test can see that the toggle drops it.
    ProCache::put(QStringLiteral("org_codes"), QList<OrgCodeModel>{});
    EXPECT_FALSE(screen->list()->card(1).onStatus); // expired: no control
    // The status control's area on card 0, computed by the list's look for a left-to-right layout;
    // the click goes to its centre.
    const QRectF area = screen->list()->look().statusArea(screen->list()->cardRect(0), 0, Qt::LeftToRight);
    ASSERT_FALSE(area.isEmpty());
    QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, Qt::NoModifier, area.center().toPoint());
    LUMORA_WAIT_EQ(toast(), loc("qrPaused"));
    EXPECT_EQ(screen->entries().at(screen->indexOfCode("ORG1-C1")).item.status, "paused");
    EXPECT_FALSE(ProCache::get<QList<OrgCodeModel>>(QStringLiteral("org_codes")));
    // The second toggle is called directly and awaited; it turns the paused code active again.
    waitForTask(screen->toggleStatus("ORG1-C1"));
    EXPECT_EQ(toast(), loc("qrResumed"));
    EXPECT_EQ(screen->entries().at(screen->indexOfCode("ORG1-C1")).item.status, "active");
}

// A pause in the code's details sheet reaches the backend without the list:
// the list opened again within the cache's 180 seconds loads what it now holds.
// A code expired with its scans refunded has none left on its card.
TEST_F(OrgCodesScreen, AChangeInTheDetailsSheetIsShownWhenTheListOpensAgain)
{
    seed(2);
    rows[1]["status"] = "expired";
    rows[1]["max_total_scans"] = 10;
    rows[1]["scan_count"] = 2;
    rows[1]["scans_remaining"] = 0;
    SmartAccountCodesScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(listed, 1);
    // The card shows max_total_scans over scans_remaining, "10 / 0"; scan_count 2 does not appear.
    EXPECT_EQ(screen->list()->card(1).countText, "10 / 0");

    // A tap on the card opens the details sheet.
    clickRow(screen->list(), 0);
    OrgDetailsSheet* details = screen->detailsSheet();
    ASSERT_NE(details, nullptr);
    // The code's number, copied or typed again, in the code face.
    EXPECT_TRUE(CodeText::isApplied(
        details->findChild<QWidget*>(QStringLiteral("copyRow"))->findChild<QLabel*>(QStringLiteral("value"))));
    // So is the number the folded details card shows as its subtitle.
    auto* detailsCard = details->findChild<AnimatedSettingsCard*>(QStringLiteral("detailsCard"));
    ASSERT_TRUE(detailsCard);
    EXPECT_EQ(detailsCard->subtitleFont().families().value(0), CodeText::family());
    // The scan log card's subtitle does not use the code face.
    EXPECT_NE(details->findChild<AnimatedSettingsCard*>(QStringLiteral("scanLogCard"))->subtitleFont().families().value(0),
              CodeText::family());
    QTest::mouseClick(details->statusButton(), Qt::LeftButton);
    // The test waits until the sheet's own copy of the code reports paused.
    LUMORA_WAIT_EQ(details->currentCode().status, QStringLiteral("paused"));
    nav->removePage(screen);

    screen = open();
    ASSERT_NE(screen, nullptr);
    // Reopening made a second list request instead of using the cache, and the list shows the
    // pause.
    EXPECT_EQ(listed, 2);
    EXPECT_EQ(screen->entries().at(screen->indexOfCode("ORG1-C1")).item.status, "paused");
}

TEST_F(OrgCodesScreen, TheSweepMarksExpiredOnlyOnASuccessfulAnswer)
{
    // Times are set relative to now, so one is two days past and the other twenty days ahead
    // whenever the test runs.
    const QString past = QDateTime::currentDateTimeUtc().addDays(-2).toString(Qt::ISODate);
    const QString future = QDateTime::currentDateTimeUtc().addDays(20).toString(Qt::ISODate);
    seed(3);
    rows[0]["expires_at"] = past.toStdString();
    rows[0]["max_total_scans"] = 10;
    rows[0]["scans_remaining"] = 10;
    rows[1]["expires_at"] = future.toStdString();
    rows[2]["expires_at"] = past.toStdString();
    rows[2]["status"] = "expired";

    expireReply = {{"success", false}, {"message", "not_expired"}};
    SmartAccountCodesScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    // Only C1 is swept: it is past its expiry and still active. C2 is not yet due, and C3 is
    // already expired.
    LUMORA_WAIT_EQ(expired, QStringList{"ORG1-C1"});
    QCoreApplication::processEvents();
    // A failed answer leaves C1 active.
    EXPECT_EQ(screen->entries().at(screen->indexOfCode("ORG1-C1")).item.status, "active");
    nav->removePage(screen);

    // The cache is cleared so that the second opening loads and sweeps again.
    ProCache::clear();
    expireReply = {{"success", true}, {"scans_refunded", 10}};
    screen = open();
    ASSERT_NE(screen, nullptr);
    // C1 is sent a second time; the success answer marks it expired and sets its remaining scans
    // from 10 to 0.
    LUMORA_WAIT_EQ(expired.size(), 2);
    LUMORA_WAIT_EQ(screen->entries().at(screen->indexOfCode("ORG1-C1")).item.status, QStringLiteral("expired"));
    EXPECT_EQ(screen->entries().at(screen->indexOfCode("ORG1-C1")).item.scansRemaining, 0);
    EXPECT_EQ(screen->entries().at(screen->indexOfCode("ORG1-C2")).item.status, "active");
}

TEST_F(OrgCodesScreen, AFreshCacheShowsSilentlyAndAStaleOneShowsThenReloads)
{
    QDateTime clockNow = QDateTime::currentDateTime();
    // The cache reads this lambda as its clock, so changing clockNow moves the cache's age.
    ProCache::setClockForTesting([&] { return clockNow; });
    seed(2);
    SmartAccountCodesScreen* first = open();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(listed, 1);
    nav->removePage(first);

    rows.push_back(row("ORG1-NEW", "text", 200));
    clockNow = clockNow.addSecs(179);
    // open(true, false) does not wait, so the body is checked as first shown.
    SmartAccountCodesScreen* cached = open(true, false);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->body(), Body::list);
    EXPECT_EQ(rowKeys(cached), (QStringList{"ORG1-C1", "ORG1-C2"}));
    QCoreApplication::processEvents();
    // At 179 seconds the cache is still fresh: it is shown without another request.
    EXPECT_EQ(listed, 1);
    nav->removePage(cached);

    clockNow = clockNow.addSecs(2);
    // At 179 + 2 = 181 seconds the cache is stale: its rows show at once, then the reload adds the
    // new code first.
    SmartAccountCodesScreen* stale = open(true, false);
    ASSERT_NE(stale, nullptr);
    EXPECT_EQ(stale->body(), Body::list);
    EXPECT_EQ(rowKeys(stale), (QStringList{"ORG1-C1", "ORG1-C2"}));
    LUMORA_WAIT_EQ(rowKeys(stale), (QStringList{"ORG1-NEW", "ORG1-C1", "ORG1-C2"}));
    EXPECT_EQ(listed, 2);
    // The clock is reset so later tests use real time.
    ProCache::setClockForTesting(nullptr);
}

TEST_F(OrgCodesScreen, AFailedLoadShowsTheFailureViewAndTryAgainLoads)
{
    seed(1);
    listFails = true;
    SmartAccountCodesScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->body(), Body::failed);
    // A failed load shows the failure body and a network toast; export is hidden and refresh
    // stays.
    EXPECT_EQ(toast(), loc("loadFailedNetwork"));
    EXPECT_FALSE(screen->exportButton()->isVisibleTo(screen));
    EXPECT_TRUE(screen->refreshButton()->isVisibleTo(screen));
    listFails = false;
    QTest::mouseClick(screen->tryAgainButton(), Qt::LeftButton);
    LUMORA_WAIT_EQ(screen->body(), Body::list);

    // A filter that leaves no code: "no results", the export disabled but shown.
    screen->setSearchText(QStringLiteral("nothing like this"));
    EXPECT_TRUE(screen->noResultsLabel()->isVisibleTo(screen));
    EXPECT_TRUE(screen->exportButton()->isVisibleTo(screen));
    EXPECT_FALSE(screen->exportButton()->isEnabled());
    EXPECT_EQ(screen->countPill()->text(), "0");

    // The only code pending deletion: its banner stays in view, without the bar's buttons.
    screen->setSearchText(QString());
    // With the only code pending deletion, the body stays a list showing its banner, and the
    // export is hidden.
    screen->list()->trigger(0, QRCardList::Action::remove);
    EXPECT_EQ(screen->body(), Body::list);
    EXPECT_TRUE(screen->list()->isBanner(0));
    EXPECT_FALSE(screen->exportButton()->isVisibleTo(screen));
    // At 4000 ms the deletion is sent.
    clock.advance(4000);
    LUMORA_WAIT_EQ(deleted, QStringList{"ORG1-C1"});
}

TEST_F(OrgCodesScreen, ADownloadOfAnErrorPageIsNeverSaved)
{
    seed(2);
    // C1's picture is the scripted 404 HTML page; C2's is a real PNG.
    rows[0]["image_url"] = (server.baseUrl() + QStringLiteral("/img/missing.png")).toStdString();
    rows[1]["image_url"] = (server.baseUrl() + QStringLiteral("/img/c2.png")).toStdString();
    SmartAccountCodesScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    QDir().mkpath(AppPaths::downloadsDir());
    const QStringList before = QDir(AppPaths::downloadsDir()).entryList(QDir::Files);
    screen->list()->trigger(0, QRCardList::Action::download);
    LUMORA_WAIT_EQ(toast(), loc("errorSharingImage"));
    // The error page is not saved: the downloads folder holds the same files as before.
    EXPECT_EQ(QDir(AppPaths::downloadsDir()).entryList(QDir::Files), before);

    screen->list()->trigger(1, QRCardList::Action::download);
    LUMORA_WAIT_EQ(toast(), loc("imageSaved"));
    const QStringList after = QDir(AppPaths::downloadsDir()).entryList(QDir::Files);
    // The good picture adds exactly one file.
    ASSERT_EQ(after.size(), before.size() + 1);
    // The painted row shows the picture once it has arrived; the failed one its type box.
    LUMORA_WAIT_UNTIL(!NetworkImageLoader::instance().cached(server.baseUrl() + "/img/c2.png").isNull());
    EXPECT_TRUE(NetworkImageLoader::instance().hasFailed(server.baseUrl() + "/img/missing.png"));
}

TEST_F(OrgCodesScreen, TheMenuAndDeleteKeysActOnTheCurrentCard)
{
    seed(3);
    ownAll();
    SmartAccountCodesScreen* screen = open(false);
    ASSERT_NE(screen, nullptr);
    QRCardList* list = screen->list();
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    // For a member's own code the menu offers only Download and Delete.
    EXPECT_EQ(menuKeyLabels(list), (QStringList{loc("smartCodeDownload"), loc("delete")}));

    list->setCurrentIndex(list->model()->index(2, 0));
    // The Delete key acts on the current row (2), turning C3 into a banner.
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(rowKeys(screen), (QStringList{"ORG1-C1", "ORG1-C2", "undo_ORG1-C3"}));
    // The slide pane holds the same two actions over half of the card.
    list->openActions(0, false);
    // The pane spans half the card width, that is, the viewport width minus both side margins,
    // divided by two, give or take 1 px.
    EXPECT_NEAR(list->actionExtent(), (list->viewport()->width() - 2 * QRCardList::kSideMargin) * 0.5, 1);
    EXPECT_FALSE(list->actionButton(QRCardList::Action::view)->isVisibleTo(list));
    EXPECT_TRUE(list->actionButton(QRCardList::Action::download)->isVisibleTo(list));
    EXPECT_TRUE(list->actionButton(QRCardList::Action::remove)->isVisibleTo(list));
}

// In the operators' organisation only the administrator deletes its codes: a
// page opened for another operator offers delete nowhere (slide pane, menu,
// Delete key, details sheet, delete-all) and sends no deletion.
TEST_F(OrgCodesScreen, APageThatDoesNotDeleteCodesOffersDeleteNowhere)
{
    seed(2);
    // deletesCodes false takes delete away from this page.
    nav->pushRoute(PageRoutes::orgCodes,
                   QVariantMap{{"orgCode", "ORG1"},
                               {"deviceCode", "dev-gui-000111"},
                               {"isAdmin", false},
                               {"deletesCodes", false},
                               {"sessionToken", "owner-token"}});
    auto* screen = qobject_cast<SmartAccountCodesScreen*>(nav->top());
    ASSERT_NE(screen, nullptr);
    LUMORA_WAIT_EQ(screen->body(), SmartAccountCodesScreen::Body::list);
    QRCardList* list = screen->list();
    for (int row = 0; row < list->count(); ++row)
        EXPECT_FALSE(list->card(row).onDelete) << row;

    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    EXPECT_EQ(menuKeyLabels(list), QStringList{loc("smartCodeDownload")});
    // The Delete key here is checked at the end: the keys are unchanged and nothing was sent.
    QTest::keyClick(list, Qt::Key_Delete);
    list->openActions(0, false);
    EXPECT_TRUE(list->actionButton(QRCardList::Action::download)->isVisibleTo(list));
    EXPECT_FALSE(list->actionButton(QRCardList::Action::remove)->isVisibleTo(list));
    list->closeActions(false);
    EXPECT_FALSE(screen->deleteAllButton()->isVisibleTo(screen));

    screen->showDetails(QStringLiteral("ORG1-C1"));
    ASSERT_NE(screen->detailsSheet(), nullptr);
    auto* sheetDelete = screen->detailsSheet()->findChild<QToolButton*>(QStringLiteral("detailsDeleteButton"));
    ASSERT_NE(sheetDelete, nullptr);
    // The sheet's delete button exists but is hidden, while its PDF button shows.
    EXPECT_FALSE(sheetDelete->isVisibleTo(screen->detailsSheet()));
    EXPECT_TRUE(screen->detailsSheet()
                    ->findChild<QToolButton*>(QStringLiteral("detailsPdfButton"))
                    ->isVisibleTo(screen->detailsSheet()));

    EXPECT_EQ(rowKeys(screen), (QStringList{"ORG1-C1", "ORG1-C2"}));
    EXPECT_TRUE(deleted.isEmpty()) << deleted.join(' ').toStdString();
}

// ---- Reports ------------------------------------------------------------------------------

class OrgCodesReports : public OrgCodesScreen {
protected:
    void SetUp() override
    {
        OrgCodesScreen::SetUp();
        // The output folder under the data root, where the replaced dialog saves reports.
        QDir().mkpath(data.root() + QStringLiteral("/out"));
        // The share dialog is replaced: it records the offered file name and returns a path in the
        // output folder, so pdf_probe can read the saved report.
        ShareSheet::setDialog(
            [this](QWidget*, ShareSheet::DialogRequest request) -> QCoro::Task<std::optional<QString>> {
                offered << QFileInfo(request.startPath).fileName();
                const QString path = data.root() + QStringLiteral("/out/") + QFileInfo(request.startPath).fileName();
                saved = path;
                co_return path;
            });
    }
    void TearDown() override
    {
        ShareSheet::setDialog(nullptr);
        OrgCodesScreen::TearDown();
    }
    QStringList offered;
    QString saved;
};

TEST_F(OrgCodesReports, TheAllCodesReportHoldsTheFilteredCodes)
{
    seed(3);
    rows[0]["data_type"] = "text";
    // A 300-character label, used later to check that a report's file name cuts it.
    rows[0]["label"] = json::toStd(QString(300, QChar(0x0639)));
    rows[0]["image_url"] = (server.baseUrl() + QStringLiteral("/img/c1.png")).toStdString();
    rows[1]["label"] = "Shop window";
    rows[2]["data_type"] = "text";
    rows[2]["label"] = "Back office";
    SmartAccountCodesScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    // Selecting "text" narrows the list to C1 and C3.
    screen->typeFilter()->config().selected->insert(QStringLiteral("text"));
    screen->setSearchText(QString());
    waitForTask(screen->exportAllPDF());
    EXPECT_EQ(toast(), loc("pdfGenerated"));
    ASSERT_EQ(offered.size(), 1);
    // The file name joins the organisation code and the current date in yyyyMMdd form.
    EXPECT_EQ(offered[0], QStringLiteral("account_ORG1_%1.pdf").arg(QDate::currentDate().toString("yyyyMMdd")));
    // Scans are asked for only the filtered codes, in list order.
    EXPECT_EQ(scansAsked, (QStringList{"ORG1-C1", "ORG1-C3"}));
    const QString text = pdf_probe::text(saved);
    EXPECT_TRUE(text.contains("Back office"));
    EXPECT_FALSE(text.contains("Shop window"));
    // The city comes from the scripted scan that every log holds.
    EXPECT_TRUE(text.contains("Izmir"));
    EXPECT_FALSE(screen->isExporting());

    // One code's report, named after its (cut) label.
    offered.clear();
    waitForTask(screen->sharePDF(screen->entries().at(screen->indexOfCode("ORG1-C1")).item));
    EXPECT_EQ(toast(), loc("pdfGenerated"));
    ASSERT_EQ(offered.size(), 1);
    // One code's report is named "qr_", then the first 60 of the 300 label characters, then "_".
    EXPECT_TRUE(offered[0].startsWith(QStringLiteral("qr_") + QString(60, QChar(0x0639)) + "_"));
    EXPECT_TRUE(offered[0].endsWith(".pdf"));
    EXPECT_TRUE(pdf_probe::text(saved).contains("Izmir"));
}

TEST_F(OrgCodesReports, ScansThatFailToLoadFailTheReport)
{
    seed(2);
    // Every scan request fails, so both report kinds fail.
    scansFail = true;
    SmartAccountCodesScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    waitForTask(screen->exportAllPDF());
    EXPECT_EQ(toast(), loc("errorGeneratingPDF"));
    // The dialog is never offered, the loading dialog is gone and the screen no longer reports
    // exporting.
    EXPECT_TRUE(offered.isEmpty());
    EXPECT_EQ(AppDialogs::currentLoading(screen), nullptr);
    EXPECT_FALSE(screen->isExporting());
    waitForTask(screen->sharePDF(screen->entries().first().item));
    EXPECT_EQ(toast(), loc("errorGeneratingPDF"));
    EXPECT_TRUE(offered.isEmpty());
}

} // namespace lumora_test_gui_orgcodes_org_codes_screen_test
