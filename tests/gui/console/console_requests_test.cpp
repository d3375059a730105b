// The requests section offscreen: the card's texts, fulfil and reject with
// their removal and restoring, and the reject reason.
#include "console_fixture.h"
#include "ui/code_text.h"

namespace lumora_test_gui_console_console_requests_test {

namespace {

// Adds two lookups over the requests tab that return null or a placeholder instead of failing, so
// a missing card or label surfaces as a readable mismatch in the EXPECT that uses it.
class ConsoleRequests : public ConsoleHubFixture {
protected:
    // Linear search over the tab's current cards by request id; the first match wins, and nullptr
    // means no card carries that id, which callers guard with ASSERT_TRUE or dereference directly.
    static DevRequestCard* cardOf(DevRequestsTab* tab, const QString& id)
    {
        for (DevRequestCard* c : tab->cards())
            if (c->request().id == id)
                return c;
        return nullptr;
    }
    static QString textOf(QWidget* card, const char* name)
    {
        auto* l = card ? card->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
        return l ? l->text() : QStringLiteral("<none>");
    }
};

// The request time names its month in the program's language.
TEST_F(ConsoleRequests, TheRequestTimeIsWrittenInTheProgramsLanguage)
{
    // Only id, account code and time are set, which is all the time label needs; the card gets
    // empty values for its other two arguments.
    PurchaseRequestModel model;
    model.id = QStringLiteral("r9");
    model.accountCode = QStringLiteral("GAMMA003");
    model.requestedAt = QDateTime(QDate(2026, 3, 2), QTime(10, 5));
    const struct {
        const char* code;
        QString month;
    } cases[] = {{"en", QStringLiteral("Mar")}, {"fr", QStringLiteral("mars")}, {"ar", QStringLiteral("مارس")}};
    // Each card is built after its table switch, so its text comes from the language selected at
    // that moment.
    for (const auto& c : cases) {
        AppLocalizations::selectTable(QLatin1String(c.code));
        DevRequestCard card(model, {}, {});
        const QString shown = textOf(&card, "devRequestTime");
        EXPECT_TRUE(shown.contains(c.month)) << c.code << ": " << shown.toStdString();
        // The contains check is case-sensitive, so the French "mars" does not match "Mar"; for
        // French and Arabic this second check catches a fallback to the English month.
        if (QLatin1String(c.code) != QLatin1String("en")) {
            EXPECT_FALSE(shown.contains(QStringLiteral("Mar"))) << c.code << ": " << shown.toStdString();
        }
    }
    // Puts English back so tests that run later in the same process start from the default table.
    AppLocalizations::selectTable(QStringLiteral("en"));
}

TEST_F(ConsoleRequests, CardsShowTheirFieldsAsTheRulesSay)
{
    signInDeveloper();
    // r3 loses its account name and gains a price, notes, phone and email; r4 keeps the default
    // fields but has a zero QR amount.
    ordered_json noName = request("r3", "GAMMA003");
    noName.erase("account_name");
    noName["purchase_amount_usd"] = 9.6;
    noName["notes"] = "urgent";
    noName["contact_phone"] = "+90 555 123 45 67";
    noName["contact_email"] = "owner@gamma.example";
    ordered_json odd = request("r4", "DELTA004", "pending");
    odd["qr_amount"] = 0;
    // Replaces the list the server will return before openLoaded, so the console loads exactly
    // these two requests.
    requests = ordered_json::array({noName, odd});
    DeveloperScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    DevRequestsTab* tab = requestsTab(screen);
    DevRequestCard* first = cardOf(tab, QStringLiteral("r3"));
    ASSERT_TRUE(first);
    EXPECT_EQ(textOf(first, "devRequestName"), QStringLiteral("GAMMA003"));
    EXPECT_EQ(textOf(first, "devRequestCode"), QStringLiteral("GAMMA003"));
    EXPECT_TRUE(CodeText::isApplied(first->findChild<QLabel*>(QStringLiteral("devRequestCode"))));
    // Without a name the card is titled by the code, in the code face; a name keeps the text face.
    EXPECT_TRUE(CodeText::isApplied(first->findChild<QLabel*>(QStringLiteral("devRequestName"))));
    EXPECT_FALSE(CodeText::isApplied(cardOf(tab, QStringLiteral("r4"))->findChild<QLabel*>(QStringLiteral("devRequestName"))));
    // 9.6 is expected as "$10", which pins the price to whole dollars; the "5 QR" below is never
    // set here, so it comes from what request() builds.
    EXPECT_EQ(textOf(first, "devRequestPriceValue"), QStringLiteral("$10"));
    EXPECT_EQ(textOf(first, "devRequestQrValue"), QStringLiteral("5 QR"));
    EXPECT_EQ(textOf(first, "devRequestNotes"), QStringLiteral("urgent"));
    // Who to call back.
    EXPECT_EQ(textOf(first, "devRequestPhoneValue"), QStringLiteral("+90 555 123 45 67"));
    EXPECT_EQ(textOf(first, "devRequestEmailValue"), QStringLiteral("owner@gamma.example"));
    // Both amounts 0 and no price: an empty figures row; no contact details, no lines for them.
    DevRequestCard* second = cardOf(tab, QStringLiteral("r4"));
    // named() gives null for an absent child, so these checks pass only when r4 has no phone and
    // no email line at all.
    EXPECT_FALSE(named(second, QStringLiteral("devRequestPhone")));
    EXPECT_FALSE(named(second, QStringLiteral("devRequestEmail")));
    // The figures container is still built, but with both amounts 0 and no price it holds no
    // labels.
    EXPECT_TRUE(named(second, QStringLiteral("devRequestFigures"))->findChildren<QLabel*>().isEmpty());

    // Status labels and buttons.
    const struct {
        // Per status: the label the card should show and whether the pending-only action buttons
        // exist.
        const char* status;
        QString label;
        bool buttons;
    } statuses[] = {{"pending", loc("statusPending"), true},
                    {"fulfilled", loc("statusFulfilled"), false},
                    {"rejected", loc("statusRejected"), false},
                    {"on_hold", loc("statusPending"), false}};
    for (const auto& s : statuses) {
        PurchaseRequestModel r = PurchaseRequestModel::fromJson(request("x", "ACME0001", s.status));
        // Built outside any tab, with null for its last two arguments, so only the card's own
        // rendering is checked.
        DevRequestCard card(r, nullptr, nullptr);
        EXPECT_EQ(textOf(&card, "devRequestStatus"), s.label) << s.status;
        // Only "pending" gets a fulfil button; "on_hold" shows the pending label but gets no
        // actions.
        EXPECT_EQ(card.findChild<QPushButton*>(QStringLiteral("devRequestFulfill")) != nullptr, s.buttons) << s.status;
    }
}

TEST_F(ConsoleRequests, FulfilRemovesAtOnceAndAFailureRestoresAtTheTop)
{
    signInDeveloper();
    DeveloperScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    DevRequestsTab* tab = requestsTab(screen);
    // Holding the reply lets the test see the state between the click and the server's answer; the
    // queued reply is a failure.
    holds.insert("fulfill_request");
    writeReplies["fulfill_request"] = {{"success", false}, {"message", "request_not_pending"}};
    named<QPushButton>(cardOf(tab, QStringLiteral("r2")), QStringLiteral("devRequestFulfill"))->click();
    // r2 leaves both the tab and the "dev_requests" cache entry as soon as it is clicked, before
    // any reply exists.
    EXPECT_EQ(requestIds(tab), QStringList{"r1"});
    EXPECT_EQ(ProCache::get<QList<PurchaseRequestModel>>(QStringLiteral("dev_requests"))->size(), 1);
    // Releasing before the request has arrived would free nothing, so the wait comes first.
    LUMORA_WAIT_EQ(count("fulfill_request"), 1);
    server.release(QStringLiteral("fulfill_request"));
    // On failure r2 comes back at the head of the list, ahead of r1.
    LUMORA_WAIT_EQ(requestIds(tab), (QStringList{"r2", "r1"}));
    // The server message "request_not_pending" is shown as its localized text, not raw.
    EXPECT_EQ(toast(), loc("consoleErrRequestNotPending"));
    EXPECT_EQ(bodiesOf("fulfill_request").front().value("request_id", ""), "r2");

    // With no hold and a success reply, the next fulfil completes at once; dismissing the old
    // toast keeps the wait below from matching the earlier error.
    holds.clear();
    CustomSnackBar::dismissCurrent();
    writeReplies["fulfill_request"] = {{"success", true}};
    const int settled = int(requestsSettled->count());
    named<QPushButton>(cardOf(tab, QStringLiteral("r1")), QStringLiteral("devRequestFulfill"))->click();
    LUMORA_WAIT_EQ(toast(), loc("requestFulfilled"));
    EXPECT_EQ(requestIds(tab), QStringList{"r2"});
    // The list read again after the fulfil says the same: the wait is for
    // that read applied, not for the list it already shows.
    LUMORA_WAIT_EQ(int(requestsSettled->count()), settled + 1);
    // Three pending reads: opening the console, opening the section, and one after this successful
    // fulfil; the failed fulfil caused none.
    EXPECT_EQ(count("list_requests:pending"), 3);
    EXPECT_EQ(requestIds(tab), QStringList{"r2"});
}

TEST_F(ConsoleRequests, RejectSendsATrimmedReasonOrNone)
{
    signInDeveloper();
    DeveloperScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    DevRequestsTab* tab = requestsTab(screen);
    // Snapshot of settled reads, so the final wait counts only reads started by the rejects.
    const int settled = int(requestsSettled->count());
    const struct {
        const char* id;
        QString typed;
        std::optional<std::string> sent;
    } cases[] = {{"r1", QStringLiteral("   "), std::nullopt}, {"r2", QStringLiteral("  no proof "), "no proof"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        named<QPushButton>(cardOf(tab, QString::fromLatin1(c.id)), QStringLiteral("devRequestReject"))->click();
        QWidget* dialog = overlay(QStringLiteral("devRejectDialog"));
        ASSERT_TRUE(dialog);
        type(dialog, "devRejectReason", c.typed);
        named<QPushButton>(dialog, QStringLiteral("devRejectConfirm"))->click();
        // The body list keeps earlier rejects, so the wait is for the newest body naming this
        // case's id.
        LUMORA_WAIT_UNTIL(!bodiesOf("reject_request").empty()
                          && bodiesOf("reject_request").back().value("request_id", "") == c.id);
        const ordered_json sent = bodiesOf("reject_request").back();
        if (c.sent)
            EXPECT_EQ(sent.value("rejection_reason", ""), *c.sent);
        else
            EXPECT_FALSE(sent.contains("rejection_reason"));
        LUMORA_WAIT_EQ(toast(), loc("requestRejected"));
        // Clearing the toast stops the next case's toast wait from being satisfied by this one.
        CustomSnackBar::dismissCurrent();
    }
    // The list is read again after each reject (opening the console, opening
    // the section, two rejects); the wait is for both reads settled, not for
    // the cards the rejects already took away.
    LUMORA_WAIT_EQ(int(requestsSettled->count()), settled + 2);
    EXPECT_EQ(count("list_requests:pending"), 4);
    // Both cards stay gone after the re-reads, so the server's reloaded list agreed with the
    // rejects.
    EXPECT_TRUE(tab->cards().isEmpty());
}

TEST_F(ConsoleRequests, WithoutTheBalanceRightNoRequestsAndNoReload)
{
    signInDeveloper();
    // The rights reply grants only "delete", so the developer lacks the right this test is about.
    rights = {{"success", true}, {"permissions", {"delete"}}};
    DeveloperScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    DevRequestsTab* tab = requestsTab(screen);
    EXPECT_TRUE(tab->cards().isEmpty());
    EXPECT_TRUE(named(tab, QStringLiteral("devRequestsEmpty"))->isVisible());
    // Counted before the chip click, so any fulfilled-list read the click triggered would raise
    // it.
    const int before = count("list_requests:fulfilled");
    // Chip 1 is the fulfilled filter, as the next check on statusFilter confirms.
    qobject_cast<QToolButton*>(tab->chips().at(1))->click();
    EXPECT_EQ(screen->statusFilter(), QStringLiteral("fulfilled"));
    // A later call has gone through the same server: no request list was asked meanwhile.
    waitForTask(screen->loadAccounts());
    EXPECT_EQ(count("list_requests:fulfilled"), before);
}

} // namespace

} // namespace lumora_test_gui_console_console_requests_test
