#pragma once

#include "screens/create/types/single_field_input_screen.h"
#include "widgets/common/field_input.h"

// The input screen of a phone number: one field that takes only digits, "+",
// "-", white space and round brackets, a button that puts a missing "+" in
// front, and an error box while the number is invalid. The payload is a
// "tel:" link with the number in international form.
class PhoneQRInputScreen : public SingleFieldInputScreen {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 20; // in both modes

    explicit PhoneQRInputScreen(QRInputScreenArgs args, QWidget* parent = nullptr);

    // The number without white space, "-", "(" and ")".
    static QString stripSeparators(const QString& text);
    // "tel:" and the trimmed number without separators, "+" put in front when missing.
    static QString formatPhone(const QString& text);
    // The input filter of phone fields: keeps digits, "+", "-", white space, "(" and ")".
    static FieldInput::Formatter phoneCharactersOnly();

    IconTextButton* addPlusButton() const { return actionButton(); }
    InputNoteBox* errorBox() const { return note(); }
    void addPlus() { applyAction(); }
};
