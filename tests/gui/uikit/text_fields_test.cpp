/*
 * Drives the text-entry widgets through real Qt input: clipboard text plus a click on the field's
 * paste button, key clicks, and direct QLineEdit or QPlainTextEdit inserts. The static
 * FieldInput::limitEdit is also checked directly against a table. Each test builds a field from an
 * Options struct, shows it, feeds input, then reads text(), the cursor and the trailing button's
 * object name. The limit is counted in UTF-16 units, yet a cut must never keep half of a surrogate
 * pair; the shared kPasteCases table checks this for both field kinds. One test deletes a focused
 * field and checks that no handler of the half-destroyed field runs.
 */
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

#include "widgets/common/field_box.h"
#include "widgets/common/field_input.h"
#include "widgets/common/smart_text_field.h"
#include "widgets/common/unified_qr_text_field.h"

namespace lumora_test_gui_uikit_text_fields_test {

namespace {

const QString kSmile = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units

// The paste button is found by object name among the field's descendants. ASSERT macros in a void
// helper return only from the helper, so a missing button marks the test failed while the caller
// goes on.
void pressPaste(QWidget* field)
{
    auto* paste = field->findChild<QToolButton*>(QStringLiteral("pasteButton"));
    ASSERT_NE(paste, nullptr);
    // isHidden is true only for an explicit hide, so this fails if the field chose to hide its
    // paste button, as a disabled field does.
    ASSERT_FALSE(paste->isHidden());
    QTest::mouseClick(paste, Qt::LeftButton);
}

// One paste into an empty field: the clipboard text, the limit in UTF-16 units, and the text the
// field must then hold.
struct PasteCase {
    QString clip;
    int maxLength;
    QString expected;
};

// Pastes longer than the limit are cut, and never inside a character.
const PasteCase kPasteCases[] = {
    {QString(30, QLatin1Char('a')), 24, QString(24, QLatin1Char('a'))},
    {QStringLiteral("abcd") + kSmile + QStringLiteral("xyz"), 5, QStringLiteral("abcd")},
    {QStringLiteral("abcd") + kSmile, 5, QStringLiteral("abcd")},
    {QStringLiteral("abc") + kSmile + kSmile, 5, QStringLiteral("abc") + kSmile},
    {QStringLiteral("abc") + kSmile, 5, QStringLiteral("abc") + kSmile},
};

// Trace for "abcd", kSmile, "xyz" with limit 5: four units fit, and the two-unit character would
// make six, so the cut falls before it. "xyz" is dropped as well, because only a leading part of
// the paste is kept.
TEST(TextFieldPaste, UnifiedFieldCutsPastesToMaxLengthWholeCharacters)
{
    for (const PasteCase& c : kPasteCases) {
        SCOPED_TRACE(c.clip.toStdString());
        UnifiedQRTextField::Options o;
        o.label = QStringLiteral("Text");
        o.maxLength = c.maxLength;
        // A new field for each case, so a paste never adds to the text of the previous case.
        UnifiedQRTextField field(o);
        field.show();
        // The application clipboard is shared, so it is set right before each press.
        QApplication::clipboard()->setText(c.clip);
        pressPaste(&field);
        EXPECT_EQ(field.text(), c.expected);
        // cursorPosition counts UTF-16 units. For "abc" plus kSmile the cursor sits at 5, after
        // the whole character.
        EXPECT_EQ(field.lineEdit()->cursorPosition(), c.expected.size());
    }
}

// Same table as above, run against the other field kind; only the text is compared here.
TEST(TextFieldPaste, SmartFieldCutsPastesToMaxLengthWholeCharacters)
{
    for (const PasteCase& c : kPasteCases) {
        SCOPED_TRACE(c.clip.toStdString());
        SmartTextField::Options o;
        o.label = QStringLiteral("Code");
        o.maxLength = c.maxLength;
        SmartTextField field(o);
        field.show();
        QApplication::clipboard()->setText(c.clip);
        pressPaste(&field);
        EXPECT_EQ(field.text(), c.expected);
    }
}

TEST(TextFieldPaste, MultiLineFieldCutsPastesAndTypingTheSameWay)
{
    UnifiedQRTextField::Options o;
    o.label = QStringLiteral("Note");
    // maxLines above one makes the field use a QPlainTextEdit, which the assertion below relies
    // on.
    o.maxLines = 4;
    o.maxLength = 5;
    UnifiedQRTextField field(o);
    field.show();
    ASSERT_NE(field.plainTextEdit(), nullptr);
    QApplication::clipboard()->setText(QStringLiteral("abcd") + kSmile);
    pressPaste(&field);
    EXPECT_EQ(field.text(), QStringLiteral("abcd"));
    // Moving to the end makes the insert an append, so the single unit of room left after "abcd"
    // is what gets tested.
    field.plainTextEdit()->moveCursor(QTextCursor::End);
    field.plainTextEdit()->insertPlainText(QStringLiteral("z") + kSmile);
    // With one unit left, "z" fits and the two-unit character after it is refused whole.
    EXPECT_EQ(field.text(), QStringLiteral("abcdz"));
}

TEST(TextFieldInput, TypingAndInsertingStopAtTheLimitWithoutSplittingACharacter)
{
    UnifiedQRTextField::Options o;
    o.label = QStringLiteral("Name");
    o.maxLength = 6;
    UnifiedQRTextField field(o);
    field.show();
    QLineEdit* edit = field.lineEdit();
    edit->setFocus();
    // keyClicks types one character at a time, so "g" and "h" are each refused at the limit of 6.
    QTest::keyClicks(edit, QStringLiteral("abcdefgh"));
    EXPECT_EQ(field.text(), QStringLiteral("abcdef"));

    // An insertion in the middle keeps what follows and is cut to the room left.
    edit->setText(QStringLiteral("abcd"));
    // "abcd" with limit 6 leaves two units of room at position 2.
    edit->setCursorPosition(2);
    // The two-unit character fills that room, "xy" is dropped, and the "cd" after the cursor stays
    // in place.
    edit->insert(kSmile + QStringLiteral("xy"));
    EXPECT_EQ(field.text(), QStringLiteral("ab") + kSmile + QStringLiteral("cd"));
    edit->setText(QStringLiteral("abcde"));
    // At the limit there is no room, so the whole character is refused and the text is left as it
    // was.
    edit->setCursorPosition(5);
    edit->insert(kSmile);
    EXPECT_EQ(field.text(), QStringLiteral("abcde"));
}

// limitEdit takes the text before and after an edit plus the limit, and returns the text to keep.
TEST(TextFieldInput, LimitEditTable)
{
    struct Case {
        QString oldText, newText;
        int max;
        QString expected;
    };
    // Third case: the edit inserts "XYZW" into "ab" with limit 4, so two units of room keep "XY"
    // and the trailing "b". Fourth case: one unit of room cannot take the two-unit character. With
    // max -1 the new text comes back whole.
    const Case cases[] = {
        {QStringLiteral("abc"), QStringLiteral("abcd"), 5, QStringLiteral("abcd")},
        {QStringLiteral("abcde"), QStringLiteral("abcdef"), 5, QStringLiteral("abcde")},
        {QStringLiteral("ab"), QStringLiteral("aXYZWb"), 4, QStringLiteral("aXYb")},
        {QStringLiteral("abc"), QStringLiteral("ab") + kSmile + QStringLiteral("c"), 4, QStringLiteral("abc")},
        {QString(), QStringLiteral("abcdef"), -1, QStringLiteral("abcdef")},
        // The old text already too long (a lowered limit): the start of the new text is kept.
        {QStringLiteral("abcdefgh"), QStringLiteral("abcdefghi"), 4, QStringLiteral("abcd")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newText.toStdString());
        EXPECT_EQ(FieldInput::limitEdit(c.oldText, c.newText, c.max), c.expected);
    }
}

// An empty field offers paste as its trailing button and a filled one offers clear. Clearing
// empties the field and moves the focus to focusTarget.
TEST(SmartTextFieldTest, PasteWhileEmptyClearOnceFilledAndClearFocusesTheTarget)
{
    QWidget form;
    // The form parents both widgets and deletes them when it goes out of scope.
    auto* next = new QLineEdit(&form);
    SmartTextField::Options o;
    o.label = QStringLiteral("E-mail");
    o.focusTarget = next;
    auto* field = new SmartTextField(o, &form);
    form.show();
    // Qt grants keyboard focus only inside the active window, so without this the hasFocus check
    // below could not pass.
    QApplication::setActiveWindow(&form);

    ASSERT_NE(field->trailingButton(), nullptr);
    EXPECT_EQ(field->trailingButton()->objectName(), QStringLiteral("pasteButton"));
    field->lineEdit()->setFocus();
    // One typed key is enough to swap the paste button for the clear button.
    QTest::keyClick(field->lineEdit(), Qt::Key_A);
    EXPECT_EQ(field->trailingButton()->objectName(), QStringLiteral("clearButton"));
    QTest::mouseClick(field->trailingButton(), Qt::LeftButton);
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(field->trailingButton()->objectName(), QStringLiteral("pasteButton"));
    EXPECT_TRUE(next->hasFocus());
}

// An obscured field keeps the show/hide toggle as its trailing button whether it is empty or not.
// Neither paste nor clear is offered.
TEST(SmartTextFieldTest, PasswordFieldOffersOnlyShowAndHide)
{
    SmartTextField::Options o;
    o.label = QStringLiteral("Password");
    o.obscureText = true;
    SmartTextField field(o);
    field.show();
    ASSERT_NE(field.trailingButton(), nullptr);
    EXPECT_EQ(field.trailingButton()->objectName(), QStringLiteral("toggleObscure"));
    EXPECT_EQ(field.lineEdit()->echoMode(), QLineEdit::Password);
    field.setText(QStringLiteral("secret"));
    EXPECT_EQ(field.trailingButton()->objectName(), QStringLiteral("toggleObscure"));
    // The line edit shows one mask character per typed character, six for "secret".
    EXPECT_EQ(field.lineEdit()->displayText(), QString(6, QChar(0x2022)));

    // The toggle reveals the text, so displayText matches the real text again.
    QTest::mouseClick(field.trailingButton(), Qt::LeftButton);
    EXPECT_FALSE(field.isObscured());
    EXPECT_EQ(field.lineEdit()->displayText(), QStringLiteral("secret"));
}

// An errorText given in Options is shown from construction on. Return runs onSubmitted once, and
// setErrorText with nullopt hides the label.
TEST(SmartTextFieldTest, SubmitRunsTheCallbackAndErrorTextShowsUnderTheField)
{
    int submitted = 0;
    SmartTextField::Options o;
    o.label = QStringLiteral("Code");
    o.onSubmitted = [&] { ++submitted; };
    o.errorText = QStringLiteral("Wrong code");
    SmartTextField field(o);
    field.show();
    auto* error = field.findChild<QLabel*>(QStringLiteral("errorText"));
    ASSERT_NE(error, nullptr);
    // isVisible needs the shown field as well as the label's own state; hence the show() above.
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("Wrong code"));
    QTest::keyClick(field.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(submitted, 1);
    field.setErrorText(std::nullopt);
    EXPECT_FALSE(error->isVisible());
}

// A field destroyed while its editor has the focus: ~QWidget clears the focus
// only after the field's own destructor has run, so the editor's focus-out,
// and a text an input method commits as the focus leaves, must reach no
// handler of the field any more.
TEST(TextFieldLifetime, AFieldDestroyedWhileFocusedRunsNoHandlerOfItsOwn)
{
    struct Case {
        const char* what;
        std::function<QWidget*(QWidget* form)> make;
        std::function<void(QWidget* editor)> commit;
    };
    // Setting the text stands in for an input method committing its pending text as the focus
    // leaves.
    const auto commitLine = [](QWidget* editor) { static_cast<QLineEdit*>(editor)->setText(QStringLiteral("typed")); };
    const Case cases[] = {
        {"one-line field",
         [](QWidget* form) {
             UnifiedQRTextField::Options o;
             o.label = QStringLiteral("Name");
             o.hint = QStringLiteral("Your name");
             return new UnifiedQRTextField(o, form);
         },
         commitLine},
        {"multi-line field",
         [](QWidget* form) {
             UnifiedQRTextField::Options o;
             o.label = QStringLiteral("Note");
             o.hint = QStringLiteral("A few words");
             o.maxLines = 3;
             return new UnifiedQRTextField(o, form);
         },
         [](QWidget* editor) { static_cast<QPlainTextEdit*>(editor)->setPlainText(QStringLiteral("typed")); }},
        {"sign-in field",
         [](QWidget* form) {
             SmartTextField::Options o;
             o.label = QStringLiteral("Code");
             return new SmartTextField(o, form);
         },
         commitLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget form;
        // Gives the form a focusable widget besides the field.
        new QLineEdit(&form);
        QWidget* field = c.make(&form);
        form.show();
        QApplication::setActiveWindow(&form);
        field->setFocus();
        // The field forwards its focus to the inner editor, which the test reaches through
        // focusProxy.
        QWidget* editor = field->focusProxy();
        ASSERT_TRUE(editor && editor->hasFocus());
        // Reads the placeholder from whichever editor kind the field built.
        const auto placeholder = [editor] {
            const auto* line = qobject_cast<QLineEdit*>(editor);
            return line ? line->placeholderText() : static_cast<QPlainTextEdit*>(editor)->placeholderText();
        };
        // Placeholder while the field is alive and focused. It must still match at the focus-out
        // during deletion.
        const QString shown = placeholder();

        bool destroying = false;
        std::optional<QString> placeholderAtFocusOut;
        QObject probe;
        // probe is the receiver, so the connection ends with probe at the end of each iteration.
        // Focus changes from the setup are ignored until destroying is set.
        QObject::connect(field->findChild<FieldBox*>(), &FieldBox::focusChanged, &probe, [&](bool focused) {
            if (!destroying || focused)
                return;
            placeholderAtFocusOut = placeholder();
            // Commits text at the very moment the editor loses focus inside the field's
            // destruction.
            c.commit(editor);
        });
        // Whatever the field reports from here on comes from a half-destroyed object.
        QSignalSpy reported(field, SIGNAL(textChanged(QString)));
        // Set only now, so the focus gained during setup does not trigger the probe.
        destroying = true;
        delete field;
        // Without a focus-out at all, the checks below would prove nothing.
        ASSERT_TRUE(placeholderAtFocusOut) << "the editor lost the focus as the field went";
        EXPECT_EQ(*placeholderAtFocusOut, shown);
        // The committed text must not come back out of the field as textChanged.
        EXPECT_EQ(reported.count(), 0);
    }
}

TEST(UnifiedQRTextFieldTest, LabelValidatorCounterAndButtons)
{
    UnifiedQRTextField::Options o;
    o.label = QStringLiteral("Website");
    o.isRequired = true;
    o.maxLength = 24;
    o.validator = [](const QString& t) -> std::optional<QString> {
        if (t.isEmpty())
            return QStringLiteral("Required");
        return std::nullopt;
    };
    UnifiedQRTextField field(o);
    field.show();
    // A required field gets " *" after its label.
    EXPECT_EQ(field.labelText(), QStringLiteral("Website *"));
    EXPECT_FALSE(field.hasError()); // no message before the first edit
    EXPECT_FALSE(field.validate()); // a form validation shows it
    EXPECT_EQ(field.errorText(), QStringLiteral("Required"));
    // The clear button stays hidden while the field is empty.
    EXPECT_TRUE(field.clearButton()->isHidden());

    field.lineEdit()->setFocus();
    QTest::keyClicks(field.lineEdit(), QStringLiteral("lumora"));
    // Typing ran the live validator on a non-empty text, which returns nullopt, so the error is
    // gone.
    EXPECT_FALSE(field.hasError());
    EXPECT_FALSE(field.clearButton()->isHidden());
    // The counter shows UTF-16 length over maxLength: six letters of 24.
    EXPECT_EQ(field.counterLabel()->text(), QStringLiteral("6/24"));

    QTest::mouseClick(field.clearButton(), Qt::LeftButton);
    EXPECT_EQ(field.text(), QString());
    EXPECT_TRUE(field.hasError()); // the live validator ran on the cleared text
}

// An onClear callback runs instead of the built-in clearing, so the text survives the click.
TEST(UnifiedQRTextFieldTest, OnClearReplacesClearingAndDisabledFieldHasNoButtons)
{
    int cleared = 0;
    UnifiedQRTextField::Options o;
    o.label = QStringLiteral("Phone");
    o.onClear = [&] { ++cleared; };
    UnifiedQRTextField field(o);
    field.show();
    field.setText(QStringLiteral("+33 1 23"));
    QTest::mouseClick(field.clearButton(), Qt::LeftButton);
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(field.text(), QStringLiteral("+33 1 23"));
    EXPECT_TRUE(field.counterLabel()->isHidden()); // no limit, no counter

    // A disabled field hides both buttons, even though it holds text.
    field.setFieldEnabled(false);
    EXPECT_TRUE(field.pasteButton()->isHidden());
    EXPECT_TRUE(field.clearButton()->isHidden());
}

// Formatters get the old and new text, and the new text has already been cut to the limit. Typing
// "1a2b345" keeps "1234": each letter is removed by the formatter, and the final "5" is refused by
// the limit before the formatter sees it.
TEST(UnifiedQRTextFieldTest, FormattersRunAfterTheLimit)
{
    UnifiedQRTextField::Options o;
    o.label = QStringLiteral("Digits");
    o.maxLength = 4;
    QStringList seen;
    o.inputFormatters = {[&](const QString&, const QString& text) {
        seen << text;
        QString digits;
        for (QChar ch : text)
            if (ch.isDigit())
                digits += ch;
        return digits;
    }};
    UnifiedQRTextField field(o);
    field.show();
    field.lineEdit()->setFocus();
    QTest::keyClicks(field.lineEdit(), QStringLiteral("1a2b345"));
    EXPECT_EQ(field.text(), QStringLiteral("1234"));
    // Proof that the formatter never saw more than the limit.
    for (const QString& s : seen)
        EXPECT_LE(s.size(), 4);
}

} // namespace

} // namespace lumora_test_gui_uikit_text_fields_test
