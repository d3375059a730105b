// The creator's text and number fields as the user types and pastes.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "screens/create/creator_fields.h"
#include "support/qt_printers.h"
#include "support/ui_window.h"

namespace lumora_test_gui_creator_fields {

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
    EXPECT_EQ(f->labelText(), QStringLiteral("Codes *"));
    QTest::keyClicks(f->lineEdit(), QStringLiteral("75x0"));
    EXPECT_EQ(f->text(), QStringLiteral("500")) << "letters cannot be typed; 750 is above the maximum";
    EXPECT_EQ(f->lineEdit()->cursorPosition(), 3);
    f->setText(QStringLiteral("123456789012345678901234567890"));
    EXPECT_EQ(f->text(), QStringLiteral("500")) << "too long for an integer counts as above";

    CreatorTextField* unlimited = field({.label = QStringLiteral("Scans"), .number = true});
    QTest::keyClicks(unlimited->lineEdit(), QStringLiteral("750"));
    EXPECT_EQ(unlimited->text(), QStringLiteral("750"));
}

TEST_F(CreatorFields, PasteReplacesTheWholeTextAndTheButtonFollowsTheText)
{
    CreatorTextField* number = field({.label = QStringLiteral("Codes"), .number = true, .maxValue = 500});
    EXPECT_FALSE(number->showsClear());
    QApplication::clipboard()->setText(QStringLiteral("a1b2c3"));
    QTest::mouseClick(number->trailingButton(), Qt::LeftButton);
    EXPECT_EQ(number->text(), QStringLiteral("123"));
    EXPECT_TRUE(number->showsClear());
    QTest::mouseClick(number->trailingButton(), Qt::LeftButton);
    EXPECT_EQ(number->text(), QString());
    EXPECT_FALSE(number->showsClear());
    QApplication::clipboard()->setText(QStringLiteral("no digits"));
    number->paste();
    EXPECT_EQ(number->text(), QString());

    CreatorTextField* label = field({.label = QStringLiteral("Label")});
    label->setText(QStringLiteral("old label"));
    label->lineEdit()->setSelection(0, 3);
    QApplication::clipboard()->setText(QStringLiteral("new"));
    label->paste();
    EXPECT_EQ(label->text(), QStringLiteral("new")) << "the whole label, not the selection";
    EXPECT_EQ(label->lineEdit()->cursorPosition(), 3);
}

TEST_F(CreatorFields, UnderTheNumberFieldItsErrorOrItsMaximum)
{
    QCoro::waitFor(AppLocalizations::loadLocalizedStrings(QStringLiteral("en")));
    CreatorTextField* f = field({.label = QStringLiteral("Codes"), .number = true, .maxValue = 40});
    EXPECT_EQ(f->belowText(), QStringLiteral("Max allowed: 40"));
    f->setErrorText(QStringLiteral("This field is required"));
    EXPECT_EQ(f->belowText(), QStringLiteral("This field is required"));
    f->setErrorText(std::nullopt);
    EXPECT_EQ(f->belowText(), QStringLiteral("Max allowed: 40"));
    // A lower maximum applies to the text already there.
    f->setText(QStringLiteral("35"));
    f->setMaxValue(20);
    EXPECT_EQ(f->text(), QStringLiteral("20"));
    f->setMaxValue(std::nullopt);
    EXPECT_EQ(f->belowText(), QString());

    CreatorTextField* label = field({.label = QStringLiteral("Label")});
    label->setErrorText(QStringLiteral("ignored"));
    EXPECT_FALSE(label->findChild<QLabel*>(QStringLiteral("fieldBelow"))->isVisibleTo(label));
}

} // namespace lumora_test_gui_creator_fields
