#include "password_pool.h"

#include <QThread>

PasswordPool::PasswordPool(int threads, QObject* parent)
    : QObject(parent)
{
    if (threads <= 0)
        threads = qBound(1, QThread::idealThreadCount() / 2, 4);
    m_threads.setMaxThreadCount(threads);
}

PasswordPool::~PasswordPool() { m_threads.waitForDone(); }

void PasswordPool::run(std::function<QVariant()> work, std::function<void(const QVariant&)> done)
{
    ++m_pending;
    m_threads.start([this, work = std::move(work), done = std::move(done)]() mutable {
        QVariant result = work();
        // Posted to this object: dropped with it should the server close first.
        QMetaObject::invokeMethod(
            this,
            [this, result = std::move(result), done = std::move(done)] {
                --m_pending;
                done(result);
            },
            Qt::QueuedConnection);
    });
}
