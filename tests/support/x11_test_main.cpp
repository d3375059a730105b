// Entry point of the tests that need a real X server. scripts/test starts an
// Xvfb and names it in LUMORA_TEST_DISPLAY; listing the tests needs no display.
#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

#include "app/app_routes.h"
#include "support/suite_areas.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (lumora_test_support::printSuiteAreasIfAsked(argc, argv))
        return 0;
    // A private runtime folder (the owner's alone), so Qt does not warn about a
    // missing one; one per process, so copies of the suite running at once
    // never share its sockets and files.
    QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/lumora-test-runtime-XXXXXX"));
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid()) {
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    }
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    const QByteArray display = qgetenv("LUMORA_TEST_DISPLAY");
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
    if (qgetenv("DISPLAY").isEmpty()) {
        std::fprintf(stderr, "x11 tests need an X server: run scripts/test, or set LUMORA_TEST_DISPLAY\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("LumoraTests"));
    QApplication::setApplicationName(QStringLiteral("lumora-tests"));
    // Screens open one another by route name, as in the program.
    registerAppRoutes();
    return RUN_ALL_TESTS();
}
