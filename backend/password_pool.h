#pragma once
// Password hashing off the event loop. Deriving or checking a password hash
// takes tens of milliseconds; run on the event loop, a stream of guesses
// would stall every other client. The pool runs such work on a few threads
// and hands the result back on the event loop's thread.
//
// Handlers do not call it directly: they call RequestContext::defer() with
// the work (identity::hashPassword / identity::checkPassword, no database
// access) and the step that uses its result in a second transaction.
#include <QObject>
#include <QThreadPool>
#include <QVariant>
#include <functional>

class PasswordPool : public QObject {
    Q_OBJECT
public:
    explicit PasswordPool(int threads = 0, QObject* parent = nullptr); // 0: half the cores, 1 to 4
    ~PasswordPool() override; // waits for work already running

    // Runs `work` on a pool thread, then `done` with its result on this
    // object's thread.
    void run(std::function<QVariant()> work, std::function<void(const QVariant&)> done);
    // Work waiting or running; callers refuse new work above a bound.
    int pending() const { return m_pending; }
    static constexpr int kMaxPending = 256;

private:
    QThreadPool m_threads;
    int m_pending = 0;
};
