/*
 * Keeps one process-wide table from route name to page factory; add swaps in a factory and returns
 * the old one, and has and create count an empty factory as no route.
 */
#include "ui/page_routes.h"

#include <QHash>
#include <utility>

#include "core/log.h"

namespace {
QHash<QString, PageRoutes::Factory>& factories()
{
    static QHash<QString, PageRoutes::Factory> table;
    return table;
}
} // namespace

PageRoutes::Factory PageRoutes::add(const QString& route, Factory factory)
{
    Factory& slot = factories()[route];
    // A new route gets an empty slot from operator[], so exchange then returns an empty Factory.
    return std::exchange(slot, std::move(factory));
}

bool PageRoutes::has(const QString& route)
{
    // A null factory (a route registered as nothing) counts as no page.
    const auto it = factories().constFind(route);
    return it != factories().constEnd() && *it;
}

QWidget* PageRoutes::create(const QString& route, const QVariant& arguments)
{
    const auto it = factories().constFind(route);
    if (it == factories().constEnd() || !*it) {
        qCWarning(lcUi) << "no page registered for route" << route;
        return nullptr;
    }
    return (*it)(arguments);
}
