#include <QApplication>

#include "app/startup.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Lumora"));
    QApplication::setApplicationName(QStringLiteral("Lumora"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    Startup::launch();
    return app.exec();
}
