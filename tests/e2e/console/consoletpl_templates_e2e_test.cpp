// The console's templates section against the local backend server over real
// HTTP, as the owner of a developer organisation: a random design saved,
// published, unpublished and published again as the published list (read by
// plain HTTP) shows; a move written back; the detail page's save and copy.
#include <QAbstractButton>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "console_fixture.h"
#include "core/next_emission.h"
#include "e2e/program_backend_test.h"
#include "providers/theme_provider.h"
#include "screens/console/admin_template_detail_page.h"
#include "screens/console/admin_templates_tab.h"
#include "services/templates/ready_templates_service.h"
#include "services/templates/template_randomizer.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"

namespace {

class ConsoleTplE2E : public ConsoleTest {
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_program = std::make_unique<ProgramBackendSettings>(m_server->publicUrl(), kAnonKey);
        ReadyTemplatesService::resetForTesting();
        TemplateRandomizer::seed(11);
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        nav = new Navigator(window.get());
        column->addWidget(nav);
        host = new OverlayHost(window.get());
        auto* theme = new ThemeProvider(window.get());
        new AppContext(window.get(), theme, nullptr, nullptr, nullptr, nav, host);
        nav->setHome(new QLabel(QStringLiteral("home")));
        window->resize(1000, 760);
        window->show();
    }
    void TearDown() override
    {
        if (host)
            host->closeAll();
        window.reset();
        m_program.reset();
        ReadyTemplatesService::resetForTesting();
        ConsoleTest::TearDown();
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

    std::unique_ptr<ProgramBackendSettings> m_program;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    OverlayHost* host = nullptr;
};

TEST_P(ConsoleTplE2E, RandomDesignPublishedMovedAndEdited)
{
    auto* tab = new AdminTemplatesTab(devOrg.code, devOrg.device, devOrg.token, {});
    nav->pushAndForget(tab);
    LUMORA_WAIT_UNTIL(!tab->isLoading());
    ASSERT_TRUE(tab->rows());
    EXPECT_TRUE(tab->rows()->isEmpty());

    // A random wifi design, saved from its preview: an unpublished card.
    QCoro::Task<> shown = nextEmission(tab, &AdminTemplatesTab::randomPreviewShown);
    QCoro::Task<> randomizing = tab->randomize(QStringLiteral("wifi"), false);
    waitForTask(std::move(shown));
    QWidget* preview = host->topModal();
    ASSERT_TRUE(preview && preview->objectName() == QStringLiteral("tplRandomPreview"));
    preview->findChild<QAbstractButton*>(QStringLiteral("tplRandomSave"))->click();
    waitForTask(std::move(randomizing));
    ASSERT_EQ(tab->rows()->size(), 1);
    const ReadyTemplate random = tab->rows()->first();
    EXPECT_FALSE(random.published);
    EXPECT_TRUE(publishedIds().isEmpty());

    // Published: every installation's read lists it with its glyph and without pictures.
    waitForTask(tab->togglePublish(random.id, true));
    Json rows = published();
    ASSERT_EQ(rows.size(), 1u) << rows.dump();
    EXPECT_EQ(rows[0]["builtin_icon"], "brand:wifi");
    for (const char* key : {"backgroundImagePath", "previewImagePath", "centerIconPath"})
        EXPECT_TRUE(rows[0]["template"][key].is_null()) << key;
    waitForTask(tab->togglePublish(random.id, false));
    EXPECT_TRUE(publishedIds().isEmpty());
    waitForTask(tab->togglePublish(random.id, true));
    EXPECT_EQ(publishedIds(), QStringList{random.id});

    // Two more published rows; moving the last to the front writes the moved rows only.
    for (int i = 0; i < 2; ++i) {
        QRTemplate t = random.design;
        const std::optional<ReadyTemplate> extra =
            waitForTask(ReadyTemplatesService::adminSave(std::nullopt, devOrg.device, QStringLiteral("Extra %1").arg(i),
                                                         devOrg.code, true, devOrg.token, i + 1, t.toJson()));
        ASSERT_TRUE(extra);
    }
    waitForTask(tab->load());
    ASSERT_EQ(tab->rows()->size(), 3);
    const QStringList before = publishedIds();
    const Json stampsBefore = published("id,updated_at");
    waitForTask(tab->reorder(2, 0));
    const QStringList after = publishedIds();
    EXPECT_EQ(after, (QStringList{before[2], before[0], before[1]}));
    const Json stampsAfter = published("id,updated_at");
    // Every row moved here (each index changed), so each was written once.
    for (const Json& row : stampsAfter) {
        for (const Json& old : stampsBefore) {
            if (old["id"] == row["id"]) {
                EXPECT_NE(old["updated_at"], row["updated_at"]) << row.dump();
            }
        }
    }

    // The detail page: a new name saved in place, then a copy.
    const ReadyTemplate first = tab->rows()->first();
    auto* page = new AdminTemplateDetailPage(first, devOrg.code, devOrg.device, devOrg.token, QStringLiteral("en"));
    QCoro::Task<QVariant> pushed = nav->push(page);
    LUMORA_WAIT_UNTIL(page->isVisible());
    page->setName(QStringLiteral("Renamed"));
    waitForTask(page->save(false));
    const QVariant saved = waitForTask(std::move(pushed));
    ASSERT_TRUE(saved.canConvert<ReadyTemplate>());
    EXPECT_EQ(saved.value<ReadyTemplate>().id, first.id);
    rows = published();
    EXPECT_EQ(rows[0]["name"], "Renamed");
    EXPECT_EQ(rows[0]["template"]["name"], "Renamed");

    auto* copyPage =
        new AdminTemplateDetailPage(saved.value<ReadyTemplate>(), devOrg.code, devOrg.device, devOrg.token, "en");
    QCoro::Task<QVariant> copyPushed = nav->push(copyPage);
    LUMORA_WAIT_UNTIL(copyPage->isVisible());
    waitForTask(copyPage->save(true));
    const QVariant copy = waitForTask(std::move(copyPushed));
    ASSERT_TRUE(copy.canConvert<ReadyTemplate>());
    EXPECT_NE(copy.value<ReadyTemplate>().id, first.id);
    EXPECT_FALSE(copy.value<ReadyTemplate>().published);
    EXPECT_NE(copy.value<ReadyTemplate>().design.id, saved.value<ReadyTemplate>().design.id);
    EXPECT_EQ(publishedIds().size(), 3);
}

INSTANTIATE_TEST_SUITE_P(Drivers, ConsoleTplE2E, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);

} // namespace
