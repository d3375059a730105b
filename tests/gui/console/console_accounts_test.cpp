// The accounts section offscreen: card menus by right, the balance sheet with
// its account picker, the delete flow, and the grid crossing 600 wide.
#include <QAction>
#include <QCheckBox>
#include <QMenu>

#include "console_fixture.h"
#include "screens/console/dev_account_dropdown.h"
#include "ui/code_text.h"

namespace lumora_test_gui_console_console_accounts_test {

namespace {

// Fixture helpers over ConsoleHubFixture: they read a card's menu, find a card by account code,
// fire a menu entry by its object name and read the balance sheet's error label.
class ConsoleAccounts : public ConsoleHubFixture {
protected:
    // Returns the object names of the card's menu actions, in menu order. A card without a menu
    // button gives an empty list, so a case without rights compares against {} and never reaches
    // into a menu that is not there.
    static QStringList menuEntries(DevAccountCard* card)
    {
        QStringList out;
        if (!card->menuButton())
            return out;
        for (QAction* a : card->menu()->actions())
            out << a->objectName();
        return out;
    }
    // Returns the first card whose account code matches, or nullptr. The delete test relies on the
    // null result to show that a removed account no longer has a card.
    static DevAccountCard* cardOf(DevAccountsTab* tab, const QString& code)
    {
        for (DevAccountCard* c : tab->cards())
            if (c->account().code == code)
                return c;
        return nullptr;
    }
    // Fires every action whose object name equals entry. An unknown name fires nothing, so a wrong
    // entry surfaces as the failed ASSERT on the sheet or dialog that should have opened.
    static void trigger(DevAccountCard* card, const char* entry)
    {
        for (QAction* a : card->menu()->actions())
            if (a->objectName() == QLatin1String(entry))
                a->trigger();
    }
    // Reads the error text only while the label is shown. A hidden or absent label reads as an
    // empty string, so old text left in a hidden label is not taken for a current error.
    QString sheetError(QWidget* sheet)
    {
        auto* l = named<QLabel>(sheet, QStringLiteral("devBalanceError"));
        return l && !l->isHidden() ? l->text() : QString();
    }
};

// ACME0001 is an ordinary account and OPS00001 the developer's. Even with the delete right, the
// developer account's menu never offers delete, and with no rights ACME0001 gets no menu button at
// all.
TEST_F(ConsoleAccounts, CardMenusFollowTheRights)
{
    signInDeveloper();
    struct Case {
        const char* label;
        ordered_json permissions;
        QStringList acme;
        QStringList ops;
    };
    const Case cases[] = {
        {"all rights",
         {"balance", "delete"},
         {"devAccountAdd", "devAccountDeduct", "devAccountDelete"},
         {"devAccountAdd", "devAccountDeduct"}},
        {"delete only: never on a developer account", {"delete"}, {"devAccountDelete"}, {}},
        {"no rights: no menu button", ordered_json::array(), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ProCache::clear(); // each opening loads
        // is_admin is false, so the menus shown follow only the permissions list of each case.
        rights = {{"success", true}, {"is_admin", false}, {"permissions", c.permissions}};
        DeveloperScreen* screen = openLoaded();
        ASSERT_TRUE(screen);
        DevAccountsTab* tab = accountsTab(screen);
        EXPECT_EQ(menuEntries(cardOf(tab, QStringLiteral("ACME0001"))), c.acme);
        EXPECT_EQ(menuEntries(cardOf(tab, QStringLiteral("OPS00001"))), c.ops);
        EXPECT_EQ(cardOf(tab, QStringLiteral("ACME0001"))->menuButton() != nullptr, !c.acme.isEmpty());
        // The developer account carries its mark and stands first.
        EXPECT_TRUE(named(cardOf(tab, QStringLiteral("OPS00001")), QStringLiteral("devAccountDevBadge")));
        EXPECT_FALSE(named(cardOf(tab, QStringLiteral("ACME0001")), QStringLiteral("devAccountDevBadge")));
        // Removing the screen before the next case means each case checks a freshly opened screen,
        // not the one left by the previous case.
        nav->removePage(screen);
    }
}

// The sheet validates locally before anything is sent. Fields the user left at zero or empty are
// left out of the body, and only adds carry a balance kind.
TEST_F(ConsoleAccounts, BalanceSheetChecksAndSendsOnlyWhatWasTyped)
{
    signInDeveloper();
    DeveloperScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    DevAccountsTab* tab = accountsTab(screen);

    // The floating button: picker with nothing selected; submit asks for a field.
    qobject_cast<QPushButton*>(named(screen, QStringLiteral("balanceFab")))->click();
    QWidget* sheet = overlay(QStringLiteral("devBalanceSheet"));
    ASSERT_TRUE(sheet);
    auto* picker = named<DevAccountDropdown>(sheet, QStringLiteral("devAccountDropdown"));
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->headerText(), loc("selectTargetAccounts"));
    // Only an amount is typed and no account is picked, so submitting must fail with
    // fieldRequired, keep the sheet open and record no add_balance body.
    type(sheet, "devQrAmount", QStringLiteral("5"));
    named<QPushButton>(sheet, QStringLiteral("devBalanceSubmit"))->click();
    EXPECT_EQ(sheetError(sheet), loc("fieldRequired"));
    EXPECT_TRUE(host->isShown(sheet));
    EXPECT_TRUE(bodiesOf("add_balance").empty());
    host->close(sheet);
    // Waiting until the sheet is gone keeps the next overlay() lookup from finding this closing
    // sheet instead of the card's new one.
    LUMORA_WAIT_UNTIL(overlaysNamed(QStringLiteral("devBalanceSheet")).isEmpty());

    // Add from a card: 0 QR and 5 scans sends only the scans, with the kind.
    trigger(cardOf(tab, QStringLiteral("ACME0001")), "devAccountAdd");
    sheet = overlay(QStringLiteral("devBalanceSheet"));
    ASSERT_TRUE(sheet);
    // Opened from a card, the sheet's target is that card's account, so no picker is shown.
    EXPECT_FALSE(named(sheet, QStringLiteral("devAccountDropdown")));
    type(sheet, "devQrAmount", QStringLiteral("0"));
    // Typing "5x" leaves "5" in the field, because the scan amount field keeps only the digits.
    type(sheet, "devScanAmount", QStringLiteral("5x"));
    EXPECT_EQ(named<UnifiedQRTextField>(sheet, QStringLiteral("devScanAmount"))->text(), QStringLiteral("5"));
    named<QToolButton>(sheet, QStringLiteral("devKindRequest"))->click();
    named<QPushButton>(sheet, QStringLiteral("devBalanceSubmit"))->click();
    LUMORA_WAIT_EQ(int(bodiesOf("add_balance").size()), 1);
    const ordered_json added = bodiesOf("add_balance").front();
    EXPECT_EQ(added.value("target_account_code", ""), "ACME0001");
    // A QR amount of 0 is left out of the body rather than sent as zero. notes is absent because
    // nothing was typed there.
    EXPECT_FALSE(added.contains("qr_amount"));
    EXPECT_EQ(added.value("scan_amount", -1), 5);
    EXPECT_EQ(added.value("balance_kind", ""), "request");
    EXPECT_FALSE(added.contains("notes"));
    LUMORA_WAIT_EQ(toast(), loc("balanceAdded"));
    // The count of 2 is the load made when the screen opened plus the reload after the add.
    LUMORA_WAIT_EQ(accountsSettled->count(), 2); // reloaded

    // Deduct never carries a kind.
    trigger(cardOf(tab, QStringLiteral("BETA0002")), "devAccountDeduct");
    sheet = overlay(QStringLiteral("devBalanceSheet"));
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(named(sheet, QStringLiteral("devKindGift")));
    type(sheet, "devQrAmount", QStringLiteral("2"));
    // Notes are trimmed before sending: "  refund  " goes out as "refund".
    type(sheet, "devBalanceNotes", QStringLiteral("  refund  "));
    named<QPushButton>(sheet, QStringLiteral("devBalanceSubmit"))->click();
    LUMORA_WAIT_EQ(int(bodiesOf("deduct_balance").size()), 1);
    const ordered_json deducted = bodiesOf("deduct_balance").front();
    EXPECT_EQ(deducted.value("qr_amount", -1), 2);
    EXPECT_FALSE(deducted.contains("scan_amount"));
    EXPECT_FALSE(deducted.contains("balance_kind"));
    EXPECT_EQ(deducted.value("notes", ""), "refund");
}

// The hook fails BETA0002's add with no_internet and lets every other add succeed. Both bodies are
// still sent, in the order the accounts were picked, and the success toast still appears.
TEST_F(ConsoleAccounts, SeveralAccountsGoOneAfterTheOtherAndAFailureDoesNotStopTheRest)
{
    signInDeveloper();
    DeveloperScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    accountsTab(screen);
    writeHook = [](const std::string& action, const ordered_json& body) -> std::optional<ordered_json> {
        if (action != "add_balance")
            return std::nullopt;
        if (body.value("target_account_code", "") == "BETA0002")
            return ordered_json{{"success", false}, {"message", "no_internet"}};
        return ordered_json{{"success", true}};
    };
    qobject_cast<QPushButton*>(named(screen, QStringLiteral("balanceFab")))->click();
    QWidget* sheet = overlay(QStringLiteral("devBalanceSheet"));
    ASSERT_TRUE(sheet);
    auto* picker = named<DevAccountDropdown>(sheet, QStringLiteral("devAccountDropdown"));
    picker->toggle(QStringLiteral("BETA0002"));
    picker->toggle(QStringLiteral("ACME0001"));
    // After two toggles the header shows the plural count text for 2 instead of the select prompt.
    EXPECT_EQ(picker->headerText(), AppLocalizations::countText(QStringLiteral("selected"), 2));
    type(sheet, "devQrAmount", QStringLiteral("1"));
    named<QPushButton>(sheet, QStringLiteral("devBalanceSubmit"))->click();
    LUMORA_WAIT_EQ(int(bodiesOf("add_balance").size()), 2);
    const std::vector<ordered_json> sent = bodiesOf("add_balance");
    EXPECT_EQ(sent[0].value("target_account_code", ""), "BETA0002"); // in the order picked
    EXPECT_EQ(sent[1].value("target_account_code", ""), "ACME0001");
    // No kind button was clicked, so the add carries the default kind, gift.
    EXPECT_EQ(sent[0].value("balance_kind", ""), "gift");
    LUMORA_WAIT_EQ(toast(), loc("balanceAdded"));
}

// allText offers selectAll whenever at least one account is unselected. With 8 of 10 picked,
// toggleAll selects all 10; run again, it clears them all.
TEST_F(ConsoleAccounts, PickerSelectsAllOnlyWhenNotAllAreSelected)
{
    QList<DevAccountModel> ten;
    for (int i = 0; i < 10; ++i) {
        DevAccountModel a;
        a.code = QStringLiteral("ACC%1").arg(i);
        a.name = QStringLiteral("Account %1").arg(i);
        ten << a;
    }
    DevAccountDropdown picker(ten, {});
    QSignalSpy reported(&picker, &DevAccountDropdown::selectionChanged);
    for (int i = 0; i < 8; ++i)
        picker.toggle(ten[i].code);
    EXPECT_EQ(picker.allText(), loc("selectAll"));
    EXPECT_EQ(picker.headerText(), AppLocalizations::countText(QStringLiteral("selected"), 8));
    picker.toggleAll();
    EXPECT_EQ(picker.selected().size(), 10);
    EXPECT_EQ(picker.allText(), loc("deselectAll"));
    picker.toggleAll();
    EXPECT_TRUE(picker.selected().isEmpty());
    // The 10 signals are the 8 single toggles plus one for each toggleAll. The last signal reports
    // the empty selection.
    EXPECT_EQ(reported.count(), 10);
    EXPECT_TRUE(reported.last().first().toStringList().isEmpty());
    // An empty list never reads as all selected.
    DevAccountDropdown empty({}, {});
    EXPECT_EQ(empty.allText(), loc("selectAll"));
}

// Delete needs a confirm dialog and then a typed code. The client sends whatever code is typed,
// trimmed, and the backend's reply decides the outcome: a mismatch keeps the card, while success
// removes it and updates the cache.
TEST_F(ConsoleAccounts, DeleteAsksTwiceAndTheBackendJudgesTheCode)
{
    signInDeveloper();
    DeveloperScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    DevAccountsTab* tab = accountsTab(screen);
    const auto runDelete = [&](const QString& typed) {
        trigger(cardOf(tab, QStringLiteral("ACME0001")), "devAccountDelete");
        QWidget* confirm = overlay(QStringLiteral("confirmDialog"));
        ASSERT_TRUE(confirm);
        named<QPushButton>(confirm, QStringLiteral("confirmButton"))->click();
        QWidget* dialog = overlay(QStringLiteral("devDeleteCodeDialog"));
        ASSERT_TRUE(dialog);
        // The code to type and what is typed, both in the code face.
        EXPECT_EQ(named<QLabel>(dialog, QStringLiteral("devDeleteWhoCode"))->text(), QStringLiteral("(ACME0001)"));
        EXPECT_TRUE(CodeText::isApplied(named<QLabel>(dialog, QStringLiteral("devDeleteWhoCode"))));
        EXPECT_TRUE(
            CodeText::isApplied(named<UnifiedQRTextField>(dialog, QStringLiteral("devDeleteCodeField"))->lineEdit()));
        type(dialog, "devDeleteCodeField", typed);
        named<QPushButton>(dialog, QStringLiteral("devDeleteConfirm"))->click();
    };
    // The canned reply rejects the code, so "WRONG" reaches the backend and comes back as
    // code_mismatch.
    writeReplies["delete_account"] = {{"success", false}, {"message", "code_mismatch"}};
    runDelete(QStringLiteral("WRONG"));
    LUMORA_WAIT_EQ(toast(), loc("deleteAccountCodeMismatch"));
    EXPECT_EQ(bodiesOf("delete_account").back().value("confirm_code", ""), "WRONG");
    EXPECT_TRUE(cardOf(tab, QStringLiteral("ACME0001")));

    // Dismissing the mismatch toast makes the next wait read the success toast rather than the old
    // message.
    CustomSnackBar::dismissCurrent();
    writeReplies["delete_account"] = {{"success", true}};
    // The spaces around the typed code are trimmed: "  ACME0001 " is sent as "ACME0001".
    runDelete(QStringLiteral("  ACME0001 "));
    LUMORA_WAIT_EQ(toast(), loc("deleteAccountSuccess"));
    EXPECT_EQ(bodiesOf("delete_account").back().value("confirm_code", ""), "ACME0001");
    EXPECT_FALSE(cardOf(tab, QStringLiteral("ACME0001")));
    // The cached list lost it too.
    const auto cached = ProCache::get<QList<DevAccountModel>>(QStringLiteral("dev_accounts"));
    ASSERT_TRUE(cached);
    // The cached list held the three accounts the search test lists, and after the delete it holds
    // 2.
    EXPECT_EQ(cached->size(), 2);
}

// At 1000 wide the cards form a grid: each card is 150 high, at most 420 wide, and the first two
// share a row. At 560, below 600, they stack in one column.
TEST_F(ConsoleAccounts, GridFromSixHundredWideListBelow)
{
    signInDeveloper();
    DeveloperScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    DevAccountsTab* tab = accountsTab(screen);
    window->resize(1000, 700);
    LUMORA_WAIT_UNTIL(tab->isGrid());
    EXPECT_EQ(tab->cards().at(0)->height(), 150);
    EXPECT_LE(tab->cards().at(0)->width(), 420);
    EXPECT_EQ(tab->cards().at(0)->y(), tab->cards().at(1)->y()); // side by side
    window->resize(560, 700);
    LUMORA_WAIT_UNTIL(!tab->isGrid());
    EXPECT_GT(tab->cards().at(1)->y(), tab->cards().at(0)->y()); // one column
}

TEST_F(ConsoleAccounts, SearchFieldReloadsOnEnterAndOnClear)
{
    signInDeveloper();
    DeveloperScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    DevAccountsTab* tab = accountsTab(screen);
    // "  acm " is trimmed to "acm", which is why the load recorded under "list_accounts:acm" is
    // the one waited for.
    QTest::keyClicks(screen->searchField(), QStringLiteral("  acm "));
    QTest::keyClick(screen->searchField(), Qt::Key_Return);
    LUMORA_WAIT_EQ(count("list_accounts:acm"), 1);
    LUMORA_WAIT_EQ(cardCodes(tab), QStringList{"ACME0001"});
    // The totals follow the accounts shown.
    EXPECT_EQ(named<QLabel>(tab, QStringLiteral("devStatQrValue"))->text(), QStringLiteral("10"));
    for (QAction* a : screen->searchField()->actions())
        if (a->objectName() == QLatin1String("devSearchClear"))
            a->trigger();
    // The clear action reloads with an empty query. The count of 2 is the load on opening plus
    // this reload, and all 3 cards return.
    LUMORA_WAIT_EQ(count("list_accounts:"), 2);
    LUMORA_WAIT_EQ(cardCodes(tab).size(), 3);
}

} // namespace

} // namespace lumora_test_gui_console_console_accounts_test
