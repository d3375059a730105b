#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QStackedWidget>
#include <QVariant>
#include <functional>

class QWidget;

// Notified when pages are pushed and popped, so a screen can tell when it
// becomes visible again (it subscribes with its own page widget).
class RouteObserver : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void didPush(QWidget* page, QWidget* previous);
    void didPop(QWidget* page, QWidget* uncovered);
};

// Completes a pushed page's result when it leaves the stack.
class PageCompleter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void done(const QVariant& result);
};

// The page stack of the main window. push() shows a page on top and its task
// completes with the page's result when the page is popped; the page widget is
// deleted after it leaves the stack.
class Navigator : public QStackedWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // Takes ownership of the page. The task completes with the value given to pop().
    QCoro::Task<QVariant> push(QWidget* page);
    // Pushes without awaiting the result.
    void pushAndForget(QWidget* page);
    // Pushes a new page of a named route (see PageRoutes) without awaiting it;
    // false when no page is registered under the route.
    bool pushRoute(const QString& route, const QVariant& arguments = QVariant());
    // Brings back the nearest page of the route already on the stack (the pages
    // above it close; the page's revisit handler gets the arguments), or else
    // pushes a new one; the stack never holds a second page of a route that is
    // shown this way.
    bool showRoute(const QString& route, const QVariant& arguments = QVariant());
    // Closes the pages above `page`; false when it is not on the stack.
    bool bringForward(QWidget* page);
    // Shows a new page of a named route on top and takes `page` off the stack
    // (its result is null); false when the route has no page or `page` is
    // not on the stack.
    bool replaceRoute(QWidget* page, const QString& route, const QVariant& arguments = QVariant());
    // Pops the top page with a result; false when only the home page is left.
    bool pop(const QVariant& result = QVariant());
    // Pops the given page (and nothing else) when it is on the stack.
    bool removePage(QWidget* page, const QVariant& result = QVariant());
    // Pops every page above the home page.
    void popToRoot();
    // Replaces the whole stack with one home page.
    void setHome(QWidget* page);

    QWidget* top() const;
    // The nearest page of a route on the stack, or null.
    QWidget* pageOfRoute(const QString& route) const;
    int depth() const { return count(); }
    bool canPop() const { return count() > 1; }

    RouteObserver* observer() const { return m_observer; }

    // The route a page belongs to (set by pushRoute, or by the page itself).
    static void setRouteOf(QWidget* page, const QString& route);
    static QString routeOf(const QWidget* page);

    // The navigator a widget lives in (the root navigator for pages), or null.
    static Navigator* of(const QWidget* widget);
    // Whether the page holding a widget is still on its navigator's stack (a
    // widget outside any navigator counts as shown). A page that was left may
    // live on for a moment before it is deleted.
    static bool isOnStack(const QWidget* widget);
    // Calls `onLeft` once when the page holding `widget` leaves its
    // navigator's stack (nothing when the widget has no navigator yet); the
    // watch ends with `context`.
    static void watchLeaving(QWidget* widget, QObject* context, std::function<void()> onLeft);

    // The system back (Esc, Alt+Left, the mouse's back button) asks the top page first: a
    // page with a handler answers it itself when the handler returns true.
    using BackHandler = std::function<bool()>;
    static void setBackHandler(QWidget* page, BackHandler handler);
    // Offers the system back to the top page; true when the page answered it.
    bool offerBackToTop();

    // Run when showRoute brings the page back, with the arguments it was given.
    using RevisitHandler = std::function<void(const QVariant& arguments)>;
    static void setRevisitHandler(QWidget* page, RevisitHandler handler);

Q_SIGNALS:
    void stackChanged();

private:
    void removeAt(int index, const QVariant& result);
    RouteObserver* m_observer;
};
