// Renders the history (with its filter sheet open), a history group's details,
// the created codes with an undo banner and the profile sheet, in English
// light and dark and in Arabic, to PNG files: lumora_records_shots OUT_DIR.
// Runs on a throw-away data folder seeded with a few scans and codes.
#include <QApplication>

#include "app/my_app.h"
#include "qr/render/qr_generator_service.h"
#include "qr/render/qr_image_service.h"
#include "screens/main_menu/main_menu_screen.h"
#include "screens/records/qr_my_codes_screen.h"
#include "screens/records/qr_records_screen.h"
#include "services/stores/local_qr_service.h"
#include "services/stores/qr_history_service.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/page_routes.h"
#include "widgets/common/profile_button.h"
#include "widgets/records/qr_card_list.h"
#include "widgets/records/qr_filter_sort_sheet.h"
#include "widgets/records/qr_type_filter_dropdown.h"
#include "widgets/records/undo_banner.h"

#include "support/shot_session.h"

namespace lumora_tool_records_shots {

namespace {

using shot::run;
using shot::settle;

// Fills the data folder: six history scans, each with its generated image, and four created codes
// with labels and images.
void seed()
{
    // The menu link is scanned twice.
    const char* scans[][2] = {{"https://example.com/menu", "url"}, {"WIFI:S:Cafe;T:WPA;P:secret;;", "wifi"},
                              {"tel:+441234567", "phone"},         {"Meet at the north gate", "text"},
                              {"https://example.com/menu", "url"}, {"mailto:team@example.com?subject=Hello", "email"}};
    for (const auto& s : scans) {
        QRResult r;
        r.raw = QString::fromUtf8(s[0]);
        // A type name the lookup does not know is stored as text.
        r.type = qrResultTypeFromName(QString::fromLatin1(s[1])).value_or(QRResultType::text);
        const std::optional<QByteArray> image = run(QRImageService::generateQRImage(r.raw));
        // When image generation gives nullopt, the scan is still added with no image.
        run(QRHistoryService::instance().addScanWithImage(r, image));
    }
    // The third code has an empty label, so it is saved with no label at all.
    const char* codes[][3] = {{"url", "https://shop.example", "Shop window"},
                              {"wifi", "Guest;Net", "Guest network"},
                              {"text", "Hello there", ""},
                              {"url", "https://blog.example", "Blog"}};
    for (const auto& c : codes) {
        ordered_json data = ordered_json::object();
        const QString type = QString::fromLatin1(c[0]);
        // wifi stores the value under "ssid", url under "url", any other type under "text".
        data[type == "wifi" ? "ssid" : type == "url" ? "url" : "text"] = c[1];
        const QString label = QString::fromUtf8(c[2]);
        StoreResult<LocalQRCode> added = run(LocalQRService::instance().add(
            data, type, QString::fromUtf8(c[1]), label.isEmpty() ? std::nullopt : std::optional<QString>(label),
            QRVisibility::public_));
        // The shop code is saved with no background: its thumbnail shows on a light plate.
        if (label == QLatin1String("Shop window")) {
            QRStyleOptions clear;
            clear.colors.light = 0x00000000;
            run(LocalQRService::instance().updateImage(
                added.value.id,
                run(QRGeneratorService::generateQRWithBackground(std::nullopt, QString::fromUtf8(c[1]), clear))));
        } else if (const std::optional<QByteArray> image =
                       run(QRImageService::generateQRImage(QString::fromUtf8(c[1])))) {
            run(LocalQRService::instance().updateImage(added.value.id, *image));
        }
    }
}

} // namespace

// Seeds the data, then for each look opens history with the filter sheet, a history group's
// details, the created codes right after a removal, and the profile sheet from the main menu,
// grabbing each one. Returns 2 without an output folder and 1 when a screen is not the expected
// one.
int run(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        qWarning("usage: lumora_records_shots OUT_DIR");
        return 2;
    }
    const QString out = shot::outputFolder(argv[1]);
    const shot::DataFolder data;
    UndoTiming::commitMs = 10 * 60 * 1000; // the banner stays for the picture
    seed();

    MyApp window(MyAppValues{});
    shot::showWindow(window, 1000, 760);
    AppContext* ctx = window.context();
    Navigator* nav = window.navigator();

    for (const shot::AppLook& look : shot::kAppLooks) {
        shot::applyLook(ctx, look.lang, look.dark);
        settle(300);
        // Each file is named <shot>_<lang>_<theme>.png.
        const QString suffix = QStringLiteral("%1_%2.png").arg(QLatin1String(look.lang), shot::themeName(look.dark));
        // Waits 700 ms before each grab so the shown overlay or screen is drawn when saved.
        auto grab = [&](const QString& name) {
            settle(700);
            shot::saveGrab(&window, out + QLatin1Char('/') + name + QLatin1Char('_') + suffix);
        };

        nav->pushRoute(PageRoutes::records);
        settle(300);
        auto* records = qobject_cast<QRRecordsScreen*>(nav->top());
        // Stops with 1 when the route did not put a records screen on top.
        if (!records)
            return 1;
        records->filterDropdown()->openSheet();
        grab(QStringLiteral("history_filter"));
        OverlayHost::of(records)->closeAll();
        settle(200);
        // Relies on seed() having added scans, so entries() is not empty.
        records->showDetails(records->entries().first().item.rawData);
        grab(QStringLiteral("history_details"));
        OverlayHost::of(records)->closeAll();

        nav->pushRoute(PageRoutes::myCodes);
        settle(300);
        auto* codes = qobject_cast<QRMyCodesScreen*>(nav->top());
        if (!codes)
            return 1;
        // Removes the second card, which brings up the undo banner kept by the long commit time
        // set above.
        codes->list()->trigger(1, QRCardList::Action::remove);
        grab(QStringLiteral("mycodes_undo"));
        // Back to the root so the main menu is widget 0 and the next look starts from the same
        // place.
        nav->popToRoot();
        settle(300);

        auto* menu = qobject_cast<MainMenuScreen*>(nav->widget(0));
        if (!menu)
            return 1;
        menu->profileButton()->click();
        grab(QStringLiteral("profile"));
        OverlayHost::of(menu)->closeAll();
        settle(200);
    }
    return 0;
}

} // namespace lumora_tool_records_shots
