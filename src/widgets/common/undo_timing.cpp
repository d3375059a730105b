#include "widgets/common/undo_timing.h"

#include <QTimer>

// Hands each delay to the test scheduler when one is installed, otherwise to a single-shot Qt
// timer.
void UndoTiming::schedule(int ms, QObject* context, std::function<void()> fire)
{
    if (scheduler) {
        scheduler(ms, context, std::move(fire));
        return;
    }
    QTimer::singleShot(ms, context, std::move(fire));
}
