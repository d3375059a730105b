#pragma once

#include <QFuture>
#include <QObject>
#include <QPromise>

#include <QCoroFuture>
#include <QCoroTask>

#include <memory>

// Awaits the next emission of `signal` from `sender` (its arguments are not
// needed), or the sender's destruction.
//
// QCoro's own signal awaiter queues every emission to the sender with a handler
// that points into the awaiting frame: when the signal fires twice before the
// first delivery (a store's write finishing right after a flush, a value
// changing twice in one turn), the second delivery resumes a wait that has
// already ended and whose frame is gone. Here the first emission completes a
// promise and drops the connection at once, and the frame awaits the promise's
// future, which ends exactly once.
template <typename Sender, typename Signal>
QCoro::Task<> nextEmission(Sender* sender, Signal signal)
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> fired = promise->future();
    promise->start();
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(
        sender, signal, sender,
        [promise, connection] {
            const std::shared_ptr<QPromise<void>> keep = promise;
            QObject::disconnect(*connection);
            keep->finish();
        },
        Qt::DirectConnection);
    // Without the sender the connection is gone with the handler, which drops
    // the last promise: its future then reads as cancelled and the wait ends.
    promise.reset();
    co_await fired;
}
