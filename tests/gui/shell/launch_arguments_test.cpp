/*
 * Checks how the program turns its command line into a launch request, and how that request
 * reaches a window that is already running. Parser tests feed argument lists to
 * LaunchArgumentParser::parse and compare the outcome, the initial route and the launch call.
 * Message tests encode each call with LaunchMessage, check the big-endian length in the header,
 * and decode the body back. The desktop entry test parses each packaged action's Exec line and
 * compares its names with the language tables. ProgramWithoutDisplay runs the real binary with no
 * display and a private home, and checks its exit status, its stdout, its single stderr line and
 * its handover to a listening SingleInstance.
 */
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>

#include "core/json.h"
#include "platform/launch_request.h"
#include "platform/single_instance.h"
#include "support/event_wait.h"
#include "support/qt_printers.h"

namespace lumora_test_gui_shell_launch_arguments_test {

namespace {

using Outcome = LaunchArguments::Outcome;

// Puts a program name in front, as argv has one, so that cases list only their options; the byPath
// test below shows the parser reads the first element as the program.
LaunchArguments parse(QStringList arguments)
{
    arguments.prepend(QStringLiteral("lumora"));
    return LaunchArgumentParser::parse(arguments);
}

// Labels each failing case with the command line as typed; an empty list gives "lumora " with a
// trailing space.
std::string describe(const QStringList& arguments)
{
    return (QStringLiteral("lumora ") + arguments.join(u' ')).toStdString();
}

// Each row gives the arguments, the expected route, and the method and argument of the launch
// call; an empty list still runs, with no route and no call. --quick may come before or after
// --gallery or --camera: it sets the boolean argument to true and adds the _quick suffix to the
// route.
TEST(LaunchArguments, EachOptionAndLinkGivesItsRouteAndItsCall)
{
    // A code at the largest accepted length; the error test below shows that 65 characters are
    // refused with "code must be 1 to 64".
    const QString longest(LaunchArgumentParser::kMaxResetCodeLength, u'7');
    const struct {
        QStringList arguments;
        QString route;
        QString method;
        QVariant argument;
    } cases[] = {
        {{}, QString(), QString(), QVariant()},
        {{QStringLiteral("--reader")}, QStringLiteral("qr_reader"), QStringLiteral("openReader"), QVariant()},
        {{QStringLiteral("--gallery")}, QStringLiteral("qr_gallery"), QStringLiteral("openGallery"), QVariant(false)},
        {{QStringLiteral("--gallery"), QStringLiteral("--quick")},
         QStringLiteral("qr_gallery_quick"),
         QStringLiteral("openGallery"),
         QVariant(true)},
        {{QStringLiteral("--quick"), QStringLiteral("--gallery")},
         QStringLiteral("qr_gallery_quick"),
         QStringLiteral("openGallery"),
         QVariant(true)},
        {{QStringLiteral("--camera")}, QStringLiteral("qr_camera"), QStringLiteral("openCamera"), QVariant(false)},
        {{QStringLiteral("--camera"), QStringLiteral("--quick")},
         QStringLiteral("qr_camera_quick"),
         QStringLiteral("openCamera"),
         QVariant(true)},
        {{QStringLiteral("--shortcut-settings")},
         QStringLiteral("shortcut_settings"),
         QStringLiteral("openShortcutSettings"),
         QVariant()},
        // A later start asks for the scan; the running window takes the picture itself.
        {{QStringLiteral("--screen-scan")},
         QStringLiteral("screen_scan"),
         QStringLiteral("screenScanResult"),
         QVariant()},
        {{QStringLiteral("--dev-entry")}, QStringLiteral("dev_entry"), QStringLiteral("openDevEntry"), QVariant()},
        {{QStringLiteral("reset:123456")},
         QStringLiteral("reset:123456"),
         QStringLiteral("openPasswordReset"),
         QVariant(QStringLiteral("123456"))},
        {{QStringLiteral("lumora://reset/ab-12")},
         QStringLiteral("reset:ab-12"),
         QStringLiteral("openPasswordReset"),
         QVariant(QStringLiteral("ab-12"))},
        // The scheme is not case-sensitive; a slash a browser adds is not part of the code.
        {{QStringLiteral("LUMORA://reset/777/")},
         QStringLiteral("reset:777"),
         QStringLiteral("openPasswordReset"),
         QVariant(QStringLiteral("777"))},
        {{QStringLiteral(" reset: 42 ")},
         QStringLiteral("reset:42"),
         QStringLiteral("openPasswordReset"),
         QVariant(QStringLiteral("42"))},
        {{QStringLiteral("reset:") + longest},
         QStringLiteral("reset:") + longest,
         QStringLiteral("openPasswordReset"),
         QVariant(longest)},
    };
    // ASSERT ends the whole test at the first case that does not run, because its route and call
    // would mean nothing; parsed.text then shows the error line.
    for (const auto& c : cases) {
        const LaunchArguments parsed = parse(c.arguments);
        const std::string name = describe(c.arguments);
        ASSERT_EQ(parsed.outcome, Outcome::run) << name << ": " << parsed.text.toStdString();
        EXPECT_EQ(parsed.request.initialRoute(), c.route) << name;
        EXPECT_EQ(parsed.request.call().method, c.method) << name;
        EXPECT_EQ(parsed.request.call().argument, c.argument) << name;
    }
}

// Every refused input gives Outcome::error and a single line that begins "lumora: ". Rows cover an
// unknown option, two links, empty, malformed or overlong codes, links that are not reset links, a
// plain path, --quick alone or with --reader, two routes together, and a value attached to a flag.
TEST(LaunchArguments, AnythingElseIsOneErrorLine)
{
    const struct {
        QStringList arguments;
        QString message;
    } cases[] = {
        {{QStringLiteral("--frobnicate")}, QStringLiteral("Unknown option 'frobnicate'")},
        {{QStringLiteral("reset:1"), QStringLiteral("reset:2")}, QStringLiteral("at most one link")},
        {{QStringLiteral("lumora://reset/")}, QStringLiteral("code must be 1 to 64")},
        {{QStringLiteral("reset:")}, QStringLiteral("code must be 1 to 64")},
        {{QStringLiteral("lumora://reset/$(touch /tmp/x)")}, QStringLiteral("code must be 1 to 64")},
        {{QStringLiteral("lumora://reset/12;rm -rf ~")}, QStringLiteral("code must be 1 to 64")},
        {{QStringLiteral("lumora://reset/../../etc/passwd")}, QStringLiteral("code must be 1 to 64")},
        {{QStringLiteral("lumora://reset/12%0A34")}, QStringLiteral("code must be 1 to 64")},
        {{QStringLiteral("reset:") + QString(65, u'1')}, QStringLiteral("code must be 1 to 64")},
        {{QStringLiteral("https://example.com/reset/1")}, QStringLiteral("not a reset link")},
        {{QStringLiteral("/home/user/picture.png")}, QStringLiteral("not a reset link")},
        {{QStringLiteral("--quick")}, QStringLiteral("--quick goes with --gallery or --camera")},
        {{QStringLiteral("--reader"), QStringLiteral("--quick")}, QStringLiteral("--quick goes with")},
        {{QStringLiteral("--gallery"), QStringLiteral("--dev-entry")}, QStringLiteral("cannot be combined")},
        {{QStringLiteral("--reader"), QStringLiteral("reset:1")}, QStringLiteral("cannot be combined")},
        {{QStringLiteral("--gallery=/etc/passwd")}, QStringLiteral("Unexpected value after '--gallery'")},
    };
    // Messages are matched by substring, so the rest of their wording can change; the newline
    // check keeps to one line, as the child-process test expects on stderr.
    for (const auto& c : cases) {
        const LaunchArguments parsed = parse(c.arguments);
        const std::string name = describe(c.arguments);
        ASSERT_EQ(parsed.outcome, Outcome::error) << name;
        EXPECT_TRUE(parsed.text.startsWith(QStringLiteral("lumora: "))) << name << ": " << parsed.text.toStdString();
        EXPECT_TRUE(parsed.text.contains(c.message)) << name << ": " << parsed.text.toStdString();
        EXPECT_FALSE(parsed.text.contains(u'\n')) << name << ": one line";
    }
}

// The help text must name every route option and the link form, and --help-all must also give
// help; neither may start the program.
TEST(LaunchArguments, HelpNamesEveryOptionAndVersionNamesTheProgram)
{
    const LaunchArguments help = parse({QStringLiteral("--help")});
    ASSERT_EQ(help.outcome, Outcome::help);
    for (const char* option :
         {"--reader", "--gallery", "--camera", "--quick", "--shortcut-settings", "--screen-scan", "--dev-entry"})
        EXPECT_TRUE(help.text.contains(QLatin1String(option))) << option;
    EXPECT_TRUE(help.text.contains(QStringLiteral("lumora://reset/<code>")));
    EXPECT_TRUE(help.text.startsWith(QStringLiteral("Usage: lumora [options] [link]"))) << help.text.toStdString();
    // Started by a path, the usage line names the program, not where it lies.
    for (const QString& program : {QStringLiteral("/home/someone/build/src/app/lumora"), QStringLiteral("./lumora")}) {
        // Only the program's base name is printed: an absolute build path and ./lumora both give
        // the same usage line, ending in a newline.
        const LaunchArguments byPath = LaunchArgumentParser::parse({program, QStringLiteral("--help")});
        ASSERT_EQ(byPath.outcome, Outcome::help) << program.toStdString();
        EXPECT_TRUE(byPath.text.startsWith(QStringLiteral("Usage: lumora [options] [link]\n")))
            << byPath.text.toStdString();
    }
    EXPECT_EQ(parse({QStringLiteral("--help-all")}).outcome, Outcome::help) << "never a start";
    // --version has its own outcome, distinct from help, and its text begins with the capitalised
    // program name.
    const LaunchArguments version = parse({QStringLiteral("--version")});
    ASSERT_EQ(version.outcome, Outcome::version);
    EXPECT_TRUE(version.text.startsWith(QStringLiteral("Lumora ")));
}

// Wraps a C string so the table reads as literals; the length stops at the first NUL byte, so
// these bodies cannot contain one.
QByteArray body(const char* text) { return QByteArray(text); }

// encode() puts kHeaderBytes of header in front of the body, and the first four bytes are the body
// length in big-endian order. decode() is given only the body, as a receiver would pass it after
// reading the header.
TEST(LaunchMessages, EveryRequestOfALaterStartCrossesTheSocketUnchanged)
{
    const QStringList lines[] = {
        {},
        {QStringLiteral("--reader")},
        {QStringLiteral("--gallery"), QStringLiteral("--quick")},
        {QStringLiteral("--camera")},
        {QStringLiteral("--shortcut-settings")},
        {QStringLiteral("--screen-scan")},
        {QStringLiteral("--dev-entry")},
        {QStringLiteral("lumora://reset/ab-12")},
    };
    for (const QStringList& arguments : lines) {
        const LaunchCall call = parse(arguments).request.call();
        const QByteArray message = LaunchMessage::encode(call);
        // Guards the length read below against a message shorter than its header.
        ASSERT_GE(message.size(), LaunchMessage::kHeaderBytes);
        const quint32 length = qFromBigEndian<quint32>(message.constData());
        // For a 30-byte body, the header must read 30 and the whole message must be 30 +
        // kHeaderBytes long.
        ASSERT_EQ(qsizetype(length), message.size() - LaunchMessage::kHeaderBytes) << describe(arguments);
        QString why;
        const std::optional<LaunchCall> decoded = LaunchMessage::decode(message.mid(LaunchMessage::kHeaderBytes), &why);
        ASSERT_TRUE(decoded.has_value()) << describe(arguments) << ": " << why.toStdString();
        EXPECT_EQ(*decoded, call) << describe(arguments);
    }
}

// decode() accepts only a JSON object whose method is a text from the fixed set of launch calls,
// with an argument of the kind that call takes and no other members. On refusal, why holds a
// reason containing the phrase listed in the row. The oversized row shows the length check comes
// first: openReader takes no argument, yet the reason given is "too long".
TEST(LaunchMessages, OnlyTheLaunchCallsWithArgumentsOfTheirKindAreTaken)
{
    const struct {
        QByteArray body;
        const char* reason;
    } refused[] = {
        {body("not json"), "not a JSON object"},
        {body("[\"openReader\"]"), "not a JSON object"},
        {body("{\"method\":5}"), "not a text"},
        {body("{\"method\":\"openFile\",\"argument\":\"/etc/passwd\"}"), "not one of the launch calls"},
        {body("{\"method\":\"getInitialRoute\"}"), "not one of the launch calls"},
        {body("{\"method\":\"openReader\",\"argument\":\"/home/user/code.png\"}"), "takes no argument"},
        {body("{\"method\":\"openGallery\",\"argument\":\"/home/user/code.png\"}"), "not true or false"},
        // No path or picture travels: the running window takes its own screen scan.
        {body("{\"method\":\"screenScanResult\",\"argument\":{\"raw\":\"x\",\"imagePath\":\"/tmp/x.png\"}}"),
         "takes no argument"},
        {body("{\"method\":\"openPasswordReset\"}"), "carries no code"},
        {body("{\"method\":\"openPasswordReset\",\"argument\":\"12 34\"}"), "not valid"},
        {body("{\"method\":\"openPasswordReset\",\"argument\":\"\"}"), "not valid"},
        {body("{\"method\":\"openReader\",\"run\":\"sh\"}"), "unknown member"},
        {QByteArray("{\"method\":\"openReader\",\"argument\":\"") + QByteArray(5000, 'a') + "\"}", "too long"},
    };
    for (const auto& r : refused) {
        QString why;
        // Only the first 80 bytes label a failure, so the 5000-byte row stays readable.
        EXPECT_FALSE(LaunchMessage::decode(r.body, &why).has_value()) << r.body.left(80).constData();
        EXPECT_TRUE(why.contains(QLatin1String(r.reason))) << r.body.left(80).constData() << ": " << why.toStdString();
    }

    // A code arriving over the socket is trimmed like one from the command line.
    const std::optional<LaunchCall> reset =
        LaunchMessage::decode(body("{\"method\":\"openPasswordReset\",\"argument\":\" 123456 \"}"));
    ASSERT_TRUE(reset.has_value());
    EXPECT_EQ(reset->argument, QVariant(QStringLiteral("123456")));
    // An empty message only brings the window forward.
    const std::optional<LaunchCall> plain = LaunchMessage::decode(body("{}"));
    ASSERT_TRUE(plain.has_value());
    EXPECT_TRUE(plain->method.isEmpty());
}

// The desktop entry, as installed: "Name" and "Name[xx]" of each action.
std::map<QString, std::map<QString, QString>> desktopActions(QString* error)
{
    // The path is built at compile time from LUMORA_FIXTURES_DIR; if the file cannot be opened,
    // error gets the reason and the map comes back empty.
    QFile file(QStringLiteral(LUMORA_FIXTURES_DIR "/../../packaging/lumora.desktop"));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    std::map<QString, std::map<QString, QString>> actions;
    QString group;
    // Only [Desktop Action name] headers set a group. Any other header, such as [Desktop Entry],
    // fails the match and captures an empty name, which clears the group so that its keys are
    // skipped.
    static const QRegularExpression header(QStringLiteral("^\\[Desktop Action (.+)\\]$"));
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.startsWith(u'[')) {
            group = header.match(line).captured(1);
            continue;
        }
        // eq > 0 skips lines with no '=' and lines that start with it. The value keeps everything
        // after the first '=', so an Exec line containing '=' stays whole.
        const qsizetype eq = line.indexOf(u'=');
        if (!group.isEmpty() && eq > 0)
            actions[group][line.left(eq)] = line.mid(eq + 1);
    }
    return actions;
}

// Each action must be one of the three expected. Its Exec line must parse as a run to the matching
// route. Its Name and Name[xx] fields must equal the text under its key in each bundled language
// table.
TEST(DesktopEntry, ActionsRunAcceptedRequestsAndAreNamedFromTheLanguageTables)
{
    QString error;
    const auto actions = desktopActions(&error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const struct {
        QString action;
        QString key;
        QString route;
    } expected[] = {
        {QStringLiteral("read-file"), QStringLiteral("desktopReadFromFile"), QStringLiteral("qr_gallery")},
        {QStringLiteral("quick-scan"), QStringLiteral("desktopQuickScan"), QStringLiteral("qr_gallery_quick")},
        {QStringLiteral("screen-scan"), QStringLiteral("desktopScreenScan"), QStringLiteral("screen_scan")},
    };
    // Comparing the count makes an extra action in the file fail, not only a missing one.
    ASSERT_EQ(actions.size(), std::size(expected));
    for (const auto& e : expected) {
        ASSERT_TRUE(actions.count(e.action)) << e.action.toStdString();
        const auto& fields = actions.at(e.action);
        // Exec is split on single spaces, so this holds only while the entry's arguments use no
        // quoting. The program name is taken off because parse() adds its own.
        QStringList exec = fields.at(QStringLiteral("Exec")).split(u' ');
        ASSERT_EQ(exec.takeFirst(), QStringLiteral("lumora"));
        const LaunchArguments parsed = parse(exec);
        ASSERT_EQ(parsed.outcome, Outcome::run) << e.action.toStdString() << ": " << parsed.text.toStdString();
        EXPECT_EQ(parsed.request.initialRoute(), e.route) << e.action.toStdString();
        for (const QString& language :
             {QStringLiteral("en"), QStringLiteral("ar"), QStringLiteral("fr"), QStringLiteral("tr")}) {
            QFile table(QStringLiteral(":/i18n/%1.json").arg(language));
            ASSERT_TRUE(table.open(QIODevice::ReadOnly));
            const std::optional<ordered_json> texts = json::parse(table.readAll());
            ASSERT_TRUE(texts && texts->is_object());
            // English goes in the plain Name field; the other languages use the Name[code] form.
            const QString field =
                language == QLatin1String("en") ? QStringLiteral("Name") : QStringLiteral("Name[%1]").arg(language);
            ASSERT_TRUE(fields.count(field)) << e.action.toStdString() << " " << field.toStdString();
            EXPECT_EQ(fields.at(field), json::string(*texts, json::toStd(e.key).c_str()))
                << e.action.toStdString() << " " << field.toStdString();
        }
    }
}

// The real program as a child, where no window can be opened: no DISPLAY,
// WAYLAND_DISPLAY or QT_QPA_PLATFORM, no runtime folder, its files in the test's folder.
class ProgramWithoutDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // XDG_DATA_HOME set here decides the data folder the child uses; the handover test listens
        // for home/data/Lumora/Lumora.
        environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
            environment.remove(QLatin1String(name));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
    }

    // status stays -1 unless the child exited normally, so a failed start, a crash and a kill
    // after the timeout all read as -1.
    struct Ended {
        int status = -1; // -1: it crashed or did not end
        QString out;
        // stderr is split with empty parts skipped, so a message followed by one newline counts as
        // one line.
        QStringList errorLines;
    };
    Ended run(const QStringList& arguments)
    {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(LUMORA_APP_BINARY), arguments);
        Ended ended;
        // If the binary does not start in time, the result has status -1 and no output.
        if (!child.waitForStarted(kEventWaitMs))
            return ended;
        // This process keeps serving its events (a window of the test may answer the child).
        if (!QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, kEventWaitMs)) {
            // A child still running after kEventWaitMs is killed; it then has no normal exit, so
            // status stays -1.
            child.kill();
            child.waitForFinished();
        }
        if (child.exitStatus() == QProcess::NormalExit)
            ended.status = child.exitCode();
        ended.out = QString::fromLocal8Bit(child.readAllStandardOutput());
        // Both streams are decoded with the local 8-bit encoding; they are read only after the
        // child has ended or been killed.
        ended.errorLines = QString::fromLocal8Bit(child.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        return ended;
    }

    QTemporaryDir home;
    QProcessEnvironment environment;
};

TEST_F(ProgramWithoutDisplay, AnswersFromTheCommandLineAndSaysInOneLineWhenItNeedsAWindow)
{
    // Exit codes: 0 for help and version, 2 for a wrong argument, and 1 when a run needs a window
    // and there is no display. In the last row the xcb platform is forced, so the line names the
    // missing DISPLAY variable instead.
    const struct {
        QStringList arguments;
        int status;
        QString out; // printed on stdout (empty: nothing)
        QString error; // the one line on stderr (empty: none at all)
    } cases[] = {
        {{QStringLiteral("--help")}, 0, QStringLiteral("--dev-entry"), QString()},
        // Started by its full path, it names itself by its name.
        {{QStringLiteral("--help")}, 0, QStringLiteral("Usage: lumora [options] [link]\n"), QString()},
        {{QStringLiteral("-h")}, 0, QStringLiteral("lumora://reset/<code>"), QString()},
        {{QStringLiteral("--version")}, 0, QStringLiteral("Lumora "), QString()},
        // The toolkit's own options are the toolkit's: they are no wrong argument.
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--version")},
         0,
         QStringLiteral("Lumora "),
         QString()},
        {{QStringLiteral("--frobnicate")}, 2, QString(), QStringLiteral("lumora: Unknown option 'frobnicate'")},
        {{QStringLiteral("reset:1"), QStringLiteral("reset:2")}, 2, QString(), QStringLiteral("at most one link")},
        {{QStringLiteral("--reader")}, 1, QString(), QStringLiteral("lumora: no display to open a window on")},
        {{}, 1, QString(), QStringLiteral("lumora: no display to open a window on")},
        {{QStringLiteral("lumora://reset/123456")}, 1, QString(), QStringLiteral("lumora: no display")},
        {{QStringLiteral("--platform"), QStringLiteral("xcb"), QStringLiteral("--screen-scan")},
         1,
         QString(),
         QStringLiteral("DISPLAY is not set")},
    };
    for (const auto& c : cases) {
        const std::string name = describe(c.arguments);
        const Ended ended = run(c.arguments);
        // The stderr lines, joined with '|', explain an unexpected status.
        EXPECT_EQ(ended.status, c.status) << name << ": " << ended.errorLines.join(u'|').toStdString();
        if (c.out.isEmpty())
            EXPECT_TRUE(ended.out.isEmpty()) << name << ": " << ended.out.toStdString();
        else
            EXPECT_TRUE(ended.out.contains(c.out)) << name << ": " << ended.out.toStdString();
        if (c.error.isEmpty()) {
            EXPECT_TRUE(ended.errorLines.isEmpty()) << name << ": " << ended.errorLines.join(u'|').toStdString();
            continue;
        }
        // Exactly one line is required, so any warning printed next to the message fails the case.
        ASSERT_EQ(ended.errorLines.size(), 1) << name << ": " << ended.errorLines.join(u'|').toStdString();
        EXPECT_TRUE(ended.errorLines.constFirst().contains(c.error)) << name << ": " << ended.errorLines.constFirst().toStdString();
    }
}

// A SingleInstance in this process acts as the running window for the child's data folder. Given
// the same runtime folder, the child must hand over its reset link and exit 0 in silence. Without
// that folder it must fail as a lone start with no display.
TEST_F(ProgramWithoutDisplay, HandsItsRequestToTheWindowOpenForItsDataFolder)
{
    // The window of this test listens in a runtime folder the child is given too.
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const bool hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // Puts back the earlier XDG_RUNTIME_DIR, or removes it if it was unset, however the test ends,
    // even through a failed ASSERT.
    const auto restore = qScopeGuard([&] {
        if (hadRuntime)
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    });
    // handOverOrListen gives nobody when no other instance answers, and the window then listens.
    // The path is where the child's data folder falls under the XDG_DATA_HOME from SetUp.
    SingleInstance window;
    ASSERT_EQ(window.handOverOrListen(home.path() + QStringLiteral("/data/Lumora/Lumora"), LaunchCall{}),
              SingleInstance::Handover::nobody);
    ASSERT_TRUE(window.isListening());
    QSignalSpy received(&window, &SingleInstance::callReceived);

    // The child gets the runtime folder only now, after the listener is up.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    const Ended handedOver = run({QStringLiteral("lumora://reset/ab-12")});
    EXPECT_EQ(handedOver.status, 0) << handedOver.errorLines.join(u'|').toStdString();
    EXPECT_TRUE(handedOver.errorLines.isEmpty()) << handedOver.errorLines.join(u'|').toStdString();
    // Exactly one call arrives, with the same method and code the parser gives for that link.
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).value<LaunchCall>(),
              (LaunchCall{QStringLiteral("openPasswordReset"), QVariant(QStringLiteral("ab-12"))}));

    // Outside the desktop session (no runtime folder) no window is found: the start says why.
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const Ended alone = run({QStringLiteral("--reader")});
    EXPECT_EQ(alone.status, 1);
    ASSERT_EQ(alone.errorLines.size(), 1) << alone.errorLines.join(u'|').toStdString();
    EXPECT_TRUE(alone.errorLines.constFirst().startsWith(QStringLiteral("lumora: no display")));
    // The count is still one, so the lone start sent nothing to the listener.
    EXPECT_EQ(received.count(), 1);
}

} // namespace

} // namespace lumora_test_gui_shell_launch_arguments_test
