#include "platform/launch_channel.h"

#include <exception>

LaunchChannel& LaunchChannel::instance()
{
    static LaunchChannel channel;
    return channel;
}

void LaunchChannel::setMethodCallHandler(Handler handler) { m_handler = std::move(handler); }

QCoro::Task<LaunchChannel::Reply> LaunchChannel::invokeMethod(const QString& method, const QVariant& argument)
{
    Reply reply;
    if (!m_runner) {
        // The desktop runner has no routes of its own and no pending screen scans.
        co_return reply;
    }
    try {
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
    if (m_handler)
        m_handler(method, argument);
    return QVariant();
}

void LaunchChannel::setRunner(Runner runner) { m_runner = std::move(runner); }

void LaunchChannel::resetForTesting()
{
    m_handler = nullptr;
    m_runner = nullptr;
}
