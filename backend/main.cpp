// lumora-backend: serves the Lumora backend, or performs one admin command.
#include "admin_commands.h"
#include "backend_log.h"
#include "front/backend_server.h"
#include "server_options.h"
#include "serving_threads.h"
#include "worker_group.h"

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTextStream>
#include <csignal>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

// Only writes one byte (safe in a signal handler); the event loop reads it and quits.
void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

void quitOnStopSignals(QCoreApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
}

// Raises the soft limit of open descriptors towards the hard limit: the
// server caps its connections below the soft limit, so a higher one serves
// more clients at once.
void raiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    const rlim_t wanted = limit.rlim_max == RLIM_INFINITY ? 65536 : std::min<rlim_t>(limit.rlim_max, 65536);
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = wanted;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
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
    if (!parsed.options->dataDir.isEmpty() && !QDir().mkpath(parsed.options->dataDir)) {
        err << "lumora-backend: cannot make the data folder " << parsed.options->dataDir << Qt::endl;
        return 1;
    }
    if (parsed.options->command != ServerOptions::Command::Serve)
        return runAdminCommand(*parsed.options, out, err);

    ServerOptions options = *parsed.options;
    const QString slot = qEnvironmentVariable(WorkerGroup::kSlotVariable);
    if (!slot.isEmpty()) {
        // A worker started by the first process of a group.
        options.reusePort = true;
        options.workerSlot = std::max(1, slot.toInt());
    } else if (options.workers > 1 || options.threads > 1) {
        // The port is shared with the workers or threads started below.
        options.reusePort = true;
    }

    raiseDescriptorLimit();
    BackendServer server;
    QString error;
    if (!server.start(options, &error)) {
        err << "lumora-backend: " << error << Qt::endl;
        return 1;
    }
    // Every process of a group serves on as many threads as it was asked.
    ServingThreads threads(options, server.port(), options.threads);
    if (!threads.start(&error)) {
        err << "lumora-backend: " << error << Qt::endl;
        return 1;
    }
    quitOnStopSignals(app);
    // The first process has migrated the database and holds the port: the
    // workers start on both.
    std::unique_ptr<WorkerGroup> group;
    if (slot.isEmpty() && options.workers > 1) {
        group = std::make_unique<WorkerGroup>(app.arguments().mid(1), server.port(), options.workers);
        group->start();
    }
    const int status = app.exec();
    if (group)
        group->stop();
    threads.stop();
    return status;
}
