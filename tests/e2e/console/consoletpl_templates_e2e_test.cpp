// The console's templates section against the local backend server over real
// HTTP, as the owner of a developer organisation: a random design saved,
// published, unpublished and published again as the published list (read by
// plain HTTP) shows; a move written back; the detail page's save and copy. A
// device design with a background picture published from the console, and
// what this installation's template step still gives for it. A second
// installation reading the published rows.
#include <QAbstractButton>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "console_fixture.h"
#include "core/app_localizations.h"
#include "core/file_storage.h"
#include "core/next_emission.h"
#include "e2e/program_backend_test.h"
#include "providers/theme_provider.h"
#include "screens/console/admin_template_detail_page.h"
#include "screens/console/admin_templates_tab.h"
#include "screens/templates/qr_template_selection_screen.h"
#include "services/stores/qr_template_service.h"
#include "services/templates/ready_templates_service.h"
#include "services/templates/template_randomizer.h"
#include "support/org_peer_process.h"
#include "support/png_bytes.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"

namespace lumora_test_e2e_console_consoletpl_templates_e2e_test {

namespace {

// Fixture for the console template tests. Its window hosts a Navigator, an OverlayHost and an
// AppContext that links them with a theme. Pages are pushed onto the navigator, and modals are
// read back from the host.
class ConsoleTplE2E : public ConsoleTest {
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_program = std::make_unique<ProgramBackendSettings>(m_server->publicUrl(), kAnonKey);
        // The cached ready-template list is cleared so each test reads the backend afresh.
        ReadyTemplatesService::resetForTesting();
        // A fixed seed makes the random designs the same on every run.
        TemplateRandomizer::seed(11);
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        nav = new Navigator(window.get());
        column->addWidget(nav);
        host = new OverlayHost(window.get());
        auto* theme = new ThemeProvider(window.get());
        // The AppContext is parented to the window, so it is destroyed with it and does not need a
        // pointer.
        new AppContext(window.get(), theme, nullptr, nullptr, nullptr, nav, host);
        nav->setHome(new QLabel(QStringLiteral("home")));
        window->resize(1000, 760);
        window->show();
    }
    void TearDown() override
    {
        // Any modal still open is closed before the window and its children are destroyed.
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
        // The query returns only published rows, ordered by sort_order and then creation time;
        // `select` picks the columns, for example "id,updated_at".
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
    // A fresh database has no template rows.
    EXPECT_TRUE(tab->rows()->isEmpty());

    // A random wifi design, saved from its preview: an unpublished card.
    QCoro::Task<> shown = nextEmission(tab, &AdminTemplatesTab::randomPreviewShown);
    // The emission task was created before randomize starts, so the preview signal cannot fire
    // unheard; randomize stays pending until the preview's Save is pressed.
    QCoro::Task<> randomizing = tab->randomize(QStringLiteral("wifi"), false);
    waitForTask(std::move(shown));
    QWidget* preview = host->topModal();
    ASSERT_TRUE(preview && preview->objectName() == QStringLiteral("tplRandomPreview"));
    preview->findChild<QAbstractButton*>(QStringLiteral("tplRandomSave"))->click();
    waitForTask(std::move(randomizing));
    ASSERT_EQ(tab->rows()->size(), 1);
    const ReadyTemplate random = tab->rows()->first();
    EXPECT_FALSE(random.published);
    // Saving from the preview leaves the row unpublished, so the published list stays empty.
    EXPECT_TRUE(publishedIds().isEmpty());

    // Published: every installation's read lists it with its glyph and without pictures.
    waitForTask(tab->togglePublish(random.id, true));
    Json rows = published();
    ASSERT_EQ(rows.size(), 1u) << rows.dump();
    // The published row carries the wifi glyph as `builtin_icon`.
    EXPECT_EQ(rows[0]["builtin_icon"], "brand:wifi");
    // Published template JSON has all three picture paths set to null.
    for (const char* key : {"backgroundImagePath", "previewImagePath", "centerIconPath"})
        EXPECT_TRUE(rows[0]["template"][key].is_null()) << key;
    waitForTask(tab->togglePublish(random.id, false));
    EXPECT_TRUE(publishedIds().isEmpty());
    waitForTask(tab->togglePublish(random.id, true));
    // A row can be unpublished and published again; it is then the only id listed.
    EXPECT_EQ(publishedIds(), QStringList{random.id});

    // Two more published rows; moving the last to the front writes the moved rows only.
    for (int i = 0; i < 2; ++i) {
        QRTemplate t = random.design;
        const std::optional<ReadyTemplate> extra =
            waitForTask(ReadyTemplatesService::adminSave(std::nullopt, devOrg.device, QStringLiteral("Extra %1").arg(i),
                                                         devOrg.code, true, devOrg.token, i + 1, t.toJson()));
        ASSERT_TRUE(extra);
    }
    // The rows were added behind the tab's back, so it reloads before reordering.
    waitForTask(tab->load());
    ASSERT_EQ(tab->rows()->size(), 3);
    const QStringList before = publishedIds();
    const Json stampsBefore = published("id,updated_at");
    // Moving index 2 to index 0 turns [a, b, c] into [c, a, b].
    waitForTask(tab->reorder(2, 0));
    const QStringList after = publishedIds();
    EXPECT_EQ(after, (QStringList{before[2], before[0], before[1]}));
    const Json stampsAfter = published("id,updated_at");
    // Every row moved here (each index changed), so each was written once.
    for (const Json& row : stampsAfter) {
        // Every row's position changed, so every updated_at must differ from before.
        for (const Json& old : stampsBefore) {
            if (old["id"] == row["id"]) {
                EXPECT_NE(old["updated_at"], row["updated_at"]) << row.dump();
            }
        }
    }

    // The detail page: a new name saved in place, then a copy.
    const ReadyTemplate first = tab->rows()->first();
    auto* page = new AdminTemplateDetailPage(first, devOrg.code, devOrg.device, devOrg.token, QStringLiteral("en"));
    // The push task completes with the page's result when the page leaves the navigator.
    QCoro::Task<QVariant> pushed = nav->push(page);
    LUMORA_WAIT_UNTIL(page->isVisible());
    page->setName(QStringLiteral("Renamed"));
    // save(false) saves in place and keeps the row id.
    waitForTask(page->save(false));
    const QVariant saved = waitForTask(std::move(pushed));
    ASSERT_TRUE(saved.canConvert<ReadyTemplate>());
    EXPECT_EQ(saved.value<ReadyTemplate>().id, first.id);
    rows = published();
    EXPECT_EQ(rows[0]["name"], "Renamed");
    // The new name is written to both the row and its embedded template JSON.
    EXPECT_EQ(rows[0]["template"]["name"], "Renamed");

    auto* copyPage =
        new AdminTemplateDetailPage(saved.value<ReadyTemplate>(), devOrg.code, devOrg.device, devOrg.token, "en");
    QCoro::Task<QVariant> copyPushed = nav->push(copyPage);
    LUMORA_WAIT_UNTIL(copyPage->isVisible());
    // save(true) makes a copy: a new row id and a new design id, unpublished, so the published
    // count stays at 3.
    waitForTask(copyPage->save(true));
    const QVariant copy = waitForTask(std::move(copyPushed));
    ASSERT_TRUE(copy.canConvert<ReadyTemplate>());
    EXPECT_NE(copy.value<ReadyTemplate>().id, first.id);
    EXPECT_FALSE(copy.value<ReadyTemplate>().published);
    EXPECT_NE(copy.value<ReadyTemplate>().design.id, saved.value<ReadyTemplate>().design.id);
    EXPECT_EQ(publishedIds().size(), 3);
}

TEST_P(ConsoleTplE2E, DeviceDesignWithAPicturePublishedLeavesTheTemplateStepAlone)
{
    // The English table is selected so the texts compared below are the translated strings.
    AppLocalizations::selectTable(QStringLiteral("en"));
    // A design of this device, drawn on a background picture.
    const QByteArray pictureBytes = solidPng(QSize(64, 48), QColor(0x3E, 0x27, 0x23), QImage::Format_RGB32);
    ASSERT_FALSE(pictureBytes.isEmpty());
    QRStyleOptions style;
    style.colors.dark = 0xFF1B5E20u;
    // The picture bytes become the design's background; the 0.4 argument reappears below as qrY.
    ASSERT_TRUE(waitForTask(QRTemplateService::saveTemplate(QStringLiteral("Poster"), QString(), style, false, 0.5, 0.4,
                                                            0.3, pictureBytes)));
    const QList<QRTemplate> stored = waitForTask(QRTemplateService::getTemplatesByType(QRTemplateType::custom));
    ASSERT_EQ(stored.size(), 1);
    const QRTemplate source = stored.first();
    // The stored design must hold a background picture path for this test to mean anything.
    ASSERT_TRUE(source.backgroundImagePath);

    // Published from the hub's action: source picker, then the name dialog with its note.
    std::function<void()> publishAction;
    auto* tab = new AdminTemplatesTab(devOrg.code, devOrg.device, devOrg.token,
                                      [&publishAction](std::function<void()> action) { publishAction = action; });
    nav->pushAndForget(tab);
    // The test waits for both the load and the action to be registered before calling it.
    LUMORA_WAIT_UNTIL(!tab->isLoading() && publishAction);
    publishAction();
    QWidget* picker = nullptr;
    LUMORA_WAIT_UNTIL((picker = host->topModal()) && picker->objectName() == QStringLiteral("tplSourcePicker"));
    // Each source tile is named "tplSource_" followed by the design id.
    auto* tile = picker->findChild<QAbstractButton*>(QStringLiteral("tplSource_") + source.id);
    ASSERT_TRUE(tile);
    tile->click();
    QWidget* naming = nullptr;
    LUMORA_WAIT_UNTIL((naming = host->topModal()) && naming->objectName() == QStringLiteral("tplPublishDialog"));
    auto* note = naming->findChild<QLabel*>(QStringLiteral("tplNoPicturesNote"));
    ASSERT_TRUE(note);
    // The dialog shows the note that pictures are not published.
    EXPECT_EQ(note->text(), AppLocalizations::translate("adminTplNoPicturesNote"));
    // The test listens for rowsChanged before clicking, so the emission is not missed.
    QCoro::Task<> appended = nextEmission(tab, &AdminTemplatesTab::rowsChanged);
    naming->findChild<QAbstractButton*>(QStringLiteral("tplPublishSave"))->click();
    waitForTask(std::move(appended));
    ASSERT_EQ(tab->rows()->size(), 1);
    const ReadyTemplate row = tab->rows()->first();
    waitForTask(tab->togglePublish(row.id, true));

    // Every installation's read: the design alone, under a template id of its own.
    const Json rows = published();
    ASSERT_EQ(rows.size(), 1u) << rows.dump();
    EXPECT_EQ(rows[0]["id"], row.id.toStdString());
    EXPECT_EQ(rows[0]["name"], "Poster");
    const QString publishedId = QString::fromStdString(rows[0]["template"]["id"].get<std::string>());
    // The published design has its own id with a "ready_" prefix, not the source's id.
    EXPECT_NE(publishedId, source.id);
    EXPECT_TRUE(publishedId.startsWith(QStringLiteral("ready_"))) << publishedId.toStdString();
    for (const char* key : {"backgroundImagePath", "previewImagePath", "centerIconPath"})
        EXPECT_TRUE(rows[0]["template"][key].is_null()) << key;
    // Only the style options carry over, compared after a JSON round trip.
    EXPECT_EQ(QRTemplate::fromJson(ordered_json::parse(rows[0]["template"].dump())).styleOptions, source.styleOptions);

    // The template step, once it has read the published row, still gives the stored design with its picture.
    std::optional<QRTemplate> chosen;
    QRTemplateSelectionScreen::Options options;
    options.onTemplateSelected = [&chosen](QRTemplate t) { chosen = std::move(t); };
    auto* step = new QRTemplateSelectionScreen(options);
    nav->pushAndForget(step);
    // The step is ready once it has loaded and read the single published row.
    LUMORA_WAIT_UNTIL(!step->isLoading() && step->readyRows().size() == 1);
    // The step's ready row holds the published design id.
    EXPECT_EQ(step->readyRows().first().design.id, publishedId);
    ASSERT_EQ(step->templates().size(), 1);
    step->onCardTap(0);
    LUMORA_WAIT_UNTIL(step->selected().has_value());
    // Tapping card 0 and then confirming fires onTemplateSelected.
    step->confirmSelection();
    ASSERT_TRUE(chosen);
    // The chosen design is the stored source with its picture, not the published copy.
    EXPECT_EQ(chosen->id, source.id);
    EXPECT_EQ(chosen->type, QRTemplateType::custom);
    EXPECT_EQ(chosen->styleOptions, source.styleOptions);
    EXPECT_DOUBLE_EQ(chosen->qrY, 0.4);
    ASSERT_EQ(chosen->backgroundImagePath, source.backgroundImagePath);
    // The picture path resolves to the same bytes that were saved.
    EXPECT_EQ(FileStorage::readBlob(*chosen->backgroundImagePath), pictureBytes);

    // Its ready-made tab is still the notice, not a list of the published row.
    step->setCurrentTab(1);
    QWidget* notice = step->findChild<QWidget*>(QStringLiteral("readyNotice"));
    ASSERT_TRUE(notice);
    // The ready-made tab shows a notice instead of the published row.
    LUMORA_WAIT_UNTIL(notice->isVisible());
    EXPECT_EQ(step->findChild<QLabel*>(QStringLiteral("readyTitle"))->text(),
              AppLocalizations::translate("readyTemplatesPhoneOnly"));
}

// A second installation started after rows are published prints what it made of
// each published row, in the published order; it exits by itself.
QStringList consoleTplReadyPeer(const QString& baseUrl, const QString& key)
{
    // Runs the peer program in "ready" mode and returns the lines it printed.
    return OrgPeerProcess::runMode(QStringLiteral("ready"), baseUrl, key);
}

TEST_P(ConsoleTplE2E, SecondInstallationMakesEveryPublishedRowInOrder)
{
    struct Case {
        const char* templateId;
        std::optional<QString> builtin;
        bool published;
        int sortOrder;
    };
    // The published rows sorted by sort_order give glyph (0), logo (1) and plain (2); tpl_hidden
    // is unpublished and must not appear.
    const QList<Case> cases{
        {"tpl_glyph", QStringLiteral("brand:wifi"), true, 0},
        {"tpl_plain", std::nullopt, true, 2},
        {"tpl_hidden", QStringLiteral("brand:wifi"), false, 1},
        {"tpl_logo", QStringLiteral("brand:wifi+logo"), true, 1},
    };
    // Maps each template id to the id of the row that adminSave returned.
    QHash<QString, QString> rowOf;
    for (const Case& c : cases) {
        QRTemplate design;
        design.id = QString::fromLatin1(c.templateId);
        design.name = design.id;
        // Every case is saved as a premium design stamped with the current time.
        design.type = QRTemplateType::premium;
        design.createdAt = QDateTime::currentDateTime();
        const std::optional<ReadyTemplate> saved =
            waitForTask(ReadyTemplatesService::adminSave(c.builtin, devOrg.device, design.name, devOrg.code,
                                                         c.published, devOrg.token, c.sortOrder, design.toJson()));
        ASSERT_TRUE(saved);
        rowOf.insert(design.id, saved->id);
    }

    const QStringList lines = consoleTplReadyPeer(m_server->publicUrl(), QString::fromLatin1(kAnonKey));
    const QString glyph = ReadyTemplatesService::badgeFileName(QStringLiteral("wifi"), false);
    const QString glyphWithLogo = ReadyTemplatesService::badgeFileName(QStringLiteral("wifi"), true);
    // A row without a builtin prints "-" instead of a badge file, and only the logo badge prints
    // locked=1; the list ends with "done".
    const QStringList expected{
        QStringLiteral("ready %1 tpl_glyph %2 locked=0").arg(rowOf["tpl_glyph"], glyph),
        QStringLiteral("ready %1 tpl_logo %2 locked=1").arg(rowOf["tpl_logo"], glyphWithLogo),
        QStringLiteral("ready %1 tpl_plain - locked=0").arg(rowOf["tpl_plain"]),
        QStringLiteral("done"),
    };
    EXPECT_EQ(lines, expected);
}

// The test suite runs on both database drivers.
INSTANTIATE_TEST_SUITE_P(Drivers, ConsoleTplE2E, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);

} // namespace

} // namespace lumora_test_e2e_console_consoletpl_templates_e2e_test
