#pragma once

// An organisation in the program's main window against the harness's server:
// the English strings, organisations registered through the client's calls,
// the operators made a developer account by the server's command line, and
// the window's way in (the sign-in screen from the main menu, the owner's
// sign-in through its form, the dashboard's first-visit code reminder put off,
// a dashboard card opened). A step reports what went wrong as a non-fatal
// failure and gives null (or false), so the test asserts on what it gets.
// Only the executables that define LUMORA_BACKEND_BINARY can use it.
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>

#include "core/app_localizations.h"
#include "providers/smart_account_provider.h"
#include "screens/main_menu/main_menu_card.h"
#include "screens/main_menu/main_menu_screen.h"
#include "screens/org/dashboard_card.h"
#include "screens/org/dashboard_grid.h"
#include "screens/org/smart_account_codes_screen.h"
#include "screens/org/smart_account_dashboard_screen.h"
#include "screens/org/smart_account_screen.h"
#include "services/ads/ads_service.h"
#include "services/backend/pro_cache.h"
#include "services/backend/resolver_url_service.h"
#include "services/backend/smart_account_service.h"
#include "services/files/network_image_loader.h"
#include "support/event_wait.h"
#include "support/program_window_test.h"
#include "support/wait_for_task.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/page_routes.h"
#include "widgets/common/smart_text_field.h"

class OrgWindowTest : public ProgramWindowTest {
protected:
    void SetUp() override
    {
        ProgramWindowTest::SetUp();
        if (IsSkipped())
            return;
        AppLocalizations::selectTable(QStringLiteral("en"));
    }
    void TearDown() override
    {
        if (m_rewardedStepsPass) {
            AdsService::instance().setRewardedStepForTesting(nullptr);
            AdsService::instance().resetForTesting();
            m_rewardedStepsPass = false;
        }
        ProgramWindowTest::TearDown();
    }

    // Forgets the cached organisation lists, the loaded code pictures and the
    // resolver address, so a test's code pages start from the server.
    static void clearCodeCaches()
    {
        ProCache::clear();
        NetworkImageLoader::instance().reset();
        ResolverUrlService::resetForTesting();
    }

    // Every rewarded-ad step passes at once until the test ends.
    void passRewardedSteps()
    {
        AdsService::instance().resetForTesting();
        AdsService::instance().setRewardedStepForTesting([]() -> QCoro::Task<bool> { co_return true; });
        m_rewardedStepsPass = true;
    }

    // An organisation registered by its owner's device; the code is empty when
    // the server refused it.
    struct RegisteredOrg {
        QString device;
        QString code;
        std::optional<QString> token;
    };
    static RegisteredOrg registerOrg(const QString& device, const QString& deviceName, const QString& name,
                                     const QString& password)
    {
        const AuthResult made = waitForTask(SmartAccountService::createOrg(device, deviceName, name, password));
        return {device, made.orgCode.value_or(QString()), made.sessionToken};
    }

    // Makes the organisation a developer account with the server's command
    // line; gives its exit status.
    int makeDeveloper(const QString& orgCode) { return admin({QStringLiteral("--make-developer"), orgCode}); }

    // Runs the server's own program on this test's database with these
    // arguments (an admin command); fails the test when it does not end with 0.
    void runServerCommand(const QStringList& arguments)
    {
        QProcess server;
        server.start(QStringLiteral(LUMORA_BACKEND_BINARY),
                     QStringList{QStringLiteral("--db"), m_db->url()} + arguments);
        ASSERT_TRUE(server.waitForFinished(kEventWaitMs));
        ASSERT_EQ(server.exitCode(), 0) << server.readAllStandardError().toStdString();
    }

    // The overlay content shown with this name, or null.
    QWidget* overlay(const char* name) const
    {
        for (QWidget* w : app->overlays()->contents())
            if (w->objectName() == QLatin1String(name))
                return w;
        return nullptr;
    }

    // Main menu → organisation card → the sign-in screen, once the session is idle.
    SmartAccountScreen* openSignInScreen()
    {
        auto* menu = qobject_cast<MainMenuScreen*>(app->navigator()->widget(0));
        EXPECT_TRUE(menu);
        if (!menu)
            return nullptr;
        QTest::mouseClick(menu->card(QStringLiteral("smartInviteTitle")), Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return qobject_cast<SmartAccountScreen*>(top()) != nullptr; }, kEventWaitMs))
            return nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return app->session()->step() == AccountAuthStep::idle; }, kEventWaitMs));
        return qobject_cast<SmartAccountScreen*>(top());
    }

    // The sign-in screen's owner dialog, filled with the code and password and sent.
    bool submitOwnerSignIn(const QString& orgCode, const QString& password)
    {
        SmartAccountScreen* screen = openSignInScreen();
        if (!screen)
            return false;
        QTest::mouseClick(child(screen->currentForm(), "adminLoginButton"), Qt::LeftButton);
        QWidget* dialog = screen->adminDialog();
        EXPECT_TRUE(dialog);
        if (!dialog)
            return false;
        QTest::keyClicks(child<SmartTextField>(dialog, "signInCodeField")->lineEdit(), orgCode);
        QTest::keyClicks(child<SmartTextField>(dialog, "signInPasswordField")->lineEdit(), password);
        QTest::keyClick(child<SmartTextField>(dialog, "signInPasswordField")->lineEdit(), Qt::Key_Return);
        return true;
    }

    // The owner's first visit to the dashboard reminds of the account code: "Later".
    void putOffCodeReminder()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return overlay("codeReminderDialog") != nullptr; }, kEventWaitMs));
        if (QWidget* reminder = overlay("codeReminderDialog"))
            QTest::mouseClick(reminder->findChild<QPushButton*>(QStringLiteral("remindLaterButton")), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return overlay("codeReminderDialog") == nullptr; }, kEventWaitMs));
    }

    // Main menu → organisation → owner sign-in → the dashboard, its code reminder put off.
    SmartAccountDashboardScreen* signInOwner(const QString& orgCode, const QString& password)
    {
        if (!submitOwnerSignIn(orgCode, password))
            return nullptr;
        if (!QTest::qWaitFor([&] { return qobject_cast<SmartAccountDashboardScreen*>(top()) != nullptr; },
                             kEventWaitMs))
            return nullptr;
        putOffCodeReminder();
        return qobject_cast<SmartAccountDashboardScreen*>(top());
    }

    // Clicks the dashboard's card of this name and gives the page it opens.
    template <typename Page>
    Page* openDashboardCard(SmartAccountDashboardScreen* dashboard, const char* name)
    {
        DashboardCard* card = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return (card = dashboard->grid()->findChild<DashboardCard*>(QString::fromLatin1(name))) != nullptr; },
            kEventWaitMs))
            << "no card " << name;
        if (!card)
            return nullptr;
        QTest::mouseClick(card, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return qobject_cast<Page*>(top()) != nullptr; }, kEventWaitMs))
            return nullptr;
        return qobject_cast<Page*>(top());
    }

    // The dashboard (its route pushed unless it shows) → its code-list card → the list, shown.
    SmartAccountCodesScreen* openCodeListFromDashboard()
    {
        if (!qobject_cast<SmartAccountDashboardScreen*>(top()))
            app->navigator()->pushRoute(PageRoutes::dashboard);
        DashboardCard* card = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                auto* dashboard = qobject_cast<SmartAccountDashboardScreen*>(top());
                card =
                    dashboard ? dashboard->grid()->findChild<DashboardCard*>(QStringLiteral("orgCodesCard")) : nullptr;
                return card != nullptr;
            },
            kEventWaitMs);
        EXPECT_TRUE(shown) << "no code-list card on the dashboard";
        if (!shown)
            return nullptr;
        QTest::mouseClick(card, Qt::LeftButton);
        SmartAccountCodesScreen* screen = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                screen = qobject_cast<SmartAccountCodesScreen*>(top());
                return screen && screen->body() == SmartAccountCodesScreen::Body::list;
            },
            kEventWaitMs));
        return screen;
    }

private:
    bool m_rewardedStepsPass = false;
};
