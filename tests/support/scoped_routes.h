#pragma once

#include <QString>
#include <utility>
#include <vector>

#include "ui/page_routes.h"

// Stands in for the pages of routes while the object lives and then puts back
// whatever each route had before (the program's page, an earlier stand-in, or
// nothing), newest first, so a test never leaves the registry changed for the
// tests that run after it in the same process:
//   ScopedRoutes routes;
//   routes.add(PageRoutes::wallet, [](const QVariant&) { return new QLabel(); });
// Declare it as a fixture member for every test of the fixture (restore() in
// TearDown when pages must be back before the fixture's own teardown), or
// inside a test for that test alone.
class [[nodiscard]] ScopedRoutes {
public:
    ScopedRoutes() = default;
    ~ScopedRoutes() { restore(); }
    ScopedRoutes(const ScopedRoutes&) = delete;
    ScopedRoutes& operator=(const ScopedRoutes&) = delete;

    // Registers the factory (none: the route has no page) until restore().
    void add(const QString& route, PageRoutes::Factory factory)
    {
        m_saved.emplace_back(route, PageRoutes::add(route, std::move(factory)));
    }
    // Puts back every replaced factory, the newest replacement first.
    void restore()
    {
        while (!m_saved.empty()) {
            PageRoutes::add(m_saved.back().first, std::move(m_saved.back().second));
            m_saved.pop_back();
        }
    }

private:
    std::vector<std::pair<QString, PageRoutes::Factory>> m_saved;
};
