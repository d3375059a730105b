/*
 * GUI tests that open the organisation code details sheet, and the edit sheet reached through the
 * codes list, against a scripted HTTP server, then read their widgets, the requests sent and the
 * toasts shown. SetUp puts a handler in front of the fixture's own answers. It records wallet
 * balance reads and code updates and counts status toggles, while every other request still
 * reaches the fixture. code() builds the model most tests open, and openSheet() shows a sheet in
 * the overlay host with callbacks that collect changed and analytics codes into fields the tests
 * inspect. Tests that reuse the fixture across cases clear those lists and the current toast
 * before each case.
 */
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "gui/orgcodes/org_codes_fixture.h"
#include "screens/create/types/base_qr_input_screen.h"
#include "screens/org/edit_review_sheet.h"
#include "screens/org/org_details_sheet.h"
#include "screens/org/org_list_card.h"
#include "screens/org/smart_account_analytics_screen.h"
#include "support/label_ink.h"
#include "ui/control_style.h"
#include "widgets/common/smart_text_field.h"
#include "widgets/reader/busy_spinner.h"
#include "widgets/settings/animated_settings_card.h"

namespace lumora_test_gui_orgscans_details_sheet_test {

namespace {

// The details sheet and the edit sheet against the scripted "image_codes"
// backend, with the wallet's balance and the code update added.
class OrgDetailsSheetGui : public OrgCodesFixture {
protected:
    // The base SetUp runs first so the server and the fixture's routes exist; the handler set here
    // then decides each request and returns answer(r) for anything it does not take itself.
    void SetUp() override
    {
        OrgCodesFixture::SetUp();
        server.setHandler([this](const Request& r) -> std::optional<Reply> {
            const ordered_json body = r.json();
            // Reads without a body (the dashboard's resolver link) are left to the routes.
            const std::string action = body.is_object() ? body.value("action", "") : std::string();
            // Balance reads are answered with walletReply, which a test may replace before opening
            // the edit sheet, and their bodies are kept so the session token sent can be checked.
            if (r.path == QStringLiteral("/functions/v1/wallet") && action == "get_balance") {
                walletBodies.push_back(body);
                return walletReply;
            }
            // A toggle is only counted and then falls through to answer(r), so the fixture's
            // scripted reply still serves it; two quick clicks must leave this count at one.
            if (r.path == QStringLiteral("/functions/v1/image_codes") && action == "toggle_status")
                ++toggles;
            // Update bodies are kept whole so tests can read max_total_scans, label, data_type,
            // data and expires_at, and each is answered with updateReply.
            if (r.path == QStringLiteral("/functions/v1/image_codes") && action == "update_code") {
                updates.push_back(body);
                return updateReply;
            }
            return answer(r);
        });
    }

    // Builds one wifi code with four scans and a content map mixing a known key in upper case, the
    // formatted string, an unknown key and an empty value, the mix the content row test checks.
    // Without expiresAt the row has no expires_at at all; with it the date is written in UTC ISO
    // form, so a date an hour back makes the sheet treat the code as past its date.
    static OrgCodeModel code(const char* status = "active", std::optional<QDateTime> expiresAt = {})
    {
        ordered_json r = row(QStringLiteral("ORG1-0007"), "wifi", 1, status);
        r["label"] = "Lobby";
        r["scan_count"] = 4;
        r["creator_name"] = "Ada";
        r["data"] = {{"SSID", "Lobby Net"}, {"formatted", "WIFI:S:Lobby Net;;"}, {"Custom_Key", "v"}, {"note", ""}};
        if (expiresAt)
            r["expires_at"] = expiresAt->toUTC().toString(Qt::ISODate).toStdString();
        return OrgCodeModel::fromJson(r);
    }

    // Opens a sheet for the code with the owner token and returns it. admin decides whether an
    // edit callback exists, deletes whether a delete callback exists; onChanged and onAnalytics
    // append to changed and analytics. The host shows it at the bottom, full width, with no
    // margins.
    OrgDetailsSheet* openSheet(const OrgCodeModel& c, bool admin = true, bool deletes = true)
    {
        OrgDetailsSheet::Callbacks callbacks;
        // With no onDelete the sheet offers no delete button, as the read only case checks.
        if (deletes)
            callbacks.onDelete = [] {};
        callbacks.onChanged = [this](const OrgCodeModel& changedCode) { changed << changedCode; };
        callbacks.onAnalytics = [this](const OrgCodeModel& opened) { analytics << opened; };
        if (admin)
            callbacks.onEdit = []() -> QCoro::Task<std::optional<OrgCodeModel>> { co_return std::nullopt; };
        auto* sheet = new OrgDetailsSheet(c, "ORG1", "dev-gui-000111", admin, QStringLiteral("owner-token"),
                                          std::move(callbacks), window.get());
        OverlayHost::Options options;
        options.alignment = Qt::AlignBottom | Qt::AlignHCenter;
        options.fullWidth = true;
        options.margins = QMargins();
        host->showAndForget(sheet, options);
        return sheet;
    }

    // Null gives false. isVisibleTo(window) checks the widget and its ancestors up to its window,
    // so the answer does not depend on the window itself being on screen.
    static bool shown(QWidget* w) { return w && w->isVisibleTo(w->window()); }

    std::vector<ordered_json> walletBodies;
    std::vector<ordered_json> updates;
    // A balance of 20 scans is what the raise test measures each raise against.
    Reply walletReply = Reply::json({{"success", true}, {"wallet", {{"qr_balance", 5}, {"scan_balance", 20}}}});
    Reply updateReply = Reply::json({{"success", true}, {"qr_balance", 4}, {"scan_balance", 17}});
    // Every code handed to onChanged, in order; tests clear it before each case.
    QList<OrgCodeModel> changed;
    // Every code handed to onAnalytics.
    QList<OrgCodeModel> analytics;
    int toggles = 0;
};

} // namespace

// Each case opens a code that expired an hour before and scripts the fixture's expire reply: a
// success with five refunded scans, a success with none, and a refusal. Only a success turns the
// status to expired, zeroes scansRemaining and calls onChanged, and only a positive refund count
// gives a toast.
TEST_F(OrgDetailsSheetGui, ACodePastItsDateIsExpiredOnOpeningOnlyWhenTheBackendSaysSo)
{
    struct Case {
        ordered_json reply;
        bool expires;
        QString toast;
    };
    const Case cases[] = {
        {{{"success", true}, {"scans_refunded", 5}},
         true,
         AppLocalizations::translateParams(QStringLiteral("expiredScansRefunded"),
                                           {{QStringLiteral("n"), qlonglong(5)}})},
        {{{"success", true}, {"scans_refunded", 0}}, true, QString()},
        {{{"success", false}, {"message", "not_expired"}}, false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.dump());
        // Clears the previous case's toast so toast() can show only this case's, or nothing.
        CustomSnackBar::dismissCurrent();
        changed.clear();
        // expired is the fixture's record of codes the sheet asked to expire; clearing it keeps
        // the check below to this case.
        expired.clear();
        expireReply = c.reply;
        OrgDetailsSheet* sheet = openSheet(code("active", QDateTime::currentDateTimeUtc().addSecs(-3600)));
        // The request is already running as openSheet returns, before any event is processed.
        EXPECT_TRUE(sheet->isExpiryRunning());
        LUMORA_WAIT_UNTIL(!sheet->isExpiryRunning());
        EXPECT_EQ(expired, QStringList{"ORG1-0007"});
        EXPECT_EQ(sheet->currentCode().isExpiredStatus(), c.expires);
        // A refusal leaves the code as it was, so onChanged is not called.
        EXPECT_EQ(changed.size(), c.expires ? 1 : 0);
        EXPECT_EQ(shown(sheet->expiredBadge()), c.expires);
        if (c.expires) {
            EXPECT_EQ(changed.first().status, "expired");
            EXPECT_EQ(changed.first().scansRemaining, 0);
        }
        // Past its date, nothing can be paused or edited either way.
        EXPECT_FALSE(shown(sheet->statusButton()));
        EXPECT_FALSE(shown(sheet->editChip()));
        EXPECT_EQ(sheet->expiryChip()->text(), loc("orgCodeExpired"));
        // The empty QString of the last two cases checks that no toast appeared.
        EXPECT_EQ(toast(), c.toast);
        // Closing here keeps a single details sheet open across cases.
        sheet->closeSheet();
    }
}

// A status of expired with no date needs no backend request: the badge shows at once, there is no
// days chip, and the expiry row reads as having none.
TEST_F(OrgDetailsSheetGui, AnExpiredStatusWithoutADateShowsTheBadgeAndAsksNothing)
{
    OrgDetailsSheet* sheet = openSheet(code("expired"));
    EXPECT_FALSE(sheet->isExpiryRunning());
    EXPECT_TRUE(shown(sheet->expiredBadge()));
    EXPECT_EQ(sheet->expiredBadge()->text(), loc("qrStatusExpired"));
    EXPECT_FALSE(shown(sheet->pausedBadge()));
    EXPECT_FALSE(shown(sheet->statusButton()));
    EXPECT_FALSE(shown(sheet->editChip()));
    EXPECT_EQ(sheet->expiryValue()->text(), loc("orgNoExpiry"));
    EXPECT_EQ(sheet->expiryChip(), nullptr);
    EXPECT_TRUE(expired.isEmpty());
}

// Runs as administrator and as member on a paused code. Only the administrator gets the status
// button, which offers resume since the code is paused, and the edit chip; both see PDF, delete,
// analytics and the paused badge. The count chip shows scan_count 4 as ×4.
TEST_F(OrgDetailsSheetGui, AdministratorsAndMembersSeeTheirControlsAndTheContentRows)
{
    for (const bool admin : {true, false}) {
        SCOPED_TRACE(admin ? "administrator" : "member");
        OrgDetailsSheet* sheet = openSheet(code("paused"), admin);
        EXPECT_EQ(shown(sheet->statusButton()), admin);
        EXPECT_EQ(shown(sheet->editChip()), admin);
        EXPECT_TRUE(shown(sheet->pdfButton()));
        EXPECT_TRUE(shown(sheet->deleteButton()));
        EXPECT_TRUE(shown(sheet->analyticsButton()));
        EXPECT_TRUE(shown(sheet->pausedBadge()));
        if (admin) {
            EXPECT_EQ(sheet->statusButton()->toolTip(), loc("qrResume"));
        }
        EXPECT_EQ(sheet->countChip()->text(), "×4");
        EXPECT_EQ(sheet->expiryValue()->text(), loc("orgNoExpiry"));

        // Content rows: the known key translated whatever its case, the
        // unknown one as it stands, no "formatted", no empty value.
        QStringList keys, values;
        // Keys and values are read by object name in layout order, so the expected lists also fix
        // the row order.
        for (QLabel* l : sheet->contentBody()->findChildren<QLabel*>(QStringLiteral("contentKey")))
            keys << l->text();
        for (QLabel* l : sheet->contentBody()->findChildren<QLabel*>(QStringLiteral("contentValue")))
            values << l->text();
        EXPECT_EQ(keys, (QStringList{loc("qrReaderFieldSsid"), "Custom_Key"}));
        EXPECT_EQ(values, (QStringList{"Lobby Net", "v"}));
        // The creator's name and the short id.
        EXPECT_EQ(sheet->detailsBody()->findChild<QWidget*>("creatorRow")->findChild<QLabel*>("value")->text(), "Ada");
        // The copy row shows the part of ORG1-0007 after the dash.
        EXPECT_EQ(sheet->copyRow()->findChild<QLabel*>("value")->text(), "0007");

        // The analytics button closes the sheet and hands on the code it opened with.
        analytics.clear();
        // The sheet closes before the code is handed on, and that code keeps the paused status it
        // opened with.
        QTest::mouseClick(sheet->analyticsButton(), Qt::LeftButton);
        EXPECT_TRUE(overlaysNamed("orgDetailsSheet").isEmpty());
        ASSERT_EQ(analytics.size(), 1);
        EXPECT_EQ(analytics.first().fullCode, "ORG1-0007");
        EXPECT_EQ(analytics.first().status, "paused");
    }
    // Without a delete callback (an operator other than the administrator of
    // the operators' organisation) the sheet offers no delete.
    OrgDetailsSheet* readOnly = openSheet(code("paused"), false, false);
    EXPECT_FALSE(shown(readOnly->deleteButton()));
    EXPECT_TRUE(shown(readOnly->pdfButton()));

    // Without any content entry the section shows a dash.
    OrgCodeModel empty = code();
    // Only the formatted entry and an empty value remain, and both are left out of the rows, so
    // the section falls back to the dash label.
    empty.data = ordered_json::parse(R"({"formatted":"x","a":""})");
    OrgDetailsSheet* sheet = openSheet(empty);
    auto* dash = sheet->contentBody()->findChild<QLabel*>("contentEmpty");
    ASSERT_NE(dash, nullptr);
    EXPECT_EQ(dash->text(), "—");
}

// The window's direction is set before each sheet opens, so the sheet is built in it; the wait
// gives the labels a size before their drawn ink is measured.
TEST_F(OrgDetailsSheetGui, TheDateAndContentValuesStartAtTheLeadingEdgeOfEitherDirection)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        window->setLayoutDirection(direction);
        OrgDetailsSheet* sheet = openSheet(code());
        LUMORA_WAIT_UNTIL(sheet->isVisible() && sheet->contentBody()->width() > 0);
        // The date under the title and each value beside its key, whatever
        // the direction of their own (Latin) text.
        QList<QLabel*> labels = sheet->contentBody()->findChildren<QLabel*>(QStringLiteral("contentValue"));
        ASSERT_FALSE(labels.isEmpty());
        labels << sheet->dateLabel();
        for (QLabel* label : labels)
            expectInkAtLeadingEdge(label, direction);
        // The sheet is closed and its overlay awaited, so the next direction finds only its own
        // details sheet.
        sheet->closeSheet();
        LUMORA_WAIT_UNTIL(overlaysNamed("orgDetailsSheet").isEmpty());
    }
}

// The days count rounds partial days up: 7 days and an hour reads 8, 6 days and an hour 7, two
// hours 1. Eight days is green and seven or fewer orange, so the boundary sits between 8 and 7.
// The extra hour keeps each case off a day boundary while the test runs. A future date leaves the
// status button and starts no expire request.
TEST_F(OrgDetailsSheetGui, TheDaysLeftChipIsGreenAboveAWeekAndOrangeWithin)
{
    struct Case {
        qint64 secs;
        int days;
        QColor color;
    };
    const Case cases[] = {
        {7 * 86400 + 3600, 8, OrgListCard::kGreen},
        {6 * 86400 + 3600, 7, OrgListCard::kOrange},
        {2 * 3600, 1, OrgListCard::kOrange},
    };
    for (const Case& c : cases) {
        OrgDetailsSheet* sheet = openSheet(code("active", QDateTime::currentDateTimeUtc().addSecs(c.secs)));
        ASSERT_NE(sheet->expiryChip(), nullptr);
        EXPECT_EQ(sheet->expiryChip()->text(), QString::number(c.days) + ' ' + loc("orgDaysRemaining"));
        // The chip colour is matched as the CSS text ControlStyle gives for it, ignoring case.
        EXPECT_TRUE(sheet->expiryChip()->styleSheet().contains(ControlStyle::cssColor(c.color), Qt::CaseInsensitive))
            << c.days;
        EXPECT_TRUE(shown(sheet->statusButton()));
        EXPECT_FALSE(sheet->isExpiryRunning());
        sheet->closeSheet();
    }
    // None of the future dates made the sheet ask for expiry.
    EXPECT_TRUE(expired.isEmpty());
}

// The scan log is fetched only when its card is tapped, so nothing is asked on opening. A failed
// fetch shows the network failure text and a retry button and keeps the count chip at the code's
// ×4; the retry's success replaces it with the number of loaded scans, here one.
TEST_F(OrgDetailsSheetGui, AFailedScanLogKeepsTheCountAndCanBeAskedAgain)
{
    scansFail = true;
    OrgDetailsSheet* sheet = openSheet(code());
    EXPECT_TRUE(scansAsked.isEmpty());
    Q_EMIT sheet->scanLogCard()->tapped();
    LUMORA_WAIT_UNTIL(sheet->scansFailed());
    EXPECT_FALSE(sheet->scansLoaded());
    EXPECT_EQ(sheet->countChip()->text(), "×4");
    ASSERT_NE(sheet->scansRetryButton(), nullptr);
    EXPECT_EQ(sheet->scanBody()->findChild<QLabel*>("scanLogFailedText")->text(), loc("loadFailedNetwork"));

    // The next fetch succeeds.
    scansFail = false;
    QTest::mouseClick(sheet->scansRetryButton(), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(sheet->scansLoaded());
    EXPECT_FALSE(sheet->scansFailed());
    EXPECT_EQ(sheet->countChip()->text(), "×1");
    EXPECT_EQ(sheet->scanLogCard()->subtitle(), "1");
    auto* member = sheet->scanBody()->findChild<QLabel*>("scanMember");
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->text(), "Deniz");
    EXPECT_EQ(sheet->scanBody()->findChild<QLabel*>("scanLocation")->text(), "Izmir, Türkiye");

    // Closing and opening the card again asks nothing more.
    Q_EMIT sheet->scanLogCard()->tapped();
    Q_EMIT sheet->scanLogCard()->tapped();
    // The two fetches are the failed one and the retry; the two taps above reopened the loaded
    // card without fetching.
    EXPECT_EQ(scansAsked.size(), 2);
}

// Refused attempts stand in the log marked with their reason; the count is of scans.
TEST_F(OrgDetailsSheetGui, TheScanLogMarksRefusedAttemptsAndCountsScansOnly)
{
    // Two refused attempts join the fixture's scan. The count chip and subtitle stay at one, while
    // the log items are marked in order: nothing for the scan, then the paused and device limit
    // reasons.
    moreScans = ordered_json::array(
        {{{"device_code", "dev-scanner-1"}, {"result", "paused"}, {"scanned_at", "2026-04-02T11:00:00Z"}},
         {{"device_code", "dev-scanner-2"},
          {"result", "device_limit_reached"},
          {"scanned_at", "2026-04-02T12:00:00Z"}}});
    OrgDetailsSheet* sheet = openSheet(code());
    Q_EMIT sheet->scanLogCard()->tapped();
    LUMORA_WAIT_UNTIL(sheet->scansLoaded());
    EXPECT_EQ(sheet->countChip()->text(), "×1");
    EXPECT_EQ(sheet->scanLogCard()->subtitle(), "1");
    QStringList marks;
    for (QWidget* item : sheet->scanBody()->findChildren<QWidget*>("scanItem")) {
        auto* refusal = item->findChild<QLabel*>("scanRefusal");
        marks << (refusal ? refusal->text() : QString());
    }
    EXPECT_EQ(marks, (QStringList{QString(), loc("orgScanRefusedPaused"), loc("orgScanRefusedDeviceLimit")}));
}

// A system the server could not name reads in the program's language in the
// scan log, the program's own name beside it as it stands.
TEST_F(OrgDetailsSheetGui, TheScanLogNamesAnUnknownSystemInTheProgramsLanguage)
{
    // Under the French table the first system label is shown as sent, while the unknown one is
    // translated with the app name after the dash kept. The table is set back to English at the
    // end so later tests read English texts.
    moreScans = ordered_json::array({{{"device_code", "dev-scanner-3"},
                                      {"result", "success"},
                                      {"os_name", "Unknown \u2014 Lumora"},
                                      {"scanned_at", "2026-04-02T09:00:00Z"}}});
    AppLocalizations::selectTable(QStringLiteral("fr"));
    OrgDetailsSheet* sheet = openSheet(code());
    Q_EMIT sheet->scanLogCard()->tapped();
    LUMORA_WAIT_UNTIL(sheet->scansLoaded());
    QStringList systems;
    for (QLabel* os : sheet->scanBody()->findChildren<QLabel*>("scanOs"))
        systems << os->text();
    EXPECT_EQ(systems, (QStringList{QStringLiteral("Android"), QStringLiteral("Inconnu \u2014 Lumora")}));
    AppLocalizations::selectTable(QStringLiteral("en"));
}

TEST_F(OrgDetailsSheetGui, TwoQuickPauseClicksSendOneRequest)
{
    // rows gives the fixture a code to toggle. The click starts the request, and the direct
    // toggleStatus call while it runs must be ignored, so toggles ends at one, with one toast and
    // one onChanged carrying paused.
    rows = {row("ORG1-0007", "wifi", 1)};
    OrgDetailsSheet* sheet = openSheet(code());
    QTest::mouseClick(sheet->statusButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet->isStatusChangeRunning());
    // A busy indicator shows while the toggle runs.
    EXPECT_TRUE(shown(sheet->statusBusy()));
    sheet->toggleStatus();
    LUMORA_WAIT_EQ(sheet->currentCode().status, QString("paused"));
    EXPECT_EQ(toggles, 1);
    EXPECT_FALSE(sheet->isStatusChangeRunning());
    EXPECT_TRUE(shown(sheet->pausedBadge()));
    EXPECT_EQ(toast(), loc("qrPaused"));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().status, "paused");
}

// ---- Edit through the list ----------------------------------------------------------

class OrgDetailsEditGui : public OrgDetailsSheetGui {
protected:
    // The list with one wifi code of a limit of 10 and 4 scans; its details and edit sheet open.
    EditReviewSheet* openEdit(SmartAccountCodesScreen*& screen)
    {
        // The list row the edit tests measure against: a limit of 10 and 4 scans, so a raise to N
        // needs N − 10 from the wallet and N may not go below 4.
        ordered_json r = row("ORG1-0007", "wifi", 1);
        r["max_total_scans"] = 10;
        r["scan_count"] = 4;
        r["label"] = "Lobby";
        rows = {r};
        // Each step returns nullptr on failure, so the caller's ASSERT_NE stops before it touches
        // a missing sheet; screen is already set for the caller by then.
        screen = open(true);
        if (!screen)
            return nullptr;
        clickRow(screen->list(), 0);
        OrgDetailsSheet* details = screen->detailsSheet();
        if (!details || !shown(details->editChip()))
            return nullptr;
        QTest::mouseClick(details->editChip(), Qt::LeftButton);
        QWidget* sheet = nullptr;
        // The lambda stores the overlay it finds, so sheet holds it once the wait ends; the wait
        // gives up after kEventWaitMs.
        EXPECT_TRUE(QTest::qWaitFor([&] { return (sheet = overlaysNamed("editReviewSheet").value(0)) != nullptr; },
                                    kEventWaitMs));
        return qobject_cast<EditReviewSheet*>(sheet);
    }
};

// The wallet is read once with the owner token, giving 20 scans. A total of 31 needs 31 − 10 = 21,
// more than 20, so the sheet shows the error and stays open. Editing the field clears the error,
// and 3 is below the 4 already scanned. A total of 30 needs 20, exactly the balance, so it is sent
// with the new label, and the list's remaining scans become 30 − 4 = 26.
TEST_F(OrgDetailsEditGui, ARaiseBeyondTheLoadedBalanceIsStoppedAndAnAffordableOneIsSent)
{
    SmartAccountCodesScreen* screen = nullptr;
    EditReviewSheet* sheet = openEdit(screen);
    ASSERT_NE(sheet, nullptr);
    LUMORA_WAIT_UNTIL(sheet->isBalanceLoaded());
    ASSERT_EQ(walletBodies.size(), 1u);
    EXPECT_EQ(walletBodies.front().value("session_token", ""), "owner-token");
    EXPECT_EQ(sheet->balanceLine()->text(), loc("walletScanBalance") + ": 20");

    sheet->totalField()->setText("31");
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->errorText(),
              loc("insufficientScanBalance").replace("{needed}", "21").replace("{available}", "20"));
    EXPECT_EQ(overlaysNamed("editReviewSheet").size(), 1);
    sheet->totalField()->setText("3");
    EXPECT_EQ(sheet->errorText(), std::nullopt);
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->errorText(), loc("maxScansBelowCurrent").replace("{scanned}", "4"));

    sheet->labelField()->setText("Hall");
    sheet->totalField()->setText("30");
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    LUMORA_WAIT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates.front().value("max_total_scans", 0), 30);
    EXPECT_EQ(updates.front().value("label", ""), "Hall");
    OrgDetailsSheet* details = screen->detailsSheet();
    ASSERT_NE(details, nullptr);
    // The details sheet takes the new limit and label once the update reply arrives.
    LUMORA_WAIT_EQ(details->currentCode().maxTotalScans, std::optional<qint64>(30));
    EXPECT_EQ(details->currentCode().label, QString("Hall"));
    EXPECT_EQ(screen->entries().first().item.scansRemaining, 26);
    EXPECT_EQ(toast(), loc("orgEditSuccess"));
}

// Two cases: a wallet read the server holds back so it never answers, and one that answers with
// failure. Either way the balance stays unknown and 500 is sent with no local check. The backend's
// refusal gives a toast naming the raise 500 − 10 = 490 and the 7 of a wallet reply set only after
// the update went out, while the list keeps its limit of 10.
TEST_F(OrgDetailsEditGui, WithoutAKnownBalanceTheBackendDecidesAndItsRefusalIsShown)
{
    for (const bool failed : {false, true}) {
        SCOPED_TRACE(failed ? "balance failed" : "balance not answered");
        CustomSnackBar::dismissCurrent();
        updates.clear();
        walletBodies.clear();
        // held("wallet") keeps the reply back until release("wallet") below.
        walletReply = failed ? Reply::json({{"success", false}}) : Reply::json({{"success", true}}).held("wallet");
        updateReply = Reply::json({{"success", false}, {"message", "insufficient_scan_balance"}});
        SmartAccountCodesScreen* screen = nullptr;
        EditReviewSheet* sheet = openEdit(screen);
        ASSERT_NE(sheet, nullptr);
        if (failed)
            LUMORA_WAIT_UNTIL(sheet->isBalanceLoaded());
        else
            EXPECT_FALSE(sheet->isBalanceLoaded());
        EXPECT_EQ(sheet->scanBalance(), std::nullopt);
        sheet->totalField()->setText("500");
        QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
        LUMORA_WAIT_EQ(updates.size(), 1u);
        EXPECT_EQ(updates.front().value("max_total_scans", 0), 500);
        // The refusal names its own reason: the raise of 490 and what the wallet holds.
        walletReply = Reply::json({{"success", true}, {"wallet", {{"qr_balance", 1}, {"scan_balance", 7}}}});
        LUMORA_WAIT_EQ(toast(), loc("insufficientScanBalance").replace("{needed}", "490").replace("{available}", "7"));
        EXPECT_EQ(screen->entries().first().item.maxTotalScans, 10);
        // Releasing the held read, removing the page and closing every overlay let the next case
        // start again from the list.
        server.release("wallet");
        nav->removePage(screen);
        host->closeAll();
    }
}

// Opening the content section keeps settings shut. Choosing wifi closes the section and pushes the
// wifi input screen while the sheets wait hidden, and the name with ';' and ':' must come back
// unchanged in newData. In settings, the date dialog proposes 30 days ahead when there is no
// expiry; picking 3 days sets the expiry to the start of that day. The update then carries the new
// type, the data and an expires_at.
TEST_F(OrgDetailsEditGui, ANewContentComesFromItsInputScreenAndTheDateDialogOpensAMonthAhead)
{
    SmartAccountCodesScreen* screen = nullptr;
    EditReviewSheet* sheet = openEdit(screen);
    ASSERT_NE(sheet, nullptr);
    sheet->contentHeader()->click();
    EXPECT_TRUE(sheet->isContentOpen());
    EXPECT_FALSE(sheet->isSettingsOpen());
    ASSERT_NE(sheet->typeCell("wifi"), nullptr);
    sheet->typeCell("wifi")->click();
    EXPECT_FALSE(sheet->isContentOpen());
    BaseQRInputScreen* input = nullptr;
    LUMORA_WAIT_UNTIL((input = qobject_cast<BaseQRInputScreen*>(nav->top())) != nullptr);
    // The sheets wait hidden beneath the input screen.
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(host->topModal(), nullptr);
    auto* name = input->findChild<QWidget*>("wifiNameField")->findChild<QLineEdit*>();
    auto* password = input->findChild<QLineEdit*>("wifiPasswordField");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(password, nullptr);
    name->setText("Lab;P:x");
    password->setText("password123");
    // Confirming the input screen returns to the codes screen and hands the new type and data to
    // the edit sheet.
    input->confirm();
    LUMORA_WAIT_UNTIL(sheet->isContentChanged());
    EXPECT_EQ(nav->top(), screen);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->newType(), QString("wifi"));
    ASSERT_TRUE(sheet->newData());
    EXPECT_EQ(sheet->newData()->value("ssid", ""), "Lab;P:x");
    EXPECT_EQ(sheet->newData()->value("password", ""), "password123");

    // Without an expiry the date dialog opens 30 days ahead.
    sheet->settingsHeader()->click();
    ASSERT_TRUE(sheet->isSettingsOpen());
    sheet->expiryBox()->click();
    QWidget* dialog = nullptr;
    LUMORA_WAIT_UNTIL((dialog = overlaysNamed("editExpiryPicker").value(0)) != nullptr);
    auto* calendar = dialog->findChild<QCalendarWidget*>("editExpiryCalendar");
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->selectedDate(), QDate::currentDate().addDays(30));
    calendar->setSelectedDate(QDate::currentDate().addDays(3));
    QTest::mouseClick(dialog->findChild<QPushButton*>("expiryOk"), Qt::LeftButton);
    LUMORA_WAIT_EQ(sheet->expiry(), std::optional<QDateTime>(QDate::currentDate().addDays(3).startOfDay()));

    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    LUMORA_WAIT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates.front().value("data_type", ""), "wifi");
    EXPECT_EQ(updates.front()["data"].value("ssid", ""), "Lab;P:x");
    EXPECT_TRUE(updates.front().contains("expires_at"));
}

// A forced sign-out takes the pages back to the main menu: the details sheet
// and the edit sheet above it close with their page, and nothing of them is
// left live over the menu.
TEST_F(OrgDetailsEditGui, TheSheetsCloseWithTheirPageOnAForcedSignOut)
{
    session->loginWithChosenAccount({{"code", "ORG1"}, {"name", "Acme"}, {"role", "admin"}, {"org_id", "77"}});
    nav->pushRoute(PageRoutes::dashboard);
    LUMORA_WAIT_UNTIL(session->onKickedOut != nullptr);
    SmartAccountCodesScreen* screen = nullptr;
    EditReviewSheet* sheet = openEdit(screen);
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(overlaysNamed("orgDetailsSheet").size(), 1);

    kickOut();
    EXPECT_EQ(session->step(), AccountAuthStep::idle);
    EXPECT_EQ(nav->top(), home);
    EXPECT_TRUE(overlaysNamed("editReviewSheet").isEmpty());
    EXPECT_TRUE(overlaysNamed("orgDetailsSheet").isEmpty());
    EXPECT_EQ(host->topModal(), nullptr);
    EXPECT_TRUE(updates.empty());
}

// The status click pauses the code in the details sheet, yet the analytics page receives the code
// with the active status it had when the sheet opened, and the sheet closes.
TEST_F(OrgDetailsEditGui, TheAnalyticsButtonOpensTheAnalyticsOfTheCodeAsTheSheetOpenedWithIt)
{
    rows = {row("ORG1-0007", "wifi", 1)};
    SmartAccountCodesScreen* screen = open(true);
    ASSERT_NE(screen, nullptr);
    clickRow(screen->list(), 0);
    OrgDetailsSheet* details = screen->detailsSheet();
    ASSERT_NE(details, nullptr);
    QTest::mouseClick(details->statusButton(), Qt::LeftButton);
    LUMORA_WAIT_EQ(details->currentCode().status, QString("paused"));
    QTest::mouseClick(details->analyticsButton(), Qt::LeftButton);
    auto* page = qobject_cast<SmartAccountAnalyticsScreen*>(nav->top());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->code().fullCode, "ORG1-0007");
    EXPECT_EQ(page->code().status, "active");
    EXPECT_TRUE(overlaysNamed("orgDetailsSheet").isEmpty());
}

} // namespace lumora_test_gui_orgscans_details_sheet_test
