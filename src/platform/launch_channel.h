#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

// The named channel "com.lumora.app/launch" between the program and its native
// runner. On this desktop the runner is in-process: the desktop runner
// (app/desktop_runner.h) installs itself at start-up and feeds the channel from
// the command line, later starts and its own screen scans. Without a runner
// every call of the program is answered with null (tests drive both sides
// through this object).
class LaunchChannel : public QObject {
    Q_OBJECT
public:
    static inline const QString kName = QStringLiteral("com.lumora.app/launch");

    // Served calls: the program's handler takes a method name and its argument.
    using Handler = std::function<void(const QString& method, const QVariant& argument)>;
    // The runner side: answers a call of the program; may throw to report an error.
    using Runner = std::function<QVariant(const QString& method, const QVariant& argument)>;
    // A runner whose answer takes time (a screen scan).
    using AsyncRunner = std::function<QCoro::Task<QVariant>(const QString& method, const QVariant& argument)>;

    struct Reply {
        QVariant value;
        bool failed = false;
    };

    static LaunchChannel& instance();

    void setMethodCallHandler(Handler handler);
    bool hasHandler() const { return bool(m_handler); }

    // A call of the program to the runner; an error of the runner is reported in Reply::failed.
    QCoro::Task<Reply> invokeMethod(const QString& method, const QVariant& argument = QVariant());

    // A call of the runner to the program; the handler's answer is always null.
    QVariant callFromRunner(const QString& method, const QVariant& argument = QVariant());

    // Replaces the runner (null leaves none); either kind replaces the other.
    void setRunner(Runner runner);
    void setAsyncRunner(AsyncRunner runner);
    void resetForTesting();

Q_SIGNALS:
    // The program's handler was installed: calls of the runner reach it from now on.
    void handlerInstalled();

private:
    Handler m_handler;
    Runner m_runner;
    AsyncRunner m_asyncRunner;
};
