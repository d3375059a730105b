/*
 * Brings up the program's root window on a fresh data folder for each GUI test, with helpers to
 * find, click and inspect the creator screen in it. SetUp resets the launch channel, sets the pro
 * gate to local and selects the English table. A test must call start before nav, top or creator,
 * because those go through app. TearDown dismisses any snack bar before destroying the window,
 * then resets the same shared settings and the layout direction, so one test's changes do not
 * reach the next. Every helper that acts on the window ends with settle, which pumps the event
 * loop a fixed number of rounds.
 */
#pragma once

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "app/my_app.h"
#include "app/startup.h"
#include "core/app_localizations.h"
#include "platform/launch_channel.h"
#include "screens/create/qr_creator_screen.h"
#include "services/backend/pro_gate_service.h"
#include "support/event_wait.h"
#include "support/temp_data_folder.h"
#include "ui/navigator.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/screen_title_bar.h"

// The program's root window on a fresh data folder, shown offscreen, with helpers to reach
// the creator in it.
class CreatorWindowTest : public DataFolderTest {
protected:
    void SetUp() override
    {
        // A function-local static runs its initializer only once, so the fonts load once per
        // process however many tests run; Q_UNUSED keeps the unused flag from warning.
        static const bool fontsLoaded = [] {
            Startup::loadFonts();
            return true;
        }();
        Q_UNUSED(fontsLoaded);
        LaunchChannel::instance().resetForTesting();
        ProGateService::setLocal(true);
        AppLocalizations::selectTable(QStringLiteral("en"));
    }
    void TearDown() override
    {
        CustomSnackBar::dismissCurrent();
        app.reset();
        LaunchChannel::instance().resetForTesting();
        AppLocalizations::selectTable(QStringLiteral("en"));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        settle();
    }

    MyApp* start(int width = 1100, int height = 860)
    {
        app = std::make_unique<MyApp>(MyAppValues{});
        app->setMinimumSize(100, 100);
        app->resize(width, height);
        app->show();
        settle();
        return app.get();
    }

    static void settle(int rounds = 8)
    {
        for (int i = 0; i < rounds; ++i)
            QCoreApplication::processEvents();
    }

    Navigator* nav() const { return app->navigator(); }
    QWidget* top() const { return nav()->top(); }
    QRCreatorScreen* creator() const
    {
        // Searches from the top of the stack down, so the newest creator is found even while
        // another page, such as an input screen, lies above it.
        for (int i = nav()->count() - 1; i >= 0; --i)
            if (auto* c = qobject_cast<QRCreatorScreen*>(nav()->widget(i)))
                return c;
        return nullptr;
    }

    static void click(QWidget* widget, QPoint at = QPoint(-1, -1))
    {
        ASSERT_NE(widget, nullptr);
        if (at.x() < 0)
            at = widget->rect().center();
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
        settle();
    }

    static bool backArrowShown(const QRCreatorScreen* c) { return c->titleBar()->backButton()->isVisibleTo(c); }

    static QString fixture(const char* name) { return QStringLiteral(LUMORA_FIXTURES_DIR "/") + QLatin1String(name); }
    static QByteArray readFixture(const char* name)
    {
        QFile f(fixture(name));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    std::unique_ptr<MyApp> app;
};
