// The console's web panel and site settings tab against the local backend
// server, as an operator whose organisation the real executable made a
// developer account: what the panels write reads back through the public
// settings read, and the welcome gift reaches an organisation made afterwards.
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "code_fixture.h"
#include "e2e/program_backend_test.h"
#include "screens/console/ad_panel_parts.h"
#include "screens/console/contact_settings_page.h"
#include "screens/console/dev_general_settings_tab.h"
#include "screens/console/web_ads_panel.h"
#include "services/backend/admin_ads_service.h"
#include "services/backend/pro_gate_service.h"
#include "support/org_peer_process.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"
#include "ui/navigator.h"
#include "widgets/common/unified_qr_text_field.h"
#include "widgets/settings/colored_background_option.h"

namespace lumora_test_e2e_console_consolesite_settings_e2e_test {

namespace {

// Fixture for the console site-settings tests, run once per database driver. SetUp creates an
// operator organisation and has the backend executable promote it to developer, so each test
// starts with a developer session in `operators`.
class ConsoleSiteSettingsE2e : public CodeTest {
protected:
    void SetUp() override
    {
        CodeTest::SetUp();
        // If the base SetUp skipped the test or failed fatally, the server and database are not to
        // be relied on, so nothing else is set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_program = std::make_unique<ProgramBackendSettings>(m_server->publicUrl(), kAnonKey);
        // Both services are reset here and again in TearDown, so state left by one test (such as
        // the open flag that ProGateService::isOpen reports) does not reach the next.
        AdminAdsService::instance().resetForTesting();
        ProGateService::resetForTesting();
        operators = createOrg(QStringLiteral("Ops"), QStringLiteral("e2e-site-operator"));
        QProcess program;
        // The real backend binary runs as a separate process against the same database and media
        // directory, with `--make-developer` and the new organisation's code, and is expected to
        // exit by itself.
        program.start(QStringLiteral(LUMORA_BACKEND_BINARY),
                      {QStringLiteral("--db"), m_db->url(), QStringLiteral("--media"), mediaDir(),
                       QStringLiteral("--make-developer"), operators.code});
        // waitUntil polls until the process has finished; the ASSERT fails SetUp rather than
        // letting the tests run against an organisation that was never promoted.
        ASSERT_TRUE(waitUntil([&] { return program.state() == QProcess::NotRunning; }));
        // A nonzero exit code fails SetUp and prints the process's standard error.
        ASSERT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    }
    void TearDown() override
    {
        AdminAdsService::instance().resetForTesting();
        ProGateService::resetForTesting();
        // Teardown runs in the reverse order of SetUp: services are reset, then the program
        // settings are released before the base fixture tears down.
        m_program.reset();
        CodeTest::TearDown();
    }

    // A fatal ASSERT inside a void helper only returns from the helper, so a null button records a
    // failure while the calling test goes on.
    static void click(QAbstractButton* button)
    {
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    // Reads a settings key through the public settings read and blocks until it is done; tests
    // compare the optional result against the exact JSON text that is stored.
    static std::optional<QString> readBack(const char* key)
    {
        return waitForTask(AdminAdsService::readSetting(QString::fromLatin1(key)));
    }

    OrgSession operators;
    std::unique_ptr<ProgramBackendSettings> m_program;
};

TEST_P(ConsoleSiteSettingsE2e, WebSwitchesAndClosedSiteMessageReadBackAsWritten)
{
    WebAdsPanel panel(operators.code, operators.device, operators.token);
    panel.resize(800, 900);
    panel.show();
    // Both initial reads must finish before any click, so the switches show what is stored and not
    // their defaults.
    LUMORA_WAIT_EQ(panel.adsRead(), WebAdsPanel::ReadState::done);
    LUMORA_WAIT_EQ(panel.siteRead(), WebAdsPanel::ReadState::done);
    // In a fresh database the site starts open.
    EXPECT_TRUE(panel.siteOpen());

    click(panel.sidesCard()->toggle());
    LUMORA_WAIT_UNTIL(!panel.isBusy());
    // Only `sides` flips, and `master` and `bottom` are written out as true, so the panel writes
    // the whole web_ads object on each toggle.
    EXPECT_EQ(readBack("web_ads"), QStringLiteral(R"({"master":true,"bottom":true,"sides":false})"));

    click(panel.siteCard()->toggle());
    LUMORA_WAIT_UNTIL(!panel.isBusy());
    EXPECT_FALSE(panel.siteOpen());
    // Closing the site writes `enabled:false` with an empty message.
    EXPECT_EQ(readBack("web_site"), QStringLiteral(R"({"enabled":false,"message":""})"));
    panel.messageField()->setText(QStringLiteral("  Back on Monday "));
    click(panel.saveMessageButton());
    LUMORA_WAIT_UNTIL(!panel.isBusy());
    // The saved message is trimmed, so "  Back on Monday " is stored as "Back on Monday", and
    // `enabled` stays false.
    EXPECT_EQ(readBack("web_site"), QStringLiteral(R"({"enabled":false,"message":"Back on Monday"})"));

    // A new panel reads what was written.
    WebAdsPanel again(operators.code, operators.device, operators.token);
    LUMORA_WAIT_EQ(again.siteRead(), WebAdsPanel::ReadState::done);
    LUMORA_WAIT_EQ(again.adsRead(), WebAdsPanel::ReadState::done);
    // The second panel is never shown; its constructor alone starts both reads.
    EXPECT_FALSE(again.flags().sides);
    EXPECT_EQ(again.messageField()->text(), QStringLiteral("Back on Monday"));
}

TEST_P(ConsoleSiteSettingsE2e, WelcomeGiftReachesAnOrganisationMadeAfterwards)
{
    DevGeneralSettingsTab tab(operators.code, operators.device, operators.token, {});
    tab.resize(800, 700);
    tab.show();
    LUMORA_WAIT_EQ(tab.giftRead(), DevGeneralSettingsTab::ReadState::done);
    // In a fresh database the gift fields read 1 QR and 10 scans.
    EXPECT_EQ(tab.giftQrField()->text(), QStringLiteral("1"));
    EXPECT_EQ(tab.giftScansField()->text(), QStringLiteral("10"));
    tab.giftQrField()->setText(QStringLiteral("3"));
    tab.giftScansField()->setText(QStringLiteral("7"));
    click(tab.giftSaveButton());
    LUMORA_WAIT_UNTIL(!tab.isSavingGift());
    // The text fields are stored as integers: "3" and "7" become {"qr":3,"scans":7}.
    EXPECT_EQ(readBack("welcome_gift"), QStringLiteral(R"({"qr":3,"scans":7})"));

    const OrgSession later = createOrg(QStringLiteral("Later Shop"), QStringLiteral("e2e-site-later"));
    // An organisation created after the save starts with exactly the new gift: 3 QR credits and 7
    // scans.
    EXPECT_EQ(wallet(later), (WalletFigures{3, 7}));
}

TEST_P(ConsoleSiteSettingsE2e, ContactSettingsSavedReachOtherOrganisations)
{
    Navigator nav;
    auto* home = new QLabel(QStringLiteral("hub"));
    nav.setHome(home);
    nav.resize(800, 900);
    nav.show();
    // showContactSettings pushes the page from the home widget onto the navigator, so the page is
    // then taken from nav.top().
    showContactSettings(home, operators.code, operators.device, operators.token);
    auto* page = qobject_cast<ContactSettingsPage*>(nav.top());
    ASSERT_TRUE(page);
    LUMORA_WAIT_EQ(page->phase(), ContactSettingsPage::Phase::editing);
    // fillDefaults fills every template, which is why countEmptyTemplates is 0 and the French
    // subject equals its default later on.
    page->fillDefaults();
    page->setText(QStringLiteral("email_address"), QStringLiteral("en"), QStringLiteral("help@ops.example"));
    page->setText(QStringLiteral("email_address"), QStringLiteral("fr"), QStringLiteral("aide@ops.example"));
    page->setFlag(QStringLiteral("email_enabled"), true);
    click(page->saveButton());
    // The test first waits for saving to start, so the second wait cannot pass before the save has
    // begun.
    LUMORA_WAIT_UNTIL(page->isSaving());
    LUMORA_WAIT_UNTIL(!page->isSaving());

    // Another organisation reads them through its wallet.
    const OrgSession shop = createOrg(QStringLiteral("Shop"), QStringLiteral("e2e-site-shop"));
    // The other organisation reads the settings through its own wallet call.
    const Json reply = walletCall("get_contact_settings", shop);
    ASSERT_EQ(reply.value("success", false), true) << reply.dump();
    // The reply's settings object is dumped and parsed again as ordered_json, which is the type
    // ContactSettings::fromJson takes.
    const ContactSettings settings = ContactSettings::fromJson(ordered_json::parse(reply["settings"].dump()));
    EXPECT_TRUE(settings.emailEnabled);
    EXPECT_EQ(settings.getEmailAddressForLang(QStringLiteral("fr")), QStringLiteral("aide@ops.example"));
    EXPECT_EQ(settings.getEmailAddressForLang(QStringLiteral("en")), QStringLiteral("help@ops.example"));
    // The subject was never edited, so it is the default template that fillDefaults wrote.
    EXPECT_EQ(settings.getEmailSubjectForLang(QStringLiteral("fr")),
              ContactSettingsPage::defaultTemplate(QStringLiteral("email_subject"), QStringLiteral("fr")));

    // The page opened again shows what was saved.
    nav.pop();
    showContactSettings(home, operators.code, operators.device, operators.token);
    page = qobject_cast<ContactSettingsPage*>(nav.top());
    ASSERT_TRUE(page);
    LUMORA_WAIT_EQ(page->phase(), ContactSettingsPage::Phase::editing);
    // The third entry of the list holds the French address, and the first entry stays empty.
    EXPECT_EQ(page->texts(QStringLiteral("email_address"))[2], QStringLiteral("aide@ops.example"));
    EXPECT_EQ(page->texts(QStringLiteral("email_address"))[0], QString());
    EXPECT_EQ(page->countEmptyTemplates(), 0);
    EXPECT_TRUE(page->flag(QStringLiteral("email_enabled")));
}

TEST_P(ConsoleSiteSettingsE2e, ClosedSectionEndsAnotherOrganisationsMemberButNotTheOperator)
{
    const OrgSession shop = createOrg(QStringLiteral("Shop"), QStringLiteral("e2e-site-shop-owner"));
    addMember(shop, QStringLiteral("e2e-site-peer"), QStringLiteral("read"), QStringLiteral("Till"));
    // The member runs as a separate process that polls at 300 ms and prints progress lines; the
    // test waits on those lines.
    auto peer = std::make_unique<OrgPeerProcess>(QStringLiteral("e2e-site-peer"), m_server->publicUrl(),
                                                 QString::fromLatin1(kAnonKey), std::chrono::milliseconds(300));
    // On failure, every line the peer printed is shown.
    ASSERT_TRUE(peer->waitLine(QStringLiteral("step loggedIn"))) << peer->lines().join('\n').toStdString();

    DevGeneralSettingsTab tab(operators.code, operators.device, operators.token, {});
    tab.resize(800, 700);
    tab.show();
    LUMORA_WAIT_EQ(tab.sectionRead(), DevGeneralSettingsTab::ReadState::done);
    // The section starts open, so one click closes it.
    ASSERT_TRUE(tab.sectionOpen());
    click(tab.sectionSwitch());
    LUMORA_WAIT_UNTIL(!tab.isSavingSection());
    EXPECT_FALSE(tab.sectionOpen());
    EXPECT_FALSE(ProGateService::isOpen());
    // Closing it changes three things: the tab's switch, ProGateService's flag and the stored
    // pro_section value.
    EXPECT_EQ(readBack("pro_section"), QStringLiteral(R"({"enabled":false})"));

    // The member's next poll ends its session; a new sign-in is refused.
    EXPECT_TRUE(peer->waitLine(QStringLiteral("callback onSessionInvalidated")))
        << peer->lines().join('\n').toStdString();
    EXPECT_EQ(checkStatus(shop.code, QStringLiteral("e2e-site-peer")).value("pro_closed", false), true);
    // The owner's sign-in is refused with the message "pro_closed".
    EXPECT_EQ(signIn(shop.code, shop.device, QStringLiteral("pass1234")).value("message", ""), "pro_closed");
    // The operator's session stays valid, poll after poll.
    for (int poll = 0; poll < 2; ++poll)
        EXPECT_EQ(verify(operators.code, operators.token).value("valid", false), true) << poll;

    // Opened again from the console: the member signs in again.
    click(tab.sectionSwitch());
    LUMORA_WAIT_UNTIL(!tab.isSavingSection());
    EXPECT_TRUE(tab.sectionOpen());
    EXPECT_TRUE(ProGateService::isOpen());
    // Assigning a new peer destroys the old one and starts a fresh sign-in, which now succeeds.
    peer = std::make_unique<OrgPeerProcess>(QStringLiteral("e2e-site-peer"), m_server->publicUrl(),
                                            QString::fromLatin1(kAnonKey), std::chrono::milliseconds(300));
    EXPECT_TRUE(peer->waitLine(QStringLiteral("step loggedIn"))) << peer->lines().join('\n').toStdString();
}

// Each test runs once on SQLite and once on PostgreSQL, named by dbKindName.
INSTANTIATE_TEST_SUITE_P(Drivers, ConsoleSiteSettingsE2e, ::testing::Values(DbKind::Sqlite, DbKind::Postgres),
                         dbKindName);

} // namespace

} // namespace lumora_test_e2e_console_consolesite_settings_e2e_test
