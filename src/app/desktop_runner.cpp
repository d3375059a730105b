#include "app/desktop_runner.h"

#include <QApplication>
#include <QCoroTimer>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QWidget>
#include <utility>

#include "app/my_app.h"
#include "core/app_localizations.h"
#include "core/app_paths.h"
#include "core/log.h"
#include "platform/launch_channel.h"
#include "qr/read/qr_decoder_platform.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/reader/screen_scan_launcher.h"

namespace {
// The runner's answer to a call of the program; null once the runner is gone.
QCoro::Task<QVariant> answerOfDesktopRunner(QPointer<DesktopRunner> runner, QString method, QVariant argument)
{
    if (!runner)
        co_return QVariant();
    QCoro::Task<QVariant> answering = runner->answer(std::move(method), std::move(argument));
    co_return co_await std::move(answering);
}
} // namespace

DesktopRunner::DesktopRunner(LaunchRequest request, QString dataFolder, QObject* parent)
    : QObject(parent)
    , m_request(std::move(request))
    , m_dataFolder(std::move(dataFolder))
    , m_instance(new SingleInstance(this))
{
    connect(m_instance, &SingleInstance::callReceived, this, &DesktopRunner::receive);
    // The handler is installed while the window is being made: waiting calls go
    // once it is done.
    connect(&LaunchChannel::instance(), &LaunchChannel::handlerInstalled, this, &DesktopRunner::deliverPending,
            Qt::QueuedConnection);
}

DesktopRunner::~DesktopRunner()
{
    if (m_installed)
        LaunchChannel::instance().setRunner(nullptr);
}

DesktopRunner::Start DesktopRunner::start()
{
    switch (m_instance->handOverOrListen(m_dataFolder, m_request.call())) {
    case SingleInstance::Handover::delivered:
        return Start::handedOver;
    case SingleInstance::Handover::noAnswer:
        return Start::noAnswer;
    case SingleInstance::Handover::nobody:
        break;
    }
    return Start::first;
}

SingleInstance::Handover DesktopRunner::handOverOnly(const LaunchRequest& request, const QString& dataFolder)
{
    // Without $XDG_RUNTIME_DIR this start is outside the user's desktop session
    // (where the window would have its socket), and asking for a runtime
    // folder would only make the toolkit guess one and warn about it.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QFileInfo(runtime).isDir())
        return SingleInstance::Handover::nobody;
    return SingleInstance::handOver(dataFolder, request.call());
}

void DesktopRunner::install()
{
    m_installed = true;
    QPointer<DesktopRunner> self(this);
    LaunchChannel::instance().setAsyncRunner([self](const QString& method, const QVariant& argument) {
        return answerOfDesktopRunner(self, method, argument);
    });
}

QCoro::Task<QVariant> DesktopRunner::answer(QString method, QVariant argument)
{
    Q_UNUSED(argument);
    if (method == QLatin1String("getInitialRoute")) {
        const QString route = m_request.initialRoute();
        co_return route.isEmpty() ? QVariant() : QVariant(route);
    }
    if (method == QLatin1String("getScreenScanResult")) {
        // Only this start's own screen scan has a result to give, and only once.
        if (m_request.kind != LaunchRequest::Kind::screenScan)
            co_return QVariant();
        m_request = LaunchRequest{};
        QCoro::Task<QVariantMap> scanning = screenScan();
        const QVariantMap result = co_await std::move(scanning);
        co_return result;
    }
    co_return QVariant();
}

void DesktopRunner::receive(const LaunchCall& call)
{
    // Until the window's handler is installed the call waits (a later start
    // may come while this one is still starting up).
    if (!LaunchChannel::instance().hasHandler()) {
        m_pending.append(call);
        return;
    }
    deliver(call);
}

void DesktopRunner::deliverPending()
{
    const QList<LaunchCall> pending = std::exchange(m_pending, {});
    for (const LaunchCall& call : pending)
        deliver(call);
}

void DesktopRunner::deliver(const LaunchCall& call)
{
    if (call.method == QLatin1String("screenScanResult")) {
        scanForLaterStart();
        return;
    }
    if (QWidget* w = window())
        bringForward(w);
    if (!call.method.isEmpty())
        LaunchChannel::instance().callFromRunner(call.method, call.argument);
    Q_EMIT callDelivered(call.method);
}

QCoro::Task<> DesktopRunner::scanForLaterStart()
{
    if (m_scanning) {
        qCInfo(lcApp) << "A screen scan is already running; the later start's request is not repeated";
        co_return;
    }
    QPointer<DesktopRunner> self(this);
    QCoro::Task<QVariantMap> scanning = screenScan();
    const QVariantMap result = co_await std::move(scanning);
    if (!self)
        co_return;
    if (QWidget* w = window())
        bringForward(w);
    // No target: the result goes to the reader.
    if (!result.isEmpty())
        LaunchChannel::instance().callFromRunner(QStringLiteral("screenScanResult"), result);
    Q_EMIT callDelivered(QStringLiteral("screenScanResult"));
}

QCoro::Task<QVariantMap> DesktopRunner::screenScan()
{
    if (m_scanning)
        co_return QVariantMap();
    m_scanning = true;
    QPointer<DesktopRunner> self(this);
    // The program asks for its first start's scan while its window is being
    // made; the scan starts once the window is there.
    QCoro::Task<> waiting = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(waiting);
    if (!self)
        co_return QVariantMap();

    QPointer<QWidget> context = window();
    if (auto* app = qobject_cast<MyApp*>(context.data()))
        context = app->navigator();
    if (!context) {
        m_scanning = false;
        qCWarning(lcApp) << "No window to take a screen scan from";
        co_return QVariantMap();
    }
    QCoro::Task<std::optional<QByteArray>> capturing = ScreenScanLauncher::captureBytes(context);
    const std::optional<QByteArray> bytes = co_await std::move(capturing);
    if (!self)
        co_return QVariantMap();
    if (!bytes) {
        // A failed capture has shown its message; a closed selector wants nothing.
        m_scanning = false;
        co_return QVariantMap();
    }
    QCoro::Task<QStringList> decoding = decodeAllFromBytes(*bytes);
    const QStringList texts = co_await std::move(decoding);
    if (!self)
        co_return QVariantMap();
    m_scanning = false;
    if (texts.isEmpty()) {
        if (context)
            CustomSnackBar::showError(context, AppLocalizations::translate(QStringLiteral("qrReaderNoQRFound")));
        co_return QVariantMap();
    }

    QVariantMap result;
    result.insert(QStringLiteral("raw"), texts.constFirst());
    result.insert(QStringLiteral("raws"), texts);
    // The selected region, for the reader to show: a private file in the user's
    // screen-scan folder, which the reader removes once it has read it (see
    // ScreenScanLauncher::takePicture); one nobody read goes with the next scan
    // or when the program ends.
    m_lastCapture.reset();
    const QString folder = AppPaths::screenScanDir();
    auto file = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/lumora_screen_XXXXXX.png"));
    if (AppPaths::makePrivateDir(folder) && file->open() && file->write(*bytes) == bytes->size() && file->flush()) {
        file->close();
        result.insert(QStringLiteral("imagePath"), file->fileName());
        m_lastCapture = std::move(file);
    } else {
        qCWarning(lcApp) << "The screen scan's picture could not be kept:" << file->errorString();
    }
    co_return result;
}

QWidget* DesktopRunner::window() const
{
    if (m_locateWindow)
        return m_locateWindow();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (auto* app = qobject_cast<MyApp*>(w))
            return app;
    }
    return nullptr;
}

void DesktopRunner::bringForward(QWidget* window)
{
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}
