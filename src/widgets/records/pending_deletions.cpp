/*
 * Thin forwarders to Navigator: whether a page is on its stack, and a callback once it leaves.
 */
#include "widgets/records/pending_deletions.h"

#include "ui/navigator.h"

namespace PendingDeletionsParts {

bool isShown(const QWidget* page) { return Navigator::isOnStack(page); }

void watchLeaving(QWidget* page, QObject* context, std::function<void()> onLeft)
{
    Navigator::watchLeaving(page, context, std::move(onLeft));
}

} // namespace PendingDeletionsParts
