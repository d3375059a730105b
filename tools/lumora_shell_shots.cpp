// Renders the main menu and the settings screen in English and Arabic, light
// and dark, and the settings opened on the shortcut section where the global
// shortcut works (X11) and where the desktop refused it (Wayland), to PNG
// files for looking at them: lumora_shell_shots OUT_DIR.
// Runs on a throw-away data folder; with a house ad published so the strip shows.
#include <QApplication>

#include "app/my_app.h"
#include "models/admin_ad.h"
#include "platform/global_hotkey.h"
#include "providers/language_provider.h"
#include "providers/theme_provider.h"
#include "screens/settings/settings_screen.h"
#include "services/backend/admin_ads_service.h"
#include "services/backend/pro_gate_service.h"
#include "ui/app_context.h"
#include "ui/navigator.h"

#include "support/shot_session.h"

namespace lumora_tool_shell_shots {

using shot::run;
using shot::settle;

int run(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        qWarning("usage: lumora_shell_shots OUT_DIR");
        return 2;
    }
    const QString out = shot::outputFolder(argv[1]);
    const shot::DataFolder data;
    ProGateService::setLocal(false);

    AdminAdsService::instance().ads().setValue({
        AdminAd::fromJson(ordered_json::parse(R"({"id":"1","content":{"en":{"text":"Offers"},"ar":{"text":"عروض"}}})")),
        AdminAd::fromJson(
            ordered_json::parse(R"({"id":"2","content":{"en":{"text":"News and updates"},"ar":{"text":"أخبار"}}})")),
    });

    MyApp window(MyAppValues{});
    shot::showWindow(window, 1280, 800);
    AppContext* ctx = window.context();

    const shot::AppLook looks[] = {{"en", false}, {"ar", false}, {"en", true}, {"ar", true}};
    for (const shot::AppLook& look : looks) {
        shot::applyLook(ctx, look.lang, look.dark);
        settle(400);
        const QString name =
            QStringLiteral("%1/menu_%2_%3.png").arg(out, QLatin1String(look.lang), shot::themeName(look.dark));
        shot::saveGrab(&window, name);
        window.resize(480, 800);
        settle(400);
        shot::saveGrab(&window, QString(name).replace(QStringLiteral(".png"), QStringLiteral("_480.png")));
        window.resize(1280, 800);
        settle(200);
    }

    shot::applyLook(ctx, "en", false);
    window.resize(420, 800);
    settle(400);
    shot::saveGrab(&window, out + QStringLiteral("/menu_en_narrow.png"));
    window.resize(1280, 800);

    window.navigator()->pushAndForget(new SettingsScreen());
    settle(500);
    shot::saveGrab(&window, out + QStringLiteral("/settings_collapsed.png"));
    window.navigator()->pop();
    window.navigator()->pushAndForget(new SettingsScreen(SettingsSection::theme));
    settle(900);
    shot::saveGrab(&window, out + QStringLiteral("/settings_theme_light.png"));
    run(ctx->theme()->setDarkMode(true));
    settle(500);
    shot::saveGrab(&window, out + QStringLiteral("/settings_theme_dark.png"));
    window.navigator()->pop();
    run(ctx->language()->setLanguage(QStringLiteral("ar")));
    window.navigator()->pushAndForget(new SettingsScreen(SettingsSection::language));
    settle(900);
    shot::saveGrab(&window, out + QStringLiteral("/settings_language_ar_dark.png"));
    window.resize(420, 800);
    settle(500);
    shot::saveGrab(&window, out + QStringLiteral("/settings_language_ar_narrow.png"));
    window.navigator()->pop();
    window.resize(1280, 800);

    // The shortcut section as X11 shows it (the key works), where another Lumora window or another
    // program holds the key, and where the desktop lets no program take it (Wayland).
    const struct {
        GlobalHotkey::Availability availability;
        const char* name;
    } sections[] = {
        {GlobalHotkey::Availability::available, "x11"},
        {GlobalHotkey::Availability::heldByAnotherWindow, "held"},
        {GlobalHotkey::Availability::takenByAnotherProgram, "taken"},
        {GlobalHotkey::Availability::refused, "wayland"},
    };
    for (const shot::Look& look : shot::kWindowLooks) {
        shot::applyLook(ctx, look.language, look.dark);
        for (const auto& section : sections) {
            GlobalHotkey::instance().setAvailabilityForTesting(section.availability);
            window.navigator()->pushAndForget(new SettingsScreen(SettingsSection::qrShortcut));
            settle(500);
            shot::saveGrab(&window, QStringLiteral("%1/settings_shortcut_%2_%3.png")
                                        .arg(out, QLatin1String(section.name), QLatin1String(look.name)));
            if (section.availability == GlobalHotkey::Availability::available) {
                window.resize(420, 800);
                settle(400);
                shot::saveGrab(&window, QStringLiteral("%1/settings_shortcut_%2_%3_narrow.png")
                                            .arg(out, QLatin1String(section.name), QLatin1String(look.name)));
                window.resize(1280, 800);
            }
            window.navigator()->pop();
            settle(200);
        }
    }
    return 0;
}

} // namespace lumora_tool_shell_shots
