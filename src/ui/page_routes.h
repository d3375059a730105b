#pragma once

#include <QString>
#include <QVariant>
#include <functional>

class QWidget;

// Named pages. A screen opens another by its route name instead of including
// it: app/ registers a factory for every route at start-up, so screens and
// reusable widgets never depend on each other's headers.
class PageRoutes {
public:
    PageRoutes() = delete;

    using Factory = std::function<QWidget*(const QVariant& arguments)>;

    static inline const QString mainMenu = QStringLiteral("main_menu");
    static inline const QString reader = QStringLiteral("reader");
    static inline const QString settings = QStringLiteral("settings");
    static inline const QString help = QStringLiteral("help");
    static inline const QString organisation = QStringLiteral("organisation");
    // The template selection as a page of its own (until the creator embeds it).
    static inline const QString templateSelection = QStringLiteral("template_selection");
    // The creator in template-editing mode; arguments: a TemplateEditRequest
    // (ui/template_edit_request.h). Registered by the creator once it exists.
    static inline const QString templateEditor = QStringLiteral("template_editor");
    // The creator. Arguments: none or a QVariantMap with "mode" = "regular"
    // (the default) or "smart" (organisation mode, with the session).
    static inline const QString creator = QStringLiteral("creator");
    // The scan history, and the codes created on this device. No arguments.
    static inline const QString records = QStringLiteral("records");
    static inline const QString myCodes = QStringLiteral("my_codes");

    // Registers (or replaces) the factory of a route.
    static void add(const QString& route, Factory factory);
    static bool has(const QString& route);
    // A new page for the route; null when nothing is registered under it.
    static QWidget* create(const QString& route, const QVariant& arguments = QVariant());
};
