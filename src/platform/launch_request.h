#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// One call of the launch channel as it travels between two starts of the
// program: a served method and its argument. An empty method asks only that
// the running window come forward.
struct LaunchCall {
    QString method;
    QVariant argument;

    bool operator==(const LaunchCall& other) const { return method == other.method && argument == other.argument; }
};

// What one start of the program asks for, read from its command line.
struct LaunchRequest {
    enum class Kind {
        none, // a plain start
        reader,
        gallery,
        camera,
        shortcutSettings,
        screenScan,
        devEntry,
        passwordReset,
    };
    Kind kind = Kind::none;
    // Quick mode of the gallery and camera routes.
    bool quick = false;
    // The checked code of a reset link.
    QString resetCode;

    // The reply to "getInitialRoute" when this start becomes the running
    // window: "qr_gallery_quick", "reset:123456", "screen_scan"…; empty for a
    // plain start.
    QString initialRoute() const;
    // The call that hands this request to a window already running. A screen
    // scan is asked for as "screenScanResult" without an argument: the running
    // window takes the picture itself, so no path or picture travels.
    LaunchCall call() const;

    bool operator==(const LaunchRequest&) const = default;
};

// The outcome of reading a command line.
struct LaunchArguments {
    enum class Outcome {
        run, // start (or hand `request` to the running window)
        help, // print `text` and end with status 0
        version, // print `text` and end with status 0
        error, // print the one-line `text` on stderr and end with status 2
    };
    Outcome outcome = Outcome::run;
    LaunchRequest request;
    QString text;
};

namespace LaunchArgumentParser {
// The longest reset code a link may carry.
inline constexpr int kMaxResetCodeLength = 64;

// Reads the program's arguments (the first one is the program itself):
// --reader, --gallery, --camera (the last two with --quick), --shortcut-settings,
// --screen-scan, --dev-entry, or one link "reset:<code>" / "lumora://reset/<code>";
// --help and --version. Anything else, or more than one request, is an error.
// The toolkit's own options are left to the toolkit (withoutToolkitOptions), so
// the command line can be read before the window system is opened.
LaunchArguments parse(const QStringList& arguments);

// The arguments without the toolkit's own options ("-platform NAME",
// "-style NAME", "-reverse"…, with one dash or two), which the toolkit takes
// itself when it starts.
QStringList withoutToolkitOptions(const QStringList& arguments);
// The window system named by "-platform NAME" on the command line, or empty.
QString platformOption(const QStringList& arguments);

// The code of a reset link ("reset:<code>" or "lumora://reset/<code>"), or
// std::nullopt when the text is not such a link or its code is not valid.
std::optional<QString> resetCodeFromLink(const QString& link);
// A reset code after trimming: 1 to 64 characters of A-Z, a-z, 0-9 and "-".
std::optional<QString> checkedResetCode(const QString& code);
} // namespace LaunchArgumentParser

// The messages of the local socket between two starts: a 4-byte big-endian
// length, then that many bytes of a JSON object {"method": …, "argument": …}.
namespace LaunchMessage {
// The largest message body the running window reads.
inline constexpr qsizetype kMaxBodyBytes = 4096;
inline constexpr qsizetype kHeaderBytes = 4;

QByteArray encode(const LaunchCall& call);
// The acknowledgement the running window sends once it has taken a call.
QByteArray acknowledgement();
bool isAcknowledgement(const QByteArray& body);

// The call of a message body, when it is one a later start may send: a method
// of the launch channel's served calls with an argument of its kind (a
// screen-scan request without one, a reset with a valid code). Anything else
// gives std::nullopt and the reason in `why` (never the argument itself).
std::optional<LaunchCall> decode(const QByteArray& body, QString* why = nullptr);
} // namespace LaunchMessage
