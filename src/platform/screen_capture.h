#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

// One child process that writes a PNG of the whole virtual screen to a file.
// The file path only ever travels as a separate argument or an environment
// value, never inside a command or script text.
struct ScreenCaptureCommand {
    QString program;
    QStringList arguments;
    // Values added to the child's environment.
    QProcessEnvironment extraEnvironment;

    bool operator==(const ScreenCaptureCommand& other) const
    {
        return program == other.program && arguments == other.arguments && extraEnvironment == other.extraEnvironment;
    }
};

// The operating-system side of a screen capture: choosing the capture
// command, running it in a child process and reading its picture back.
class ScreenCapture {
public:
    // Name of the environment value that carries the capture path to the
    // Windows script.
    static constexpr const char* kPathVariable = "LUMORA_CAPTURE_PATH";
    // A capture command that has not ended by then is stopped and counts as failed.
    static inline std::chrono::milliseconds processTimeout{30000};

    // The Windows capture: PowerShell with a script that saves the virtual
    // screen to the path named by the environment value kPathVariable.
    static ScreenCaptureCommand windowsCommand(const QString& path);
    static QString windowsScript();
    // The Linux candidates in order of preference, whether installed or not:
    // grim, gnome-screenshot -f, spectacle -b -n -o, ImageMagick import -window root.
    static QList<ScreenCaptureCommand> linuxCandidates(const QString& path);
    // The command this platform uses to capture into `path`: on Linux the first
    // candidate that is installed and whose display server is there (grim needs
    // Wayland, import needs X11); std::nullopt when there is none.
    static std::optional<ScreenCaptureCommand> commandFor(const QString& path);

    // Creates a new, empty, private file "lumora_screen_<ms>_XXXXXX.png" in the
    // user's screen-scan folder and gives its path; empty on failure.
    static QString createCaptureFile();
    // Runs the command and waits for it to end; true when it exited with code 0.
    static QCoro::Task<bool> run(ScreenCaptureCommand command);
    // The file's bytes, or std::nullopt when it is missing, unreadable or
    // empty; the file is deleted in every case (a failed delete is ignored).
    static std::optional<QByteArray> readAndDelete(const QString& path);
    // The whole sequence: a new file, the command, the bytes. std::nullopt when
    // no command is available or any step fails.
    static QCoro::Task<std::optional<QByteArray>> capture();

    // Where an installed program is found (QStandardPaths::findExecutable by
    // default); tests decide which programs exist.
    using ProgramLocator = std::function<QString(const QString& program)>;
    static void setProgramLocatorForTesting(ProgramLocator locator);
};
