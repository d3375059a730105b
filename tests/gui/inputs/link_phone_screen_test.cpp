/*
 * Drives the URL and phone QR input screens through the shared input-screen fixture, checking the
 * live check while typing, the refusal toast Confirm shows and the exact text handed on when
 * Confirm succeeds. Each test opens a fresh screen with open<T>(id, smart, prefill) and edits its
 * field with type(), which sends keystrokes and so counts as an edit, or with setText(). It reads
 * the outcome from confirmAndToast(), handed and handedCount. Prefilled values are flagged only
 * after an edit, helper buttons rewrite the field before it is checked, and length caps depend on
 * the smart flag.
 */
#include "screens/create/types/input_form_parts.h"
#include "screens/create/types/phone_input_screen.h"
#include "screens/create/types/url_input_screen.h"
#include "support/input_screen_test.h"
#include "widgets/common/icon_text_button.h"

namespace lumora_test_gui_inputs_link_phone_screen_test {

namespace {

using LinkScreenTest = InputScreenTest;
using PhoneScreenTest = InputScreenTest;

TEST_F(LinkScreenTest, ChecksWhileTypingAndOnConfirm)
{
    auto* s = open<UrlQRInputScreen>("url");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->titleLabel()->text(), QStringLiteral("URL QR"));
    EXPECT_EQ(s->noteBox()->kind(), InputNoteBox::Kind::hint);
    EXPECT_EQ(s->noteBox()->text(), tr("urlInfo"));
    // An empty field is refused with its own message, distinct from the invalid-link toast checked
    // further on.
    EXPECT_EQ(confirmAndToast(s), tr("urlEnterAddress"));

    // Keystrokes count as an edit, so the live check runs; a host with no scheme fails it and both
    // the field and the note box show the error.
    type(s->field(), QStringLiteral("example.com"));
    EXPECT_FALSE(s->isInputValid());
    EXPECT_EQ(s->field()->errorText(), tr("urlInvalidMessage"));
    EXPECT_EQ(s->noteBox()->kind(), InputNoteBox::Kind::error);
    EXPECT_EQ(s->noteBox()->text(), tr("urlInvalidMessage"));
    EXPECT_EQ(confirmAndToast(s), tr("urlInvalid"));
    // Neither refused Confirm handed anything over.
    EXPECT_EQ(handedCount, 0);

    // Add https puts the scheme in front and the check runs again, clearing the field error and
    // turning the note back into the hint.
    QTest::mouseClick(s->addHttpsButton(), Qt::LeftButton);
    EXPECT_EQ(s->field()->text(), QStringLiteral("https://example.com"));
    EXPECT_TRUE(s->isInputValid());
    EXPECT_FALSE(s->field()->errorText().has_value());
    EXPECT_EQ(s->noteBox()->kind(), InputNoteBox::Kind::hint);
    // On success no toast is expected; the link is recorded in handed instead.
    EXPECT_EQ(confirmAndToast(s), QString());
    EXPECT_EQ(handed, QStringLiteral("https://example.com"));
}

TEST_F(LinkScreenTest, AddHttpsLeavesALinkWithASchemeAlone)
{
    auto* s = open<UrlQRInputScreen>("url");
    // Three inputs Add https must not change: an http link with a trailing space, an upper-case
    // HTTPS scheme, and white space only.
    for (const char* text : {"http://example.com ", "HTTPS://example.com", "   "}) {
        s->field()->setText(QString::fromLatin1(text));
        // addHttps() is called directly rather than clicked, so only its rewriting rule is
        // exercised.
        s->addHttps();
        EXPECT_EQ(s->field()->text(), QString::fromLatin1(text));
    }
    // A scheme in capitals is valid and handed over as typed.
    s->field()->setText(QStringLiteral("HTTP://EXAMPLE.COM/A"));
    EXPECT_EQ(confirmAndToast(s), QString());
    EXPECT_EQ(handed, QStringLiteral("HTTP://EXAMPLE.COM/A"));
}

TEST_F(LinkScreenTest, HandsOverATrimmedLink)
{
    auto* s = open<UrlQRInputScreen>("url");
    s->field()->setText(QStringLiteral("https://example.com/path"));
    s->field()->setText(QStringLiteral("  https://example.com/path  "));
    EXPECT_EQ(confirmAndToast(s), QString());
    // The two spaces on each side are dropped before the link is handed over.
    EXPECT_EQ(handed, QStringLiteral("https://example.com/path"));
}

TEST_F(LinkScreenTest, LimitsPrefillAndClear)
{
    // 20 + 900 = 920 characters, longer than either cap, so both cuts below show.
    const QString longLink = QStringLiteral("https://example.com/") + QString(900, QLatin1Char('a'));
    auto* regular = open<UrlQRInputScreen>("url");
    regular->field()->setText(longLink);
    // Regular mode cuts the field at 300 characters.
    EXPECT_EQ(regular->field()->text().size(), 300);
    auto* smart = open<UrlQRInputScreen>("url", true);
    smart->field()->setText(longLink);
    // Passing true as the smart flag raises the cap to 500.
    EXPECT_EQ(smart->field()->text().size(), 500);

    // A prefilled invalid link is not flagged until it is edited, but Confirm refuses it.
    auto* s = open<UrlQRInputScreen>("url", true, QVariantMap{{"url", "not a link"}});
    EXPECT_EQ(s->field()->text(), QStringLiteral("not a link"));
    // Validity reads true only because no edit has happened yet.
    EXPECT_TRUE(s->isInputValid());
    EXPECT_FALSE(s->field()->errorText().has_value());
    EXPECT_EQ(s->noteBox()->kind(), InputNoteBox::Kind::hint);
    EXPECT_EQ(confirmAndToast(s), tr("urlInvalid"));
    // One typed character is an edit, so the live check now flags the prefilled text.
    type(s->field(), QStringLiteral("!"));
    EXPECT_EQ(s->noteBox()->kind(), InputNoteBox::Kind::error);

    // Clear all empties the field and resets validity and the note, as if nothing had been typed.
    QTest::mouseClick(s->clearAllButton(), Qt::LeftButton);
    EXPECT_EQ(s->field()->text(), QString());
    EXPECT_TRUE(s->isInputValid());
    EXPECT_EQ(s->noteBox()->kind(), InputNoteBox::Kind::hint);
}

TEST_F(PhoneScreenTest, HandsOverTelWithPlusAndDigits)
{
    auto* s = open<PhoneQRInputScreen>("phone");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->titleLabel()->text(), QStringLiteral("Phone QR"));
    EXPECT_EQ(confirmAndToast(s), tr("phoneEnterNumber"));
    // Spaces, parentheses and the hyphen are accepted; the handed text keeps only the digits with
    // '+' and 'tel:' in front, so '1 (555) 010-0100' becomes 'tel:+15550100100'.
    type(s->field(), QStringLiteral("1 (555) 010-0100"));
    EXPECT_TRUE(s->isInputValid());
    EXPECT_FALSE(s->errorBox()->isVisibleTo(s));
    EXPECT_EQ(confirmAndToast(s), QString());
    EXPECT_EQ(handed, QStringLiteral("tel:+15550100100"));

    // With no '+' present, Add plus both strips the separators and puts '+' in front.
    QTest::mouseClick(s->addPlusButton(), Qt::LeftButton);
    EXPECT_EQ(s->field()->text(), QStringLiteral("+15550100100"));
    // With a "+" already there the field keeps its separators.
    s->field()->setText(QStringLiteral("+1 555 0100"));
    s->addPlus();
    EXPECT_EQ(s->field()->text(), QStringLiteral("+1 555 0100"));
}

TEST_F(PhoneScreenTest, RefusesALeadingZeroEvenAfterAddPlus)
{
    auto* s = open<PhoneQRInputScreen>("phone");
    // A number starting with 0 fails the live check.
    type(s->field(), QStringLiteral("0555 0100"));
    EXPECT_FALSE(s->isInputValid());
    EXPECT_EQ(s->field()->errorText(), tr("phoneInvalidMessage"));
    EXPECT_TRUE(s->errorBox()->isVisibleTo(s));
    EXPECT_EQ(s->errorBox()->text(), tr("phoneInvalidMessage"));
    s->addPlus();
    // Add plus still rewrites it, dropping the space, but Confirm refuses it: the leading zero
    // stays invalid behind the '+'.
    EXPECT_EQ(s->field()->text(), QStringLiteral("+05550100"));
    EXPECT_EQ(confirmAndToast(s), tr("phoneInvalid"));
    EXPECT_EQ(handedCount, 0);
}

TEST_F(PhoneScreenTest, TakesOnlyPhoneCharactersUpToTwenty)
{
    // Both modes share the character filter and the 20-character cap.
    for (bool smart : {false, true}) {
        auto* s = open<PhoneQRInputScreen>("phone", smart);
        // Letters and 'x' are dropped while typing; '+', digits, parentheses, hyphen and space are
        // kept.
        type(s->field(), QStringLiteral("+1abc(2)3-4 x"));
        EXPECT_EQ(s->field()->text(), QStringLiteral("+1(2)3-4 "));
        s->field()->clear();
        // Of 25 typed fives only the first 20 remain.
        type(s->field(), QString(25, QLatin1Char('5')));
        EXPECT_EQ(s->field()->text(), QString(20, QLatin1Char('5')));
    }
}

TEST_F(PhoneScreenTest, PrefillIsCheckedOnlyOnConfirmAndClearAllResets)
{
    // '0123' would fail the check, but a prefill is not checked until edited.
    auto* s = open<PhoneQRInputScreen>("phone", true, QVariantMap{{"phone", "0123"}});
    EXPECT_EQ(s->field()->text(), QStringLiteral("0123"));
    EXPECT_FALSE(s->errorBox()->isVisibleTo(s));
    EXPECT_FALSE(s->field()->errorText().has_value());
    EXPECT_EQ(confirmAndToast(s), tr("phoneInvalid"));
    // Appending '4' is the first edit, so the error box appears.
    type(s->field(), QStringLiteral("4"));
    EXPECT_TRUE(s->errorBox()->isVisibleTo(s));
    // clearAllFields() empties the text and hides the error box again.
    s->clearAllFields();
    EXPECT_EQ(s->field()->text(), QString());
    EXPECT_TRUE(s->isInputValid());
    EXPECT_FALSE(s->errorBox()->isVisibleTo(s));
}

} // namespace

} // namespace lumora_test_gui_inputs_link_phone_screen_test
