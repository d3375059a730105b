// The balance requests on the wallet's balance tab: the dialog's checks, the
// request code shared as an image, the direct request with its answers, and
// the pending banner's links.
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "platform/share_sheet.h"
#include "qr/read/qr_decoder_desktop.h"
#include "support/share_capture.h"
#include "ui/overlay_host.h"
#include "wallet_fixture.h"
#include "widgets/common/unified_qr_text_field.h"
#include "widgets/reader/qr_result_links.h"

namespace lumora_test_gui_wallet_balance_requests_test {

namespace {

// Adds helpers for the balance tab's request dialog to the wallet fixture. TearDown also removes
// the share and link-opener hooks the tests install.
class BalanceRequestsTest : public WalletFixture {
protected:
    void TearDown() override
    {
        // Both hooks are set on the class, not on an instance, so a hook a test installs would
        // outlive it unless cleared here, before the base teardown.
        ShareSheet::setDialog(nullptr);
        QRResultLinks::setUrlOpener(nullptr);
        WalletFixture::TearDown();
    }

    // Opens the request dialog from the balance tab.
    QWidget* openDialog(WalletScreen* screen)
    {
        // EXPECT, not ASSERT, because gtest's ASSERT macros need a void function. A missing button
        // or a dialog that never appears returns nullptr, and callers ASSERT on that.
        auto* button = named<QPushButton>(screen, QStringLiteral("openRequestDialog"));
        EXPECT_TRUE(button);
        if (!button)
            return nullptr;
        button->click();
        // The dialog opens as an overlay after the click, so this polls until it appears or
        // kEventWaitMs runs out.
        if (!QTest::qWaitFor([&] { return !overlaysNamed(QStringLiteral("requestDialog")).isEmpty(); }, kEventWaitMs))
            return nullptr;
        return overlaysNamed(QStringLiteral("requestDialog")).first();
    }
    // The field is cleared first, so typing replaces any earlier value. keyClicks sends the text
    // through the field's own input filtering.
    static void type(QWidget* dialog, const char* field, const char* text)
    {
        auto* f = dialog->findChild<UnifiedQRTextField*>(QString::fromLatin1(field));
        ASSERT_TRUE(f) << field;
        f->lineEdit()->clear();
        QTest::keyClicks(f->lineEdit(), QString::fromUtf8(text));
    }
    // Returns an empty string when the label is missing or hidden, so a test can compare it
    // against a localized message.
    static QString dialogError(QWidget* dialog)
    {
        auto* l = dialog->findChild<QLabel*>(QStringLiteral("dialogError"));
        return l && !l->isHidden() ? l->text() : QString();
    }
};

TEST_F(BalanceRequestsTest, DialogRefusesRequestsWithoutAPositiveAmount)
{
    signInOwner();
    contact["email_enabled"] = true;
    contact["email_address"] = "ops@acme.io";
    WalletScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    QWidget* dialog = openDialog(screen);
    ASSERT_TRUE(dialog);
    // Pressing a route button with no amount at all gives the required-field error.
    named<QPushButton>(dialog, QStringLiteral("viaWhatsappButton"))->click();
    EXPECT_EQ(dialogError(dialog), loc("fieldRequired"));
    // The amount fields keep digits only: a minus never reaches the form.
    type(dialog, "qrAmountField", "-0");
    // Only the minus is dropped; the "0" stays.
    EXPECT_EQ(named<UnifiedQRTextField>(dialog, QStringLiteral("qrAmountField"))->text(), QStringLiteral("0"));
    // A zero amount is refused the same way on the other route.
    named<QPushButton>(dialog, QStringLiteral("viaEmailButton"))->click();
    EXPECT_EQ(dialogError(dialog), loc("fieldRequired"));
    // A refused request leaves the dialog open and records nothing in created or purchases.
    EXPECT_TRUE(host->isShown(dialog));
    EXPECT_TRUE(created.empty());
    EXPECT_TRUE(purchases.empty());
    named<QPushButton>(dialog, QStringLiteral("cancelButton"))->click();
    LUMORA_WAIT_UNTIL(overlaysNamed(QStringLiteral("requestDialog")).isEmpty());
    EXPECT_TRUE(created.empty());
}

TEST_F(BalanceRequestsTest, WhatsappRoadSavesTheTokenAsACodeImage)
{
    signInOwner();
    contact = {
        {"whatsapp_enabled", true}, {"whatsapp_number", ""}, {"whatsapp_numbers", R"({"en":"+90 555 000 11 22"})"}};
    WalletScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    // The image is saved where the share's dialog says; the wait is for that share's end.
    ShareCapture shares;
    QWidget* dialog = openDialog(screen);
    ASSERT_TRUE(dialog);
    type(dialog, "qrAmountField", "5");
    named<QPushButton>(dialog, QStringLiteral("viaWhatsappButton"))->click();
    LUMORA_WAIT_UNTIL(overlaysNamed(QStringLiteral("requestDialog")).isEmpty());
    // The image file is read only after its share has ended.
    LUMORA_WAIT_UNTIL(shares.finished(1));
    EXPECT_EQ(shares.requests().size(), 1);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].value("qr_amount", -1), 5);
    // Only the first amount was typed, so the second one is sent as 0.
    EXPECT_EQ(created[0].value("scan_amount", -1), 0);
    EXPECT_EQ(created[0].value("org_code", ""), "ACME0001");
    QFile png(shares.path(0));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    // The saved PNG is decoded again, and waitForTask blocks until the decode finishes.
    const std::optional<QString> decoded = waitForTask(QRDecoderDesktop::decodeFromBytes(png.readAll()));
    EXPECT_EQ(decoded, QStringLiteral("REQ-TOKEN-0005"));
}

TEST_F(BalanceRequestsTest, DirectRequestAsksForMissingContactsAndSendsThem)
{
    signInOwner();
    // No channel is enabled, so the dialog offers only the direct request. It asks for phone and
    // e-mail because the owner's account has none yet.
    contact = {{"whatsapp_enabled", false}, {"email_enabled", false}, {"direct_request_enabled", true}};
    WalletScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    QWidget* dialog = openDialog(screen);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(named(dialog, QStringLiteral("viaWhatsappButton")));
    ASSERT_TRUE(named(dialog, QStringLiteral("contactPhoneField")));
    ASSERT_TRUE(named(dialog, QStringLiteral("contactEmailField")));
    type(dialog, "scanAmountField", "300");
    named<QPushButton>(dialog, QStringLiteral("directRequestButton"))->click();
    // The phone is checked first, so it is the phone's error that shows.
    EXPECT_EQ(dialogError(dialog), loc("directRequestPhoneInvalid"));
    type(dialog, "contactPhoneField", "+90 555 123 45 67");
    type(dialog, "contactEmailField", "ops@acme");
    named<QPushButton>(dialog, QStringLiteral("directRequestButton"))->click();
    // With a phone present, this e-mail is refused and nothing is sent.
    EXPECT_EQ(dialogError(dialog), loc("directRequestEmailInvalid"));
    EXPECT_TRUE(purchases.empty());
    type(dialog, "contactEmailField", "owner@acme.io");
    named<QPushButton>(dialog, QStringLiteral("directRequestButton"))->click();
    LUMORA_WAIT_UNTIL(!overlaysNamed(QStringLiteral("requestSentDialog")).isEmpty());
    ASSERT_EQ(purchases.size(), 1u);
    EXPECT_FALSE(purchases[0].contains("qr_amount")); // below 1: not sent
    // The scan amount and both contact fields go with the request.
    EXPECT_EQ(purchases[0].value("scan_amount", -1), 300);
    EXPECT_EQ(purchases[0].value("contact_phone", ""), "+90 555 123 45 67");
    EXPECT_EQ(purchases[0].value("contact_email", ""), "owner@acme.io");

    // The details were saved to the account with the request: the next request
    // does not ask for them again.
    named<QPushButton>(overlaysNamed(QStringLiteral("requestSentDialog")).first(), QStringLiteral("okButton"))->click();
    LUMORA_WAIT_UNTIL(overlaysNamed(QStringLiteral("requestSentDialog")).isEmpty());
    dialog = openDialog(screen);
    ASSERT_TRUE(dialog);
    // Once saved to the account, the contact fields are no longer shown.
    EXPECT_FALSE(named(dialog, QStringLiteral("contactPhoneField")));
    EXPECT_FALSE(named(dialog, QStringLiteral("contactEmailField")));
    type(dialog, "qrAmountField", "2");
    named<QPushButton>(dialog, QStringLiteral("directRequestButton"))->click();
    LUMORA_WAIT_EQ(purchases.size(), 2u);
    // Contacts that are already saved are not sent again with each request.
    EXPECT_FALSE(purchases[1].contains("contact_phone"));
    EXPECT_FALSE(purchases[1].contains("contact_email"));
}

// A forced sign-out takes the pages back to the main menu and the request
// dialog closes with the wallet, so none of its buttons is left live.
TEST_F(BalanceRequestsTest, TheDialogClosesWithTheWalletOnAForcedSignOut)
{
    signInMember("read");
    contact["email_enabled"] = true;
    contact["email_address"] = "ops@acme.io";
    // Waiting until onKickedOut is set makes sure kickOut() below reaches a handler.
    nav->pushRoute(PageRoutes::dashboard);
    LUMORA_WAIT_UNTIL(session->onKickedOut != nullptr);
    WalletScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    QWidget* dialog = openDialog(screen);
    ASSERT_TRUE(dialog);
    // An amount is typed, so a button left live could still create a request.
    type(dialog, "qrAmountField", "5");

    kickOut();
    EXPECT_EQ(session->step(), AccountAuthStep::idle);
    EXPECT_EQ(nav->top(), home);
    EXPECT_TRUE(overlaysNamed(QStringLiteral("requestDialog")).isEmpty());
    EXPECT_EQ(host->topModal(), nullptr);
    EXPECT_TRUE(created.empty());
}

TEST_F(BalanceRequestsTest, DirectRequestAnswersReachTheUser)
{
    contact = {{"whatsapp_enabled", false}, {"direct_request_enabled", true}};
    // Each case pairs who signs in, whether the settings page route exists, and the failure
    // message the purchase reply returns.
    struct Case {
        bool owner;
        bool settingsPage;
        const char* message;
    };
    const Case cases[] = {
        {true, true, "missing_contact"},           {true, false, "missing_contact"}, {false, true, "missing_contact"},
        {false, false, "direct_request_disabled"}, {false, false, "no_internet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        SCOPED_TRACE(c.owner ? "owner" : "member");
        if (c.owner)
            signInOwner();
        else
            signInMember("create", {{"phone", "+90 555 123 45 67"}, {"recovery_email", "m@acme.io"}});
        // standIn registers the settings route and dropRoute removes it; only with the route
        // present can the dialog link to it.
        if (c.settingsPage)
            standIn(PageRoutes::orgSettings);
        else
            dropRoute(PageRoutes::orgSettings);
        // Every direct request in this case fails with the case's message.
        purchaseReply = Reply::json({{"success", false}, {"message", c.message}});
        WalletScreen* screen = openLoaded();
        ASSERT_TRUE(screen);
        QWidget* dialog = openDialog(screen);
        ASSERT_TRUE(dialog);
        type(dialog, "qrAmountField", "2");
        // The owner's account has no contacts yet: the dialog asks for them.
        if (named(dialog, QStringLiteral("contactPhoneField"))) {
            type(dialog, "contactPhoneField", "+90 555 123 45 67");
            type(dialog, "contactEmailField", "owner@acme.io");
        }
        named<QPushButton>(dialog, QStringLiteral("directRequestButton"))->click();
        const QString msg = QString::fromLatin1(c.message);
        if (msg == QLatin1String("missing_contact")) {
            LUMORA_WAIT_UNTIL(!overlaysNamed(QStringLiteral("missingContactDialog")).isEmpty());
            QWidget* missing = overlaysNamed(QStringLiteral("missingContactDialog")).first();
            const QString text = named<QLabel>(missing, QStringLiteral("missingContactText"))->text();
            auto* settings = named<QPushButton>(missing, QStringLiteral("goToSettingsButton"));
            // The no-permission wording is shown only to a member.
            EXPECT_EQ(text.contains(loc("missingContactNoPerm")), !c.owner);
            // The settings button appears only for the owner, and only when the route exists.
            EXPECT_EQ(settings != nullptr, c.owner && c.settingsPage);
            if (settings) {
                settings->click();
                LUMORA_WAIT_EQ(nav->top()->objectName(), PageRoutes::orgSettings);
            } else {
                named<QPushButton>(missing, QStringLiteral("closeButton"))->click();
                LUMORA_WAIT_UNTIL(overlaysNamed(QStringLiteral("missingContactDialog")).isEmpty());
            }
        } else {
            // Other failures show a snackbar instead of a dialog; any message other than
            // direct_request_disabled maps to networkError.
            LUMORA_WAIT_EQ(
                CustomSnackBar::currentToastMessage(),
                loc(msg == QLatin1String("direct_request_disabled") ? "directRequestDisabled" : "networkError"));
        }
        // Back to a clean window for the next case.
        CustomSnackBar::dismissCurrent();
        // Overlays, pages, the session, the cache and the recorded purchases are all reset, so
        // each case starts alike.
        host->closeAll();
        nav->popToRoot();
        session->logout();
        ProCache::clear();
        purchases.clear();
    }
}

TEST_F(BalanceRequestsTest, PendingBannerOffersTheOperatorsLinksAndRefreshes)
{
    signInOwner();
    contact = {{"whatsapp_enabled", true},
               {"whatsapp_number", "+90 (555) 000-11"},
               {"email_enabled", true},
               {"email_address", R"({"en":"ops@acme.io","ar":"ar-ops@acme.io"})"},
               {"email_subject", "Top-up *CODE*"},
               {"contact_message", "Hello *NAME*"}};
    pending = {{"id", "p1"},
               {"account_code", "ACME0001"},
               {"qr_amount", 5},
               {"scan_amount", 20},
               {"purchase_amount_usd", 12.4},
               {"status", "pending"},
               {"requested_at", "2026-03-04T09:00:00"}};
    QList<QUrl> openedLinks;
    QRResultLinks::setUrlOpener([&](const QUrl& url) {
        openedLinks << url;
        return true;
    });
    WalletScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    QWidget* banner = named(screen, QStringLiteral("pendingBanner"));
    ASSERT_TRUE(banner);
    // The 12.4 purchase amount is shown as whole dollars.
    EXPECT_EQ(named<QLabel>(banner, QStringLiteral("pendingUsd"))->text(), QStringLiteral("$12"));
    named<QPushButton>(banner, QStringLiteral("openWhatsappButton"))->click();
    named<QPushButton>(banner, QStringLiteral("openEmailButton"))->click();
    ASSERT_EQ(openedLinks.size(), 2);
    EXPECT_EQ(openedLinks[0].toString(QUrl::FullyEncoded),
              QStringLiteral("https://wa.me/9055500011?text=Hello%20Acme"));
    // email_address is a map by language, and here its "en" entry is used.
    EXPECT_EQ(openedLinks[1].path(), QStringLiteral("ops@acme.io"));
    // *CODE* in the subject is replaced by the pending request's account code.
    EXPECT_EQ(openedLinks[1].query(QUrl::FullyDecoded), QStringLiteral("subject=Top-up ACME0001"));

    // The banner's refresh: the request was fulfilled meanwhile, the banner goes.
    pending = nullptr;
    const int before = count("get_pending_request");
    named<QAbstractButton>(banner, QStringLiteral("pendingRefresh"))->click();
    LUMORA_WAIT_UNTIL(!named(screen, QStringLiteral("pendingBanner")));
    // The refresh makes exactly one more fetch.
    EXPECT_EQ(count("get_pending_request"), before + 1);
    EXPECT_EQ(countPrefix("list_requests:"), 6);
}

} // namespace

} // namespace lumora_test_gui_wallet_balance_requests_test
