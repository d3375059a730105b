// The account details page offscreen against a scripted console backend: what
// it shows of an account, its failed and overtaken loads, the password reset
// with its one-time reveal (the password never reaches the log or the data
// folder), and the hub's actions.
#include <QClipboard>
#include <QDirIterator>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <mutex>

#include "core/app_localizations.h"
#include "gui/orgsession/org_screen_test.h"
#include "screens/console/dev_account_details_screen.h"
#include "support/qt_printers.h"
#include "support/test_gate.h"
#include "support/wait_until.h"
#include "ui/code_text.h"
#include "widgets/common/unified_qr_text_field.h"

namespace lumora_test_gui_console_consolepages_details_test {

namespace {

using Reply = TestHttpServer::Reply;
using Request = TestHttpServer::Request;

// Every message the program logs while a test runs.
QStringList& consolePagesLogged()
{
    // Shared by the capture handler and the log check in the secret test; SetUp clears it so only
    // the current test's messages are searched.
    static QStringList lines;
    return lines;
}
// A message handler runs on whichever thread logs, so every append and the later scan go through
// this mutex.
std::mutex& consolePagesLogMutex()
{
    static std::mutex m;
    return m;
}
// The handler in place before SetUp installed the capture; TearDown puts it back and the capture
// passes each message on to it.
QtMessageHandler consolePagesPreviousHandler = nullptr;
// Keeps every message whatever its type, then hands it to the previous handler so the usual output
// still appears.
void consolePagesCapture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        // The inner scope releases the lock before the previous handler is called, so that call
        // runs without the mutex held.
        std::lock_guard<std::mutex> lock(consolePagesLogMutex());
        consolePagesLogged() << message;
    }
    if (consolePagesPreviousHandler)
        consolePagesPreviousHandler(type, context, message);
}

class ConsolePagesDetails : public OrgScreenTest {
protected:
    void SetUp() override
    {
        OrgScreenTest::SetUp();
        // Fixes the language table to English for every test in this fixture.
        AppLocalizations::selectTable(QStringLiteral("en"));
        consolePagesLogged().clear();
        // qInstallMessageHandler returns the handler it replaces, which is kept for chaining and
        // for TearDown.
        consolePagesPreviousHandler = qInstallMessageHandler(consolePagesCapture);
        // Only requests ending in "/developer_wallet" are answered here; for any other path the
        // handler returns no reply.
        server.setHandler([this](const Request& r) -> std::optional<Reply> {
            if (!r.path.endsWith(QStringLiteral("/developer_wallet")))
                return std::nullopt;
            const ordered_json body = r.json();
            const std::string action = body.value("action", "");
            // Every body on this path is recorded in arrival order, whatever its action, so tests
            // read what was sent and resets() counts from it.
            bodies.push_back(body);
            // An action other than the two below gets this failure with the message "unknown".
            Reply reply = Reply::json({{"success", false}, {"message", "unknown"}});
            if (action == "get_account_details") {
                ++detailLoads;
                // Queued replies are used front first; when the queue is empty a success is built
                // from the current `account`, so a test that edits `account` after opening sees
                // the change on the next load.
                reply = detailReplies.empty() ? Reply::json({{"success", true}, {"account", account}})
                                              : detailReplies.front();
                if (!detailReplies.empty())
                    detailReplies.erase(detailReplies.begin());
            } else if (action == "reset_account_password") {
                // The same resetReply answers every reset; it is not consumed, so a test sets it
                // once for all its resets.
                reply = resetReply;
            }
            return reply;
        });
    }
    void TearDown() override
    {
        qInstallMessageHandler(consolePagesPreviousHandler);
        OrgScreenTest::TearDown();
    }

    // The record as the page receives it before any load; the first test's reply sets qr_balance
    // 25, so the shown 25 over this 21 shows the loaded figure wins.
    static DevAccountModel acme(bool developer = false)
    {
        DevAccountModel a;
        a.code = QStringLiteral("ACME0001");
        a.name = QStringLiteral("Acme Trading");
        a.createdAt = QStringLiteral("not a date");
        a.isDeveloper = developer;
        a.qrBalance = 21;
        a.scanBalance = 300;
        return a;
    }

    // Pushes the page with the given rights and waits for its first load.
    DevAccountDetailsScreen* open(bool withActions, bool canReset = true)
    {
        // All three stay empty unless withActions is set; the rights test expects the page then to
        // have no add, deduct or delete button.
        DevAccountDetailsScreen::AccountAction add, deduct;
        DevAccountDetailsScreen::DeleteAction remove;
        if (withActions) {
            add = [this](const DevAccountModel& a) { calls << QStringLiteral("add:") + a.code; };
            deduct = [this](const DevAccountModel& a) { calls << QStringLiteral("deduct:") + a.code; };
            // The delete action is a coroutine; this one records the call and finishes at once.
            remove = [this](DevAccountModel a) -> QCoro::Task<> {
                calls << QStringLiteral("delete:") + a.code;
                co_return;
            };
        }
        // The last callback records "changed"; the first test expects it once after each add and
        // each deduct.
        auto* page = new DevAccountDetailsScreen(acme(), QStringLiteral("OPS00001"), QStringLiteral("ops-device"),
                                                 QStringLiteral("ops-token"), canReset, add, deduct, remove,
                                                 [this] { calls << QStringLiteral("changed"); });
        nav->pushAndForget(page);
        // Checked straight after the push, before any event is processed.
        EXPECT_TRUE(page->isLoading()); // the first frame already shows the spinner
        // Returns null if the first load does not finish within kEventWaitMs, so each caller's
        // ASSERT_TRUE(page) stops the test.
        if (!QTest::qWaitFor([&] { return !page->isLoading(); }, kEventWaitMs))
            return nullptr;
        return page;
    }

    static QString rowValue(QWidget* page, const char* row)
    {
        QWidget* r = page->findChild<QWidget*>(QString::fromLatin1(row));
        QLabel* v = r ? r->findChild<QLabel*>(QStringLiteral("value")) : nullptr;
        return v ? v->text() : QStringLiteral("<none>");
    }
    static QStringList texts(QWidget* page, const char* name)
    {
        // findChildren searches the whole subtree, so nested labels with that name count too.
        QStringList out;
        for (QLabel* l : page->findChildren<QLabel*>(QString::fromLatin1(name)))
            out << l->text();
        return out;
    }
    QWidget* overlay(const char* name) const
    {
        // First overlay with the name, or null; the tests use it as "is this dialog shown".
        const QList<QWidget*> found = overlaysNamed(QString::fromLatin1(name));
        return found.isEmpty() ? nullptr : found.first();
    }
    // Runs the reset with `typed` in the custom password field.
    void resetWith(DevAccountDetailsScreen* page, const QString& typed)
    {
        // An ASSERT failing in this helper only returns from it; the calling test keeps running.
        auto* link = page->findChild<QPushButton*>(QStringLiteral("resetPasswordLink"));
        ASSERT_TRUE(link);
        link->click();
        LUMORA_WAIT_UNTIL(overlay("resetPasswordDialog"));
        auto* field =
            overlay("resetPasswordDialog")->findChild<UnifiedQRTextField*>(QStringLiteral("customPasswordField"));
        ASSERT_TRUE(field);
        EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Password);
        QTest::keyClicks(field->lineEdit(), typed);
        overlay("resetPasswordDialog")->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
        // Waits for the dialog to close whether or not a request went out; callers check resets()
        // to tell which.
        LUMORA_WAIT_UNTIL(!overlay("resetPasswordDialog"));
    }
    int resets() const
    {
        // Counts reset requests among every body recorded so far.
        return int(std::count_if(bodies.begin(), bodies.end(), [](const ordered_json& b) {
            return b.value("action", "") == "reset_account_password";
        }));
    }

    // The first member's device code has 13 characters and the second's 12, on either side of the
    // 12 the page keeps whole; the second member also has an empty name and no created_at.
    ordered_json account{{"members",
                          {{{"id", "m1"},
                            {"device_code", "ABCDEFGHIJKLM"},
                            {"name", "mia"},
                            {"role", "admin"},
                            {"created_at", "2026-03-02T10:05:00Z"}},
                           {{"id", "m2"}, {"device_code", "ABCDEFGHIJKL"}, {"name", ""}, {"role", "owner"}}}},
                         {"qr_count", 7},
                         {"last_activity", ""},
                         {"has_password", true}};
    // Replies for the coming detail loads, used in order before falling back to `account`.
    std::vector<Reply> detailReplies;
    // The default answer to a reset; the reveal test's secret is this same password.
    Reply resetReply = Reply::json({{"success", true}, {"new_password", "Zq7-Unique-Pw"}});
    std::vector<ordered_json> bodies;
    // Counts get_account_details requests, including ones whose reply is held.
    int detailLoads = 0;
    QStringList calls;
};

TEST_F(ConsolePagesDetails, ShowsTheAccountWithDashesRawDatesAndShortenedDeviceCodes)
{
    // Set before open so the first load already carries them.
    account["phone"] = "+90 555 123 45 67";
    account["contact_email"] = "buyer@acme.example";
    account["qr_balance"] = 25; // newer than the list's record
    DevAccountDetailsScreen* page = open(true);
    ASSERT_TRUE(page);
    ASSERT_FALSE(bodies.empty());
    // The first body recorded is the page's initial load.
    EXPECT_EQ(bodies[0].value("target_account_code", ""), "ACME0001");
    EXPECT_EQ(bodies[0].value("session_token", ""), "ops-token");

    EXPECT_EQ(rowValue(page, "row_name"), QStringLiteral("Acme Trading"));
    EXPECT_EQ(rowValue(page, "row_code"), QStringLiteral("ACME0001"));
    EXPECT_EQ(rowValue(page, "row_type"), loc("normalAccountType"));
    EXPECT_EQ(rowValue(page, "row_email"), QStringLiteral("—")); // no recovery e-mail
    // Who to call back.
    EXPECT_EQ(rowValue(page, "row_phone"), QStringLiteral("+90 555 123 45 67"));
    EXPECT_EQ(rowValue(page, "row_contactEmail"), QStringLiteral("buyer@acme.example"));
    EXPECT_EQ(rowValue(page, "row_password"), loc("passwordSet"));
    EXPECT_EQ(rowValue(page, "row_created"), QStringLiteral("not a date")); // not ISO: as received
    EXPECT_EQ(rowValue(page, "row_lastActivity"), QStringLiteral("—")); // empty text
    EXPECT_EQ(texts(page->findChild<QWidget*>(QStringLiteral("qrBalanceBox")), "value"), QStringList{"25"});
    EXPECT_EQ(texts(page->findChild<QWidget*>(QStringLiteral("scanBalanceBox")), "value"), QStringList{"300"});
    EXPECT_EQ(texts(page->findChild<QWidget*>(QStringLiteral("qrCountBox")), "value"), QStringList{"7"});

    // Members in the order received: 13 characters are cut to 12 and "...", 12 stay whole.
    EXPECT_EQ(texts(page, "memberDevice"), (QStringList{"ABCDEFGHIJKL...", "ABCDEFGHIJKL"}));
    // The account's code and the device codes in the code face.
    for (QLabel* device : page->findChildren<QLabel*>(QStringLiteral("memberDevice")))
        EXPECT_TRUE(CodeText::isApplied(device));
    EXPECT_TRUE(CodeText::isApplied(
        page->findChild<QWidget*>(QStringLiteral("row_code"))->findChild<QLabel*>(QStringLiteral("value"))));
    // A member with the role "owner" is expected to read as loc("roleRead").
    EXPECT_EQ(texts(page, "roleChip"), (QStringList{loc("roleAdmin"), loc("roleRead")}));
    // The second member has no created_at, so its date shows the dash.
    EXPECT_EQ(texts(page, "memberDate")[1], QStringLiteral("—"));
    EXPECT_EQ(texts(page->findChild<QWidget*>(QStringLiteral("membersCard")), "cardTitle"),
              QStringList{loc("accountMembers") + " (2)"});

    // The bar: add, deduct, delete, refresh.
    for (const char* name : {"addBalanceButton", "deductBalanceButton", "deleteAccountButton", "refreshButton"})
        EXPECT_TRUE(page->findChild<QToolButton*>(QString::fromLatin1(name))) << name;
    page->findChild<QToolButton*>(QStringLiteral("addBalanceButton"))->click();
    page->findChild<QToolButton*>(QStringLiteral("deductBalanceButton"))->click();
    // Each action callback is expected to be followed by the change callback, in call order.
    EXPECT_EQ(calls, (QStringList{"add:ACME0001", "changed", "deduct:ACME0001", "changed"}));
}

TEST_F(ConsolePagesDetails, WithoutRightsOnlyRefreshAndNoMembersShowTheirEmptyText)
{
    // `account` is replaced whole, so this load has no phone, contact e-mail or password flag, and
    // a recovery e-mail is given.
    account = {{"members", ordered_json::array()}, {"recovery_email", "owner@acme.io"}};
    // No action callbacks and no reset right.
    DevAccountDetailsScreen* page = open(false, false);
    ASSERT_TRUE(page);
    for (const char* name : {"addBalanceButton", "deductBalanceButton", "deleteAccountButton"})
        EXPECT_FALSE(page->findChild<QToolButton*>(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(page->findChild<QToolButton*>(QStringLiteral("refreshButton")));
    EXPECT_FALSE(page->findChild<QPushButton*>(QStringLiteral("resetPasswordLink")));
    EXPECT_EQ(rowValue(page, "row_email"), QStringLiteral("owner@acme.io"));
    EXPECT_EQ(rowValue(page, "row_phone"), QStringLiteral("—"));
    EXPECT_EQ(rowValue(page, "row_contactEmail"), QStringLiteral("—"));
    EXPECT_EQ(rowValue(page, "row_password"), loc("passwordNotSet"));
    EXPECT_EQ(texts(page, "membersEmpty"), QStringList{loc("membersEmpty")});
    EXPECT_EQ(texts(page->findChild<QWidget*>(QStringLiteral("membersCard")), "cardTitle"),
              QStringList{loc("accountMembers") + " (0)"});
}

TEST_F(ConsolePagesDetails, FailedLoadOffersRetryAndAReloadFailureReplacesShownDetails)
{
    // A refusal carrying a message still shows the general load failure text.
    detailReplies.push_back(Reply::json({{"success", false}, {"message", "forbidden"}}));
    DevAccountDetailsScreen* page = open(false);
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("failedView"))->isHidden());
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("failedText"))->text(), loc("loadFailedNetwork"));
    EXPECT_TRUE(CustomSnackBar::currentToastMessage().isEmpty()); // no toast for a failed load
    page->findChild<QPushButton*>(QStringLiteral("tryAgainButton"))->click();
    LUMORA_WAIT_UNTIL(page->details().has_value() && !page->isLoading());
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("failedView"))->isHidden());
    EXPECT_EQ(rowValue(page, "row_code"), QStringLiteral("ACME0001"));

    // F5 reloads; a failure now replaces the shown details with the error view.
    detailReplies.push_back(Reply::text("not json"));
    page->setFocus();
    QTest::keyClick(page, Qt::Key_F5);
    // Three loads: the failed first one, the retry, and the F5.
    LUMORA_WAIT_EQ(detailLoads, 3);
    LUMORA_WAIT_UNTIL(!page->isLoading());
    // A failed reload clears the details rather than keeping the earlier ones.
    EXPECT_FALSE(page->details().has_value());
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("failedView"))->isHidden());
}

TEST_F(ConsolePagesDetails, ALateReplyOfAnOlderLoadNeverReplacesTheNewerOne)
{
    DevAccountDetailsScreen* page = open(false);
    ASSERT_TRUE(page);
    ordered_json older = account;
    older["qr_count"] = 1;
    ordered_json newer = account;
    newer["qr_count"] = 2;
    // The first refresh's reply is held, so that load stays unanswered while the second is sent.
    detailReplies.push_back(Reply::json({{"success", true}, {"account", older}}).held(QStringLiteral("older")));
    detailReplies.push_back(Reply::json({{"success", true}, {"account", newer}}));
    page->findChild<QToolButton*>(QStringLiteral("refreshButton"))->click();
    // Waiting until the held request has arrived makes the next click's load take the second
    // queued reply.
    LUMORA_WAIT_EQ(detailLoads, 2);
    page->findChild<QToolButton*>(QStringLiteral("refreshButton"))->click();
    LUMORA_WAIT_UNTIL(!page->isLoading());
    // 2 comes from the second refresh's reply; the held one has not been released yet.
    EXPECT_EQ(page->details()->qrCount, 2);
    // The spy is attached only now, so it counts the loads applied after the older reply is let
    // go.
    QSignalSpy applied(page, &DevAccountDetailsScreen::loaded);
    server.release(QStringLiteral("older"));
    // The older reply arrives and is dropped: a further load shows the server's current figure.
    detailReplies.push_back(Reply::json({{"success", true}, {"account", newer}}));
    page->findChild<QToolButton*>(QStringLiteral("refreshButton"))->click();
    LUMORA_WAIT_EQ(applied.count(), 1);
    EXPECT_EQ(page->details()->qrCount, 2);
}

TEST_F(ConsolePagesDetails, ResetSendsOnlyAcceptableCustomPasswords)
{
    struct Case {
        QString typed;
        bool sent;
        std::optional<std::string> password; // the "new_password" key sent, none when left out
    };
    // Every case types into the same field; only trimmed length and emptiness differ.
    const Case cases[] = {
        {QStringLiteral("  abc "), false, std::nullopt}, // 3 characters after trimming
        {QString(), true, std::nullopt}, // empty: the backend generates one
        {QStringLiteral(" abcd "), true, std::string("abcd")},
    };
    DevAccountDetailsScreen* page = open(false);
    ASSERT_TRUE(page);
    // Every reset is refused, so no reveal dialog opens and each sent case ends in the refusal
    // toast.
    resetReply = Reply::json({{"success", false}, {"message", "forbidden"}});
    int before = 0;
    for (const Case& c : cases) {
        before = resets();
        // Closing the current toast lets each wait below see this case's toast and not the one
        // before.
        CustomSnackBar::dismissCurrent();
        resetWith(page, c.typed);
        if (!c.sent) {
            LUMORA_WAIT_EQ(CustomSnackBar::currentToastMessage(), loc("weakPassword"));
            EXPECT_EQ(resets(), before) << c.typed.toStdString();
            continue;
        }
        // A refusal reads as its sentence.
        LUMORA_WAIT_EQ(CustomSnackBar::currentToastMessage(), loc("consoleErrForbidden"));
        ASSERT_EQ(resets(), before + 1);
        const ordered_json& body = bodies.back();
        EXPECT_EQ(body.value("target_account_code", ""), "ACME0001");
        if (c.password)
            EXPECT_EQ(body.value("new_password", ""), *c.password);
        else
            EXPECT_FALSE(body.contains("new_password"));
    }
    // With every reset refused, no reveal dialog was ever opened.
    EXPECT_FALSE(overlay("newPasswordRevealDialog"));

    // Cancel sends nothing.
    before = resets();
    page->findChild<QPushButton*>(QStringLiteral("resetPasswordLink"))->click();
    LUMORA_WAIT_UNTIL(overlay("resetPasswordDialog"));
    overlay("resetPasswordDialog")->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    LUMORA_WAIT_UNTIL(!overlay("resetPasswordDialog"));
    EXPECT_EQ(resets(), before);
}

TEST_F(ConsolePagesDetails, NewPasswordIsRevealedOnceAndNeverLoggedOrStored)
{
    // The same text as the default resetReply's "new_password".
    const QString secret = QStringLiteral("Zq7-Unique-Pw");
    DevAccountDetailsScreen* page = open(false);
    ASSERT_TRUE(page);
    // The reload that follows the reset reads `account`, which still says a password is set.
    account["has_password"] = true;
    const int loadsBefore = detailLoads;
    resetWith(page, QString());
    LUMORA_WAIT_UNTIL(overlay("newPasswordRevealDialog"));
    EXPECT_EQ(detailLoads, loadsBefore + 1); // reloaded before the reveal
    QWidget* dialog = overlay("newPasswordRevealDialog");
    EXPECT_FALSE(host->isDismissible(dialog)); // neither a tap outside nor Escape closes it
    auto* text = dialog->findChild<QLabel*>(QStringLiteral("passwordText"));
    // Masked as one U+2022 bullet per character, so the 13 characters show as 13 bullets.
    EXPECT_EQ(text->text(), QString(secret.size(), QChar(0x2022)));
    auto* toggle = dialog->findChild<QToolButton*>(QStringLiteral("toggleShowButton"));
    EXPECT_EQ(toggle->toolTip(), loc("showPassword"));
    toggle->click();
    EXPECT_EQ(text->text(), secret);
    EXPECT_EQ(toggle->toolTip(), loc("hidePassword"));
    dialog->findChild<QToolButton*>(QStringLiteral("copyButton"))->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), secret);
    LUMORA_WAIT_EQ(CustomSnackBar::currentToastMessage(), loc("copied"));
    // Escape is sent to the window; the dialog is expected to stay.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(overlay("newPasswordRevealDialog"));
    dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    LUMORA_WAIT_UNTIL(!overlay("newPasswordRevealDialog"));

    {
        // Every captured log line is searched for the secret, under the same mutex the capture
        // uses.
        std::lock_guard<std::mutex> lock(consolePagesLogMutex());
        for (const QString& line : consolePagesLogged())
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
    // Walks every file under the test's data folder, hidden ones and subfolders included; each
    // must open and none may hold the secret's UTF-8 bytes.
    QDirIterator files(data.root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile f(files.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        EXPECT_FALSE(f.readAll().contains(secret.toUtf8())) << f.fileName().toStdString();
    }
}

TEST_F(ConsolePagesDetails, AResetWithoutAPasswordInTheReplyRevealsAnEmptyBox)
{
    // A success without "new_password".
    resetReply = Reply::json({{"success", true}});
    DevAccountDetailsScreen* page = open(false);
    ASSERT_TRUE(page);
    // "abcd" is 4 characters, which the reset cases show is accepted and sent.
    resetWith(page, QStringLiteral("abcd"));
    LUMORA_WAIT_UNTIL(overlay("newPasswordRevealDialog"));
    EXPECT_EQ(overlay("newPasswordRevealDialog")->findChild<QLabel*>(QStringLiteral("passwordText"))->text(),
              QString());
}

TEST_F(ConsolePagesDetails, DeleteWaitsForTheHubsFlowThenClosesEvenWhenCancelled)
{
    // The delete flow below waits on this gate, so the test decides when that flow ends.
    TestGate gate;
    // An empty session token, no add or deduct callback, and the reset right granted.
    auto* page = new DevAccountDetailsScreen(
        acme(), QStringLiteral("OPS00001"), QStringLiteral("ops-device"), QString(), true, nullptr, nullptr,
        [&](DevAccountModel a) -> QCoro::Task<> {
            calls << QStringLiteral("delete:") + a.code;
            co_await gate.wait();
            calls << QStringLiteral("cancelled");
        },
        [this] { calls << QStringLiteral("changed"); });
    QPointer<DevAccountDetailsScreen> watched(page);
    nav->pushAndForget(page);
    LUMORA_WAIT_UNTIL(!page->isLoading());
    // Without a token the requests carry no "session_token" at all.
    EXPECT_FALSE(bodies.at(0).contains("session_token"));
    page->findChild<QToolButton*>(QStringLiteral("deleteAccountButton"))->click();
    // The delete flow has started and is now waiting at the gate.
    LUMORA_WAIT_EQ(calls, QStringList{"delete:ACME0001"});
    EXPECT_TRUE(watched); // still open while the hub's flow runs
    gate.open();
    LUMORA_WAIT_UNTIL(!watched);
    // "cancelled" is logged when the gate opens and "changed" after it, and the page has gone
    // although the flow ended without deleting.
    EXPECT_EQ(calls, (QStringList{"delete:ACME0001", "cancelled", "changed"}));
    // Closing the page leaves the home screen on top of the navigation stack.
    EXPECT_EQ(nav->top(), home);
}

} // namespace

} // namespace lumora_test_gui_console_consolepages_details_test
