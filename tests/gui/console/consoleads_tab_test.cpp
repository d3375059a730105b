// The house-ads tab against a test server: its list states, the optimistic
// switch and its undo, the segments and their floating button.
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <gtest/gtest.h>

#include "consoleads_fixture.h"
#include "core/app_localizations.h"
#include "screens/console/ad_editor_page.h"
#include "screens/console/admin_ads_tab.h"
#include "screens/console/console_grid.h"
#include "support/wait_until.h"
#include "widgets/common/empty_state_widget.h"
#include "widgets/settings/colored_background_option.h"

namespace lumora_test_gui_console_consoleads_tab_test {

namespace {

using Reply = TestHttpServer::Reply;

class ConsoleAdsTab : public ConsoleAdsWindowTest {
protected:
    AdminAdsTab* openTab()
    {
        auto* tab = new AdminAdsTab(QStringLiteral("OPS1"), QStringLiteral("DEV-1"), QStringLiteral("tok-1"));
        nav->pushAndForget(tab);
        QCoreApplication::processEvents();
        return tab;
    }
    static QStringList ids(const AdminAdsTab* tab)
    {
        QStringList out;
        if (tab->ads())
            for (const AdminAd& ad : *tab->ads())
                out << ad.id + (ad.active ? QStringLiteral("+") : QStringLiteral("-"));
        return out;
    }
    static QWidget* card(AdminAdsTab* tab, const QString& id)
    {
        return tab->grid() ? tab->grid()->findChild<QWidget*>(QStringLiteral("adminAdCard_") + id) : nullptr;
    }
    static ordered_json arabic(const char* text, const char* icon = nullptr)
    {
        ordered_json entry = {{"text", text}};
        if (icon)
            entry["icon"] = icon;
        return {{"ar", entry}};
    }
};

TEST_F(ConsoleAdsTab, AFailedListOffersRetryAndTheCardsReadArabic)
{
    server.enqueue(kAdminPath, successReply(false));
    server.enqueue(
        kAdminPath,
        listReply(ordered_json::array(
            {adRow("a", true, arabic("عرض الشتاء", "http://127.0.0.1:1/missing.png")),
             adRow("b", false, {{"en", {{"text", "English only"}, {"icon", "http://example.invalid/x.png"}}}}),
             adRow("c", true, {})})));
    server.enqueue(kAdminPath, listReply(ordered_json::array()));
    AdminAdsTab* tab = openTab();

    // A failed list is a failure with a retry, not an empty list.
    LUMORA_WAIT_UNTIL(!tab->isLoading());
    EXPECT_FALSE(tab->ads().has_value());
    auto* failed = qobject_cast<EmptyStateWidget*>(tab->houseBody());
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->titleLabel()->text(), loc("loadFailedNetwork"));
    ASSERT_NE(failed->retryButton(), nullptr);
    EXPECT_EQ(failed->retryButton()->text(), loc("tryAgain"));
    failed->retryButton()->click();

    LUMORA_WAIT_UNTIL(!tab->isLoading() && tab->grid());
    EXPECT_EQ(ids(tab), (QStringList{"a+", "b-", "c+"}));
    ASSERT_EQ(tab->grid()->cards().size(), 3);
    EXPECT_EQ(adminActions(), (QStringList{"list", "list"}));
    const ordered_json body = server.requestsTo(kAdminPath).last().json();
    EXPECT_EQ(body.value("org_code", ""), "OPS1");
    EXPECT_EQ(body.value("device_code", ""), "DEV-1");
    EXPECT_EQ(body.value("session_token", ""), "tok-1");

    // The Arabic text; an ad without Arabic shows the dash and the placeholder
    // whatever the other languages hold; an icon that cannot load shows the
    // broken-image icon.
    EXPECT_EQ(card(tab, "a")->findChild<QLabel*>("adminAdText")->property("fullText").toString(), "عرض الشتاء");
    EXPECT_EQ(card(tab, "b")->findChild<QLabel*>("adminAdText")->property("fullText").toString(), "—");
    EXPECT_EQ(card(tab, "b")->findChild<QWidget*>("adminAdPicture")->property("iconState").toString(), "none");
    QWidget* brokenPicture = card(tab, "a")->findChild<QWidget*>("adminAdPicture");
    LUMORA_WAIT_EQ(brokenPicture->property("iconState").toString(), QStringLiteral("broken"));

    // An inactive card is faded and says so.
    auto* fade =
        qobject_cast<QGraphicsOpacityEffect*>(card(tab, "b")->findChild<QWidget*>("adminAdContent")->graphicsEffect());
    ASSERT_NE(fade, nullptr);
    EXPECT_DOUBLE_EQ(fade->opacity(), 0.6);
    EXPECT_EQ(card(tab, "a")->findChild<QWidget*>("adminAdContent")->graphicsEffect(), nullptr);
    EXPECT_EQ(card(tab, "b")->findChild<QLabel*>("adminAdStatus")->text(), loc("adminAdsInactiveStatus"));

    // F5 reloads; an empty list is the empty text.
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QCoreApplication::sendEvent(tab, &f5);
    LUMORA_WAIT_UNTIL(!tab->isLoading() && tab->ads() && tab->ads()->isEmpty());
    auto* empty = qobject_cast<QLabel*>(tab->houseBody());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), loc("adminAdsEmpty"));
}

TEST_F(ConsoleAdsTab, AFailedToggleRestoresTheAdWhereItsIdIsNowAndStillRefreshesTheStrip)
{
    server.enqueue(kAdminPath,
                   listReply(ordered_json::array({adRow("a", false, arabic("أ")), adRow("b", true, arabic("ب"))})));
    AdminAdsTab* tab = openTab();
    LUMORA_WAIT_UNTIL(tab->grid());

    // The switch shows the new value at once; the backend's answer is held.
    server.enqueue(kAdminPath, successReply(false).held("toggle"));
    card(tab, "a")->findChild<ToggleSwitch*>("adminAdSwitch")->click();
    EXPECT_EQ(ids(tab), (QStringList{"a+", "b+"}));
    ASSERT_TRUE(server.waitForRequests(2));

    // Meanwhile a reload puts the ads in another order, with b switched off elsewhere.
    server.enqueue(kAdminPath,
                   listReply(ordered_json::array({adRow("b", false, arabic("ب")), adRow("a", true, arabic("أ"))})));
    tab->refreshButton()->click();
    LUMORA_WAIT_UNTIL(!tab->isLoading());
    EXPECT_EQ(ids(tab), (QStringList{"b-", "a+"}));
    EXPECT_TRUE(server.requestsTo(kActiveAdsPath).isEmpty());

    // The toggle fails: a goes back to its state before the toggle at its new
    // place, and b is left alone. The strip is refreshed all the same.
    server.release("toggle");
    LUMORA_WAIT_EQ(ids(tab), (QStringList{"b-", "a-"}));
    LUMORA_WAIT_EQ(server.requestsTo(kActiveAdsPath).size(), 1);
    EXPECT_EQ(server.requestsTo(kActiveAdsPath).first().query,
              "active=eq.true&order=sort_order.asc,created_at.asc&select=*");
    const ordered_json toggle = server.requestsTo(kAdminPath).at(1).json();
    EXPECT_EQ(toggle.value("action", ""), "toggle");
    EXPECT_EQ(toggle.value("id", ""), "a");
    EXPECT_EQ(toggle.value("active", false), true);
    EXPECT_FALSE(card(tab, "a")->findChild<ToggleSwitch*>("adminAdSwitch")->isChecked());

    // A failed toggle of an ad that a reload took away changes no card, but is
    // still sent and still refreshes the strip.
    server.enqueue(kAdminPath, successReply(false).held("gone"));
    card(tab, "b")->findChild<ToggleSwitch*>("adminAdSwitch")->click();
    ASSERT_TRUE(server.waitForRequests(server.requestCount() + 1));
    server.enqueue(kAdminPath, listReply(ordered_json::array({adRow("a", false, arabic("أ"))})));
    tab->refreshButton()->click();
    LUMORA_WAIT_UNTIL(!tab->isLoading());
    server.release("gone");
    LUMORA_WAIT_EQ(server.requestsTo(kActiveAdsPath).size(), 2);
    EXPECT_EQ(ids(tab), (QStringList{"a-"}));
    EXPECT_EQ(adminActions(), (QStringList{"list", "toggle", "list", "toggle", "list"}));
}

TEST_F(ConsoleAdsTab, TheNewAdButtonBelongsToTheHouseSegmentOnly)
{
    server.enqueue(kAdminPath, listReply(ordered_json::array({adRow("a", true, arabic("أ"))})));
    AdminAdsTab* tab = openTab();
    LUMORA_WAIT_UNTIL(tab->grid());
    EXPECT_TRUE(tab->addButton()->isVisible());
    EXPECT_EQ(tab->addButton()->text(), loc("adminAdsAdd"));
    EXPECT_EQ(tab->refreshButton()->toolTip(), loc("refresh"));

    for (int segment : {AdminAdsTab::phoneSegment, AdminAdsTab::webSegment}) {
        tab->segmentButton(segment)->click();
        EXPECT_EQ(tab->segment(), segment);
        EXPECT_EQ(tab->segmentStack()->currentIndex(), segment);
        EXPECT_FALSE(tab->addButton()->isVisible()) << segment;
        EXPECT_FALSE(tab->refreshButton()->isVisible()) << segment;
        EXPECT_TRUE(tab->segmentButton(segment)->isChecked());
        EXPECT_FALSE(tab->segmentButton(AdminAdsTab::houseSegment)->isChecked());
    }

    // Back in the house segment: the button and the same list, not reloaded.
    tab->segmentButton(AdminAdsTab::houseSegment)->click();
    EXPECT_TRUE(tab->addButton()->isVisible());
    ASSERT_NE(tab->grid(), nullptr);
    EXPECT_EQ(tab->grid()->cards().size(), 1);
    EXPECT_EQ(adminActions(), QStringList{"list"});

    // It opens the editor for a new ad.
    tab->addButton()->click();
    auto* editor = qobject_cast<AdEditorPage*>(nav->top());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->currentLanguage(), "ar");
}

TEST_F(ConsoleAdsTab, TheGridKeepsItsScrollThroughSwitchesAndReloads)
{
    ordered_json rows = ordered_json::array();
    for (int i = 0; i < 40; ++i)
        rows.push_back(adRow(QStringLiteral("ad%1").arg(i), true, arabic("إعلان")));
    server.route(kAdminPath, listReply(rows));
    AdminAdsTab* tab = openTab();
    LUMORA_WAIT_UNTIL(tab->grid());
    auto* scroll = qobject_cast<QScrollArea*>(tab->houseBody());
    ASSERT_TRUE(scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    LUMORA_WAIT_UNTIL(bar->maximum() > 400);
    bar->setValue(bar->maximum() / 2);
    const int kept = bar->value();

    // A switch: the list is drawn again where it was.
    server.enqueue(kAdminPath, successReply(true));
    QWidget* far = card(tab, QStringLiteral("ad21"));
    ASSERT_TRUE(far);
    tab->toggle(QStringLiteral("ad21"), false);
    LUMORA_WAIT_UNTIL(card(tab, QStringLiteral("ad21")) != far);
    EXPECT_EQ(bar->value(), kept);
    // A reload: the spinner stands in meanwhile, the list comes back where it was.
    QWidget* grid = tab->grid();
    tab->load();
    LUMORA_WAIT_UNTIL(tab->grid() && tab->grid() != grid && !tab->isLoading());
    EXPECT_EQ(qobject_cast<QScrollArea*>(tab->houseBody())->verticalScrollBar()->value(), kept);
}

} // namespace

} // namespace lumora_test_gui_console_consoleads_tab_test
