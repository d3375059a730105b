// The program's window runs in this process with the desktop runner installed,
// as main() does; later starts are the real program, started as a child with
// the same data folder. The runner listens under the child's data folder, so
// the child hands its request to this window.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>
#include <qrcodegen.hpp>

#ifdef LUMORA_HAVE_XCB
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#endif

#include "app/desktop_runner.h"
#include "app/my_app.h"
#include "app/startup.h"
#include "core/app_localizations.h"
#include "core/app_paths.h"
#include "platform/global_hotkey.h"
#include "platform/launch_channel.h"
#include "platform/platform_image_picker.h"
#include "platform/screen_capture.h"
#include "platform/single_instance.h"
#include "screens/org/forgot_password_form.h"
#include "screens/org/smart_account_screen.h"
#include "screens/reader/qr_reader_screen.h"
#include "screens/settings/settings_screen.h"
#include "services/app/deep_link_service.h"
#include "services/backend/pro_gate_service.h"
#include "support/qt_printers.h"
#include "support/scoped_override.h"
#include "support/temp_data_folder.h"
#include "support/toast_watch.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/reader/desktop_region_select_screen.h"
#include "widgets/reader/desktop_screen_capture.h"

namespace lumora_test_x11_shell_desktop_runner_x11_test {

namespace {

// Converts the text to UTF-8 bytes, encodes them as a binary QR code with medium error correction,
// and paints each dark module as an 8-pixel black square on a white image.
QImage codeImage(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    const std::vector<std::uint8_t> data(utf8.begin(), utf8.end());
    const qrcodegen::QrCode code = qrcodegen::QrCode::encodeBinary(data, qrcodegen::QrCode::Ecc::MEDIUM);
    const int module = 8;
    // Four spare modules on each side form the white border; for example, a 25-module code gives
    // (25 + 8) * 8 = 264 pixels per side.
    const int side = (code.getSize() + 8) * module;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // Module (x, y) is drawn four modules in from the edge, so the code sits centred inside that
    // border.
    for (int y = 0; y < code.getSize(); ++y)
        for (int x = 0; x < code.getSize(); ++x)
            if (code.getModule(x, y))
                p.fillRect((x + 4) * module, (y + 4) * module, module, module, Qt::black);
    return image;
}

// Builds a socket message by hand: a zero-filled header of kHeaderBytes whose first four bytes are
// overwritten with the body length in big-endian order, followed by the body itself.
QByteArray framed(const QByteArray& body)
{
    QByteArray message(LaunchMessage::kHeaderBytes, '\0');
    qToBigEndian(quint32(body.size()), message.data());
    return message + body;
}

// Fixture for tests where the first start lives in this process and every later start is a child
// process. The child's environment points its data and config folders into the temporary home, so
// both sides reach the same socket through `scope`.
class DesktopRunnerX11 : public DataFolderTest {
protected:
    // Puts the process-wide singletons back in a known state, so that a launch channel, a pending
    // deep link or a pro gate setting from an earlier test does not carry into this one.
    void SetUp() override
    {
        // If the temporary folder could not be made, SetUp stops here and the test does not run.
        ASSERT_TRUE(home.isValid());
        Startup::loadFonts();
        AppLocalizations::selectTable(QStringLiteral("en"));
        LaunchChannel::instance().resetForTesting();
        DeepLinkService::consume();
        ProGateService::setLocal(true);
        // The child keeps its files in the test's folder; its data folder names the socket.
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        // The child is forced onto the X11 platform plugin, as the rest of this test's window is.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // This must equal the folder the child derives from XDG_DATA_HOME; otherwise
        // socketPath(scope) names a socket the child never connects to.
        scope = home.path() + QStringLiteral("/data/Lumora/Lumora");
        // The picker is the test's: it records that it was opened and is cancelled.
        PlatformImagePicker::setFileChooser([this](QWidget*) -> QCoro::Task<std::optional<QString>> {
            ++pickerOpened;
            co_return std::nullopt;
        });
    }
    // Destroys the window before the runner, then restores the picker, the capture locator and the
    // pro gate for the next test.
    void TearDown() override
    {
        CustomSnackBar::dismissCurrent();
        app.reset();
        runner.reset();
        LaunchChannel::instance().resetForTesting();
        PlatformImagePicker::setFileChooser(nullptr);
        ScreenCapture::setProgramLocatorForTesting(nullptr);
        ProGateService::setLocal(true);
    }

    // This start becomes the running window, with the command line `arguments`.
    void startFirst(const QStringList& arguments = {})
    {
        // The parser gets a program name first, as argv[0] would be; if the outcome is not `run`,
        // the test fails and shows the parser's text.
        const LaunchArguments parsed = LaunchArgumentParser::parse(QStringList{QStringLiteral("lumora")} + arguments);
        ASSERT_EQ(parsed.outcome, LaunchArguments::Outcome::run) << parsed.text.toStdString();
        runner = std::make_unique<DesktopRunner>(parsed.request, scope);
        // Start::first means no other runner answered on the socket, so this runner listens; the
        // stale-socket test depends on this even when a dead socket file is present.
        ASSERT_EQ(runner->start(), DesktopRunner::Start::first);
        ASSERT_TRUE(runner->instance()->isListening());
        // The runner is installed before MyApp exists, in the same order as main(); a call that
        // arrives before the window is built is held until the window appears.
        runner->install();
        app = std::make_unique<MyApp>(MyAppValues{});
        app->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get(), kEventWaitMs));
    }

    // status is the child's exit code, or -1 when it did not start, did not end in time, or did
    // not exit normally; errors holds its standard error or a short reason.
    struct Ended {
        int status = -1;
        QString errors;
    };
    // The real program started with `arguments`; this window keeps serving
    // events until the child has ended.
    Ended laterStart(const QStringList& arguments)
    {
        // The child is not given standard input or output beyond what QProcess captures; only its
        // standard error is read back.
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(LUMORA_APP_BINARY), arguments);
        if (!child.waitForStarted(kEventWaitMs))
            return {-1, QStringLiteral("not started")};
        // QTest::qWaitFor keeps processing events while it polls. A blocking waitForFinished would
        // stall this thread, so the runner here could not answer the child, and the child would
        // fail as in the hung-listener test.
        if (!QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, kEventWaitMs)) {
            // If the child has not ended within the wait, it is killed and reaped, so no process
            // outlives the test.
            child.kill();
            child.waitForFinished();
            return {-1, QStringLiteral("did not end")};
        }
        const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
        // After a crash the exit code carries no meaning, so it is reported as -1.
        return {child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1, errors};
    }

    // The page currently on top of the navigator stack.
    QWidget* top() const { return app->navigator()->top(); }
    // The same path the runner listens on and the child connects to.
    QString socketPath() const { return SingleInstance::socketPath(scope); }

    // Removed with its contents when the fixture is destroyed, taking the child's data and config
    // with it.
    QTemporaryDir home;
    QProcessEnvironment environment;
    QString scope;
    // Counts calls to the fake chooser installed in SetUp.
    int pickerOpened = 0;
    std::unique_ptr<DesktopRunner> runner;
    std::unique_ptr<MyApp> app;
};

// Four later starts run in turn against one window; each must exit with status 0 and produce
// exactly one callDelivered, so the count at the end is 4.
TEST_F(DesktopRunnerX11, ALaterStartHandsItsRequestToTheOpenWindowAndEnds)
{
    startFirst();
    ASSERT_EQ(app->navigator()->depth(), 1);
    // Created after startFirst, so it counts only calls delivered by later starts.
    QSignalSpy delivered(runner.get(), &DesktopRunner::callDelivered);

    {
        SCOPED_TRACE("--gallery --quick");
        // The window comes forward from the task bar.
        app->showMinimized();
        const Ended ended = laterStart({QStringLiteral("--gallery"), QStringLiteral("--quick")});
        ASSERT_EQ(ended.status, 0) << ended.errors.toStdString();
        // The child can exit as soon as its request is acknowledged, before this process has
        // pushed the screen, so the check waits instead of looking once.
        LUMORA_WAIT_UNTIL(qobject_cast<QRReaderScreen*>(top()) != nullptr);
        const QRReaderScreenOptions options = qobject_cast<QRReaderScreen*>(top())->options();
        EXPECT_TRUE(options.gallery);
        EXPECT_TRUE(options.quick);
        EXPECT_FALSE(options.camera);
        // The gallery option opens the picker once; the fake chooser cancels it, and the reader
        // stays on top.
        LUMORA_WAIT_EQ(pickerOpened, 1);
        EXPECT_FALSE(app->isMinimized());
    }
    {
        SCOPED_TRACE("--shortcut-settings");
        ASSERT_EQ(laterStart({QStringLiteral("--shortcut-settings")}).status, 0);
        LUMORA_WAIT_UNTIL(qobject_cast<SettingsScreen*>(top()) != nullptr);
        EXPECT_EQ(qobject_cast<SettingsScreen*>(top())->initialSection(), SettingsSection::qrShortcut);
    }
    {
        SCOPED_TRACE("lumora://reset/123456");
        // The code in the link must end up in the recovery form's code-entry step, and the service
        // must no longer hold it afterwards.
        ASSERT_EQ(laterStart({QStringLiteral("lumora://reset/123456")}).status, 0);
        LUMORA_WAIT_UNTIL(qobject_cast<SmartAccountScreen*>(top()) != nullptr);
        auto* screen = qobject_cast<SmartAccountScreen*>(top());
        LUMORA_WAIT_EQ(screen->mode(), AuthMode::forgotPassword);
        EXPECT_EQ(screen->recoveryForm()->step(), ForgotPasswordForm::kStepOtp);
        EXPECT_EQ(screen->recoveryForm()->verificationCode(), QStringLiteral("123456"));
        EXPECT_FALSE(DeepLinkService::resetCode().value().has_value()) << "the screen took the code";
    }
    {
        SCOPED_TRACE("--dev-entry with the organisation section closed");
        ProGateService::setLocal(false);
        // The depth is taken before the start, so the check afterwards shows the dialog was added
        // as an overlay and no page was pushed.
        const int depth = app->navigator()->depth();
        ASSERT_EQ(laterStart({QStringLiteral("--dev-entry")}).status, 0);
        // The dialog itself, not any overlay (a toast an earlier step left is one too).
        const auto entryDialogs = [&] {
            qsizetype n = 0;
            for (const QWidget* w : app->overlays()->contents())
                n += w->objectName() == QLatin1String("devEntryDialog");
            return n;
        };
        LUMORA_WAIT_EQ(entryDialogs(), qsizetype(1));
        EXPECT_EQ(app->navigator()->depth(), depth) << "no page is pushed";
    }
    EXPECT_EQ(delivered.count(), 4);
}

// Each bad command line must exit with status 2, print exactly one matching error line, and
// deliver nothing to the window.
TEST_F(DesktopRunnerX11, ALaterStartWithABadArgumentEndsWithStatusTwoAndLeavesTheWindowAlone)
{
    startFirst();
    QSignalSpy delivered(runner.get(), &DesktopRunner::callDelivered);
    // The cases cover an unknown option, two links in one start, an empty reset code, a code
    // containing shell characters, and a 65-digit code that is over the allowed length.
    const struct {
        QStringList arguments;
        QString message;
    } cases[] = {
        {{QStringLiteral("--frobnicate")}, QStringLiteral("Unknown option 'frobnicate'")},
        {{QStringLiteral("reset:1"), QStringLiteral("lumora://reset/2")}, QStringLiteral("at most one link")},
        {{QStringLiteral("lumora://reset/")}, QStringLiteral("code must be")},
        {{QStringLiteral("lumora://reset/$(touch x)")}, QStringLiteral("code must be")},
        {{QStringLiteral("reset:") + QString(65, u'1')}, QStringLiteral("code must be")},
    };
    for (const auto& c : cases) {
        const Ended ended = laterStart(c.arguments);
        EXPECT_EQ(ended.status, 2) << c.arguments.join(u' ').toStdString();
        // Only stderr lines that start with "lumora: " are counted, so warnings from Qt or the
        // platform do not break the count of exactly one.
        const QStringList ours = ended.errors.split(u'\n').filter(QRegularExpression(QStringLiteral("^lumora: ")));
        ASSERT_EQ(ours.size(), 1) << ended.errors.toStdString();
        EXPECT_TRUE(ours.constFirst().contains(c.message)) << ended.errors.toStdString();
    }
    EXPECT_EQ(delivered.count(), 0);
    EXPECT_EQ(app->navigator()->depth(), 1);
    // None of the rejected starts left a reset code behind in this process.
    EXPECT_FALSE(DeepLinkService::resetCode().value().has_value());
}

// A real first start is killed once its socket file exists. QProcess::kill sends SIGKILL on Unix,
// so the child cannot remove the file, and the in-process start that follows must still become the
// first start.
TEST_F(DesktopRunnerX11, AStaleSocketOfAKilledFirstStartDoesNotStopTheNextStart)
{
    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(LUMORA_APP_BINARY), {});
    ASSERT_TRUE(first.waitForStarted(kEventWaitMs));
    // Waiting on either condition ends the wait early if the child dies; the next check then fails
    // and shows the child's stderr.
    LUMORA_WAIT_UNTIL(QFileInfo::exists(socketPath()) || first.state() == QProcess::NotRunning);
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();
    first.kill();
    first.waitForFinished(kEventWaitMs);
    ASSERT_TRUE(QFileInfo::exists(socketPath())) << "a killed start leaves its socket file";

    startFirst();
    const Ended ended = laterStart({QStringLiteral("--reader")});
    ASSERT_EQ(ended.status, 0) << ended.errors.toStdString();
    LUMORA_WAIT_UNTIL(qobject_cast<QRReaderScreen*>(top()) != nullptr);
}

TEST_F(DesktopRunnerX11, OversizedGarbageAndForeignMessagesAreDroppedAndTheWindowKeepsWorking)
{
    // The read limit is cut to 300 ms so the unfinished message is dropped quickly; ScopedOverride
    // restores the old value when the test ends.
    ScopedOverride<std::chrono::milliseconds> readLimit{SingleInstance::readLimit, std::chrono::milliseconds(300)};
    startFirst();
    QSignalSpy dropped(runner->instance(), &SingleInstance::messageDropped);
    QSignalSpy delivered(runner.get(), &DesktopRunner::callDelivered);

    QByteArray huge(LaunchMessage::kHeaderBytes, '\0');
    // The header claims a body of 1024 * 1024 = 1048576 bytes, and that many bytes follow, which
    // is over the size limit.
    qToBigEndian(quint32(1024 * 1024), huge.data());
    huge += QByteArray(1024 * 1024, 'x');
    // Each entry is sent on its own connection. The HTTP request has no header of its own, so its
    // first bytes are read as a length, and that length is over the limit.
    const struct {
        QByteArray bytes;
        QString reason;
    } messages[] = {
        {huge, QStringLiteral("over the size limit")},
        {QByteArrayLiteral("GET / HTTP/1.1\r\nHost: lumora\r\n\r\n"), QStringLiteral("over the size limit")},
        {framed("{\"method\":\"openReader\""), QStringLiteral("not a JSON object")},
        {framed("{\"method\":\"openFile\",\"argument\":\"/etc/passwd\"}"),
         QStringLiteral("not one of the launch calls")},
        {framed("{\"method\":\"openPasswordReset\",\"argument\":\"../../etc\"}"), QStringLiteral("not valid")},
        {framed("{\"method\":\"openReader\"}") + "more", QStringLiteral("bytes follow the message")},
        // A connection that never finishes its message is closed after the read limit.
        {QByteArrayLiteral("\0\0"), QStringLiteral("did not arrive in time")},
    };
    for (const auto& m : messages) {
        SCOPED_TRACE(m.reason.toStdString());
        // The count is taken before each send, so the wait below sees this message's drop and not
        // an earlier one.
        const int before = int(dropped.count());
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        LUMORA_WAIT_UNTIL(socket.state() == QLocalSocket::ConnectedState);
        socket.write(m.bytes);
        LUMORA_WAIT_UNTIL(dropped.count() > before);
        EXPECT_TRUE(dropped.last().constFirst().toString().contains(m.reason))
            << dropped.last().constFirst().toString().toStdString();
        // A dropped message ends with the runner closing the connection without writing anything,
        // so once the socket is unconnected the read must come back empty.
        LUMORA_WAIT_UNTIL(socket.state() == QLocalSocket::UnconnectedState);
        EXPECT_TRUE(socket.readAll().isEmpty()) << "no acknowledgement";
    }
    // After all the drops, nothing was delivered, no page or overlay appeared, and a real later
    // start is still served, which shows the server kept listening.
    EXPECT_EQ(delivered.count(), 0);
    EXPECT_EQ(app->navigator()->depth(), 1);
    EXPECT_TRUE(app->overlays()->contents().isEmpty());

    const Ended ended = laterStart({QStringLiteral("--reader")});
    ASSERT_EQ(ended.status, 0) << ended.errors.toStdString();
    LUMORA_WAIT_UNTIL(qobject_cast<QRReaderScreen*>(top()) != nullptr);
}

// The runner is started and installed with no window, as happens during start-up; the child's
// request is acknowledged, so the child exits with 0, but delivery waits until MyApp is shown.
TEST_F(DesktopRunnerX11, ARequestThatArrivesWhileTheWindowIsBeingMadeWaitsForIt)
{
    // Listening starts before start-up; the window comes later.
    runner = std::make_unique<DesktopRunner>(LaunchRequest{}, scope);
    ASSERT_EQ(runner->start(), DesktopRunner::Start::first);
    runner->install();
    QSignalSpy delivered(runner.get(), &DesktopRunner::callDelivered);
    const Ended ended = laterStart({QStringLiteral("--shortcut-settings")});
    ASSERT_EQ(ended.status, 0) << ended.errors.toStdString();
    // No delivery happens while there is no window to receive it.
    EXPECT_EQ(delivered.count(), 0);

    app = std::make_unique<MyApp>(MyAppValues{});
    app->show();
    LUMORA_WAIT_EQ(delivered.count(), 1);
    LUMORA_WAIT_UNTIL(qobject_cast<SettingsScreen*>(top()) != nullptr);
}

// A plain QLocalServer takes the socket path first; the child finds a listener, sends its request,
// gets no answer, and must exit with status 1 instead of opening a window.
TEST_F(DesktopRunnerX11, AWindowThatDoesNotAnswerMakesALaterStartFailWithoutASecondWindow)
{
    // Something listens on the path but never acknowledges (a hung first start).
    QLocalServer hung;
    ASSERT_TRUE(hung.listen(socketPath())) << hung.errorString().toStdString();
    QList<QLocalSocket*> held;
    // Each accepted socket is kept open, so the child meets silence rather than a closed
    // connection.
    QObject::connect(&hung, &QLocalServer::newConnection, &hung, [&] { held << hung.nextPendingConnection(); });

    const Ended ended = laterStart({QStringLiteral("--reader")});
    EXPECT_EQ(ended.status, 1) << ended.errors.toStdString();
    EXPECT_TRUE(ended.errors.contains(QStringLiteral("did not answer"))) << ended.errors.toStdString();
    EXPECT_EQ(held.size(), 1) << "the later start asked once and did not become a second window";
    hung.close();
}

// The capture command is a script that copies the fixture picture where the
// capture should go.
class ScreenScanX11 : public DesktopRunnerX11 {
protected:
    // Writes a shell script that copies the fixture picture to its last argument, and makes the
    // capture locator return that script for the program name "import" and an empty string for
    // every other name.
    void SetUp() override
    {
        DesktopRunnerX11::SetUp();
        fixture = data.root() + QStringLiteral("/fixture.png");
        const QString script = data.root() + QStringLiteral("/capture.sh");
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do last=$a; done\ncp '%1' \"$last\"\n").arg(fixture).toUtf8());
        file.close();
        // The owner's execute bit lets the script run as a program.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ScreenCapture::setProgramLocatorForTesting(
            [script](const QString& program) { return program == QLatin1String("import") ? script : QString(); });
    }
    // The next capture will show this text as a QR code, because the script copies the saved
    // picture.
    void showOnScreen(const QString& text) { ASSERT_TRUE(codeImage(text).save(fixture)); }
    // Pictures of the screen left in the screen-scan folder or the temporary folder.
    static QStringList leftScreenPictures()
    {
        QStringList left;
        for (const QString& folder : {AppPaths::screenScanDir(), AppPaths::tempDir()})
            left << QDir(folder).entryList({QStringLiteral("lumora_screen*")}, QDir::Files);
        return left;
    }
    // Confirms the region selector without a selection (the whole picture).
    void confirmWholeCapture()
    {
        LUMORA_WAIT_UNTIL(qobject_cast<DesktopRegionSelectScreen*>(top()) != nullptr);
        auto* selector = qobject_cast<DesktopRegionSelectScreen*>(top());
        LUMORA_WAIT_UNTIL(selector->confirmButton()->isEnabled() && selector->isVisible());
        QTest::mouseClick(selector->confirmButton(), Qt::LeftButton);
    }
    // Waits until the reader is on top and its decoded raw text equals `text`; on timeout it
    // returns nullptr, so the caller's ASSERT_NE reports the failure.
    QRReaderScreen* readerWithResult(const QString& text)
    {
        QRReaderScreen* reader = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                reader = qobject_cast<QRReaderScreen*>(top());
                return reader && reader->result() && reader->result()->raw == text;
            },
            kEventWaitMs);
        return shown ? reader : nullptr;
    }

    QString fixture;
    // Error snack bars stay up for the whole wait, so the no-code message is still showing when
    // the second scan checks for it.
    ScopedOverride<int> errorToast{CustomSnackBar::errorDurationMs, kEventWaitMs};
    // Shortened to 50 ms for these tests and restored when the fixture is destroyed.
    ScopedOverride<std::chrono::milliseconds> settle{DesktopScreenCapture::defaultSettle,
                                                     std::chrono::milliseconds(50)};
};

// The scan request comes from the first start's own command line, so it runs in this process
// without going through the socket.
TEST_F(ScreenScanX11, AFirstStartWithScreenScanReadsTheSelectedCode)
{
    const QString text = QStringLiteral("https://example.com/first-start");
    showOnScreen(text);
    startFirst({QStringLiteral("--screen-scan")});
    confirmWholeCapture();
    QRReaderScreen* reader = readerWithResult(text);
    ASSERT_NE(reader, nullptr);
    // The reader is opened with the decoded text as its raw value, and with the path of the
    // picture that was scanned.
    EXPECT_EQ(reader->options().raw.value_or(QString()), text);
    ASSERT_TRUE(reader->options().imagePath.has_value());
    LUMORA_WAIT_UNTIL(reader->imageBytes().has_value());
    EXPECT_FALSE(QImage::fromData(*reader->imageBytes()).isNull()) << "the reader shows the selected picture";
    // The selection went to the user's own folder and is gone once read; so is the whole capture.
    EXPECT_EQ(QFileInfo(*reader->options().imagePath).absolutePath(), AppPaths::screenScanDir());
    EXPECT_TRUE(leftScreenPictures().isEmpty()) << leftScreenPictures().join(u' ').toStdString();
    // Once the scan is done, the window must no longer be in full-screen mode.
    EXPECT_FALSE(app->windowState().testFlag(Qt::WindowFullScreen));
}

// The scan is started by a later start, so it reaches the window through the socket.
TEST_F(ScreenScanX11, ALaterStartWithScreenScanAsksTheOpenWindowToScan)
{
    startFirst();
    QSignalSpy delivered(runner.get(), &DesktopRunner::callDelivered);
    const QString text = QStringLiteral("WIFI:S:Office;T:WPA;P:later-start;;");
    showOnScreen(text);
    const Ended ended = laterStart({QStringLiteral("--screen-scan")});
    ASSERT_EQ(ended.status, 0) << ended.errors.toStdString();
    confirmWholeCapture();
    QRReaderScreen* reader = readerWithResult(text);
    ASSERT_NE(reader, nullptr);
    LUMORA_WAIT_EQ(delivered.count(), 1);
    // The first argument of callDelivered names the call that was delivered.
    EXPECT_EQ(delivered.constFirst().constFirst().toString(), QStringLiteral("screenScanResult"));
    LUMORA_WAIT_UNTIL(reader->imageBytes().has_value());
    EXPECT_TRUE(leftScreenPictures().isEmpty()) << leftScreenPictures().join(u' ').toStdString();
    EXPECT_EQ(app->navigator()->depth(), 2) << "home, then the reader with the result";

    // A picture without a code says so and opens nothing.
    QImage blank(200, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    ASSERT_TRUE(blank.save(fixture));
    ToastWatch toasts;
    ASSERT_EQ(laterStart({QStringLiteral("--screen-scan")}).status, 0);
    confirmWholeCapture();
    LUMORA_WAIT_EQ(toasts.message(), loc("qrReaderNoQRFound"));
    // A scan that finds no code is still delivered, which raises the count to two, but it pushes
    // nothing: the same reader stays on top.
    LUMORA_WAIT_EQ(delivered.count(), 2);
    EXPECT_EQ(top(), reader);
}

#ifdef LUMORA_HAVE_XCB
// Another client of the display: a second Lumora window, or another program.
class OtherX11Client {
public:
    // Opens a separate connection to the display named by DISPLAY, so the X server treats it as a
    // different client from this process's Qt connection.
    OtherX11Client()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
    }
    ~OtherX11Client() { xcb_disconnect(m_connection); }
    bool ok() const { return xcb_connection_has_error(m_connection) == 0; }

    // Grabs Ctrl+Shift+Q on the root window; true when the server took it.
    bool grabScanKey()
    {
        // Looks up the keycodes for the keysym of lowercase q and uses only the first one; the
        // symbol table is freed at once, while the returned list must be freed separately.
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_connection);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, 'q');
        xcb_key_symbols_free(symbols);
        if (!codes)
            return false;
        const xcb_keycode_t code = codes[0];
        free(codes);
        // A checked request reports its error through xcb_request_check; if another client already
        // holds the same key and modifiers, the server refuses the grab.
        const xcb_void_cookie_t cookie =
            xcb_grab_key_checked(m_connection, 1, root(), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT, code,
                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(m_connection, cookie);
        const bool taken = error == nullptr;
        free(error);
        // The keycode is remembered only after a successful grab, so release() ungrabs only what
        // this client holds.
        if (taken)
            m_code = code;
        return taken;
    }
    // Gives the key and the selection up; the server has done so when this returns.
    void release()
    {
        if (m_code)
            xcb_ungrab_key(m_connection, m_code, root(), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT);
        if (m_window)
            xcb_destroy_window(m_connection, m_window);
        // X replies arrive in request order, so waiting for a GetInputFocus reply makes sure the
        // server has handled the ungrab and the destroy.
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        m_code = 0;
        m_window = 0;
    }
    // Owns the selection by which Lumora windows tell each other that they hold the key.
    void claimAsLumora()
    {
        // A 1x1 input-only window on the root is enough to own the selection.
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(m_connection, m_window, holderAtom(), XCB_CURRENT_TIME);
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    // Whether any client owns that selection.
    bool holderOwned()
    {
        // If the reply fails, it is treated as not owned.
        xcb_get_selection_owner_reply_t* reply =
            xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, holderAtom()), nullptr);
        const bool owned = reply && reply->owner != XCB_NONE;
        free(reply);
        return owned;
    }

private:
    // The root window of the connection's first screen.
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root; }
    xcb_atom_t holderAtom() const
    {
        // Interns the atom without the only-if-exists flag, so the server creates it if needed; a
        // failed reply gives XCB_ATOM_NONE.
        const char* name = GlobalHotkey::kHolderSelection;
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return atom;
    }

    xcb_connection_t* m_connection;
    xcb_keycode_t m_code = 0;
    xcb_window_t m_window = 0;
};

// A window refused Ctrl+Shift+Q tells another Lumora window on the same
// display (which keeps the key working) from another program that took it.
TEST(GlobalHotkeyX11, AWindowRefusedTheKeyKnowsWhetherAnotherLumoraWindowHoldsIt)
{
    // Clearing WAYLAND_DISPLAY and setting the session type to x11 puts GlobalHotkey on its X11
    // path; the guard unregisters the key, resets its availability and restores both variables.
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    const QByteArray session = qgetenv("XDG_SESSION_TYPE");
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("XDG_SESSION_TYPE", "x11");
    GlobalHotkey& hotkey = GlobalHotkey::instance();
    const auto restore = qScopeGuard([&] {
        waitForTask(hotkey.unregisterAll());
        hotkey.setAvailabilityForTesting(GlobalHotkey::Availability::unknown);
        qputenv("WAYLAND_DISPLAY", wayland);
        qputenv("XDG_SESSION_TYPE", session);
    });
    // Registers Ctrl+Shift+Q and waits for the result; it returns true only when the key was
    // taken.
    const auto take = [&hotkey] {
        return waitForTask(
            hotkey.registerHotKey(QStringLiteral("scan"), Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier, [] {}));
    };
    OtherX11Client other;
    ASSERT_TRUE(other.ok());
    // While another client holds the key and no one owns the selection, the refusal is put down to
    // another program.
    ASSERT_TRUE(other.grabScanKey());
    EXPECT_FALSE(take());
    EXPECT_EQ(hotkey.availability(), GlobalHotkey::Availability::takenByAnotherProgram);
    // The same key held by a Lumora window.
    other.claimAsLumora();
    EXPECT_FALSE(take());
    EXPECT_EQ(hotkey.availability(), GlobalHotkey::Availability::heldByAnotherWindow);

    // The other window lets go: this one takes the key and says so to the next.
    other.release();
    EXPECT_TRUE(take());
    EXPECT_EQ(hotkey.availability(), GlobalHotkey::Availability::available);
    // A new client sees this process's selection and is refused the key.
    OtherX11Client next;
    EXPECT_TRUE(next.holderOwned());
    EXPECT_FALSE(next.grabScanKey());
    waitForTask(hotkey.unregisterAll());
    EXPECT_FALSE(next.holderOwned()) << "the key and its selection are given up together";
}
#endif

} // namespace

} // namespace lumora_test_x11_shell_desktop_runner_x11_test
