#include <QApplication>
#include <cstdio>

#include "app/desktop_runner.h"
#include "app/startup.h"
#include "config/app_config.h"
#include "config/backend_config.h"
#include "core/app_paths.h"
#include "platform/launch_request.h"
#include "ui/app_style.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Lumora"));
    QApplication::setApplicationName(QStringLiteral("Lumora"));
    QApplication::setApplicationVersion(QStringLiteral(LUMORA_VERSION));

    const LaunchArguments arguments = LaunchArgumentParser::parse(QApplication::arguments());
    switch (arguments.outcome) {
    case LaunchArguments::Outcome::help:
    case LaunchArguments::Outcome::version:
        std::fputs(arguments.text.toLocal8Bit().constData(), stdout);
        return 0;
    case LaunchArguments::Outcome::error:
        std::fprintf(stderr, "%s\n", arguments.text.toLocal8Bit().constData());
        return 2;
    case LaunchArguments::Outcome::run:
        break;
    }

    // One window per user and data folder: a later start hands its request over and ends.
    DesktopRunner runner(arguments.request, AppPaths::documentsDir());
    switch (runner.start()) {
    case DesktopRunner::Start::handedOver:
        return 0;
    case DesktopRunner::Start::noAnswer:
        std::fprintf(stderr, "lumora: Lumora is already open but did not answer; try again.\n");
        return 1;
    case DesktopRunner::Start::first:
        break;
    }
    runner.install();

    QApplication::setStyle(new AppStyle);
    BackendConfig::applyEnvironment();
    Startup::launch();
    return app.exec();
}
