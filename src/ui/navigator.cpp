/*
 * Keeps a stack of page widgets on a QStackedWidget, where push() returns a coroutine task that
 * resumes with the page's result once the page leaves the stack. Each pushed page carries a
 * PageCompleter and an optional route name as dynamic properties, and its back and revisit
 * handlers as named child objects. Every removal goes through removeAt(), which detaches the page,
 * schedules its deletion, emits the observer's didPop and stackChanged, and only then fires the
 * completer. Route helpers build pages through PageRoutes and search the stack from the top down.
 */
#include "ui/navigator.h"

#include <QCoroSignal>
#include <QWidget>
#include <memory>

#include "ui/page_routes.h"

namespace {
// The completer and the route are stored on the page itself, so they go away with the page.
const char* kCompleterProperty = "_lumora_page_completer";
const char* kRouteProperty = "_lumora_page_route";
// setBackHandler and setRevisitHandler name their holders with these strings, and offerBackToTop
// and showRoute match on them, so both sides must use the same constant.
const char* kBackHandlerName = "_lumora_back_handler";
const char* kRevisitHandlerName = "_lumora_revisit_handler";

// Holds one of a page's handlers as a child of the page, so it goes with the
// page; the object's name tells which.
template <typename Handler>
class PageHandlerHolder : public QObject {
public:
    // Because the holder is a child of the page, Qt deletes it, and the std::function it owns,
    // when the page is deleted.
    PageHandlerHolder(QWidget* page, Handler handler, const char* name)
        : QObject(page)
        , handler(std::move(handler))
    {
        setObjectName(QLatin1String(name));
    }
    Handler handler;
};
using BackHandlerHolder = PageHandlerHolder<Navigator::BackHandler>;
using RevisitHandlerHolder = PageHandlerHolder<Navigator::RevisitHandler>;

PageCompleter* completerOf(QWidget* page)
{
    // Pages added by setHome never get a completer, so this returns null for them and removeAt
    // then has nothing to complete.
    return page ? page->property(kCompleterProperty).value<PageCompleter*>() : nullptr;
}
} // namespace

Navigator::Navigator(QWidget* parent)
    : QStackedWidget(parent)
    , m_observer(new RouteObserver(this))
{
}

Navigator::~Navigator()
{
    // Complete whatever is still waiting so no awaiting coroutine is left hanging.
    while (count() > 0)
        removeAt(count() - 1, QVariant());
}

QCoro::Task<QVariant> Navigator::push(QWidget* page)
{
    // The completer has no parent, so its lifetime is handled here by hand; the QPointer lets the
    // coroutine check after resuming whether it still exists.
    auto* completer = new PageCompleter();
    QPointer<PageCompleter> guard(completer);
    // The completer is stored on the page so that removeAt can find and fire it, whichever path
    // takes the page off the stack.
    page->setProperty(kCompleterProperty, QVariant::fromValue(completer));
    // Read before addWidget so the observer learns which page was covered; it is null when the
    // stack was empty.
    QWidget* previous = top();
    addWidget(page);
    setCurrentWidget(page);
    page->setFocus();
    Q_EMIT m_observer->didPush(page, previous);
    Q_EMIT stackChanged();
    QCoro::Task<QVariant> closing = qCoro(completer, &PageCompleter::done);
    // Suspends until removeAt emits done for this page; the value passed there becomes the task's
    // result.
    const QVariant result = co_await std::move(closing);
    // deleteLater avoids destroying the completer while its done signal may still be emitting.
    if (guard)
        guard->deleteLater();
    co_return result;
}

void Navigator::pushAndForget(QWidget* page)
{
    // The wrapper coroutine awaits the push task so that it runs to completion; the wrapper's own
    // task and the page's result are discarded.
    [](QCoro::Task<QVariant> t) -> QCoro::Task<> { co_await std::move(t); }(push(page));
}

bool Navigator::pushRoute(const QString& route, const QVariant& arguments)
{
    QWidget* page = PageRoutes::create(route, arguments);
    if (!page)
        return false;
    // A page may name its own route when it is built; only an unnamed page takes the route it was
    // created under.
    if (routeOf(page).isEmpty())
        setRouteOf(page, route);
    pushAndForget(page);
    return true;
}

QWidget* Navigator::pageOfRoute(const QString& route) const
{
    // Searches from the top, so the most recent page of a route wins: for the stack [home, a, b,
    // a] it returns the page at index 3.
    for (int i = count() - 1; i >= 0; --i)
        if (routeOf(widget(i)) == route)
            return widget(i);
    return nullptr;
}

bool Navigator::showRoute(const QString& route, const QVariant& arguments)
{
    QWidget* page = pageOfRoute(route);
    if (!page)
        return pushRoute(route, arguments);
    // The pages above are closed before the handler runs, so the revisit handler sees its page on
    // top.
    bringForward(page);
    for (QObject* child : page->children())
        if (child->objectName() == QLatin1String(kRevisitHandlerName))
            if (auto* holder = dynamic_cast<RevisitHandlerHolder*>(child); holder && holder->handler)
                holder->handler(arguments);
    return true;
}

bool Navigator::bringForward(QWidget* page)
{
    const int index = indexOf(page);
    if (index < 0)
        return false;
    // Removes from the top down to just above index, and each removed page completes with a null
    // result. With count 5 and index 2, pages 4 and 3 go. When the page is already on top, nothing
    // changes and the call still returns true.
    while (count() - 1 > index)
        removeAt(count() - 1, QVariant());
    return true;
}

bool Navigator::replaceRoute(QWidget* page, const QString& route, const QVariant& arguments)
{
    if (indexOf(page) < 0)
        return false;
    QWidget* replacement = PageRoutes::create(route, arguments);
    if (!replacement)
        return false;
    if (routeOf(replacement).isEmpty())
        setRouteOf(replacement, route);
    // The new page is shown first, so the page below never comes to the top in between.
    pushAndForget(replacement);
    // Here the page is no longer on top, so removeAt leaves the current widget alone and reports a
    // null uncovered page to didPop.
    removeAt(indexOf(page), QVariant());
    return true;
}

void Navigator::setRouteOf(QWidget* page, const QString& route) { page->setProperty(kRouteProperty, route); }

QString Navigator::routeOf(const QWidget* page)
{
    return page ? page->property(kRouteProperty).toString() : QString();
}

bool Navigator::pop(const QVariant& result)
{
    // Keeps the home page: with one page, or none, nothing is popped.
    if (count() <= 1)
        return false;
    removeAt(count() - 1, result);
    return true;
}

bool Navigator::removePage(QWidget* page, const QVariant& result)
{
    const int index = indexOf(page);
    if (index < 0)
        return false;
    // Unlike pop(), this can also remove the home page at index 0.
    removeAt(index, result);
    return true;
}

void Navigator::popToRoot()
{
    while (count() > 1)
        removeAt(count() - 1, QVariant());
}

void Navigator::setHome(QWidget* page)
{
    // Unlike popToRoot, this also removes the old home page. The new home gets no completer and is
    // not reported through didPush, only through stackChanged.
    while (count() > 0)
        removeAt(count() - 1, QVariant());
    addWidget(page);
    setCurrentWidget(page);
    Q_EMIT stackChanged();
}

QWidget* Navigator::top() const { return count() > 0 ? widget(count() - 1) : nullptr; }

void Navigator::removeAt(int index, const QVariant& result)
{
    QWidget* page = widget(index);
    // Only removing the top page changes which page is current; removing a lower page leaves the
    // visible page in place.
    const bool wasTop = index == count() - 1;
    removeWidget(page);
    QWidget* uncovered = top();
    if (wasTop && uncovered)
        setCurrentWidget(uncovered);
    // Hidden at once because deletion is deferred, so the page may still exist for a moment after
    // leaving the stack.
    page->hide();
    PageCompleter* completer = completerOf(page);
    page->setProperty(kCompleterProperty, QVariant());
    page->deleteLater();
    Q_EMIT m_observer->didPop(page, wasTop ? uncovered : nullptr);
    Q_EMIT stackChanged();
    // The completer fires last, so code resumed from push() sees a stack that no longer holds the
    // page, with observers already notified.
    if (completer)
        Q_EMIT completer->done(result);
}

Navigator* Navigator::of(const QWidget* widget)
{
    // Starts with the widget itself, so a Navigator returns itself; the nearest enclosing
    // navigator wins.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* nav = qobject_cast<Navigator*>(const_cast<QWidget*>(w)))
            return nav;
    return nullptr;
}

bool Navigator::isOnStack(const QWidget* widget)
{
    const Navigator* nav = of(widget);
    // Without a navigator nothing can remove the widget, so it counts as shown.
    if (!nav)
        return true;
    const QWidget* w = widget;
    while (w && w->parentWidget() != nav)
        w = w->parentWidget();
    // A removed page keeps the navigator as its parent until it is deleted, so the indexOf check
    // decides, not parentage.
    return w && nav->indexOf(const_cast<QWidget*>(w)) >= 0;
}

void Navigator::watchLeaving(QWidget* widget, QObject* context, std::function<void()> onLeft)
{
    Navigator* nav = of(widget);
    if (!nav)
        return;
    // The shared flag makes onLeft fire at most once; the connection itself lasts until context or
    // the navigator is destroyed.
    auto done = std::make_shared<bool>(false);
    QPointer<QWidget> watched(widget);
    connect(nav, &Navigator::stackChanged, context, [watched, done, onLeft = std::move(onLeft)] {
        // A widget that has already been deleted is skipped without calling onLeft.
        if (*done || !watched || isOnStack(watched))
            return;
        *done = true;
        onLeft();
    });
}

void Navigator::setBackHandler(QWidget* page, BackHandler handler)
{
    // Only direct children are searched. Deleting any previous holder first means a page holds at
    // most one handler, and an empty handler simply clears it.
    const auto old = page->findChildren<QObject*>(QLatin1String(kBackHandlerName), Qt::FindDirectChildrenOnly);
    qDeleteAll(old);
    if (handler)
        new BackHandlerHolder(page, std::move(handler), kBackHandlerName);
}

void Navigator::setRevisitHandler(QWidget* page, RevisitHandler handler)
{
    const auto old = page->findChildren<QObject*>(QLatin1String(kRevisitHandlerName), Qt::FindDirectChildrenOnly);
    qDeleteAll(old);
    if (handler)
        new RevisitHandlerHolder(page, std::move(handler), kRevisitHandlerName);
}

bool Navigator::offerBackToTop()
{
    QWidget* page = top();
    // With only the home page left, back is never offered to it.
    if (!page || !canPop())
        return false;
    for (QObject* child : page->children())
        if (child->objectName() == QLatin1String(kBackHandlerName))
            if (auto* holder = dynamic_cast<BackHandlerHolder*>(child); holder && holder->handler)
                return holder->handler();
    return false;
}
