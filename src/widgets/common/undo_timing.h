#pragma once

#include <QObject>
#include <functional>

// How long a deletion waits for its undo, the step of the countdown a banner
// shows, and how long the place of an undo banner or bar that just went away
// keeps taking presses, so that a tap aimed at it never reaches what moved
// into its place. Tests shorten them, or take the clock over: every undo
// delay, countdown tick and held place goes through schedule(), and a test
// that installs `scheduler` decides when each one fires.
struct UndoTiming {
    static inline int commitMs = 4000;
    static inline int tickMs = 1000;
    static inline int heldPlaceMs = 400;
    static constexpr int kStartSeconds = 4;

    using Scheduler = std::function<void(int ms, QObject* context, std::function<void()> fire)>;
    static inline Scheduler scheduler;
    // Runs `fire` once after `ms`, unless `context` is destroyed first.
    static void schedule(int ms, QObject* context, std::function<void()> fire);
};
