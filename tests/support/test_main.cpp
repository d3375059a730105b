// Entry point of the headless test executables: the offscreen platform is set
// before the application object exists, so no test needs a display.
#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "app/app_routes.h"
#include "platform/secret_store.h"
#include "support/runtime_folder.h"
#include "support/suite_areas.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    ::testing::InitGoogleTest(&argc, argv);
    if (lumora_test_support::printSuiteAreasIfAsked(argc, argv))
        return 0;
    const auto runtime = lumora_test_support::usePrivateRuntimeFolder();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("LumoraTests"));
    QApplication::setApplicationName(QStringLiteral("lumora-tests"));
    // Screens open one another by route name, as in the program.
    registerAppRoutes();
    // Secrets stay in memory: no test reaches the keyring of the person running it.
    SecretStore::setForTesting(std::make_shared<MemorySecretStore>());
    return RUN_ALL_TESTS();
}
