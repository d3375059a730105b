#pragma once

#include <utility>

// Sets a mutable static (a timing knob, a seam such as a clock or an address
// provider) for the lifetime of the object and puts the previous value back
// when it goes out of scope, so a test never retypes a default:
//   ScopedOverride settle(DesktopScreenCapture::defaultSettle, 1ms);
// Declare it as a fixture member to hold for every test of the fixture, or
// inside a test for that test alone. Overrides of the same variable nest.
// Given no value, it only keeps the current one to put back, for a knob the
// test body changes as it goes.
template <typename T>
class [[nodiscard]] ScopedOverride {
public:
    explicit ScopedOverride(T& target)
        : m_target(target)
        , m_saved(target)
    {
    }
    template <typename U>
    ScopedOverride(T& target, U&& value)
        : m_target(target)
        , m_saved(std::exchange(target, T(std::forward<U>(value))))
    {
    }
    ~ScopedOverride() { m_target = std::move(m_saved); }

    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;

private:
    T& m_target;
    T m_saved;
};

template <typename T>
ScopedOverride(T&) -> ScopedOverride<T>;
template <typename T, typename U>
ScopedOverride(T&, U&&) -> ScopedOverride<T>;
