// Renders the console's ad panels, site settings tab and contact settings page
// to PNG files for looking at them:
//   lumora_console_site_shots OUT_DIR BACKEND_URL ANON_KEY
// against a running lumora-backend whose "web_site" setting is closed (for
// example after `lumora-backend --set-setting web_site
// '{"enabled":false,"message":"Back soon"}'`). In English light and dark and
// in Arabic:
//   phone_ads_<look>.png         this installation's placements
//   web_ads_<look>.png           the web settings (closed site with its message)
//   web_ads_failed_<look>.png    the same with both reads failed
//   site_grid_<look>.png         the site settings as a grid (900 wide)
//   site_list_<look>.png         the same as a list (520 wide)
//   contact_<look>.png           the contact settings with the Fill card
//   contact_open_<look>.png      one section open, its message on several lines
//   contact_failed_<look>.png    a fetch that failed
#include <QApplication>
#include <QPushButton>

#include "app/my_app.h"
#include "config/backend_config.h"
#include "screens/console/contact_settings_page.h"
#include "screens/console/dev_general_settings_tab.h"
#include "screens/console/phone_ads_panel.h"
#include "screens/console/web_ads_panel.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"

#include "support/shot_session.h"

namespace lumora_tool_console_site_shots {

namespace {

using shot::settle;

ordered_json storedContactSettings()
{
    return {{"whatsapp_number", "+966500000001"},
            {"whatsapp_numbers", R"({"ar":"+966500000001","en":"+447700900123"})"},
            {"whatsapp_enabled", true},
            {"email_address", "support@lumora.example"},
            {"email_enabled", true},
            // Stored as the backend keeps them: each line break as backslash and "n".
            {"contact_message", R"({"ar":"السلام عليكم،\\nأنا *NAME* (*CODE*).\\nأرغب في *QR* رمزاً و*SCAN* مسحة.",)"
                                R"("en":"Hello,\\nThis is *NAME* (*CODE*).\\nI'd like *QR* codes and *SCAN* scans."})"},
            {"email_subject", ""},
            {"email_body", ""},
            {"recovery_wa_numbers", ""},
            {"recovery_wa_message", ""},
            {"recovery_wa_enabled", false},
            {"recovery_email_address", nullptr},
            {"recovery_email_subject", ""},
            {"recovery_email_body", ""},
            {"recovery_email_enabled", false},
            {"direct_request_enabled", true}};
}

QCoro::Task<ordered_json> cannedReply(ordered_json reply) { co_return reply; }

ContactSettingsPage* contactPage(bool succeed)
{
    ContactSettingsPage::Fetch fetch = [succeed]() {
        return cannedReply(succeed ? ordered_json{{"success", true}, {"settings", storedContactSettings()}}
                                   : ordered_json{{"success", false}, {"message", "no_internet"}});
    };
    ContactSettingsPage::Save save = [](DeveloperService::ContactSettingsUpdate) -> QCoro::Task<> { co_return; };
    return new ContactSettingsPage(std::move(fetch), std::move(save));
}

} // namespace

int run(int argc, char** argv)
{
    shot::useOffscreen();
    QApplication app(argc, argv);
    if (argc < 4) {
        qWarning("usage: lumora_console_site_shots OUT_DIR BACKEND_URL ANON_KEY");
        return 2;
    }
    const QString out = shot::outputFolder(argv[1]);
    const shot::DataFolder data;
    shot::useBackend(argv[2], argv[3]);
    const BackendConfig reachable = BackendConfig::current();
    BackendConfig unreachable = reachable;
    unreachable.baseUrl = QStringLiteral("http://127.0.0.1:1");

    MyApp window{MyAppValues{}};
    shot::showWindow(window, 900, 760);
    AppContext* ctx = window.context();
    Navigator* nav = window.navigator();
    auto grab = [&window, &out](const QString& name, const QString& suffix) {
        settle(300);
        shot::saveGrab(&window, out + QLatin1Char('/') + name + suffix);
    };

    for (const shot::AppLook& look : shot::kAppLooks) {
        shot::applyLook(ctx, look.lang, look.dark);
        const QString suffix = QStringLiteral("_%1_%2.png").arg(QLatin1String(look.lang), shot::themeName(look.dark));
        window.resize(900, 760);
        nav->popToRoot();

        nav->pushAndForget(new PhoneAdsPanel());
        settle(500);
        grab(QStringLiteral("phone_ads"), suffix);
        nav->pop();

        auto* web = new WebAdsPanel(QStringLiteral("OPS"), QStringLiteral("shot-device"), QString());
        nav->pushAndForget(web);
        shot::waitUntil([web] { return web->siteRead() != WebAdsPanel::ReadState::pending && !web->isLoading(); });
        grab(QStringLiteral("web_ads"), suffix);
        nav->pop();

        BackendConfig::setCurrent(unreachable);
        web = new WebAdsPanel(QStringLiteral("OPS"), QStringLiteral("shot-device"), QString());
        nav->pushAndForget(web);
        shot::waitUntil([web] { return web->siteRead() == WebAdsPanel::ReadState::failed && !web->isLoading(); });
        grab(QStringLiteral("web_ads_failed"), suffix);
        nav->pop();
        BackendConfig::setCurrent(reachable);

        for (const auto& [name, width] : {std::pair{"site_grid", 900}, std::pair{"site_list", 520}}) {
            window.resize(width, 760);
            auto* tab =
                new DevGeneralSettingsTab(QStringLiteral("OPS"), QStringLiteral("shot-device"), QString(), [] {});
            nav->pushAndForget(tab);
            shot::waitUntil([tab] {
                return tab->giftRead() != DevGeneralSettingsTab::ReadState::pending
                    && tab->sectionRead() != DevGeneralSettingsTab::ReadState::pending;
            });
            grab(QString::fromLatin1(name), suffix);
            nav->pop();
        }
        window.resize(900, 760);

        auto* page = contactPage(true);
        nav->pushAndForget(page);
        shot::waitUntil([page] { return page->phase() == ContactSettingsPage::Phase::editing; });
        grab(QStringLiteral("contact"), suffix);
        page->setEditingLanguage(QString::fromLatin1(look.lang));
        page->toggleSection(QStringLiteral("wa"));
        settle(600);
        grab(QStringLiteral("contact_open"), suffix);
        nav->pop();

        page = contactPage(false);
        nav->pushAndForget(page);
        shot::waitUntil([page] { return page->phase() == ContactSettingsPage::Phase::failed; });
        grab(QStringLiteral("contact_failed"), suffix);
        nav->pop();
        window.overlays()->closeAll();
    }
    return 0;
}

} // namespace lumora_tool_console_site_shots
