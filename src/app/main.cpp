#include <QApplication>
#include <QProcessEnvironment>
#include <cstdio>

#include "app/desktop_runner.h"
#include "app/startup.h"
#include "config/app_config.h"
#include "config/backend_config.h"
#include "core/app_paths.h"
#include "platform/display_info.h"
#include "platform/launch_request.h"
#include "ui/app_style.h"

namespace {
const char* const kNoAnswerLine = "lumora: Lumora is already open but did not answer; try again.\n";

// The command line as the system gave it (the toolkit's own options still in it).
QStringList givenArguments(int argc, char** argv)
{
    QStringList out;
    for (int i = 0; i < argc; ++i)
        out << QString::fromLocal8Bit(argv[i]);
    return out;
}

// A start that needs a window where none can be opened: it may still hand its
// request to the window already open for this user's data folder.
int startWithoutDisplay(int argc, char** argv, const LaunchRequest& request, const QString& reason)
{
    QCoreApplication core(argc, argv);
    switch (DesktopRunner::handOverOnly(request, AppPaths::documentsDir())) {
    case SingleInstance::Handover::delivered:
        return 0;
    case SingleInstance::Handover::noAnswer:
        std::fputs(kNoAnswerLine, stderr);
        return 1;
    case SingleInstance::Handover::nobody:
        break;
    }
    std::fprintf(stderr, "lumora: %s.\n", reason.toLocal8Bit().constData());
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Lumora"));
    QCoreApplication::setApplicationName(QStringLiteral("Lumora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LUMORA_VERSION));

    // The command line is read before the window system is opened: help, the
    // version and a wrong argument need no display.
    const QStringList given = givenArguments(argc, argv);
    const LaunchArguments arguments = LaunchArgumentParser::parse(given);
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

    const QString noDisplay = WindowSystem::missingReason(LaunchArgumentParser::platformOption(given),
                                                          QProcessEnvironment::systemEnvironment());
    if (!noDisplay.isEmpty())
        return startWithoutDisplay(argc, argv, arguments.request, noDisplay);

    QApplication app(argc, argv);

    // One window per user and data folder: a later start hands its request over and ends.
    DesktopRunner runner(arguments.request, AppPaths::documentsDir());
    switch (runner.start()) {
    case DesktopRunner::Start::handedOver:
        return 0;
    case DesktopRunner::Start::noAnswer:
        std::fputs(kNoAnswerLine, stderr);
        return 1;
    case DesktopRunner::Start::first:
        break;
    }
    runner.install();

    AppStyle::install();
    BackendConfig::applyEnvironment();
    Startup::launch();
    return app.exec();
}
