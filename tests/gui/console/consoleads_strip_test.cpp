// The app's house-ads strip as the operators' changes reach it: the cached
// strip shows at once at a start and the backend's list replaces it in the
// background, so a deleted ad goes and a newly active one comes; the main
// menu reads the list again once it has aged; an ad whose picture does not
// load shows without it.
#include <QDateTime>
#include <gtest/gtest.h>

#include "consoleads_fixture.h"
#include "core/preferences.h"
#include "screens/main_menu/main_menu_screen.h"
#include "support/scoped_override.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"
#include "widgets/common/admin_ads_bar.h"

namespace lumora_test_gui_console_consoleads_strip_test {

namespace {

using Reply = TestHttpServer::Reply;

class ConsoleAdsStrip : public ConsoleAdsWindowTest {
protected:
    static ordered_json stripAd(const char* id, const char* icon = nullptr)
    {
        ordered_json entry = {{"text", id}};
        if (icon)
            entry["icon"] = icon;
        return adRow(QString::fromLatin1(id), true, {{"ar", entry}});
    }
    // The list a previous start stored, written `ageMs` ago.
    static void storeCache(const ordered_json& rows, qint64 ageMs)
    {
        Preferences::instance().setString(AdminAdsService::kCacheKey, QString::fromUtf8(json::dump(rows)));
        Preferences::instance().setInt(AdminAdsService::kCacheAtKey, QDateTime::currentMSecsSinceEpoch() - ageMs);
    }
    static QStringList shown(const AdminAdsBar* bar)
    {
        QStringList out;
        for (const AdminAd& ad : bar->visibleAds())
            out << ad.id;
        return out;
    }
    AdminAdsBar* makeBar()
    {
        auto* bar = new AdminAdsBar(window.get());
        window->layout()->addWidget(bar);
        bar->show();
        return bar;
    }
};

TEST_F(ConsoleAdsStrip, TheCachedStripShowsAtOnceAndTheNextStartDropsADeletedAd)
{
    // Stored a minute ago, well within the cache's six hours.
    storeCache(ordered_json::array({stripAd("kept"), stripAd("deleted")}), 60 * 1000);
    server.route(kActiveAdsPath, Reply::json(ordered_json::array({stripAd("kept"), stripAd("new")})).held("ads"));
    AdminAdsBar* bar = makeBar();

    AdminAdsService::instance().init();
    EXPECT_EQ(shown(bar), (QStringList{"kept", "deleted"})); // at once, from the cache
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.requestsTo(kActiveAdsPath).size(), 1);
    server.release(QStringLiteral("ads"));
    LUMORA_WAIT_EQ(shown(bar), (QStringList{"kept", "new"}));
}

TEST_F(ConsoleAdsStrip, TheMainMenuReadsTheListAgainOnceItHasAged)
{
    server.route(kActiveAdsPath, Reply::json(ordered_json::array({stripAd("first")})));
    AdminAdsBar* bar = makeBar();
    waitForTask(AdminAdsService::instance().init());
    LUMORA_WAIT_EQ(shown(bar), QStringList{"first"});
    const qsizetype reads = server.requestsTo(kActiveAdsPath).size();

    // Freshly read: showing the menu asks nothing.
    auto* menu = new MainMenuScreen();
    nav->pushAndForget(menu);
    LUMORA_WAIT_UNTIL(menu->isVisible());
    EXPECT_EQ(server.requestsTo(kActiveAdsPath).size(), reads);

    // Aged: the menu shown again reads the list, and an ad the operators turned on appears.
    server.route(kActiveAdsPath, Reply::json(ordered_json::array({stripAd("first"), stripAd("turnedOn")})));
    ScopedOverride aged(AdminAdsService::recheckAge, std::chrono::milliseconds(-1));
    nav->pushAndForget(new QLabel(QStringLiteral("a page over the menu")));
    LUMORA_WAIT_UNTIL(!menu->isVisible());
    nav->pop();
    LUMORA_WAIT_EQ(shown(bar), (QStringList{"first", "turnedOn"}));
    EXPECT_EQ(server.requestsTo(kActiveAdsPath).size(), reads + 1);
}

TEST_F(ConsoleAdsStrip, AnAdWhosePictureDoesNotLoadShowsWithoutIt)
{
    server.route(kActiveAdsPath,
                 Reply::json(ordered_json::array({stripAd("broken", "http://127.0.0.1:1/missing.png")})));
    AdminAdsBar* bar = makeBar();
    waitForTask(AdminAdsService::instance().init());
    LUMORA_WAIT_EQ(shown(bar), QStringList{"broken"});
    QWidget* item = bar->findChild<QWidget*>(QStringLiteral("adminAdItem"));
    ASSERT_TRUE(item);
    LUMORA_WAIT_EQ(item->property("iconState").toString(), QStringLiteral("failed"));
    EXPECT_TRUE(item->isVisible()); // the ad stays, drawn with the campaign mark in place of its picture
}

} // namespace

} // namespace lumora_test_gui_console_consoleads_strip_test
