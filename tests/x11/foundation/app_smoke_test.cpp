/*
 * Starts the built program as a separate process on the X server and checks from outside that it
 * stays alive and shows its main window. Its data and config folders are redirected into a
 * temporary home. Each test polls the xwininfo tree listing every 200 ms until kEventWaitMs runs
 * out or the process exits. The second test also gathers stderr, with the program's info logging
 * on, to see which layout direction it reports for a preset Arabic preference.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "support/event_wait.h"

namespace lumora_test_x11_foundation_app_smoke_test {

namespace {

// Lists the names of the top-level windows on the X server.
QString windowTree()
{
    QProcess p;
    p.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    // The text read is returned either way, possibly empty, so a failed or slow listing makes the
    // window look not shown rather than failing here.
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(AppSmokeTest, TheProgramShowsItsMainWindow)
{
    QTemporaryDir home;
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Keep the program's files inside the test's own folder.
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(LUMORA_APP_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(kEventWaitMs));

    QElapsedTimer timer;
    timer.start();
    bool shown = false;
    // The loop also ends as soon as the process stops running, so a crash at start-up shows at
    // once instead of after the full wait.
    while (!shown && timer.elapsed() < kEventWaitMs && app.state() == QProcess::Running) {
        QTest::qWait(200);
        // xwininfo prints window names in double quotes, so the quoted title matches the window's
        // name and not a longer name containing it.
        shown = windowTree().contains(QStringLiteral("\"Lumora\""));
    }
    // Read before terminate, since afterwards the process is never running; this records only
    // whether it exited on its own.
    const bool crashed = app.state() != QProcess::Running;
    app.terminate();
    if (!app.waitForFinished(5000))
        app.kill();
    EXPECT_FALSE(crashed) << app.readAllStandardError().toStdString();
    EXPECT_TRUE(shown);
    // The data folder was created at start-up.
    EXPECT_TRUE(QDir(home.path() + QStringLiteral("/data")).exists());
}

TEST(AppSmokeTest, TheProgramStartedInArabicLaysItsWindowOutRightToLeft)
{
    QTemporaryDir home;
    // The language preference is written before the program starts, where the
    // program reads its preferences.
    const QString config = home.path() + QStringLiteral("/config/Lumora/Lumora");
    ASSERT_TRUE(QDir().mkpath(config));
    QFile preferences(config + QStringLiteral("/preferences.json"));
    ASSERT_TRUE(preferences.open(QIODevice::WriteOnly));
    // The file sits under the config root handed to the program through XDG_CONFIG_HOME below, so
    // the preference is there when the program first reads it.
    preferences.write(R"({"has_opened_before":true,"app_language":"ar"})");
    preferences.close();

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The window reports its layout direction whenever it changes.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("lumora.app.info=true"));
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(LUMORA_APP_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(kEventWaitMs));

    QByteArray log;
    QElapsedTimer timer;
    timer.start();
    bool shown = false;
    bool rightToLeft = false;
    // Polls until both the window and the log line are seen; output is appended because each read
    // returns only what was not read before.
    while ((!shown || !rightToLeft) && timer.elapsed() < kEventWaitMs && app.state() == QProcess::Running) {
        QTest::qWait(200);
        log += app.readAllStandardError();
        // Once seen, shown stays true across later polls.
        shown = shown || windowTree().contains(QStringLiteral("\"Lumora\""));
        rightToLeft = log.contains("Window layout: right-to-left for ar");
    }
    const bool crashed = app.state() != QProcess::Running;
    app.terminate();
    if (!app.waitForFinished(5000))
        app.kill();
    // Output written between the last poll and exit is collected too, so the left-to-right check
    // below covers the whole run.
    log += app.readAllStandardError();
    EXPECT_FALSE(crashed) << log.toStdString();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(rightToLeft) << log.toStdString();
    // A left-to-right report anywhere in the log fails the test, even one before the right-to-left
    // report.
    EXPECT_FALSE(log.contains("Window layout: left-to-right")) << log.toStdString();
}

} // namespace

} // namespace lumora_test_x11_foundation_app_smoke_test
