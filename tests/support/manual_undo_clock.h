#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

#include "support/scoped_override.h"
#include "widgets/records/undo_banner.h"

// Takes over the clock of every undo delay and countdown tick while it lives:
// nothing fires until the test moves the time on with advance(), which fires
// what falls due in time order (and what those schedule, when it falls due
// within the step too). A test thus puts a tap at any point of an undo window
// without waiting on the wall clock.
class ManualUndoClock {
public:
    ManualUndoClock()
        : m_override(UndoTiming::scheduler, [this](int ms, QObject* context, std::function<void()> fire) {
            m_pending.push_back(Timer{m_now + ms, m_sequence++, QPointer<QObject>(context), std::move(fire)});
        })
    {
    }
    ManualUndoClock(const ManualUndoClock&) = delete;
    ManualUndoClock& operator=(const ManualUndoClock&) = delete;

    qint64 now() const { return m_now; }
    int pendingCount() const { return int(m_pending.size()); }

    void advance(qint64 ms)
    {
        const qint64 target = m_now + ms;
        for (;;) {
            auto next = m_pending.end();
            for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
                if (it->due <= target
                    && (next == m_pending.end() || it->due < next->due
                        || (it->due == next->due && it->sequence < next->sequence)))
                    next = it;
            if (next == m_pending.end())
                break;
            Timer timer = std::move(*next);
            m_pending.erase(next);
            m_now = timer.due;
            if (timer.context)
                timer.fire();
            QCoreApplication::processEvents();
        }
        m_now = target;
    }

private:
    struct Timer {
        qint64 due = 0;
        quint64 sequence = 0;
        QPointer<QObject> context;
        std::function<void()> fire;
    };
    qint64 m_now = 0;
    quint64 m_sequence = 0;
    std::vector<Timer> m_pending;
    ScopedOverride<UndoTiming::Scheduler> m_override;
};
