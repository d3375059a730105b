#pragma once

#include <coroutine>
#include <utility>
#include <vector>

// A gate a test opens by hand: coroutines that `co_await gate.wait()` stay
// suspended until open() is called, then run on at once, inside open(). A
// fake that must take a while waits on one instead of a timer, so the test
// decides when the slow step ends, however fast or slow the machine is. A
// gate that is never opened stands for a call that never answers.
class TestGate {
public:
    TestGate() = default;
    TestGate(const TestGate&) = delete;
    TestGate& operator=(const TestGate&) = delete;

    void open()
    {
        m_open = true;
        for (std::coroutine_handle<> waiting : std::exchange(m_waiting, {}))
            waiting.resume();
    }
    bool isOpen() const { return m_open; }
    int waiting() const { return int(m_waiting.size()); }

    auto wait()
    {
        struct Awaiter {
            TestGate* gate;
            bool await_ready() const noexcept { return gate->m_open; }
            void await_suspend(std::coroutine_handle<> caller) { gate->m_waiting.push_back(caller); }
            void await_resume() const noexcept { }
        };
        return Awaiter{this};
    }

private:
    bool m_open = false;
    std::vector<std::coroutine_handle<>> m_waiting;
};
