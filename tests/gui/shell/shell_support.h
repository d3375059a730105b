#pragma once

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPoint>
#include <QTest>
#include <QWidget>
#include <memory>

#include "app/my_app.h"
#include "app/startup.h"
#include "core/app_localizations.h"
#include "platform/launch_channel.h"
#include "services/backend/pro_gate_service.h"
#include "support/temp_data_folder.h"
#include "ui/navigator.h"

// A root window on a fresh data folder, shown offscreen at a given size.
class ShellTest : public DataFolderTest {
protected:
    void SetUp() override
    {
        Startup::loadFonts();
        LaunchChannel::instance().resetForTesting();
        ProGateService::setLocal(true);
    }
    void TearDown() override
    {
        app.reset();
        LaunchChannel::instance().resetForTesting();
        // The language and direction are process-wide: back to English for the next test.
        AppLocalizations::selectTable(QStringLiteral("en"));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    MyApp* start(int width = 1280, int height = 800)
    {
        app = std::make_unique<MyApp>(MyAppValues{});
        app->setMinimumSize(100, 100);
        app->resize(width, height);
        app->show();
        settle();
        return app.get();
    }

    // A restart of the program: the window goes, cached preferences are dropped, a new window comes.
    MyApp* restart(int width = 1280, int height = 800)
    {
        app.reset();
        data.simulateRestart();
        return start(width, height);
    }

    static void settle(int rounds = 8)
    {
        for (int i = 0; i < rounds; ++i)
            QCoreApplication::processEvents();
    }

    QWidget* top() const { return app->navigator()->top(); }

    static void click(QWidget* widget, QPoint at = QPoint(-1, -1))
    {
        if (at.x() < 0)
            at = widget->rect().center();
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
        settle();
    }

    std::unique_ptr<MyApp> app;
};
