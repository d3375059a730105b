// Entry point of the tests that need a real X server. scripts/test starts an
// Xvfb and names it in LUMORA_TEST_DISPLAY; listing the tests needs no display.
#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <cstdio>
#include <gtest/gtest.h>

#include "app/app_routes.h"
#include "support/runtime_folder.h"
#include "support/suite_areas.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (lumora_test_support::printSuiteAreasIfAsked(argc, argv))
        return 0;
    const auto runtime = lumora_test_support::usePrivateRuntimeFolder();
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
