// The console's templates section in the program's main window on a real X
// server, the backend server in-process: the operators sign in, open the
// console from dashboard card 8 and its templates section, make a random Wi-Fi
// design from the dice button, save it, publish it from its card's switch,
// move a card by a held press and a drag, and rename a row on the detail page,
// in place and as a copy. Every installation's read of the published list
// (plain HTTP) follows each step.
#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/my_app.h"
#include "core/app_localizations.h"
#include "core/next_emission.h"
#include "providers/smart_account_provider.h"
#include "screens/console/admin_template_detail_page.h"
#include "screens/console/admin_templates_tab.h"
#include "screens/console/console_grid.h"
#include "screens/console/developer_screen.h"
#include "screens/main_menu/main_menu_card.h"
#include "screens/main_menu/main_menu_screen.h"
#include "screens/org/dashboard_card.h"
#include "screens/org/dashboard_grid.h"
#include "screens/org/smart_account_dashboard_screen.h"
#include "screens/org/smart_account_screen.h"
#include "services/backend/smart_account_service.h"
#include "services/templates/ready_templates_service.h"
#include "services/templates/template_randomizer.h"
#include "support/org_window_fixture.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"
#include "ui/overlay_host.h"
#include "widgets/common/smart_text_field.h"
#include "widgets/common/unified_qr_text_field.h"
#include "widgets/settings/animated_settings_card.h"
#include "widgets/settings/colored_background_option.h"

namespace lumora_test_x11_console_consoletpl_templates_x11_test {

namespace {

const QString kTplWindowPassword = QStringLiteral("console-pass-1");

class ConsoleTplWindowX11 : public OrgWindowTest {
protected:
    void SetUp() override
    {
        OrgWindowTest::SetUp();
        if (IsSkipped())
            return;
        ReadyTemplatesService::resetForTesting();
        TemplateRandomizer::seed(23);
        // The operators are registered from the window's own device, so the session is this installation's.
        windowDevice = waitForTask(SmartAccountService::getDeviceCode());
        const RegisteredOrg ops =
            registerOrg(windowDevice, QStringLiteral("Ops"), QStringLiteral("Ops"), kTplWindowPassword);
        opsCode = ops.code;
        opsToken = ops.token;
        ASSERT_FALSE(opsCode.isEmpty());
        ASSERT_EQ(makeDeveloper(opsCode), 0);
    }
    void TearDown() override
    {
        OrgWindowTest::TearDown();
        ReadyTemplatesService::resetForTesting();
    }

    // Main menu → owner sign-in → dashboard → card 8 → the hub → templates.
    AdminTemplatesTab* openTemplates()
    {
        SmartAccountDashboardScreen* dashboard = signInOwner(opsCode, kTplWindowPassword);
        if (!dashboard)
            return nullptr;
        console = openDashboardCard<DeveloperScreen>(dashboard, "developerCard");
        if (!console)
            return nullptr;
        QWidget* section = nullptr;
        if (!QTest::qWaitFor(
                [&] { return (section = console->findChild<QWidget*>(QStringLiteral("consoleSection_templates"))); },
                kEventWaitMs))
            return nullptr;
        QTest::mouseClick(section, Qt::LeftButton);
        AdminTemplatesTab* tab = nullptr;
        // The first load over: rows are there and no load runs.
        (void)QTest::qWaitFor(
            [&] { return (tab = console->findChild<AdminTemplatesTab*>()) && tab->rows() && !tab->isLoading(); },
            kEventWaitMs);
        return tab;
    }

    // The published list as any installation reads it.
    Json published(const char* select = "*")
    {
        return get(QStringLiteral("/rest/v1/ready_templates?published=eq.true&order=sort_order.asc,created_at.asc"
                                  "&select=")
                   + QString::fromLatin1(select))
            .json();
    }
    QStringList publishedIds()
    {
        QStringList ids;
        for (const Json& row : published("id"))
            ids << QString::fromStdString(row["id"].get<std::string>());
        return ids;
    }
    static QStringList rowIds(const AdminTemplatesTab* tab)
    {
        QStringList ids;
        if (tab->rows())
            for (const ReadyTemplate& row : *tab->rows())
                ids << row.id;
        return ids;
    }

    QString windowDevice;
    QString opsCode;
    std::optional<QString> opsToken;
    DeveloperScreen* console = nullptr;
};

TEST_P(ConsoleTplWindowX11, OperatorMakesPublishesMovesAndEditsReadyTemplates)
{
    showApp();
    AdminTemplatesTab* tab = openTemplates();
    ASSERT_TRUE(tab);
    ASSERT_TRUE(tab->rows());
    EXPECT_TRUE(tab->rows()->isEmpty());
    // The hub's bar offers publishing one of this device's designs in this section.
    LUMORA_WAIT_UNTIL(child<QWidget>(console, "devPublishButton")
                      && child<QWidget>(console, "devPublishButton")->isVisible());

    // The dice button → the kind dialog → "wifi": a verified random design in its preview, saved.
    QTest::mouseClick(child<QWidget>(tab, "tplRandomize"), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(overlay("tplKindDialog"));
    QTest::mouseClick(child<QWidget>(overlay("tplKindDialog"), "kindTile_wifi"), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(overlay("tplRandomPreview"));
    QTest::mouseClick(child<QWidget>(overlay("tplRandomPreview"), "tplRandomSave"), Qt::LeftButton);
    LUMORA_WAIT_EQ(tab->rows()->size(), qsizetype(1));
    const ReadyTemplate random = tab->rows()->first();
    EXPECT_FALSE(random.published);
    EXPECT_EQ(random.builtinIcon, QStringLiteral("brand:wifi"));
    LUMORA_WAIT_UNTIL(tab->cardOf(random.id));
    EXPECT_TRUE(qobject_cast<QGraphicsOpacityEffect*>(tab->cardOf(random.id)->graphicsEffect()));
    EXPECT_TRUE(publishedIds().isEmpty());

    // Its card's switch publishes it: the read lists it with its glyph and without pictures.
    QTest::mouseClick(child<ToggleSwitch>(tab->cardOf(random.id), "tplPublish"), Qt::LeftButton);
    LUMORA_WAIT_EQ(publishedIds(), QStringList{random.id});
    const Json rows = published();
    ASSERT_EQ(rows.size(), 1u) << rows.dump();
    EXPECT_EQ(rows[0]["builtin_icon"], "brand:wifi");
    for (const char* key : {"backgroundImagePath", "previewImagePath", "centerIconPath"})
        EXPECT_TRUE(rows[0]["template"][key].is_null()) << key;
    LUMORA_WAIT_UNTIL(tab->cardOf(random.id) && !tab->cardOf(random.id)->graphicsEffect());

    // Two more published rows, shown after the refresh button.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(
            waitForTask(ReadyTemplatesService::adminSave(std::nullopt, windowDevice, QStringLiteral("Extra %1").arg(i),
                                                         opsCode, true, opsToken, i + 1, random.design.toJson())));
    }
    QCoro::Task<> reloaded = nextEmission(tab, &AdminTemplatesTab::loaded);
    QTest::mouseClick(child<QWidget>(tab, "tplRefresh"), Qt::LeftButton);
    waitForTask(std::move(reloaded));
    const QStringList before = rowIds(tab);
    ASSERT_EQ(before.size(), 3);
    ASSERT_EQ(publishedIds(), before);

    // A press held on the last card lifts it: faded in place, a copy under the pointer.
    QWidget* dragged = tab->cardOf(before[2]);
    ASSERT_TRUE(dragged);
    const QPoint grabAt = dragged->rect().center();
    QTest::mousePress(dragged, Qt::LeftButton, {}, grabAt);
    LUMORA_WAIT_UNTIL(tab->findChild<QLabel*>(QStringLiteral("tplDragGhost")));
    auto* faded = qobject_cast<QGraphicsOpacityEffect*>(dragged->graphicsEffect());
    ASSERT_TRUE(faded);
    EXPECT_DOUBLE_EQ(faded->opacity(), 0.25);
    // Over its own cell nothing is offered; over the first cell that cell is.
    QTest::mouseMove(dragged, grabAt + QPoint(4, 4));
    EXPECT_EQ(tab->hoveredTarget(), -1);
    QWidget* first = tab->cardOf(before[0]);
    const QPoint overFirst = dragged->mapFromGlobal(first->mapToGlobal(first->rect().center()));
    QTest::mouseMove(dragged, overFirst);
    EXPECT_EQ(tab->hoveredTarget(), 0);
    QCoro::Task<> persisted = nextEmission(tab, &AdminTemplatesTab::orderPersisted);
    QTest::mouseRelease(dragged, Qt::LeftButton, {}, overFirst);
    waitForTask(std::move(persisted));
    const QStringList moved{before[2], before[0], before[1]};
    EXPECT_EQ(rowIds(tab), moved);
    EXPECT_EQ(publishedIds(), moved);
    EXPECT_FALSE(tab->findChild<QLabel*>(QStringLiteral("tplDragGhost")));

    // A click on the first card opens the detail page; a new name saved in place replaces its row.
    const ReadyTemplate original = tab->rows()->first();
    QTest::mouseClick(tab->cardOf(original.id), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(qobject_cast<AdminTemplateDetailPage*>(top()));
    auto* page = qobject_cast<AdminTemplateDetailPage*>(top());
    auto* nameCard = child<AnimatedSettingsCard>(page, "tplNameCard");
    ASSERT_TRUE(nameCard);
    QTest::mouseClick(nameCard, Qt::LeftButton, {}, nameCard->headerRect().center());
    LUMORA_WAIT_UNTIL(nameCard->isExpanded());
    QLineEdit* nameEdit = child<UnifiedQRTextField>(page, "tplDetailName")->lineEdit();
    LUMORA_WAIT_UNTIL(nameEdit->isVisible());
    nameEdit->selectAll();
    QTest::keyClicks(nameEdit, QStringLiteral("Renamed"));
    QCoro::Task<> replaced = nextEmission(tab, &AdminTemplatesTab::rowsChanged);
    QTest::mouseClick(child<QWidget>(page, "tplSave"), Qt::LeftButton);
    waitForTask(std::move(replaced));
    EXPECT_EQ(top(), console);
    EXPECT_EQ(rowIds(tab), moved);
    EXPECT_EQ(tab->rows()->first().name, QStringLiteral("Renamed"));
    Json after = published();
    ASSERT_EQ(after.size(), 3u) << after.dump();
    EXPECT_EQ(after[0]["id"], original.id.toStdString());
    EXPECT_EQ(after[0]["name"], "Renamed");
    EXPECT_EQ(after[0]["template"]["name"], "Renamed");
    EXPECT_EQ(after[0]["template"]["id"], original.design.id.toStdString());

    // Save as copy: a new unpublished row appended with a template id of its own; the original stays.
    QTest::mouseClick(tab->cardOf(original.id), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(qobject_cast<AdminTemplateDetailPage*>(top()));
    page = qobject_cast<AdminTemplateDetailPage*>(top());
    QCoro::Task<> appended = nextEmission(tab, &AdminTemplatesTab::rowsChanged);
    QTest::mouseClick(child<QWidget>(page, "tplSaveCopy"), Qt::LeftButton);
    waitForTask(std::move(appended));
    ASSERT_EQ(tab->rows()->size(), 4);
    EXPECT_EQ(rowIds(tab).mid(0, 3), moved);
    const ReadyTemplate copy = tab->rows()->last();
    EXPECT_FALSE(moved.contains(copy.id));
    EXPECT_FALSE(copy.published);
    EXPECT_EQ(copy.name, QStringLiteral("Renamed"));
    EXPECT_NE(copy.design.id, original.design.id);
    EXPECT_EQ(published(), after);
}

INSTANTIATE_TEST_SUITE_P(Drivers, ConsoleTplWindowX11, ::testing::Values(DbKind::Sqlite), dbKindName);

} // namespace

} // namespace lumora_test_x11_console_consoletpl_templates_x11_test
