// lumora-backend: serves the Lumora backend, or performs one admin command.
#include "admin_commands.h"
#include "backend_log.h"
#include "backend_server.h"
#include "server_options.h"

#include <QCoreApplication>
#include <QTextStream>
#include <csignal>

namespace {

void quitOnSignal(int)
{
    // Leaves the event loop from the next round of it.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumora-backend"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    const OptionsParse parsed = parseServerOptions(app.arguments().mid(1), QProcessEnvironment::systemEnvironment());
    if (parsed.help) {
        out << usageText();
        return 0;
    }
    if (!parsed.options) {
        err << "lumora-backend: " << parsed.error << "\n\n" << usageText();
        return 2;
    }
    if (parsed.options->command != ServerOptions::Command::Serve)
        return runAdminCommand(*parsed.options, out, err);

    BackendServer server;
    QString error;
    if (!server.start(*parsed.options, &error)) {
        err << "lumora-backend: " << error << Qt::endl;
        return 1;
    }
    std::signal(SIGINT, quitOnSignal);
    std::signal(SIGTERM, quitOnSignal);
    return app.exec();
}
