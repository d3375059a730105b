#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

#include "platform/launch_request.h"
#include "platform/single_instance.h"

class QTemporaryFile;
class QWidget;

// The launch channel's runner on this desktop. It answers the program's
// "getInitialRoute" from this start's command line and "getScreenScanResult"
// from a screen scan of its own; it makes sure one window runs per user and
// data folder, and turns the requests of later starts into the channel's
// served calls on that window (which comes forward first). The program keeps
// its own start-up order: the runner only feeds the channel.
class DesktopRunner : public QObject {
    Q_OBJECT
public:
    enum class Start {
        first, // this start runs the window
        handedOver, // a running window took the request: end with status 0
        noAnswer, // a window runs but did not acknowledge in time: end with an error
    };

    DesktopRunner(LaunchRequest request, QString dataFolder, QObject* parent = nullptr);
    ~DesktopRunner() override;

    // Hands the request to the window running for the data folder, or becomes
    // that window's runner (listening for later starts). Blocks for at most the
    // acknowledgement limit; called before the event loop runs.
    Start start();
    // Installs the runner on the launch channel.
    void install();
    // A start that cannot open a window itself (no display) can still hand its
    // request to a window that runs for the data folder, found in the user's
    // runtime folder ($XDG_RUNTIME_DIR); nobody when that folder is not given.
    // Blocking, with no event loop; never listens.
    static SingleInstance::Handover handOverOnly(const LaunchRequest& request, const QString& dataFolder);

    const LaunchRequest& request() const { return m_request; }
    SingleInstance* instance() const { return m_instance; }
    bool isScanning() const { return m_scanning; }

    // The root window that calls and screen scans go to: by default the
    // program's main window (MyApp) among the top-level widgets.
    using WindowLocator = std::function<QWidget*()>;
    void setWindowLocator(WindowLocator locator) { m_locateWindow = std::move(locator); }

    // The answer to a call of the program ("getInitialRoute", "getScreenScanResult").
    QCoro::Task<QVariant> answer(QString method, QVariant argument);

Q_SIGNALS:
    // A later start's call reached the program's handler (tests wait on it).
    void callDelivered(const QString& method);

private:
    // Captures the screen with the program's region selection and reads the
    // codes: {"raw", "raws", "imagePath"}, or an empty map.
    QCoro::Task<QVariantMap> screenScan();
    QCoro::Task<> scanForLaterStart();
    void receive(const LaunchCall& call);
    void deliver(const LaunchCall& call);
    void deliverPending();
    QWidget* window() const;
    static void bringForward(QWidget* window);

    LaunchRequest m_request;
    QString m_dataFolder;
    SingleInstance* m_instance;
    WindowLocator m_locateWindow;
    bool m_installed = false;
    bool m_scanning = false;
    // Calls that arrived before the program's handler was installed.
    QList<LaunchCall> m_pending;
    // The picture of the last screen scan until the reader has read (and
    // removed) it; else removed with the next scan or when the program ends.
    std::unique_ptr<QTemporaryFile> m_lastCapture;
};
