/*
 * Drives the console's ready-template admin tab and its detail page against a local test HTTP
 * server that answers the admin_templates function by the body's "action" field. The fixture
 * points the backend configuration at that server and resets the ready-template service and the
 * snack bar around each test. It also keeps the publish-from-device action that the tab hands back
 * through its constructor callback. Icon reads on the detail page go through a gate whose promises
 * the test finishes by hand, so answers can arrive late or out of order.
 */
#include <QAbstractButton>
#include <QDateTime>
#include <QLineEdit>
#include <QPromise>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "config/backend_config.h"
#include "core/app_localizations.h"
#include "core/next_emission.h"
#include "screens/console/admin_template_detail_page.h"
#include "screens/console/admin_templates_dialogs.h"
#include "screens/console/admin_templates_tab.h"
#include "screens/console/console_grid.h"
#include "screens/console/ready_template_admin.h"
#include "services/stores/qr_template_service.h"
#include "services/templates/ready_templates_service.h"
#include "support/test_http_server.h"
#include "support/ui_window.h"
#include "support/wait_until.h"
#include "ui/control_style.h"
#include "ui/screen_context.h"
#include "widgets/common/custom_snack_bar.h"

namespace lumora_test_gui_console_consoletpl_tab_test {

namespace {

using Reply = TestHttpServer::Reply;

// Every console request goes to this one path, and both the handler and bodiesOf ignore requests
// to any other path.
const QString kConsoleTplAdminPath = QStringLiteral("/functions/v1/admin_templates");

// Builds one listed row as the server sends it, with a premium QRTemplate nested under "template".
// The nested id and name ("tpl_a", "Design a") differ from the row's own ("a", "Row a"). A missing
// built-in icon becomes JSON null, not an absent key, and the fixed createdAt keeps the JSON the
// same on every call.
ordered_json consoleTplRowJson(const QString& id, qint64 sortOrder, bool published,
                               std::optional<QString> builtin = std::nullopt)
{
    QRTemplate t;
    t.id = QStringLiteral("tpl_") + id;
    t.name = QStringLiteral("Design ") + id;
    t.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000000);
    t.type = QRTemplateType::premium;
    ordered_json r = ordered_json::object();
    r["id"] = json::toStd(id);
    r["name"] = json::toStd(QStringLiteral("Row ") + id);
    r["builtin_icon"] = builtin ? ordered_json(json::toStd(*builtin)) : ordered_json(nullptr);
    r["published"] = published;
    r["sort_order"] = sortOrder;
    r["template"] = t.toJson();
    return r;
}

// Wraps the rows in the success envelope that a list reply carries.
ordered_json consoleTplList(const ordered_json& rows) { return ordered_json{{"success", true}, {"templates", rows}}; }

// A window like the program's, its backend settings on a test server.
class ConsoleTplTabTest : public UiWindowTest {
protected:
    void SetUp() override
    {
        UiWindowTest::SetUp();
        // The backend configuration must name the test server before any tab is opened, because
        // the tab reads it when it sends requests.
        BackendConfig config = BackendConfig::defaults();
        config.baseUrl = server.baseUrl();
        config.anonKey = QStringLiteral("test-anon-key");
        BackendConfig::setCurrent(config);
        // Clears service and toast state that an earlier test may have left.
        ReadyTemplatesService::resetForTesting();
        CustomSnackBar::dismissCurrent();
        window->resize(1000, 760);
    }
    void TearDown() override
    {
        CustomSnackBar::dismissCurrent();
        UiWindowTest::TearDown();
        BackendConfig::reset();
        ReadyTemplatesService::resetForTesting();
    }

    // Answers the console function by action.
    void answer(std::function<std::optional<Reply>(const std::string& action, const ordered_json& body)> byAction)
    {
        // A request to another path, or an action the callback answers with nullopt, gets no reply
        // from this handler.
        server.setHandler([byAction](const TestHttpServer::Request& request) -> std::optional<Reply> {
            if (request.path != kConsoleTplAdminPath)
                return std::nullopt;
            const ordered_json body = request.json();
            // A body without "action" passes an empty string, which none of the callbacks in this
            // file match.
            return byAction(body.value("action", std::string()), body);
        });
    }

    AdminTemplatesTab* openTab()
    {
        // The last argument receives the publish-from-device action. Keeping it in publishAction
        // lets a test fire it directly.
        auto* page = new AdminTemplatesTab(QStringLiteral("ORG1"), QStringLiteral("DEV1"), QStringLiteral("tok"),
                                           [this](std::function<void()> action) { publishAction = std::move(action); });
        nav->pushAndForget(page);
        return page;
    }

    // Returns the bodies sent to the console path with the given action, in the order the server
    // recorded them.
    QList<ordered_json> bodiesOf(const std::string& action) const
    {
        QList<ordered_json> out;
        for (const TestHttpServer::Request& r : server.requestsTo(kConsoleTplAdminPath)) {
            const ordered_json body = r.json();
            if (body.value("action", std::string()) == action)
                out << body;
        }
        return out;
    }

    static QStringList idsOf(const AdminTemplatesTab* tab)
    {
        QStringList out;
        // A tab without rows yields an empty list here instead of failing.
        for (const ReadyTemplate& r : tab->rows().value_or(QList<ReadyTemplate>()))
            out << r.id;
        return out;
    }

    TestHttpServer server;
    std::function<void()> publishAction;
};

TEST_F(ConsoleTplTabTest, FailedOrUnreadableListShowsTheRetryViewUntilALoadSucceeds)
{
    int lists = 0;
    // Successive list calls first fail with success false, then return "templates" as a string,
    // then return row a.
    answer([&lists](const std::string& action, const ordered_json&) -> std::optional<Reply> {
        if (action != "list")
            return std::nullopt;
        ++lists;
        if (lists == 1)
            return Reply::json({{"success", false}, {"message", "forbidden"}});
        if (lists == 2)
            return Reply::json({{"success", true}, {"templates", "x"}});
        return Reply::json(consoleTplList(ordered_json::array({consoleTplRowJson("a", 0, true)})));
    });
    AdminTemplatesTab* tab = openTab();
    LUMORA_WAIT_UNTIL(!tab->isLoading());
    auto* pages = tab->findChild<QStackedWidget*>();
    auto* failed = tab->findChild<QWidget*>(QStringLiteral("tplLoadFailed"));
    ASSERT_TRUE(pages && failed);
    // After the first, refused load, the stacked widget shows the failure page and rows() stays
    // empty.
    EXPECT_EQ(pages->currentWidget(), failed);
    EXPECT_FALSE(tab->rows());

    // A "templates" that is no list is a failed load too.
    auto* retry = tab->findChild<QAbstractButton*>(QStringLiteral("tplRetry"));
    ASSERT_TRUE(retry);
    // The wait for loaded is set up before the click so that a quick emission is not missed. The
    // same order is used at every nextEmission below.
    QCoro::Task<> second = nextEmission(tab, &AdminTemplatesTab::loaded);
    retry->click();
    waitForTask(std::move(second));
    EXPECT_EQ(pages->currentWidget(), failed);
    EXPECT_FALSE(tab->rows());

    QCoro::Task<> third = nextEmission(tab, &AdminTemplatesTab::loaded);
    // F5 reloads just as Retry does. This third list call succeeds and replaces the failure page
    // with the card for a.
    QTest::keyClick(tab, Qt::Key_F5);
    waitForTask(std::move(third));
    EXPECT_EQ(idsOf(tab), QStringList{"a"});
    EXPECT_NE(pages->currentWidget(), failed);
    EXPECT_TRUE(tab->cardOf(QStringLiteral("a")));
    // Every console call names the device, the organisation and the session.
    const ordered_json body = bodiesOf("list").last();
    EXPECT_EQ(body["device_code"], "DEV1");
    EXPECT_EQ(body["org_code"], "ORG1");
    EXPECT_EQ(body["session_token"], "tok");
}

TEST_F(ConsoleTplTabTest, RowsSharingABuiltinIconEachShowThatIcon)
{
    // Rows a and d share the first kind's brand icon, c uses the second kind, and b has none. The
    // unpublished row d must get a style too, which makes four styles in all.
    const QString first = TemplateRandomizer::kinds().at(0);
    const QString second = TemplateRandomizer::kinds().at(1);
    answer([&](const std::string& action, const ordered_json&) -> std::optional<Reply> {
        if (action != "list")
            return std::nullopt;
        return Reply::json(consoleTplList(ordered_json::array({
            consoleTplRowJson("a", 0, true, QStringLiteral("brand:") + first),
            consoleTplRowJson("b", 1, true),
            consoleTplRowJson("c", 2, true, QStringLiteral("brand:") + second),
            consoleTplRowJson("d", 3, false, QStringLiteral("brand:") + first),
        })));
    });
    AdminTemplatesTab* tab = openTab();
    LUMORA_WAIT_UNTIL(!tab->isLoading());
    ASSERT_TRUE(tab->rows());
    const QHash<QString, QRStyleOptions>& styles = tab->displayStyles();
    ASSERT_EQ(styles.size(), 4);
    // Each row shows the icon its own row alone would give.
    for (const ReadyTemplate& row : *tab->rows()) {
        SCOPED_TRACE(row.id.toStdString());
        // displayStyleFor computes one row's style on its own. The tab's batch result must equal
        // that, row by row.
        const QRStyleOptions alone = QCoro::waitFor(AdminTemplatesTab::displayStyleFor(row));
        EXPECT_EQ(styles.value(row.id).centerIconBytes, alone.centerIconBytes);
    }
    ASSERT_TRUE(styles.value(QStringLiteral("a")).centerIconBytes);
    EXPECT_EQ(styles.value(QStringLiteral("a")).centerIconBytes, styles.value(QStringLiteral("d")).centerIconBytes);
    EXPECT_NE(styles.value(QStringLiteral("a")).centerIconBytes, styles.value(QStringLiteral("c")).centerIconBytes);
    // A row without a built-in icon has no centre icon bytes.
    EXPECT_FALSE(styles.value(QStringLiteral("b")).centerIconBytes);
}

TEST_F(ConsoleTplTabTest, FailedPublishPutsTheRowBackWhereItIsAfterAReload)
{
    int lists = 0;
    // List calls return a and b first, then c, b, a with a moved from index 0 to 2, then only c.
    // Every publish fails.
    answer([&lists](const std::string& action, const ordered_json&) -> std::optional<Reply> {
        if (action == "list") {
            ++lists;
            // The second load lists the rows in another order.
            if (lists == 1)
                return Reply::json(consoleTplList(
                    ordered_json::array({consoleTplRowJson("a", 0, false), consoleTplRowJson("b", 1, false)})));
            if (lists == 2)
                return Reply::json(consoleTplList(
                    ordered_json::array({consoleTplRowJson("c", 0, true), consoleTplRowJson("b", 1, false),
                                         consoleTplRowJson("a", 2, false)})));
            return Reply::json(consoleTplList(ordered_json::array({consoleTplRowJson("c", 0, true)})));
        }
        if (action == "publish")
            return Reply::json({{"success", false}, {"message", "x"}}).held(QStringLiteral("publish"));
        return std::nullopt;
    });
    AdminTemplatesTab* tab = openTab();
    LUMORA_WAIT_UNTIL(!tab->isLoading() && tab->rows());

    // The switch shows the new state at once.
    QCoro::Task<> toggling = tab->togglePublish(QStringLiteral("a"), true);
    // togglePublish flips the row's flag locally before any answer, so the switch shows the new
    // state at once.
    EXPECT_TRUE(tab->rows()->at(0).published);
    // The two requests are the first list and the held publish.
    ASSERT_TRUE(server.waitForRequests(2));
    QCoro::Task<> reloaded = nextEmission(tab, &AdminTemplatesTab::loaded);
    tab->load();
    waitForTask(std::move(reloaded));
    ASSERT_EQ(idsOf(tab), (QStringList{"c", "b", "a"}));
    // The failure puts the row's old flag back at its new place and touches no other row.
    QCoro::Task<> again = tab->togglePublish(QStringLiteral("a"), true);
    EXPECT_TRUE(tab->rows()->at(2).published);
    // Four requests: list, publish, list, publish. release sends both held failures and reports 2.
    ASSERT_TRUE(server.waitForRequests(4));
    EXPECT_EQ(server.release(QStringLiteral("publish")), 2);
    waitForTask(std::move(toggling));
    waitForTask(std::move(again));
    EXPECT_EQ(idsOf(tab), (QStringList{"c", "b", "a"}));
    // Both failures restore a's old flag at its new index 2. Row c keeps true and b keeps false.
    EXPECT_FALSE(tab->rows()->at(2).published);
    EXPECT_TRUE(tab->rows()->at(0).published);
    EXPECT_FALSE(tab->rows()->at(1).published);

    // A failure for a row no longer listed changes nothing on screen.
    QCoro::Task<> gone = tab->togglePublish(QStringLiteral("b"), true);
    EXPECT_TRUE(tab->rows()->at(1).published);
    QCoro::Task<> third = nextEmission(tab, &AdminTemplatesTab::loaded);
    tab->load();
    waitForTask(std::move(third));
    ASSERT_EQ(idsOf(tab), QStringList{"c"});
    // Six requests: the four earlier ones, this publish and the third list.
    ASSERT_TRUE(server.waitForRequests(6));
    EXPECT_EQ(server.release(QStringLiteral("publish")), 1);
    waitForTask(std::move(gone));
    // The late failure for the missing row b leaves c's list and flag as they were.
    EXPECT_EQ(idsOf(tab), QStringList{"c"});
    EXPECT_TRUE(tab->rows()->at(0).published);
    // Three publish calls in all, one per togglePublish.
    EXPECT_EQ(bodiesOf("publish").size(), 3);
}

TEST_F(ConsoleTplTabTest, PublishFromDeviceNeedsACustomDesignAndSendsOnlyTheDesign)
{
    answer([](const std::string& action, const ordered_json& body) -> std::optional<Reply> {
        if (action == "list")
            return Reply::json(consoleTplList(
                ordered_json::array({consoleTplRowJson("a", 0, true), consoleTplRowJson("b", 1, true)})));
        // Save echoes the sent body with a server id, which becomes the appended row's id.
        if (action == "save") {
            ordered_json saved = body;
            saved["id"] = "new-row";
            return Reply::json({{"success", true}, {"template", saved}});
        }
        return std::nullopt;
    });
    AdminTemplatesTab* tab = openTab();
    LUMORA_WAIT_UNTIL(!tab->isLoading() && tab->rows());
    // The tab hands over its publish action through the constructor callback, so the test waits
    // until that has happened.
    LUMORA_WAIT_UNTIL(static_cast<bool>(publishAction));

    // No custom design on this device: only the notice.
    publishAction();
    // With no saved custom design on the device, the action shows only this toast and sends no
    // save.
    LUMORA_WAIT_EQ(CustomSnackBar::currentToastMessage(), AppLocalizations::translate("adminTplNoCustomSource"));
    EXPECT_TRUE(bodiesOf("save").isEmpty());
    CustomSnackBar::dismissCurrent();

    QRStyleOptions style;
    style.colors.dark = 0xFF0D47A1u;
    // Saves one local custom design, whose preview is 15 bytes that are not a real PNG, so the
    // device has a source to offer.
    ASSERT_TRUE(waitForTask(QRTemplateService::saveTemplate(QStringLiteral("Mine"), QString(), style, false, 0.5, 0.5,
                                                            0.3, QByteArray("\x89PNG-not-really", 15))));
    publishAction();
    QWidget* picker = nullptr;
    LUMORA_WAIT_UNTIL((picker = host->topModal()) && picker->objectName() == QStringLiteral("tplSourcePicker"));
    QList<QAbstractButton*> tiles;
    for (QAbstractButton* b : picker->findChildren<QAbstractButton*>()) {
        if (b->objectName().startsWith(QStringLiteral("tplSource_")))
            tiles << b;
    }
    // One saved design gives exactly one source tile in the picker.
    ASSERT_EQ(tiles.size(), 1);
    tiles.first()->click();
    QWidget* dialog = nullptr;
    LUMORA_WAIT_UNTIL((dialog = host->topModal()) && dialog->objectName() == QStringLiteral("tplPublishDialog"));
    EXPECT_TRUE(dialog->findChild<QWidget*>(QStringLiteral("tplNoPicturesNote")));
    auto* field = dialog->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    // The publish dialog proposes the design's own name.
    EXPECT_EQ(field->text(), QStringLiteral("Mine"));
    // The surrounding spaces check that the name is trimmed before it is sent.
    field->setText(QStringLiteral("  Shared blue  "));
    // rowsChanged is awaited because the saved row is appended to the tab without a reload.
    QCoro::Task<> appended = nextEmission(tab, &AdminTemplatesTab::rowsChanged);
    dialog->findChild<QAbstractButton*>(QStringLiteral("tplPublishSave"))->click();
    waitForTask(std::move(appended));

    const QList<ordered_json> saves = bodiesOf("save");
    ASSERT_EQ(saves.size(), 1);
    const ordered_json& body = saves.first();
    // A new row sends no id, and the server's reply supplies "new-row".
    EXPECT_FALSE(body.contains("id"));
    EXPECT_EQ(body["name"], "Shared blue");
    EXPECT_TRUE(body["builtin_icon"].is_null());
    EXPECT_EQ(body["published"], false);
    // sort_order 2 is one past the listed rows' 0 and 1.
    EXPECT_EQ(body["sort_order"], 2);
    const ordered_json& tpl = body["template"];
    EXPECT_EQ(tpl["type"], "premium");
    EXPECT_EQ(tpl["name"], "Shared blue");
    // The nested template gets a fresh id starting with "ready_". Its picture paths are all null,
    // which matches the no-pictures note shown in the dialog.
    EXPECT_TRUE(QString::fromStdString(tpl["id"].get<std::string>()).startsWith(QStringLiteral("ready_")));
    for (const char* key : {"backgroundImagePath", "previewImagePath", "centerIconPath"})
        EXPECT_TRUE(tpl[key].is_null()) << key;
    EXPECT_EQ(idsOf(tab), (QStringList{"a", "b", "new-row"}));
}

TEST_F(ConsoleTplTabTest, KindDialogOffersThirtyNineKindsAndANoKindTile)
{
    answer([](const std::string&, const ordered_json&) -> std::optional<Reply> {
        return Reply::json(consoleTplList(ordered_json::array()));
    });
    AdminTemplatesTab* tab = openTab();
    LUMORA_WAIT_UNTIL(!tab->isLoading());
    // pickKind returns a task, and keepResult stores its outcome in pending so the test can drive
    // the modal dialog in the meantime.
    auto pending = std::make_shared<Pending<std::optional<AdminTemplatesDialogs::KindChoice>>>();
    keepResult(AdminTemplatesDialogs::pickKind(tab), pending);
    QWidget* dialog = nullptr;
    LUMORA_WAIT_UNTIL((dialog = host->topModal()) && dialog->objectName() == QStringLiteral("tplKindDialog"));
    QStringList kinds;
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
        if (b->objectName().startsWith(QStringLiteral("kindTile_")))
            kinds << b->objectName().mid(9);
    }
    // 39 kinds plus the no-kind tile make 40, with "text" first and the no-kind tile last.
    ASSERT_EQ(kinds.size(), 40);
    EXPECT_EQ(kinds.first(), QStringLiteral("text"));
    EXPECT_EQ(kinds.last(), ReadyTemplateAdmin::kNoKindTile);
    dialog->findChild<QAbstractButton*>(QStringLiteral("tplTransparent"))->click();
    dialog->findChild<QAbstractButton*>(QStringLiteral("kindTile_") + ReadyTemplateAdmin::kNoKindTile)->click();
    LUMORA_WAIT_UNTIL(pending->value.has_value());
    ASSERT_TRUE(pending->value->has_value());
    // The transparent toggle, clicked before the tile, travels in the returned choice. The no-kind
    // tile maps to no kind at all.
    EXPECT_TRUE((*pending->value)->transparent);
    EXPECT_FALSE(ReadyTemplateAdmin::kindOfTile((*pending->value)->tile));
}

// Icon reads the test answers by hand, in any order.
struct ConsoleTplIconGate {
    // One waiting icon request: the built-in value it asked for and the promise the test finishes.
    struct Call {
        QString builtin;
        std::shared_ptr<QPromise<std::optional<QByteArray>>> promise;
    };
    QList<Call> calls;
    // Counts requests whose answer has reached the coroutine. A test can then wait until a late
    // answer has been handed back.
    int delivered = 0;
};

// Icon source used by the detail-page tests. It records the request and suspends until the test
// finishes that promise.
QCoro::Task<std::optional<QByteArray>> consoleTplGatedIcon(std::shared_ptr<ConsoleTplIconGate> gate, ReadyTemplate row)
{
    auto promise = std::make_shared<QPromise<std::optional<QByteArray>>>();
    // start() puts the promise into the running state before its future is awaited.
    promise->start();
    QFuture<std::optional<QByteArray>> future = promise->future();
    // A row without a built-in icon is recorded with an empty string.
    gate->calls.append({row.builtinIcon.value_or(QString()), promise});
    const std::optional<QByteArray> bytes = co_await future;
    ++gate->delivered;
    co_return bytes;
}

TEST_F(ConsoleTplTabTest, OnlyTheNewestOverlappingRecomputeSetsStyleAndBuiltinTogether)
{
    auto gate = std::make_shared<ConsoleTplIconGate>();
    // iconSource is a static hook. It is saved here and put back at the end so later tests get the
    // usual source.
    const AdminTemplateDetailPage::IconSource saved = AdminTemplateDetailPage::iconSource;
    AdminTemplateDetailPage::iconSource = [gate](ReadyTemplate row) { return consoleTplGatedIcon(gate, row); };
    ReadyTemplate row = ReadyTemplate::fromJson(consoleTplRowJson("a", 0, true, QStringLiteral("brand:wifi+logo")));
    auto* page = new AdminTemplateDetailPage(row, "ORG1", "DEV1", "tok", "en");
    nav->pushAndForget(page);
    // The first recompute after the first frame asks for the glyph with logo.
    LUMORA_WAIT_EQ(gate->calls.size(), 1);
    EXPECT_EQ(gate->calls.at(0).builtin, QStringLiteral("brand:wifi+logo"));
    page->setUseTypeIcon(false); // -> app logo
    LUMORA_WAIT_EQ(gate->calls.size(), 2);
    // Turning the type icon off sends a second request, for app_logo, while the first is still
    // waiting.
    EXPECT_EQ(gate->calls.at(1).builtin, QStringLiteral("app_logo"));
    // Without the type icon, the background switch is hidden.
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("tplBgSwitch"))->isVisibleTo(page));

    // The newer answer first, then the older one: the older is dropped.
    QCoro::Task<> first = nextEmission(page, &AdminTemplateDetailPage::recomputed);
    // Request 2 is answered first, so the newest recompute completes and sets both the built-in
    // value and the icon bytes.
    gate->calls.at(1).promise->addResult(QByteArray("logo-png"));
    gate->calls.at(1).promise->finish();
    waitForTask(std::move(first));
    EXPECT_EQ(page->builtinIcon(), QStringLiteral("app_logo"));
    EXPECT_EQ(page->style().centerIconBytes, QByteArray("logo-png"));
    // The logo alone always sits on the plate colour.
    EXPECT_EQ(page->style().centerIconBg, page->iconBgColor());
    // The older answer arrives last and must be dropped.
    gate->calls.at(0).promise->addResult(QByteArray("glyph-png"));
    gate->calls.at(0).promise->finish();
    LUMORA_WAIT_EQ(gate->delivered, 2);
    // processEvents lets anything queued by that answer run before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(page->builtinIcon(), QStringLiteral("app_logo"));
    EXPECT_EQ(page->style().centerIconBytes, QByteArray("logo-png"));

    // Logo off as well: no built-in value and no centre icon.
    QCoro::Task<> cleared = nextEmission(page, &AdminTemplateDetailPage::recomputed);
    // With the logo off as well, the recompute finishes without a new icon request, so the count
    // stays 2.
    page->setUseAppLogo(false);
    waitForTask(std::move(cleared));
    EXPECT_EQ(gate->calls.size(), 2);
    EXPECT_FALSE(page->builtinIcon());
    EXPECT_FALSE(page->style().centerIconBytes);
    // The icon plate colour is cleared along with the icon.
    EXPECT_FALSE(page->style().centerIconBg);
    AdminTemplateDetailPage::iconSource = saved;
}

TEST_F(ConsoleTplTabTest, ReloadDuringADragTakesTheDraggedCopyAway)
{
    answer([](const std::string& action, const ordered_json&) -> std::optional<Reply> {
        if (action != "list")
            return std::nullopt;
        return Reply::json(
            consoleTplList(ordered_json::array({consoleTplRowJson("a", 0, true), consoleTplRowJson("b", 1, true)})));
    });
    AdminTemplatesTab* tab = openTab();
    LUMORA_WAIT_UNTIL(!tab->isLoading() && tab->rows() && tab->cardOf("b"));
    // A drag can leave several ghost widgets, and only a visible one counts.
    const auto ghostShown = [tab] {
        for (QWidget* ghost : tab->findChildren<QWidget*>(QStringLiteral("tplDragGhost")))
            if (ghost->isVisibleTo(tab))
                return true;
        return false;
    };
    // The first card lifted and held over the second.
    QWidget* second = tab->cardOf("b");
    const QPoint over = second->mapToGlobal(second->rect().center());
    // dragMoved takes the dragged card's index and a global point. Holding card 0 over b's centre
    // shows a ghost and sets hoveredTarget to 1.
    tab->dragMoved(0, over);
    ASSERT_TRUE(ghostShown());
    EXPECT_EQ(tab->hoveredTarget(), 1);

    // F5 meanwhile: the cards are rebuilt and nothing is left floating over them.
    QCoro::Task<> reloaded = nextEmission(tab, &AdminTemplatesTab::loaded);
    QTest::keyClick(tab, Qt::Key_F5);
    waitForTask(std::move(reloaded));
    // The reload rebuilds the cards, hides every ghost and resets hoveredTarget to -1.
    EXPECT_FALSE(ghostShown());
    EXPECT_EQ(tab->hoveredTarget(), -1);
    // A later drag gets a copy of its own card again.
    tab->dragMoved(1, tab->cardOf("a")->mapToGlobal(tab->cardOf("a")->rect().center()));
    EXPECT_TRUE(ghostShown());
    EXPECT_EQ(tab->hoveredTarget(), 0);
}

TEST_F(ConsoleTplTabTest, SaveRightAfterASwitchWaitsForTheIconItAskedFor)
{
    // Only save is answered, echoing the body with id "a". The page never sends a list action
    // here.
    answer([](const std::string& action, const ordered_json& body) -> std::optional<Reply> {
        if (action != "save")
            return std::nullopt;
        ordered_json saved = body;
        saved["id"] = "a";
        return Reply::json({{"success", true}, {"template", saved}});
    });
    auto gate = std::make_shared<ConsoleTplIconGate>();
    const AdminTemplateDetailPage::IconSource savedSource = AdminTemplateDetailPage::iconSource;
    AdminTemplateDetailPage::iconSource = [gate](ReadyTemplate row) { return consoleTplGatedIcon(gate, row); };
    auto* page = new AdminTemplateDetailPage(
        ReadyTemplate::fromJson(consoleTplRowJson("a", 0, true, QStringLiteral("brand:wifi+logo"))), "ORG1", "DEV1",
        "tok", "en");
    // push, unlike pushAndForget, returns the page's result. The test waits for it at the end.
    QCoro::Task<QVariant> pushed = nav->push(page);
    LUMORA_WAIT_EQ(gate->calls.size(), 1);
    gate->calls.at(0).promise->addResult(QByteArray("glyph-png"));
    gate->calls.at(0).promise->finish();
    // Once the first answer is in, the built-in value is the glyph with logo.
    LUMORA_WAIT_EQ(page->builtinIcon(), QStringLiteral("brand:wifi+logo"));

    // The type icon off, then Save at once: nothing is sent until the logo is in.
    page->setUseTypeIcon(false);
    LUMORA_WAIT_EQ(gate->calls.size(), 2);
    // save starts while request 2 is still waiting. After processEvents, nothing has been sent and
    // the page reports it is saving.
    QCoro::Task<> saving = page->save(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(bodiesOf("save").isEmpty());
    EXPECT_TRUE(page->isSaving());
    gate->calls.at(1).promise->addResult(QByteArray("logo-png"));
    gate->calls.at(1).promise->finish();
    waitForTask(std::move(saving));
    const QList<ordered_json> saves = bodiesOf("save");
    ASSERT_EQ(saves.size(), 1);
    // The sent body and the popped result both carry app_logo, the value asked for last, not the
    // glyph that was loaded.
    EXPECT_EQ(saves.first()["builtin_icon"], "app_logo");
    const QVariant result = waitForTask(std::move(pushed));
    ASSERT_TRUE(result.canConvert<ReadyTemplate>());
    EXPECT_EQ(result.value<ReadyTemplate>().builtinIcon, QStringLiteral("app_logo"));
    AdminTemplateDetailPage::iconSource = savedSource;
}

TEST_F(ConsoleTplTabTest, DetailPageTakesTheThemeOfItsWindowAndFollowsIt)
{
    // The visible save button (a restyle replaces the buttons) carries the theme's primary colour.
    const auto saveCss = [](AdminTemplateDetailPage* page) {
        for (QWidget* w : page->findChildren<QWidget*>(QStringLiteral("tplSave")))
            if (w->isVisibleTo(page))
                return w->styleSheet();
        return QString();
    };
    // The window turns dark before the page exists, so the page must take the theme when it is
    // pushed.
    setDark(true);
    const ThemeData dark = ScreenContext::theme(window.get());
    // Built outside any window, as the templates section builds it before pushing it.
    auto* page = new AdminTemplateDetailPage(ReadyTemplate::fromJson(consoleTplRowJson("a", 0, true)), "ORG1", "DEV1",
                                             "tok", "en");
    nav->pushAndForget(page);
    LUMORA_WAIT_UNTIL(page->isVisible());
    EXPECT_EQ(page->palette().color(QPalette::Window), dark.scaffoldBackground);
    EXPECT_TRUE(saveCss(page).contains(ControlStyle::cssColor(dark.colorScheme.primary)))
        << saveCss(page).toStdString();

    setDark(false);
    const ThemeData light = ScreenContext::theme(window.get());
    // The two themes must differ, or following the switch could not be observed.
    ASSERT_NE(light.scaffoldBackground, dark.scaffoldBackground);
    // The restyle may come after the theme switch, so the test waits for the palette instead of
    // checking at once.
    LUMORA_WAIT_EQ(page->palette().color(QPalette::Window), light.scaffoldBackground);
    EXPECT_TRUE(saveCss(page).contains(ControlStyle::cssColor(light.colorScheme.primary)))
        << saveCss(page).toStdString();
}

} // namespace

} // namespace lumora_test_gui_console_consoletpl_tab_test
