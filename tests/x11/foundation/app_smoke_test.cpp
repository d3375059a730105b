#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/my_app.h"
#include "app/startup.h"
#include "core/app_localizations.h"
#include "providers/language_provider.h"
#include "support/event_wait.h"
#include "support/temp_data_folder.h"

namespace lumora_test_x11_foundation_app_smoke_test {

namespace {

// Lists the names of the top-level windows on the X server.
QString windowTree()
{
    QProcess p;
    p.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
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
    while (!shown && timer.elapsed() < kEventWaitMs && app.state() == QProcess::Running) {
        QTest::qWait(200);
        shown = windowTree().contains(QStringLiteral("\"Lumora\""));
    }
    const bool crashed = app.state() != QProcess::Running;
    app.terminate();
    if (!app.waitForFinished(5000))
        app.kill();
    EXPECT_FALSE(crashed) << app.readAllStandardError().toStdString();
    EXPECT_TRUE(shown);
    // The data folder was created at start-up.
    EXPECT_TRUE(QDir(home.path() + QStringLiteral("/data")).exists());
}

TEST(AppSmokeTest, SwitchingToArabicLaysTheWindowOutRightToLeft)
{
    TempDataFolder data;
    MyApp* root = QCoro::waitFor(Startup::launch());
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(root, kEventWaitMs));
    auto* language = root->findChild<LanguageProvider*>();
    ASSERT_NE(language, nullptr);
    QTest::qWait(50);
    EXPECT_EQ(root->layoutDirection(), Qt::LeftToRight);

    QCoro::waitFor(language->setLanguage(QStringLiteral("ar")));
    QTest::qWait(50);
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(root->layoutDirection(), Qt::RightToLeft);
    EXPECT_TRUE(root->centralWidget()->isRightToLeft());

    QCoro::waitFor(language->setLanguage(QStringLiteral("en")));
    QTest::qWait(50);
    EXPECT_EQ(root->layoutDirection(), Qt::LeftToRight);
    delete root;
}

} // namespace

} // namespace lumora_test_x11_foundation_app_smoke_test
