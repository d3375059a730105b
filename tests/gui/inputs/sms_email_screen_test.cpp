/*
 * Tests the SMS and email QR input screens: the live check, the percent-encoded payload each
 * builds, the capacity row with its error-correction level, length caps that follow the smart
 * flag, prefill and Clear all. Screens are opened through the shared fixture and edited by
 * keystroke or setText. Results are read from payload(), the limit label, the card's border colour
 * and confirmAndToast() with handed. The capacity count runs even while a required field is empty,
 * using a placeholder number or address, yet Confirm still refuses such a form.
 */
#include <QApplication>

#include "screens/create/types/email_input_screen.h"
#include "screens/create/types/input_card.h"
#include "screens/create/types/sms_input_screen.h"
#include "support/input_screen_test.h"
#include "widgets/common/detailed_correction_dialog.h"
#include "widgets/common/qr_limit_label.h"

namespace lumora_test_gui_inputs_sms_email_screen_test {

namespace {

using SmsScreenTest = InputScreenTest;
using EmailScreenTest = InputScreenTest;

TEST_F(SmsScreenTest, EmptyFormShowsNoCapacityAndIsRefused)
{
    auto* s = open<SmsQRInputScreen>("sms");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->titleLabel()->text(), QStringLiteral("SMS QR"));
    // An untouched form shows no capacity row.
    EXPECT_FALSE(s->capacityRow()->isVisibleTo(s));
    EXPECT_EQ(s->payload(), QString());
    EXPECT_EQ(confirmAndToast(s), tr("smsEnterPhone"));

    // White space alone shows the row although the payload is still empty.
    type(s->messageField(), QStringLiteral("  "));
    EXPECT_TRUE(s->capacityRow()->isVisibleTo(s));
    EXPECT_EQ(s->payload(), QString());
}

TEST_F(SmsScreenTest, LiveCapacityCountsThePlaceholderNumber)
{
    auto* s = open<SmsQRInputScreen>("sms");
    type(s->messageField(), QStringLiteral("Hi & bye"));
    // With no number the payload uses a placeholder, and the body is percent-encoded: space as
    // %20, '&' as %26.
    EXPECT_EQ(s->payload(), QStringLiteral("sms:+1234567890?body=Hi%20%26%20bye"));
    ASSERT_NE(s->limitLabel(), nullptr);
    // The label counts the payload's length against the maximum capacity at the default level M.
    EXPECT_EQ(s->limitLabel()->info().contentLength, s->payload().size());
    EXPECT_EQ(s->limitLabel()->info().level, ErrorCorrectionLevel::M);
    EXPECT_EQ(s->limitLabel()->countText(),
              QStringLiteral("%1/%2").arg(s->payload().size()).arg(s->limitLabel()->info().maxCapacity));
    // The placeholder only feeds the count; Confirm still asks for a number.
    EXPECT_EQ(confirmAndToast(s), tr("smsEnterPhone"));
}

TEST_F(SmsScreenTest, ValidatesNumberThenMessage)
{
    auto* s = open<SmsQRInputScreen>("sms");
    type(s->phoneField(), QStringLiteral("+1 (555) 010-0100"));
    EXPECT_TRUE(s->isPhoneValid());
    // Separators stay in the payload as typed, and there is no body parameter while the message is
    // empty.
    EXPECT_EQ(s->payload(), QStringLiteral("sms:+1 (555) 010-0100"));
    // A valid number with no message is refused as a required field.
    EXPECT_EQ(confirmAndToast(s), tr("fieldRequired"));
    s->messageField()->setText(QStringLiteral("On my way\nsee you"));
    EXPECT_EQ(confirmAndToast(s), QString());
    // The newline in the message is encoded as %0A.
    EXPECT_EQ(handed, QStringLiteral("sms:+1 (555) 010-0100?body=On%20my%20way%0Asee%20you"));

    // Letters cannot be typed; the paste button puts them in and the check flags them.
    s->phoneField()->clear();
    type(s->phoneField(), QStringLiteral("12ab3"));
    EXPECT_EQ(s->phoneField()->text(), QStringLiteral("123"));
    // A pasted number is cut to 20 characters and keeps no letters either.
    QApplication::clipboard()->setText(QStringLiteral("tel 0555 010 0100 9999999"));
    QTest::mouseClick(s->phoneField()->pasteButton(), Qt::LeftButton);
    EXPECT_EQ(s->phoneField()->text(), QStringLiteral(" 0555 010 0100 99"));
    // The pasted number starts with 0, so the check flags it and the card border turns to the
    // error colour at half opacity.
    EXPECT_FALSE(s->isPhoneValid());
    EXPECT_EQ(s->phoneField()->errorText(), tr("smsPhoneInvalid"));
    EXPECT_EQ(s->card()->borderColor(), atOpacity(theme->themeData().colorScheme.error, 0.5));
    EXPECT_EQ(confirmAndToast(s), tr("smsPhoneInvalid"));
}

TEST_F(SmsScreenTest, LimitsFollowTheMode)
{
    const QString longText(700, QLatin1Char('m'));
    // The message is cut at 160 normally and 500 in smart mode; the number stays at 20 in both.
    for (auto [smart, limit] : {std::pair{false, 160}, std::pair{true, 500}}) {
        auto* s = open<SmsQRInputScreen>("sms", smart);
        s->messageField()->setText(longText);
        EXPECT_EQ(s->messageField()->text().size(), limit);
        s->phoneField()->setText(QString(25, QLatin1Char('1')));
        EXPECT_EQ(s->phoneField()->text().size(), 20);
    }
}

TEST_F(SmsScreenTest, CorrectionDialogSetsTheLabelLevel)
{
    auto* s = open<SmsQRInputScreen>("sms");
    type(s->phoneField(), QStringLiteral("+15550100"));
    // Capacity at the default level M, compared with H below.
    const int capacityAtM = s->limitLabel()->info().maxCapacity;

    // Opens the dialog through the level badge, finds it among the host's contents, picks a level
    // and confirms or cancels, then runs queued events twice before the checks.
    const auto pickInDialog = [&](bool confirm, ErrorCorrectionLevel level) {
        QTest::mouseClick(s->limitLabel()->levelBadge(), Qt::LeftButton);
        QCoreApplication::processEvents();
        DetailedCorrectionDialog* dialog = nullptr;
        for (QWidget* w : host->contents())
            if (auto* d = qobject_cast<DetailedCorrectionDialog*>(w))
                dialog = d;
        ASSERT_NE(dialog, nullptr);
        // The dialog opens on the screen's current level.
        EXPECT_EQ(dialog->selectedLevel(), s->capacityLevel());
        QTest::mouseClick(dialog->levelButton(level), Qt::LeftButton);
        QTest::mouseClick(confirm ? dialog->confirmButton() : dialog->cancelButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };

    // Cancel leaves the level at M.
    pickInDialog(false, ErrorCorrectionLevel::H);
    EXPECT_EQ(s->capacityLevel(), ErrorCorrectionLevel::M);
    pickInDialog(true, ErrorCorrectionLevel::H);
    EXPECT_EQ(s->capacityLevel(), ErrorCorrectionLevel::H);
    EXPECT_EQ(QRLimitLabel::levelLetter(s->limitLabel()->info().level), QStringLiteral("H"));
    // Level H holds less than M.
    EXPECT_LT(s->limitLabel()->info().maxCapacity, capacityAtM);

    // Clear all hides the row and keeps the level.
    s->clearAllFields();
    EXPECT_EQ(s->phoneField()->text(), QString());
    EXPECT_FALSE(s->capacityRow()->isVisibleTo(s));
    EXPECT_EQ(s->capacityLevel(), ErrorCorrectionLevel::H);
    // The level is for the label only: the payload does not change with it.
    type(s->phoneField(), QStringLiteral("+15550100"));
    EXPECT_EQ(s->payload(), QStringLiteral("sms:+15550100"));
}

TEST_F(SmsScreenTest, OverCapacityShowsOnTheCardButSmartModeHandsOver)
{
    // 500 Arabic letters: two UTF-8 bytes each, six characters once encoded.
    auto* s = open<SmsQRInputScreen>("sms", true);
    s->phoneField()->setText(QStringLiteral("+15550100"));
    // Smart mode's 500-character cap lets every letter in.
    s->messageField()->setText(QString(500, QChar(0x0645)));
    ASSERT_EQ(s->messageField()->text().size(), 500);
    // 500 × 6 = 3000 encoded characters plus the prefix go over capacity, so the label is over and
    // the border turns to the error colour although the number is valid.
    EXPECT_FALSE(s->currentLimitInfo().isWithinLimit);
    EXPECT_EQ(s->limitLabel()->state(), QRLimitState::over);
    EXPECT_TRUE(s->isPhoneValid());
    EXPECT_EQ(s->card()->borderColor(), atOpacity(theme->themeData().colorScheme.error, 0.5));
    // Organisation codes skip the capacity check.
    EXPECT_EQ(confirmAndToast(s), QString());
    // The handed payload is the prefix plus the 3000 encoded characters.
    EXPECT_EQ(handed.size(), QStringLiteral("sms:+15550100?body=").size() + 500 * 6);
}

TEST_F(SmsScreenTest, PrefilledInvalidNumberIsFlaggedOnlyAfterAnEdit)
{
    auto* s = open<SmsQRInputScreen>("sms", true, QVariantMap{{"phone", "0123"}, {"message", "hello"}});
    EXPECT_EQ(s->phoneField()->text(), QStringLiteral("0123"));
    EXPECT_EQ(s->messageField()->text(), QStringLiteral("hello"));
    EXPECT_TRUE(s->isPhoneValid());
    EXPECT_FALSE(s->phoneField()->errorText().has_value());
    // Unedited, the card keeps the outline colour at 0.3 opacity.
    EXPECT_EQ(s->card()->borderColor(), atOpacity(theme->themeData().colorScheme.outline, 0.3));
    // Confirm still refuses the leading-zero number.
    EXPECT_EQ(confirmAndToast(s), tr("smsPhoneInvalid"));
    type(s->phoneField(), QStringLiteral("4"));
    EXPECT_FALSE(s->isPhoneValid());
    EXPECT_EQ(s->phoneField()->errorText(), tr("smsPhoneInvalid"));
}

TEST_F(EmailScreenTest, EmptyFormAndMissingAddress)
{
    auto* s = open<EmailQRInputScreen>("email");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->titleLabel()->text(), QStringLiteral("Email QR"));
    EXPECT_FALSE(s->totalHeading()->isVisibleTo(s));
    // An empty form's payload is just "mailto:".
    EXPECT_EQ(s->payload(), QStringLiteral("mailto:"));
    EXPECT_EQ(confirmAndToast(s), tr("emailEnterAddress"));

    type(s->bodyField(), QStringLiteral("Hello"));
    EXPECT_TRUE(s->totalHeading()->isVisibleTo(s));
    // Once a body is typed the heading appears and the payload carries the placeholder address.
    EXPECT_TRUE(s->payload().startsWith(QStringLiteral("mailto:") + EmailQRInputScreen::kPlaceholderAddress));
    EXPECT_EQ(confirmAndToast(s), tr("emailEnterAddress"));
    EXPECT_EQ(handedCount, 0);
}

TEST_F(EmailScreenTest, ChecksTheAddressAsTyped)
{
    auto* s = open<EmailQRInputScreen>("email");
    // Dots, a hyphen and an underscore are accepted before the '@'.
    type(s->addressField(), QStringLiteral("jo.doe-1_x@mail.co"));
    EXPECT_TRUE(s->isAddressValid());
    // Appending a space makes the address invalid.
    type(s->addressField(), QStringLiteral(" "));
    EXPECT_FALSE(s->isAddressValid());
    EXPECT_EQ(s->addressField()->errorText(), tr("emailInvalid"));
    EXPECT_EQ(s->card()->borderColor(), atOpacity(theme->themeData().colorScheme.error, 0.5));
    EXPECT_EQ(confirmAndToast(s), tr("emailInvalidAddress"));

    s->addressField()->setText(QStringLiteral("jo.doe-1_x@mail.co"));
    EXPECT_EQ(confirmAndToast(s), QString());
    EXPECT_EQ(handed, QStringLiteral("mailto:jo.doe-1_x@mail.co"));
    // The subject is encoded as in SMS: spaces as %20 and '&' as %26.
    type(s->subjectField(), QStringLiteral("Hi & bye"));
    EXPECT_EQ(confirmAndToast(s), QString());
    EXPECT_EQ(handed, QStringLiteral("mailto:jo.doe-1_x@mail.co?subject=Hi%20%26%20bye"));
}

// Tab runs address, subject, message body, whatever the window's height (down
// to the shortest the program's window allows) and writing direction.
TEST_F(EmailScreenTest, TabGoesFromTheSubjectToTheMessageBody)
{
    const struct {
        Qt::LayoutDirection direction;
        int height;
    } windows[] = {{Qt::LeftToRight, 600}, {Qt::RightToLeft, 600}, {Qt::LeftToRight, 480}, {Qt::RightToLeft, 480}};
    for (const auto& w : windows) {
        window->setLayoutDirection(w.direction);
        window->resize(800, w.height);
        auto* s = open<EmailQRInputScreen>("email");
        ASSERT_NE(s, nullptr);
        s->subjectField()->setText(QStringLiteral("Hello"));
        // Focus is given with a tab reason, as if reached by Tab.
        s->subjectField()->editor()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), s->bodyField()->editor())
            << (w.direction == Qt::RightToLeft ? "right to left, " : "left to right, ") << w.height << " px high";
        // Shift+Tab must lead back to the subject.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), s->subjectField()->editor());
    }
}

TEST_F(EmailScreenTest, LimitsFollowTheMode)
{
    const QString longText(1500, QLatin1Char('w'));
    struct Case {
        bool smart;
        int subject;
        int body;
    };
    // The address stays at 100 characters in both modes; subject and body grow from 100 and 200 to
    // 150 and 1000.
    for (const Case c : {Case{false, 100, 200}, Case{true, 150, 1000}}) {
        auto* s = open<EmailQRInputScreen>("email", c.smart);
        s->addressField()->setText(longText);
        s->subjectField()->setText(longText);
        s->bodyField()->setText(longText);
        EXPECT_EQ(s->addressField()->text().size(), 100);
        EXPECT_EQ(s->subjectField()->text().size(), c.subject);
        EXPECT_EQ(s->bodyField()->text().size(), c.body);
    }
}

TEST_F(EmailScreenTest, PrefillAndClearAll)
{
    // A null body leaves that field empty, and the invalid address is not flagged until edited.
    auto* s = open<EmailQRInputScreen>("email", true,
                                       QVariantMap{{"email", "bad address"}, {"subject", "S"}, {"body", QVariant()}});
    EXPECT_EQ(s->addressField()->text(), QStringLiteral("bad address"));
    EXPECT_EQ(s->subjectField()->text(), QStringLiteral("S"));
    EXPECT_EQ(s->bodyField()->text(), QString());
    EXPECT_TRUE(s->isAddressValid());
    EXPECT_FALSE(s->addressField()->errorText().has_value());
    EXPECT_EQ(confirmAndToast(s), tr("emailInvalidAddress"));

    // Clear all empties every field, resets validity and hides the total heading.
    QTest::mouseClick(s->clearAllButton(), Qt::LeftButton);
    EXPECT_EQ(s->addressField()->text(), QString());
    EXPECT_EQ(s->subjectField()->text(), QString());
    EXPECT_TRUE(s->isAddressValid());
    EXPECT_FALSE(s->totalHeading()->isVisibleTo(s));
}

} // namespace

} // namespace lumora_test_gui_inputs_sms_email_screen_test
