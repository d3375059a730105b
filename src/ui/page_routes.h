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
    // A reset link's recovery step while a session is signed in, above the
    // open page (the organisation entry opened for it). No arguments.
    static inline const QString passwordRecovery = QStringLiteral("org_password_recovery");
    // The organisation dashboard; the sign-in screen replaces itself with it.
    static inline const QString dashboard = QStringLiteral("/dashboard");
    // The account details of the signed-in organisation.
    static inline const QString accountInfo = QStringLiteral("account_info");
    // The creator in template-editing mode; arguments: a TemplateEditRequest
    // (ui/template_edit_request.h).
    static inline const QString templateEditor = QStringLiteral("template_editor");
    // The creator. Arguments: none or a QVariantMap with "mode" = "regular"
    // (the default) or "smart" (organisation mode, with the session).
    static inline const QString creator = QStringLiteral("creator");
    // The template list as a widget to embed, not a page of its own; arguments:
    // a TemplateListRequest (ui/template_list_request.h).
    static inline const QString templateList = QStringLiteral("template_list");
    // The background crop page; arguments: a QVariantMap with "image" (the
    // picture's bytes), "overlay" (the design's PNG, optional) and "crop" (the
    // current crop QRectF, optional). Its result is the confirmed crop QRectF.
    static inline const QString backgroundCrop = QStringLiteral("background_crop");
    // The input screen of one content type, over the type registry; arguments:
    // a QVariantMap with "typeId" (matched without regard to case; the first
    // type when none matches), "smartMode" and "creatorFlow" (bool) and
    // "initialData" (the QVariantMap that prefills the form, optional). The
    // screen closes itself on its first payload; its result is a QVariantMap
    // with "typeId" (as the registry spells it) and "payload".
    static inline const QString contentInput = QStringLiteral("content_input");
    // The scan history, and the codes created on this device. No arguments.
    static inline const QString records = QStringLiteral("records");
    static inline const QString myCodes = QStringLiteral("my_codes");
    // The organisation guide. No arguments.
    static inline const QString proHelp = QStringLiteral("pro_help");
    // The organisation pages the dashboard opens; each takes the session from
    // the app context unless its line names arguments. The dashboard offers a
    // page only once a factory is registered for its route (see has()).
    // The notifications of the organisation.
    static inline const QString notifications = QStringLiteral("org_notifications");
    // The organisation's codes; arguments: a QVariantMap with "orgCode",
    // "deviceCode", "isAdmin" (bool) and "sessionToken" (absent when none).
    static inline const QString orgCodes = QStringLiteral("org_codes");
    // The in-account scan.
    static inline const QString orgScan = QStringLiteral("org_scan");
    // The organisation's wallet.
    static inline const QString wallet = QStringLiteral("org_wallet");
    // The members and their roles; arguments: a QVariantMap with "session"
    // (the SmartAccountProvider as a QObject*).
    static inline const QString orgMembers = QStringLiteral("org_members");
    // The organisation's settings.
    static inline const QString orgSettings = QStringLiteral("org_settings");
    // The operators' console; arguments: a QVariantMap with "tab" (int, 0 the first).
    static inline const QString developer = QStringLiteral("developer");

    // Registers (or replaces) the factory of a route; returns the factory it
    // replaced (empty when there was none), so a caller that stands in for a
    // page for a while can put the page back.
    static Factory add(const QString& route, Factory factory);
    // Whether a page factory is registered under the route.
    static bool has(const QString& route);
    // A new page for the route; null when nothing is registered under it.
    static QWidget* create(const QString& route, const QVariant& arguments = QVariant());
};
