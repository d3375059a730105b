// The console's ad panels, site settings tab and contact settings page
// offscreen in a small root window against the scripted backend: a setting
// whose read failed is never written, a failed write leaves what it guarded as
// it was, and the contact settings are saved only after a fetch succeeded.
#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <memory>

#include "config/ad_placements.h"
#include "config/backend_config.h"
#include "core/app_localizations.h"
#include "gui/orgsession/org_screen_test.h"
#include "screens/console/ad_panel_parts.h"
#include "screens/console/contact_settings_page.h"
#include "screens/console/dev_general_settings_tab.h"
#include "screens/console/developer_screen.h"
#include "screens/console/phone_ads_panel.h"
#include "screens/console/web_ads_panel.h"
#include "services/backend/pro_gate_service.h"
#include "support/qt_printers.h"
#include "support/test_http_server.h"
#include "support/ui_window.h"
#include "support/wait_until.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/unified_qr_text_field.h"
#include "widgets/settings/colored_background_option.h"

namespace lumora_test_gui_console_consolesite_pages_test {

namespace {

using Reply = TestHttpServer::Reply;
using Request = TestHttpServer::Request;

// Fixture for the panel and page tests: points the backend config at the local test server and
// resets the pro gate and ad placements before and after each test. Its handler answers
// app_settings reads from `settings` and function calls from `answers`. Tests fill those two maps,
// then read back what was sent through `calls`.
class ConsoleSitePages : public UiWindowTest {
protected:
    void SetUp() override
    {
        UiWindowTest::SetUp();
        BackendConfig config = BackendConfig::defaults();
        config.baseUrl = server.baseUrl();
        config.anonKey = QStringLiteral("test-anon-key");
        BackendConfig::setCurrent(config);
        ProGateService::resetForTesting();
        AdPlacements::resetForTesting();
        server.setHandler([this](const Request& r) -> std::optional<Reply> {
            if (r.path == QLatin1String("/rest/v1/app_settings")) {
                // The key query value loses its first three characters before the lookup, so the
                // maps are keyed by the bare setting name, such as "web_ads".
                const QString key = r.queryItems().queryItemValue(QStringLiteral("key")).mid(3);
                auto it = settings.find(key.toStdString());
                if (it == settings.end())
                    return Reply::json(ordered_json::array());
                return it->second;
            }
            // The function is the last path segment, and the lookup key adds the body's action, so
            // a path ending in admin_ads with action set_setting becomes "admin_ads:set_setting".
            const QString function = r.path.section(QLatin1Char('/'), -1);
            const std::string action = function.toStdString() + ":" + r.json().value("action", "");
            if (auto it = answers.find(action); it != answers.end())
                return it->second(r);
            // An unmatched call gets no reply from this handler.
            return std::nullopt;
        });
    }
    // The shared singletons are reset after the base teardown as well, so a test that changed the
    // gate or a placement cannot leak that state into the next test.
    void TearDown() override
    {
        UiWindowTest::TearDown();
        BackendConfig::reset();
        ProGateService::resetForTesting();
        AdPlacements::resetForTesting();
    }

    // The stored setting answered by the REST read.
    void stored(const char* key, const char* value)
    {
        // The value is kept as the raw JSON text in a one-row array with a "value" column. It is
        // not parsed here, so a test can store malformed or partial objects.
        settings[key] = Reply::json(ordered_json::array({{{"value", value}}}));
    }
    // Collects recorded requests whose path ends with `function` and whose body action matches, in
    // the order the server logged them. Tests count these to prove that a write did or did not
    // happen.
    QList<Request> calls(const char* function, const char* action) const
    {
        QList<Request> out;
        for (const Request& r : server.requests())
            if (r.path.endsWith(QLatin1String(function)) && r.json().value("action", "") == action)
                out.append(r);
        return out;
    }
    // Replaces any earlier set_setting answer. `ok` becomes the success flag of an otherwise
    // successful JSON reply, so a failure here is one the backend refuses, not one the transport
    // drops.
    void answerSetSetting(bool ok)
    {
        answers["admin_ads:set_setting"] = [ok](const Request&) {
            return std::optional<Reply>(Reply::json({{"success", ok}}));
        };
    }
    // ASSERT inside this void helper ends only the helper. A null button is reported as a failure,
    // but the calling test goes on.
    static void click(QAbstractButton* button)
    {
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    // The server records every request, which lets tests assert on bodies and counts after the
    // fact.
    TestHttpServer server;
    // Keyed by bare setting name, for example "web_site". A missing key reads as no stored row.
    std::map<std::string, Reply> settings;
    // Keyed by "function:action". Each entry may inspect the request and may decline by returning
    // nullopt.
    std::map<std::string, std::function<std::optional<Reply>(const Request&)>> answers;
};

// A stored contact record that mixes the shapes the page must handle: one plain number, an empty
// list, null addresses, a per-language JSON object for the message and a plain string for the
// subject.
ordered_json contactSettings()
{
    return {{"whatsapp_number", "+966500000001"},
            {"whatsapp_numbers", ""},
            {"whatsapp_enabled", true},
            {"email_address", nullptr},
            {"email_enabled", false},
            {"contact_message", R"({"en":"Hi *NAME*","fr":"Salut *NAME*"})"},
            {"email_subject", "Credit"},
            {"email_body", ""},
            {"recovery_wa_numbers", ""},
            {"recovery_wa_message", ""},
            {"recovery_wa_enabled", false},
            {"recovery_email_address", nullptr},
            {"recovery_email_subject", ""},
            {"recovery_email_body", ""},
            {"recovery_email_enabled", true},
            {"direct_request_enabled", false}};
}

} // namespace

// The first fetch fails with 500, which leaves the page in its failed phase with saving off. Only
// the retry fetch enables saving, and no update may be sent before that.
TEST_F(ConsoleSitePages, ContactSettingsSaveOnlyAfterAFetchSucceeded)
{
    int fetches = 0;
    // The counter is captured by reference and outlives the lambda because the test body holds it.
    // It tells the first fetch from the retry.
    answers["developer_wallet:get_contact_settings"] = [&fetches](const Request&) {
        // The first fetch fails, the second succeeds.
        if (++fetches == 1)
            return std::optional<Reply>(Reply::json({{"success", false}, {"message", "server_error"}}, 500));
        return std::optional<Reply>(Reply::json({{"success", true}, {"settings", contactSettings()}}));
    };
    answers["developer_wallet:update_contact_settings"] = [](const Request&) {
        return std::optional<Reply>(Reply::json({{"success", true}}));
    };
    showContactSettings(home, QStringLiteral("OPS1"), QStringLiteral("DEV-1"), QStringLiteral("tok"));
    // showContactSettings pushes the page onto the navigator, so it is now the top screen.
    auto* page = qobject_cast<ContactSettingsPage*>(nav->top());
    ASSERT_TRUE(page);
    LUMORA_WAIT_EQ(page->phase(), ContactSettingsPage::Phase::failed);
    EXPECT_FALSE(page->saveButton()->isEnabled());
    click(page->saveButton());
    auto* failed = page->findChild<QWidget*>(QStringLiteral("contactSettingsFailed"));
    ASSERT_TRUE(failed && failed->isVisible());
    QList<QPushButton*> buttons = failed->findChildren<QPushButton*>();
    // The failed view offers exactly one action, the retry.
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.front()->text(), loc("tryAgain"));
    click(buttons.front());
    LUMORA_WAIT_EQ(page->phase(), ContactSettingsPage::Phase::editing);
    EXPECT_EQ(fetches, 2);
    EXPECT_TRUE(calls("developer_wallet", "update_contact_settings").isEmpty());
    EXPECT_TRUE(page->saveButton()->isEnabled());

    // The single number fills every language; a stored object fills only its languages.
    const ContactSettingsPage::LangTexts number = page->texts(QStringLiteral("whatsapp_numbers"));
    for (const QString& n : number)
        EXPECT_EQ(n, QStringLiteral("+966500000001"));
    // The stored message object has no "ar" entry, so the Arabic slot is empty, while slot 2 takes
    // the "fr" text.
    EXPECT_EQ(page->texts(QStringLiteral("contact_message"))[0], QString());
    EXPECT_EQ(page->texts(QStringLiteral("contact_message"))[2], QStringLiteral("Salut *NAME*"));
    EXPECT_TRUE(page->flag(QStringLiteral("recovery_email_enabled")));

    // With English cleared and Arabic given surrounding spaces, the saved single number is the
    // trimmed Arabic one, "+966500000002".
    page->setText(QStringLiteral("whatsapp_numbers"), QStringLiteral("en"), QString());
    page->setText(QStringLiteral("whatsapp_numbers"), QStringLiteral("ar"), QStringLiteral(" +966500000002 "));
    click(page->saveButton());
    LUMORA_WAIT_EQ(calls("developer_wallet", "update_contact_settings").size(), 1);
    const ordered_json body = calls("developer_wallet", "update_contact_settings").front().json();
    EXPECT_EQ(body.value("whatsapp_number", ""), "+966500000002"); // the Arabic one while English is empty
    // The message goes back with only its en and fr entries. The empty ar and tr slots are left
    // out, not sent as empty strings.
    EXPECT_EQ(body.value("contact_message", ""), R"({"en":"Hi *NAME*","fr":"Salut *NAME*"})");
    // A plain text shown in four fields goes back as one entry per language.
    EXPECT_EQ(body.value("email_subject", ""), R"({"ar":"Credit","en":"Credit","fr":"Credit","tr":"Credit"})");
    EXPECT_EQ(body.value("recovery_email_enabled", false), true);
    // Every field the page did not change still travels in the body, so a save never drops a
    // stored setting.
    for (const char* key :
         {"whatsapp_numbers", "whatsapp_enabled", "email_address", "email_enabled", "email_body", "recovery_wa_numbers",
          "recovery_wa_message", "recovery_wa_enabled", "recovery_email_address", "recovery_email_subject",
          "recovery_email_body", "direct_request_enabled"})
        EXPECT_TRUE(body.contains(key)) << key;
    // The success toast shows after the update reply, and the test waits for the saving state to
    // clear before it ends.
    LUMORA_WAIT_EQ(CustomSnackBar::currentToastMessage(), loc("contactSettingsSaved"));
    LUMORA_WAIT_UNTIL(!page->isSaving());
}

// Covers the collapsible sections, the variable chips that insert into the editor, the language
// direction, and the fill action that writes defaults only into blank templates.
TEST_F(ConsoleSitePages, ContactSettingsSectionsChipsAndFill)
{
    answers["developer_wallet:get_contact_settings"] = [](const Request&) {
        return std::optional<Reply>(Reply::json({{"success", true}, {"settings", contactSettings()}}));
    };
    // An empty token is passed here, and the check below confirms that the request carries no
    // session_token key.
    showContactSettings(home, QStringLiteral("OPS1"), QStringLiteral("DEV-1"), QString());
    auto* page = qobject_cast<ContactSettingsPage*>(nav->top());
    ASSERT_TRUE(page);
    LUMORA_WAIT_EQ(page->phase(), ContactSettingsPage::Phase::editing);
    // No session token: none is sent.
    EXPECT_FALSE(calls("developer_wallet", "get_contact_settings").front().json().contains("session_token"));

    // Finds the header button inside "section_<id>". It yields null when the section is absent,
    // and click() then fails its assert.
    auto header = [page](const char* id) {
        QWidget* section = page->findChild<QWidget*>(QStringLiteral("section_") + QLatin1String(id));
        return section ? section->findChild<QPushButton*>(QStringLiteral("sectionHeader")) : nullptr;
    };
    click(header("wa"));
    LUMORA_WAIT_EQ(page->openSection(), QStringLiteral("wa"));
    // A variable goes at the end of a field that never had focus, then replaces a selection.
    page->setEditingLanguage(QStringLiteral("en"));
    QWidget* field = page->findChild<QWidget*>(QStringLiteral("field_contact_message"));
    ASSERT_TRUE(field);
    auto* editor = field->findChild<QPlainTextEdit*>(QStringLiteral("editor"));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Hi *NAME*"));
    EXPECT_EQ(editor->layoutDirection(), Qt::LeftToRight);
    // The English text is "Hi *NAME*" (9 characters). With the cursor at the end, the *CODE* chip
    // appends, giving "Hi *NAME**CODE*".
    editor->moveCursor(QTextCursor::End);
    click(field->findChild<QPushButton*>(QStringLiteral("varChip_*CODE*")));
    EXPECT_EQ(page->texts(QStringLiteral("contact_message"))[1], QStringLiteral("Hi *NAME**CODE*"));
    // Positions 3 to 9 select "*NAME*". The *QR* chip replaces the selection, giving "Hi
    // *QR**CODE*", and leaves the cursor after the insert at 3 + 4 = 7.
    QTextCursor select = editor->textCursor();
    select.setPosition(3);
    select.setPosition(9, QTextCursor::KeepAnchor);
    editor->setTextCursor(select);
    click(field->findChild<QPushButton*>(QStringLiteral("varChip_*QR*")));
    EXPECT_EQ(page->texts(QStringLiteral("contact_message"))[1], QStringLiteral("Hi *QR**CODE*"));
    EXPECT_EQ(editor->textCursor().position(), 7);

    // Arabic is edited right to left.
    page->setEditingLanguage(QStringLiteral("ar"));
    // The field is looked up again after the language switch, so the check reads the editor the
    // page now shows.
    field = page->findChild<QWidget*>(QStringLiteral("field_contact_message"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->findChild<QPlainTextEdit*>(QStringLiteral("editor"))->layoutDirection(), Qt::RightToLeft);

    // Opening another section closes the first; the header of the open one closes it.
    click(header("email"));
    LUMORA_WAIT_EQ(page->openSection(), QStringLiteral("email"));
    // Closing a section removes its fields from the page, so the message field disappears once
    // "email" opens.
    LUMORA_WAIT_UNTIL(!page->findChild<QWidget*>(QStringLiteral("field_contact_message")));
    click(header("email"));
    LUMORA_WAIT_EQ(page->openSection(), QString());

    // Fill writes the built-in texts into the empty (or blank) templates only.
    page->setText(QStringLiteral("email_body"), QStringLiteral("tr"), QStringLiteral("   "));
    QWidget* fillCard = page->findChild<QWidget*>(QStringLiteral("fillDefaultsCard"));
    ASSERT_TRUE(fillCard && fillCard->isVisible());
    click(fillCard->findChild<QPushButton*>(QStringLiteral("fillDefaultsAction")));
    EXPECT_EQ(page->countEmptyTemplates(), 0);
    // Non-blank slots keep their text: the stored subject and the English message edited above.
    EXPECT_EQ(page->texts(QStringLiteral("email_subject"))[0], QStringLiteral("Credit"));
    EXPECT_EQ(page->texts(QStringLiteral("contact_message"))[1], QStringLiteral("Hi *QR**CODE*"));
    EXPECT_EQ(page->texts(QStringLiteral("email_body"))[3], ContactSettingsPage::defaultTemplate("email_body", "tr"));
    // The Arabic message slot, empty since the fetch, takes the built-in Arabic template.
    EXPECT_EQ(page->texts(QStringLiteral("contact_message"))[0],
              ContactSettingsPage::defaultTemplate("contact_message", "ar"));
    // With no blank template left after the fill, the card hides.
    LUMORA_WAIT_UNTIL(!page->findChild<QWidget*>(QStringLiteral("fillDefaultsCard"))->isVisible());
}

TEST_F(ConsoleSitePages, ContactTemplatesShowRealLineBreaksAndTheFillCardKeepsItsPlace)
{
    answers["developer_wallet:get_contact_settings"] = [](const Request&) {
        ordered_json settings = contactSettings();
        // The C++ escape yields a literal backslash and n in the stored value. The editor must
        // show this as a real line break.
        settings["email_body"] = "Line one\\nLine two"; // stored with backslash and n
        return std::optional<Reply>(Reply::json({{"success", true}, {"settings", settings}}));
    };
    showContactSettings(home, QStringLiteral("OPS1"), QStringLiteral("DEV-1"), QString());
    auto* page = qobject_cast<ContactSettingsPage*>(nav->top());
    ASSERT_TRUE(page);
    LUMORA_WAIT_EQ(page->phase(), ContactSettingsPage::Phase::editing);
    page->setEditingLanguage(QStringLiteral("en"));
    page->toggleSection(QStringLiteral("email"));
    QWidget* field = page->findChild<QWidget*>(QStringLiteral("field_email_body"));
    ASSERT_TRUE(field);
    auto* editor = field->findChild<QPlainTextEdit*>(QStringLiteral("editor"));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Line one\nLine two"));
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, QStringLiteral("three"));
    // The typed Return is stored back as the backslash-n escape, so the whole body keeps one
    // line-break form.
    EXPECT_EQ(page->texts(QStringLiteral("email_body"))[1], QStringLiteral("Line one\\nLine two\\nthree"));

    // Only the variables a sent message is filled with are offered.
    EXPECT_TRUE(field->findChild<QPushButton*>(QStringLiteral("varChip_*NAME*")));
    EXPECT_FALSE(field->findChild<QPushButton*>(QStringLiteral("varChip_*DEVICE_CODE*")));
    EXPECT_FALSE(field->findChild<QPushButton*>(QStringLiteral("varChip_*PERMISSIONS*")));

    // Typing the last empty template leaves the card in place (the form does not
    // move under the pointer); only its button goes quiet.
    QWidget* fillCard = page->findChild<QWidget*>(QStringLiteral("fillDefaultsCard"));
    ASSERT_TRUE(fillCard && fillCard->isVisible());
    // Types into every template slot that is still blank in every language, using languages()
    // order to index texts(), so no empty template remains.
    for (const QString& key : ContactSettingsPage::templateKeys())
        for (const QString& lang : ContactSettingsPage::languages())
            if (page->texts(key)[size_t(ContactSettingsPage::languages().indexOf(lang))].trimmed().isEmpty())
                page->setText(key, lang, QStringLiteral("typed"));
    EXPECT_EQ(page->countEmptyTemplates(), 0);
    // The card stays visible and only its action is disabled. The processEvents call below
    // confirms that no queued step hides it afterwards.
    EXPECT_TRUE(fillCard->isVisible());
    EXPECT_FALSE(fillCard->findChild<QPushButton*>(QStringLiteral("fillDefaultsAction"))->isEnabled());
    QCoreApplication::processEvents();
    EXPECT_TRUE(fillCard->isVisible());
    // Laid out anew (another section), the page leaves the card out.
    page->toggleSection(QStringLiteral("email"));
    LUMORA_WAIT_UNTIL(!page->findChild<QWidget*>(QStringLiteral("fillDefaultsCard"))->isVisible());
}

// The ads read fails while the site read succeeds. The failed setting must stay locked until a
// retry reads it, and a failed write must roll the switch back.
TEST_F(ConsoleSitePages, WebPanelNeverWritesASettingWhoseReadFailed)
{
    // A 500 reply to the web_ads read is what drives adsRead to failed.
    settings["web_ads"] = Reply::json({{"message", "boom"}}, 500);
    // The site is stored closed with a message, and the panel shows both below.
    stored("web_site", R"({"enabled":false,"message":"Back soon"})");
    answerSetSetting(true);
    auto* panel = new WebAdsPanel(QStringLiteral("OPS1"), QStringLiteral("DEV-1"), QStringLiteral("tok"));
    nav->pushAndForget(panel);
    LUMORA_WAIT_EQ(panel->adsRead(), WebAdsPanel::ReadState::failed);
    LUMORA_WAIT_EQ(panel->siteRead(), WebAdsPanel::ReadState::done);
    EXPECT_FALSE(panel->isLoading());
    // The master card cannot change, so the click below sends nothing and the retry button shows
    // instead.
    EXPECT_FALSE(panel->masterCard()->isChangeable());
    click(panel->masterCard()->toggle());
    auto* retry = panel->findChild<QPushButton*>(QStringLiteral("settingRetry"));
    ASSERT_TRUE(retry && retry->isVisible());
    EXPECT_TRUE(calls("admin_ads", "set_setting").isEmpty());

    // The closed site shows its message with the save button.
    EXPECT_FALSE(panel->siteOpen());
    EXPECT_EQ(panel->messageField()->text(), QStringLiteral("Back soon"));
    EXPECT_TRUE(panel->saveMessageButton()->isVisible());

    // Read again: now writable. Master off sends the other two as they are.
    stored("web_ads", R"({"bottom":true})");
    click(retry);
    LUMORA_WAIT_EQ(panel->adsRead(), WebAdsPanel::ReadState::done);
    ASSERT_TRUE(panel->masterCard()->isChangeable());
    click(panel->masterCard()->toggle());
    LUMORA_WAIT_EQ(calls("admin_ads", "set_setting").size(), 1);
    const ordered_json body = calls("admin_ads", "set_setting").front().json();
    EXPECT_EQ(body.value("key", ""), "web_ads");
    // The body carries all three flags in the order master, bottom, sides, not just the switched
    // one.
    EXPECT_EQ(body.value("value", ""), R"({"master":false,"bottom":true,"sides":true})");
    LUMORA_WAIT_UNTIL(!panel->isBusy());
    EXPECT_FALSE(panel->flags().master);
    // While master is off, the bottom card is locked but keeps its stored value true.
    EXPECT_FALSE(panel->bottomCard()->isChangeable());
    EXPECT_TRUE(panel->bottomCard()->value());
    // And they look it: the two cards under the master switch are faded while it is off.
    for (AdCard* card : {panel->bottomCard(), panel->sidesCard()}) {
        EXPECT_TRUE(card->isLocked());
        auto* faded = qobject_cast<QGraphicsOpacityEffect*>(card->graphicsEffect());
        ASSERT_TRUE(faded);
        EXPECT_LT(faded->opacity(), 0.6);
    }
    EXPECT_FALSE(panel->masterCard()->graphicsEffect());

    // A failed write puts the switch back.
    answerSetSetting(false);
    click(panel->masterCard()->toggle());
    LUMORA_WAIT_EQ(calls("admin_ads", "set_setting").size(), 2);
    LUMORA_WAIT_UNTIL(!panel->isBusy());
    EXPECT_FALSE(panel->flags().master);
    EXPECT_FALSE(panel->masterCard()->value());
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), loc("adminAdsSaveFailed"));
}

// The column count follows the window width: 1000 gives 4, 700 gives 3 and 500 gives 2. The card
// aspect ratio is 1.6 at 3 or 4 columns and 1.45 at 2, within 0.02.
TEST_F(ConsoleSitePages, WebPanelColumnsFollowItsWidth)
{
    auto* panel = new WebAdsPanel(QStringLiteral("OPS1"), QStringLiteral("DEV-1"), QString());
    nav->pushAndForget(panel);
    LUMORA_WAIT_UNTIL(!panel->isLoading());
    for (const auto& [width, columns, ratio] : {std::tuple{1000, 4, 1.6}, {700, 3, 1.6}, {500, 2, 1.45}}) {
        window->resize(width, 600);
        LUMORA_WAIT_EQ(panel->columns(), columns);
        // The master card's parent widget is the card grid, so the grid's own columns and card
        // size can be checked.
        auto* grid = panel->masterCard()->parentWidget();
        auto* cardGrid = qobject_cast<AdCardGrid*>(grid);
        ASSERT_TRUE(cardGrid);
        EXPECT_EQ(cardGrid->columns(), columns);
        const QSize card = cardGrid->cardSize();
        EXPECT_NEAR(double(card.width()) / card.height(), ratio, 0.02) << width;
    }
}

// The phone panel changes only the local AdPlacements state. It lists 3 normal placements and 10
// pro ones, and switching one sends no request.
TEST_F(ConsoleSitePages, PhonePanelSwitchesOnlyThisInstallation)
{
    auto* panel = new PhoneAdsPanel();
    nav->pushAndForget(panel);
    EXPECT_EQ(PhoneAdsPanel::normalPlacements(),
              (QList<AdPlacement>{AdPlacement::openRecords, AdPlacement::revealScanCount, AdPlacement::bottomBanner}));
    EXPECT_EQ(PhoneAdsPanel::proPlacements().size(), 10);
    AdCard* card = panel->cardFor(AdPlacement::editCodeGift);
    ASSERT_TRUE(card);
    // After the reset in SetUp, editCodeGift reads on.
    EXPECT_TRUE(card->value());
    EXPECT_EQ(card->stateText(), loc("adsControlOn"));
    click(card->toggle());
    LUMORA_WAIT_UNTIL(!AdPlacements::isEnabled(AdPlacement::editCodeGift));
    LUMORA_WAIT_UNTIL(!card->value());
    EXPECT_EQ(card->stateText(), loc("adsControlOff"));
    // Only the switched placement changes. createQr stays enabled.
    EXPECT_TRUE(AdPlacements::isEnabled(AdPlacement::createQr));
    EXPECT_EQ(server.requestCount(), 0);
}

// The section switch and the gift card on the settings tab each have their own read. A failed gift
// read blocks the gift, and a failed section write leaves the pro gate as it was.
TEST_F(ConsoleSitePages, SettingsTabFailedSectionWriteLeavesTheGateAsItWas)
{
    stored("pro_section", R"({"enabled":true})");
    // A 503 with a non-JSON body makes the gift read fail.
    settings["welcome_gift"] = Reply::text("not json", "text/plain", 503);
    answerSetSetting(false);
    auto* tab = new DevGeneralSettingsTab(QStringLiteral("OPS1"), QStringLiteral("DEV-1"), QStringLiteral("tok"), {});
    nav->pushAndForget(tab);
    LUMORA_WAIT_EQ(tab->sectionRead(), DevGeneralSettingsTab::ReadState::done);
    LUMORA_WAIT_EQ(tab->giftRead(), DevGeneralSettingsTab::ReadState::failed);

    // The gift whose read failed stays disabled: nothing is written.
    EXPECT_FALSE(tab->giftSaveButton()->isEnabled());
    EXPECT_FALSE(tab->giftQrField()->isFieldEnabled());
    // The click on the disabled save is a no-op, which is why the section toggle below produces
    // the first and only set_setting call.
    click(tab->giftSaveButton());

    ASSERT_TRUE(ProGateService::isOpen());
    click(tab->sectionSwitch());
    LUMORA_WAIT_EQ(calls("admin_ads", "set_setting").size(), 1);
    // Switching the open section off writes {"enabled":false}. The refused write then leaves the
    // switch checked, the section open and the gate open.
    EXPECT_EQ(calls("admin_ads", "set_setting").front().json().value("value", ""), R"({"enabled":false})");
    LUMORA_WAIT_UNTIL(!tab->isSavingSection());
    EXPECT_TRUE(tab->sectionOpen());
    EXPECT_TRUE(tab->sectionSwitch()->isChecked());
    EXPECT_TRUE(ProGateService::isOpen());
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), loc("adminAdsSaveFailed"));

    answerSetSetting(true);
    // With writes succeeding, the same toggle closes the gate.
    click(tab->sectionSwitch());
    LUMORA_WAIT_UNTIL(!ProGateService::isOpen());
    LUMORA_WAIT_UNTIL(!tab->isSavingSection());
    EXPECT_FALSE(tab->sectionOpen());

    // The gift read again: 0 and 0 are written as numbers; a blank field is refused before any call.
    stored("welcome_gift", R"({"qr":"5","scans":20})");
    click(tab->findChild<QWidget*>(QStringLiteral("welcomeGiftCard"))
              ->findChild<QPushButton*>(QStringLiteral("settingRetry")));
    LUMORA_WAIT_EQ(tab->giftRead(), DevGeneralSettingsTab::ReadState::done);
    // The stored "qr" is the string "5" and "scans" is the number 20. Both fill the fields as
    // text.
    EXPECT_EQ(tab->giftQrField()->text(), QStringLiteral("5"));
    EXPECT_EQ(tab->giftScansField()->text(), QStringLiteral("20"));
    tab->giftQrField()->setText(QString());
    click(tab->giftSaveButton());
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), loc("welcomeGiftInvalid"));
    // The blank field is rejected before any request, so the count stays at the 2 section writes.
    EXPECT_EQ(calls("admin_ads", "set_setting").size(), 2);
    tab->giftQrField()->setText(QStringLiteral("0"));
    tab->giftScansField()->setText(QStringLiteral("0"));
    click(tab->giftSaveButton());
    LUMORA_WAIT_EQ(calls("admin_ads", "set_setting").size(), 3);
    // Field text "0" is written as the JSON number 0, not as a string.
    EXPECT_EQ(calls("admin_ads", "set_setting").back().json().value("value", ""), R"({"qr":0,"scans":0})");
    EXPECT_EQ(calls("admin_ads", "set_setting").back().json().value("key", ""), "welcome_gift");

    // The server's refusal reads as its sentence; a failure without one as a failed save.
    LUMORA_WAIT_UNTIL(!tab->isSavingGift());
    // Each server message code maps to its own localized sentence, and a refusal with no message
    // falls back to the generic failure text.
    for (const auto& [reply, shown] : {std::pair{ordered_json{{"success", false}, {"message", "invalid_amount"}},
                                                 loc("consoleErrInvalidAmount")},
                                       std::pair{ordered_json{{"success", false}, {"message", "forbidden"}},
                                                 loc("consoleErrForbidden")},
                                       std::pair{ordered_json{{"success", false}}, loc("adminAdsSaveFailed")}}) {
        // The reply is captured by value because the loop variable ends with each iteration.
        answers["admin_ads:set_setting"] = [reply](const Request&) { return std::optional<Reply>(Reply::json(reply)); };
        // The previous toast is dismissed so that the wait can only be met by the toast from this
        // click.
        CustomSnackBar::dismissCurrent();
        click(tab->giftSaveButton());
        LUMORA_WAIT_EQ(CustomSnackBar::currentToastMessage(), shown);
        LUMORA_WAIT_UNTIL(!tab->isSavingGift());
    }
}

// Below 600 wide the cards stack in one column. From 600 they sit in a 2-column grid with a fixed
// card height and a capped width. Passing a contact callback adds a third card with the button
// that calls it.
TEST_F(ConsoleSitePages, SettingsTabListBelow600GridFrom600)
{
    int opened = 0;
    for (bool withContact : {false, true}) {
        auto* tab = new DevGeneralSettingsTab(QStringLiteral("OPS1"), QStringLiteral("DEV-1"), QString(),
                                              withContact ? std::function<void()>([&opened] { ++opened; }) : nullptr);
        nav->pushAndForget(tab);
        EXPECT_EQ(tab->cards().size(), withContact ? 3 : 2);
        window->resize(599, 700);
        LUMORA_WAIT_EQ(tab->width(), 599);
        EXPECT_FALSE(tab->isGrid());
        // Stacked layout: the first card ends above the point where the second begins.
        EXPECT_LT(tab->cards()[0]->geometry().bottom(), tab->cards()[1]->geometry().top());
        window->resize(600, 700);
        LUMORA_WAIT_EQ(tab->width(), 600);
        EXPECT_TRUE(tab->isGrid());
        EXPECT_EQ(tab->columns(), 2);
        EXPECT_EQ(tab->cards()[0]->height(), DevGeneralSettingsTab::kGridCardHeight);
        EXPECT_EQ(tab->cards()[0]->geometry().top(), tab->cards()[1]->geometry().top());
        EXPECT_LE(tab->cards()[0]->width(), DevGeneralSettingsTab::kMaxColumnWidth);
        if (withContact) {
            click(tab->contactButton());
            EXPECT_EQ(opened, 1);
        } else {
            EXPECT_FALSE(tab->contactButton());
        }
        // Popping the tab lets the second iteration start on a new top screen.
        nav->pop();
    }
}

} // namespace lumora_test_gui_console_consolesite_pages_test

namespace lumora_test_gui_console_consolesite_pages_test {

namespace {

// Fixture for the console hub. openConsole answers the rights request with the given permission
// list (not admin), refuses the contact fetch as forbidden and reports success for everything
// else.
class ConsoleSiteHub : public OrgScreenTest {
protected:
    static void click(QAbstractButton* button)
    {
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    // The console whose rights reply holds `permissions`.
    DeveloperScreen* openConsole(ordered_json permissions)
    {
        server.setHandler([permissions](const Request& r) -> std::optional<Reply> {
            if (r.path == QLatin1String("/rest/v1/app_settings"))
                return Reply::json(ordered_json::array());
            const ordered_json body = r.json();
            // A body that is not a JSON object gives an empty action and falls through to the
            // generic success.
            const std::string action = body.is_object() ? body.value("action", "") : std::string();
            if (action == "get_my_permissions")
                return Reply::json({{"success", true}, {"is_admin", false}, {"permissions", permissions}});
            if (action == "get_contact_settings")
                return Reply::json({{"success", false}, {"message", "forbidden"}});
            return Reply::json({{"success", true}});
        });
        auto* console = new DeveloperScreen(0);
        // The spy is attached before the screen is pushed, so no rightsSettled emission after that
        // point goes uncounted.
        rightsSettled = std::make_unique<QSignalSpy>(console, &DeveloperScreen::rightsSettled);
        nav->pushAndForget(console);
        return console;
    }
    std::unique_ptr<QSignalSpy> rightsSettled; // of the console openConsole made last
};

} // namespace

TEST_F(ConsoleSiteHub, SettingsSectionOffersTheContactEntryOnlyWithTheContactRight)
{
    for (const bool contact : {false, true}) {
        DeveloperScreen* console = openConsole(contact ? ordered_json::array({"contact"}) : ordered_json::array());
        // This console's own rights reply has been applied (a request the
        // server has seen is not yet a reply the console has read).
        LUMORA_WAIT_EQ(rightsSettled->count(), 1);
        // In this setup the scanner section exists only when the contact right was granted.
        EXPECT_EQ(console->findChild<QWidget*>(QStringLiteral("consoleSection_scanner")) != nullptr, contact);
        auto* card = console->findChild<QPushButton*>(QStringLiteral("consoleSection_settings"));
        ASSERT_TRUE(card);
        card->click();
        DevGeneralSettingsTab* tab = nullptr;
        LUMORA_WAIT_UNTIL((tab = console->findChild<DevGeneralSettingsTab*>()) && tab->isVisible());
        // Without the balance right the welcome gift is not offered either.
        LUMORA_WAIT_EQ(tab->cards().size(), contact ? 2 : 1);
        EXPECT_FALSE(tab->giftAllowed());
        if (contact) {
            click(tab->contactButton());
            // The contact button pushes the contact page onto the navigator.
            LUMORA_WAIT_UNTIL(qobject_cast<ContactSettingsPage*>(nav->top()));
            auto* page = qobject_cast<ContactSettingsPage*>(nav->top());
            // A refused fetch: the page offers a new fetch and no save.
            LUMORA_WAIT_EQ(page->phase(), ContactSettingsPage::Phase::failed);
            EXPECT_FALSE(page->saveButton()->isEnabled());
            nav->pop();
        }
        nav->pop();
        // Lets queued events run before the next console is opened in the following iteration.
        QCoreApplication::processEvents();
    }
}

} // namespace lumora_test_gui_console_consolesite_pages_test
