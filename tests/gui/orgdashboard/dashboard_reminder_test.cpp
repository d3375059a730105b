// The code reminder of owners' sessions: shown after the first frame, again
// whenever a page opened above the dashboard closes until it is confirmed,
// then never again for that code on this device; member sessions never see it.
#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "core/preferences.h"
#include "dashboard_fixture.h"
#include "support/qt_printers.h"
#include "support/wait_until.h"
#include "ui/code_text.h"

namespace lumora_test_gui_orgdashboard_dashboard_reminder_test {

namespace {

class CodeReminder : public DashboardFixture {
protected:
    QWidget* reminder() const
    {
        const QList<QWidget*> shown = overlaysNamed(QStringLiteral("codeReminderDialog"));
        return shown.size() == 1 ? shown.first() : nullptr;
    }
    void press(QWidget* dialog, const char* name)
    {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
    }
    // Opens a page above the dashboard and closes it again.
    void visitAPage()
    {
        nav->pushRoute(PageRoutes::proHelp);
        ASSERT_NE(qobject_cast<SmartAccountDashboardScreen*>(nav->top()), nav->top());
        nav->pop();
        QCoreApplication::processEvents();
    }
    static bool stored(const char* code)
    {
        return Preferences::instance()
            .getBool(SmartAccountDashboardScreen::codeReminderDonePreference(QString::fromLatin1(code)))
            .value_or(false);
    }
};

TEST_F(CodeReminder, LaterBringsItBackAfterAPageClosesAndUnderstoodEndsItForThatCode)
{
    signInOwner("ACME0001");
    SmartAccountDashboardScreen* dashboard = openDashboard();
    ASSERT_TRUE(dashboard);
    LUMORA_WAIT_UNTIL(reminder() != nullptr);
    QWidget* dialog = reminder();
    EXPECT_FALSE(host->isDismissible(dialog));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("reminderCode"))->text(), QStringLiteral("ACME0001"));
    // In the code face, whose 0 and O differ: the code is copied by eye too.
    EXPECT_TRUE(CodeText::isApplied(dialog->findChild<QLabel*>(QStringLiteral("reminderCode"))));
    QTest::mouseClick(dialog->findChild<QToolButton*>(QStringLiteral("copyCodeButton")), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ACME0001"));
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), loc("profileCodeCopied"));

    press(dialog, "remindLaterButton");
    LUMORA_WAIT_UNTIL(reminder() == nullptr);
    EXPECT_FALSE(stored("ACME0001"));
    // Overlays coming and going do not bring it back; a page closing above the dashboard does.
    session->onSlotBusy();
    LUMORA_WAIT_UNTIL(dashboard->slotDialog() != nullptr);
    host->close(dashboard->slotDialog(), true);
    LUMORA_WAIT_UNTIL(!dashboard->slotDialogBusy());
    EXPECT_EQ(reminder(), nullptr);
    visitAPage();
    LUMORA_WAIT_UNTIL(reminder() != nullptr);

    press(reminder(), "understoodButton");
    LUMORA_WAIT_UNTIL(reminder() == nullptr);
    EXPECT_TRUE(stored("ACME0001"));
    visitAPage();
    QCoreApplication::processEvents();
    EXPECT_EQ(reminder(), nullptr);

    // A later session of the same organisation (after a restart) is not reminded.
    session->logout();
    nav->popToRoot();
    Preferences::instance().reload();
    signInOwner("ACME0001");
    ASSERT_TRUE(openDashboard());
    visitAPage();
    EXPECT_EQ(reminder(), nullptr);

    // Another organisation's code still is.
    session->logout();
    nav->popToRoot();
    signInOwner("BETA0002");
    ASSERT_TRUE(openDashboard());
    LUMORA_WAIT_UNTIL(reminder() != nullptr);
    EXPECT_EQ(reminder()->findChild<QLabel*>(QStringLiteral("reminderCode"))->text(), QStringLiteral("BETA0002"));
}

TEST_F(CodeReminder, OnlyOneIsShownWhilePagesCloseUnderIt)
{
    signInOwner();
    SmartAccountDashboardScreen* dashboard = openDashboard();
    ASSERT_TRUE(dashboard);
    LUMORA_WAIT_UNTIL(reminder() != nullptr);
    visitAPage();
    visitAPage();
    EXPECT_EQ(overlaysNamed(QStringLiteral("codeReminderDialog")).size(), 1);
}

TEST_F(CodeReminder, AMemberSessionNeverSeesIt)
{
    signInMember("admin", {{"can_view_account", true}});
    SmartAccountDashboardScreen* dashboard = openDashboard();
    ASSERT_TRUE(dashboard);
    ASSERT_FALSE(session->isAdminSession());
    LUMORA_WAIT_EQ(unreadAsked, 1);
    visitAPage();
    QCoreApplication::processEvents();
    EXPECT_TRUE(overlaysNamed(QStringLiteral("codeReminderDialog")).isEmpty());
}

} // namespace

} // namespace lumora_test_gui_orgdashboard_dashboard_reminder_test
