// The dashboard on screen: cards that follow the role and the registered
// pages, the grid, the gated and plain card taps, the bar's sign-out, the
// unread count with its reloads (a new notification brings it anew), the
// new-notification notice, and the single slot dialog.
#include <QApplication>
#include <QEnterEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "dashboard_fixture.h"
#include "platform/realtime_client.h"
#include "support/qt_printers.h"
#include "support/scoped_override.h"
#include "support/wait_until.h"
#include "widgets/common/ad_hint_label.h"
#include "widgets/common/screen_title_bar.h"

namespace lumora_test_gui_orgdashboard_dashboard_screen_test {

namespace {

class DashboardScreen : public DashboardFixture {
protected:
    void pushNotification(ordered_json row)
    {
        RealtimeChange inserted;
        inserted.event = QStringLiteral("INSERT");
        inserted.table = QStringLiteral("notifications");
        inserted.newRecord = std::move(row);
        ASSERT_TRUE(realtime->push(QStringLiteral("org_notifications_77"), inserted));
    }
};

TEST_F(DashboardScreen, CardsAppearOnceTheirPageIsRegisteredAndFollowTheRole)
{
    signInMember("read");
    SmartAccountDashboardScreen* dashboard = openDashboard();
    ASSERT_TRUE(dashboard);
    // Only cards whose page is registered are offered: for this role the
    // in-account scan, the code list and the wallet, and the bell.
    EXPECT_EQ(cardNames(dashboard), (QStringList{"scanCard", "orgCodesCard", "walletCard"}));
    EXPECT_FALSE(dashboard->bell()->isHidden());
    dropRoute(PageRoutes::notifications);
    session->updateOrgName(QStringLiteral("Acme")); // any change redraws
    LUMORA_WAIT_UNTIL(dashboard->bell()->isHidden());

    standInAllOrgPages();
    session->updateOrgName(QStringLiteral("Acme Studio")); // any change redraws
    // The cards stay as they were: the redraw shows in the bell coming back.
    LUMORA_WAIT_UNTIL(!dashboard->bell()->isHidden());
    EXPECT_EQ(cardNames(dashboard), (QStringList{"scanCard", "orgCodesCard", "walletCard"}));
    EXPECT_EQ(dashboard->findChild<QLabel*>(QStringLiteral("orgName"))->text(), QStringLiteral("Acme Studio"));
    // Gated cards carry their placement's hint; the others none.
    for (DashboardCard* c : dashboard->grid()->cards()) {
        auto* hint = c->findChild<AdHintLabel*>();
        EXPECT_EQ(hint != nullptr, c->spec().placement.has_value()) << c->objectName().toStdString();
        if (hint) {
            EXPECT_EQ(hint->placement(), *c->spec().placement);
        }
    }

    // The poll brings a new role: a success toast, and the cards follow.
    server.route(QStringLiteral("/functions/v1/members"),
                 Reply::json({{"success", true}, {"member", {{"role", "create"}}}, {"slot_kicked", false}}));
    waitForTask(session->pollNow());
    LUMORA_WAIT_EQ(cardNames(dashboard), (QStringList{"createCodeCard", "orgCodesCard", "walletCard"}));
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), loc("roleUpdatedNotice"));
}

TEST_F(DashboardScreen, OwnerSeesSettingsAndMembersAndADeveloperTheConsole)
{
    standInAllOrgPages();
    signInOwner("ACME0001", true);
    SmartAccountDashboardScreen* dashboard = openDashboard();
    ASSERT_TRUE(dashboard);
    EXPECT_EQ(cardNames(dashboard),
              (QStringList{"scanCard", "createCodeCard", "orgCodesCard", "walletCard", "membersCard", "orgSettingsCard",
                           "developerCard"}));
    QTest::mouseClick(card(dashboard, "developerCard"), Qt::LeftButton);
    LUMORA_WAIT_EQ(nav->top()->objectName(), PageRoutes::developer);
    EXPECT_EQ(opened[PageRoutes::developer].value(QStringLiteral("tab")), QVariant(0));
}

TEST_F(DashboardScreen, GridPlacesTheCardsInRowsOfItsColumns)
{
    standInAllOrgPages();
    signInOwner();
    window->resize(560, 900);
    SmartAccountDashboardScreen* dashboard = openDashboard();
    ASSERT_TRUE(dashboard);
    DashboardGrid* grid = dashboard->grid();
    LUMORA_WAIT_EQ(grid->cards().size(), 6);
    const double inner = grid->width() - 2 * DashboardCards::kMargin;
    const DashboardCards::Grid expected = DashboardCards::gridFor(inner);
    ASSERT_EQ(grid->grid().columns, expected.columns);
    const double cellWidth = (inner - (expected.columns - 1) * DashboardCards::kGap) / expected.columns;
    for (int i = 0; i < grid->cards().size(); ++i) {
        const QRect r = grid->cards()[i]->geometry();
        SCOPED_TRACE(i);
        EXPECT_NEAR(r.width(), cellWidth, 1.0);
        EXPECT_NEAR(r.height(), cellWidth / expected.ratio, 1.0);
        EXPECT_NEAR(r.x(), DashboardCards::kMargin + (i % expected.columns) * (cellWidth + DashboardCards::kGap), 1.0);
        EXPECT_NEAR(r.y(), DashboardCards::kMargin + (i / expected.columns) * (r.height() + DashboardCards::kGap), 1.5);
    }
    // Every row fits: the grid is as tall as its rows need.
    EXPECT_GE(grid->height(), grid->cards().last()->geometry().bottom() + DashboardCards::kMargin);
}

TEST_F(DashboardScreen, CardRisesUnderThePointerAndSettlesWhenItLeaves)
{
    signInMember("create");
    SmartAccountDashboardScreen* dashboard = openDashboard();
    ASSERT_TRUE(dashboard);
    LUMORA_WAIT_UNTIL(card(dashboard, "createCodeCard") != nullptr);
    DashboardCard* c = card(dashboard, "createCodeCard");
    EXPECT_EQ(c->hoverValue(), 0.0);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), c->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(c, &enter);
    LUMORA_WAIT_EQ(c->hoverValue(), 1.0);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(c, &leave);
    LUMORA_WAIT_EQ(c->hoverValue(), 0.0);
}

TEST_F(DashboardScreen, GatedCardOpensItsPageWithTheSessionsArguments)
{
    standInAllOrgPages();
    signInMember("read");
    SmartAccountDashboardScreen* dashboard = openDashboard();
    ASSERT_TRUE(dashboard);
    LUMORA_WAIT_UNTIL(card(dashboard, "orgCodesCard") != nullptr);
    QTest::mouseClick(card(dashboard, "orgCodesCard"), Qt::LeftButton);
    LUMORA_WAIT_EQ(nav->top()->objectName(), PageRoutes::orgCodes);
    const QVariantMap args = opened[PageRoutes::orgCodes];
    EXPECT_EQ(args.value(QStringLiteral("orgCode")).toString(), QStringLiteral("ORG-77"));
    EXPECT_EQ(args.value(QStringLiteral("deviceCode")).toString(), QStringLiteral("dev-gui-000111"));
    EXPECT_EQ(args.value(QStringLiteral("isAdmin")), QVariant(false));
    EXPECT_EQ(args.value(QStringLiteral("deletesCodes")), QVariant(true)); // every member of an ordinary organisation
    EXPECT_FALSE(args.contains(QStringLiteral("sessionToken")));
}

TEST_F(DashboardScreen, SignOutClosesTheDashboardBackToThePageBelow)
{
    auto* below = new QLabel(QStringLiteral("below"));
    nav->pushAndForget(below);
    signInMember("both");
    SmartAccountDashboardScreen* dashboard = openDashboard();
    ASSERT_TRUE(dashboard);
    QTest::mouseClick(dashboard->findChild<QToolButton*>(QStringLiteral("logoutButton")), Qt::LeftButton);
    EXPECT_EQ(session->step(), AccountAuthStep::idle);
    EXPECT_EQ(nav->top(), below);
}

TEST_F(DashboardScreen, UnreadCountLoadsAtStartAndAgainWhenTheNotificationsPageCloses)
{
    standIn(PageRoutes::notifications);
    unreadReply = 12;
    signInMember("read");
    SmartAccountDashboardScreen* dashboard = openDashboard();
    ASSERT_TRUE(dashboard);
    LUMORA_WAIT_EQ(dashboard->bell()->badgeText(), QStringLiteral("9+"));
    EXPECT_EQ(unreadAsked, 1);
    const ordered_json asked = server.requestsTo(QStringLiteral("/functions/v1/notifications")).last().json();
    EXPECT_EQ(asked.value("org_code", ""), "ORG-77");
    EXPECT_EQ(asked.value("device_code", ""), "dev-gui-000111");
    EXPECT_FALSE(asked.contains("session_token"));

    QTest::mouseClick(dashboard->bell(), Qt::LeftButton);
    ASSERT_EQ(nav->top()->objectName(), PageRoutes::notifications);
    EXPECT_EQ(opened[PageRoutes::notifications].value(QStringLiteral("session")).value<QObject*>(), session);
    unreadReply = 0;
    EXPECT_EQ(unreadAsked, 1); // nothing is fetched while the page is open
    nav->pop();
    LUMORA_WAIT_EQ(unreadAsked, 2);
    LUMORA_WAIT_EQ(dashboard->unreadCount(), 0);
    EXPECT_EQ(dashboard->bell()->badgeText(), QString());
}

// A new notification brings the count anew, so a row the first count already
// held is not counted twice: the owner's own sign-in is a notification row
// that arrives over the channel after the dashboard has counted it.
TEST_F(DashboardScreen, AnOwnersOwnSignInIsCountedOnce)
{
    standIn(PageRoutes::notifications);
    unreadReply = 2; // the sign-in's row and an older one
    signInOwner();
    SmartAccountDashboardScreen* dashboard = openDashboard();
    ASSERT_TRUE(dashboard);
    LUMORA_WAIT_EQ(dashboard->unreadCount(), 2);
    // The count shown already reads 2: the wait is for the count this
    // notification asked for, applied.
    QSignalSpy settled(dashboard, &SmartAccountDashboardScreen::unreadSettled);
    pushNotification({{"id", "501"}, {"type", "admin_login"}, {"device_code", nullptr}});
    LUMORA_WAIT_EQ(settled.count(), 1);
    EXPECT_EQ(unreadAsked, 2);
    EXPECT_EQ(dashboard->bell()->badgeText(), QStringLiteral("2"));
    EXPECT_EQ(dashboard->unreadCount(), 2);

    // A row the count did not hold yet adds one.
    unreadReply = 3;
    pushNotification({{"id", "502"}, {"type", "balance_added"}, {"device_code", nullptr}});
    LUMORA_WAIT_EQ(dashboard->unreadCount(), 3);
    EXPECT_EQ(dashboard->bell()->badgeText(), QStringLiteral("3"));
    // A notification for another device does not count.
    pushNotification({{"id", "503"}, {"type", "info"}, {"device_code", "someone-else"}});
    EXPECT_EQ(unreadAsked, 3);
    // When the count cannot be had, each notification that arrived counts one.
    unreadFails = true;
    pushNotification({{"id", "504"}, {"type", "info"}, {"device_code", nullptr}});
    pushNotification({{"id", "505"}, {"type", "info"}, {"device_code", nullptr}});
    LUMORA_WAIT_EQ(unreadAsked, 5);
    LUMORA_WAIT_EQ(dashboard->unreadCount(), 5);
}

// The notice of a new notification stands at the top of the page area, goes
// by itself, by its close control or by Esc, and its View opens the
// notifications as the bell does.
TEST_F(DashboardScreen, TheNewNotificationNoticeGoesByItselfAndOpensTheNotifications)
{
    standIn(PageRoutes::notifications);
    unreadReply = 3;
    signInMember("read");
    SmartAccountDashboardScreen* dashboard = openDashboard();
    ASSERT_TRUE(dashboard);
    LUMORA_WAIT_EQ(dashboard->unreadCount(), 3);
    const auto notified = [&] {
        pushNotification({{"type", "balance_added"}, {"device_code", nullptr}});
        return dashboard->notice();
    };

    {
        const ScopedOverride<int> brief(CustomSnackBar::noticeDurationMs, 50);
        QWidget* notice = notified();
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->findChild<QLabel*>(QStringLiteral("noticeMessage"))->text(), loc("newNotificationReceived"));
        // In the band at the top, which the page keeps free: the page's
        // title bar lies below it, clear of the page's bottom.
        const int bottom = notice->mapTo(window.get(), QPoint(0, notice->height())).y();
        EXPECT_LE(bottom, dashboard->findChild<ScreenTitleBar*>()->mapTo(window.get(), QPoint(0, 0)).y() + 6);
        EXPECT_LT(bottom, window->height() / 2);
        LUMORA_WAIT_UNTIL(dashboard->notice() == nullptr);
        EXPECT_TRUE(overlaysNamed(QStringLiteral("noticeBar")).isEmpty());
    }
    const ScopedOverride<int> stays(CustomSnackBar::noticeDurationMs, 3600 * 1000);
    QWidget* notice = notified();
    ASSERT_NE(notice, nullptr);
    QTest::mouseClick(notice->findChild<QToolButton*>(QStringLiteral("noticeClose")), Qt::LeftButton);
    EXPECT_EQ(dashboard->notice(), nullptr);
    ASSERT_NE(notified(), nullptr);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(dashboard->notice(), nullptr);
    EXPECT_EQ(nav->top(), dashboard); // Esc closed the notice, not the page
    // A newer notice takes the place of the one shown.
    QWidget* first = notified();
    QWidget* second = notified();
    EXPECT_NE(second, first);
    EXPECT_EQ(overlaysNamed(QStringLiteral("noticeBar")).size(), 1);

    auto* view = second->findChild<QPushButton*>(QStringLiteral("noticeAction"));
    EXPECT_EQ(view->text(), loc("view"));
    QTest::mouseClick(view, Qt::LeftButton);
    LUMORA_WAIT_EQ(nav->top()->objectName(), PageRoutes::notifications);
    EXPECT_TRUE(overlaysNamed(QStringLiteral("noticeBar")).isEmpty());

    // View again while that page is open: it comes back and reads again, and
    // no second notifications page is stacked.
    QWidget* list = nav->top();
    const int depth = nav->depth();
    int revisits = 0;
    Navigator::setRevisitHandler(list, [&](const QVariant&) { ++revisits; });
    QWidget* again = notified();
    ASSERT_NE(again, nullptr);
    QTest::mouseClick(again->findChild<QPushButton*>(QStringLiteral("noticeAction")), Qt::LeftButton);
    LUMORA_WAIT_EQ(revisits, 1);
    EXPECT_EQ(nav->top(), list);
    EXPECT_EQ(nav->depth(), depth);
    unreadReply = 1;
    nav->pop();
    LUMORA_WAIT_EQ(dashboard->unreadCount(), 1);
}

// The notice ends with the session: signing out leaves none on the page below.
TEST_F(DashboardScreen, TheNoticeEndsWithTheSession)
{
    standIn(PageRoutes::notifications);
    const ScopedOverride<int> stays(CustomSnackBar::noticeDurationMs, 3600 * 1000);
    signInMember("read");
    SmartAccountDashboardScreen* dashboard = openDashboard();
    ASSERT_TRUE(dashboard);
    pushNotification({{"type", "info"}});
    ASSERT_EQ(overlaysNamed(QStringLiteral("noticeBar")).size(), 1);
    QTest::mouseClick(dashboard->findChild<QToolButton*>(QStringLiteral("logoutButton")), Qt::LeftButton);
    EXPECT_EQ(nav->top(), home);
    EXPECT_TRUE(overlaysNamed(QStringLiteral("noticeBar")).isEmpty());

    // So does a session ended elsewhere while a page is open above the dashboard.
    signInMember("read");
    dashboard = openDashboard();
    ASSERT_TRUE(dashboard);
    standIn(PageRoutes::wallet);
    nav->pushRoute(PageRoutes::wallet);
    pushNotification({{"type", "info"}});
    ASSERT_EQ(overlaysNamed(QStringLiteral("noticeBar")).size(), 1);
    session->logout();
    LUMORA_WAIT_UNTIL(overlaysNamed(QStringLiteral("noticeBar")).isEmpty());
}

TEST_F(DashboardScreen, WithoutANotificationsPageTheNewNotificationIsOnlyAToast)
{
    dropRoute(PageRoutes::notifications);
    signInMember("read");
    SmartAccountDashboardScreen* dashboard = openDashboard();
    ASSERT_TRUE(dashboard);
    LUMORA_WAIT_EQ(unreadAsked, 1);
    unreadReply = 1;
    pushNotification({{"type", "info"}});
    LUMORA_WAIT_EQ(dashboard->unreadCount(), 1);
    EXPECT_TRUE(overlaysNamed(QStringLiteral("noticeBar")).isEmpty());
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), loc("newNotificationReceived"));
}

TEST_F(DashboardScreen, SlotBusySignalsWhileTheDialogIsOpenShowNoSecondOne)
{
    signInMember("read");
    SmartAccountDashboardScreen* dashboard = openDashboard();
    ASSERT_TRUE(dashboard);
    session->onSlotBusy();
    LUMORA_WAIT_UNTIL(dashboard->slotDialog() != nullptr);
    session->onSlotBusy();
    session->onSlotBusy();
    QCoreApplication::processEvents();
    EXPECT_EQ(overlaysNamed(QStringLiteral("slotBusyDialog")).size(), 1);
}

TEST_F(DashboardScreen, SlotBusyAnsweredToTheTakeoverClaimItselfShowsNoSecondDialog)
{
    claimBusy = true;
    takeoverBusy = true;
    SmartAccountDashboardScreen* dashboard = openDashboard();
    ASSERT_TRUE(dashboard);
    // Counts the busy signals that reach the dashboard's callback.
    int busySignals = 0;
    const std::function<void()> installed = session->onSlotBusy;
    session->onSlotBusy = [&busySignals, installed] {
        ++busySignals;
        installed();
    };
    signInMember("read"); // the sign-in's claim answers busy
    LUMORA_WAIT_UNTIL(dashboard->slotDialog() != nullptr);
    ASSERT_EQ(busySignals, 1);

    QTest::mouseClick(dashboard->slotDialog()->findChild<QPushButton*>(QStringLiteral("takeoverButton")),
                      Qt::LeftButton);
    LUMORA_WAIT_UNTIL(!dashboard->slotDialogBusy());
    EXPECT_EQ(takeoverClaims, 1);
    EXPECT_EQ(busySignals, 2); // the takeover's own busy answer came and was dropped
    EXPECT_TRUE(overlaysNamed(QStringLiteral("slotBusyDialog")).isEmpty());
    EXPECT_EQ(session->step(), AccountAuthStep::loggedIn);

    // Once the claim is done, a later busy signal shows the dialog again.
    session->onSlotBusy();
    LUMORA_WAIT_EQ(overlaysNamed(QStringLiteral("slotBusyDialog")).size(), 1);
}

} // namespace

} // namespace lumora_test_gui_orgdashboard_dashboard_screen_test
