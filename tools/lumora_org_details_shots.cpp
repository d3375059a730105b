// Renders an organisation code's details sheet and its edit sheet to PNG
// files for looking at them:
//   lumora_org_details_shots OUT_DIR
// The list comes from the screen's cache, so no backend is needed; the backend
// address points at a closed port, so the scan log fails to load and the
// wallet balance stays unknown.
// In English light and dark and in Arabic (<look> = en_light, en_dark, ar_light):
//   org_details_admin_<look>.png        an administrator's details, facts open
//   org_details_member_<look>.png       a member's details (no pause, no edit)
//   org_details_log_failed_<look>.png   the scan log after a failed load
//   org_edit_error_<look>.png           the edit sheet with a limit below the scans
//   org_edit_grid_<look>.png            the edit sheet's content types
//   org_edit_date_<look>.png            the expiry date dialog
#include <QApplication>
#include <QPushButton>
#include <QVariantMap>

#include "app/my_app.h"
#include "screens/org/edit_review_sheet.h"
#include "screens/org/org_details_sheet.h"
#include "screens/org/smart_account_codes_screen.h"
#include "services/backend/pro_cache.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/page_routes.h"
#include "widgets/common/smart_text_field.h"
#include "widgets/settings/animated_settings_card.h"

#include "support/server_shots.h"
#include "support/shot_session.h"

namespace lumora_tool_org_details_shots {

namespace {

using shot::settle;

QList<OrgCodeModel> detailsSampleCodes()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    OrgCodeModel wifi;
    wifi.id = QStringLiteral("1");
    wifi.seqNumber = 1;
    wifi.orgCode = QStringLiteral("ACME01");
    wifi.fullCode = QStringLiteral("ACME01-B3QX");
    wifi.dataType = QStringLiteral("wifi");
    wifi.label = QStringLiteral("Guest Wi-Fi");
    wifi.data = ordered_json{{"ssid", "Acme Guest"},
                             {"password", "welcome-2026"},
                             {"security", "WPA"},
                             {"formatted", "WIFI:T:WPA;S:Acme Guest;P:welcome-2026;;"}};
    wifi.visibility = QStringLiteral("public_tracked");
    wifi.status = QStringLiteral("paused");
    wifi.scanCount = 2;
    wifi.maxTotalScans = 5;
    wifi.maxScansPerDevice = 3;
    wifi.scansRemaining = 3;
    wifi.expiresAt = now.addDays(5).addSecs(3600);
    wifi.lastScannedAt = now.addSecs(-7200);
    wifi.createdAt = QDateTime(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC);
    wifi.creatorName = QStringLiteral("Deniz");
    OrgCodeModel url = wifi;
    url.id = QStringLiteral("2");
    url.seqNumber = 2;
    url.fullCode = QStringLiteral("ACME01-A7K2");
    url.dataType = QStringLiteral("url");
    url.label = QStringLiteral("Spring menu");
    url.data = ordered_json{{"url", "https://acme.example/menu"}};
    url.status = QStringLiteral("active");
    url.scanCount = 128;
    url.maxTotalScans.reset();
    url.maxScansPerDevice.reset();
    url.expiresAt = now.addDays(40);
    return {wifi, url};
}

EditReviewSheet* editSheetOf(QWidget* page)
{
    for (QWidget* w : OverlayHost::of(page)->contents())
        if (auto* sheet = qobject_cast<EditReviewSheet*>(w))
            return sheet;
    return nullptr;
}

} // namespace

int run(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        qWarning("usage: lumora_org_details_shots OUT_DIR");
        return 2;
    }
    const QString out = shot::outputFolder(argv[1]);
    const shot::DataFolder data;
    shot::useBackend("http://127.0.0.1:9", "shot-anon-key");

    MyApp window(MyAppValues{});
    shot::showWindow(window, 900, 900);
    AppContext* ctx = window.context();
    Navigator* nav = window.navigator();
    const QList<OrgCodeModel> codes = detailsSampleCodes();
    const QString wifi = QStringLiteral("ACME01-B3QX");

    for (const shot::AppLook& look : shot::kAppLooks) {
        shot::applyLook(ctx, look.lang, look.dark);
        settle(300);
        const QString suffix = QStringLiteral("%1_%2.png").arg(QLatin1String(look.lang), shot::themeName(look.dark));
        auto grab = [&](const QString& name) {
            settle(800);
            shot::saveGrab(&window, out + QLatin1Char('/') + name + QLatin1Char('_') + suffix);
        };

        ProCache::put(QStringLiteral("org_codes"), codes);
        SmartAccountCodesScreen* admin = shot::openSampleCodeList(nav, true);
        if (!admin)
            return 1;
        admin->showDetails(wifi);
        OrgDetailsSheet* sheet = admin->detailsSheet();
        if (!sheet)
            return 1;
        Q_EMIT sheet->detailsCard()->tapped();
        grab(QStringLiteral("org_details_admin"));
        Q_EMIT sheet->detailsCard()->tapped();
        Q_EMIT sheet->contentCard()->tapped();
        Q_EMIT sheet->scanLogCard()->tapped();
        if (!shot::waitUntil([&] { return sheet->scansFailed(); }))
            return 1;
        grab(QStringLiteral("org_details_log_failed"));
        sheet->closeSheet();
        settle(200);

        // The edit sheet: a limit below the scans made, the types, the date dialog.
        admin->edit(wifi);
        settle(300);
        EditReviewSheet* edit = editSheetOf(admin);
        if (!edit || !shot::waitUntil([&] { return edit->isBalanceLoaded(); }))
            return 1;
        edit->totalField()->setText(QStringLiteral("1"));
        edit->confirm();
        grab(QStringLiteral("org_edit_error"));
        edit->toggleContent();
        grab(QStringLiteral("org_edit_grid"));
        edit->toggleSettings();
        edit->pickExpiryDate();
        grab(QStringLiteral("org_edit_date"));
        OverlayHost::of(admin)->closeAll();
        nav->popToRoot();
        settle(300);

        ProCache::put(QStringLiteral("org_codes"), codes);
        SmartAccountCodesScreen* member = shot::openSampleCodeList(nav, false);
        if (!member)
            return 1;
        member->showDetails(QStringLiteral("ACME01-A7K2"));
        grab(QStringLiteral("org_details_member"));
        OverlayHost::of(member)->closeAll();
        nav->popToRoot();
        settle(300);
    }
    return 0;
}

} // namespace lumora_tool_org_details_shots
