// The creator's text and number fields as the user types and pastes.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "screens/create/creator_fields.h"
#include "support/color_contrast.h"
#include "support/qt_printers.h"
#include "support/ui_window.h"
#include "ui/app_style.h"

namespace lumora_test_gui_creator_fields {

// Tests CreatorTextField as the user types, pastes and clears, on the shared test window. field()
// builds each field from Options, sizes it to 300 by 80, shows it and processes events so that
// layout and painting have run before any check. Tests then read the text, caret, label and the
// line below the field: the maximum or the error. Two helpers measure what is painted. caretX
// reads the caret rectangle through the input-method query, and textContrast grabs the window and
// returns the strongest contrast ratio between the field's ground and the pixels along the text.
// They check where digits start in each layout direction and how a disabled field looks in each
// theme.
class CreatorFields : public UiWindowTest {
protected:
    CreatorTextField* field(CreatorTextField::Options options)
    {
        auto* f = new CreatorTextField(std::move(options), home);
        f->resize(300, 80);
        f->show();
        QCoreApplication::processEvents();
        return f;
    }
};

TEST_F(CreatorFields, NumberFieldClampsWithTheCaretAtTheEnd)
{
    CreatorTextField* f = field({.label = QStringLiteral("Codes"), .number = true, .isRequired = true, .maxValue = 500});
    // A required field adds " *" to its label.
    EXPECT_EQ(f->labelText(), QStringLiteral("Codes *"));
    // "75x0": the x is refused, so the digits make 750, which is above 500 and becomes 500 with
    // the caret at the end, position 3.
    QTest::keyClicks(f->lineEdit(), QStringLiteral("75x0"));
    EXPECT_EQ(f->text(), QStringLiteral("500")) << "letters cannot be typed; 750 is above the maximum";
    EXPECT_EQ(f->lineEdit()->cursorPosition(), 3);
    // Thirty digits overflow an integer and are treated as above the maximum, so 500 again.
    f->setText(QStringLiteral("123456789012345678901234567890"));
    EXPECT_EQ(f->text(), QStringLiteral("500")) << "too long for an integer counts as above";

    // Without maxValue nothing is clamped.
    CreatorTextField* unlimited = field({.label = QStringLiteral("Scans"), .number = true});
    QTest::keyClicks(unlimited->lineEdit(), QStringLiteral("750"));
    EXPECT_EQ(unlimited->text(), QStringLiteral("750"));
}

TEST_F(CreatorFields, PasteReplacesTheWholeTextAndTheButtonFollowsTheText)
{
    CreatorTextField* number = field({.label = QStringLiteral("Codes"), .number = true, .maxValue = 500});
    // The trailing button pastes while the field is empty and clears once it holds text.
    EXPECT_FALSE(number->showsClear());
    QApplication::clipboard()->setText(QStringLiteral("a1b2c3"));
    // From "a1b2c3" only the digits are kept: "123".
    QTest::mouseClick(number->trailingButton(), Qt::LeftButton);
    EXPECT_EQ(number->text(), QStringLiteral("123"));
    EXPECT_TRUE(number->showsClear());
    // Second click on the same button, now the clear action.
    QTest::mouseClick(number->trailingButton(), Qt::LeftButton);
    EXPECT_EQ(number->text(), QString());
    EXPECT_FALSE(number->showsClear());
    QApplication::clipboard()->setText(QStringLiteral("no digits"));
    // A clipboard with no digits leaves the number field empty.
    number->paste();
    EXPECT_EQ(number->text(), QString());

    CreatorTextField* label = field({.label = QStringLiteral("Label")});
    label->setText(QStringLiteral("old label"));
    // Selects "old"; the paste still replaces the whole text, leaving the caret after "new" at 3.
    label->lineEdit()->setSelection(0, 3);
    QApplication::clipboard()->setText(QStringLiteral("new"));
    label->paste();
    EXPECT_EQ(label->text(), QStringLiteral("new")) << "the whole label, not the selection";
    EXPECT_EQ(label->lineEdit()->cursorPosition(), 3);
}

TEST_F(CreatorFields, UnderTheNumberFieldItsErrorOrItsMaximum)
{
    // Loads English strings so the below-line texts compare literally.
    QCoro::waitFor(AppLocalizations::loadLocalizedStrings(QStringLiteral("en")));
    CreatorTextField* f = field({.label = QStringLiteral("Codes"), .number = true, .maxValue = 40});
    EXPECT_EQ(f->belowText(), QStringLiteral("Max allowed: 40"));
    // An error takes the place of the maximum; clearing it brings the maximum back.
    f->setErrorText(QStringLiteral("This field is required"));
    EXPECT_EQ(f->belowText(), QStringLiteral("This field is required"));
    f->setErrorText(std::nullopt);
    EXPECT_EQ(f->belowText(), QStringLiteral("Max allowed: 40"));
    // A lower maximum applies to the text already there.
    f->setText(QStringLiteral("35"));
    // 35 is above the new maximum 20 and is clamped at once.
    f->setMaxValue(20);
    EXPECT_EQ(f->text(), QStringLiteral("20"));
    f->setMaxValue(std::nullopt);
    // No maximum and no error leaves the line below empty.
    EXPECT_EQ(f->belowText(), QString());

    CreatorTextField* label = field({.label = QStringLiteral("Label")});
    // A text field ignores error text and keeps its below-line hidden.
    label->setErrorText(QStringLiteral("ignored"));
    EXPECT_FALSE(label->findChild<QLabel*>(QStringLiteral("fieldBelow"))->isVisibleTo(label));
}

// A number field keeps its height whether it shows its maximum, an error (of
// two lines) or nothing: the button below it never moves under the pointer.
TEST_F(CreatorFields, ANumberFieldKeepsItsHeightWhenAnErrorComesAndGoes)
{
    QCoro::waitFor(AppLocalizations::loadLocalizedStrings(QStringLiteral("en")));
    CreatorTextField* f = field({.label = QStringLiteral("Codes"), .number = true, .maxValue = 40});
    // Height at the test width of 300 when the layout reports height for width, else the size
    // hint's height.
    const auto height = [f] { return f->hasHeightForWidth() ? f->heightForWidth(300) : f->sizeHint().height(); };
    const int withMaximum = height();
    // Long enough to need a second line at this width.
    f->setErrorText(QStringLiteral("Enter a whole number of codes from 1 to 40 for this batch, or leave it"));
    EXPECT_EQ(height(), withMaximum);
    f->setErrorText(std::nullopt);
    f->setMaxValue(std::nullopt);
    // Neither maximum nor error, and the height is still the same.
    EXPECT_EQ(height(), withMaximum);
    f->setErrorText(QStringLiteral("Required"));
    EXPECT_EQ(height(), withMaximum);
}

// The x of the caret before character `position` of the field's text.
int caretX(QLineEdit* edit, int position)
{
    // Moves the caret as a side effect; callers take the position before any later edit.
    edit->setCursorPosition(position);
    // Horizontal centre of the caret rectangle, in the line edit's coordinates.
    return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
}

// The strongest contrast between the field's ground (sampled halfway between the line
// edit's text and its far edge) and any pixel of the text's own span.
double textContrast(QLineEdit* edit)
{
    // Carets before the first and after the last character bound the text's span, in either order
    // for right-to-left text.
    const int from = caretX(edit, 0);
    const int to = caretX(edit, int(edit->text().size()));
    // Grabbed from the window, so the field's see-through ground shows over the page as it does on screen.
    QWidget* window = edit->window();
    // The grabbed image starts at the line edit's top-left, so x values from caretX index it
    // directly.
    const QImage shot = window->grab(QRect(edit->mapTo(window, QPoint(0, 0)), edit->size())).toImage();
    const int y = edit->height() / 2;
    // Samples between the text's end and the field's middle: text ending at x=40 in a 300-wide
    // edit gives (40 + 150) / 2 = 95.
    const QColor ground = shot.pixelColor((to + edit->width() / 2) / 2, y);
    // 1 is the ratio of two equal colours, the lowest possible.
    double best = 1;
    // Scans every column of the span across 13 rows, from 6 above to 6 below the middle, so thin
    // glyph strokes are hit.
    for (int x = std::min(from, to); x <= std::max(from, to); ++x)
        for (int dy = -6; dy <= 6; ++dy)
            best = std::max(best, ColorContrast::ratio(shot.pixelColor(x, y + dy), ground));
    return best;
}

TEST_F(CreatorFields, DigitsStartAtTheLayoutsStartInBothDirections)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        // Set on the page before the field is built, so the field takes it on creation.
        home->setLayoutDirection(direction);
        CreatorTextField* f = field({.label = QStringLiteral("Codes"), .number = true});
        f->setText(QStringLiteral("1234"));
        const int first = caretX(f->lineEdit(), 0);
        const int middle = f->lineEdit()->width() / 2;
        // Right-to-left: the caret before the first digit sits right of the middle.
        if (direction == Qt::RightToLeft)
            EXPECT_GT(first, middle) << "the digits begin at the right edge of a right-to-left form";
        else
            EXPECT_LT(first, middle);
        // A direction changed later moves the text along.
        f->setLayoutDirection(direction == Qt::RightToLeft ? Qt::LeftToRight : Qt::RightToLeft);
        // Lets the direction change relayout the field before the caret is measured.
        QCoreApplication::processEvents();
        const int moved = caretX(f->lineEdit(), 0);
        // After the flip, a field that began left-to-right now starts its digits right of the
        // middle, and the reverse.
        EXPECT_EQ(moved > middle, direction == Qt::LeftToRight);
    }
    // Restores the page direction for later tests.
    home->setLayoutDirection(Qt::LeftToRight);
}

TEST_F(CreatorFields, ADisabledFieldIsClearlyFadedInBothThemes)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setDark(dark);
        AppStyle::applyTheme(theme->themeData()); // the page under the field, as the root window paints it
        CreatorTextField* f = field({.label = QStringLiteral("Codes"), .number = true});
        f->setText(QStringLiteral("8888"));
        // Contrast of the enabled digits, reused below to check that re-enabling restores the same
        // look.
        const double enabled = textContrast(f->lineEdit());
        f->setEnabled(false);
        QCoreApplication::processEvents();
        const double disabled = textContrast(f->lineEdit());
        // Enabled digits need at least 7:1; disabled ones between 1.5:1 and 3.5:1.
        EXPECT_GE(enabled, 7.0);
        EXPECT_LE(disabled, 3.5) << "a disabled field's digits are faded, not merely a shade paler";
        EXPECT_GE(disabled, 1.5) << "and still legible";
        f->setEnabled(true);
        QCoreApplication::processEvents();
        // Within 0.5 of the first measure once enabled again.
        EXPECT_NEAR(textContrast(f->lineEdit()), enabled, 0.5) << "enabled again, it looks as before";
        // Deleted so the next pass starts from a new field built under the next theme.
        delete f;
    }
    // Puts the application style back to the default light theme for later tests.
    AppStyle::applyTheme(BaseTheme::defaultLight());
}

} // namespace lumora_test_gui_creator_fields
