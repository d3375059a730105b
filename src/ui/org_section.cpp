/*
 * Routes every entry into the organisation section through a Navigator and treats pages whose
 * route is organisation, dashboard or developer as the section. frontPage scans the stack from the
 * top for the nearest such page. open() brings that page forward or else pushes a sign-in page;
 * openPasswordReset() chooses between a recovery page and open() by sign-in state. reopen() cuts
 * the stack at the section's lowest page before pushing a fresh sign-in page.
 */
#include "ui/org_section.h"

#include <QWidget>

#include "providers/smart_account_provider.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "ui/page_routes.h"

namespace {

bool isSectionRoute(const QString& route)
{
    return route == PageRoutes::organisation || route == PageRoutes::dashboard || route == PageRoutes::developer;
}

bool sessionSignedIn(const Navigator* nav)
{
    // No app context, or no session, counts as signed out.
    const AppContext* context = AppContext::of(nav);
    const SmartAccountProvider* session = context ? context->session() : nullptr;
    return session && session->step() == AccountAuthStep::loggedIn;
}

} // namespace

namespace OrgSection {

QWidget* frontPage(const Navigator* nav)
{
    if (!nav)
        return nullptr;
    for (int i = nav->count() - 1; i >= 0; --i) {
        QWidget* page = nav->widget(i);
        if (isSectionRoute(Navigator::routeOf(page)))
            return page;
    }
    return nullptr;
}

void open(Navigator* nav)
{
    if (!nav)
        return;
    if (QWidget* front = frontPage(nav)) {
        nav->bringForward(front);
        return;
    }
    nav->pushRoute(PageRoutes::organisation);
}

void openPasswordReset(Navigator* nav)
{
    if (!nav)
        return;
    // An existing recovery page is reused even while signed out.
    if (nav->pageOfRoute(PageRoutes::passwordRecovery) || sessionSignedIn(nav)) {
        nav->showRoute(PageRoutes::passwordRecovery);
        return;
    }
    open(nav);
}

void reopen(Navigator* nav)
{
    if (!nav)
        return;
    // The lowest page of the section: it and everything above it close.
    for (int i = 1; i < nav->count(); ++i) {
        // The loop starts at index 1, so the home page is never closed, even when it is a section
        // page.
        if (!isSectionRoute(Navigator::routeOf(nav->widget(i))))
            continue;
        // With count 5 and the section's lowest page at index 2, pages 4, 3 and 2 are popped,
        // leaving two pages.
        while (nav->count() > i)
            nav->pop();
        break;
    }
    // The sign-in page is pushed whether or not the section was found on the stack.
    nav->pushRoute(PageRoutes::organisation);
}

} // namespace OrgSection
