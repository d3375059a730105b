// Renders the organisation's code list to PNG files for looking at it:
//   lumora_org_codes_shots OUT_DIR
// The list comes from the screen's cache, so no backend is needed; the backend
// address points at a closed port, so the failure view shows a failed load.
// In English light and dark and in Arabic (<look> = en_light, en_dark, ar_light):
//   org_codes_admin_<look>.png    an administrator's list: each visibility and
//                                 status, a code pending deletion as a banner
//   org_codes_member_<look>.png   a member's list (no status control, no delete-all)
//   org_codes_operator_<look>.png an operator other than the administrator of the
//                                 operators' organisation: read-only, its slide
//                                 pane open with Download alone
//   org_codes_menu_<look>.png     a card's context menu
//   org_codes_filter_<look>.png   the filter and sort sheet
//   org_codes_empty_<look>.png    no codes
//   org_codes_failed_<look>.png   a load that failed
//   org_codes_delete_all_<look>.png  after delete-all, with its undo bar
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVariantMap>

#include "app/my_app.h"
#include "screens/org/smart_account_codes_screen.h"
#include "services/backend/pro_cache.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/page_routes.h"
#include "widgets/records/qr_card_list.h"
#include "widgets/records/qr_filter_sort_sheet.h"
#include "widgets/records/qr_type_filter_dropdown.h"
#include "widgets/records/undo_banner.h"

#include "support/server_shots.h"
#include "support/shot_session.h"

namespace lumora_tool_org_codes_shots {

namespace {

using shot::settle;

QList<OrgCodeModel> sampleCodes()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime created(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC);
    struct Sample {
        const char* shortId;
        const char* type;
        const char* label;
        const char* visibility;
        const char* status;
        int scans;
        int limit; // 0: none
        int expiresInDays; // 0: none; below 0: past
    };
    const Sample samples[] = {
        {"A7K2", "url", "Spring menu", "public_direct", "active", 128, 0, 40},
        {"B3QX", "wifi", "Guest Wi-Fi", "public_tracked", "paused", 2, 5, 5},
        {"C9LM", "contact", "Front desk", "private_org", "active", 12, 10, 0},
        {"D1RT", "text", "", "private_org", "active", 3, 0, 3},
        {"E5WP", "event", "Open day", "public_tracked", "expired", 40, 40, -2},
        {"F8NZ", "phone", "Support line", "partner_only", "active", 7, 0, 0},
    };
    QList<OrgCodeModel> codes;
    int seq = 1;
    for (const Sample& s : samples) {
        OrgCodeModel c;
        c.id = QString::number(seq);
        c.seqNumber = seq;
        c.orgCode = QStringLiteral("ACME01");
        c.fullCode = QStringLiteral("ACME01-") + QLatin1String(s.shortId);
        c.dataType = QLatin1String(s.type);
        if (*s.label)
            c.label = QString::fromUtf8(s.label);
        c.visibility = QLatin1String(s.visibility);
        c.status = QLatin1String(s.status);
        c.scanCount = s.scans;
        if (s.limit > 0)
            c.maxTotalScans = s.limit;
        if (s.expiresInDays != 0)
            c.expiresAt = now.addDays(s.expiresInDays).addSecs(3600);
        c.createdAt = created.addDays(-seq * 3);
        c.creatorName = QStringLiteral("Deniz");
        codes.append(std::move(c));
        ++seq;
    }
    return codes;
}

// The window with a popup menu painted where it shows.
bool saveWithMenu(QWidget* window, QMenu* menu, const QString& path)
{
    QImage image = window->grab().toImage();
    if (menu && menu->isVisible()) {
        QPainter p(&image);
        p.drawPixmap(window->mapFromGlobal(menu->mapToGlobal(QPoint(0, 0))), menu->grab());
    }
    return image.save(path);
}

} // namespace

int run(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        qWarning("usage: lumora_org_codes_shots OUT_DIR");
        return 2;
    }
    const QString out = shot::outputFolder(argv[1]);
    const shot::DataFolder data;
    // Nothing answers there: a load that is not served from the cache fails.
    shot::useBackend("http://127.0.0.1:9", "shot-anon-key");
    UndoTiming::commitMs = 10 * 60 * 1000; // banners and the bar stay for the picture

    MyApp window(MyAppValues{});
    shot::showWindow(window, 900, 900);
    AppContext* ctx = window.context();
    Navigator* nav = window.navigator();
    const QList<OrgCodeModel> codes = sampleCodes();

    for (const shot::AppLook& look : shot::kAppLooks) {
        shot::applyLook(ctx, look.lang, look.dark);
        settle(300);
        const QString suffix = QStringLiteral("%1_%2.png").arg(QLatin1String(look.lang), shot::themeName(look.dark));
        auto path = [&](const QString& name) { return out + QLatin1Char('/') + name + QLatin1Char('_') + suffix; };
        auto grab = [&](const QString& name) {
            settle(600);
            shot::saveGrab(&window, path(name));
        };

        ProCache::put(QStringLiteral("org_codes"), codes);
        SmartAccountCodesScreen* admin = shot::openSampleCodeList(nav, true);
        if (!admin)
            return 1;
        admin->deleteCode(QStringLiteral("ACME01-D1RT"));
        grab(QStringLiteral("org_codes_admin"));

        QRCardList* list = admin->list();
        list->setFocus();
        list->setCurrentIndex(list->model()->index(0, 0));
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5), list->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(list, &menuKey);
        settle(400);
        saveWithMenu(&window, list->contextMenu(), path(QStringLiteral("org_codes_menu")));
        if (list->contextMenu())
            list->contextMenu()->close();
        settle(200);

        admin->typeFilter()->openSheet();
        grab(QStringLiteral("org_codes_filter"));
        OverlayHost::of(admin)->closeAll();
        settle(200);

        admin->deleteAll();
        settle(300);
        for (QWidget* dialog : OverlayHost::of(admin)->contents())
            if (dialog->objectName() == QLatin1String("confirmDialog"))
                if (auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("confirmButton")))
                    confirm->click();
        grab(QStringLiteral("org_codes_delete_all"));
        OverlayHost::of(admin)->closeAll();
        nav->popToRoot();
        settle(300);

        ProCache::put(QStringLiteral("org_codes"), codes);
        if (!shot::openSampleCodeList(nav, false))
            return 1;
        grab(QStringLiteral("org_codes_member"));
        nav->popToRoot();

        ProCache::put(QStringLiteral("org_codes"), codes);
        SmartAccountCodesScreen* operatorList = shot::openSampleCodeList(nav, false, false);
        if (!operatorList)
            return 1;
        settle(300);
        operatorList->list()->openActions(0, false);
        grab(QStringLiteral("org_codes_operator"));
        nav->popToRoot();

        ProCache::put(QStringLiteral("org_codes"), QList<OrgCodeModel>{});
        if (!shot::openSampleCodeList(nav, true))
            return 1;
        grab(QStringLiteral("org_codes_empty"));
        nav->popToRoot();

        ProCache::clear();
        SmartAccountCodesScreen* failed = shot::openSampleCodeList(nav, true);
        if (!failed || !shot::waitUntil([&] { return failed->body() == SmartAccountCodesScreen::Body::failed; }))
            return 1;
        grab(QStringLiteral("org_codes_failed"));
        OverlayHost::of(failed)->closeAll();
        nav->popToRoot();
        settle(300);
    }
    return 0;
}

} // namespace lumora_tool_org_codes_shots
