#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <tuple>

// Signals the end of a task run under a time limit.
class TaskDeadlineSignal : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void settled();
};

namespace task_deadline_detail {

template <typename T>
struct State {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    TaskDeadlineSignal signal;
};

template <typename T>
QCoro::Task<> run(QCoro::Task<T> task, std::shared_ptr<State<T>> state)
{
    try {
        state->value.emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    Q_EMIT state->signal.settled();
}

} // namespace task_deadline_detail

// Awaits a task for at most `limit`: its result, or std::nullopt when the
// limit passed first (the task then runs on and its result is dropped). What
// the task throws within the limit is thrown here.
template <typename T>
QCoro::Task<std::optional<T>> withDeadline(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    auto state = std::make_shared<task_deadline_detail::State<T>>();
    task_deadline_detail::run<T>(std::move(task), state);
    if (!state->done) {
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &state->signal, &TaskDeadlineSignal::settled);
        timer.start(limit);
        QCoro::Task<std::tuple<>> settling = qCoro(&state->signal, &TaskDeadlineSignal::settled);
        co_await std::move(settling);
    }
    if (!state->done)
        co_return std::nullopt;
    if (state->error)
        std::rethrow_exception(state->error);
    co_return std::move(state->value);
}
