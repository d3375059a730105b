#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <exception>
#include <optional>
#include <utility>

// Runs a task to completion in a nested event loop and gives its result,
// rethrowing what the task raised. Use it instead of QCoro::waitFor for tasks
// that may throw: QCoro::waitFor never returns when the task ends with an
// exception.
namespace testing_detail {

template <typename T>
QCoro::Task<> runTask(QCoro::Task<T> task, std::optional<T>* result, std::exception_ptr* error, bool* done,
                      QEventLoop* loop)
{
    try {
        result->emplace(co_await task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

inline QCoro::Task<> runTask(QCoro::Task<> task, std::exception_ptr* error, bool* done, QEventLoop* loop)
{
    try {
        co_await task;
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

} // namespace testing_detail

template <typename T>
T waitForTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    std::optional<T> result;
    std::exception_ptr error;
    QCoro::Task<> runner = testing_detail::runTask(std::move(task), &result, &error, &done, &loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void waitForTask(QCoro::Task<> task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    QCoro::Task<> runner = testing_detail::runTask(std::move(task), &error, &done, &loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}

// Runs a task to completion for what it does (the requests it sends, the state
// it leaves), whatever it gives back or raises.
template <typename T>
void settleTask(QCoro::Task<T> task)
{
    try {
        waitForTask(std::move(task));
    } catch (const std::exception&) {
    }
}
