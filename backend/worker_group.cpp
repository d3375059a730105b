/*
 * Runs N-1 copies of the current executable as workers, each told its slot through kSlotVariable,
 * and restarts any that ends until stop(). launch() makes a fresh QProcess for a slot.
 * onFinished() logs the end and schedules launch() again. stop() sets m_stopping so that neither
 * of those acts any more, then terminates every worker and waits for each. m_workers, indexed by
 * slot - 1, holds each slot's current process and the timer of its start.
 */
#include "worker_group.h"

#include "backend_log.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <csignal>
#include <sys/prctl.h>

// The count includes this process: workers 4 gives three slots, and 0 or 1 give none.
WorkerGroup::WorkerGroup(QStringList arguments, quint16 port, int workers, QObject* parent)
    : QObject(parent)
    , m_arguments(std::move(arguments))
    , m_workers(size_t(std::max(0, workers - 1)))
{
    // Later options win: every worker binds the port the first process got
    // (also when it asked for any free port) and starts no workers itself.
    m_arguments << QStringLiteral("--port") << QString::number(port) << QStringLiteral("--workers")
                << QStringLiteral("1");
}

WorkerGroup::~WorkerGroup() { stop(); }

void WorkerGroup::start()
{
    for (int slot = 1; slot <= int(m_workers.size()); ++slot)
        launch(slot);
}

void WorkerGroup::launch(int slot)
{
    if (m_stopping)
        return;
    Worker& worker = m_workers[size_t(slot - 1)];
    delete worker.process;
    auto* process = new QProcess(this);
    worker.process = process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kSlotVariable), QString::number(slot));
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    // A worker never outlives the process that restarts it.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process->setProgram(QCoreApplication::applicationFilePath());
    process->setArguments(m_arguments);
    // A normal exit and a failure to start both lead to onFinished, so a program that cannot start
    // is retried like one that ended.
    connect(process, &QProcess::finished, this, [this, slot] { onFinished(slot); });
    connect(process, &QProcess::errorOccurred, this, [this, slot](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            onFinished(slot);
    });
    // Started before the process, so elapsed() in onFinished measures the time since this launch.
    worker.running.start();
    process->start();
    backendlog::line({{QStringLiteral("event"), QStringLiteral("worker_started")},
                      {QStringLiteral("worker"), QString::number(slot)},
                      {QStringLiteral("pid"), QString::number(process->processId())}});
}

void WorkerGroup::onFinished(int slot)
{
    if (m_stopping)
        return;
    Worker& worker = m_workers[size_t(slot - 1)];
    QProcess* process = worker.process;
    if (!process)
        return;
    // The exit code only means something for a normal exit; a crash is logged as "signal".
    const bool crashed = process->exitStatus() == QProcess::CrashExit;
    backendlog::line(
        {{QStringLiteral("event"), QStringLiteral("worker_ended")},
         {QStringLiteral("worker"), QString::number(slot)},
         {QStringLiteral("status"), crashed ? QStringLiteral("signal") : QString::number(process->exitCode())}});
    // Its clients reconnect to the other workers meanwhile. A worker that
    // ends right after its start waits a second, so a broken one does not
    // spin.
    const int delayMs = worker.running.elapsed() < 1000 ? 1000 : 0;
    // deleteLater, because this runs from a signal of that same process.
    process->deleteLater();
    worker.process = nullptr;
    QTimer::singleShot(delayMs, this, [this, slot] { launch(slot); });
}

void WorkerGroup::stop()
{
    if (m_stopping)
        return;
    m_stopping = true;
    // Every worker gets SIGTERM before any is waited on, so their grace times overlap instead of
    // adding up.
    for (Worker& worker : m_workers) {
        if (worker.process && worker.process->state() != QProcess::NotRunning)
            worker.process->terminate();
    }
    for (Worker& worker : m_workers) {
        if (!worker.process)
            continue;
        // Each worker gets up to 15 s to end, then SIGKILL and up to 5 s more.
        if (worker.process->state() != QProcess::NotRunning && !worker.process->waitForFinished(15000)) {
            worker.process->kill();
            worker.process->waitForFinished(5000);
        }
        delete worker.process;
        worker.process = nullptr;
    }
}
