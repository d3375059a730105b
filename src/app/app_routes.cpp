#include "app/app_routes.h"

#include "screens/help/help_guide_screen.h"
#include "screens/main_menu/main_menu_screen.h"
#include "screens/org/smart_account_screen.h"
#include "screens/reader/qr_reader_screen.h"
#include "screens/records/qr_my_codes_screen.h"
#include "screens/records/qr_records_screen.h"
#include "screens/settings/settings_screen.h"
#include "screens/templates/template_selection_page.h"
#include "ui/page_routes.h"

void registerAppRoutes()
{
    PageRoutes::add(PageRoutes::mainMenu, [](const QVariant&) { return new MainMenuScreen(); });
    PageRoutes::add(PageRoutes::reader, [](const QVariant&) { return new QRReaderScreen(QRReaderScreenOptions{}); });
    PageRoutes::add(PageRoutes::settings, [](const QVariant&) { return new SettingsScreen(); });
    PageRoutes::add(PageRoutes::help, [](const QVariant&) { return new HelpGuideScreen(); });
    PageRoutes::add(PageRoutes::organisation, [](const QVariant&) { return new SmartAccountScreen(); });
    PageRoutes::add(PageRoutes::templateSelection, [](const QVariant&) { return new TemplateSelectionPage(); });
    PageRoutes::add(PageRoutes::records, [](const QVariant&) { return new QRRecordsScreen(); });
    PageRoutes::add(PageRoutes::myCodes, [](const QVariant&) { return new QRMyCodesScreen(); });
}
