#include <QApplication>

#include "app/startup.h"
#include "config/backend_config.h"
#include "ui/app_style.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Lumora"));
    QApplication::setApplicationName(QStringLiteral("Lumora"));
    QApplication::setStyle(new AppStyle);
    BackendConfig::applyEnvironment();
    Startup::launch();
    return app.exec();
}
