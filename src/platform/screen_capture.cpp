/*
 * Captures the whole screen by running an external program as a child process and returns the PNG
 * bytes it wrote. capture() drives the sequence: createCaptureFile() makes an empty private file,
 * commandFor() picks this platform's command that writes into it, run() starts that command and
 * waits on a ProcessWaiter under a time limit, and readAndDelete() takes the bytes and removes the
 * file. Once the file exists it is removed on every path out of capture(). Program lookup goes
 * through one shared locator that tests can replace.
 */
#include "platform/screen_capture.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <memory>

#include "core/app_paths.h"
#include "core/log.h"

namespace {

ScreenCapture::ProgramLocator& locator()
{
    static ScreenCapture::ProgramLocator current;
    return current;
}

QString findProgram(const QString& program)
{
    // A locator set by tests takes precedence; an empty result from it is read by commandFor() as
    // not installed.
    if (locator())
        return locator()(program);
    return QStandardPaths::findExecutable(program);
}

// Waits for a child process: emits done(true) when it exited normally with
// code 0, done(false) when it could not start, crashed, failed or ran too long.
class ProcessWaiter : public QObject {
    Q_OBJECT
public:
    // The timer starts here, so the time limit runs from construction; run() builds the waiter
    // before start() so no signal of the process can come before these connections.
    explicit ProcessWaiter(QProcess* process)
        : m_process(process)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_process->kill();
            finish(false);
        });
        connect(process, &QProcess::finished, this,
                [this](int code, QProcess::ExitStatus status) { finish(status == QProcess::NormalExit && code == 0); });
        connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            // A start failure never leads to finished(), so it is the one error that ends the wait
            // here; a crash still ends through finished() with CrashExit and gives false.
            if (error == QProcess::FailedToStart)
                finish(false);
        });
        m_timer.start(ScreenCapture::processTimeout);
    }

Q_SIGNALS:
    void done(bool ok);

private:
    void finish(bool ok)
    {
        // The timer and the process can both report an end; only the first counts and done() is
        // emitted once.
        if (m_finished)
            return;
        m_finished = true;
        m_timer.stop();
        m_ok = ok;
        Q_EMIT done(ok);
    }

public:
    bool ok() const { return m_ok; }

private:
    QProcess* m_process;
    QTimer m_timer;
    bool m_finished = false;
    bool m_ok = false;
};

} // namespace

// %1 becomes the environment value's name, so the script reads the path through $env at run time.
// The virtual screen spans all monitors and its Left and Top can be negative, hence the copy from
// (Left, Top) to (0, 0) of a bitmap of the same size.
QString ScreenCapture::windowsScript()
{
    // The path is read from the environment inside the script, so no text of
    // it is ever interpreted by PowerShell.
    return QStringLiteral("Add-Type -AssemblyName System.Windows.Forms,System.Drawing;\n"
                          "$b=[System.Windows.Forms.SystemInformation]::VirtualScreen;\n"
                          "$bmp=New-Object System.Drawing.Bitmap $b.Width,$b.Height;\n"
                          "$g=[System.Drawing.Graphics]::FromImage($bmp);\n"
                          "$g.CopyFromScreen($b.Left,$b.Top,0,0,$bmp.Size);\n"
                          "$bmp.Save($env:%1,[System.Drawing.Imaging.ImageFormat]::Png);\n"
                          "$g.Dispose();$bmp.Dispose();\n")
        .arg(QLatin1String(kPathVariable));
}

ScreenCaptureCommand ScreenCapture::windowsCommand(const QString& path)
{
    ScreenCaptureCommand command;
    command.program = QStringLiteral("powershell");
    command.arguments = {QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"), QStringLiteral("-Command"),
                         windowsScript()};
    command.extraEnvironment.insert(QLatin1String(kPathVariable), path);
    return command;
}

QList<ScreenCaptureCommand> ScreenCapture::linuxCandidates(const QString& path)
{
    return {
        {QStringLiteral("grim"), {path}, {}},
        {QStringLiteral("gnome-screenshot"), {QStringLiteral("-f"), path}, {}},
        {QStringLiteral("spectacle"), {QStringLiteral("-b"), QStringLiteral("-n"), QStringLiteral("-o"), path}, {}},
        {QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}, {}},
    };
}

// Example on Linux with only DISPLAY set: grim is skipped for lack of Wayland, gnome-screenshot is
// looked up next and returned with its full path if found, otherwise spectacle and then import are
// tried.
std::optional<ScreenCaptureCommand> ScreenCapture::commandFor(const QString& path)
{
#ifdef Q_OS_WIN
    return windowsCommand(path);
#else
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    for (ScreenCaptureCommand command : linuxCandidates(path)) {
        if (command.program == QLatin1String("grim") && !wayland)
            continue;
        if (command.program == QLatin1String("import") && !x11)
            continue;
        const QString found = findProgram(command.program);
        if (found.isEmpty())
            continue;
        command.program = found;
        return command;
    }
    return std::nullopt;
#endif
}

QString ScreenCapture::createCaptureFile()
{
    const QString dir = AppPaths::screenScanDir();
    if (!AppPaths::makePrivateDir(dir))
        return QString();
    QTemporaryFile file(dir + QStringLiteral("/lumora_screen_%1_XXXXXX.png").arg(QDateTime::currentMSecsSinceEpoch()));
    // The file must outlive this object: the capture command writes into it and readAndDelete()
    // removes it.
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    const QString path = file.fileName();
    file.close();
    return path;
}

QCoro::Task<bool> ScreenCapture::run(ScreenCaptureCommand command)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& key : command.extraEnvironment.keys())
        environment.insert(key, command.extraEnvironment.value(key));
    process->setProcessEnvironment(environment);
    // All three streams go to the null device, so nothing is read from the child and no pipe can
    // fill up and block it.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProgram(command.program);
    process->setArguments(command.arguments);

    // Declared after process, so it is destroyed first and its raw pointer never outlives the
    // QProcess.
    ProcessWaiter waiter(process.get());
    process->start();
    // A start failure reported during start() has already emitted done() before anything awaits
    // it, so the wait below would not see it.
    if (process->state() == QProcess::NotRunning && process->error() == QProcess::FailedToStart)
        co_return false;
    QCoro::Task<bool> finishing = qCoro(&waiter, &ProcessWaiter::done);
    const bool ok = co_await std::move(finishing);
    // After a timeout the killed process may still be running; up to one second lets it end before
    // the QProcess is destroyed with the coroutine.
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(1000);
    }
    co_return ok;
}

std::optional<QByteArray> ScreenCapture::readAndDelete(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    std::optional<QByteArray> bytes;
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
        file.close();
    }
    QFile::remove(path);
    // An empty file means the command exited with 0 but wrote nothing into the file created for
    // it.
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    return bytes;
}

QCoro::Task<std::optional<QByteArray>> ScreenCapture::capture()
{
    const QString path = createCaptureFile();
    if (path.isEmpty())
        co_return std::nullopt;
    const std::optional<ScreenCaptureCommand> command = commandFor(path);
    if (!command) {
        qCWarning(lcPlatform) << "Screen capture: no capture command is available";
        QFile::remove(path);
        co_return std::nullopt;
    }
    QCoro::Task<bool> running = run(*command);
    const bool ok = co_await std::move(running);
    if (!ok) {
        QFile::remove(path);
        co_return std::nullopt;
    }
    co_return readAndDelete(path);
}

// Assigning an empty function restores the PATH search in findProgram().
void ScreenCapture::setProgramLocatorForTesting(ProgramLocator l) { locator() = std::move(l); }

#include "screen_capture.moc"
