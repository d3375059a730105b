#pragma once

#include "event_wait.h"

#include <QTest>
#include <gtest/gtest.h>

// Waits (processing events) until `cond` holds and fails the running test when
// it never does. Qt's QTRY_ macros report to the QtTest runner, which a
// GoogleTest binary doesn't have: there a timed-out QTRY_ only returns early
// and the test passes, so tests wait through these instead.
#define LUMORA_WAIT_UNTIL(cond) \
    ASSERT_TRUE(QTest::qWaitFor([&]() -> bool { return static_cast<bool>(cond); }, kEventWaitMs)) \
        << "never became true: " #cond

// Waits until `actual == expected`, then compares them so a failure prints both.
#define LUMORA_WAIT_EQ(actual, expected) \
    do { \
        (void)QTest::qWaitFor([&]() -> bool { return (actual) == (expected); }, kEventWaitMs); \
        ASSERT_EQ(actual, expected); \
    } while (false)
