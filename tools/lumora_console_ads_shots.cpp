// Renders the console's house ads to PNG files for looking at them:
//   lumora_console_ads_shots OUT_DIR BACKEND_URL ANON_KEY BACKEND_BINARY DB_PATH [WIDTH]
// against a running lumora-backend on a fresh database (BACKEND_BINARY and
// DB_PATH make the operators' organisation a developer account). The operators
// save three ads: an active one with an uploaded Arabic icon, an inactive one
// and one whose icon link cannot be loaded. In English light and dark and in
// Arabic:
//   console_ads_grid_<look>.png     the house-ads grid
//   console_ads_failed_<look>.png   the grid's failed list (a refused session)
//   console_ads_editor_<look>.png   the editor on English: inherited hints, the removed icon
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include "app/my_app.h"
#include "screens/console/ad_editor_page.h"
#include "screens/console/admin_ads_tab.h"
#include "services/backend/admin_ads_service.h"
#include "services/backend/smart_account_service.h"
#include "ui/app_context.h"
#include "ui/navigator.h"

#include "support/server_shots.h"
#include "support/shot_session.h"

namespace lumora_tool_console_ads_shots {

namespace {

using shot::run;
using shot::settle;

QByteArray iconPng(const QColor& color)
{
    QImage image(96, 96, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(6, 6, 84, 84), 20, 20);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(30, 30, 36, 36));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

ordered_json entry(const char* text, const char* link = nullptr)
{
    ordered_json e = {{"text", text}};
    if (link)
        e["link"] = link;
    return e;
}

// A page holding one console tab, as the hub shows it.
QWidget* tabPage(QWidget* tab)
{
    auto* page = new QWidget();
    page->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(tab);
    return page;
}

} // namespace

int run(int argc, char** argv)
{
    shot::useOffscreen();
    QApplication app(argc, argv);
    const shot::ServerShots start(
        argc, argv, "usage: lumora_console_ads_shots OUT_DIR BACKEND_URL ANON_KEY BACKEND_BINARY DB_PATH [WIDTH]", true,
        1000);
    if (!start.ready())
        return 2;
    const QString out = start.out();
    const int width = start.width();

    const QString device = QStringLiteral("shot-ops-ads-01");
    const std::optional<shot::ShotOrg> ops = start.registerOperators(device, QStringLiteral("pass-1234"));
    if (!ops)
        return 1;
    const QString code = ops->code;
    const std::optional<QString> token = ops->token;

    const auto save = [&](bool active, ordered_json content, ordered_json icons, qint64 order) {
        const ordered_json reply = run(AdminAdsService::adminSave(device, code, token, active, std::move(content),
                                                                  std::move(icons), std::nullopt, order));
        if (!reply.value("success", false))
            qWarning("could not save an ad: %s", reply.dump().c_str());
        return reply.contains("ad") ? AdminAd::fromJson(reply["ad"]) : AdminAd{};
    };
    const AdminAd winter = save(
        true,
        {{"ar", entry("عروض الشتاء على كل الباقات", "https://lumora.example/winter")}, {"en", entry("Winter offers")}},
        {{"ar", QString::fromLatin1(iconPng(QColor(0x1e, 0x88, 0xe5)).toBase64()).toStdString()}}, 0);
    save(false, {{"ar", entry("تطبيق المتجر الجديد")}, {"en", entry("Our new shop app")}}, ordered_json::object(), 1);
    save(true, {{"ar", {{"text", "رابط صورة معطل"}, {"icon", "http://127.0.0.1:9/missing.png"}}}},
         ordered_json::object(), 2);
    save(true, {{"en", entry("English only: the card reads Arabic")}}, ordered_json::object(), 3);

    MyAppValues values;
    values.deviceCode = device;
    MyApp window(values);
    shot::showWindow(window, width, 720);
    AppContext* ctx = window.context();
    Navigator* nav = window.navigator();

    for (const shot::AppLook& look : shot::kAppLooks) {
        shot::applyLook(ctx, look.lang, look.dark);
        const QString suffix = QStringLiteral("_%1_%2.png").arg(QLatin1String(look.lang), shot::themeName(look.dark));
        const auto grab = [&](const char* name) {
            shot::saveGrab(&window, out + QLatin1Char('/') + QLatin1String(name) + suffix);
        };

        nav->popToRoot();
        auto* tab = new AdminAdsTab(code, device, token.value_or(QString()));
        nav->pushAndForget(tabPage(tab));
        shot::waitUntil([&] { return !tab->isLoading(); });
        settle(1500);
        grab("console_ads_grid");

        nav->popToRoot();
        auto* refused = new AdminAdsTab(code, device, QStringLiteral("not-a-session"));
        nav->pushAndForget(tabPage(refused));
        shot::waitUntil([&] { return !refused->isLoading(); });
        settle(400);
        grab("console_ads_failed");

        nav->popToRoot();
        AdminAd edited = winter;
        // English removes the icon for itself and inherits the link.
        auto* editor = new AdEditorPage(code, device, token.value_or(QString()), edited, 4);
        nav->pushAndForget(editor);
        settle(300);
        editor->switchLanguage(QStringLiteral("en"));
        editor->clearKey(QStringLiteral("icon"));
        settle(800);
        grab("console_ads_editor");
    }
    nav->popToRoot();
    return 0;
}

} // namespace lumora_tool_console_ads_shots
