/*
 * A single instance carries calls both ways. invokeMethod sends the program's calls to the runner,
 * preferring an asynchronous runner, then a plain one, and otherwise answers with a null value.
 * callFromRunner hands the runner's calls to the program's handler.
 */
#include "platform/launch_channel.h"

#include <exception>

LaunchChannel& LaunchChannel::instance()
{
    static LaunchChannel channel;
    return channel;
}

void LaunchChannel::setMethodCallHandler(Handler handler)
{
    m_handler = std::move(handler);
    if (m_handler)
        Q_EMIT handlerInstalled();
}

QCoro::Task<LaunchChannel::Reply> LaunchChannel::invokeMethod(const QString& method, const QVariant& argument)
{
    Reply reply;
    if (m_asyncRunner) {
        // The runner is copied first: it may be replaced while its answer is awaited.
        const AsyncRunner runner = m_asyncRunner;
        // The call and the wait are both inside the try. A runner that throws, whether before
        // handing back its task or while it runs, yields a failed reply with a null value.
        try {
            QCoro::Task<QVariant> answering = runner(method, argument);
            reply.value = co_await std::move(answering);
        } catch (...) {
            reply.failed = true;
        }
        co_return reply;
    }
    if (!m_runner) {
        // Without a runner there are no routes and no pending screen scans.
        co_return reply;
    }
    try {
        // Any exception, standard or not, marks the reply failed and leaves the value null.
        reply.value = m_runner(method, argument);
    } catch (const std::exception&) {
        reply.failed = true;
    } catch (...) {
        reply.failed = true;
    }
    co_return reply;
}

QVariant LaunchChannel::callFromRunner(const QString& method, const QVariant& argument)
{
    // Without a handler the call is dropped, not kept for later.
    if (m_handler)
        m_handler(method, argument);
    return QVariant();
}

void LaunchChannel::setRunner(Runner runner)
{
    m_runner = std::move(runner);
    m_asyncRunner = nullptr;
}

void LaunchChannel::setAsyncRunner(AsyncRunner runner)
{
    m_asyncRunner = std::move(runner);
    m_runner = nullptr;
}

void LaunchChannel::resetForTesting()
{
    m_handler = nullptr;
    m_runner = nullptr;
    m_asyncRunner = nullptr;
}
