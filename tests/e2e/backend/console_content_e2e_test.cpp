// The program's own console clients of house ads, site settings and ready
// templates (AdminAdsService, ReadyTemplatesService) against the local backend
// server, as an operator whose organisation the real executable made a
// developer account; an ordinary owner's same calls fail and change nothing.
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

#include "code_fixture.h"
#include "e2e/program_backend_test.h"
#include "models/qr_template.h"
#include "services/backend/admin_ads_service.h"
#include "services/backend/pro_gate_service.h"
#include "services/templates/ready_templates_service.h"
#include "support/png_bytes.h"
#include "support/wait_for_task.h"

namespace lumora_test_e2e_backend_console_content_e2e_test {

namespace {

// Drives the console calls for house ads, site settings and ready templates against the local
// backend, once per database driver, with the same calls made as a developer operator and as an
// ordinary owner. SetUp points the program's backend settings at the test server and runs each
// service's test reset. It then creates two organisations and runs the backend executable with
// --make-developer on the operators' code. Each test first makes the operator's calls and checks
// them through the public reads that installations use (refresh, fetchPublished, isOpen). It then
// repeats the calls with the shop's credentials and checks that nothing changed. pngOf gives a
// square solid-colour PNG whose bytes are compared with what the media route serves.
QByteArray pngOf(int side, QRgb colour)
{
    return solidPng(QSize(side, side), QColor::fromRgba(colour));
}

// The English icon link of a saved ad row.
QString enIcon(const ordered_json& reply)
{
    // Gives an empty string when the English content has no icon key, so a missing icon shows up
    // as a failed fetch in the caller.
    return QString::fromStdString(reply["ad"]["content"]["en"].value("icon", std::string()));
}

// Each instance runs with one DbKind parameter. operators becomes the developer account and shop
// stays an ordinary owner, which supplies the credentials for every refused call.
class ConsoleContentE2e : public CodeTest {
protected:
    void SetUp() override
    {
        CodeTest::SetUp();
        // The rest of SetUp uses m_server and m_db, so a skipped or failed base set-up must stop
        // here.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The services are pointed at this test's server with the anonymous key before any of them
        // is used.
        m_program = std::make_unique<ProgramBackendSettings>(m_server->publicUrl(), kAnonKey);
        // Runs the services' test resets before any call of this test; TearDown runs them again.
        resetServices();
        operators = createOrg(QStringLiteral("E2E Operators"), QStringLiteral("e2e-operator"));
        shop = createOrg(QStringLiteral("E2E Shop"), QStringLiteral("e2e-shop"));

        // The operator's organisation is made a developer account by the
        // installed program, as an operator does it.
        QProcess program;
        // Runs the real backend binary on the same database and media folder as the test server,
        // with --make-developer naming the operators' code. The developer flag is therefore set
        // through the program's own path, not by a direct write to the store.
        program.start(QStringLiteral(LUMORA_BACKEND_BINARY),
                      {QStringLiteral("--db"), m_db->url(), QStringLiteral("--media"), mediaDir(),
                       QStringLiteral("--make-developer"), operators.code});
        // The exit code is read only after the process has ended. If waitUntil gives up, the
        // set-up fails here, and stderr is printed when the exit code is not 0.
        ASSERT_TRUE(waitUntil([&] { return program.state() == QProcess::NotRunning; }));
        ASSERT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    }
    void TearDown() override
    {
        // Services are reset before m_program is released, so none keeps state from this server
        // into the next test.
        resetServices();
        m_program.reset();
        CodeTest::TearDown();
    }

    static void resetServices()
    {
        AdminAdsService::instance().resetForTesting();
        ProGateService::resetForTesting();
        ReadyTemplatesService::resetForTesting();
    }

    // A design as the template editor holds it, with files of this device.
    static ordered_json design()
    {
        QRTemplate t;
        // The fixed id and the three absolute device paths are what the save test checks against.
        // After the save, none of the paths may come back, while the description must.
        t.id = QStringLiteral("1735000000000");
        t.name = QStringLiteral("Night");
        t.description = QStringLiteral("Dark blue");
        t.createdAt = QDateTime::currentDateTime();
        t.backgroundImagePath = QStringLiteral("/home/operator/.local/share/lumora/bg.png");
        t.previewImagePath = QStringLiteral("/home/operator/.local/share/lumora/preview.png");
        t.centerIconPath = QStringLiteral("/home/operator/.local/share/lumora/icon.png");
        return t.toJson();
    }

    // Both are filled in SetUp. Only operators is passed to --make-developer.
    OrgSession operators;
    OrgSession shop;
    // Holds the backend settings for one test and is released in TearDown after the services are
    // reset.
    std::unique_ptr<ProgramBackendSettings> m_program;
};

// Follows one ad through list, create, icon replacement, toggle and delete, switching pro_section
// in between. The shop's refused calls are made while the ad is live.
TEST_P(ConsoleContentE2e, OperatorManagesHouseAdsAndTheSectionSwitch)
{
    const QString device = operators.device;
    const QString org = operators.code;
    const std::optional<QString> token = operators.token;

    // A fresh database has no ads, so the console list is present but empty; nullopt would mean
    // the call was refused.
    const auto listed = waitForTask(AdminAdsService::adminList(device, org, token));
    ASSERT_TRUE(listed.has_value());
    EXPECT_TRUE(listed->isEmpty());

    // The 20-pixel side makes these bytes differ from the 28-pixel second icon, so each fetch
    // shows which file is being served.
    const QByteArray first = pngOf(20, 0xFF113355u);
    const ordered_json content = {{"en", {{"text", "Summer sale"}, {"link", "https://shop.example/sale"}}},
                                  {"ar", {{"text", "تخفيضات"}}}};
    // Saved with false and sort order 2 (the listing below reads these back as inactive and
    // sortOrder), and with no id, so a new row is made. Icons go as base64 PNG bytes keyed by
    // language, and the reply's en icon comes back as a link.
    const ordered_json saved = waitForTask(AdminAdsService::adminSave(
        device, org, token, false, content, ordered_json{{"en", first.toBase64().toStdString()}}, std::nullopt, 2));
    ASSERT_EQ(saved.value("success", false), true) << saved.dump();
    const QString id = QString::fromStdString(saved["ad"]["id"].get<std::string>());
    const QString firstUrl = enIcon(saved);
    EXPECT_EQ(getUrl(firstUrl).body, first) << "the icon is fetched from the media route";

    // An edit replacing the icon: the old file is no longer served.
    const QByteArray second = pngOf(28, 0xFF335511u);
    // Passing the saved content back with the ad's id makes this an update. The new en icon and
    // sort order 1 replace the old ones.
    const ordered_json edited =
        waitForTask(AdminAdsService::adminSave(device, org, token, false, saved["ad"]["content"],
                                               ordered_json{{"en", second.toBase64().toStdString()}}, id, 1));
    ASSERT_EQ(edited.value("success", false), true) << edited.dump();
    EXPECT_EQ(getUrl(enIcon(edited)).body, second);
    // The first icon's link now answers 404, so replacing an icon removes the old file.
    EXPECT_EQ(getUrl(firstUrl).status, 404);

    // Still exactly one row: the edit changed the ad in place, and it stays inactive with the
    // edited sort order.
    const auto afterEdit = waitForTask(AdminAdsService::adminList(device, org, token));
    ASSERT_TRUE(afterEdit.has_value());
    ASSERT_EQ(afterEdit->size(), 1);
    EXPECT_EQ(afterEdit->at(0).id, id);
    EXPECT_FALSE(afterEdit->at(0).active);
    EXPECT_EQ(afterEdit->at(0).sortOrder, 1);

    // Switched on, it reaches every installation's strip.
    waitForTask(AdminAdsService::instance().refresh());
    EXPECT_TRUE(AdminAdsService::instance().ads().value().isEmpty());
    EXPECT_TRUE(waitForTask(AdminAdsService::adminToggle(device, org, token, true, id)));
    waitForTask(AdminAdsService::instance().refresh());
    const QList<AdminAd> strip = AdminAdsService::instance().ads().value();
    ASSERT_EQ(strip.size(), 1);
    EXPECT_EQ(strip[0].id, id);
    ASSERT_FALSE(strip[0].content.isEmpty());
    // The strip's first content entry carries the same icon link that the edit returned.
    EXPECT_EQ(strip[0].content[0].second.icon, std::optional<QString>(enIcon(edited)));

    // The section switch, closed and reopened from the console.
    EXPECT_TRUE(waitForTask(AdminAdsService::adminSetSetting(device, org, token, QStringLiteral("pro_section"),
                                                             QStringLiteral("{\"enabled\":false}"))));
    waitForTask(ProGateService::refresh());
    EXPECT_FALSE(ProGateService::isOpen());
    EXPECT_TRUE(waitForTask(AdminAdsService::adminSetSetting(device, org, token, QStringLiteral("pro_section"),
                                                             QStringLiteral("{\"enabled\":true}"))))
        << "a developer account keeps its console while the section is closed";
    waitForTask(ProGateService::refresh());
    EXPECT_TRUE(ProGateService::isOpen());

    // An ordinary owner's same calls fail and change nothing.
    const std::optional<QString> shopToken = shop.token;
    // A refused list comes back as nullopt, not as an empty list.
    EXPECT_FALSE(waitForTask(AdminAdsService::adminList(shop.device, shop.code, shopToken)).has_value());
    const ordered_json refused = waitForTask(
        AdminAdsService::adminSave(shop.device, shop.code, shopToken, true, content, ordered_json::object(), id, 0));
    EXPECT_EQ(refused, (ordered_json{{"success", false}, {"message", "forbidden"}}));
    EXPECT_FALSE(waitForTask(AdminAdsService::adminToggle(shop.device, shop.code, shopToken, false, id)));
    EXPECT_FALSE(waitForTask(AdminAdsService::adminDelete(shop.device, shop.code, shopToken, id)));
    EXPECT_FALSE(waitForTask(AdminAdsService::adminSetSetting(
        shop.device, shop.code, shopToken, QStringLiteral("pro_section"), QStringLiteral("{\"enabled\":false}"))));
    // The gate is still open and the one ad is still active, so none of the shop's calls reached
    // the data.
    waitForTask(ProGateService::refresh());
    EXPECT_TRUE(ProGateService::isOpen());
    waitForTask(AdminAdsService::instance().refresh());
    ASSERT_EQ(AdminAdsService::instance().ads().value().size(), 1);
    EXPECT_TRUE(AdminAdsService::instance().ads().value()[0].active);

    EXPECT_TRUE(waitForTask(AdminAdsService::adminDelete(device, org, token, id)));
    // Deleting the ad also removes its icon file, and the strip is empty again after a refresh.
    EXPECT_EQ(getUrl(enIcon(edited)).status, 404);
    waitForTask(AdminAdsService::instance().refresh());
    EXPECT_TRUE(AdminAdsService::instance().ads().value().isEmpty());
}

TEST_P(ConsoleContentE2e, OperatorPublishesReadyTemplates)
{
    const QString device = operators.device;
    const QString org = operators.code;
    const std::optional<QString> token = operators.token;

    // Saved with the built-in icon app_logo, a JSON object of names per language, false, sort
    // order 3 and the design that holds device paths. fetchPublished stays empty until
    // adminPublish.
    const std::optional<ReadyTemplate> saved = waitForTask(ReadyTemplatesService::adminSave(
        QStringLiteral("app_logo"), device, QStringLiteral("{\"en\":\"Night\",\"ar\":\"ليل\"}"), org, false, token, 3,
        design()));
    ASSERT_TRUE(saved.has_value());
    EXPECT_FALSE(saved->id.isEmpty());
    EXPECT_EQ(saved->displayName(QStringLiteral("ar")), QStringLiteral("ليل"));
    EXPECT_EQ(saved->builtinIcon, std::optional<QString>(QStringLiteral("app_logo")));
    EXPECT_EQ(saved->sortOrder, 3);
    // The server keeps none of the three device paths, but it keeps the description.
    EXPECT_FALSE(saved->design.backgroundImagePath.has_value());
    EXPECT_FALSE(saved->design.previewImagePath.has_value());
    EXPECT_FALSE(saved->design.centerIconPath.has_value());
    EXPECT_EQ(saved->design.description, QStringLiteral("Dark blue"));
    // A saved template that is not published yet is missing from the public list.
    EXPECT_TRUE(waitForTask(ReadyTemplatesService::fetchPublished()).isEmpty());

    // Publishing with true puts exactly this template into the public list.
    EXPECT_TRUE(waitForTask(ReadyTemplatesService::adminPublish(device, saved->id, org, true, token)));
    const QList<ReadyTemplate> published = waitForTask(ReadyTemplatesService::fetchPublished());
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(published[0].id, saved->id);
    EXPECT_TRUE(published[0].published);
    EXPECT_FALSE(published[0].design.centerIconPath.has_value());

    const auto all = waitForTask(ReadyTemplatesService::adminList(device, org, token));
    ASSERT_TRUE(all.has_value());
    ASSERT_EQ(all->size(), 1);
    // The console row compares equal to the public row as a whole.
    EXPECT_EQ(all->at(0), published[0]);

    // An ordinary owner's same calls fail and change nothing.
    const std::optional<QString> shopToken = shop.token;
    EXPECT_FALSE(waitForTask(ReadyTemplatesService::adminList(shop.device, shop.code, shopToken)).has_value());
    // The shop tries an update that carries the template's id, and gets nullopt.
    EXPECT_FALSE(waitForTask(ReadyTemplatesService::adminSave(std::nullopt, shop.device, QStringLiteral("Mine"),
                                                              shop.code, true, shopToken, 0, design(), saved->id))
                     .has_value());
    EXPECT_FALSE(waitForTask(ReadyTemplatesService::adminPublish(shop.device, saved->id, shop.code, false, shopToken)));
    EXPECT_FALSE(waitForTask(ReadyTemplatesService::adminDelete(shop.device, saved->id, shop.code, shopToken)));
    // The operator's list still equals the one taken before the shop's calls.
    const auto unchanged = waitForTask(ReadyTemplatesService::adminList(device, org, token));
    ASSERT_TRUE(unchanged.has_value());
    EXPECT_EQ(*unchanged, *all);

    // After the operator's delete, both the console list and the public list are empty.
    EXPECT_TRUE(waitForTask(ReadyTemplatesService::adminDelete(device, saved->id, org, token)));
    const auto none = waitForTask(ReadyTemplatesService::adminList(device, org, token));
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->isEmpty());
    EXPECT_TRUE(waitForTask(ReadyTemplatesService::fetchPublished()).isEmpty());
}

} // namespace

// Runs every test of the suite once on SQLite and once on Postgres; dbKindName names each
// instance.
INSTANTIATE_TEST_SUITE_P(Drivers, ConsoleContentE2e, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);

} // namespace lumora_test_e2e_backend_console_content_e2e_test
