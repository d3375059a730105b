/*
 * Tests the creator's settings step: the visibility rows, the locked options and their dialogs,
 * the organisation-only batch and scan fields that clamp to the wallet, the wallet strip, and the
 * expiry date picker with its limits. Regular mode is built with false and no provider. The
 * organisation tests build it with true and a SmartAccountProvider restored from a stored session,
 * whose wallet requests go to a local TestHttpServer. Dialogs and the date picker are found as
 * overlays by object name and closed with a named button, and each test waits until they are gone
 * before continuing.
 */
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

#include "config/backend_config.h"
#include "core/preferences.h"
#include "providers/smart_account_provider.h"
#include "screens/create/creator_fields.h"
#include "screens/create/qr_creator_screen.h"
#include "screens/create/steps/creator_settings_step.h"
#include "steps_fixture.h"
#include "support/calendar_cells.h"
#include "support/qt_printers.h"
#include "support/test_http_server.h"
#include "support/wait_until.h"
#include "ui/screen_context.h"

namespace lumora_test_gui_creator_createsteps_settings_step_test {

namespace {

using V = CreatorSettingsValues;

class SettingsStepTest : public CreatorStepsTest {
protected:
    void clickRow(CreatorSettingsStep* step, const QString& id)
    {
        QWidget* row = step->visibilityRow(id);
        ASSERT_NE(row, nullptr);
        // Clicks 6 px in from the row's left edge at half its height, then lets queued events run
        // so a dialog or a new selection is in place when the caller checks.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(6, row->height() / 2));
        QCoreApplication::processEvents();
    }
    void closeWith(const char* dialog, const char* button)
    {
        QWidget* d = waitForOverlay(dialog);
        ASSERT_NE(d, nullptr);
        QTest::mouseClick(d->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
        // Waits for the overlay to disappear so the next step cannot find the one that is closing.
        LUMORA_WAIT_UNTIL(overlay(dialog) == nullptr);
    }
};

TEST_F(SettingsStepTest, RegularModeKeepsSelfTrackingAndOnlyPreviewsTheLockedOptions)
{
    auto* step = mount(new CreatorSettingsStep(false, nullptr));
    // Regular mode starts on the direct public option.
    EXPECT_EQ(step->values().visibility, V::kPublicDirect);
    EXPECT_EQ(step->batchField(), nullptr); // no organisation rows
    EXPECT_EQ(step->findChild<QWidget*>(QStringLiteral("walletStrip")), nullptr);
    EXPECT_EQ(step->findChild<QWidget*>(QStringLiteral("expiryCard")), nullptr);

    const struct {
        QString id;
        bool locked;
        const char* closeButton;
    } rows[] = {{V::kPublicTracked, true, "lockedCancel"},
                {V::kPrivateOrg, true, "lockedJoin"},
                {V::kPublicDirect, false, nullptr}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id.toStdString());
        // In regular mode the tracked and private options are locked; the direct option is open.
        EXPECT_EQ(step->isLocked(r.id), r.locked);
        clickRow(step, r.id);
        if (r.locked) {
            QWidget* dialog = waitForOverlay("lockedOptionDialog");
            ASSERT_NE(dialog, nullptr);
            // Joins every label's text with '|' so that a caption followed by its value can be
            // matched as one string, for example "QR Count|1|".
            const QString all = [&] {
                QString text;
                for (QLabel* l : dialog->findChildren<QLabel*>())
                    text += l->text() + QLatin1Char('|');
                return text;
            }();
            EXPECT_TRUE(all.contains(QStringLiteral("QR Count|1|"))) << all.toStdString();
            EXPECT_TRUE(all.contains(QStringLiteral("Max total scans|100|")));
            EXPECT_TRUE(all.contains(QStringLiteral("Max scans per device|10|")));
            // Cancel for the tracked row and Join for the private one; either way the chosen
            // visibility stays as it was.
            closeWith("lockedOptionDialog", r.closeButton);
        } else {
            // An open option that is already chosen opens no overlay.
            EXPECT_EQ(host->contents(), QList<QWidget*>());
        }
        EXPECT_EQ(step->values().visibility, V::kPublicDirect);
    }

    // The information icon explains an option without choosing it.
    QWidget* tracked = step->visibilityRow(V::kPublicTracked);
    // The info button sits inside the row but is clicked on its own, so it shows the explanation
    // and leaves visibility unchanged.
    QTest::mouseClick(tracked->findChild<QToolButton*>(QStringLiteral("visibilityInfo")), Qt::LeftButton);
    QWidget* info = waitForOverlay("privacyInfoDialog");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->findChild<QLabel*>(QStringLiteral("privacyInfoText"))->text(),
              QStringLiteral("You can track the QR codes you created and see who scanned them in detail."));
    closeWith("privacyInfoDialog", "privacyInfoClose");
    EXPECT_EQ(step->values().visibility, V::kPublicDirect);
}

TEST(ExpiryDateLimitsTest, TomorrowToEighteenTwentyFiveDaysAhead)
{
    const struct {
        QDateTime now;
        std::optional<QDateTime> chosen;
        QDate first, initial, last;
    } cases[] = {
        {QDateTime(QDate(2026, 3, 1), QTime(12, 0)), std::nullopt, QDate(2026, 3, 2), QDate(2026, 3, 31),
         QDate(2031, 2, 28)},
        {QDateTime(QDate(2024, 2, 28), QTime(23, 59, 59)), std::nullopt, QDate(2024, 2, 29), QDate(2024, 3, 29),
         QDate(2029, 2, 26)},
        {QDateTime(QDate(2026, 3, 1), QTime(12, 0)), QDateTime(QDate(2027, 3, 9), QTime(0, 0)), QDate(2026, 3, 2),
         QDate(2027, 3, 9), QDate(2031, 2, 28)},
    };
    // first is the next calendar day, initial is 30 days after now unless a date was chosen, and
    // last is 1825 days after now. From 2026-03-01 the span crosses 2028-02-29, so last is
    // 2031-02-28. From 2024-02-28 23:59:59, first is 02-29 whatever the hour, initial is 03-29
    // because February 2024 has 29 days, and last is 2029-02-26 because two leap days fall inside
    // the span. A chosen date becomes the initial one and leaves first and last unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString());
        const ExpiryDateLimits limits = ExpiryDateLimits::at(c.now, c.chosen);
        EXPECT_EQ(limits.first, c.first);
        EXPECT_EQ(limits.initial, c.initial);
        EXPECT_EQ(limits.last, c.last);
    }
}

// The organisation rows, with a restored session whose wallet the test server answers.
class OrganisationSettingsTest : public SettingsStepTest {
protected:
    void SetUp() override
    {
        SettingsStepTest::SetUp();
        BackendConfig config = BackendConfig::defaults();
        // Every backend call goes to the local test server.
        config.baseUrl = server.baseUrl();
        config.anonKey = QStringLiteral("test-anon-key");
        BackendConfig::setCurrent(config);
        // A stored session for org ORG1 that tryRestoreSession reads back below; the restore must
        // succeed for the provider to be usable.
        Preferences::instance().setString(
            SmartAccountProvider::kSessionKey,
            QStringLiteral(R"({"orgCode":"ORG1","orgName":"Acme","role":"admin","memberId":null,"memberName":null,)"
                           R"("orgId":"9","orgKey":"k","sessionToken":"tok","recoveryEmail":null,"phone":null})"));
        session = new SmartAccountProvider(window.get());
        // Set before restoring; the wallet request later carries this device code.
        session->useDeviceCode(QStringLiteral("dev-1"));
        ASSERT_TRUE(waitForTask(session->tryRestoreSession()));
    }
    void TearDown() override
    {
        SettingsStepTest::TearDown();
        // Resets the backend config only after the base teardown has removed the widgets that used
        // it.
        BackendConfig::reset();
    }
    void answerWallet(qint64 qr, qint64 scans)
    {
        // Replaces the wallet route's reply, so later requests receive the new balances.
        server.route(QStringLiteral("/functions/v1/wallet"),
                     TestHttpServer::Reply::json(
                         {{"success", true}, {"wallet", {{"qr_balance", qr}, {"scan_balance", scans}}}}));
    }

    TestHttpServer server;
    SmartAccountProvider* session = nullptr;
};

TEST_F(OrganisationSettingsTest, TheCreatorLoadsTheWalletAtStartAndTheStripRefreshesIt)
{
    answerWallet(0, 250);
    QRCreatorParams params;
    params.mode = QRCreatorMode::smart;
    params.accountProvider = session;
    auto* creator = mount(new QRCreatorScreen(params));
    // The creator fetches the wallet on its own at start; waiting for scanBalance waits for that
    // reply.
    LUMORA_WAIT_UNTIL(creator->state().settings.scanBalance.has_value());
    ASSERT_EQ(server.requestsTo(QStringLiteral("/functions/v1/wallet")).size(), 1);
    const ordered_json body = server.requestsTo(QStringLiteral("/functions/v1/wallet")).first().json();
    EXPECT_EQ(body.value("org_code", ""), "ORG1");
    EXPECT_EQ(body.value("device_code", ""), "dev-1");
    EXPECT_EQ(creator->state().settings.qrBalance, 0);
    EXPECT_EQ(creator->state().settings.scanBalance, 250);
    EXPECT_FALSE(creator->state().settings.loadingBalance);

    // Step 3 is the settings step; switching to it makes settingsStep() return the mounted step.
    creator->setState([](QRCreatorState& s) { s.step = 3; });
    CreatorSettingsStep* step = creator->settingsStep();
    ASSERT_NE(step, nullptr);
    auto* qr = step->findChild<QLabel*>(QStringLiteral("qrBalance"));
    auto* scans = step->findChild<QLabel*>(QStringLiteral("scanBalance"));
    ASSERT_NE(qr, nullptr);
    EXPECT_EQ(qr->text(), QStringLiteral("0"));
    EXPECT_EQ(scans->text(), QStringLiteral("250"));
    // Each caption in the form of its balance.
    const auto caption = [](QWidget* strip, const char* name) {
        auto* label = strip ? strip->findChild<QLabel*>(QLatin1String(name)) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    };
    // The QR caption follows the localized count form for 0.
    EXPECT_EQ(caption(step, "qrBalanceCaption"), AppLocalizations::countText(QStringLiteral("walletQrRemaining"), 0));
    EXPECT_EQ(step->findChild<QLabel*>(QStringLiteral("scanBalanceCaption"))->text(),
              QStringLiteral("scans remaining"));
    const ColorScheme& s = ScreenContext::theme(step).colorScheme;
    // A zero QR balance is drawn in the error color, and a non-zero scan balance in the primary
    // color.
    EXPECT_EQ(qr->palette().color(QPalette::WindowText), s.error);
    EXPECT_EQ(scans->palette().color(QPalette::WindowText), s.primary);

    // The refresh asks again and the strip shows the new balances.
    answerWallet(12, 90);
    QTest::mouseClick(step->findChild<QToolButton*>(QStringLiteral("walletRefresh")), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(creator->state().settings.qrBalance == 12);
    // The refresh sends one more wallet request, making two in all.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/functions/v1/wallet")).size(), 2);
    // The step's widgets are looked up again from the creator each time, since the state change
    // may rebuild them.
    LUMORA_WAIT_UNTIL(
        creator->settingsStep() && creator->settingsStep()->findChild<QLabel*>(QStringLiteral("qrBalance"))
        && creator->settingsStep()->findChild<QLabel*>(QStringLiteral("qrBalance"))->text() == QStringLiteral("12"));
    EXPECT_EQ(creator->settingsStep()->values().scanBalance, 90);

    // One credit left is one "scan remaining".
    answerWallet(12, 1);
    QTest::mouseClick(creator->settingsStep()->findChild<QToolButton*>(QStringLiteral("walletRefresh")),
                      Qt::LeftButton);
    LUMORA_WAIT_UNTIL(creator->state().settings.scanBalance == 1);
    LUMORA_WAIT_UNTIL(
        creator->settingsStep() && creator->settingsStep()->findChild<QLabel*>(QStringLiteral("scanBalance"))
        && creator->settingsStep()->findChild<QLabel*>(QStringLiteral("scanBalance"))->text() == QStringLiteral("1"));
    // With a balance of 1, the caption turns singular.
    EXPECT_EQ(caption(creator->settingsStep(), "scanBalanceCaption"), QStringLiteral("scan remaining"));
}

TEST_F(OrganisationSettingsTest, WithoutABalanceTheStripShowsDashes)
{
    auto* step = mount(new CreatorSettingsStep(true, session));
    // With no wallet answer the balances are unknown, so each shows a dash in the primary color
    // rather than the error color used for zero.
    EXPECT_EQ(step->findChild<QLabel*>(QStringLiteral("qrBalance"))->text(), QStringLiteral("—"));
    EXPECT_EQ(step->findChild<QLabel*>(QStringLiteral("scanBalance"))->text(), QStringLiteral("—"));
    EXPECT_EQ(step->findChild<QLabel*>(QStringLiteral("qrBalance"))->palette().color(QPalette::WindowText),
              ScreenContext::theme(step).colorScheme.primary);
}

TEST_F(OrganisationSettingsTest, OptionsOpenWithASessionAndTheFieldsClampToTheWallet)
{
    auto* step = mount(new CreatorSettingsStep(true, session));
    V wallet = step->values();
    wallet.qrBalance = 40;
    wallet.scanBalance = 250;
    // The balances are set by hand through setValues, so this test needs no wallet reply.
    step->setValues(wallet);

    // Only the tracked and private options, open and not chosen; the count field waits for a choice.
    EXPECT_EQ(step->visibilityRow(V::kPublicDirect), nullptr);
    // No visibility is preselected when a session is present.
    EXPECT_FALSE(step->values().visibility);
    EXPECT_FALSE(step->isLocked(V::kPublicTracked));
    EXPECT_FALSE(step->isLocked(V::kPrivateOrg));
    EXPECT_EQ(step->batchField(), nullptr);
    clickRow(step, V::kPublicTracked);
    EXPECT_EQ(step->values().visibility, V::kPublicTracked);
    // The batch field appears only once an option is chosen.
    ASSERT_NE(step->batchField(), nullptr);
    EXPECT_EQ(host->contents(), QList<QWidget*>());

    // 3 codes with 250 scans: at most 83 each; a larger number turns into 83.
    QLineEdit* batch = step->batchField()->lineEdit();
    batch->selectAll();
    QTest::keyClicks(batch, QStringLiteral("3"));
    // The per-code maximum is the scan balance divided by the code count, rounded down: 250 / 3 =
    // 83.33 becomes 83.
    EXPECT_EQ(step->totalScansField()->belowText(), QStringLiteral("Max allowed: 83"));
    QTest::keyClicks(step->totalScansField()->lineEdit(), QStringLiteral("750"));
    // An entry over the maximum is rewritten to 83, with the cursor left after its two digits.
    EXPECT_EQ(step->totalScansField()->text(), QStringLiteral("83"));
    EXPECT_EQ(step->totalScansField()->lineEdit()->cursorPosition(), 2);
    EXPECT_EQ(step->values().maxTotalScansText, QStringLiteral("83"));
    // The summary multiplies the count by the scans per code: 3 × 83 = 249.
    EXPECT_EQ(step->findChild<QLabel*>(QStringLiteral("totalScansText"))->text(),
              QStringLiteral("3 × 83 = 249  Total Scans"));
    // Scans per device cannot exceed the scans allowed per code.
    EXPECT_EQ(step->perDeviceField()->maxValue(), 83);
    // The count field holds at most the QR balance.
    batch->selectAll();
    QTest::keyClicks(batch, QStringLiteral("41"));
    // 41 is above the QR balance of 40, so the count is held at 40.
    EXPECT_EQ(step->values().batchText, QStringLiteral("40"));

    // An error from the create checks shows under its field until the field is typed in.
    step->showCheckResult(CreateChecks::check(step->createCheckInput()));
    EXPECT_EQ(step->batchField()->errorText(), std::nullopt);
    QLineEdit* total = step->totalScansField()->lineEdit();
    total->selectAll();
    // Emptying the total makes the next check report that field as required.
    QTest::keyClick(total, Qt::Key_Backspace);
    step->showCheckResult(CreateChecks::check(step->createCheckInput()));
    EXPECT_EQ(step->totalScansField()->belowText(), QStringLiteral("This field is required"));
    QTest::keyClicks(total, QStringLiteral("1"));
    // Typing also clears the step's maxScansError value, not only the field's error text.
    EXPECT_EQ(step->totalScansField()->errorText(), std::nullopt);
    EXPECT_EQ(step->values().maxScansError, std::nullopt);
}

TEST_F(OrganisationSettingsTest, TheDatePickerOffersTomorrowToFiveYearsAndACancelKeepsTheExpiry)
{
    answerWallet(10, 10);
    auto* step = mount(new CreatorSettingsStep(true, session));
    const ExpiryDateLimits limits = ExpiryDateLimits::at(QDateTime::currentDateTime(), std::nullopt);

    // Cancel first, then OK, each in its own picker session; after OK the expiry must be set.
    for (const char* button : {"expiryCancel", "expiryOk"}) {
        SCOPED_TRACE(button);
        QTest::mouseClick(step->findChild<QPushButton*>(QStringLiteral("expiryDateBox")), Qt::LeftButton);
        QWidget* picker = waitForOverlay("expiryDatePicker");
        ASSERT_NE(picker, nullptr);
        auto* calendar = picker->findChild<QCalendarWidget*>();
        EXPECT_EQ(calendar->minimumDate(), limits.first);
        EXPECT_EQ(calendar->maximumDate(), limits.last);
        EXPECT_EQ(calendar->selectedDate(), limits.initial);
        // Neither today nor a day past the last can be selected.
        calendar->setSelectedDate(limits.last.addDays(3));
        EXPECT_EQ(calendar->selectedDate(), limits.last);
        calendar->setSelectedDate(limits.first.addDays(-1));
        EXPECT_EQ(calendar->selectedDate(), limits.first);
        closeWith("expiryDatePicker", button);
        if (QLatin1String(button) == QLatin1String("expiryCancel")) {
            // Cancel leaves the expiry unset.
            EXPECT_FALSE(step->values().expiresAt);
        }
    }
    // OK applies asynchronously, so the test waits for the value.
    LUMORA_WAIT_UNTIL(step->values().expiresAt.has_value());
    EXPECT_EQ(step->values().expiresAt->date(), limits.first);
    // The box shows the chosen date as yyyy/MM/dd.
    EXPECT_EQ(step->findChild<QPushButton*>(QStringLiteral("expiryDateBox"))->text(),
              limits.first.toString(QStringLiteral("yyyy/MM/dd")));
    // Clearing returns to no expiry and the permanent label.
    QTest::mouseClick(step->findChild<QPushButton*>(QStringLiteral("clearExpiry")), Qt::LeftButton);
    EXPECT_FALSE(step->values().expiresAt);
    EXPECT_EQ(step->findChild<QPushButton*>(QStringLiteral("expiryDateBox"))->text(),
              QStringLiteral("No expiry (permanent)"));
}

// The expiry calendar draws selected the day OK returns, in a language whose
// week starts on another day too.
TEST_F(OrganisationSettingsTest, TheDatePickerHighlightsTheDayItReturns)
{
    answerWallet(10, 10);
    auto* step = mount(new CreatorSettingsStep(true, session));
    const ExpiryDateLimits limits = ExpiryDateLimits::at(QDateTime::currentDateTime(), std::nullopt);
    // Each language reopens the picker on the same step.
    for (const char* language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        // The table is switched before the picker opens, so the picker is built under that
        // language.
        AppLocalizations::selectTable(QLatin1String(language));
        QTest::mouseClick(step->findChild<QPushButton*>(QStringLiteral("expiryDateBox")), Qt::LeftButton);
        QWidget* picker = waitForOverlay("expiryDatePicker");
        ASSERT_NE(picker, nullptr);
        auto* calendar = picker->findChild<QCalendarWidget*>();
        ASSERT_EQ(calendar->selectedDate(), limits.initial);
        // highlightedDay reads which day the calendar draws as selected; it must match the date
        // the picker holds.
        EXPECT_EQ(highlightedDay(calendar), limits.initial.day());
        closeWith("expiryDatePicker", "expiryOk");
        LUMORA_WAIT_UNTIL(step->values().expiresAt.has_value());
        EXPECT_EQ(step->values().expiresAt->date(), limits.initial);
        // Clearing makes the next language's picker open on limits.initial again.
        QTest::mouseClick(step->findChild<QPushButton*>(QStringLiteral("clearExpiry")), Qt::LeftButton);
    }
}

} // namespace

} // namespace lumora_test_gui_creator_createsteps_settings_step_test
