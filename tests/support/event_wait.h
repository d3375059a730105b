#pragma once

#include <QAbstractAnimation>
#include <QObject>
#include <chrono>

// How long a test waits for an event that must come (a signal, a task's end, a
// state LUMORA_WAIT_UNTIL or qWaitFor polls for, a reply from a local test server). The
// wait ends as soon as the event is there, so the limit only matters when the
// code is broken: it is set for a machine busy with other builds and
// sanitizers, never tuned to the event.
inline constexpr int kEventWaitMs = 30000;
inline constexpr std::chrono::milliseconds kEventWait{kEventWaitMs};

// Whether every animation owned by `root` or its descendants has stopped: the
// event a test waits for before it looks at the end state of a transition,
// instead of sleeping for the animation's nominal duration.
inline bool animationsDone(const QObject* root)
{
    for (const QAbstractAnimation* a : root->findChildren<QAbstractAnimation*>())
        if (a->state() == QAbstractAnimation::Running)
            return false;
    return true;
}
