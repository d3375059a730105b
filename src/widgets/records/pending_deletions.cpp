#include "widgets/records/pending_deletions.h"

#include "ui/navigator.h"

namespace PendingDeletionsParts {

bool isShown(const QWidget* page)
{
    const Navigator* nav = Navigator::of(page);
    if (!nav)
        return true;
    const QWidget* w = page;
    while (w && w->parentWidget() != nav)
        w = w->parentWidget();
    return w && nav->indexOf(const_cast<QWidget*>(w)) >= 0;
}

void watchLeaving(QWidget* page, QObject* context, std::function<void()> onLeft)
{
    Navigator* nav = Navigator::of(page);
    if (!nav)
        return;
    auto done = std::make_shared<bool>(false);
    QPointer<QWidget> watched(page);
    QObject::connect(nav, &Navigator::stackChanged, context, [watched, done, onLeft = std::move(onLeft)] {
        if (*done || !watched || isShown(watched))
            return;
        *done = true;
        onLeft();
    });
}

} // namespace PendingDeletionsParts
