// Entry point of the headless test executables: the offscreen platform is set
// before the application object exists, so no test needs a display.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("LumoraTests"));
    QApplication::setApplicationName(QStringLiteral("lumora-tests"));
    return RUN_ALL_TESTS();
}
