/*
 * Registers one factory per page route with PageRoutes. Each factory turns the route's QVariant
 * arguments into a new screen widget: most read a QVariantMap by string keys, and the template
 * list reads a TemplateListRequest. The content-input route also sends the page's payload back as
 * its result through the Navigator that holds it.
 */
#include "app/app_routes.h"

#include <QPointer>
#include <QTimer>
#include <memory>

#include "providers/smart_account_provider.h"
#include "screens/console/developer_screen.h"
#include "screens/create/qr_creator_screen.h"
#include "screens/create/types/qr_types.h"
#include "screens/design/merged_bg_crop_screen.h"
#include "screens/help/help_guide_screen.h"
#include "screens/help/pro_help_guide_screen.h"
#include "screens/main_menu/main_menu_screen.h"
#include "screens/org/account_info_screen.h"
#include "screens/org/notifications_screen.h"
#include "screens/org/smart_account_codes_screen.h"
#include "screens/org/smart_account_dashboard_screen.h"
#include "screens/org/smart_account_members_screen.h"
#include "screens/org/smart_account_scan_screen.h"
#include "screens/org/smart_account_screen.h"
#include "screens/org/smart_account_settings_screen.h"
#include "screens/org/wallet_screen.h"
#include "screens/reader/qr_reader_screen.h"
#include "screens/records/qr_my_codes_screen.h"
#include "screens/records/qr_records_screen.h"
#include "screens/settings/settings_screen.h"
#include "screens/templates/qr_template_selection_screen.h"
#include "services/backend/resolver_url_service.h"
#include "ui/navigator.h"
#include "ui/page_routes.h"
#include "ui/template_list_request.h"

// Each add only binds a route to a lambda; no screen is built until that route's factory is
// called.
void registerAppRoutes()
{
    PageRoutes::add(PageRoutes::mainMenu, [](const QVariant&) { return new MainMenuScreen(); });
    PageRoutes::add(PageRoutes::reader, [](const QVariant&) { return new QRReaderScreen(QRReaderScreenOptions{}); });
    PageRoutes::add(PageRoutes::settings, [](const QVariant&) { return new SettingsScreen(); });
    PageRoutes::add(PageRoutes::help, [](const QVariant&) { return new HelpGuideScreen(); });
    PageRoutes::add(PageRoutes::proHelp, [](const QVariant&) { return new ProHelpGuideScreen(); });
    // Opening the organisation section asks for the backend's resolver link again while none
    // is known: the backend may have started after the program.
    PageRoutes::add(PageRoutes::organisation, [](const QVariant&) {
        ResolverUrlService::startRefreshIfNoBackendLink();
        return new SmartAccountScreen();
    });
    // Password recovery ignores its arguments and opens the organisation screen at the
    // recoveryOverSession entry instead of its default one.
    PageRoutes::add(PageRoutes::passwordRecovery,
                    [](const QVariant&) { return new SmartAccountScreen(SmartAccountEntry::recoveryOverSession); });
    // The creator and template-editor routes build the same screen, so any difference between them
    // comes from what QRCreatorParams::fromRoute reads from the arguments.
    PageRoutes::add(PageRoutes::creator, [](const QVariant& arguments) {
        return new QRCreatorScreen(QRCreatorParams::fromRoute(arguments));
    });
    PageRoutes::add(PageRoutes::templateEditor, [](const QVariant& arguments) {
        return new QRCreatorScreen(QRCreatorParams::fromRoute(arguments));
    });
    PageRoutes::add(PageRoutes::templateList, [](const QVariant& arguments) -> QWidget* {
        // If the variant holds no TemplateListRequest, value() yields a default-constructed one,
        // so every callback passed on below is empty.
        const TemplateListRequest request = arguments.value<TemplateListRequest>();
        QRTemplateSelectionScreen::Options options;
        // This route always builds the selection screen embedded; the other options are copied
        // field by field from the request.
        options.embedded = true;
        options.onTemplateSelected = request.onTemplateSelected;
        options.onFavoritesChanged = request.onFavoritesChanged;
        options.showFavoritesOnly = request.showFavoritesOnly;
        options.previewData = request.previewData;
        options.onMultiSelectChanged = request.onMultiSelectChanged;
        options.onGoToCreate = request.onGoToCreate;
        return new QRTemplateSelectionScreen(std::move(options));
    });
    PageRoutes::add(PageRoutes::backgroundCrop, [](const QVariant& arguments) -> QWidget* {
        // A key missing from the map gives an invalid QVariant, which becomes nullopt for overlay
        // and crop; a missing image becomes an empty QByteArray.
        const QVariantMap map = arguments.toMap();
        const QVariant overlay = map.value(QStringLiteral("overlay"));
        const QVariant crop = map.value(QStringLiteral("crop"));
        return new MergedBgCropScreen(map.value(QStringLiteral("image")).toByteArray(),
                                      overlay.isValid() ? std::optional<QByteArray>(overlay.toByteArray())
                                                        : std::nullopt,
                                      crop.isValid() ? std::optional<QRectF>(crop.toRectF()) : std::nullopt);
    });
    PageRoutes::add(PageRoutes::contentInput, [](const QVariant& arguments) -> QWidget* {
        const QVariantMap map = arguments.toMap();
        const QList<QRTypeInfo> types = QRTypes::getAvailableTypes();
        // With no input types at all there is nothing to build, so the route returns nullptr.
        if (types.isEmpty())
            return nullptr;
        const QString wanted = map.value(QStringLiteral("typeId")).toString();
        // Falls back to the first type when typeId is absent or matches none; matching ignores
        // case, so "URL" selects a type whose id is "url".
        QRTypeInfo info = types.first();
        for (const QRTypeInfo& t : types)
            if (t.id.compare(wanted, Qt::CaseInsensitive) == 0) {
                info = t;
                break;
            }
        // The screen hands its payload back as its result and leaves the stack.
        auto screen = std::make_shared<QPointer<QWidget>>();
        const QString typeId = info.id;
        const std::function<void(const QString&)> deliver = [screen, typeId](const QString& payload) {
            QPointer<QWidget> page = *screen;
            if (!page)
                return;
            const QVariantMap result{{QStringLiteral("typeId"), typeId}, {QStringLiteral("payload"), payload}};
            // Removal waits for the event loop, so the page is not removed from the stack while
            // its own callback is still running; with the page as context, the queued call is
            // dropped if the page is deleted first.
            QTimer::singleShot(0, page, [page, result] {
                if (Navigator* nav = Navigator::of(page))
                    nav->removePage(page, result);
            });
        };
        QRInputScreenArgs args;
        // Both ways of finishing hand only the payload back; the template passed to onQRGenerated
        // is discarded.
        args.onQRGenerated = [deliver](const QString& payload, const QRTemplate&) { deliver(payload); };
        args.onQRGeneratedWithCurrentSettings = deliver;
        args.smartMode = map.value(QStringLiteral("smartMode")).toBool();
        args.creatorFlow = map.value(QStringLiteral("creatorFlow")).toBool();
        const QVariant initial = map.value(QStringLiteral("initialData"));
        // initialData is set only when the key is present, so an absent key leaves the builder's
        // default untouched.
        if (initial.isValid())
            args.initialData = initial.toMap();
        BaseQRInputScreen* page = info.builder(std::move(args));
        *screen = page;
        return page;
    });
    PageRoutes::add(PageRoutes::dashboard, [](const QVariant&) {
        // Same resolver-link refresh as the organisation route, done before the dashboard is
        // built.
        ResolverUrlService::startRefreshIfNoBackendLink();
        return new SmartAccountDashboardScreen();
    });
    PageRoutes::add(PageRoutes::accountInfo, [](const QVariant&) { return new AccountInfoScreen(); });
    PageRoutes::add(PageRoutes::orgCodes, [](const QVariant& arguments) -> QWidget* {
        const QVariantMap map = arguments.toMap();
        const QVariant token = map.value(QStringLiteral("sessionToken"));
        // deletesCodes defaults to true when the key is absent; sessionToken becomes nullopt
        // unless given.
        return new SmartAccountCodesScreen(
            map.value(QStringLiteral("orgCode")).toString(), map.value(QStringLiteral("deviceCode")).toString(),
            map.value(QStringLiteral("isAdmin")).toBool(), map.value(QStringLiteral("deletesCodes"), true).toBool(),
            token.isValid() ? std::optional<QString>(token.toString()) : std::nullopt);
    });
    PageRoutes::add(PageRoutes::records, [](const QVariant&) { return new QRRecordsScreen(); });
    PageRoutes::add(PageRoutes::myCodes, [](const QVariant&) { return new QRMyCodesScreen(); });
    PageRoutes::add(PageRoutes::orgMembers, [](const QVariant& arguments) {
        // qobject_cast gives nullptr when the session entry is missing or is not a
        // SmartAccountProvider, and that nullptr is passed straight to the screen.
        QObject* session = arguments.toMap().value(QStringLiteral("session")).value<QObject*>();
        return new SmartAccountMembersScreen(qobject_cast<SmartAccountProvider*>(session));
    });
    PageRoutes::add(PageRoutes::notifications, [](const QVariant& arguments) {
        QObject* session = arguments.toMap().value(QStringLiteral("session")).value<QObject*>();
        return new NotificationsScreen(qobject_cast<SmartAccountProvider*>(session));
    });
    PageRoutes::add(PageRoutes::orgSettings, [](const QVariant&) { return new SmartAccountSettingsScreen(); });
    PageRoutes::add(PageRoutes::wallet, [](const QVariant&) { return new WalletScreen(); });
    PageRoutes::add(PageRoutes::developer, [](const QVariant& arguments) {
        // An absent tab key converts to 0.
        return new DeveloperScreen(arguments.toMap().value(QStringLiteral("tab")).toInt());
    });
    PageRoutes::add(PageRoutes::orgScan, [](const QVariant&) { return new SmartAccountScanScreen(); });
}
