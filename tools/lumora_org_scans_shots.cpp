// Renders the organisation's scan analytics, device scans and in-account scan
// pages to PNG files for looking at them:
//   lumora_org_scans_shots OUT_DIR BACKEND_URL ANON_KEY [WIDTH]
// against a running lumora-backend on a fresh database whose welcome gift
// covers the codes (lumora-backend --db FILE --set-setting welcome_gift
// '{"qr":50,"scans":500}'). The owner makes codes; this device (a member)
// scans them, and two browsers open a tracked code's link; then,
// in English light and dark and in Arabic:
//   scans_analytics_<look>.png          the analytics page of a tracked code, all scans
//   scans_analytics_members_<look>.png  the "members" filter
//   scans_analytics_failed_<look>.png   a load that failed
//   scans_device_app_<look>.png         an app device's scans
//   scans_device_web_<look>.png         a web device's scans (a browser that opened a tracked link)
//   scans_analytics_refused_<look>.png  the analytics of a code whose log holds refused attempts
//   scans_device_refused_<look>.png     the member's scans of that code, the refused ones marked
//   scans_codes_<look>.png              the code list with pictures: batch codes without a
//                                       background and one placed on a picture
//   scans_scan_result_<look>.png        the scan page with a verified code
//   scans_scan_<key>_<look>.png         the scan page with each failure card
//   scans_scan_paused_<look>.png        the scan page with a paused code
//   scans_scan_denied_<look>.png        the scan page of a role without the read right
// and, in English and Arabic, the reports as the pages hand them out:
//   scans_report_analytics_<lang>.pdf   the analytics report of the tracked code
//   scans_report_device_<lang>.pdf      the device scans report of the member's device
//   scans_report_device_refused_<lang>.pdf  the member's scans of the code with refused attempts
//   scans_report_analytics_refused_<lang>.pdf  the analytics report of that code
#include <QApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPushButton>
#include <QThread>
#include <functional>

#include "app/my_app.h"
#include "models/org_code_models.h"
#include "platform/share_sheet.h"
#include "providers/smart_account_provider.h"
#include "qr/render/image_codec.h"
#include "screens/org/device_scans_page.h"
#include "screens/org/org_scan_groups.h"
#include "screens/org/smart_account_analytics_screen.h"
#include "screens/org/smart_account_codes_screen.h"
#include "screens/org/smart_account_scan_screen.h"
#include "services/backend/resolver_url_service.h"
#include "services/backend/smart_account_service.h"
#include "services/create/org_batch_creation.h"
#include "services/files/network_image_loader.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/page_routes.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/smart_text_field.h"

#include "support/server_shots.h"
#include "support/shot_session.h"

namespace lumora_tool_org_scans_shots {

namespace {

using shot::run;
using shot::settle;

// Saves one code and gives its full code; empty on failure.
QString makeCode(const QString& device, const QString& org, const std::optional<QString>& token, const char* label,
                 std::optional<qint64> total, std::optional<qint64> perDevice, std::optional<QDateTime> expiry = {},
                 const QString& visibility = QStringLiteral("private_org"))
{
    try {
        const QString full = run(SmartAccountService::generateNextCode(device, org, token)).fullCode;
        CodeSave save;
        save.code = full;
        save.data = {{"text", std::string("Welcome to ") + label}};
        save.dataType = QStringLiteral("text");
        save.deviceCode = device;
        save.imageUrl = QString();
        save.label = QString::fromLatin1(label);
        save.orgCode = org;
        save.sessionToken = token;
        save.visibility = visibility;
        save.maxTotalScans = total;
        save.maxScansPerDevice = perDevice;
        save.expiry = expiry;
        run(SmartAccountService::saveImageCode(save));
        return full;
    } catch (const std::exception& e) {
        qWarning("could not create a code: %s", e.what());
        return {};
    }
}

QString shortId(const QString& full) { return full.mid(full.lastIndexOf(QLatin1Char('-')) + 1); }

// Opens a link as a browser with this User-Agent would; false when it failed.
bool openAsBrowser(QNetworkAccessManager& nam, const QString& link, const QByteArray& agent)
{
    QNetworkRequest request{QUrl(link)};
    request.setRawHeader("User-Agent", agent);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = nam.get(request);
    shot::waitUntil([reply] { return reply->isFinished(); });
    const bool ok = reply->isFinished() && reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    return ok;
}

} // namespace

int run(int argc, char** argv)
{
    QApplication app(argc, argv);
    const shot::ServerShots start(argc, argv, "usage: lumora_org_scans_shots OUT_DIR BACKEND_URL ANON_KEY [WIDTH]",
                                  false, 900);
    if (!start.ready())
        return 2;
    const QString out = start.out();
    const int width = start.width();

    const QString ownerDevice = QStringLiteral("shot-scan-owner");
    const QString memberDevice = QStringLiteral("win_shot_member_0001");
    const QString webDevice = QStringLiteral("web_4f1c9a7e22b0d913");
    const AuthResult owned = run(SmartAccountService::createOrg(
        ownerDevice, QStringLiteral("Owner"), QStringLiteral("Acme Studio"), QStringLiteral("pass-1234")));
    const QString org = owned.orgCode.value_or(QString());
    if (org.isEmpty()) {
        qWarning("could not register the organisation");
        return 1;
    }
    run(SmartAccountService::addMember(ownerDevice, QStringLiteral("Mona Reader"), org, QStringLiteral("read"),
                                       owned.sessionToken, memberDevice));

    const QString door = makeCode(ownerDevice, org, owned.sessionToken, "Front door", 20, 10);
    const QString once = makeCode(ownerDevice, org, owned.sessionToken, "Single use", 1, std::nullopt);
    const QString perDevice = makeCode(ownerDevice, org, owned.sessionToken, "One per device", 10, 1);
    const QString soon = makeCode(ownerDevice, org, owned.sessionToken, "Flash sale", 10, std::nullopt,
                                  QDateTime::currentDateTimeUtc().addSecs(2));
    const QString paused = makeCode(ownerDevice, org, owned.sessionToken, "Paused desk", 10, std::nullopt);
    run(SmartAccountService::toggleCodeStatus(ownerDevice, paused, org, owned.sessionToken));
    run(ResolverUrlService::init());
    const QString menu = makeCode(ownerDevice, org, owned.sessionToken, "Menu board", 50, std::nullopt, std::nullopt,
                                  QStringLiteral("public_tracked"));
    // Two browsers open the menu's tracked link; the member scans it in the program.
    QNetworkAccessManager nam;
    const QString menuLink = OrgBatchCreation::trackedLink(ResolverUrlService::url(), menu);
    for (const QByteArray& agent :
         {QByteArray("Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) "
                     "Chrome/124.0 Mobile Safari/537.36"),
          QByteArray("Mozilla/5.0 (X11; Linux x86_64; rv:125.0) Gecko/20100101 Firefox/125.0")})
        for (int i = 0; i < 2; ++i)
            if (!openAsBrowser(nam, menuLink, agent))
                qWarning("the tracked link did not open");
    run(SmartAccountService::scanCode(memberDevice, menu, org));
    for (int i = 0; i < 3; ++i)
        run(SmartAccountService::scanCode(memberDevice, door, org));
    for (int i = 0; i < 2; ++i)
        run(SmartAccountService::scanCode(webDevice, door, org));
    run(SmartAccountService::scanCode(webDevice, once, org));
    run(SmartAccountService::scanCode(memberDevice, perDevice, org));
    // A code whose log holds refused attempts: the member's third scan passes its
    // device's limit, and a scan while the code is paused.
    const QString lobby = makeCode(ownerDevice, org, owned.sessionToken, "Lobby screen", 20, 2);
    for (int i = 0; i < 3; ++i)
        run(SmartAccountService::scanCode(memberDevice, lobby, org));
    run(SmartAccountService::toggleCodeStatus(ownerDevice, lobby, org, owned.sessionToken));
    run(SmartAccountService::scanCode(memberDevice, lobby, org));
    run(SmartAccountService::toggleCodeStatus(ownerDevice, lobby, org, owned.sessionToken));
    // Codes made by the batch with their pictures: a design without a background
    // (a template saved so: merged, a clear placeholder) and a code placed on a picture.
    {
        OrgBatchRequest batch;
        batch.orgCode = org;
        batch.deviceCode = ownerDevice;
        batch.sessionToken = owned.sessionToken;
        batch.dataType = QStringLiteral("text");
        batch.dataMap = {{"text", "Welcome"}};
        batch.visibility = QStringLiteral("private_org");
        batch.labelText = QStringLiteral("Reception sign");
        batch.isMerged = true;
        QImage clear(400, 400, QImage::Format_ARGB32_Premultiplied);
        clear.fill(Qt::transparent);
        batch.bgBytes = ImageCodec::encodePng(std::move(clear));
        batch.positionBgBytes = batch.bgBytes;
        run(OrgBatchCreation::run(batch));
        QImage poster(900, 600, QImage::Format_RGB32);
        poster.fill(QColor(0xB3, 0xE5, 0xFC));
        QPainter paint(&poster);
        paint.fillRect(QRect(0, 400, 900, 200), QColor(0x66, 0xBB, 0x6A));
        paint.end();
        batch.labelText = QStringLiteral("Garden poster");
        batch.isMerged = false;
        batch.bgBytes = ImageCodec::encodePng(std::move(poster));
        batch.positionBgBytes = batch.bgBytes;
        batch.qrX = 0.72;
        batch.qrY = 0.35;
        run(OrgBatchCreation::run(batch));
    }

    const ListCodeScansResult listed =
        run(SmartAccountService::listCodeScans(ownerDevice, door, org, owned.sessionToken));
    const ListCodeScansResult menuListed =
        run(SmartAccountService::listCodeScans(ownerDevice, menu, org, owned.sessionToken));
    const std::optional<QList<OrgCodeModel>> codes =
        run(SmartAccountService::listOrgCodes(ownerDevice, org, owned.sessionToken));
    const ListCodeScansResult lobbyListed =
        run(SmartAccountService::listCodeScans(ownerDevice, lobby, org, owned.sessionToken));
    OrgCodeModel doorCode;
    OrgCodeModel menuCode;
    OrgCodeModel lobbyCode;
    for (const OrgCodeModel& c : codes.value_or(QList<OrgCodeModel>{})) {
        if (c.fullCode == door)
            doorCode = c;
        if (c.fullCode == menu)
            menuCode = c;
        if (c.fullCode == lobby)
            lobbyCode = c;
    }

    // The share facility's stand-in saves each report under the name the loop sets.
    QString reportPath;
    ShareSheet::setDialog([&reportPath](QWidget*, ShareSheet::DialogRequest) -> QCoro::Task<std::optional<QString>> {
        co_return reportPath;
    });

    MyAppValues values;
    values.deviceCode = memberDevice;
    MyApp window(values);
    shot::showWindow(window, width, 760);
    AppContext* ctx = window.context();
    Navigator* nav = window.navigator();
    SmartAccountProvider* session = window.session();
    const ordered_json entry{{"code", json::toStd(org)}, {"name", "Acme Studio"}, {"role", "read"}};

    // The report a page hands out, saved in the light looks (English and Arabic) as
    // "<name>_<lang>.pdf".
    const auto saveReport = [&](const shot::AppLook& look, const QString& name,
                                const std::function<QCoro::Task<>()>& share) {
        if (look.dark)
            return;
        reportPath = out + QLatin1Char('/') + name + QStringLiteral("_%1.pdf").arg(QLatin1String(look.lang));
        run(share());
        CustomSnackBar::dismissCurrent();
        settle(200);
    };

    for (const shot::AppLook& look : shot::kAppLooks) {
        shot::applyLook(ctx, look.lang, look.dark);
        const QString suffix = QStringLiteral("_%1_%2.png").arg(QLatin1String(look.lang), shot::themeName(look.dark));
        session->loginWithChosenAccount(entry);
        nav->popToRoot();

        auto* analytics = new SmartAccountAnalyticsScreen(menuCode, org, memberDevice, std::nullopt);
        nav->pushAndForget(analytics);
        shot::waitUntil([&] { return !analytics->isLoading(); });
        settle(400);
        shot::saveGrab(&window, out + QStringLiteral("/scans_analytics") + suffix);
        saveReport(look, QStringLiteral("scans_report_analytics"), [&] { return analytics->sharePdf(); });
        analytics->selectFilter(QStringLiteral("members"));
        shot::waitUntil([&] { return !analytics->isLoading(); });
        settle(300);
        shot::saveGrab(&window, out + QStringLiteral("/scans_analytics_members") + suffix);
        nav->popToRoot();

        auto* failing =
            new SmartAccountAnalyticsScreen(doorCode, QStringLiteral("NOSUCHORG"), memberDevice, std::nullopt);
        nav->pushAndForget(failing);
        shot::waitUntil([&] { return !failing->isLoading(); });
        settle(300);
        shot::saveGrab(&window, out + QStringLiteral("/scans_analytics_failed") + suffix);
        nav->popToRoot();

        // The member's device of the door code, and the first browser of the menu's tracked link.
        for (const OrgDeviceGroup& group : OrgScanGroups::groupByDevice(listed.scans)) {
            if (group.deviceCode != memberDevice)
                continue;
            auto* device = new DeviceScansPage(group.deviceCode, group.scans, doorCode);
            nav->pushAndForget(device);
            settle(400);
            shot::saveGrab(&window, out + QStringLiteral("/scans_device_app") + suffix);
            saveReport(look, QStringLiteral("scans_report_device"), [&] { return device->sharePdf(); });
            nav->popToRoot();
        }
        for (const OrgDeviceGroup& group : OrgScanGroups::groupByDevice(menuListed.scans)) {
            if (!OrgScanGroups::isWebDevice(group.deviceCode))
                continue;
            nav->pushAndForget(new DeviceScansPage(group.deviceCode, group.scans, menuCode));
            settle(400);
            shot::saveGrab(&window, out + QStringLiteral("/scans_device_web") + suffix);
            nav->popToRoot();
            break;
        }

        // Refused attempts in the log: the figures and counts leave them out, the device's scans mark them.
        auto* refusedPage = new SmartAccountAnalyticsScreen(lobbyCode, org, memberDevice, std::nullopt);
        nav->pushAndForget(refusedPage);
        shot::waitUntil([&] { return !refusedPage->isLoading(); });
        settle(400);
        shot::saveGrab(&window, out + QStringLiteral("/scans_analytics_refused") + suffix);
        saveReport(look, QStringLiteral("scans_report_analytics_refused"), [&] { return refusedPage->sharePdf(); });
        nav->popToRoot();
        for (const OrgDeviceGroup& group : OrgScanGroups::groupByDevice(lobbyListed.scans)) {
            if (group.deviceCode != memberDevice)
                continue;
            auto* refusedDevice = new DeviceScansPage(group.deviceCode, group.scans, lobbyCode);
            nav->pushAndForget(refusedDevice);
            settle(400);
            shot::saveGrab(&window, out + QStringLiteral("/scans_device_refused") + suffix);
            saveReport(look, QStringLiteral("scans_report_device_refused"), [&] { return refusedDevice->sharePdf(); });
            nav->popToRoot();
        }

        // The code list with its pictures at the card's size.
        QVariantMap listArguments{{"orgCode", org}, {"deviceCode", memberDevice}, {"isAdmin", false}};
        nav->pushRoute(PageRoutes::orgCodes, listArguments);
        auto* list = qobject_cast<SmartAccountCodesScreen*>(nav->top());
        shot::waitUntil([&] { return list && list->body() == SmartAccountCodesScreen::Body::list; });
        shot::waitUntil([] { return NetworkImageLoader::instance().cachedCount() >= 2; });
        settle(1500);
        shot::saveGrab(&window, out + QStringLiteral("/scans_codes") + suffix);
        nav->popToRoot();

        const struct {
            const char* name;
            QString value;
        } scans[] = {{"result", shortId(door)},
                     {"qrLimitReached", shortId(once)},
                     {"qrDeviceLimit", shortId(perDevice)},
                     {"qrExpired", shortId(soon)},
                     {"paused", shortId(paused)},
                     {"networkError", QStringLiteral("https://example.org/r?t=@@@@@@@@@@")},
                     {"smartInviteNotFound", QStringLiteral("QR-ABCDEFGH")}};
        for (const auto& s : scans) {
            auto* page = new SmartAccountScanScreen();
            nav->pushAndForget(page);
            settle(200);
            page->codeField()->setText(s.value);
            run(page->verifyTyped());
            settle(400);
            shot::saveGrab(&window, out + QStringLiteral("/scans_scan_") + QLatin1String(s.name) + suffix);
            nav->popToRoot();
        }

        // A role without the read right: the page shows why, then closes.
        session->loginWithChosenAccount({{"code", json::toStd(org)}, {"name", "Acme Studio"}, {"role", "create"}});
        auto* denied = new SmartAccountScanScreen();
        nav->pushAndForget(denied);
        // The page closes on the next turn of the event loop: only its layout runs before the grab.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        shot::saveGrab(&window, out + QStringLiteral("/scans_scan_denied") + suffix);
        settle(200);
        session->logout();
        nav->popToRoot();
        window.overlays()->closeAll();
        settle(200);
    }
    ShareSheet::setDialog(nullptr);
    return 0;
}

} // namespace lumora_tool_org_scans_shots
