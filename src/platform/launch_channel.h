#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

// The named channel "com.lumora.app/launch" between the program and its native
// runner. On this desktop the runner is in-process and stood in: it answers
// every call of the program with null, so routes and served calls arrive only
// through this object (tests drive both sides through it).
class LaunchChannel : public QObject {
    Q_OBJECT
public:
    static inline const QString kName = QStringLiteral("com.lumora.app/launch");

    // Served calls: the program's handler takes a method name and its argument.
    using Handler = std::function<void(const QString& method, const QVariant& argument)>;
    // The runner side: answers a call of the program; may throw to report an error.
    using Runner = std::function<QVariant(const QString& method, const QVariant& argument)>;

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

    // Replaces the stood-in runner (null restores it).
    void setRunner(Runner runner);
    void resetForTesting();

private:
    Handler m_handler;
    Runner m_runner;
};
